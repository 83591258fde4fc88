// The black steps of a side alone, on a card-sized page: pure black
// extraction, the composite analysis at windows from 0 to past the page,
// and the three KR conversions, each in its portable form (form 0) and in
// the processor's vector form (form 1). Each is reported as x_memcpy, its
// time over a copy of the page's colour bytes timed beside every run.
#include "common/simd.h"
#include "render/imaging/imaging_ops.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr LONG kWidth = 1016;
constexpr LONG kHeight = 642;

// A photo in the top left, a flat band along the bottom, black text over
// white and over the band, the rest white paper.
struct Page {
    std::vector<BYTE> Colour;
    std::vector<BYTE> Black;
    BITMAPINFOHEADER ColourInfo{};
    BITMAPINFOHEADER BlackInfo{};
    Page() {
        const LONG cs = BitmapStride(kWidth, 24);
        const LONG bs = BitmapStride(kWidth, 1);
        Colour.assign(static_cast<size_t>(cs) * kHeight, 0xFF);
        Black.assign(static_cast<size_t>(bs) * kHeight, 0xFF);
        std::mt19937 rng(7);
        for (LONG y = 0; y < kHeight; ++y) {
            for (LONG x = 0; x < kWidth; ++x) {
                BYTE* p = Colour.data() + y * cs + x * 3;
                if (x < 400 && y < 500) {
                    p[0] = static_cast<BYTE>(x / 2 + (rng() & 3));
                    p[1] = static_cast<BYTE>(y / 2);
                    p[2] = static_cast<BYTE>((x + y) / 4);
                } else if (y > 560) {
                    p[0] = 200;
                    p[1] = 120;
                    p[2] = 40;
                }
                if (x > 450 && y > 420 && y < 620 && (x / 5 + y / 7) % 4 == 0) {
                    p[0] = p[1] = p[2] = 0;
                }
            }
        }
        ColourInfo.biSize = 40;
        ColourInfo.biWidth = kWidth;
        ColourInfo.biHeight = kHeight;
        ColourInfo.biPlanes = 1;
        ColourInfo.biBitCount = 24;
        ColourInfo.biSizeImage = static_cast<DWORD>(Colour.size());
        BlackInfo = ColourInfo;
        BlackInfo.biBitCount = 1;
        BlackInfo.biSizeImage = static_cast<DWORD>(Black.size());
    }
};

const Page& ThePage() {
    static const Page page;
    return page;
}

void WithMinimum(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->Unit(benchmark::kMicrosecond);
}

enum Step { kExtract = 0, kComposite = 1, kLineArt = 2, kOrdered = 3, kDispersion = 4 };

// Arguments: the step, the form, and the composite analysis's window.
void BlackStep(benchmark::State& state) {
    const auto step = static_cast<Step>(state.range(0));
    UsePortableImaging(state.range(1) == 0 ? TRUE : FALSE);
    const auto window = static_cast<DWORD>(state.range(2));
    const Page& page = ThePage();
    std::vector<BYTE> colour = page.Colour;
    std::vector<BYTE> black = page.Black;
    double seconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto c0 = std::chrono::steady_clock::now();
        std::memcpy(colour.data(), page.Colour.data(), colour.size());
        benchmark::ClobberMemory();
        copySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count();
        std::memcpy(black.data(), page.Black.data(), black.size());
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        switch (step) {
        case kExtract:
            ExtractPureBlack(&page.ColourInfo, colour.data(), &page.BlackInfo, black.data());
            break;
        case kComposite:
            AnalyseCompositeBlack(colour.data(), &page.ColourInfo, black.data(), &page.BlackInfo,
                                  window, 0xFFFFFF);
            break;
        case kLineArt:
            ConvertLineArt(&page.ColourInfo, colour.data(), &page.BlackInfo, black.data());
            break;
        case kOrdered:
            ConvertOrderedDither(&page.ColourInfo, colour.data(), &page.BlackInfo, black.data());
            break;
        case kDispersion:
            ConvertDispersion(&page.ColourInfo, colour.data(), &page.BlackInfo, black.data());
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(black.data());
        benchmark::DoNotOptimize(colour.data());
    }
    UsePortableImaging(FALSE);
    if (copySeconds > 0) {
        state.counters["x_memcpy"] = seconds / copySeconds;
    }
}
BENCHMARK(BlackStep)
    ->Apply(WithMinimum)
    ->ArgNames({"step", "form", "window"})
    ->ArgsProduct({{kExtract, kLineArt, kOrdered, kDispersion}, {0, 1}, {0}})
    ->ArgsProduct({{kComposite}, {0, 1}, {0, 1, 2, 20, 200, 5000}});

} // namespace

BENCHMARK_MAIN();
