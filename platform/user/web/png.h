// PNG encoding of a window's painted surface for the browser, in memory.
#pragma once

#include <cstdint>
#include <string>

namespace zephra::user::web {

// Encodes a top-down 24-bit surface (bytes blue, green, red; rows `stride`
// bytes apart) as a PNG file's bytes. False for an empty or oversized
// surface.
bool EncodePng(const std::uint8_t* bgr, int width, int height, int stride, std::string& out);
// The same with an alpha channel: `alpha` holds width * height bytes, 0 for
// a transparent pixel.
bool EncodePng(const std::uint8_t* bgr, const std::uint8_t* alpha, int width, int height,
               int stride, std::string& out);

} // namespace zephra::user::web
