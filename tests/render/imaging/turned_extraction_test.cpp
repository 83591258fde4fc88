// Pure black extraction on a page the panels read turned by 180 degrees:
// the page read turned must hold what the turn and then the plain
// extraction give, in the portable and the vector form, on pictures that
// put black where the walk along the row starts and ends (a run at either
// end, rows all black, rows without black, one pixel, widths across the
// blocks of 8 and 64); and the whole side that folds its turn so against
// the side turned first and against the model, while the steps that keep
// the turn still keep it with extraction on.
#include "common/simd.h"
#include "tests/render/imaging/imaging_fixture.h"
#include "tests/render/imaging/model/black_reference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zephra::test {
namespace {

enum class Picture { Random, BlackAtBothEnds, AllBlack, NoBlack, Runs };

struct PictureRow {
    const char* Name;
    Picture Kind;
};

const PictureRow kPictures[] = {
    {"random", Picture::Random},      {"black-at-both-ends", Picture::BlackAtBothEnds},
    {"all-black", Picture::AllBlack}, {"no-black", Picture::NoBlack},
    {"runs", Picture::Runs},
};

const LONG kWidths[] = {1, 2, 7, 8, 9, 63, 64, 65, 71, 127, 128, 129, 200};

// Random rows mix in a row all black, one without black, and rows with
// black at one or both ends, so every kind meets every other above and
// below it; the colours near black (a zero or two) must stay colour.
void Paint(TestSide& s, Picture kind, unsigned seed) {
    std::mt19937 rng(seed);
    const LONG w = s.Width();
    for (LONG y = 0; y < s.Height(); ++y) {
        for (LONG x = 0; x < w; ++x) {
            const auto r = static_cast<unsigned>(rng());
            const bool end = x < 3 || x >= w - 3;
            bool black = false;
            switch (kind) {
            case Picture::Random:
                black = r % 3 == 0;
                break;
            case Picture::BlackAtBothEnds:
                black = end && (y % 3 != 1 || x == 0);
                break;
            case Picture::AllBlack:
                black = y % 4 != 3;
                break;
            case Picture::NoBlack:
                break;
            case Picture::Runs:
                black = ((x + 5 * y) / 9) % 2 == 0 || y % 5 == 0;
                break;
            }
            if (black) {
                s.SetPixel(x, y, 0, 0, 0);
            } else {
                const BYTE near = static_cast<BYTE>(r % 4 == 0 ? 0 : 1 + (r >> 8) % 255);
                s.SetPixel(x, y, static_cast<BYTE>(r >> 16), near, static_cast<BYTE>(x * 7 + y));
            }
            s.SetResin(x, y, (r >> 24) % 5 == 0);
        }
    }
}

void TurnPages(TestSide& s) {
    RotateColour180(&s.Pdev()->ColourInfo, s.Colour().data());
    RotateBlack180(&s.Pdev()->BlackInfo.Header, s.Black().data());
}

// Both pages of a side turned by 180 degrees.
void TurnPages(std::vector<BYTE>& colour, std::vector<BYTE>& black, LONG w, LONG h) {
    BITMAPINFOHEADER ci = BitmapHeader(w, h, 24);
    BITMAPINFOHEADER bi = BitmapHeader(w, h, 1);
    RotateColour180(&ci, colour.data());
    RotateBlack180(&bi, black.data());
}

void CheckPages(bool portable) {
    for (const PictureRow& picture : kPictures) {
        for (LONG w : kWidths) {
            for (LONG h : {1, 4}) {
                const std::string what =
                    std::string(picture.Name) + " " + std::to_string(w) + "x" + std::to_string(h);
                TestSide s(w, h);
                Paint(s, picture.Kind, static_cast<unsigned>(w * 31 + h));
                // The unfolded steps, with the portable form as the
                // reference, and the model, each turned back.
                TestSide ref(w, h);
                ref.Colour() = s.Colour();
                ref.Black() = s.Black();
                TurnPages(ref);
                UsePortableImaging(TRUE);
                ExtractPureBlack(&ref.Pdev()->ColourInfo, ref.Colour().data(),
                                 &ref.Pdev()->BlackInfo.Header, ref.Black().data());
                TurnPages(ref);
                std::vector<BYTE> colour = s.Colour();
                std::vector<BYTE> black = s.Black();
                TurnPages(colour, black, w, h);
                model::ModelExtract(colour, black, w, h);
                TurnPages(colour, black, w, h);

                UsePortableImaging(portable ? TRUE : FALSE);
                ExtractPureBlackTurned(&s.Pdev()->ColourInfo, s.Colour().data(),
                                       &s.Pdev()->BlackInfo.Header, s.Black().data());
                ASSERT_EQ(s.Colour(), ref.Colour()) << what;
                ASSERT_EQ(s.Black(), ref.Black()) << what;
                ASSERT_EQ(s.Colour(), colour) << what << " (model)";
                ASSERT_EQ(s.Black(), black) << what << " (model)";
            }
        }
    }
    UsePortableImaging(FALSE);
}

bool HasVectorForms() {
    return ImagingSimd().Avx512 && ImagingSimd().Bmi2;
}

TEST(TurnedExtraction, PortablePageReadTurnedIsTheTurnedExtraction) {
    CheckPages(true);
}

TEST(TurnedExtraction, VectorPageReadTurnedIsTheTurnedExtraction) {
    if (!HasVectorForms()) {
        GTEST_SKIP() << "the processor has no AVX-512 VBMI and BMI2";
    }
    CheckPages(false);
}

// ------------------------------------------------------------ whole sides
// What keeps the turn besides extraction, or nothing.
enum class Keeper { None, Composite, Quarter, Kr, MatchingShortRows };

struct Side {
    BYTE Format;
    bool Linear;
    bool Compressed;
    Keeper Keeps;
    LONG Width, Height;
    Picture Kind;
};

std::string Describe(const Side& c) {
    return "format " + std::to_string(c.Format) + (c.Linear ? " linear" : " interleaved") +
           (c.Compressed ? " compressed" : "") + " keeper " +
           std::to_string(static_cast<int>(c.Keeps)) + " " + std::to_string(c.Width) + "x" +
           std::to_string(c.Height) + " picture " + std::to_string(static_cast<int>(c.Kind));
}

// How the side is made: with its turn folded or kept as the side decides,
// or as the reference, its pages turned first and the turn off, extracted
// by the side or by the model.
enum class Made { BySide, TurnedFirst, TurnedFirstByModel };

SideResult Produce(const Side& c, Made made) {
    const bool quarter = c.Keeps == Keeper::Quarter;
    TestSide s(c.Width, c.Height);
    PrivateDevmode* p = s.S();
    const DWORD side = quarter ? 1 : 0;
    s.Pdev()->Side = side;
    p->SideFlags = quarter ? kSideBoth : 0;
    p->ColourFormat[side] = c.Keeps == Keeper::Kr ? static_cast<BYTE>(kFormatKr) : c.Format;
    p->ModelFlags = static_cast<BYTE>(c.Linear ? p->ModelFlags | kModelWideHead
                                               : p->ModelFlags & ~kModelWideHead);
    p->KkkOn = c.Compressed ? 1 : 0;
    p->KkkLevel = 5;
    p->BackOrientation = static_cast<BYTE>(quarter ? DMORIENT_PORTRAIT : 0);
    BlackOptions& black = p->BlackOptions[side];
    black.ResinAlways = made == Made::TurnedFirstByModel ? 0 : 1;
    black.Dithering = 2;
    if (c.Keeps == Keeper::Composite) {
        black.ResinExceptPicture = black.CompositeDetect = black.SecondaryAnalysis = 1;
        black.AnalysisRatio = 2;
        black.NeutralColour = 0xFFFFFF;
    }
    Paint(s, c.Kind, static_cast<unsigned>(c.Width + 97 * c.Height));
    if (c.Keeps == Keeper::MatchingShortRows) {
        p->ColourFlags |= kColourMatching;
        const LONG matrix[9] = {90, 20, -10, 5, 110, -15, 0, -20, 120};
        std::memcpy(p->ColourMatrix, matrix, sizeof matrix);
        // An image size of more than the rows' bytes: the matrix takes rows
        // of that size shared out, which are not the page's.
        s.Colour().resize(s.Colour().size() + 4 * static_cast<size_t>(c.Height), 0x80);
        s.Pdev()->ColourBits = s.Colour().data();
        s.Pdev()->ColourInfo.biSizeImage = static_cast<DWORD>(s.Colour().size());
    }
    s.StartDocument();
    // The turn on: the front's flag 0, the back's (a landscape page) 0.
    const bool turn = made == Made::BySide;
    p->Rotate180 = turn ? 0 : 1;
    p->Rotate180Back = turn ? 0 : 1;
    if (!turn) {
        TurnPages(s);
        if (made == Made::TurnedFirstByModel) {
            model::ModelExtract(s.Colour(), s.Black(), c.Width, c.Height);
        }
    }
    const SideResult r = WholeSide(s);
    EXPECT_TRUE(r.Ok) << Describe(c);
    return r;
}

void CheckSides(bool portable) {
    UsePortableImaging(portable ? TRUE : FALSE);
    struct Size {
        LONG Width, Height;
    };
    const Size sizes[] = {{1, 1}, {13, 5}, {65, 9}, {71, 130}, {200, 3}};
    const Keeper keepers[] = {Keeper::None, Keeper::Composite, Keeper::Quarter, Keeper::Kr,
                              Keeper::MatchingShortRows};
    for (const Size& size : sizes) {
        for (const PictureRow& picture : kPictures) {
            for (Keeper keeps : keepers) {
                for (BYTE format : {kFormatYmc, kFormatYmck, kFormatKd}) {
                    if (keeps == Keeper::Kr && format != kFormatYmc) {
                        continue; // the side is KR whatever the format
                    }
                    for (int form = 0; form < 4; ++form) {
                        const Side c{format,     (form & 1) != 0, (form & 2) != 0, keeps,
                                     size.Width, size.Height,     picture.Kind};
                        const SideResult side = Produce(c, Made::BySide);
                        const SideResult turned = Produce(c, Made::TurnedFirst);
                        ASSERT_FALSE(side.Panels.empty()) << Describe(c);
                        ASSERT_EQ(side.Panels, turned.Panels) << Describe(c);
                        ASSERT_EQ(std::memcmp(&side.Set, &turned.Set, sizeof side.Set), 0)
                            << Describe(c);
                        if (keeps == Keeper::None) {
                            // The model takes the page the composite
                            // analysis and the others would change after
                            // it, so it stands in only for extraction alone.
                            const SideResult model = Produce(c, Made::TurnedFirstByModel);
                            ASSERT_EQ(side.Panels, model.Panels) << Describe(c) << " (model)";
                        }
                        // A folded side leaves its pages as drawn, extracted;
                        // a kept turn leaves them turned.
                        SideResult expected = turned;
                        if (keeps == Keeper::None) {
                            TurnPages(expected.Colour, expected.Black, c.Width, c.Height);
                        }
                        ASSERT_EQ(side.Colour, expected.Colour) << Describe(c);
                        ASSERT_EQ(side.Black, expected.Black) << Describe(c);
                    }
                }
            }
        }
    }
    UsePortableImaging(FALSE);
}

TEST(TurnedExtraction, PortableSidesFoldTheTurnOnlyWhereExtractionAloneKeptIt) {
    CheckSides(true);
}

TEST(TurnedExtraction, VectorSidesFoldTheTurnOnlyWhereExtractionAloneKeptIt) {
    if (!HasVectorForms()) {
        GTEST_SKIP() << "the processor has no AVX-512 VBMI and BMI2";
    }
    CheckSides(false);
}

} // namespace
} // namespace zephra::test
