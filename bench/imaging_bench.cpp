// One full 1016 x 642 landscape card side through ProduceSidePanels, for
// each colour format and both head layouts, with compression off and on,
// and for each setting that adds a step: black extraction, composite black
// analysis at several windows, the three KR conversions, intensity and
// contrast, colour matching, the back side's quarter turn.
// Each figure is reported as a ratio to copying the same page bytes once
// (memcpy): "x_memcpy" against a copy timed beside every run of the side
// (as the page comes from memory), "x_hot_memcpy" against the best copy of
// the page already in cache.
#include "bench/card_page.h"
#include "render/device/pool.h"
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
using bench::WithMinimum;

// Copies the page's colour bytes and gives the seconds it took: the copy
// every figure is measured against, timed beside each run of the step so
// that the ratio holds while the machine's load changes.
double TimedPageCopy(BYTE* to, const std::vector<BYTE>& from) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(to, from.data(), from.size());
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The same copy with the page already in cache, the best of 50: the least
// a copy can cost, for a second, stricter ratio.
double HotCopySeconds() {
    static const double seconds = [] {
        const bench::CardPage& card = TheCard();
        std::vector<BYTE> to(card.Colour.size());
        double best = 1e9;
        for (int round = 0; round < 50; ++round) {
            best = std::min(best, TimedPageCopy(to.data(), card.Colour));
        }
        return best;
    }();
    return seconds;
}

// Both ratios of a step that took seconds over the iterations run.
void ReportRatios(benchmark::State& state, double seconds, double copySeconds) {
    if (copySeconds > 0 && state.iterations() > 0) {
        state.counters["x_memcpy"] = seconds / copySeconds;
        state.counters["x_hot_memcpy"] =
            seconds / static_cast<double>(state.iterations()) / HotCopySeconds();
    }
}

void Memcpy(benchmark::State& state) {
    const bench::CardPage& card = TheCard();
    std::vector<BYTE> to(card.Colour.size());
    for (auto _ : state) {
        std::memcpy(to.data(), card.Colour.data(), card.Colour.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * card.Colour.size()));
}
BENCHMARK(Memcpy);

// A device record for the bench page with its tables built, as at a start
// of document: colour format, head layout and compression as asked.
struct BenchSide {
    std::vector<BYTE> Devmode = std::vector<BYTE>(kFullDevmodeSize);
    std::vector<BYTE> Colour = TheCard().Colour;
    std::vector<BYTE> Black = TheCard().Black;
    CardPdev Pdev;

    BenchSide(BYTE format, bool linear, bool compress) {
        auto* dm = reinterpret_cast<DEVMODEW*>(Devmode.data());
        SetDevmodeDefaults(dm, u"Bench");
        PrivateDevmode* s = PrivatePart(dm);
        s->ColourFormat[0] = format;
        s->ModelFlags = static_cast<BYTE>(linear ? s->ModelFlags | kModelWideHead
                                                 : s->ModelFlags & ~kModelWideHead);
        s->KkkOn = compress ? 1 : 0;
        s->GammaCurve = 2;
        s->BlackOptions[0].Dithering = 1;
        std::memset(&Pdev, 0, sizeof Pdev);
        Pdev.Devmode = dm;
        Pdev.Fpp = 50;
        Pdev.BlackLayerActive = 1;
        Pdev.ColourInfo = TheCard().ColourInfo;
        Pdev.BlackInfo.Header = TheCard().BlackInfo;
        Pdev.ColourBits = Colour.data();
        Pdev.BlackBits = Black.data();
        BuildDotMap(&Pdev);
        LoadCurves(s->GammaCurve, &Pdev);
    }
    ~BenchSide() {
        PoolFree(Pdev.Panels.Data);
        FreeSparePanels(&Pdev);
        PoolFree(Pdev.Tables);
    }
    BenchSide(const BenchSide&) = delete;
    BenchSide& operator=(const BenchSide&) = delete;

    // Every side starts from the drawn page, as every page does, and with
    // no panels: a fresh panel buffer, or (recycle) the last side's buffer
    // kept among the record's spares, as the flow keeps it from side to
    // side. Gives the seconds of the colour page's copy.
    double Reset(bool recycle) {
        const double copy = TimedPageCopy(Colour.data(), TheCard().Colour);
        std::memcpy(Black.data(), TheCard().Black.data(), Black.size());
        if (recycle) {
            RecyclePanelSet(&Pdev, &Pdev.Panels);
        } else {
            PoolFree(Pdev.Panels.Data);
            std::memset(&Pdev.Panels, 0, sizeof Pdev.Panels);
        }
        return copy;
    }
};

// Runs step on a fresh side every iteration and reports the ratio.
template <typename StepFunction>
void RunSideStep(benchmark::State& state, BenchSide& side, bool recycle, StepFunction step) {
    double seconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copySeconds += side.Reset(recycle);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const BOOL ok = step(&side.Pdev);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError("the step failed");
            break;
        }
    }
    ReportRatios(state, seconds, copySeconds);
}

// Arguments: colour format (1 YMC, 2 YMCK, 3 KD, 4 KR), linear head, KkkOn.
// The panel buffer is the one kept from the side before, as in a job.
void Side(benchmark::State& state) {
    BenchSide side(static_cast<BYTE>(state.range(0)), state.range(1) != 0, state.range(2) != 0);
    RunSideStep(state, side, true, [](CardPdev* pdev) { return ProduceSidePanels(pdev); });
}

// One panel of the (unturned) page, the first of its side, so that its
// time includes making the side's panel buffer; with KkkOn less without it
// is the time of the run-length code. Arguments: panel kind (2 cyan, 3
// resin, 4 diffusion black), linear head, KkkOn.
void StepPanel(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    BenchSide side(kind == kPanelDiffusion ? 3 : 2, state.range(1) != 0, state.range(2) != 0);
    RunSideStep(state, side, false, [kind](CardPdev* pdev) {
        switch (kind) {
        case kPanelResin:
            return ProduceResinPanel(pdev);
        case kPanelDiffusion:
            return ProduceDiffusionBlackPanel(pdev);
        default:
            return ProduceColourPanel(pdev, kind);
        }
    });
}
BENCHMARK(StepPanel)
    ->Apply(WithMinimum)
    ->ArgNames({"kind", "linear", "kkk"})
    ->Args({kPanelCyan, 0, 0})
    ->Args({kPanelCyan, 1, 0})
    ->Args({kPanelCyan, 0, 1})
    ->Args({kPanelCyan, 1, 1})
    ->Args({kPanelResin, 0, 0})
    ->Args({kPanelResin, 0, 1})
    ->Args({kPanelDiffusion, 0, 0})
    ->Unit(benchmark::kMillisecond);

// Single steps of the pipeline on the same page, for finding where a side's
// time goes; each again as a ratio to the copy.
template <typename StepFunction> void RunStep(benchmark::State& state, StepFunction step) {
    const bench::CardPage& card = TheCard();
    std::vector<BYTE> colour = card.Colour;
    std::vector<BYTE> black = card.Black;
    const BITMAPINFOHEADER ci = card.ColourInfo;
    const BITMAPINFOHEADER bi = card.BlackInfo;
    double seconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copySeconds += TimedPageCopy(colour.data(), card.Colour);
        std::memcpy(black.data(), card.Black.data(), black.size());
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        step(&ci, colour.data(), &bi, black.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(black.data());
    }
    ReportRatios(state, seconds, copySeconds);
}

void StepTurn180(benchmark::State& state) {
    RunStep(state, [](const BITMAPINFOHEADER* ci, BYTE* cb, const BITMAPINFOHEADER* bi, BYTE* bb) {
        RotateColour180(ci, cb);
        RotateBlack180(bi, bb);
    });
}
BENCHMARK(StepTurn180)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

void StepDispersion(benchmark::State& state) {
    RunStep(state, [](const BITMAPINFOHEADER* ci, BYTE* cb, const BITMAPINFOHEADER* bi, BYTE* bb) {
        ConvertDispersion(ci, cb, bi, bb);
    });
}
BENCHMARK(StepDispersion)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

// The settings that add steps to a YMCK side (or change a KR side).
enum Setting {
    kExtractBlack = 1, // ResinAlways
    kComposite = 2,    // secondary analysis, argument: the window (AnalysisRatio)
    kKr = 3,           // KR, argument: Dithering
    kAdjust = 4,       // intensity and contrast
    kMatching = 5,     // colour matching
    kQuarterTurn = 6,  // the back of a two-sided card printed in portrait
};

void SideSetting(benchmark::State& state) {
    const auto setting = static_cast<Setting>(state.range(0));
    const auto value = static_cast<DWORD>(state.range(1));
    BenchSide side(setting == kKr ? 4 : 2, false, state.range(2) != 0);
    PrivateDevmode* s = PrivatePart(side.Pdev.Devmode);
    BlackOptions& black = s->BlackOptions[setting == kQuarterTurn ? 1 : 0];
    switch (setting) {
    case kExtractBlack:
        black.ResinAlways = 1;
        break;
    case kComposite:
        black.ResinExceptPicture = 1;
        black.CompositeDetect = 1;
        black.SecondaryAnalysis = 1;
        black.AnalysisRatio = value;
        black.NeutralColour = 0xFFFFFF;
        break;
    case kKr:
        black.Dithering = static_cast<BYTE>(value);
        break;
    case kAdjust:
        for (int c = 0; c < 3; ++c) {
            s->Intensity[c] = static_cast<SHORT>(10 + 10 * c);
            s->Contrast[c] = static_cast<SHORT>(30 - 10 * c);
        }
        break;
    case kMatching:
        s->ColourFlags |= 0x02;
        break;
    case kQuarterTurn:
        s->SideFlags |= kSideBoth;
        s->ColourFormat[1] = 2;
        s->BackOrientation = DMORIENT_PORTRAIT;
        side.Pdev.Side = 1;
        break;
    }
    RunSideStep(state, side, true, [](CardPdev* pdev) { return ProduceSidePanels(pdev); });
}
// Each setting on a compressed side, as jobs print by default, and on an
// uncompressed one, where the run-length code does not hide what the
// setting itself costs.
void SettingArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"setting", "value", "kkk"});
    const int rows[][2] = {{kExtractBlack, 0}, {kComposite, 0}, {kComposite, 2},  {kComposite, 20},
                           {kComposite, 200},  {kKr, 1},        {kKr, 2},         {kKr, 3},
                           {kAdjust, 0},       {kMatching, 0},  {kQuarterTurn, 0}};
    for (int kkk = 1; kkk >= 0; --kkk) {
        for (const auto& row : rows) {
            b->Args({row[0], row[1], kkk});
        }
    }
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(SideSetting)->Apply(WithMinimum)->Apply(SettingArguments);

void Arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"format", "linear", "kkk"});
    for (int format = 1; format <= 4; ++format) {
        for (int linear = 0; linear <= 1; ++linear) {
            for (int kkk = 0; kkk <= 1; ++kkk) {
                b->Args({format, linear, kkk});
            }
        }
    }
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(Side)->Apply(Arguments)->Apply(WithMinimum);

} // namespace

BENCHMARK_MAIN();
