// Images of the drawing front: BMP files in each supported depth, PNG
// written and read back, and unusable files refused without output.
#include "platform/engine/front/image.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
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
