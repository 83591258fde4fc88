// The steps the side reads into its panels instead of walking the pages:
// intensity and contrast (composed into the dye producers' levels) and the
// back side's quarter turn (the producers' read order). Each side against
// the unfolded pipeline (every step applied to the pages beforehand, the
// side's settings off) and against the model's panels of the page the
// model's own steps make, byte for byte, in the portable and the vector
// forms: every colour format, both orientations and heads, compression on
// and off, with and without the 180-degree turn, one-pixel, odd and
// non-square pages both ways round, lines shorter than the page; the sides
// that must keep a pass (colour matching after the adjustment, KD and KR,
// a page shorter the way its lines run) among them, and what each leaves
// on the pages: a folded step leaves them as the steps before it did.
#include "common/simd.h"
#include "tests/render/imaging/imaging_fixture.h"
#include "tests/render/imaging/linear_start.h"
#include "tests/render/imaging/model/reference.h"
#include "tests/support/run_length.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zephra::test {
namespace {

struct SettingRow {
    const char* Name;
    bool Intensity;
    bool Contrast;
    bool Matching;
    bool Quarter;
};

const SettingRow kSettings[] = {
    {"intensity-and-contrast", true, true, false, false},
    {"intensity", true, false, false, false},
    {"contrast", false, true, false, false},
    {"adjustment-then-colour-matching", true, true, true, false},
    {"quarter-turn", false, false, false, true},
    {"adjustment-then-quarter-turn", true, false, false, true},
    {"matching-then-quarter-turn", false, false, true, true},
};

struct SizeRow {
    LONG Width, Height;
    DWORD Shorter; // head lines this much shorter than the page
};

// Wider and higher pages for either orientation; squares whose side is
// and is not a multiple of the producers' blocks of 16, 32 and 64 lines;
// rows longer than the head.
const SizeRow kSizes[] = {
    {1, 1, 0}, {13, 5, 0}, {67, 130, 0}, {131, 70, 3}, {96, 64, 5}, {701, 9, 0},
};

// Settings red, green, blue of each step, and a matrix.
const SHORT kIntensity[3] = {35, -20, 60};
const SHORT kContrast[3] = {-45, 30, 15};
const LONG kMatrix[9] = {95, 15, -10, 5, 105, -10, -5, -15, 120};

struct Case {
    BYTE Format;
    bool Portrait;
    bool Linear;
    bool Compressed;
    bool Turned;
    SizeRow Size;
    SettingRow Setting;

    bool Adjusts() const { return Setting.Intensity || Setting.Contrast; }
    // Which steps the side reads into its panels.
    bool TurnFolds() const { return Turned && !Setting.Quarter && Format != kFormatKr; }
    bool AdjustmentFolds() const {
        return Adjusts() && (Format == kFormatYmc || Format == kFormatYmck) && !Setting.Matching &&
               !Setting.Quarter;
    }
    bool QuarterFolds() const {
        const bool longer = Portrait ? Size.Height >= Size.Width : Size.Width >= Size.Height;
        return Setting.Quarter && Format != kFormatKr && longer;
    }
    std::string Name() const {
        return std::string(Setting.Name) + " format " + std::to_string(Format) +
               (Portrait ? " portrait" : " landscape") + (Linear ? " linear" : " interleaved") +
               (Compressed ? " kkk" : "") + (Turned ? " turned" : "") + " " +
               std::to_string(Size.Width) + "x" + std::to_string(Size.Height);
    }
};

void Paint(TestSide& s, unsigned seed) {
    std::mt19937 rng(seed);
    for (LONG y = 0; y < s.Height(); ++y) {
        for (LONG x = 0; x < s.Width(); ++x) {
            const auto r = static_cast<unsigned>(rng());
            if (y % 4 == 0) {
                // Every value on some row, neighbours differing in the low
                // bit the folded levels must not drop.
                s.SetPixel(x, y, static_cast<BYTE>(x + y), static_cast<BYTE>(x * 3 + 1),
                           static_cast<BYTE>(255 - x));
            } else {
                s.SetPixel(x, y, static_cast<BYTE>(r), static_cast<BYTE>(r >> 8),
                           static_cast<BYTE>(r >> 16));
            }
            s.SetResin(x, y, (r >> 24) % 3 == 0);
        }
    }
}

// The side with its settings, or (settings off) with none of its steps.
void Configure(TestSide& s, const Case& c, bool withSteps) {
    PrivateDevmode* p = s.S();
    const DWORD side = c.Setting.Quarter ? 1 : 0;
    s.Pdev()->Side = side;
    p->SideFlags = c.Setting.Quarter ? kSideBoth : 0;
    p->ColourFormat[side] = c.Format;
    p->ModelFlags = static_cast<BYTE>(c.Linear ? p->ModelFlags | kModelWideHead
                                               : p->ModelFlags & ~kModelWideHead);
    p->KkkOn = c.Compressed ? 1 : 0;
    p->GammaCurve = 2;
    p->BlackOptions[side].Dithering = static_cast<BYTE>(1 + (c.Size.Width + c.Size.Height) % 3);
    // The side's 180-degree turn on or off, for either side and orientation.
    const bool turns = withSteps && c.Turned;
    if (side == 0) {
        p->Rotate180 = turns ? 0 : 1;
    } else {
        p->Rotate180Back = c.Portrait == turns ? 1 : 0;
    }
    p->BackOrientation =
        withSteps && c.Setting.Quarter
            ? static_cast<BYTE>(c.Portrait ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT)
            : 0;
    for (int i = 0; i < 3; ++i) {
        p->Intensity[i] = withSteps && c.Setting.Intensity ? kIntensity[i] : 0;
        p->Contrast[i] = withSteps && c.Setting.Contrast ? kContrast[i] : 0;
    }
    if (withSteps && c.Setting.Matching) {
        p->ColourFlags |= kColourMatching;
        std::memcpy(p->ColourMatrix, kMatrix, sizeof kMatrix);
    }
    DEVMODEW* dm = s.Pdev()->Devmode;
    (c.Portrait ? dm->dmPelsWidth : dm->dmPelsHeight) -= c.Size.Shorter;
}

// The side's steps by the driver's own passes over the pages, in the
// side's order, leaving out those the side folds when asked to.
void Steps(const Case& c, bool leaveFolded, CardPdev* pdev) {
    BITMAPINFOHEADER* ci = &pdev->ColourInfo;
    BITMAPINFOHEADER* bi = &pdev->BlackInfo.Header;
    if (c.Turned && !(leaveFolded && c.TurnFolds())) {
        RotateColour180(ci, pdev->ColourBits);
        RotateBlack180(bi, pdev->BlackBits);
    }
    if (!(leaveFolded && c.AdjustmentFolds())) {
        if (c.Setting.Intensity) {
            ApplyIntensity(kIntensity[0], kIntensity[1], kIntensity[2], ci, pdev->ColourBits,
                           &kPoolScratch);
        }
        if (c.Setting.Contrast) {
            ApplyContrast(kContrast[0], kContrast[1], kContrast[2], ci, pdev->ColourBits,
                          &kPoolScratch);
        }
    }
    if (c.Setting.Matching) {
        ApplyColourMatrix(kMatrix, ci, pdev->ColourBits);
    }
    if (c.Setting.Quarter && !(leaveFolded && c.QuarterFolds())) {
        TurnColourPageSquare(ci, pdev->ColourBits);
        TurnBlackPageSquare(bi, pdev->BlackBits);
    }
}

using Result = SideResult;

unsigned Seed(const Case& c) {
    return static_cast<unsigned>(c.Size.Width * 13 + c.Size.Height);
}

// The side as asked (folded), or the unfolded reference: every step applied
// to the pages first, the side's settings off.
Result Produce(const Case& c, bool reference) {
    TestSide s(c.Size.Width, c.Size.Height, c.Portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
    Configure(s, c, !reference);
    Paint(s, Seed(c));
    s.StartDocument();
    if (reference) {
        Steps(c, false, s.Pdev());
    }
    const Result r = WholeSide(s);
    EXPECT_TRUE(r.Ok) << c.Name();
    return r;
}

// ------------------------------------------------------------ the model
// The model's steps on a copy of the pages: pixels moved one by one, each
// channel through its intensity and then its contrast table.
struct ModelPage {
    LONG W, H;
    std::vector<BYTE> Colour;
    std::vector<BYTE> Black;

    BYTE* Pixel(LONG x, LONG y) { return Colour.data() + y * BitmapStride(W, 24) + 3 * x; }
    const BYTE* Pixel(LONG x, LONG y) const {
        return Colour.data() + y * BitmapStride(W, 24) + 3 * x;
    }
    bool Resin(LONG x, LONG y) const {
        return (Black[y * BitmapStride(W, 1) + x / 8] & (0x80 >> (x % 8))) == 0;
    }
    // Each pixel from where from(x, y) says, white paper where it says none.
    template <typename From> void Move(From from) {
        const ModelPage old = *this;
        for (LONG y = 0; y < H; ++y) {
            for (LONG x = 0; x < W; ++x) {
                LONG sx = 0;
                LONG sy = 0;
                const bool inside = from(x, y, &sx, &sy);
                BYTE* p = Pixel(x, y);
                if (inside) {
                    std::memcpy(p, old.Pixel(sx, sy), 3);
                } else {
                    std::memset(p, 0xFF, 3);
                }
                BYTE& b = Black[y * BitmapStride(W, 1) + x / 8];
                const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
                b = static_cast<BYTE>(inside && old.Resin(sx, sy) ? b & ~bit : b | bit);
            }
        }
    }
    void Steps(const Case& c) {
        if (c.Turned) {
            Move([&](LONG x, LONG y, LONG* sx, LONG* sy) {
                *sx = W - 1 - x;
                *sy = H - 1 - y;
                return true;
            });
        }
        BYTE intensity[3][256];
        BYTE contrast[3][256];
        for (int k = 0; k < 3; ++k) {
            BuildIntensityTable(c.Setting.Intensity ? kIntensity[k] : 0, intensity[k]);
            BuildContrastTable(c.Setting.Contrast ? kContrast[k] : 0, contrast[k]);
        }
        for (LONG y = 0; y < H; ++y) {
            for (LONG x = 0; x < W; ++x) {
                BYTE* px = Pixel(x, y);
                for (int b = 0; b < 3; ++b) {
                    // Byte b of a pixel is channel 2 - b of the settings.
                    if (c.Setting.Intensity) {
                        px[b] = intensity[2 - b][px[b]];
                    }
                    if (c.Setting.Contrast) {
                        px[b] = contrast[2 - b][px[b]];
                    }
                }
                if (c.Setting.Matching) {
                    model::ModelMatchPixel(kMatrix, px);
                }
            }
        }
        if (c.Setting.Quarter) {
            // The top-left square of the shorter side shows the page turned
            // a quarter turn counter-clockwise.
            const LONG m = W < H ? W : H;
            Move([&](LONG x, LONG y, LONG* sx, LONG* sy) {
                *sx = W - 1 - y;
                *sy = x;
                return x < m && y < m;
            });
        }
    }
};

// The model's panels of a YMC, YMCK or KD side from its pages: landscape
// lines are columns from the bottom row up, portrait lines rows.
std::vector<BYTE> ModelSide(const Case& c, ModelPage& page) {
    TestSide s(c.Size.Width, c.Size.Height, c.Portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
    Configure(s, c, true);
    s.StartDocument();
    const int start = c.Linear ? LinearStart(s.Pdev()) : s.S()->HeadPositionAdjust + 612;
    const ImagingTables* t = s.Pdev()->Tables;
    const LONG lines = c.Portrait ? page.H : page.W;
    const LONG count = LinePixelCount(s.Pdev());
    static const BYTE kKept[] = {0x7F, 0x7F, 0x7F, 0x7F, 0x78, 0x7C, 0x7E, 0x7F};
    const BYTE kept = kKept[s.S()->KkkLevel < 8 ? s.S()->KkkLevel : 0];
    std::vector<int> kinds = {kPanelCyan, kPanelMagenta, kPanelYellow};
    if (c.Format == kFormatYmck) {
        kinds.push_back(kPanelResin);
    } else if (c.Format == kFormatKd) {
        kinds = {kPanelDiffusion};
    }
    std::vector<BYTE> out;
    for (int kind : kinds) {
        const bool resin = kind == kPanelResin;
        for (LONG l = 0; l < lines; ++l) {
            std::vector<int> values;
            for (LONG i = 0; i < count; ++i) {
                const LONG x = c.Portrait ? i : l;
                const LONG y = c.Portrait ? l : page.H - 1 - i;
                const BYTE* px = page.Pixel(x, y);
                if (resin) {
                    values.push_back((t->Identity[page.Resin(x, y) ? 127 : 0] >> 6) & 1);
                } else if (kind == kPanelDiffusion) {
                    const int v = ((px[1] * 59 + px[2] * 30 + px[0] * 11) / 100) ^ 0xFF;
                    values.push_back(t->Identity[v / 2] & 0x7F);
                } else {
                    values.push_back(t->Curve[kind][px[kind] / 2] & 0x7F);
                }
            }
            std::vector<BYTE> line =
                model::ModelLine(values, c.Linear, resin, start, resin ? 0x01 : kept);
            if (c.Compressed) {
                line = RunLengthEncode(line);
            }
            out.insert(out.end(), line.begin(), line.end());
        }
    }
    return out;
}

void CheckSides(bool portable) {
    UsePortableImaging(portable ? TRUE : FALSE);
    for (size_t n = 0; n < std::size(kSizes); ++n) {
        const SizeRow& size = kSizes[n];
        for (const SettingRow& setting : kSettings) {
            for (BYTE format = 1; format <= 4; ++format) {
                // Both heads for every page and setting, each with half the
                // other forms.
                for (int form = 0; form < 8; ++form) {
                    const bool linear = ((n + static_cast<size_t>(form)) & 1) != 0;
                    const Case c{format, (form & 1) != 0, linear, (form & 2) != 0, (form & 4) != 0,
                                 size,   setting};
                    const Result folded = Produce(c, false);
                    const Result reference = Produce(c, true);
                    ASSERT_FALSE(folded.Panels.empty()) << c.Name();
                    ASSERT_EQ(folded.Panels, reference.Panels) << c.Name();
                    ASSERT_EQ(std::memcmp(&folded.Set, &reference.Set, sizeof folded.Set), 0)
                        << c.Name();
                    // The pages as the steps the side does not fold leave
                    // them (a KR side's black page is its conversion).
                    TestSide left(size.Width, size.Height,
                                  c.Portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
                    Paint(left, Seed(c));
                    Steps(c, true, left.Pdev());
                    ASSERT_EQ(folded.Colour, left.Colour()) << c.Name();
                    ASSERT_EQ(folded.Black, format == kFormatKr ? reference.Black : left.Black())
                        << c.Name();
                    // The model's lines uncompressed; the code of a line is
                    // the same with and without the folds.
                    if (format != kFormatKr && !c.Compressed) {
                        TestSide drawn(size.Width, size.Height);
                        Paint(drawn, Seed(c));
                        ModelPage page{size.Width, size.Height, drawn.Colour(), drawn.Black()};
                        page.Steps(c);
                        ASSERT_EQ(folded.Panels, ModelSide(c, page)) << c.Name();
                    }
                }
            }
        }
    }
    UsePortableImaging(FALSE);
}

TEST(FoldedSteps, PortableSidesMatchTheUnfoldedPipelineAndTheModel) {
    CheckSides(true);
}

TEST(FoldedSteps, VectorSidesMatchTheUnfoldedPipelineAndTheModel) {
    UsePortableImaging(FALSE);
    if (!(ImagingSimd().Avx512 && ImagingSimd().Gfni)) {
        GTEST_SKIP() << "the processor has no AVX-512 VBMI and GFNI";
    }
    CheckSides(false);
}

// Every value of every channel to its level: a page of 256 columns, each
// row one channel's ramp, with tables that move each value differently
// (odd and even neighbours to different halves), produced folded in both
// forms against the page adjusted beforehand.
TEST(FoldedSteps, EveryValueOfEveryChannel) {
    for (int portable = 0; portable < 2; ++portable) {
        if (portable == 0 && !(ImagingSimd().Avx512 && ImagingSimd().Gfni)) {
            continue;
        }
        UsePortableImaging(portable != 0 ? TRUE : FALSE);
        for (const SHORT* values : {kIntensity, kContrast}) {
            std::vector<BYTE> panels[2];
            for (int reference = 0; reference < 2; ++reference) {
                TestSide s(256, 3, DMORIENT_PORTRAIT);
                s.S()->ColourFormat[0] = kFormatYmc;
                s.S()->GammaCurve = 2;
                s.S()->KkkOn = 0;
                for (LONG x = 0; x < 256; ++x) {
                    for (LONG y = 0; y < 3; ++y) {
                        const auto v = static_cast<BYTE>(x);
                        s.SetPixel(x, y, y == 0 ? v : 0x80, y == 1 ? v : 0x80, y == 2 ? v : 0x80);
                    }
                }
                s.StartDocument();
                SHORT* field = values == kIntensity ? s.S()->Intensity : s.S()->Contrast;
                if (reference != 0) {
                    CardPdev* pdev = s.Pdev();
                    (values == kIntensity ? ApplyIntensity : ApplyContrast)(
                        values[0], values[1], values[2], &pdev->ColourInfo, pdev->ColourBits,
                        &kPoolScratch);
                } else {
                    std::memcpy(field, values, 3 * sizeof(SHORT));
                }
                ASSERT_TRUE(ProduceSidePanels(s.Pdev()));
                panels[reference] = s.PanelBytes();
            }
            EXPECT_EQ(panels[0], panels[1]) << (portable != 0 ? "portable" : "vector");
        }
    }
    UsePortableImaging(FALSE);
}

// The composed tables are kept with the document's tables for the next
// side: a side whose settings changed (a step switched off, a channel
// moved, the steps exchanged) must get its own, as a fresh document would.
TEST(FoldedSteps, LaterSidesWithOtherAdjustments) {
    const SHORT rows[][6] = {
        {35, -20, 60, -45, 30, 15}, {35, -20, 60, 0, 0, 0},     {35, -20, 61, 0, 0, 0},
        {0, 0, 0, 35, -20, 61},     {35, -20, 61, -45, 30, 15}, {35, -20, 60, -45, 30, 15},
    };
    auto set = [](TestSide& s, const SHORT* v) {
        std::memcpy(s.S()->Intensity, v, 3 * sizeof(SHORT));
        std::memcpy(s.S()->Contrast, v + 3, 3 * sizeof(SHORT));
    };
    TestSide document(67, 41);
    document.S()->ColourFormat[0] = kFormatYmc;
    Paint(document, 5);
    document.StartDocument();
    const std::vector<BYTE> drawn = document.Colour();
    for (const SHORT* v : rows) {
        document.ClearPanels();
        set(document, v);
        ASSERT_TRUE(ProduceSidePanels(document.Pdev()));
        TestSide fresh(67, 41);
        fresh.S()->ColourFormat[0] = kFormatYmc;
        fresh.Colour() = drawn;
        fresh.StartDocument();
        set(fresh, v);
        ASSERT_TRUE(ProduceSidePanels(fresh.Pdev()));
        EXPECT_EQ(document.PanelBytes(), fresh.PanelBytes()) << v[0] << " " << v[3] << " " << v[2];
    }
}

} // namespace
} // namespace zephra::test
