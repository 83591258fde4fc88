// Intensity and contrast read into the dye producers' levels instead of
// applied to the page: each side against the same side with the page
// adjusted beforehand and the settings off, and against the model's
// panels, byte for byte, in the portable and the vector forms. Every
// colour format, both orientations and heads, compression on and off, with
// and without the 180-degree turn, pages of one pixel, odd widths and
// heights and lines shorter than the page; and the sides that must keep
// the pass over the page (colour matching after it, KD and KR, the quarter
// turn), which leave the page adjusted where the folded ones leave it as
// drawn.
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

enum class After { Nothing, Matching, QuarterTurn };

struct SettingRow {
    const char* Name;
    bool Intensity;
    bool Contrast;
    After Then;
};

const SettingRow kSettings[] = {
    {"intensity-and-contrast", true, true, After::Nothing},
    {"intensity", true, false, After::Nothing},
    {"contrast", false, true, After::Nothing},
    {"then-colour-matching", true, true, After::Matching},
    {"then-quarter-turn", true, true, After::QuarterTurn},
};

struct SizeRow {
    LONG Width, Height;
    DWORD Shorter; // head lines this much shorter than the page
};

const SizeRow kSizes[] = {
    {1, 1, 0}, {13, 5, 0}, {67, 130, 0}, {131, 70, 3}, {701, 9, 0}, {9, 689, 0},
};

struct Case {
    BYTE Format;
    bool Portrait;
    bool Linear;
    bool Compressed;
    bool Turned;
    SizeRow Size;
    SettingRow Setting;

    bool Back() const { return Setting.Then == After::QuarterTurn; }
    // The cases where only the dye producers read the adjusted page.
    bool Folds() const {
        return (Format == kFormatYmc || Format == kFormatYmck) && Setting.Then == After::Nothing;
    }
    std::string Name() const {
        return std::string(Setting.Name) + " format " + std::to_string(Format) +
               (Portrait ? " portrait" : " landscape") + (Linear ? " linear" : " interleaved") +
               (Compressed ? " kkk" : "") + (Turned ? " turned" : "") + " " +
               std::to_string(Size.Width) + "x" + std::to_string(Size.Height);
    }
};

// Settings red, green, blue of each step.
const SHORT kIntensity[3] = {35, -20, 60};
const SHORT kContrast[3] = {-45, 30, 15};

// How a side is made: with its settings, as the reference (the page adjusted
// beforehand, the settings off) or with no adjustment at all.
enum class Run { Folded, Reference, Unadjusted };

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

void Configure(TestSide& s, const Case& c, Run run) {
    PrivateDevmode* p = s.S();
    const DWORD side = c.Back() ? 1 : 0;
    s.Pdev()->Side = side;
    p->SideFlags = c.Back() ? kSideBoth : 0;
    p->ColourFormat[side] = c.Format;
    p->ModelFlags = static_cast<BYTE>(c.Linear ? p->ModelFlags | kModelWideHead
                                               : p->ModelFlags & ~kModelWideHead);
    p->KkkOn = c.Compressed ? 1 : 0;
    p->GammaCurve = 2;
    p->BlackOptions[side].Dithering = static_cast<BYTE>(1 + (c.Size.Width + c.Size.Height) % 3);
    // The side's turn on or off for either side and orientation.
    if (side == 0) {
        p->Rotate180 = c.Turned ? 0 : 1;
    } else {
        p->Rotate180Back = (c.Portrait == c.Turned) ? 1 : 0;
    }
    p->BackOrientation =
        c.Back() ? static_cast<BYTE>(c.Portrait ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT) : 0;
    for (int i = 0; i < 3; ++i) {
        const bool on = run == Run::Folded;
        p->Intensity[i] = on && c.Setting.Intensity ? kIntensity[i] : 0;
        p->Contrast[i] = on && c.Setting.Contrast ? kContrast[i] : 0;
    }
    if (c.Setting.Then == After::Matching) {
        p->ColourFlags |= kColourMatching;
        const LONG matrix[9] = {95, 15, -10, 5, 105, -10, -5, -15, 120};
        std::memcpy(p->ColourMatrix, matrix, sizeof matrix);
    }
    DEVMODEW* dm = s.Pdev()->Devmode;
    (c.Portrait ? dm->dmPelsWidth : dm->dmPelsHeight) -= c.Size.Shorter;
}

struct Result {
    std::vector<BYTE> Colour;
    std::vector<BYTE> Black;
    std::vector<BYTE> Panels;
    PanelSet Set;
};

Result Produce(const Case& c, Run run) {
    TestSide s(c.Size.Width, c.Size.Height, c.Portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
    Configure(s, c, run);
    Paint(s, static_cast<unsigned>(c.Size.Width * 13 + c.Size.Height));
    s.StartDocument();
    if (run == Run::Reference) {
        // The settings' own steps, one pass each, as the page would have
        // been adjusted before the side.
        CardPdev* pdev = s.Pdev();
        if (c.Setting.Intensity) {
            ApplyIntensity(kIntensity[0], kIntensity[1], kIntensity[2], &pdev->ColourInfo,
                           pdev->ColourBits, &kPoolScratch);
        }
        if (c.Setting.Contrast) {
            ApplyContrast(kContrast[0], kContrast[1], kContrast[2], &pdev->ColourInfo,
                          pdev->ColourBits, &kPoolScratch);
        }
    }
    Result r;
    EXPECT_TRUE(ProduceSidePanels(s.Pdev())) << c.Name();
    r.Colour = s.Colour();
    r.Black = s.Black();
    r.Panels = s.PanelBytes();
    r.Set = s.Pdev()->Panels;
    r.Set.Data = nullptr;
    return r;
}

// The model's dye and resin panels of a YMC or YMCK side from its page as
// the panels see it (turned and adjusted): landscape lines are columns
// from the bottom row up, portrait lines rows, each value through its
// colour's curve.
std::vector<BYTE> ModelSide(const Case& c, const std::vector<BYTE>& colour,
                            const std::vector<BYTE>& black) {
    TestSide s(c.Size.Width, c.Size.Height, c.Portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
    Configure(s, c, Run::Folded);
    s.Colour() = colour;
    s.Black() = black;
    s.StartDocument();
    const int start = c.Linear ? LinearStart(s.Pdev()) : s.S()->HeadPositionAdjust + 612;
    const ImagingTables* t = s.Pdev()->Tables;
    const LONG lines = c.Portrait ? s.Height() : s.Width();
    const LONG count = LinePixelCount(s.Pdev());
    std::vector<BYTE> out;
    std::vector<int> kinds = {kPanelCyan, kPanelMagenta, kPanelYellow};
    if (c.Format == kFormatYmck) {
        kinds.push_back(kPanelResin);
    }
    for (int kind : kinds) {
        const bool resin = kind == kPanelResin;
        static const BYTE kKept[] = {0x7F, 0x7F, 0x7F, 0x7F, 0x78, 0x7C, 0x7E, 0x7F};
        const BYTE keep = resin ? 0x01 : kKept[s.S()->KkkLevel < 8 ? s.S()->KkkLevel : 0];
        for (LONG l = 0; l < lines; ++l) {
            std::vector<int> values;
            for (LONG i = 0; i < count; ++i) {
                const LONG x = c.Portrait ? i : l;
                const LONG y = c.Portrait ? l : s.Height() - 1 - i;
                if (resin) {
                    values.push_back((t->Identity[s.Resin(x, y) ? 127 : 0] >> 6) & 1);
                } else {
                    values.push_back(t->Curve[kind][s.Pixel(x, y)[kind] / 2] & 0x7F);
                }
            }
            std::vector<BYTE> line = model::ModelLine(values, c.Linear, resin, start, keep);
            if (c.Compressed) {
                line = RunLengthEncode(line);
            }
            out.insert(out.end(), line.begin(), line.end());
        }
    }
    return out;
}

// The page the model reads: turned when the side turns it, then every
// channel through its intensity and then its contrast table.
void ModelPage(const Case& c, std::vector<BYTE>* colour, std::vector<BYTE>* black) {
    BITMAPINFOHEADER ci = BitmapHeader(c.Size.Width, c.Size.Height, 24);
    BITMAPINFOHEADER bi = BitmapHeader(c.Size.Width, c.Size.Height, 1);
    if (c.Turned) {
        RotateColour180(&ci, colour->data());
        RotateBlack180(&bi, black->data());
    }
    BYTE intensity[3][256];
    BYTE contrast[3][256];
    for (int k = 0; k < 3; ++k) {
        BuildIntensityTable(c.Setting.Intensity ? kIntensity[k] : 0, intensity[k]);
        BuildContrastTable(c.Setting.Contrast ? kContrast[k] : 0, contrast[k]);
    }
    const LONG stride = BitmapStride(c.Size.Width, 24);
    for (LONG y = 0; y < c.Size.Height; ++y) {
        for (LONG x = 0; x < c.Size.Width; ++x) {
            BYTE* px = colour->data() + y * stride + 3 * x;
            for (int b = 0; b < 3; ++b) {
                // Byte b of a pixel is channel 2 - b of the settings.
                BYTE v = px[b];
                if (c.Setting.Intensity) {
                    v = intensity[2 - b][v];
                }
                if (c.Setting.Contrast) {
                    v = contrast[2 - b][v];
                }
                px[b] = v;
            }
        }
    }
}

void CheckSides(bool portable) {
    UsePortableImaging(portable ? TRUE : FALSE);
    for (const SizeRow& size : kSizes) {
        for (const SettingRow& setting : kSettings) {
            for (BYTE format = 1; format <= 4; ++format) {
                for (int form = 0; form < 16; ++form) {
                    const Case c{format,          (form & 1) != 0, (form & 2) != 0,
                                 (form & 4) != 0, (form & 8) != 0, size,
                                 setting};
                    const Result folded = Produce(c, Run::Folded);
                    const Result reference = Produce(c, Run::Reference);
                    ASSERT_FALSE(folded.Panels.empty()) << c.Name();
                    ASSERT_EQ(folded.Panels, reference.Panels) << c.Name();
                    ASSERT_EQ(std::memcmp(&folded.Set, &reference.Set, sizeof folded.Set), 0)
                        << c.Name();
                    ASSERT_EQ(folded.Black, reference.Black) << c.Name();
                    // A folded side leaves its page unadjusted; the others
                    // adjust it as the reference was.
                    const Result& page = c.Folds() ? Produce(c, Run::Unadjusted) : reference;
                    ASSERT_EQ(folded.Colour, page.Colour) << c.Name();
                    if (c.Folds()) {
                        TestSide drawn(c.Size.Width, c.Size.Height);
                        Paint(drawn, static_cast<unsigned>(c.Size.Width * 13 + c.Size.Height));
                        std::vector<BYTE> colour = drawn.Colour();
                        std::vector<BYTE> black = drawn.Black();
                        ModelPage(c, &colour, &black);
                        ASSERT_EQ(folded.Panels, ModelSide(c, colour, black)) << c.Name();
                    }
                }
            }
        }
    }
    UsePortableImaging(FALSE);
}

TEST(FoldedAdjustment, PortableSidesMatchTheAdjustedPageAndTheModel) {
    CheckSides(true);
}

TEST(FoldedAdjustment, VectorSidesMatchTheAdjustedPageAndTheModel) {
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
TEST(FoldedAdjustment, EveryValueOfEveryChannel) {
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
TEST(FoldedAdjustment, LaterSidesWithOtherSettings) {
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
