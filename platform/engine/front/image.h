// In-memory images for the drawing front: what PNG, JPEG and BMP files load
// into, and the PNG writer for page bitmaps of any surface format.
//
// An Image's rows are top-down, each padded to 4 bytes, in the engine's
// pixel layout (raster.h): 24-bit pixels are blue, green, red bytes and
// 32-bit pixels blue, green, red, unused; the palette of an indexed image
// holds 0x00RRGGBB colours.
#pragma once

#include "win_ddi.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zephra::front {

struct Image {
    LONG Width = 0;
    LONG Height = 0;
    ULONG Format = BMF_24BPP;   // BMF_1BPP .. BMF_32BPP
    std::vector<ULONG> Palette; // indexed formats: 0x00RRGGBB per index
    LONG Stride = 0;            // bytes per row
    std::vector<uint8_t> Bits;  // Height rows of Stride bytes, top row first

    // A blank image of the format, every byte 0.
    static Image Make(LONG width, LONG height, ULONG format);
    uint8_t* Row(LONG y) { return Bits.data() + static_cast<size_t>(y) * Stride; }
    const uint8_t* Row(LONG y) const { return Bits.data() + static_cast<size_t>(y) * Stride; }
};

// The largest picture loaded, in pixels (a 32-megapixel photograph; a card
// side is under a megapixel), and the largest image file read.
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 25;
inline constexpr uint64_t kMaxImageFileBytes = uint64_t{256} << 20;

// Loads a PNG, JPEG or BMP file (chosen by its first bytes). PNG and JPEG
// load as 24-bit (transparency is laid over white; CMYK and YCCK JPEGs are
// converted); BMP keeps its 1, 4, 8, 24 or 32-bit format and palette.
// False and a message naming the file and what is wrong on failure. A
// declared size is checked against kMaxImagePixels, and against the
// file's length where the format allows, before any pixel memory is
// taken, so a small file cannot make the loader use much memory.
bool LoadImageFile(const std::string& path, Image* out, std::string* error);
bool LoadPng(const std::string& path, Image* out, std::string* error);
bool LoadJpeg(const std::string& path, Image* out, std::string* error);
bool LoadBmp(const std::string& path, Image* out, std::string* error);
// The same over a file's bytes; name is what messages call the file.
bool DecodeImage(std::span<const uint8_t> bytes, const std::string& name, Image* out,
                 std::string* error);

// Writes a surface's pixels as an 8-bit RGB PNG. Indexed surfaces use the
// palette when one is given; without one a 1-bit pixel 0 is black and 1
// white, and 4 and 8-bit indexes are grey levels. The file appears only
// complete: it is written beside the target and renamed.
bool WritePng(const SURFOBJ* pso, const std::string& path, std::string* error,
              const std::vector<ULONG>* palette = nullptr);
bool WritePng(const Image& image, const std::string& path, std::string* error);

// The colour (0x00RRGGBB) of pixel (x, y) of a surface, by the same rules.
ULONG SurfaceColour(const SURFOBJ* pso, LONG x, LONG y,
                    const std::vector<ULONG>* palette = nullptr);

} // namespace zephra::front
