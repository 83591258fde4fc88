// The vector forms of the panel producers and the 180-degree turns against
// the portable forms and the plain model, byte for byte: whole sides of
// every colour format on random and edge pages (both orientations, both
// heads, the ends of HeadPositionAdjust and Fpp, every KkkLevel, with and
// without curves and compression, pages smaller and larger than the head),
// single panels against the model's lines, a panel buffer that already
// holds lines, and the turns at widths around the vector widths.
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

// Draws settings and a seed, builds the same page from them for each run, and compares what the
// runs leave behind: panel bytes, counts, page and head adjustment. A second check builds panels
// and turned pages with plain loops, so an error common to both forms shows as well.
// UsePortableImaging is the shared switch between the forms. This function sets it to the vector
// forms before asking for the units, and a Portable object holds it the other way for the length
// of a scope.
bool HasVectorForms() {
    UsePortableImaging(FALSE);
    const SimdUnits& u = ImagingSimd();
    return u.Avx512 && u.Gfni;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and the test would run on.
#define SKIP_WITHOUT_VECTOR_FORMS()                                                                \
    if (!HasVectorForms()) {                                                                       \
        GTEST_SKIP() << "the processor has no AVX-512 VBMI and GFNI";                              \
    }

// Portable forms for as long as it lives.
struct Portable {
    Portable() { UsePortableImaging(TRUE); }
    ~Portable() { UsePortableImaging(FALSE); }
    // A copy would switch back to the vector forms when it was destroyed, while the first object
    // still lived.
    Portable(const Portable&) = delete;
    Portable& operator=(const Portable&) = delete;
};

// DyePanelsAfterOtherLines fills this struct by position, so a field that is added or moved
// changes the meaning of that list.
struct Settings {
    LONG Width, Height;
    SHORT Orientation;
    bool Linear;
    BYTE Gamma;
    DWORD KkkLevel;
    DWORD KkkOn;
    BYTE Adjust;
    LONG Fpp;
    DWORD Pels; // the card's short side in dots, as the device mode gives it
    BYTE Format;
    DWORD Rotate180;

    std::string Name() const {
        return std::to_string(Width) + "x" + std::to_string(Height) +
               (Orientation == DMORIENT_LANDSCAPE ? " landscape" : " portrait") +
               (Linear ? " linear" : " interleaved") + " gamma " + std::to_string(Gamma) +
               " level " + std::to_string(KkkLevel) + " kkk " + std::to_string(KkkOn) + " adjust " +
               std::to_string(Adjust) + " fpp " + std::to_string(Fpp) + " pels " +
               std::to_string(Pels) + " format " + std::to_string(Format) + " rotate " +
               std::to_string(Rotate180);
    }
};

// The callers' generators have fixed seeds, so the cases repeat from run to run. Adding, removing
// or reordering a draw here changes the cases that follow. The sizes lie around the vector widths,
// the card sizes 596 and 642, and the 672 positions of the head.
Settings RandomSettings(std::mt19937& rng) {
    static const LONG sizes[] = {1,   2,   7,   15,  16,  17,  31,  33,  63,  64,  65,
                                 100, 287, 289, 595, 596, 597, 642, 671, 672, 673, 700};
    static const DWORD levels[] = {0, 4, 5, 6, 7};
    static const BYTE adjusts[] = {0, 1, 58, 59, 60, 100, 255};
    static const LONG fpps[] = {0, 1, 13, 36, 50, 64, 87, 100};
    static const DWORD pels[] = {596, 642, 1, 300, 1000};
    Settings s;
    s.Width = sizes[rng() % std::size(sizes)];
    s.Height = sizes[rng() % std::size(sizes)];
    s.Orientation = (rng() & 1) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    s.Linear = (rng() & 1) != 0;
    s.Gamma = static_cast<BYTE>(rng() % 3);
    s.KkkLevel = levels[rng() % std::size(levels)];
    s.KkkOn = rng() & 1;
    // Half of the draws come from the listed edge values, the others from 0 to 100. Values above
    // 59 exercise the limit of the interleaved head.
    s.Adjust = rng() % 2 ? adjusts[rng() % std::size(adjusts)] : static_cast<BYTE>(rng() % 101);
    s.Fpp = rng() % 2 ? fpps[rng() % std::size(fpps)] : static_cast<LONG>(rng() % 101);
    s.Pels = pels[rng() % std::size(pels)];
    s.Format = static_cast<BYTE>(1 + rng() % 4);
    s.Rotate180 = rng() & 1;
    return s;
}

// A side with the settings and a page of flat areas, gradients and noise,
// so that runs and literals, every level and both resin values occur.
void Prepare(TestSide& side, const Settings& c, unsigned seed) {
    PrivateDevmode* p = side.S();
    p->ModelFlags = static_cast<BYTE>(c.Linear ? p->ModelFlags | kModelWideHead
                                               : p->ModelFlags & ~kModelWideHead);
    p->GammaCurve = c.Gamma;
    p->KkkLevel = c.KkkLevel;
    p->KkkOn = c.KkkOn;
    p->HeadPositionAdjust = c.Adjust;
    p->ColourFormat[0] = c.Format;
    p->Rotate180 = c.Rotate180;
    p->BlackOptions[0].Dithering = static_cast<BYTE>(1 + seed % 3);
    side.Pdev()->Fpp = c.Fpp;
    DEVMODEW* dm = side.Pdev()->Devmode;
    // Pels is the short side of the card, which is the height in landscape and the width in
    // portrait.
    if (c.Orientation == DMORIENT_LANDSCAPE) {
        dm->dmPelsHeight = c.Pels;
    } else {
        dm->dmPelsWidth = c.Pels;
    }
    std::mt19937 rng(seed);
    // Style 0 is noise throughout. The others keep noise in one of three tiles of 9 by 5 pixels
    // and fill the rest with gradients (1) or a single colour (2). The dithering mode comes from
    // the same seed % 3, so each style goes with one mode.
    const unsigned style = seed % 3;
    for (LONG y = 0; y < side.Height(); ++y) {
        for (LONG x = 0; x < side.Width(); ++x) {
            const bool flat = (x / 9 + y / 5) % 3 != 0;
            if (style == 0 || !flat) {
                side.SetPixel(x, y, static_cast<BYTE>(rng()), static_cast<BYTE>(rng()),
                              static_cast<BYTE>(rng()));
            } else if (style == 1) {
                side.SetPixel(x, y, static_cast<BYTE>(x * 3 + y), static_cast<BYTE>(y * 5),
                              static_cast<BYTE>(x / 7 * 40));
            } else {
                side.SetPixel(x, y, 250, 120, 0);
            }
            side.SetResin(x, y, style == 0 ? (rng() & 1) != 0 : (x + y / 3) % 4 == 0);
        }
    }
    // Comes after the settings and the page; without it there are no tables and the producers
    // fail.
    side.StartDocument();
}

struct Outcome {
    BOOL Ok;
    std::vector<BYTE> Panels;
    PanelSet Counts;
    std::vector<BYTE> Colour;
    std::vector<BYTE> Black;
    DWORD Adjust;
};

// Each run gets a side of its own, because producing panels can change the page and the record; a
// second run on the same side would start from different input.
Outcome RunSide(const Settings& c, unsigned seed, bool portable) {
    TestSide side(c.Width, c.Height, c.Orientation);
    Prepare(side, c, seed);
    Outcome o;
    if (portable) {
        // Lives for this one call, so the vector forms are back on before the results are read.
        Portable forms;
        o.Ok = ProduceSidePanels(side.Pdev());
    } else {
        o.Ok = ProduceSidePanels(side.Pdev());
    }
    o.Panels = side.PanelBytes();
    o.Counts = side.Pdev()->Panels;
    o.Colour = side.Colour();
    o.Black = side.Black();
    // The interleaved packer writes its limit of 59 back into the record, so both forms must leave
    // the same value.
    o.Adjust = side.S()->HeadPositionAdjust;
    return o;
}

void ExpectSame(const Outcome& vector, const Outcome& portable, const std::string& name) {
    // An ASSERT here leaves this helper and not the test, which is why the caller looks at
    // HasFailure. The sizes are compared first so that the loop below can index both vectors.
    ASSERT_EQ(vector.Ok, portable.Ok) << name;
    ASSERT_EQ(vector.Panels.size(), portable.Panels.size()) << name;
    for (size_t i = 0; i < vector.Panels.size(); ++i) {
        ASSERT_EQ(vector.Panels[i], portable.Panels[i]) << name << " byte " << i;
    }
    const PanelSet& a = vector.Counts;
    const PanelSet& b = portable.Counts;
    EXPECT_EQ(a.CyanBytes, b.CyanBytes) << name;
    EXPECT_EQ(a.MagentaBytes, b.MagentaBytes) << name;
    EXPECT_EQ(a.YellowBytes, b.YellowBytes) << name;
    EXPECT_EQ(a.BlackBytes, b.BlackBytes) << name;
    EXPECT_EQ(a.HasCyan, b.HasCyan) << name;
    EXPECT_EQ(a.HasMagenta, b.HasMagenta) << name;
    EXPECT_EQ(a.HasYellow, b.HasYellow) << name;
    EXPECT_EQ(a.HasBlack, b.HasBlack) << name;
    EXPECT_EQ(vector.Colour, portable.Colour) << name;
    EXPECT_EQ(vector.Black, portable.Black) << name;
    EXPECT_EQ(vector.Adjust, portable.Adjust) << name;
}

TEST(VectorPanels, WholeSidesMatchThePortableForms) {
    SKIP_WITHOUT_VECTOR_FORMS();
    std::mt19937 rng(71);
    for (int n = 0; n < 100; ++n) {
        const Settings c = RandomSettings(rng);
        // Drawn once and used for both runs, so that they see the same page.
        const unsigned seed = static_cast<unsigned>(rng());
        const Outcome vector = RunSide(c, seed, false);
        const Outcome portable = RunSide(c, seed, true);
        ExpectSame(vector, portable, "side " + std::to_string(n) + " " + c.Name());
        if (HasFailure()) {
            return;
        }
    }
}

// A panel as the model lays out its lines, read from the page as it is:
// landscape lines are columns from the bottom row up, portrait lines rows.
std::vector<BYTE> ModelPanel(TestSide& s, int kind, int linearStart) {
    CardPdev* pdev = s.Pdev();
    PrivateDevmode* p = s.S();
    const bool linear = (p->ModelFlags & kModelWideHead) != 0;
    const bool landscape = pdev->Devmode->dmOrientation == DMORIENT_LANDSCAPE;
    const bool resin = kind == kPanelResin;
    // The limit of 59 is applied again here, so the result is the same whether or not the producer
    // has already written it into the record.
    const int start =
        linear ? linearStart : (p->HeadPositionAdjust > 59 ? 59 : p->HeadPositionAdjust) + 612;
    static const BYTE kept[] = {0x7F, 0x7F, 0x7F, 0x7F, 0x78, 0x7C, 0x7E, 0x7F};
    // Levels 4 to 7 keep that many of the seven bits from the top, so 4 gives 0x78. Other values
    // keep all seven, and those above 7 are read as 0 to stay inside the table. Resin has one bit
    // per pixel.
    const BYTE keep = resin ? 0x01 : kept[p->KkkLevel < 8 ? p->KkkLevel : 0];
    const ImagingTables* t = pdev->Tables;
    std::vector<BYTE> out;
    for (LONG l = 0; l < (landscape ? s.Width() : s.Height()); ++l) {
        std::vector<int> values;
        for (LONG i = 0; i < LinePixelCount(pdev); ++i) {
            const LONG x = landscape ? l : i;
            const LONG y = landscape ? s.Height() - 1 - i : l;
            const BYTE* px = s.Pixel(x, y);
            BYTE v = 0;
            if (resin) {
                // A resin dot is a full value and paper is 0; the single plane takes bit 6 of the
                // table entry for 127 or 0.
                values.push_back(s.Resin(x, y) ? (t->Identity[127] >> 6) & 1
                                               : (t->Identity[0] >> 6) & 1);
                continue;
            }
            if (kind == kPanelDiffusion) {
                // Weighted luminance, inverted so that dark pixels get high levels: white is 255
                // and becomes 0, black becomes 255 and then reads entry 127.
                v = static_cast<BYTE>(((px[1] * 59 + px[2] * 30 + px[0] * 11) / 100) ^ 0xFF);
                values.push_back(t->Identity[v / 2] & 0x7F);
                continue;
            }
            v = px[kind];
            // The kind picks both the pixel's byte and the curve. The curves already invert, so
            // the explicit 127 - v / 2 is for the case without one.
            values.push_back(p->GammaCurve != 0 ? t->Curve[kind][v / 2] & 0x7F : 127 - v / 2);
        }
        std::vector<BYTE> line = model::ModelLine(values, linear, resin, start, keep);
        if (p->KkkOn != 0) {
            // Done line by line, so no run crosses from one line into the next.
            line = RunLengthEncode(line);
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

TEST(VectorPanels, SinglePanelsMatchTheModel) {
    SKIP_WITHOUT_VECTOR_FORMS();
    std::mt19937 rng(73);
    for (int n = 0; n < 40; ++n) {
        const Settings c = RandomSettings(rng);
        TestSide side(c.Width, c.Height, c.Orientation);
        Prepare(side, c, static_cast<unsigned>(rng()));
        const int start = LinearStart(side.Pdev());
        for (int kind : {kPanelCyan, kPanelMagenta, kPanelYellow, kPanelResin, kPanelDiffusion}) {
            // PanelBytes would otherwise still hold the kinds produced before this one.
            side.ClearPanels();
            const BOOL ok = ProducePanelOfKind(side.Pdev(), kind);
            ASSERT_TRUE(ok) << c.Name() << " kind " << kind;
            ASSERT_EQ(side.PanelBytes(), ModelPanel(side, kind, start))
                << c.Name() << " kind " << kind;
        }
    }
}

// The dye panels appended to a buffer that already holds lines, with and
// without room left for them: the one pass and the portable panels fill
// (or refuse) it alike.
TEST(VectorPanels, DyePanelsAfterOtherLines) {
    SKIP_WITHOUT_VECTOR_FORMS();
    for (DWORD kkk : {0u, 1u}) {
        // Uncompressed, the buffer holds four panels. The three dye panels therefore fit after 0
        // or 1 earlier ones, while 2 or 3 make five or six panels and run out of room.
        for (int earlier : {0, 1, 2, 3}) {
            Outcome results[2];
            for (int portable = 0; portable < 2; ++portable) {
                TestSide side(70, 40);
                const Settings c = {70, 40, DMORIENT_LANDSCAPE, false, 2, 7, kkk, 0, 50, 642, 1, 1};
                Prepare(side, c, 5);
                auto produce = [&] {
                    BOOL ok = TRUE;
                    for (int e = 0; e < earlier; ++e) {
                        // The && stops at the first refused panel, so the dye panels are not tried
                        // after a failure.
                        ok = ok && ProduceColourPanel(side.Pdev(), kPanelYellow);
                    }
                    return ok && ProduceDyePanels(side.Pdev());
                };
                Outcome& o = results[portable];
                if (portable != 0) {
                    Portable forms;
                    o.Ok = produce();
                } else {
                    o.Ok = produce();
                }
                o.Panels = side.PanelBytes();
                o.Counts = side.Pdev()->Panels;
            }
            const std::string name =
                "kkk " + std::to_string(kkk) + " after " + std::to_string(earlier) + " panels";
            ASSERT_EQ(results[0].Ok, results[1].Ok) << name;
            // Compared even when the panels were refused: both forms must have stored the same
            // bytes up to that point.
            ASSERT_EQ(results[0].Panels, results[1].Panels) << name;
            EXPECT_EQ(results[0].Counts.Used, results[1].Counts.Used) << name;
            EXPECT_EQ(results[0].Counts.CyanBytes, results[1].Counts.CyanBytes) << name;
            EXPECT_EQ(results[0].Counts.YellowBytes, results[1].Counts.YellowBytes) << name;
        }
    }
}

// Pixel (x, y) of the turned page is (w - 1 - x, h - 1 - y) of the page;
// the black bits beyond the width are white.
void PlainTurns(std::vector<BYTE>& colour, std::vector<BYTE>& black, LONG w, LONG h) {
    const LONG cs = BitmapStride(w, 24);
    const LONG bs = BitmapStride(w, 1);
    // The turn reads from copies, because the rows written first are read again for the opposite
    // end of the page.
    const std::vector<BYTE> c = colour;
    const std::vector<BYTE> b = black;
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            std::memcpy(&colour[static_cast<size_t>(y * cs + 3 * x)],
                        &c[static_cast<size_t>((h - 1 - y) * cs + 3 * (w - 1 - x))], 3);
        }
        // Runs to the end of the last byte that holds pixels. At width 9 that is x = 15, and x
        // from 9 on is white; testing x >= w first keeps the negative sx from being used as an
        // index. Bytes after that, up to the stride, keep their values.
        for (LONG x = 0; x < (w + 7) / 8 * 8; ++x) {
            const LONG sx = w - 1 - x;
            const bool white =
                x >= w ||
                ((b[static_cast<size_t>((h - 1 - y) * bs + sx / 8)] >> (7 - sx % 8)) & 1) != 0;
            BYTE& to = black[static_cast<size_t>(y * bs + x / 8)];
            const BYTE m = static_cast<BYTE>(0x80 >> (x % 8));
            to = static_cast<BYTE>(white ? to | m : to & ~m);
        }
    }
}

TEST(VectorPanels, TurnsMatchThePortableFormsAndTheRule) {
    SKIP_WITHOUT_VECTOR_FORMS();
    std::mt19937 rng(79);
    static const LONG widths[] = {1,   7,   8,   9,   20,  21,  22,  42,  63,   64,   65,  127,
                                  128, 129, 149, 191, 192, 511, 512, 513, 1016, 8193, 9000};
    // The first rounds go through the listed widths, the later ones draw from 1 to 700. Odd
    // heights have a middle row that turns onto itself.
    for (int n = 0; n < 120; ++n) {
        const LONG w = n < static_cast<int>(std::size(widths)) ? widths[n]
                                                               : 1 + static_cast<LONG>(rng() % 700);
        const LONG h = 1 + static_cast<LONG>(rng() % 6);
        TestSide vector(w, h), portable(w, h);
        // Fills the row padding and the bits beyond the width as well, so a turn that treats them
        // differently from the rule is caught.
        for (BYTE& b : vector.Colour()) {
            b = static_cast<BYTE>(rng());
        }
        for (BYTE& b : vector.Black()) {
            b = static_cast<BYTE>(rng());
        }
        portable.Colour() = vector.Colour();
        portable.Black() = vector.Black();
        std::vector<BYTE> colour = vector.Colour(), black = vector.Black();
        // Works on copies taken now, since the calls below turn the page in place.
        PlainTurns(colour, black, w, h);
        RotateColour180(&vector.Pdev()->ColourInfo, vector.Colour().data());
        RotateBlack180(&vector.Pdev()->BlackInfo.Header, vector.Black().data());
        {
            Portable forms;
            RotateColour180(&portable.Pdev()->ColourInfo, portable.Colour().data());
            RotateBlack180(&portable.Pdev()->BlackInfo.Header, portable.Black().data());
        }
        ASSERT_EQ(vector.Colour(), portable.Colour()) << w << "x" << h;
        ASSERT_EQ(vector.Black(), portable.Black()) << w << "x" << h;
        ASSERT_EQ(vector.Colour(), colour) << w << "x" << h;
        ASSERT_EQ(vector.Black(), black) << w << "x" << h;
    }
}

} // namespace
} // namespace zephra::test
