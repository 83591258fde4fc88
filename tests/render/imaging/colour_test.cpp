// Colour matching of the page with the 3 x 3 matrix.
#include "tests/render/imaging/imaging_fixture.h"

#include <gtest/gtest.h>

namespace zephra::test {
namespace {

// Runs ApplyColourMatrix on 3 x 2 pages held by a TestSide and compares the bytes it leaves
// behind. One test sets a single pixel per matrix and checks its three channels; the other passes
// altered copies of the page's header and expects the buffer to stay as it was. The matrix here
// serves that second test.
constexpr LONG kDefaultMatrix[9] = {-80, 0, 0, 144, 0, 0, 0, 112, 0};

struct MatrixRow {
    const char* Name;
    LONG Matrix[9];
    BYTE In[3];  // R, G, B
    BYTE Out[3]; // R, G, B
};

TEST(ColourMatrix, WorkedPixels) {
    const MatrixRow rows[] = {
        {"red", {-80, 0, 0, 144, 0, 0, 0, 112, 0}, {255, 0, 0}, {201, 0, 0}},
        {"blue", {-80, 0, 0, 144, 0, 0, 0, 112, 0}, {0, 0, 255}, {0, 37, 255}},
        {"green", {-80, 0, 0, 144, 0, 0, 0, 112, 0}, {0, 255, 0}, {48, 255, 0}},
        {"grey-any-matrix", {900, -900, 77, 5, 6, 7, -8, 9, 10}, {93, 93, 93}, {93, 93, 93}},
        {"white", {-80, 0, 0, 144, 0, 0, 0, 112, 0}, {255, 255, 255}, {255, 255, 255}},
        {"driven-below-0-stores-0", {-10000, 0, 0, 0, 0, 0, 0, 0, 0}, {255, 0, 0}, {0, 0, 0}},
        {"driven-above-255-stores-255", {0, 0, 0, 0, 0, 0, 0, 0, 10000}, {0, 0, 255}, {0, 0, 255}},
        {"green-above-255", {0, 0, 0, 0, 10000, 0, 0, 0, 0}, {0, 200, 0}, {0, 255, 0}},
    };
    for (const MatrixRow& row : rows) {
        TestSide side(3, 2);
        // A row that does not fill its stride keeps its padding.
        side.SetPixel(1, 1, row.In[0], row.In[1], row.In[2]);
        // Three 24-bit pixels take 9 bytes of a row that is aligned to 12, so the last byte of the
        // stride belongs to no pixel.
        const BYTE padding = side.Colour()[side.ColourStride() - 1];
        ApplyColourMatrix(row.Matrix, &side.Pdev()->ColourInfo, side.Colour().data());
        const BYTE* p = side.Pixel(1, 1);
        // Pixels lie in memory blue first, while the table lists red first, hence the reversed
        // indexes.
        EXPECT_EQ(p[2], row.Out[0]) << row.Name << " red";
        EXPECT_EQ(p[1], row.Out[1]) << row.Name << " green";
        EXPECT_EQ(p[0], row.Out[2]) << row.Name << " blue";
        EXPECT_EQ(side.Colour()[side.ColourStride() - 1], padding) << row.Name;
    }
}

TEST(ColourMatrix, UnusableBitmapLeftAlone) {
    TestSide side(3, 2);
    // This matrix turns pure red 255 into 201, so a pass that ran despite the header would show.
    side.SetPixel(0, 0, 255, 0, 0);
    const std::vector<BYTE> before = side.Colour();
    BITMAPINFOHEADER h = side.Pdev()->ColourInfo;
    h.biSizeImage = 8; // less than one row per row
    ApplyColourMatrix(kDefaultMatrix, &h, side.Colour().data());
    h = side.Pdev()->ColourInfo;
    h.biHeight = 0;
    ApplyColourMatrix(kDefaultMatrix, &h, side.Colour().data());
    EXPECT_EQ(side.Colour(), before);
}

} // namespace
} // namespace zephra::test
