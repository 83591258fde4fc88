// The colour steps of a side alone, each in the form the processor runs
// (form 1) and the portable form (form 0): the channel tables of intensity
// and contrast in place, colour matching (the default matrix and a wide
// one), and the back side's quarter turn of both pages. The page is a
// landscape card side that is half photograph (a different colour at
// nearly every pixel, the hard case for matching) and half flat colour and
// white. Figures are ratios to a memcpy of the page timed beside every run
// ("x_memcpy").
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
constexpr LONG kWidth = bench::kCardWidth;
constexpr LONG kHeight = bench::kCardHeight;

struct Page {
    BITMAPINFOHEADER Colour{};
    BITMAPINFOHEADER Black{};
    std::vector<BYTE> ColourBits;
    std::vector<BYTE> BlackBits;
    Page() {
        Colour = bench::PageHeader(kWidth, kHeight, 24);
        Black = bench::PageHeader(kWidth, kHeight, 1);
        const LONG cs = BitmapStride(kWidth, 24);
        ColourBits.assign(Colour.biSizeImage, 0xFF);
        BlackBits.assign(Black.biSizeImage, 0xFF);
        std::mt19937 rng(5);
        for (LONG y = 0; y < kHeight; ++y) {
            for (LONG x = 0; x < kWidth; ++x) {
                BYTE* p = ColourBits.data() + y * cs + x * 3;
                if (x < kWidth / 2) {
                    p[0] = static_cast<BYTE>(x / 3 + (rng() & 15));
                    p[1] = static_cast<BYTE>(y / 3 + (rng() & 15));
                    p[2] = static_cast<BYTE>((x + y) / 6 + (rng() & 15));
                } else if (y > kHeight / 2) {
                    p[0] = 200;
                    p[1] = 120;
                    p[2] = 40;
                }
            }
        }
        for (size_t i = 0; i < BlackBits.size(); i += 7) {
            BlackBits[i] = static_cast<BYTE>(rng());
        }
    }
};

const Page& ThePage() {
    static const Page page;
    return page;
}

void WithMinimum(benchmark::internal::Benchmark* b) {
    bench::WithMinimum(b);
    b->ArgNames({"form"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}

// Runs step on a fresh copy of the page every iteration; the copy is the
// baseline.
template <typename Step> void Run(benchmark::State& state, Step step) {
    const Page& page = ThePage();
    Page work = page;
    UsePortableImaging(state.range(0) == 0 ? TRUE : FALSE);
    double seconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto c0 = std::chrono::steady_clock::now();
        std::memcpy(work.ColourBits.data(), page.ColourBits.data(), page.ColourBits.size());
        benchmark::ClobberMemory();
        copySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count();
        std::memcpy(work.BlackBits.data(), page.BlackBits.data(), page.BlackBits.size());
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        step(work);
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    UsePortableImaging(FALSE);
    if (copySeconds > 0) {
        state.counters["x_memcpy"] = seconds / copySeconds;
    }
}

void ChannelTables(benchmark::State& state) {
    BYTE tables[3][256];
    BuildIntensityTable(20, tables[0]);
    BuildContrastTable(30, tables[1]);
    BuildIntensityTable(-40, tables[2]);
    Run(state, [&tables](Page& page) {
        BitmapView view;
        MakeWholeBitmapView(&page.Colour, page.ColourBits.data(), &view);
        ApplyChannelTablesInPlace(tables[0], tables[1], tables[2], &view);
    });
}
BENCHMARK(ChannelTables)->Apply(WithMinimum);

void ColourMatching(benchmark::State& state) {
    const LONG m[9] = {-80, 0, 0, 144, 0, 0, 0, 112, 0};
    Run(state, [&m](Page& page) { ApplyColourMatrix(m, &page.Colour, page.ColourBits.data()); });
}
BENCHMARK(ColourMatching)->Apply(WithMinimum);

// A matrix too wide for single precision to decide the truncations, which
// the double form takes.
void ColourMatchingWide(benchmark::State& state) {
    const LONG m[9] = {397, -211, 5000, -4999, 1, 250, -3, -388, 77};
    Run(state, [&m](Page& page) { ApplyColourMatrix(m, &page.Colour, page.ColourBits.data()); });
}
BENCHMARK(ColourMatchingWide)->Apply(WithMinimum);

void QuarterTurn(benchmark::State& state) {
    Run(state, [](Page& page) {
        TurnColourPageSquare(&page.Colour, page.ColourBits.data());
        TurnBlackPageSquare(&page.Black, page.BlackBits.data());
    });
}
BENCHMARK(QuarterTurn)->Apply(WithMinimum);

} // namespace

BENCHMARK_MAIN();
