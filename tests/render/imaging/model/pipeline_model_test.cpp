// The side pipeline's conditions for the two black extraction steps and
// the KR conversion (which side's options, which flags), and the quarter
// turn of a full-size landscape back, with and without the 180-degree turn
// before it.
#include "tests/render/imaging/imaging_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace zephra::test {
namespace {

struct ConditionRow {
    const char* Name;
    BYTE SideFlags;
    DWORD Side;
    int OptionsOf; // which BlackOptions record gets the flags
    bool ResinAlways;
    DWORD LayerActive;
    BYTE ExceptPicture, CompositeDetect, SecondaryAnalysis;
    bool Moved;
};

// A black pixel in the middle of a white page (the 180-degree turn keeps
// it in place): moved to resin by either extraction step when it runs.
TEST(ModelPipeline, BlackExtractionConditions) {
    const ConditionRow rows[] = {
        {"always-front", 0, 0, 0, true, 1, 0, 0, 0, true},
        {"always-layer-inactive", 0, 0, 0, true, 0, 0, 0, 0, false},
        {"always-on-the-back-record-only", 0, 0, 1, true, 1, 0, 0, 0, false},
        {"always-back-side", kSideBoth, 1, 1, true, 1, 0, 0, 0, true},
        {"always-front-record-for-the-back", kSideBoth, 1, 0, true, 1, 0, 0, 0, false},
        {"analysis-all-three", 0, 0, 0, false, 1, 1, 1, 1, true},
        {"analysis-layer-inactive-still-runs", 0, 0, 0, false, 0, 1, 1, 1, true},
        {"analysis-no-except-picture", 0, 0, 0, false, 1, 0, 1, 1, false},
        {"analysis-no-composite-detect", 0, 0, 0, false, 1, 1, 0, 1, false},
        {"analysis-no-secondary", 0, 0, 0, false, 1, 1, 1, 0, false},
        {"analysis-back-side", kSideBoth, 1, 1, false, 1, 1, 1, 1, true},
        {"nothing", 0, 0, 0, false, 1, 0, 0, 0, false},
    };
    for (const ConditionRow& row : rows) {
        TestSide s(9, 7);
        PrivateDevmode* p = s.S();
        p->ColourFormat[0] = p->ColourFormat[1] = 0; // pages only
        p->SideFlags = row.SideFlags;
        p->BackOrientation = 0;
        for (BlackOptions& b : p->BlackOptions) {
            b.ResinAlways = 0;
            b.ResinExceptPicture = b.CompositeDetect = b.SecondaryAnalysis = 0;
            b.AnalysisRatio = 2;
            b.NeutralColour = 0xFFFFFF;
        }
        BlackOptions& b = p->BlackOptions[row.OptionsOf];
        b.ResinAlways = row.ResinAlways ? 1 : 0;
        b.ResinExceptPicture = row.ExceptPicture;
        b.CompositeDetect = row.CompositeDetect;
        b.SecondaryAnalysis = row.SecondaryAnalysis;
        s.Pdev()->Side = row.Side;
        s.Pdev()->BlackLayerActive = row.LayerActive;
        s.SetPixel(4, 3, 0, 0, 0);
        s.StartDocument();
        ASSERT_TRUE(ProduceSidePanels(s.Pdev())) << row.Name;
        EXPECT_EQ(s.Resin(4, 3), row.Moved) << row.Name;
        const BYTE* px = s.Pixel(4, 3);
        EXPECT_EQ(px[0] == 255 && px[1] == 255 && px[2] == 255, row.Moved) << row.Name;
    }
}

// KR takes Dithering from the side's record only when both sides print.
TEST(ModelPipeline, KrDitheringRecord) {
    struct Row {
        const char* Name;
        BYTE SideFlags;
        DWORD Side;
        BYTE FrontDithering, BackDithering;
        bool Converted;
    };
    const Row rows[] = {
        {"one-sided-front-record", 0, 0, 3, 0, true},
        {"one-sided-back-record-ignored", 0, 0, 0, 3, false},
        {"back-uses-back-record", kSideBoth, 1, 0, 3, true},
        {"back-ignores-front-record", kSideBoth, 1, 3, 0, false},
        {"front-of-two", kSideBoth, 0, 3, 0, true},
    };
    for (const Row& row : rows) {
        TestSide s(9, 7);
        PrivateDevmode* p = s.S();
        p->ColourFormat[0] = p->ColourFormat[1] = 4;
        p->SideFlags = row.SideFlags;
        p->BackOrientation = 0;
        p->BlackOptions[0].Dithering = row.FrontDithering;
        p->BlackOptions[1].Dithering = row.BackDithering;
        for (BlackOptions& b : p->BlackOptions) {
            b.ResinAlways = 0;
            b.SecondaryAnalysis = 0;
        }
        s.Pdev()->Side = row.Side;
        // A dark page with no resin drawn: line art makes it all resin.
        for (LONG y = 0; y < 7; ++y) {
            for (LONG x = 0; x < 9; ++x) {
                s.SetPixel(x, y, 20, 20, 20);
            }
        }
        s.StartDocument();
        ASSERT_TRUE(ProduceSidePanels(s.Pdev())) << row.Name;
        EXPECT_EQ(s.Resin(0, 0), row.Converted) << row.Name;
        EXPECT_EQ(s.Pdev()->Panels.HasBlack, row.Converted ? 1u : 0u) << row.Name;
    }
}

// Back side of a two-sided landscape card, 1016 x 642, printed in
// portrait: the top-left 642 x 642 square shows the image turned a quarter
// turn counter-clockwise, the rest is white. The turned page's rows carry
// two padding bytes (642 x 3 = 1926), which must not reach the page.
TEST(ModelPipeline, FullSizeBackQuarterTurn) {
    for (DWORD rotateBack : {1u, 0u}) {
        TestSide s(1016, 642);
        PrivateDevmode* p = s.S();
        p->ColourFormat[1] = 0;
        p->SideFlags = kSideBoth;
        p->BackOrientation = 1;
        p->Rotate180Back = rotateBack;
        s.Pdev()->Side = 1;
        std::mt19937 rng(rotateBack);
        for (LONG y = 0; y < 642; ++y) {
            for (LONG x = 0; x < 1016; ++x) {
                s.SetPixel(x, y, static_cast<BYTE>(x), static_cast<BYTE>(y),
                           static_cast<BYTE>(rng() | 1)); // never white
                s.SetResin(x, y, (x + 2 * y) % 7 == 0);
            }
        }
        TestSide drawn(1016, 642);
        drawn.Colour() = s.Colour();
        drawn.Black() = s.Black();
        s.StartDocument();
        ASSERT_TRUE(ProduceSidePanels(s.Pdev()));
        for (LONG y = 0; y < 642; ++y) {
            for (LONG x = 0; x < 1016; ++x) {
                const BYTE* got = s.Pixel(x, y);
                if (x >= 642) {
                    ASSERT_TRUE(got[0] == 255 && got[1] == 255 && got[2] == 255)
                        << rotateBack << ": " << x << "," << y;
                    ASSERT_FALSE(s.Resin(x, y)) << rotateBack << ": " << x << "," << y;
                    continue;
                }
                // Without the option the landscape back is first turned by
                // 180 degrees, so the square starts from that image.
                const LONG sx = rotateBack != 0 ? 1015 - y : y;
                const LONG sy = rotateBack != 0 ? x : 641 - x;
                ASSERT_EQ(std::memcmp(got, drawn.Pixel(sx, sy), 3), 0)
                    << rotateBack << ": " << x << "," << y;
                ASSERT_EQ(s.Resin(x, y), drawn.Resin(sx, sy))
                    << rotateBack << ": " << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace zephra::test
