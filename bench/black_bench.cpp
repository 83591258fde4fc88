// The black steps of a side alone, on a card-sized page: pure black
// extraction, the composite analysis at windows from 0 to past the page,
// and the three KR conversions, each in its portable form (form 0) and in
// the processor's vector form (form 1). Each is reported as x_memcpy, its
// time over a copy of the page's colour bytes timed beside every run.
#include "bench/card_page.h"
#include "common/simd.h"
#include "render/imaging/imaging_ops.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace zephra;

using bench::TheCard;

// Repetitions by their minimum, in microseconds.
void WithMinimum(benchmark::internal::Benchmark* b) {
    bench::WithMinimum(b);
    b->Unit(benchmark::kMicrosecond);
}

enum Step { kExtract = 0, kComposite = 1, kLineArt = 2, kOrdered = 3, kDispersion = 4 };

// Arguments: the step, the form, and the composite analysis's window.
void BlackStep(benchmark::State& state) {
    const auto step = static_cast<Step>(state.range(0));
    UsePortableImaging(state.range(1) == 0 ? TRUE : FALSE);
    const auto window = static_cast<DWORD>(state.range(2));
    const bench::CardPage& page = TheCard();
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
