// Panel and side pictures from decoded panel lines, and PNG files through
// libpng's simplified interface (no setjmp error paths to guard).
#include "tools/readback/image.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace zephra::inspect {

namespace {

// Turns measured panel blocks into pixels, and pixels into PNG files. Lines come from LineReader;
// LineLevels looks up the head position of a pixel and gathers its plane bits into one ink level.
// RenderPanel draws those levels as grey, while RenderSidePreview first collects the levels of a
// side's panels and mixes them afterwards, so resin covers the dyes whatever order the panels came
// in. RenderUprightPreview adds the stripe and turns the result, and WriteCardPictures sends both
// kinds of picture through WritePng. Outlines are placed in the printer's frame, so turning has to
// come last.
constexpr int kHeadPositions = 672;
// A plane holds one bit per head position: 672 / 8 = 84 bytes. The interleaved plane is 24 words
// of 4 bytes, 768 bits, of which 672 are used.
constexpr size_t kLinearPlane = 84;
constexpr size_t kInterleavedPlane = 96;

// Byte index and mask of head position p in one plane: words of 32 bits
// stored most significant byte first.
struct BitPlace {
    size_t Byte;
    uint8_t Mask;
};

// Bit 0 of a word sits in its last byte. Word 1, bit 9 gives byte 1 * 4 + (3 - 1) = 6 and mask 02.
BitPlace PlaceOf(unsigned word, unsigned bit) {
    return {size_t{word} * 4 + (3 - bit / 8), static_cast<uint8_t>(1u << (bit % 8))};
}

// p must be in 0..671. The -1 of PixelPosition has to be sorted out before the call, because the
// cast would turn it into a huge word index.
BitPlace PositionPlace(HeadLayout layout, int p) {
    const unsigned u = static_cast<unsigned>(p);
    if (layout == HeadLayout::Linear) {
        return PlaceOf(u / 32, u % 32);
    }
    // The interleaved head: odd bits of words 6..23 carry positions 0..287,
    // even bits of all 24 words positions 288..671.
    if (u < 288) {
        // Position 287 lands on word 17 + 6 = 23, bit 31; the odd bits of words 0..5 stay unused.
        return PlaceOf(u / 16 + 6, 2 * (u % 16) + 1);
    }
    // Position 288 is word 0, bit 0, and position 671 is word 23, bit 30.
    return PlaceOf((u - 288) / 16, 2 * ((u - 288) % 16));
}

// Head position of pixel i, or -1 where the pixel has no place.
int PixelPosition(HeadLayout layout, size_t count, uint32_t headAdjust, size_t i) {
    const int64_t index = static_cast<int64_t>(i);
    if (layout == HeadLayout::Linear) {
        // FPP 50 makes the effective adjustment the head adjustment itself.
        int64_t e = headAdjust;
        int64_t f = 64;
        if (count == 596) {
            // The limits keep 596 pixels on the head: e = 87 starts them at position 2, e = 13 at
            // 76, which puts pixel 595 exactly on 671.
            e = std::clamp<int64_t>(e, 13, 87);
            f = 88;
        } else {
            // With 642 pixels, e = 36 starts at position 29 and ends at 670. A taller picture can
            // run past the head, and its last pixels then get -1.
            e = std::clamp<int64_t>(e, 36, 64);
        }
        int64_t p = f - e + 1 + index;
        // Only the upper end needs a test: after the clamps e is at most f, so p is at least 1.
        return p <= kHeadPositions - 1 ? static_cast<int>(p) : -1;
    }
    // This layout fills the head downwards. An adjustment of 50 puts pixel 0 on position 662 and
    // pixel 641 on 21; the cap of 59 keeps pixel 0 from passing 671.
    int64_t d = std::min<int64_t>(headAdjust, 59) + 612;
    int64_t p = d - index;
    return p >= 0 && p < kHeadPositions ? static_cast<int>(p) : -1;
}

size_t PixelCount(const Side& side) {
    // A height of 0 is passed on as it is, and CheckPicture then refuses the picture.
    uint32_t h = side.Head.Settings.Height.value_or(642);
    return std::min<size_t>(h, kHeadPositions);
}

size_t PictureWidth(const Side& side) {
    size_t width = 0;
    for (const Panel& p : side.Panels) {
        width = std::max(width, p.LineSize != 0 ? p.Lines : 0);
    }
    // With no measured lines the announced width, or 1016, is used, so a side can still get a
    // preview showing just its outlines.
    if (width == 0) {
        width = side.Head.Settings.Width.value_or(1016);
    }
    return std::min(width, kMaxPictureLines);
}

bool CheckPicture(size_t width, size_t height, std::string* why) {
    if (width == 0 || height == 0) {
        *why = "nothing to draw";
        return false;
    }
    return true;
}

// Calls fn(column, levels) for every decoded line of the panel.
template <typename Fn>
bool ForEachLine(std::span<const uint8_t> stream, const Side& side, const Panel& panel,
                 size_t count, Fn fn) {
    // False means only that there was nothing measured to read. A panel that stops decoding half
    // way still gives true, after fn has seen its good lines.
    if (panel.LineSize == 0 || panel.Lines == 0) {
        return false;
    }
    const uint32_t adjust = side.Head.Settings.HeadAdjust.value_or(50);
    std::vector<uint8_t> line(panel.LineSize);
    // Both buffers are reused from line to line, so fn has to take what it needs from levels
    // before it returns.
    std::vector<uint8_t> levels(count);
    LineReader reader(stream, panel);
    size_t k = 0;
    while (k < kMaxPictureLines && reader.Next(line.data())) {
        LineLevels(line.data(), line.size(), panel.Layout, panel.Resin, count, adjust,
                   levels.data());
        fn(k, levels.data());
        ++k;
    }
    return true;
}

void SetPixel(Image* image, int64_t x, int64_t y, const uint8_t* rgb) {
    // Callers pass coordinates straight from the header, so pixels off the picture are dropped
    // here. The image must have three channels, as the offset is counted in threes.
    if (x < 0 || y < 0 || x >= image->Width || y >= image->Height) {
        return;
    }
    std::memcpy(
        &image->Pixels[(static_cast<size_t>(y) * image->Width + static_cast<size_t>(x)) * 3], rgb,
        3);
}

// Outlines an area given as the header writes it: x from the left, y from
// the bottom edge of the card.
void Outline(Image* image, const Rect& r, const uint8_t* rgb) {
    const int64_t h = image->Height;
    int64_t x0 = r.X0, x1 = r.X1;
    // Row 0 is the top, so the written y is flipped: on 642 rows, y = 0 becomes row 641. The flip
    // also exchanges the order of Y0 and Y1.
    int64_t y0 = h - 1 - static_cast<int64_t>(r.Y1), y1 = h - 1 - static_cast<int64_t>(r.Y0);
    if (x0 > x1) {
        std::swap(x0, x1);
    }
    if (y0 > y1) {
        std::swap(y0, y1);
    }
    // Only the loop ranges are clamped, which bounds the work for huge coordinates. The edges keep
    // their own place, so with 1016 columns an x1 of 2000 draws no right edge instead of a false
    // one at the border.
    const int64_t cx0 = std::max<int64_t>(x0, 0), cx1 = std::min<int64_t>(x1, image->Width - 1);
    const int64_t cy0 = std::max<int64_t>(y0, 0), cy1 = std::min<int64_t>(y1, h - 1);
    for (int64_t x = cx0; x <= cx1; ++x) {
        SetPixel(image, x, y0, rgb);
        SetPixel(image, x, y1, rgb);
    }
    for (int64_t y = cy0; y <= cy1; ++y) {
        SetPixel(image, x0, y, rgb);
        SetPixel(image, x1, y, rgb);
    }
}

} // namespace

void LineLevels(const uint8_t* line, size_t lineSize, HeadLayout layout, bool resin, size_t count,
                uint32_t headAdjust, uint8_t* levels) {
    const size_t plane = layout == HeadLayout::Linear ? kLinearPlane : kInterleavedPlane;
    const size_t planes = resin ? 1 : lineSize / plane;
    // The linear layout does not send level bit 0.
    const unsigned lowBit = layout == HeadLayout::Linear && !resin ? 1 : 0;
    for (size_t i = 0; i < count; ++i) {
        const int p = PixelPosition(layout, count, headAdjust, i);
        if (p < 0) {
            // A pixel that misses the head is not printed, so it counts as no ink.
            levels[i] = 0;
            continue;
        }
        const BitPlace place = PositionPlace(layout, p);
        unsigned level = 0;
        // The first plane carries the lowest bit. The size test matters for resin, where planes is
        // 1 even if the line is shorter than a plane.
        for (size_t k = 0; k < planes && (k + 1) * plane <= lineSize; ++k) {
            if ((line[k * plane + place.Byte] & place.Mask) != 0) {
                level |= 1u << (k + lowBit);
            }
        }
        levels[i] = static_cast<uint8_t>(resin ? (level != 0 ? 127 : 0) : std::min(level, 127u));
    }
}

bool RenderPanel(std::span<const uint8_t> stream, const Side& side, const Panel& panel,
                 Image* image, std::string* why) {
    const size_t count = PixelCount(side);
    const size_t width = std::min(panel.Lines, kMaxPictureLines);
    if (!CheckPicture(width, count, why)) {
        return false;
    }
    image->Width = static_cast<unsigned>(width);
    image->Height = static_cast<unsigned>(count);
    image->Channels = 1;
    // Starting from white leaves the columns of lines that do not decode looking like no ink.
    image->Pixels.assign(width * count, 255);
    return ForEachLine(stream, side, panel, count, [&](size_t k, const uint8_t* levels) {
        for (size_t i = 0; i < count; ++i) {
            image->Pixels[i * width + (width - 1 - k)] =
                static_cast<uint8_t>(255 - (levels[i] * 255u) / 127u);
        }
    });
}

// The darkest red, green and blue the three dyes leave.
constexpr unsigned kDyeFloor[3] = {56, 44, 40};

bool RenderSidePreview(std::span<const uint8_t> stream, const Side& side, Image* image,
                       std::string* why) {
    const size_t count = PixelCount(side);
    const size_t width = PictureWidth(side);
    if (!CheckPicture(width, count, why)) {
        return false;
    }
    // Ink per pixel: cyan, magenta, yellow, diffusion black, and resin.
    std::vector<uint8_t> ink(width * count * 5, 0);
    for (const Panel& panel : side.Panels) {
        size_t channel = 0;
        switch (panel.Colour) {
        case PanelColour::Cyan:
            channel = 0;
            break;
        case PanelColour::Magenta:
            channel = 1;
            break;
        case PanelColour::Yellow:
            channel = 2;
            break;
        case PanelColour::Black:
            // Resin and diffusion black need separate channels because the first hides the dyes
            // and the second only darkens them.
            channel = panel.Resin ? 4 : 3;
            break;
        }
        // The result is not needed: a panel without lines leaves its channel at 0, and the other
        // panels are still drawn.
        ForEachLine(stream, side, panel, count, [&](size_t k, const uint8_t* levels) {
            if (k >= width) {
                return;
            }
            for (size_t i = 0; i < count; ++i) {
                ink[(i * width + (width - 1 - k)) * 5 + channel] = levels[i];
            }
        });
    }
    image->Width = static_cast<unsigned>(width);
    image->Height = static_cast<unsigned>(count);
    image->Channels = 3;
    image->Pixels.assign(width * count * 3, 255);
    for (size_t px = 0; px < width * count; ++px) {
        const uint8_t* in = &ink[px * 5];
        uint8_t* out = &image->Pixels[px * 3];
        if (in[4] != 0) {
            out[0] = out[1] = out[2] = 0; // resin black covers the dyes
            continue;
        }
        const unsigned k = 127u - in[3];
        // Cyan takes red away, magenta green, yellow blue, down to the
        // darkest the dyes reach: a composite black is a dark brown.
        for (size_t c = 0; c < 3; ++c) {
            // Without ink the result is floor + (255 - floor) = 255. Cyan 64 alone gives red 56 +
            // 63 * 127 * 199 / 16129 = 154, and full diffusion black gives the floor itself.
            // Multiplying before dividing keeps the precision, and the largest product fits easily
            // in 32 bits.
            out[c] = static_cast<uint8_t>(kDyeFloor[c] + (127u - in[c]) * k *
                                                             (255u - kDyeFloor[c]) / (127u * 127u));
        }
    }
    static constexpr uint8_t kCoatColour[3] = {0, 150, 255};
    static constexpr uint8_t kHoleColour[3] = {255, 0, 0};
    // The outlines go on after the ink, which would otherwise overwrite them, and holes go over
    // coat areas where the two meet.
    for (const Rect& r : side.Head.Settings.CoatAreas) {
        Outline(image, r, kCoatColour);
    }
    for (const Rect& r : side.Head.Settings.Holes) {
        Outline(image, r, kHoleColour);
    }
    return true;
}

namespace {

// The image turned by a quarter turn clockwise (or counter-clockwise).
Image QuarterTurn(const Image& in, bool clockwise) {
    Image out;
    out.Width = in.Height;
    out.Height = in.Width;
    out.Channels = in.Channels;
    out.Pixels.resize(in.Pixels.size());
    const size_t ch = in.Channels;
    for (size_t y = 0; y < in.Height; ++y) {
        for (size_t x = 0; x < in.Width; ++x) {
            // Clockwise, the top left pixel of a 1016 by 642 picture goes to column 641, row 0;
            // counter-clockwise it goes to column 0, row 1015.
            const size_t nx = clockwise ? in.Height - 1 - y : y;
            const size_t ny = clockwise ? x : in.Width - 1 - x;
            std::memcpy(&out.Pixels[(ny * out.Width + nx) * ch],
                        &in.Pixels[(y * in.Width + x) * ch], ch);
        }
    }
    return out;
}

void HalfTurn(Image* image) {
    const size_t ch = image->Channels;
    const size_t n = static_cast<size_t>(image->Width) * image->Height;
    // Reversing the pixel order is a half turn. Whole pixels are swapped so the channels keep
    // their order, and the middle one of an odd count stays put.
    for (size_t i = 0; i < n / 2; ++i) {
        std::swap_ranges(&image->Pixels[i * ch], &image->Pixels[i * ch] + ch,
                         &image->Pixels[(n - 1 - i) * ch]);
    }
}

// The stripe runs along the card's long edge, 0.223 to 0.623 inch from it
// (the place the stripe standards give), on the edge the printer takes
// first: the top of a landscape picture of the printer's frame.
void OutlineStripe(Image* image) {
    static constexpr uint8_t kStripeColour[3] = {150, 90, 30};
    // The rows are the two distances at 300 dots per inch: 0.223 * 300 = 66.9 and 0.623 * 300 =
    // 186.9.
    const int64_t top = 67, bottom = 187;
    for (int64_t x = 0; x < image->Width; ++x) {
        // Six pixels on and six off give a dashed line, unlike the solid outlines of areas and
        // holes.
        if ((x / 6) % 2 == 0) {
            SetPixel(image, x, top, kStripeColour);
            SetPixel(image, x, bottom, kStripeColour);
        }
    }
    for (int64_t y = top; y <= bottom; ++y) {
        if ((y / 6) % 2 == 0) {
            SetPixel(image, 0, y, kStripeColour);
            SetPixel(image, image->Width - 1, y, kStripeColour);
        }
    }
}

// Track data on one side is enough, so the previews of both sides of such a card show the stripe.
bool CarriesStripe(const Card& card) {
    for (const Side& s : card.Sides) {
        if (!s.Head.Tracks.empty()) {
            return true;
        }
    }
    return false;
}

} // namespace

SideView DefaultView(const Card& card, const Side& side, bool portrait) {
    SideView view;
    view.Portrait = portrait;
    const bool back = card.TwoSided && side.Name == "back";
    // Only the back of a two-sided portrait card comes out as not turned.
    view.Turned180 = !back || !portrait;
    return view;
}

bool RenderUprightPreview(std::span<const uint8_t> stream, const Card& card, const Side& side,
                          const SideView& view, Image* image, std::string* why) {
    if (!RenderSidePreview(stream, side, image, why)) {
        return false;
    }
    // The stripe's rows hold for the untouched landscape frame, so it must be drawn before the
    // picture is turned.
    if (CarriesStripe(card)) {
        OutlineStripe(image);
    }
    // The picture is the side as turned back by 180 degrees: a side the
    // driver did not turn is upside down in it, and a portrait design lies
    // on its side (its top to the left when turned, to the right when not).
    if (view.Portrait) {
        *image = QuarterTurn(*image, view.Turned180);
    } else if (!view.Turned180) {
        HalfTurn(image);
    }
    return true;
}

bool WriteCardPictures(std::span<const uint8_t> stream, const StreamReport& report,
                       const std::filesystem::path& dir, const SideViews& views, unsigned maxCards,
                       std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = "cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    unsigned drawn = 0;
    for (const Card& card : report.Cards) {
        // Cards that are only encoded have nothing to draw and do not count towards maxCards.
        if (card.EncodeOnly) {
            continue;
        }
        if (maxCards != 0 && drawn == maxCards) {
            break;
        }
        ++drawn;
        for (const Side& side : card.Sides) {
            const std::string stem = "card" + std::to_string(card.Number) + "-" + side.Name;
            std::string why;
            for (const Panel& panel : side.Panels) {
                Image image;
                if (!RenderPanel(stream, side, panel, &image, &why)) {
                    continue; // a panel without decodable lines has no picture
                }
                if (!WritePng(dir / (stem + "-" + PanelColourName(panel.Colour) + ".png"), image,
                              error)) {
                    return false;
                }
            }
            Image preview;
            // A preview that cannot be drawn is skipped like a panel; only a failed write ends the
            // run. views is called without a test, so it must hold a function.
            if (RenderUprightPreview(stream, card, side, views(card, side), &preview, &why) &&
                !WritePng(dir / (stem + "-preview.png"), preview, error)) {
                return false;
            }
        }
    }
    return true;
}

bool WritePng(const std::filesystem::path& path, const Image& image, std::string* error) {
    // libpng gets a bare pointer and takes the rows as tightly packed, so a Pixels vector that is
    // too short would be read past its end.
    if (image.Width == 0 || image.Height == 0 ||
        image.Pixels.size() != size_t{image.Width} * image.Height * image.Channels) {
        *error = "the image has no pixels";
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.Width;
    png.height = image.Height;
    png.format = image.Channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    // With no buffer, this call only works out the size needed; the second call below does the
    // writing.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.Pixels.data(), 0, nullptr)) {
        *error = std::string("cannot encode the PNG: ") + png.message;
        return false;
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.Pixels.data(), 0, nullptr)) {
        *error = std::string("cannot encode the PNG: ") + png.message;
        return false;
    }
    // Writing beside the target and renaming keeps a half-written file from ever bearing the final
    // name.
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
        // Closing flushes the last bytes, so a full disk may show only now; the stream has to be
        // tested after it.
        out.close();
        if (!out) {
            // The reason is copied before the clean-up, which can change errno.
            const std::string why = std::strerror(errno);
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            *error = "cannot write " + path.string() + ": " + why;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        // The reason first: the clean-up sets ec again.
        *error = "cannot write " + path.string() + ": " + ec.message();
        std::filesystem::remove(partial, ec);
        return false;
    }
    return true;
}

bool ReadPng(const std::filesystem::path& path, Image* image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = std::string("cannot read ") + path.string() + ": " + png.message;
        return false;
    }
    const bool colour = (png.format & PNG_FORMAT_FLAG_COLOR) != 0;
    // Setting the format asks libpng to convert to 8-bit grey or RGB. It must come before
    // PNG_IMAGE_SIZE, which works from the format.
    png.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    image->Width = png.width;
    image->Height = png.height;
    image->Channels = colour ? 3 : 1;
    image->Pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->Pixels.data(), 0, nullptr)) {
        *error = std::string("cannot read ") + path.string() + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

} // namespace zephra::inspect
