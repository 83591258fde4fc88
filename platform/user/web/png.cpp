// In-memory PNG writer over libpng: surfaces are small (a dialog's picture
// or preview), so the whole file is built in a string.
#include "platform/user/web/png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace zephra::user::web {

namespace {

// Builds a PNG file in a string from rows of blue, green, red pixels, with or without alpha; the
// form without it forwards to the other with a null alpha. libpng passes its output piece by piece
// to Append, which finds the string through the io pointer. The bytes reach out only after
// png_write_end, so a failed call leaves it unchanged.
void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Given no flush function, libpng would treat the io pointer as a FILE, and here it is a string.
void Flush(png_structp) {}

} // namespace

bool EncodePng(const std::uint8_t* bgr, int width, int height, int stride, std::string& out) {
    return EncodePng(bgr, nullptr, width, height, stride, out);
}

bool EncodePng(const std::uint8_t* bgr, const std::uint8_t* alpha, int width, int height,
               int stride, std::string& out) {
    // A window's surface is never larger than a screen.
    if (bgr == nullptr || width <= 0 || height <= 0 || width > 8192 || height > 8192 ||
        stride < width * 3) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::string bytes;
    const int channels = alpha != nullptr ? 4 : 3;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * channels);
    // libpng reports errors by jumping back here from the calls below. bytes and row are built
    // above, so this return still destroys them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &bytes, Append, Flush);
    // Speed over size: the page fetches a surface every time it changes.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha != nullptr ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src =
            bgr + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (int x = 0; x < width; ++x) {
            png_byte* to = &row[static_cast<std::size_t>(x) * channels];
            to[0] = src[x * 3 + 2];
            to[1] = src[x * 3 + 1];
            to[2] = src[x * 3 + 0];
            if (alpha != nullptr) {
                // alpha has no row padding, while colour rows may: with width 10 and stride 32,
                // the pixel at x 2, y 1 takes its colour from bytes 38 to 40 and its alpha from
                // byte 12.
                to[3] = alpha[static_cast<std::size_t>(y) * width + x];
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    out = std::move(bytes);
    return true;
}

} // namespace zephra::user::web
