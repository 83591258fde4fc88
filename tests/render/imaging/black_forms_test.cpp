// Every form of the black steps (the portable loops and, where the
// processor has the units, the vector ones) against the plain models on
// random and edge pages: widths on both sides of the vector and byte
// widths, 1-pixel pages, black runs across block edges, windows of 0, 1
// and beyond the page, black and coloured neutrals, every dithering.
#include "common/simd.h"
#include "tests/render/imaging/imaging_fixture.h"
#include "tests/render/imaging/model/black_reference.h"
#include "tests/render/imaging/model/reference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zephra::test {
namespace {

enum class Form { Portable, Vector };

// Runs the step in the given form; the processor's own units are restored
// afterwards.
template <typename Step> void InForm(Form form, Step step) {
    UsePortableImaging(form == Form::Portable ? TRUE : FALSE);
    step();
    UsePortableImaging(FALSE);
}

bool HasVectorForm() {
    UsePortableImaging(FALSE);
    return ImagingSimd().Avx512 && ImagingSimd().Bmi2;
}

struct PageSize {
    LONG W, H;
};
// Widths around 8, 32 and 64 pixels (the byte and vector blocks), single
// pixels, single rows and columns, a card-sized row, and rows around the
// diffusion's segments of 128 pixels and groups of eight of them.
const PageSize kSizes[] = {{1, 1},    {1, 9},    {9, 1},    {7, 5},   {8, 3},   {9, 4},
                           {31, 6},   {32, 5},   {33, 7},   {63, 4},  {64, 3},  {65, 6},
                           {127, 3},  {128, 2},  {129, 5},  {200, 9}, {256, 4}, {333, 4},
                           {1016, 3}, {1024, 2}, {1025, 3}, {2100, 2}};

enum class Paint { Noise, FewColours, Greys, WhiteSpecks, BlackRuns, FlatGrey };
const Paint kPaints[] = {Paint::Noise,       Paint::FewColours, Paint::Greys,
                         Paint::WhiteSpecks, Paint::BlackRuns,  Paint::FlatGrey};

// A page of the given style; the black page's bits and padding random, so
// that what a step keeps or clears shows.
void PaintPage(TestSide& s, Paint paint, std::mt19937& rng) {
    static const BYTE kFew[][3] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},
                                   {40, 90, 200}, {0, 0, 255},     {200, 120, 40}};
    for (LONG y = 0; y < s.Height(); ++y) {
        for (LONG x = 0; x < s.Width(); ++x) {
            BYTE b = 0, g = 0, r = 0;
            switch (paint) {
            case Paint::Noise:
                b = static_cast<BYTE>(rng());
                g = static_cast<BYTE>(rng() % 3 == 0 ? 0 : rng());
                r = static_cast<BYTE>(rng() % 3 == 0 ? 0 : rng());
                break;
            case Paint::FewColours: {
                const auto k = static_cast<unsigned>(rng() % 10);
                const BYTE* c = k < 4 ? kFew[0] : k < 7 ? kFew[1] : kFew[2 + rng() % 4];
                b = c[0];
                g = c[1];
                r = c[2];
                break;
            }
            case Paint::Greys:
                b = g = r = static_cast<BYTE>(rng() % 4 == 0 ? 126 + rng() % 6 : rng());
                break;
            case Paint::WhiteSpecks:
                b = g = r = rng() % 9 == 0 ? static_cast<BYTE>(rng()) : 0xFF;
                break;
            case Paint::FlatGrey:
                b = g = r = static_cast<BYTE>(120 + 17 * (y % 4));
                break;
            case Paint::BlackRuns: {
                // Runs of black of every length, over a coloured ground.
                const bool black = ((x + 3 * y) / (1 + y % 7)) % 3 == 0 || x % 64 == 63;
                b = black ? 0 : 200;
                g = black ? 0 : static_cast<BYTE>(x);
                r = black ? 0 : 40;
                break;
            }
            }
            s.SetPixel(x, y, r, g, b);
        }
    }
    for (BYTE& bits : s.Black()) {
        bits = static_cast<BYTE>(rng());
    }
}

std::string Case(const PageSize& size, Paint paint) {
    return std::to_string(size.W) + "x" + std::to_string(size.H) + " paint " +
           std::to_string(static_cast<int>(paint));
}

// The pages after one step, in one form: {colour, black}.
struct Pages {
    std::vector<BYTE> Colour;
    std::vector<BYTE> Black;
};

enum class Step { Extract, LineArt, Ordered, Dispersion };
const Step kSteps[] = {Step::Extract, Step::LineArt, Step::Ordered, Step::Dispersion};

Pages RunStep(Step step, const PageSize& size, Paint paint, unsigned seed, Form form) {
    TestSide s(size.W, size.H);
    std::mt19937 rng(seed);
    PaintPage(s, paint, rng);
    const auto* ci = &s.Pdev()->ColourInfo;
    const auto* bi = &s.Pdev()->BlackInfo.Header;
    InForm(form, [&] {
        switch (step) {
        case Step::Extract:
            ExtractPureBlack(ci, s.Colour().data(), bi, s.Black().data());
            break;
        case Step::LineArt:
            EXPECT_EQ(ConvertLineArt(ci, s.Colour().data(), bi, s.Black().data()), 1);
            break;
        case Step::Ordered:
            EXPECT_EQ(ConvertOrderedDither(ci, s.Colour().data(), bi, s.Black().data()), 1);
            break;
        case Step::Dispersion:
            EXPECT_EQ(ConvertDispersion(ci, s.Colour().data(), bi, s.Black().data()), 1);
            break;
        }
    });
    return {s.Colour(), s.Black()};
}

Pages ModelStep(Step step, const PageSize& size, Paint paint, unsigned seed) {
    TestSide s(size.W, size.H);
    std::mt19937 rng(seed);
    PaintPage(s, paint, rng);
    Pages p{s.Colour(), s.Black()};
    switch (step) {
    case Step::Extract:
        model::ModelExtract(p.Colour, p.Black, size.W, size.H);
        break;
    case Step::LineArt:
    case Step::Ordered:
        model::ModelThreshold(p.Colour, p.Black, size.W, size.H, step == Step::Ordered);
        break;
    case Step::Dispersion:
        model::ModelDispersion(p.Colour, p.Black, size.W, size.H);
        break;
    }
    return p;
}

void CheckSteps(Form form) {
    unsigned seed = 1;
    for (Step step : kSteps) {
        for (const PageSize& size : kSizes) {
            for (Paint paint : kPaints) {
                ++seed;
                const Pages expected = ModelStep(step, size, paint, seed);
                const Pages got = RunStep(step, size, paint, seed, form);
                ASSERT_EQ(got.Colour, expected.Colour)
                    << "step " << static_cast<int>(step) << " " << Case(size, paint);
                ASSERT_EQ(got.Black, expected.Black)
                    << "step " << static_cast<int>(step) << " " << Case(size, paint);
            }
        }
    }
}

// The analysis of the page s holds, in the given form, against the model's.
bool AnalysisMatches(Form form, TestSide& s, DWORD ratio, DWORD neutral, const std::string& what) {
    std::vector<BYTE> colour = s.Colour();
    std::vector<BYTE> black = s.Black();
    model::ModelAnalysis(colour, black, s.Width(), s.Height(), ratio, neutral);
    InForm(form, [&] {
        AnalyseCompositeBlack(s.Colour().data(), &s.Pdev()->ColourInfo, s.Black().data(),
                              &s.Pdev()->BlackInfo.Header, ratio, neutral);
    });
    EXPECT_EQ(s.Colour(), colour) << what;
    EXPECT_EQ(s.Black(), black) << what;
    return s.Colour() == colour && s.Black() == black;
}

// The composite analysis over windows of 0, 1, a few pixels and past the
// page, with black, white, coloured and out-of-range neutral colours.
void CheckAnalysis(Form form) {
    static const DWORD kRatios[] = {0, 1, 2, 3, 7, 20, 64, 5000, 0xFFFFFFFFu};
    static const DWORD kNeutrals[] = {0xFFFFFF, 0x000000, 0x0000FF, 0x28C85A, 0x12345678};
    const Paint paints[] = {Paint::FewColours, Paint::BlackRuns, Paint::Noise};
    unsigned seed = 100;
    for (const PageSize& size : kSizes) {
        for (Paint paint : paints) {
            for (DWORD ratio : kRatios) {
                const DWORD neutral = kNeutrals[seed % std::size(kNeutrals)];
                ++seed;
                TestSide s(size.W, size.H);
                std::mt19937 rng(seed);
                PaintPage(s, paint, rng);
                if (!AnalysisMatches(form, s, ratio, neutral,
                                     Case(size, paint) + " ratio " + std::to_string(ratio) +
                                         " neutral " + std::to_string(neutral))) {
                    return;
                }
            }
        }
    }
}

// Black lettering on the neutral colour itself: lines of strokes with
// blank rows between them (longer than small windows, so that columns go
// uncounted for a while and come back), strokes at both page edges, dense
// and sparse lines, and two patches of other colours that some windows
// reach and others do not (one patch alone fills with its colour, both
// together keep the black).
void PaintLettering(TestSide& s, DWORD neutral, unsigned density, std::mt19937& rng) {
    const DWORD ground = neutral <= 0xFFFFFF ? neutral : 0xFFFFFF;
    const auto byteOf = [](DWORD v, int shift) { return static_cast<BYTE>((v >> shift) & 0xFF); };
    const LONG w = s.Width();
    const LONG h = s.Height();
    for (LONG y = 0; y < h; ++y) {
        const bool line = (y / 7) % 3 != 2;
        for (LONG x = 0; x < w; ++x) {
            BYTE r = byteOf(ground, 0), g = byteOf(ground, 8), b = byteOf(ground, 16);
            if (x >= w / 3 && x < w / 3 + 5 && y >= h / 2 && y < h / 2 + 4) {
                r = 200, g = 30, b = 90;
            } else if (x >= 2 * w / 3 && x < 2 * w / 3 + 3 && y >= h / 4 && y < h / 4 + 6) {
                r = 10, g = 220, b = 140;
            } else if (line && (x == 0 || x == w - 1 || rng() % 16 < density)) {
                r = g = b = 0;
            }
            s.SetPixel(x, y, r, g, b);
        }
    }
    for (BYTE& bits : s.Black()) {
        bits = static_cast<BYTE>(rng());
    }
}

// The analysis where black pixels lie on plain ground, far from and near
// other colours, over the windows that make the column counts follow the
// rows in every way (none, a step at a time, stale and counted afresh, the
// whole page), in both forms.
void CheckLettering(Form form) {
    static const PageSize kLetteringSizes[] = {{1, 1},   {1, 40},   {17, 33}, {63, 30},
                                               {65, 29}, {130, 37}, {200, 24}};
    static const DWORD kRatios[] = {0, 1, 2, 3, 5, 9, 16, 40, 5000};
    static const DWORD kNeutrals[] = {0xFFFFFF, 0x000000, 0x28C85A, 0x12345678};
    static const unsigned kDensities[] = {1, 6, 15};
    unsigned seed = 700;
    for (const PageSize& size : kLetteringSizes) {
        for (DWORD neutral : kNeutrals) {
            for (DWORD ratio : kRatios) {
                const unsigned density = kDensities[seed % std::size(kDensities)];
                ++seed;
                TestSide s(size.W, size.H);
                std::mt19937 rng(seed);
                PaintLettering(s, neutral, density, rng);
                if (!AnalysisMatches(form, s, ratio, neutral,
                                     std::to_string(size.W) + "x" + std::to_string(size.H) +
                                         " ratio " + std::to_string(ratio) + " neutral " +
                                         std::to_string(neutral) + " density " +
                                         std::to_string(density))) {
                    return;
                }
            }
        }
    }
}

TEST(BlackStepForms, PortableFormsMatchTheModels) {
    CheckSteps(Form::Portable);
    CheckAnalysis(Form::Portable);
    CheckLettering(Form::Portable);
}

TEST(BlackStepForms, VectorFormsMatchTheModels) {
    if (!HasVectorForm()) {
        GTEST_SKIP() << "the processor has no AVX-512 with byte permutes and BMI2";
    }
    CheckSteps(Form::Vector);
    CheckAnalysis(Form::Vector);
    CheckLettering(Form::Vector);
}

} // namespace
} // namespace zephra::test
