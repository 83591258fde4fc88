// The side pipeline as a whole: the panels of each colour format compared
// byte for byte with panels built here from the page, the 180-degree and
// quarter-turn decisions, the order of the steps, and every allocation
// failure inside it.
#include "tests/render/imaging/imaging_fixture.h"
#include "tests/render/imaging/model/reference.h"
#include "tests/support/run_length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace zephra::test {
namespace {

// ------------------------------------------------------------ expectations
// A copy of the page, read as the panels read it.
struct Page {
    LONG W, H;
    std::vector<BYTE> Colour;
    std::vector<BYTE> Black;
    Page(TestSide& s) : W(s.Width()), H(s.Height()), Colour(s.Colour()), Black(s.Black()) {}
    const BYTE* Pixel(LONG x, LONG y) const {
        return Colour.data() + y * BitmapStride(W, 24) + x * 3;
    }
    bool Resin(LONG x, LONG y) const {
        return (Black[y * BitmapStride(W, 1) + x / 8] & (0x80 >> (x % 8))) == 0;
    }
    // The back side's quarter turn: the top-left square of the shorter
    // side shows pixel (x, y) from (W - 1 - y, x), the rest is white.
    void TurnQuarter() {
        const Page old = *this;
        const LONG m = std::min(W, H);
        for (LONG y = 0; y < H; ++y) {
            for (LONG x = 0; x < W; ++x) {
                const bool inSquare = x < m && y < m;
                BYTE* p = Colour.data() + y * BitmapStride(W, 24) + x * 3;
                if (inSquare) {
                    std::memcpy(p, old.Pixel(W - 1 - y, x), 3);
                } else {
                    std::memset(p, 0xFF, 3);
                }
                BYTE& b = Black[y * BitmapStride(W, 1) + x / 8];
                const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
                b = static_cast<BYTE>(inSquare && old.Resin(W - 1 - y, x) ? b & ~bit : b | bit);
            }
        }
    }
    void TurnBy180() {
        const Page old = *this;
        for (LONG y = 0; y < H; ++y) {
            for (LONG x = 0; x < W; ++x) {
                std::memcpy(Colour.data() + y * BitmapStride(W, 24) + x * 3,
                            old.Pixel(W - 1 - x, H - 1 - y), 3);
                BYTE& b = Black[y * BitmapStride(W, 1) + x / 8];
                const BYTE m = static_cast<BYTE>(0x80 >> (x % 8));
                b = static_cast<BYTE>(old.Resin(W - 1 - x, H - 1 - y) ? b & ~m : b | m);
            }
        }
    }
};

struct Expectation {
    bool Linear;
    bool Landscape;
    BYTE Gamma;
    const BYTE (*Curves)[128];
    BYTE Keep;
};

// All lines of one panel, each line one row (portrait) or one column read
// from the bottom row up (landscape).
std::vector<BYTE> ExpectedPanel(const Page& page, int kind, const Expectation& e) {
    const bool resin = kind == kPanelResin;
    const int start = e.Linear ? 15 : 662;
    const LONG lines = e.Landscape ? page.W : page.H;
    const LONG count = e.Landscape ? page.H : page.W;
    std::vector<BYTE> out;
    for (LONG l = 0; l < lines; ++l) {
        std::vector<int> levels;
        for (LONG i = 0; i < count; ++i) {
            const LONG x = e.Landscape ? l : i;
            const LONG y = e.Landscape ? page.H - 1 - i : l;
            const BYTE* p = page.Pixel(x, y);
            int level = 0;
            if (resin) {
                level = page.Resin(x, y) ? 1 : 0;
            } else if (kind == kPanelDiffusion) {
                level = (255 - (p[1] * 59 + p[2] * 30 + p[0] * 11) / 100) / 2;
            } else if (e.Gamma == 0) {
                level = 127 - p[kind] / 2;
            } else {
                level = e.Curves[kind][p[kind] / 2] & 0x7F;
            }
            levels.push_back(level);
        }
        const auto line = model::ModelLine(levels, e.Linear, resin, start, e.Keep);
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

bool AnyNonZero(const std::vector<BYTE>& v) {
    for (BYTE b : v) {
        if (b) {
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------ fixtures
void PaintPicture(TestSide& s, unsigned seed) {
    std::mt19937 rng(seed);
    for (LONG y = 0; y < s.Height(); ++y) {
        for (LONG x = 0; x < s.Width(); ++x) {
            // Light and dark areas, not only noise.
            const BYTE base = static_cast<BYTE>((x * 37 + y * 11) & 0xFF);
            s.SetPixel(x, y, base, static_cast<BYTE>(rng()), static_cast<BYTE>(255 - base));
            s.SetResin(x, y, rng() % 5 == 0);
        }
    }
    s.SetPixel(0, 0, 255, 255, 255);
}

void Configure(TestSide& s, BYTE format, bool linear, BYTE gamma) {
    PrivateDevmode* p = s.S();
    p->ColourFormat[0] = format;
    p->ModelFlags = static_cast<BYTE>(linear ? p->ModelFlags | kModelWideHead
                                             : p->ModelFlags & ~kModelWideHead);
    p->GammaCurve = gamma;
    p->KkkOn = 0;
    p->KkkLevel = 6;
    p->SideFlags = 0;
    p->Rotate180 = 1; // printed as drawn
}

struct FormatRow {
    const char* Name;
    BYTE Format;
    bool Linear;
    bool Landscape;
    BYTE Gamma;
    LONG LineLength = 13; // pixels per line; 642 uses every head position
};

TEST(ProduceSidePanels, EachFormatByteForByte) {
    const FormatRow rows[] = {
        {"ymc-interleaved-landscape", 1, false, true, 2},
        {"ymc-linear-portrait", 1, true, false, 1},
        {"ymck-interleaved-portrait", 2, false, false, 0},
        {"ymck-linear-landscape", 2, true, true, 2},
        {"kd-interleaved-landscape", 3, false, true, 2},
        {"kd-linear-portrait-no-curve", 3, true, false, 0},
        {"kr-interleaved-landscape", 4, false, true, 2},
        {"kr-linear-portrait", 4, true, false, 2},
        {"ymck-interleaved-full-line", 2, false, true, 2, 642},
        {"ymck-linear-full-line", 2, true, false, 2, 642},
        {"kd-interleaved-full-line", 3, false, false, 0, 642},
    };
    for (const FormatRow& row : rows) {
        const LONG lines = row.LineLength == 13 ? 23 : 3;
        const LONG w = row.Landscape ? lines : row.LineLength;
        const LONG h = row.Landscape ? row.LineLength : lines;
        TestSide s(w, h, row.Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
        Configure(s, row.Format, row.Linear, row.Gamma);
        s.S()->BlackOptions[0].Dithering = 3; // KR: line art
        PaintPicture(s, row.Format * 10u + row.Linear);
        s.StartDocument();
        Page page(s);
        if (row.Format == 4) {
            // Line art: resin where the conversion luminance is at most 128.
            for (LONG y = 0; y < h; ++y) {
                for (LONG x = 0; x < w; ++x) {
                    const BYTE* p = page.Pixel(x, y);
                    const bool ink = (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100 <= 128;
                    BYTE& b = page.Black[y * BitmapStride(w, 1) + x / 8];
                    const BYTE m = static_cast<BYTE>(0x80 >> (x % 8));
                    b = static_cast<BYTE>(ink ? b & ~m : b | m);
                }
            }
        }
        ASSERT_TRUE(ProduceSidePanels(s.Pdev())) << row.Name;

        const Expectation e{row.Linear, row.Landscape, row.Gamma, s.Pdev()->Tables->Curve,
                            static_cast<BYTE>(row.Linear ? 0x7E : 0x7E)};
        std::vector<BYTE> cyan, magenta, yellow, black;
        if (row.Format <= 2) {
            cyan = ExpectedPanel(page, kPanelCyan, e);
            magenta = ExpectedPanel(page, kPanelMagenta, e);
            yellow = ExpectedPanel(page, kPanelYellow, e);
        }
        if (row.Format == 2 || row.Format == 4) {
            black = ExpectedPanel(page, kPanelResin, e);
        }
        if (row.Format == 3) {
            black = ExpectedPanel(page, kPanelDiffusion, e);
        }
        std::vector<BYTE> all = cyan;
        all.insert(all.end(), magenta.begin(), magenta.end());
        all.insert(all.end(), yellow.begin(), yellow.end());
        all.insert(all.end(), black.begin(), black.end());
        const PanelSet& p = s.Pdev()->Panels;
        EXPECT_EQ(p.CyanBytes, cyan.size()) << row.Name;
        EXPECT_EQ(p.MagentaBytes, magenta.size()) << row.Name;
        EXPECT_EQ(p.YellowBytes, yellow.size()) << row.Name;
        EXPECT_EQ(p.BlackBytes, black.size()) << row.Name;
        EXPECT_EQ(p.HasCyan, AnyNonZero(cyan) ? 1u : 0u) << row.Name;
        EXPECT_EQ(p.HasBlack, AnyNonZero(black) ? 1u : 0u) << row.Name;
        const auto got = s.PanelBytes();
        ASSERT_EQ(got.size(), all.size()) << row.Name;
        for (size_t i = 0; i < all.size(); ++i) {
            ASSERT_EQ(got[i], all[i]) << row.Name << ": byte " << i << " of " << all.size();
        }
    }
}

// Compressed panels decode to the uncompressed ones.
TEST(ProduceSidePanels, CompressedPanelsDecodeToThePlainOnes) {
    for (bool linear : {false, true}) {
        TestSide plain(23, 13), packed(23, 13);
        for (TestSide* s : {&plain, &packed}) {
            Configure(*s, 2, linear, 2);
            PaintPicture(*s, 5);
            s->StartDocument();
        }
        packed.S()->KkkOn = 1;
        ASSERT_TRUE(ProduceSidePanels(plain.Pdev()));
        ASSERT_TRUE(ProduceSidePanels(packed.Pdev()));
        const PanelSet& p = packed.Pdev()->Panels;
        const std::vector<BYTE> decoded = RunLengthDecode(packed.PanelBytes());
        EXPECT_EQ(decoded, plain.PanelBytes()) << (linear ? "linear" : "interleaved");
        EXPECT_EQ(p.CyanBytes + p.MagentaBytes + p.YellowBytes + p.BlackBytes, p.Used);
        EXPECT_EQ(p.HasCyan + p.HasMagenta + p.HasYellow + p.HasBlack, 4u);
    }
}

TEST(ProduceSidePanels, NoFormatNoPanels) {
    for (int format : {0, 5, 255}) {
        TestSide s(23, 13);
        Configure(s, static_cast<BYTE>(format), false, 2);
        s.StartDocument();
        EXPECT_TRUE(ProduceSidePanels(s.Pdev())) << int(format);
        EXPECT_EQ(s.Pdev()->Panels.Data, nullptr) << int(format);
    }
}

TEST(ProduceSidePanels, KrWithoutDitheringPrintsTheDrawnLayer) {
    TestSide s(23, 13);
    Configure(s, 4, false, 2);
    s.S()->BlackOptions[0].Dithering = 0;
    PaintPicture(s, 9);
    s.StartDocument();
    const Page page(s);
    ASSERT_TRUE(ProduceSidePanels(s.Pdev()));
    const Expectation e{false, true, 2, s.Pdev()->Tables->Curve, 0x7E};
    EXPECT_EQ(s.PanelBytes(), ExpectedPanel(page, kPanelResin, e));
}

TEST(ProduceSidePanels, UnusablePageRefused) {
    TestSide s(23, 13);
    Configure(s, 2, false, 2);
    s.StartDocument();
    s.Pdev()->ColourInfo.biSizeImage -= 1;
    EXPECT_FALSE(ProduceSidePanels(s.Pdev()));
    s.Pdev()->ColourInfo.biSizeImage += 1;
    s.Pdev()->BlackBits = nullptr;
    EXPECT_FALSE(ProduceSidePanels(s.Pdev()));
    EXPECT_EQ(s.Pdev()->Panels.Data, nullptr);
}

// ------------------------------------------------------------ turning
struct TurnRow {
    const char* Name;
    BYTE SideFlags;
    DWORD Side;
    SHORT Orientation;
    DWORD Rotate180;
    DWORD Rotate180Back;
    bool Turned;
};

TEST(ProduceSidePanels, TurnBy180Decision) {
    const TurnRow rows[] = {
        {"one-sided-default", 0, 0, DMORIENT_LANDSCAPE, 0, 0, true},
        {"one-sided-option", 0, 0, DMORIENT_LANDSCAPE, 1, 0, false},
        {"one-sided-back-flag-ignored", 0, 1, DMORIENT_PORTRAIT, 0, 1, true},
        {"front-landscape", 1, 0, DMORIENT_LANDSCAPE, 0, 0, true},
        {"front-option", 1, 0, DMORIENT_PORTRAIT, 1, 0, false},
        {"back-landscape-default", 1, 1, DMORIENT_LANDSCAPE, 0, 0, true},
        {"back-landscape-option", 1, 1, DMORIENT_LANDSCAPE, 0, 1, false},
        {"back-portrait-default", 1, 1, DMORIENT_PORTRAIT, 0, 0, false},
        {"back-portrait-option", 1, 1, DMORIENT_PORTRAIT, 0, 1, true},
    };
    for (const TurnRow& row : rows) {
        const bool landscape = row.Orientation == DMORIENT_LANDSCAPE;
        TestSide s(landscape ? 23 : 13, landscape ? 13 : 23, row.Orientation);
        Configure(s, 2, false, 2);
        s.S()->ColourFormat[1] = 2;
        s.S()->SideFlags = row.SideFlags;
        s.S()->Rotate180 = row.Rotate180;
        s.S()->Rotate180Back = row.Rotate180Back;
        s.S()->BackOrientation = 0;
        s.Pdev()->Side = row.Side;
        PaintPicture(s, 21);
        s.StartDocument();
        Page page(s);
        const std::vector<BYTE> drawn = page.Colour;
        if (row.Turned) {
            page.TurnBy180();
        }
        ASSERT_TRUE(ProduceSidePanels(s.Pdev())) << row.Name;
        // With no step between that depends on a pixel's place, the turn is
        // read into the panels and the page is left as drawn.
        EXPECT_EQ(s.Colour(), drawn) << row.Name;
        const Expectation e{false, landscape, 2, s.Pdev()->Tables->Curve, 0x7E};
        auto expected = ExpectedPanel(page, kPanelCyan, e);
        const auto magenta = ExpectedPanel(page, kPanelMagenta, e);
        const auto yellow = ExpectedPanel(page, kPanelYellow, e);
        const auto black = ExpectedPanel(page, kPanelResin, e);
        for (const auto* part : {&magenta, &yellow, &black}) {
            expected.insert(expected.end(), part->begin(), part->end());
        }
        EXPECT_EQ(s.PanelBytes(), expected) << row.Name;
    }
}

// A landscape back printed in portrait: with the default Rotate180Back the
// page is turned by 180 degrees first, and the square shows that image.
// Either turn read into the panels leaves the page as it was before it.
TEST(ProduceSidePanels, BackInTheOtherOrientation) {
    struct Row {
        const char* Name;
        BYTE BackOrientation;
        DWORD Rotate180Back;
        bool Quarter;
        bool Turned;
    };
    const Row rows[] = {
        {"portrait-back-turned-first", 1, 0, true, true},
        {"portrait-back-option", 1, 1, true, false},
        {"same-orientation", 2, 0, false, true},
        {"like-the-front", 0, 0, false, true},
    };
    for (const Row& row : rows) {
        TestSide s(23, 13);
        Configure(s, 2, false, 2);
        s.S()->SideFlags = kSideBoth;
        s.S()->ColourFormat[1] = 2;
        s.S()->BackOrientation = row.BackOrientation;
        s.S()->Rotate180Back = row.Rotate180Back;
        s.Pdev()->Side = 1;
        PaintPicture(s, 33);
        s.StartDocument();
        Page page(s);
        const Page drawn = page;
        if (row.Turned) {
            page.TurnBy180();
        }
        ASSERT_TRUE(ProduceSidePanels(s.Pdev())) << row.Name;
        // The 180-degree turn is read into the panels unless a quarter turn
        // follows it; the quarter turn always is.
        const Page& left = row.Quarter ? page : drawn;
        EXPECT_EQ(s.Colour(), left.Colour) << row.Name;
        EXPECT_EQ(s.Black(), left.Black) << row.Name;
        Page printed = page;
        if (row.Quarter) {
            printed.TurnQuarter();
        }
        const Expectation e{false, true, 2, s.Pdev()->Tables->Curve, 0x7E};
        auto expected = ExpectedPanel(printed, kPanelCyan, e);
        for (int kind : {kPanelMagenta, kPanelYellow, kPanelResin}) {
            const auto part = ExpectedPanel(printed, kind, e);
            expected.insert(expected.end(), part.begin(), part.end());
        }
        EXPECT_EQ(s.PanelBytes(), expected) << row.Name;
    }
}

// The back of a two-sided portrait card in resin black only, with
// anti-aliased text on white: the faint edges of the letters must not seed
// resin dots out in the white paper.
TEST(ProduceSidePanels, ResinBackOfAntiAliasedTextKeepsThePaperWhite) {
    constexpr LONG kWidth = 642;
    constexpr LONG kHeight = 1016;
    TestSide s(kWidth, kHeight, DMORIENT_PORTRAIT);
    Configure(s, 2, false, 2);
    s.S()->SideFlags = kSideBoth;
    s.S()->ColourFormat[1] = 4;
    s.S()->BlackOptions[1].Dithering = 1;
    s.S()->BackOrientation = 0;
    s.Pdev()->Side = 1;
    // Lines of made-up letters, each one to three strokes of a pen whose
    // edge covers a pixel by any share: the greys of anti-aliased text.
    std::vector<double> cover(static_cast<size_t>(kWidth * kHeight), 0);
    auto stroke = [&](double ax, double ay, double bx, double by, double pen) {
        const double dx = bx - ax, dy = by - ay, length = dx * dx + dy * dy;
        for (LONG py = std::max<LONG>(0, static_cast<LONG>(std::min(ay, by)) - 3);
             py <= std::min<LONG>(kHeight - 1, static_cast<LONG>(std::max(ay, by)) + 3); ++py) {
            for (LONG px = std::max<LONG>(0, static_cast<LONG>(std::min(ax, bx)) - 3);
                 px <= std::min<LONG>(kWidth - 1, static_cast<LONG>(std::max(ax, bx)) + 3); ++px) {
                const double cx = px + 0.5, cy = py + 0.5;
                const double t =
                    length > 0 ? std::clamp(((cx - ax) * dx + (cy - ay) * dy) / length, 0.0, 1.0)
                               : 0.0;
                const double d = std::hypot(ax + t * dx - cx, ay + t * dy - cy);
                double& c = cover[static_cast<size_t>(py * kWidth + px)];
                c = std::max(c, std::clamp(pen + 0.5 - d, 0.0, 1.0));
            }
        }
    };
    std::mt19937 rng(3);
    auto unit = [&] { return static_cast<double>(rng() % 100) / 100.0; };
    constexpr double kSize = 20;
    for (double line = 30; line < kHeight - 40; line += kSize * 2.2) {
        if (rng() % 3 == 0) {
            continue;
        }
        for (double x = 20.0 + static_cast<double>(rng() % 60); x < kWidth - 40;) {
            const double glyph = kSize * (0.4 + static_cast<double>(rng() % 100) / 150.0);
            for (auto n = 1 + rng() % 3; n > 0; --n) {
                const double ax = x + unit() * glyph, ay = line + unit() * kSize;
                const double bx = x + unit() * glyph, by = line + unit() * kSize;
                stroke(ax, ay, bx, by, kSize * 0.06 + 0.6);
            }
            x += glyph + kSize * 0.15 + (rng() % 6 == 0 ? kSize * 0.5 : 0);
        }
    }
    for (LONG y = 0; y < kHeight; ++y) {
        for (LONG x = 0; x < kWidth; ++x) {
            const BYTE v = static_cast<BYTE>(
                255 - std::lround(cover[static_cast<size_t>(y * kWidth + x)] * 255));
            s.SetPixel(x, y, v, v, v);
        }
    }
    s.StartDocument();
    ASSERT_TRUE(ProduceSidePanels(s.Pdev()));
    // Pure white pixels with nothing drawn within kNear pixels.
    constexpr LONG kNear = 4;
    std::vector<BYTE> drawnInRow(static_cast<size_t>(kWidth * kHeight), 0);
    for (LONG y = 0; y < kHeight; ++y) {
        for (LONG x = 0; x < kWidth; ++x) {
            const BYTE* p = s.Pixel(x, y);
            if (p[0] != 0xFF || p[1] != 0xFF || p[2] != 0xFF) {
                for (LONG d = std::max<LONG>(0, x - kNear);
                     d <= std::min<LONG>(kWidth - 1, x + kNear); ++d) {
                    drawnInRow[static_cast<size_t>(y * kWidth + d)] = 1;
                }
            }
        }
    }
    int strayDots = 0;
    int textDots = 0;
    for (LONG y = 0; y < kHeight; ++y) {
        for (LONG x = 0; x < kWidth; ++x) {
            bool near = false;
            for (LONG d = std::max<LONG>(0, y - kNear);
                 !near && d <= std::min<LONG>(kHeight - 1, y + kNear); ++d) {
                near = drawnInRow[static_cast<size_t>(d * kWidth + x)] != 0;
            }
            if (s.Resin(x, y)) {
                ++(near ? textDots : strayDots);
            }
        }
    }
    EXPECT_EQ(strayDots, 0);
    EXPECT_GT(textDots, 1000) << "the letters themselves print";
}

// ------------------------------------------------------------ step order
TEST(ProduceSidePanels, AdjustmentsNeedAllThreeValues) {
    TestSide a(23, 13), b(23, 13);
    for (TestSide* s : {&a, &b}) {
        Configure(*s, 1, false, 2);
        PaintPicture(*s, 41);
        s->StartDocument();
    }
    b.S()->Intensity[0] = 10;
    b.S()->Contrast[1] = 40;
    b.S()->Contrast[2] = 40;
    ASSERT_TRUE(ProduceSidePanels(a.Pdev()));
    ASSERT_TRUE(ProduceSidePanels(b.Pdev()));
    EXPECT_EQ(a.Colour(), b.Colour());
    EXPECT_EQ(a.PanelBytes(), b.PanelBytes());
}

// Intensity and contrast together walk the page once through composed
// tables: the page must come out as the two passes of the plain rule leave
// it, for settings across the range and its ends. A KD side keeps the walk
// over the page; a YMC side reads the composed tables into its panels and
// leaves the page as drawn, so there the panels must be those of the page
// the two passes leave.
TEST(ProduceSidePanels, IntensityAndContrastAsTwoPasses) {
    const SHORT settings[][6] = {{20, 30, 40, 30, 20, 10},
                                 {-100, 100, 1, -1, 100, -100},
                                 {100, 100, 100, 100, 100, 100},
                                 {-60, -5, 77, 99, -99, 3},
                                 {-100, -100, -100, -100, -100, -100}};
    for (const BYTE format : {kFormatKd, kFormatYmc}) {
        unsigned seed = 71;
        for (const SHORT* v : settings) {
            TestSide adjusted(37, 21), plain(37, 21);
            for (TestSide* s : {&adjusted, &plain}) {
                Configure(*s, format, false, 2);
                PaintPicture(*s, seed);
                s->StartDocument();
            }
            ++seed;
            for (int c = 0; c < 3; ++c) {
                adjusted.S()->Intensity[c] = v[c];
                adjusted.S()->Contrast[c] = v[3 + c];
            }
            const bool walksPage = format == kFormatKd;
            const std::vector<BYTE> drawn = adjusted.Colour();
            const BITMAPINFOHEADER* ci = &plain.Pdev()->ColourInfo;
            auto twoPasses = [&] {
                ASSERT_EQ(
                    ApplyIntensity(v[0], v[1], v[2], ci, plain.Colour().data(), &kPoolScratch),
                    kTablesOk);
                ASSERT_EQ(ApplyContrast(v[3], v[4], v[5], ci, plain.Colour().data(), &kPoolScratch),
                          kTablesOk);
            };
            if (!walksPage) {
                twoPasses();
            }
            ASSERT_TRUE(ProduceSidePanels(adjusted.Pdev()));
            ASSERT_TRUE(ProduceSidePanels(plain.Pdev()));
            if (!walksPage) {
                EXPECT_EQ(adjusted.PanelBytes(), plain.PanelBytes()) << "settings from " << v[0];
                EXPECT_EQ(adjusted.Colour(), drawn) << "settings from " << v[0];
                continue;
            }
            twoPasses();
            EXPECT_EQ(adjusted.Colour(), plain.Colour()) << "settings from " << v[0];
        }
    }
}

TEST(ProduceSidePanels, StepsRunInTheirOrder) {
    // Pure black moves to resin before intensity acts, so the black pixel's
    // new colour (the one to its left) is what intensity then brightens;
    // colour matching sees the brightened pixel.
    TestSide s(4, 2);
    Configure(s, 2, false, 2);
    s.S()->BlackOptions[0].ResinAlways = 1;
    s.S()->Intensity[0] = s.S()->Intensity[1] = s.S()->Intensity[2] = 50;
    s.S()->ColourFlags = 0x02;
    s.S()->Rotate180 = 0; // turned, read so by the panels: the page stays as drawn
    s.SetPixel(0, 0, 40, 40, 200);
    s.SetPixel(1, 0, 100, 0, 0);
    s.SetPixel(2, 0, 0, 0, 0);
    s.SetPixel(3, 0, 10, 20, 30);
    s.StartDocument();
    ASSERT_TRUE(ProduceSidePanels(s.Pdev()));
    // Turned, the row reads (10,20,30) (0,0,0) (100,0,0) (40,40,200): the
    // black pixel takes (10,20,30), the colour to its right as drawn.
    EXPECT_TRUE(s.Resin(2, 0));
    BYTE t[256];
    BuildIntensityTable(50, t);
    const LONG m[9] = {-80, 0, 0, 144, 0, 0, 0, 112, 0};
    TestSide ref(1, 1);
    ref.SetPixel(0, 0, t[10], t[20], t[30]);
    ApplyColourMatrix(m, &ref.Pdev()->ColourInfo, ref.Colour().data());
    EXPECT_EQ(std::memcmp(s.Pixel(2, 0), ref.Pixel(0, 0), 3), 0);
}

// ------------------------------------------------------------ failures
struct FailRow {
    const char* Name;
    BYTE Format;
    BYTE Dithering;
};

// Fails each allocation inside the pipeline in turn. A producer's failure
// fails the side; the adjustments and the quarter turn fail softly and the
// side still succeeds. Nothing but the panel buffer is left behind.
TEST(ProduceSidePanels, EveryAllocationFailure) {
    const FailRow rows[] = {{"ymc", 1, 1}, {"ymck", 2, 1}, {"kd", 3, 1}, {"kr-dispersion", 4, 1}};
    for (const FailRow& row : rows) {
        auto make = [&](TestSide& s) {
            Configure(s, row.Format, false, 2);
            s.S()->SideFlags = kSideBoth;
            s.S()->ColourFormat[1] = row.Format;
            s.S()->BlackOptions[1].Dithering = row.Dithering;
            s.S()->BackOrientation = 1; // quarter turn of the landscape back
            for (int c = 0; c < 3; ++c) {
                s.S()->Intensity[c] = 20;
                s.S()->Contrast[c] = 30;
            }
            s.Pdev()->Side = 1;
            PaintPicture(s, 51);
            s.StartDocument();
        };
        // A clean run gives the count of allocations and the result.
        TestSide clean(23, 13);
        make(clean);
        zephra::engine::ResetPoolCounters();
        ASSERT_TRUE(ProduceSidePanels(clean.Pdev())) << row.Name;
        const size_t total = zephra::engine::GetPoolStats().Allocations;
        // The two transposed pages, before the first producer (intensity
        // and contrast take no memory), where a KR side turns its pages;
        // the others read the turn into their panels and take none.
        const size_t soft = row.Format == kFormatKr ? 2 : 0;
        for (size_t nth = 1; nth <= total; ++nth) {
            TestSide s(23, 13);
            make(s);
            const size_t before = zephra::engine::GetPoolStats().Outstanding;
            zephra::engine::FailNthAllocation(nth);
            const BOOL ok = ProduceSidePanels(s.Pdev());
            zephra::engine::FailNthAllocation(0);
            const bool expectOk = nth <= soft;
            EXPECT_EQ(ok != 0, expectOk) << row.Name << ": failing allocation " << nth;
            if (expectOk) {
                EXPECT_EQ(s.Pdev()->Panels.Used, clean.Pdev()->Panels.Used)
                    << row.Name << ": failing allocation " << nth;
            }
            const size_t panels = s.Pdev()->Panels.Data != nullptr ? 1 : 0;
            EXPECT_EQ(zephra::engine::GetPoolStats().Outstanding, before + panels)
                << row.Name << ": failing allocation " << nth;
        }
    }
}

TEST(ProduceSidePanels, AdjustmentsTakeNoMemory) {
    // Intensity and contrast change the page where it lies: they add no
    // allocation to the side, so no allocation failure can lose them.
    TestSide adjusted(23, 13), plain(23, 13);
    for (TestSide* s : {&adjusted, &plain}) {
        Configure(*s, 1, false, 2);
        PaintPicture(*s, 61);
        s->StartDocument();
    }
    for (int c = 0; c < 3; ++c) {
        adjusted.S()->Intensity[c] = 60;
        adjusted.S()->Contrast[c] = 30;
    }
    zephra::engine::ResetPoolCounters();
    ASSERT_TRUE(ProduceSidePanels(plain.Pdev()));
    const size_t plainAllocations = zephra::engine::GetPoolStats().Allocations;
    zephra::engine::ResetPoolCounters();
    ASSERT_TRUE(ProduceSidePanels(adjusted.Pdev()));
    EXPECT_EQ(zephra::engine::GetPoolStats().Allocations, plainAllocations);
    EXPECT_NE(adjusted.PanelBytes(), plain.PanelBytes()) << "the adjustments were applied";
}

TEST(ProduceSidePanels, NoTablesFailsAProducer) {
    TestSide s(23, 13);
    Configure(s, 1, false, 2);
    EXPECT_FALSE(ProduceSidePanels(s.Pdev()));
    Configure(s, 0, false, 2);
    EXPECT_TRUE(ProduceSidePanels(s.Pdev())) << "nothing to produce";
}

} // namespace
} // namespace zephra::test
