// What the imaging benchmarks share: the landscape card side they draw
// (a photo-like gradient with grain, a flat band, black lettering on white
// and on the band, and much white paper, as a card job's pages are), the
// bitmap headers of its two pages, and the minimum of the repetitions,
// which the targets are set for.
#pragma once

#include "render/imaging/imaging_ops.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace zephra::bench {

constexpr LONG kCardWidth = 1016;
constexpr LONG kCardHeight = 642;

// The header of a bottom-up page of the given depth, its bytes included.
inline BITMAPINFOHEADER PageHeader(LONG width, LONG height, WORD bits) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biSizeImage = static_cast<DWORD>(BitmapStride(width, bits) * height);
    return h;
}

struct CardPage {
    BITMAPINFOHEADER ColourInfo = PageHeader(kCardWidth, kCardHeight, 24);
    BITMAPINFOHEADER BlackInfo = PageHeader(kCardWidth, kCardHeight, 1);
    std::vector<BYTE> Colour = std::vector<BYTE>(ColourInfo.biSizeImage, 0xFF);
    std::vector<BYTE> Black = std::vector<BYTE>(BlackInfo.biSizeImage, 0xFF);

    CardPage() {
        const LONG cs = BitmapStride(kCardWidth, 24);
        const LONG bs = BitmapStride(kCardWidth, 1);
        std::mt19937 rng(1);
        for (LONG y = 0; y < kCardHeight; ++y) {
            for (LONG x = 0; x < kCardWidth; ++x) {
                BYTE* p = Colour.data() + y * cs + x * 3;
                if (x < 400 && y < 500) {
                    p[0] = static_cast<BYTE>(x / 2);
                    p[1] = static_cast<BYTE>((y + (rng() & 7)) / 2);
                    p[2] = static_cast<BYTE>((x + y) / 4);
                } else if (y > 560) {
                    p[0] = 200;
                    p[1] = 120;
                    p[2] = 40;
                }
                if (x > 450 && y > 100 && y < 400 && (x / 6 + y / 9) % 3 == 0) {
                    Black[y * bs + x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
                }
                // Black text drawn on the colour page, on white and on the
                // flat background, for the black extraction steps.
                if (x > 450 && y > 420 && y < 620 && (x / 5 + y / 7) % 4 == 0) {
                    p[0] = p[1] = p[2] = 0;
                }
            }
        }
    }
};

inline const CardPage& TheCard() {
    static const CardPage card;
    return card;
}

// Repetitions are summed up by their minimum beside the median: run with
// --benchmark_repetitions=N.
inline void WithMinimum(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

} // namespace zephra::bench
