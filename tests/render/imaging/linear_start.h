// Where the driver puts pixel 0 of a linear line, found by packing a line
// and matching it with the model's, for the tests that compare packers at
// whatever start their random settings give.
#pragma once

#include "render/imaging/imaging_ops.h"
#include "tests/render/imaging/model/reference.h"

#include <vector>

namespace zephra::test {

// The head position of pixel 0 of a linear line, as the driver places it:
// the worked rows of the geometry (panels_test, the model's panels) prove
// where that is; here the packing loops are compared at whatever start the
// random settings give.
inline int LinearStart(CardPdev* pdev) {
    const LONG count = LinePixelCount(pdev);
    if (count <= 0) {
        return 0;
    }
    std::vector<BYTE> source(static_cast<size_t>(count), 0x00);
    source[0] = 0xFF;
    std::vector<BYTE> line(kLinearPlaneBytes, 0);
    PackLineLinear(pdev, source.data(), line.data(), kPanelResin, 1, kLinearPlaneBytes);
    for (int p = 0; p < kHeadPositions; ++p) {
        if (model::ModelLine({1}, true, true, p, 0x01) == line) {
            return p;
        }
    }
    return -1;
}

} // namespace zephra::test
