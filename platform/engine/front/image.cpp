// Image files for the drawing front: PNG through libpng's simplified API,
// JPEG through libjpeg, BMP read here (uncompressed 1, 4, 8, 24 and 32-bit
// files, the layouts the platform's own bitmap files use), and the PNG
// writer for page bitmaps.
#include "platform/engine/front/image.h"

#include "platform/engine/raster.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <png.h>

namespace zephra::front {

namespace {

LONG StrideFor(ULONG format, LONG width) {
    return static_cast<LONG>((engine::RowBytes(format, width) + 3) & ~uint64_t{3});
}

// The largest picture loaded: well above any card, far below exhausting memory.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

bool SizeOk(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= 65535 && h <= 65535 && w * h <= kMaxPixels;
}

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

struct JpegError {
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

// Warnings (a file cut short is read as far as it goes) are not printed.
void JpegQuiet(j_common_ptr) {}

void JpegFail(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->Message);
    std::longjmp(e->Jump, 1);
}

} // namespace

Image Image::Make(LONG width, LONG height, ULONG format) {
    Image im;
    im.Width = width;
    im.Height = height;
    im.Format = format;
    im.Stride = StrideFor(format, width);
    im.Bits.assign(static_cast<size_t>(im.Stride) * static_cast<size_t>(height), 0);
    return im;
}

bool LoadImageFile(const std::string& path, Image* out, std::string* error) {
    uint8_t head[8] = {};
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *error = path + ": cannot open";
        return false;
    }
    f.read(reinterpret_cast<char*>(head), sizeof head);
    if (f.gcount() >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) {
        return LoadPng(path, out, error);
    }
    if (f.gcount() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return LoadJpeg(path, out, error);
    }
    if (f.gcount() >= 2 && head[0] == 'B' && head[1] == 'M') {
        return LoadBmp(path, out, error);
    }
    *error = path + ": not a PNG, JPEG or BMP file";
    return false;
}

bool LoadPng(const std::string& path, Image* out, std::string* error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        *error = path + ": " + img.message;
        return false;
    }
    if (!SizeOk(img.width, img.height)) {
        png_image_free(&img);
        *error = path + ": picture too large";
        return false;
    }
    img.format = PNG_FORMAT_BGR;
    Image im = Image::Make(static_cast<LONG>(img.width), static_cast<LONG>(img.height), BMF_24BPP);
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&img, &white, im.Bits.data(), im.Stride, nullptr)) {
        *error = path + ": " + img.message;
        png_image_free(&img);
        return false;
    }
    *out = std::move(im);
    return true;
}

bool LoadJpeg(const std::string& path, Image* out, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = path + ": cannot open";
        return false;
    }
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = JpegFail;
    err.Mgr.output_message = JpegQuiet;
    Image* im = new Image;
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        delete im;
        *error = path + ": " + err.Message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    if (!SizeOk(cinfo.output_width, cinfo.output_height) || cinfo.output_components != 3) {
        std::snprintf(err.Message, sizeof err.Message, "unsupported picture size or layout");
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        delete im;
        *error = path + ": " + err.Message;
        return false;
    }
    *im = Image::Make(static_cast<LONG>(cinfo.output_width), static_cast<LONG>(cinfo.output_height),
                      BMF_24BPP);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = im->Row(static_cast<LONG>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    *out = std::move(*im);
    delete im;
    return true;
}

bool LoadBmp(const std::string& path, Image* out, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *error = path + ": cannot open";
        return false;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)),
                                    std::istreambuf_iterator<char>());
    auto fail = [&](const char* why) {
        *error = path + ": " + why;
        return false;
    };
    if (data.size() < 14 + 40 || data[0] != 'B' || data[1] != 'M') {
        return fail("not a BMP file");
    }
    const uint32_t offBits = Le32(&data[10]);
    const uint8_t* ih = &data[14];
    const uint32_t ihSize = Le32(ih);
    if (ihSize < 40 || 14 + static_cast<uint64_t>(ihSize) > data.size()) {
        return fail("unsupported BMP header");
    }
    const int32_t w = static_cast<int32_t>(Le32(ih + 4));
    const int32_t h = static_cast<int32_t>(Le32(ih + 8));
    const uint16_t bits = Le16(ih + 14);
    const uint32_t compression = Le32(ih + 16);
    uint32_t colours = Le32(ih + 32);
    const bool topDown = h < 0;
    const int64_t height = topDown ? -static_cast<int64_t>(h) : h;
    if (!SizeOk(w, height)) {
        return fail("bad or too large picture size");
    }
    ULONG format;
    switch (bits) {
    case 1:
        format = BMF_1BPP;
        break;
    case 4:
        format = BMF_4BPP;
        break;
    case 8:
        format = BMF_8BPP;
        break;
    case 24:
        format = BMF_24BPP;
        break;
    case 32:
        format = BMF_32BPP;
        break;
    default:
        return fail("unsupported bits per pixel");
    }
    // Only uncompressed files; 32-bit files may declare the standard masks.
    if (compression != 0 && !(compression == 3 && bits == 32)) {
        return fail("compressed BMP files are not supported");
    }
    Image im = Image::Make(w, static_cast<LONG>(height), format);
    if (bits <= 8) {
        const uint32_t maxColours = 1u << bits;
        if (colours == 0 || colours > maxColours) {
            colours = maxColours;
        }
        const uint64_t palOff = 14 + static_cast<uint64_t>(ihSize) + (compression == 3 ? 12 : 0);
        if (palOff + 4ull * colours > data.size()) {
            return fail("colour table cut short");
        }
        im.Palette.resize(maxColours, 0);
        for (uint32_t i = 0; i < colours; ++i) {
            const uint8_t* q = &data[palOff + 4 * i];
            im.Palette[i] = (static_cast<ULONG>(q[2]) << 16) | (q[1] << 8) | q[0];
        }
    }
    const uint64_t fileStride = (static_cast<uint64_t>(w) * bits + 31) / 32 * 4;
    if (offBits > data.size() ||
        fileStride * static_cast<uint64_t>(height) > data.size() - offBits) {
        return fail("pixel data cut short");
    }
    const size_t rowBytes = static_cast<size_t>(engine::RowBytes(format, w));
    for (int64_t y = 0; y < height; ++y) {
        const int64_t fileRow = topDown ? y : height - 1 - y;
        std::memcpy(im.Row(static_cast<LONG>(y)),
                    &data[offBits + static_cast<uint64_t>(fileRow) * fileStride], rowBytes);
    }
    *out = std::move(im);
    return true;
}

ULONG SurfaceColour(const SURFOBJ* pso, LONG x, LONG y, const std::vector<ULONG>* palette) {
    const ULONG fmt = pso->iBitmapFormat;
    const uint32_t v = engine::raster::ReadPixel(engine::raster::RowPtr(pso, y), fmt, x);
    if (palette != nullptr && engine::BitsPerPixel(fmt) <= 8) {
        return v < palette->size() ? (*palette)[v] : 0;
    }
    switch (fmt) {
    case BMF_1BPP:
        return v ? 0xFFFFFF : 0;
    case BMF_4BPP:
        return v * 0x111111;
    case BMF_8BPP:
        return v * 0x010101;
    default:
        return engine::raster::DecodeColour(v, fmt, PAL_BGR);
    }
}

namespace {

bool WriteRgbPng(const std::vector<uint8_t>& rgb, LONG w, LONG h, const std::string& path,
                 std::string* error) {
    const std::string tmp = path + ".part";
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&img, tmp.c_str(), 0, rgb.data(), w * 3, nullptr)) {
        *error = path + ": " + img.message;
        std::remove(tmp.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        *error = path + ": " + ec.message();
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

bool WritePng(const SURFOBJ* pso, const std::string& path, std::string* error,
              const std::vector<ULONG>* palette) {
    if (pso == nullptr || pso->pvScan0 == nullptr ||
        engine::BitsPerPixel(pso->iBitmapFormat) == 0 || pso->sizlBitmap.cx <= 0 ||
        pso->sizlBitmap.cy <= 0) {
        *error = path + ": no picture to write";
        return false;
    }
    const LONG w = pso->sizlBitmap.cx, h = pso->sizlBitmap.cy;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            const ULONG c = SurfaceColour(pso, x, y, palette);
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
        }
    }
    return WriteRgbPng(rgb, w, h, path, error);
}

bool WritePng(const Image& image, const std::string& path, std::string* error) {
    SURFOBJ so{};
    so.sizlBitmap = SIZEL{image.Width, image.Height};
    so.pvBits = so.pvScan0 = const_cast<uint8_t*>(image.Bits.data());
    so.lDelta = image.Stride;
    so.iBitmapFormat = image.Format;
    return WritePng(&so, path, error, image.Palette.empty() ? nullptr : &image.Palette);
}

} // namespace zephra::front
