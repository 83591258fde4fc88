// The run-length code of panel lines alone, in its vector and its portable
// form: the lines of a YMCK side (three dye panels and resin, packed for
// either head layout from a drawn card) and three kinds of made-up lines.
// Each figure is reported as a ratio to copying the same line bytes once
// (x_memcpy, a copy timed beside every pass) and as bytes coded a second.
#include "bench/card_page.h"
#include "common/simd.h"
#include "render/device/pool.h"
#include "render/imaging/imaging_ops.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace {

using namespace zephra;
constexpr LONG kWidth = bench::kCardWidth;

// Packed, uncompressed lines of one size, one after another.
struct Lines {
    DWORD Size = 0;
    std::vector<BYTE> Bytes;
    DWORD Count() const { return Size == 0 ? 0 : static_cast<DWORD>(Bytes.size() / Size); }
};

// The uncompressed lines of the cyan, magenta, yellow and resin panels of
// the card, each producer run on its own so that its lines are alone in
// the panel buffer.
std::vector<Lines> SideLines(bool linear) {
    std::vector<BYTE> colour = bench::TheCard().Colour;
    std::vector<BYTE> black = bench::TheCard().Black;
    std::vector<BYTE> devmode(kFullDevmodeSize);
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    SetDevmodeDefaults(dm, u"Bench");
    PrivateDevmode* s = PrivatePart(dm);
    s->ColourFormat[0] = 2;
    s->ModelFlags = static_cast<BYTE>(linear ? s->ModelFlags | kModelWideHead
                                             : s->ModelFlags & ~kModelWideHead);
    s->KkkOn = 0;
    s->GammaCurve = 2;
    CardPdev pdev;
    std::memset(&pdev, 0, sizeof pdev);
    pdev.Devmode = dm;
    pdev.Fpp = 50;
    pdev.BlackLayerActive = 1;
    pdev.ColourInfo = bench::TheCard().ColourInfo;
    pdev.BlackInfo.Header = bench::TheCard().BlackInfo;
    pdev.ColourBits = colour.data();
    pdev.BlackBits = black.data();
    BuildDotMap(&pdev);
    LoadCurves(s->GammaCurve, &pdev);
    std::vector<Lines> side;
    for (PanelKind kind : {kPanelCyan, kPanelMagenta, kPanelYellow, kPanelResin}) {
        const BOOL ok =
            kind == kPanelResin ? ProduceResinPanel(&pdev) : ProduceColourPanel(&pdev, kind);
        if (ok && pdev.Panels.Used > 0) {
            Lines lines;
            lines.Size = pdev.Panels.Used / static_cast<DWORD>(kWidth);
            lines.Bytes.assign(pdev.Panels.Data, pdev.Panels.Data + pdev.Panels.Used);
            side.push_back(std::move(lines));
        }
        PoolFree(pdev.Panels.Data);
        std::memset(&pdev.Panels, 0, sizeof pdev.Panels);
    }
    PoolFree(pdev.Tables);
    return side;
}

// Made-up lines of one of the panel sizes: all zero (blank planes), noise
// (literals only) or runs of random length over a few values, as in flat
// artwork.
std::vector<Lines> MadeUpLines(int kind) {
    Lines lines;
    lines.Size = 672;
    lines.Bytes.assign(static_cast<size_t>(lines.Size) * kWidth, 0);
    std::mt19937 rng(3);
    if (kind == 1) {
        for (BYTE& b : lines.Bytes) {
            b = static_cast<BYTE>(rng());
        }
    } else if (kind == 2) {
        for (size_t i = 0; i < lines.Bytes.size();) {
            const BYTE b = static_cast<BYTE>(rng() % 3);
            for (size_t run = 1 + rng() % 12; run > 0 && i < lines.Bytes.size(); --run) {
                lines.Bytes[i++] = b;
            }
        }
    }
    return {lines};
}

// Codes every line of the set once a pass, in one output buffer as the
// panel buffer is filled; timed against a copy of the same bytes.
void Code(benchmark::State& state, const std::vector<Lines>& side) {
    UsePortableImaging(state.range(0) != 0 ? TRUE : FALSE);
    size_t in = 0, bound = 0;
    for (const Lines& lines : side) {
        in += lines.Bytes.size();
        bound += static_cast<size_t>(CompressBound(lines.Size)) * lines.Count();
    }
    std::vector<BYTE> out(bound), copy(in);
    double seconds = 0, copySeconds = 0;
    size_t coded = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        size_t o = 0;
        for (const Lines& lines : side) {
            std::memcpy(copy.data() + o, lines.Bytes.data(), lines.Bytes.size());
            o += lines.Bytes.size();
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        auto t1 = std::chrono::steady_clock::now();
        coded = 0;
        for (const Lines& lines : side) {
            for (DWORD l = 0; l < lines.Count(); ++l) {
                coded += CompressLine(lines.Bytes.data() + static_cast<size_t>(l) * lines.Size,
                                      lines.Size, out.data() + coded);
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        copySeconds += std::chrono::duration<double>(t1 - t0).count();
        seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    UsePortableImaging(FALSE);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in));
    if (copySeconds > 0) {
        state.counters["x_memcpy"] = seconds / copySeconds;
    }
    state.counters["coded_ratio"] = static_cast<double>(coded) / static_cast<double>(in);
    // Blocks a line: the pieces the coder writes, where its time goes.
    size_t blocks = 0, lineCount = 0;
    for (size_t o = 0; o < coded; ++blocks) {
        o += out[o] < 0x80 ? out[o] + 2u : 2u;
    }
    for (const Lines& lines : side) {
        lineCount += lines.Count();
    }
    state.counters["blocks_a_line"] = static_cast<double>(blocks) / static_cast<double>(lineCount);
}

void WithMinimum(benchmark::internal::Benchmark* b) {
    bench::WithMinimum(b);
    b->ArgNames({"portable"})->Arg(0)->Arg(1);
}

// Each set of lines under its name, in either form: the lines of a whole
// side for the interleaved head (seven planes of 96 bytes a line) and the
// linear one (six of 84), and the made-up lines.
const bool registered = [] {
    const struct {
        const char* Name;
        std::vector<Lines> (*Make)();
    } sets[] = {
        {"SideInterleaved", [] { return SideLines(false); }},
        {"SideLinear", [] { return SideLines(true); }},
        {"BlankLines", [] { return MadeUpLines(0); }},
        {"NoiseLines", [] { return MadeUpLines(1); }},
        {"ShortRunLines", [] { return MadeUpLines(2); }},
    };
    // Made on first use, once each: a set's lines outlive its runs.
    static std::vector<Lines> made[std::size(sets)];
    for (size_t k = 0; k < std::size(sets); ++k) {
        auto make = sets[k].Make;
        benchmark::RegisterBenchmark(sets[k].Name, [make, k](benchmark::State& state) {
            if (made[k].empty()) {
                made[k] = make();
            }
            Code(state, made[k]);
        })->Apply(WithMinimum);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
