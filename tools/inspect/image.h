// Pictures of a spool stream's panels: each panel as a greyscale image and
// each side as the card will look (dye panels combined, resin black over
// them, the overcoat areas and holes outlined), and a small PNG writer.
//
// Pictures show the card as it comes out of the printer with the default
// settings. The driver turns every side by 180 degrees for the printer and
// reads it column by column from the bottom up, so the pictures turn the
// lines back: panel line k is column width - 1 - k and pixel i of a line is
// row i. (A side printed with the 180-degree option appears upside down;
// the stream does not say.) The overcoat areas and holes are in the card
// image's own frame, x from the left and the written y from the bottom.
// Pixels are taken from the head positions the driver puts them at, using
// the ",DDD" head adjustment of the header and the neutral FPP value of 50,
// which the stream does not carry. Only lines that decode are drawn, and a
// picture never has more than kMaxPictureLines columns, so a damaged size
// cannot make it large.
#pragma once

#include "tools/inspect/stream.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zephra::inspect {

inline constexpr size_t kMaxPictureLines = 8192;

struct Image {
    unsigned Width = 0;
    unsigned Height = 0;
    unsigned Channels = 1; // 1 grey, 3 RGB
    std::vector<uint8_t> Pixels;
};

// Ink levels 0..127 of the pixels of one decoded panel line (resin: 0 or
// 127), count pixels, placed as the driver places them for the layout.
void LineLevels(const uint8_t* line, size_t lineSize, HeadLayout layout, bool resin, size_t count,
                uint32_t headAdjust, uint8_t* levels);

// White is no ink, black is full ink.
bool RenderPanel(std::span<const uint8_t> stream, const Side& side, const Panel& panel,
                 Image* image, std::string* why);
bool RenderSidePreview(std::span<const uint8_t> stream, const Side& side, Image* image,
                       std::string* why);

// Writes the image as a PNG file; the file appears whole or not at all.
bool WritePng(const std::filesystem::path& path, const Image& image, std::string* error);
// Reads a PNG written by WritePng (for tests and checks).
bool ReadPng(const std::filesystem::path& path, Image* image, std::string* error);

} // namespace zephra::inspect
