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

#include "tools/readback/stream.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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
// The side's inks combined: resin black is black, the dyes (composite
// black included) never quite reach it, so the two tell apart.
bool RenderSidePreview(std::span<const uint8_t> stream, const Side& side, Image* image,
                       std::string* why);

// How a side's design was laid on the card, so that its preview can be
// turned back upright as it was designed: the card's orientation, and
// whether the driver turned the side by 180 degrees for the printer (the
// front and a one-sided card are, unless Rotate180 is set; the back of a
// two-sided card is when landscape, and not when portrait, unless
// Rotate180Back is set).
struct SideView {
    bool Portrait = false;
    bool Turned180 = true;
};
// The view the stream implies for a side when only the orientation is
// known: the driver's default turns.
SideView DefaultView(const Card& card, const Side& side, bool portrait);

// The preview as the user designed the side: upright, with the place of the
// magnetic stripe outlined on a card that carries stripe data.
bool RenderUprightPreview(std::span<const uint8_t> stream, const Card& card, const Side& side,
                          const SideView& view, Image* image, std::string* why);

// Writes every panel ("card1-front-cyan.png") and every side's upright
// preview ("card1-front-preview.png") of the stream into dir, made if
// missing; views gives each side's view; at most maxCards cards with
// something to draw (0: every card). False and *error on the first
// file that cannot be written.
using SideViews = std::function<SideView(const Card&, const Side&)>;
bool WriteCardPictures(std::span<const uint8_t> stream, const StreamReport& report,
                       const std::filesystem::path& dir, const SideViews& views, unsigned maxCards,
                       std::string* error);

// Writes the image as a PNG file; the file appears whole or not at all.
bool WritePng(const std::filesystem::path& path, const Image& image, std::string* error);
// Reads a PNG written by WritePng (for tests and checks).
bool ReadPng(const std::filesystem::path& path, Image* image, std::string* error);

} // namespace zephra::inspect
