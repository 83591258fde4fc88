// A side whose 180-degree turn is read into the panels against the same
// side turned first, byte for byte: every colour format, both orientations
// and heads, with and without compression, the portable and the vector
// producers, odd page sizes and lines shorter than the page, and every
// setting that adds a step between the turn and the panels, those that
// keep the turn among them. The reference is the page turned by the turn
// step and then produced with the turn switched off.
#include "common/simd.h"
#include "tests/render/imaging/imaging_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zephra::test {
namespace {

enum class Step { None, Extract, Composite, Adjust, Matching, WideRows, Back, Quarter };

struct StepRow {
    const char* Name;
    Step Kind;
    bool PageTurned; // the side leaves the page turned: the turn is not folded
};

const StepRow kSteps[] = {
    {"plain", Step::None, false},
    {"pure-black-extraction", Step::Extract, false},
    {"composite-analysis", Step::Composite, true},
    {"intensity-contrast", Step::Adjust, false},
    {"colour-matching", Step::Matching, false},
    {"matching-over-wider-rows", Step::WideRows, true},
    {"back-side", Step::Back, false},
    {"back-quarter-turn", Step::Quarter, true},
};

struct SizeRow {
    LONG Width, Height;
    DWORD Shorter; // head lines this much shorter than the page
};

const SizeRow kSizes[] = {
    {1, 1, 0}, {13, 5, 0}, {67, 130, 0}, {131, 70, 3}, {701, 9, 0}, {9, 689, 0},
};

bool Both(Step k) {
    return k == Step::Back || k == Step::Quarter;
}

struct Case {
    BYTE Format;
    bool Portrait;
    bool Linear;
    bool Compressed;
    SizeRow Size;
    StepRow Setting;
};

std::string Describe(const Case& c) {
    return std::string(c.Setting.Name) + " format " + std::to_string(c.Format) +
           (c.Portrait ? " portrait" : " landscape") + (c.Linear ? " linear" : " interleaved") +
           (c.Compressed ? " kkk" : "") + " " + std::to_string(c.Size.Width) + "x" +
           std::to_string(c.Size.Height);
}

// Whether the side turns its page: the flag that decides it for the side,
// set or cleared.
void SetTurn(TestSide& s, bool on) {
    PrivateDevmode* p = s.S();
    if (s.Pdev()->Side == 0) {
        p->Rotate180 = on ? 0 : 1;
    } else if (s.Pdev()->Devmode->dmOrientation == DMORIENT_PORTRAIT) {
        p->Rotate180Back = on ? 1 : 0;
    } else {
        p->Rotate180Back = on ? 0 : 1;
    }
}

// A picture with pure black runs (for the black steps), flat areas and
// noise, and a random resin layer.
void Paint(TestSide& s, unsigned seed) {
    std::mt19937 rng(seed);
    for (LONG y = 0; y < s.Height(); ++y) {
        for (LONG x = 0; x < s.Width(); ++x) {
            const auto r = static_cast<unsigned>(rng());
            if ((x / 3 + y) % 7 == 0) {
                s.SetPixel(x, y, 0, 0, 0);
            } else if (y % 5 == 0) {
                s.SetPixel(x, y, 200, 120, 40);
            } else {
                s.SetPixel(x, y, static_cast<BYTE>(x * 29 + y), static_cast<BYTE>(r),
                           static_cast<BYTE>(r >> 8));
            }
            s.SetResin(x, y, (r >> 16) % 4 == 0);
        }
    }
}

void Configure(TestSide& s, const Case& c) {
    PrivateDevmode* p = s.S();
    const Step k = c.Setting.Kind;
    const DWORD side = Both(k) ? 1 : 0;
    s.Pdev()->Side = side;
    p->SideFlags = Both(k) ? kSideBoth : 0;
    p->ColourFormat[side] = c.Format;
    p->ModelFlags = static_cast<BYTE>(c.Linear ? p->ModelFlags | kModelWideHead
                                               : p->ModelFlags & ~kModelWideHead);
    p->KkkOn = c.Compressed ? 1 : 0;
    p->KkkLevel = 5;
    p->GammaCurve = 2;
    p->BackOrientation = 0;
    BlackOptions& black = p->BlackOptions[side];
    black.Dithering = static_cast<BYTE>(1 + (c.Size.Width + c.Size.Height) % 3);
    switch (k) {
    case Step::Extract:
        black.ResinAlways = 1;
        break;
    case Step::Composite:
        black.ResinExceptPicture = 1;
        black.CompositeDetect = 1;
        black.SecondaryAnalysis = 1;
        black.AnalysisRatio = 3;
        black.NeutralColour = 0xFFFFFF;
        break;
    case Step::Adjust:
        for (int i = 0; i < 3; ++i) {
            p->Intensity[i] = static_cast<SHORT>(15 - 20 * i);
            p->Contrast[i] = static_cast<SHORT>(25 - 10 * i);
        }
        break;
    case Step::Matching:
    case Step::WideRows: {
        p->ColourFlags |= kColourMatching;
        const LONG matrix[9] = {90, 20, -10, 5, 110, -15, 0, -20, 120};
        std::memcpy(p->ColourMatrix, matrix, sizeof matrix);
        break;
    }
    case Step::Quarter:
        p->BackOrientation = static_cast<BYTE>(c.Portrait ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
        break;
    default:
        break;
    }
    DEVMODEW* dm = s.Pdev()->Devmode;
    (c.Portrait ? dm->dmPelsWidth : dm->dmPelsHeight) -= c.Size.Shorter;
}

// The side's page and panels, made with its turn or, as the reference,
// with the page turned beforehand and the side's turn off.
using Result = SideResult;

Result Produce(const Case& c, bool reference) {
    const SHORT orientation = c.Portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    TestSide s(c.Size.Width, c.Size.Height, orientation);
    Configure(s, c);
    Paint(s, static_cast<unsigned>(c.Size.Width * 7 + c.Size.Height));
    if (c.Setting.Kind == Step::WideRows) {
        // An image size of more than the rows' bytes: the matrix step takes
        // rows of that size shared out.
        CardPdev* pdev = s.Pdev();
        s.Colour().resize(s.Colour().size() + 4 * static_cast<size_t>(c.Size.Height), 0x80);
        pdev->ColourBits = s.Colour().data();
        pdev->ColourInfo.biSizeImage = static_cast<DWORD>(s.Colour().size());
    }
    s.StartDocument();
    SetTurn(s, !reference);
    if (reference) {
        RotateColour180(&s.Pdev()->ColourInfo, s.Pdev()->ColourBits);
        RotateBlack180(&s.Pdev()->BlackInfo.Header, s.Pdev()->BlackBits);
    }
    const Result r = WholeSide(s);
    EXPECT_TRUE(r.Ok) << Describe(c);
    return r;
}

void CheckFoldedSides(bool portable) {
    UsePortableImaging(portable ? TRUE : FALSE);
    for (const SizeRow& size : kSizes) {
        for (const StepRow& setting : kSteps) {
            for (BYTE format = 1; format <= 4; ++format) {
                for (int form = 0; form < 8; ++form) {
                    const Case c{format, (form & 1) != 0, (form & 2) != 0, (form & 4) != 0,
                                 size,   setting};
                    const Result folded = Produce(c, false);
                    const Result turned = Produce(c, true);
                    ASSERT_FALSE(folded.Panels.empty()) << Describe(c);
                    ASSERT_EQ(folded.Panels, turned.Panels) << Describe(c);
                    ASSERT_EQ(std::memcmp(&folded.Set, &turned.Set, sizeof folded.Set), 0)
                        << Describe(c);
                    // Only a side whose steps keep the turn leaves its page
                    // turned; a folded one leaves it as drawn (and as the
                    // steps left it), the reference's page turned back.
                    const bool turnedPage = setting.PageTurned || format == kFormatKr;
                    Result back = turned;
                    if (!turnedPage) {
                        BITMAPINFOHEADER ci = BitmapHeader(c.Size.Width, c.Size.Height, 24);
                        BITMAPINFOHEADER bi = BitmapHeader(c.Size.Width, c.Size.Height, 1);
                        RotateColour180(&ci, back.Colour.data());
                        RotateBlack180(&bi, back.Black.data());
                    }
                    ASSERT_EQ(folded.Colour, back.Colour) << Describe(c);
                    ASSERT_EQ(folded.Black, back.Black) << Describe(c);
                }
            }
        }
    }
    UsePortableImaging(FALSE);
}

TEST(FoldedTurn, PortableSidesMatchTheTurnedPage) {
    CheckFoldedSides(true);
}

TEST(FoldedTurn, VectorSidesMatchTheTurnedPage) {
    UsePortableImaging(FALSE);
    if (!(ImagingSimd().Avx512 && ImagingSimd().Gfni)) {
        GTEST_SKIP() << "the processor has no AVX-512 VBMI and GFNI";
    }
    CheckFoldedSides(false);
}

} // namespace
} // namespace zephra::test
