// Images of the drawing front: BMP files in each supported depth, PNG
// written and read back, CMYK JPEGs, and unusable files refused without
// output, in bounded memory, with the file and the fault named.
#include "platform/engine/front/image.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zephra::front;
namespace fs = std::filesystem;

namespace {

class ImageFiles : public ::testing::Test {
  protected:
    ImageFiles() {
        dir_ = fs::temp_directory_path() /
               ("zephra-image-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    ~ImageFiles() override { fs::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    fs::path dir_;
};

void Put32(std::vector<uint8_t>* v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) {
        (*v)[at + i] = static_cast<uint8_t>(x >> (8 * i));
    }
}

// A bottom-up 3 x 2 BMP of the depth, its palette {black, red, green, ...}
// and pixel rows as given (top row first).
std::vector<uint8_t> MakeBmp(uint16_t bits, const std::vector<std::vector<uint8_t>>& rows) {
    const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
    const uint32_t stride = (3 * bits + 31) / 32 * 4;
    const uint32_t off = 14 + 40 + 4 * colours;
    std::vector<uint8_t> v(off + stride * 2, 0);
    v[0] = 'B';
    v[1] = 'M';
    Put32(&v, 2, static_cast<uint32_t>(v.size()));
    Put32(&v, 10, off);
    Put32(&v, 14, 40);
    Put32(&v, 18, 3);
    Put32(&v, 22, 2);
    v[26] = 1;
    v[28] = static_cast<uint8_t>(bits);
    const uint32_t pal[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    for (uint32_t i = 0; i < colours && i < 4; ++i) {
        Put32(&v, 54 + 4 * i, pal[i]); // B, G, R, 0 in the file
    }
    for (size_t r = 0; r < 2; ++r) {
        std::copy(rows[r].begin(), rows[r].end(), v.begin() + off + (1 - r) * stride);
    }
    return v;
}

TEST_F(ImageFiles, BmpInEachDepthKeepsItsFormatAndPalette) {
    struct Case {
        const char* Name;
        uint16_t Bits;
        ULONG Format;
        std::vector<std::vector<uint8_t>> Rows;
        std::vector<uint8_t> TopRow; // the loaded top row's first bytes
    } cases[] = {
        {"1-bit", 1, BMF_1BPP, {{0xA0}, {0x40}}, {0xA0}},
        {"4-bit", 4, BMF_4BPP, {{0x12, 0x30}, {0x00, 0x00}}, {0x12, 0x30}},
        {"8-bit", 8, BMF_8BPP, {{1, 2, 3}, {0, 0, 0}}, {1, 2, 3}},
        {"24-bit", 24, BMF_24BPP, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {}}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"32-bit", 32, BMF_32BPP, {{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, {}}, {1, 2, 3, 0, 4, 5}},
    };
    for (auto& c : cases) {
        c.Rows[1].resize(c.Rows[0].size());
        const std::string path = Path("a.bmp");
        Write(path, MakeBmp(c.Bits, c.Rows));
        Image im;
        std::string error;
        ASSERT_TRUE(LoadImageFile(path, &im, &error)) << c.Name << ": " << error;
        EXPECT_EQ(im.Format, c.Format) << c.Name;
        EXPECT_EQ(im.Width, 3) << c.Name;
        EXPECT_EQ(im.Height, 2) << c.Name;
        for (size_t i = 0; i < c.TopRow.size(); ++i) {
            EXPECT_EQ(im.Row(0)[i], c.TopRow[i]) << c.Name << " byte " << i;
        }
        if (c.Bits <= 8) {
            ASSERT_GE(im.Palette.size(), 2u) << c.Name;
            EXPECT_EQ(im.Palette[1], 0xFF0000u) << c.Name;
        }
    }
}

TEST_F(ImageFiles, PngWrittenFromAnySurfaceReadsBack) {
    Image im = Image::Make(3, 2, BMF_1BPP);
    im.Row(0)[0] = 0xA0; // white, black, white
    const std::string path = Path("page.png");
    std::string error;
    ASSERT_TRUE(WritePng(im, path, &error)) << error;
    EXPECT_FALSE(fs::exists(path + ".part"));
    Image back;
    ASSERT_TRUE(LoadImageFile(path, &back, &error)) << error;
    ASSERT_EQ(back.Format, BMF_24BPP);
    ASSERT_EQ(back.Width, 3);
    const std::vector<uint8_t> row0(back.Row(0), back.Row(0) + 9);
    EXPECT_EQ(row0, (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(back.Row(1)[0], 0);

    Image colour = Image::Make(2, 1, BMF_24BPP);
    colour.Row(0)[0] = 0x30; // blue byte of pixel 0
    colour.Row(0)[5] = 0xC0; // red byte of pixel 1
    ASSERT_TRUE(WritePng(colour, path, &error)) << error;
    ASSERT_TRUE(LoadPng(path, &back, &error)) << error;
    EXPECT_EQ(back.Row(0)[0], 0x30);
    EXPECT_EQ(back.Row(0)[5], 0xC0);
}

TEST_F(ImageFiles, UnusableFilesAreRefusedWithAMessage) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {"empty", {}},
        {"unknown", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"bmp header only", {'B', 'M', 0, 0, 0, 0}},
        {"png signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}},
        {"jpeg signature only", {0xFF, 0xD8, 0xFF, 0xE0}},
    };
    std::vector<uint8_t> cut =
        MakeBmp(24, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
    cut.resize(cut.size() - 4);
    for (auto& c : cases) {
        Write(Path("bad"), c.Bytes);
        Image im;
        std::string error;
        EXPECT_FALSE(LoadImageFile(Path("bad"), &im, &error)) << c.Name;
        EXPECT_FALSE(error.empty()) << c.Name;
    }
    Write(Path("cut.bmp"), cut);
    Image im;
    std::string error;
    EXPECT_FALSE(LoadBmp(Path("cut.bmp"), &im, &error));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    // A writer that cannot write leaves nothing behind.
    Image one = Image::Make(1, 1, BMF_8BPP);
    EXPECT_FALSE(WritePng(one, Path("no/such/dir/x.png"), &error));
    EXPECT_FALSE(WritePng(nullptr, Path("y.png"), &error));
    EXPECT_FALSE(fs::exists(Path("y.png")));
}

} // namespace

namespace {

// A JPEG of w x h pixels from libjpeg, each pixel the given samples (3 for
// RGB, 4 for CMYK input), in the colour space asked for.
std::vector<uint8_t> MakeJpeg(JDIMENSION w, JDIMENSION h, J_COLOR_SPACE in, J_COLOR_SPACE stored,
                              const std::vector<uint8_t>& pixel, bool progressive) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = static_cast<int>(pixel.size());
    c.in_color_space = in;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, stored);
    jpeg_set_quality(&c, 95, TRUE);
    if (progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row;
    for (JDIMENSION x = 0; x < w; ++x) {
        row.insert(row.end(), pixel.begin(), pixel.end());
    }
    while (c.next_scanline < h) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

// A JPEG cut short after its first scan header, its frame claiming w x h.
std::vector<uint8_t> HugeJpeg(uint16_t w, uint16_t h) {
    std::vector<uint8_t> v = MakeJpeg(16, 16, JCS_RGB, JCS_YCbCr, {9, 9, 9}, true);
    for (size_t i = 2; i + 9 < v.size(); ++i) {
        if (v[i] == 0xFF && (v[i + 1] == 0xC2 || v[i + 1] == 0xC0)) {
            v[i + 5] = static_cast<uint8_t>(h >> 8); // frame: length, precision, height, width
            v[i + 6] = static_cast<uint8_t>(h);
            v[i + 7] = static_cast<uint8_t>(w >> 8);
            v[i + 8] = static_cast<uint8_t>(w);
        }
        if (v[i] == 0xFF && v[i + 1] == 0xDA) {
            v.resize(i + 20);
            break;
        }
    }
    return v;
}

// A BMP header claiming w x h 24-bit pixels and carrying none of them.
std::vector<uint8_t> HugeBmp(int32_t w, int32_t h) {
    std::vector<uint8_t> v(70, 0);
    v[0] = 'B';
    v[1] = 'M';
    Put32(&v, 2, 70);
    Put32(&v, 10, 54);
    Put32(&v, 14, 40);
    Put32(&v, 18, static_cast<uint32_t>(w));
    Put32(&v, 22, static_cast<uint32_t>(h));
    v[26] = 1;
    v[28] = 24;
    return v;
}

// Runs load in a child whose address space may grow by limitBytes at most:
// the child's exit status, 0 when the load failed with a message containing
// expect, 1 when it loaded or said something else, 128 + a signal when it
// was killed (an allocation the limit refused ends in an abort).
int LoadInBoundedMemory(const std::string& path, const char* expect, size_t limitBytes) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) {
                pages = 0;
            }
            std::fclose(f);
        }
        const rlim_t now =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{now + limitBytes, now + limitBytes};
#if !defined(ZEPHRA_SANITIZED)
        // Sanitizer runtimes reserve more address space than a limit of
        // this size allows; there only the messages are checked.
        ::setrlimit(RLIMIT_AS, &limit);
#else
        (void)limit;
#endif
        Image im;
        std::string error;
        const bool ok = LoadImageFile(path, &im, &error);
        const bool said =
            error.find(expect) != std::string::npos && error.find(path) != std::string::npos;
        ::_exit(!ok && said ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(ImageFiles, SmallFilesDeclaringHugePicturesAreRefusedInBoundedMemory) {
    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Expect;
    } cases[] = {
        {"progressive jpeg 65296 x 65024", HugeJpeg(65296, 65024), "larger than"},
        {"jpeg within the limit, cut short", HugeJpeg(8000, 4000), ""},
        {"bmp 8192 x 8192", HugeBmp(8192, 8192), "larger than"},
        {"bmp 5000 x 5000 (75 MB) in 70 bytes", HugeBmp(5000, 5000), "truncated BMP"},
        {"bmp top-down 65535 x -65535", HugeBmp(65535, -65535), "larger than"},
    };
    for (const auto& c : cases) {
        Write(Path("huge"), c.Bytes);
        if (*c.Expect != 0) {
            EXPECT_EQ(LoadInBoundedMemory(Path("huge"), c.Expect, size_t{64} << 20), 0) << c.Name;
        } else {
            // Within libjpeg's cap and the picture, and refused at its end.
            EXPECT_EQ(LoadInBoundedMemory(Path("huge"), "truncated JPEG", size_t{512} << 20), 0)
                << c.Name;
        }
    }
}

TEST_F(ImageFiles, CmykAndYcckJpegsAreConvertedToColour) {
    // Adobe CMYK stores inverted inks: 0 is full ink. Full magenta only.
    for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        Write(Path("m.jpg"), MakeJpeg(8, 8, JCS_CMYK, stored, {255, 0, 255, 255}, false));
        Image im;
        std::string error;
        ASSERT_TRUE(LoadImageFile(Path("m.jpg"), &im, &error)) << stored << ": " << error;
        ASSERT_EQ(im.Format, BMF_24BPP);
        EXPECT_NEAR(im.Row(3)[0], 255, 8) << "blue, space " << stored;
        EXPECT_NEAR(im.Row(3)[1], 0, 8) << "green, space " << stored;
        EXPECT_NEAR(im.Row(3)[2], 255, 8) << "red, space " << stored;
    }
    Write(Path("g.jpg"), MakeJpeg(8, 8, JCS_GRAYSCALE, JCS_GRAYSCALE, {100}, true));
    Image grey;
    std::string error;
    ASSERT_TRUE(LoadImageFile(Path("g.jpg"), &grey, &error)) << error;
    EXPECT_NEAR(grey.Row(7)[23], 100, 3);
}

TEST_F(ImageFiles, EveryErrorNamesTheFileAndWhatIsWrong) {
    Image page = Image::Make(40, 30, BMF_24BPP);
    for (size_t i = 0; i < page.Bits.size(); ++i) {
        page.Bits[i] = static_cast<uint8_t>(i * 7);
    }
    std::string error;
    ASSERT_TRUE(WritePng(page, Path("p.png"), &error)) << error;
    std::ifstream in(Path("p.png"), std::ios::binary);
    std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    std::vector<uint8_t> badCrc = png;
    badCrc[40] ^= 0x55; // inside the image data
    const std::vector<uint8_t> jpeg = MakeJpeg(64, 64, JCS_RGB, JCS_YCbCr, {200, 9, 9}, false);
    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Expect;
    } cases[] = {
        {"png cut in its data", std::vector<uint8_t>(png.begin(), png.begin() + 80),
         "truncated PNG"},
        {"png without IEND", std::vector<uint8_t>(png.begin(), png.end() - 12), "truncated PNG"},
        {"png damaged data", badCrc, "damaged PNG"},
        {"empty", {}, "empty file"},
        {"jpeg signature only", {0xFF, 0xD8, 0xFF, 0xE0}, "JPEG"},
        {"jpeg cut in its data", std::vector<uint8_t>(jpeg.begin(), jpeg.end() - jpeg.size() / 3),
         "truncated JPEG"},
    };
    for (const auto& c : cases) {
        Write(Path("bad"), c.Bytes);
        Image im;
        EXPECT_FALSE(LoadImageFile(Path("bad"), &im, &error)) << c.Name;
        EXPECT_NE(error.find(Path("bad")), std::string::npos) << c.Name << ": " << error;
        EXPECT_NE(error.find(c.Expect), std::string::npos) << c.Name << ": " << error;
    }
    Image im;
    EXPECT_FALSE(LoadImageFile(dir_.string(), &im, &error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    EXPECT_FALSE(LoadJpeg(Path("p.png"), &im, &error));
    EXPECT_NE(error.find("not a JPEG file"), std::string::npos) << error;
}

} // namespace
