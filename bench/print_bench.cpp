// zephra print of a two-sided YMCKO job from images (the example front at
// its own size, the example back scaled) to the default printer, whose port
// is a file: the whole command as a user runs it, once with 1 card and once
// with 1000. Reported: cards per second of the 1000-card job, and the
// process's peak memory (resident) against the 1-card job's. The command
// runs on the CPUs the benchmark may use, so for one core:
//
//     taskset -c 3 build/bench/print_bench
#include "tests/support/run_program.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace test = zephra::test;

struct Run {
    bool Ok = false;
    double Seconds = 0;
    long PeakKilobytes = 0;
};

// Runs zephra with its output thrown away; the peak is the child's own.
Run RunZephra(const std::vector<std::string>& args) {
    Run run;
    rusage usage = {};
    const auto t0 = std::chrono::steady_clock::now();
    const int status = test::RunProgram(ZEPHRA_TOOL, args, "/dev/null", "/dev/null", false, &usage);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.Ok = status == 0;
    run.PeakKilobytes = usage.ru_maxrss;
    return run;
}

// A private root, set up by a first job so that no timed run installs it.
class Root {
  public:
    Root() {
        std::string pattern = (fs::temp_directory_path() / "zephra-print-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~Root() {
        std::error_code ec;
        if (!path_.empty()) {
            fs::remove_all(path_, ec);
        }
    }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    // The arguments of a two-sided job of n cards.
    std::vector<std::string> Job(int cards) const {
        const fs::path examples = fs::path(ZEPHRA_SOURCE_DIR) / "examples";
        std::vector<std::string> args{"--root",          path_.string(), "print",     "--set",
                                      "ModelFlags=0x77", "--set",        "dmDuplex=3"};
        for (int i = 0; i < cards; ++i) {
            args.push_back((examples / "front.png").string());
            args.push_back((examples / "back.png").string());
        }
        return args;
    }
    bool Ready() const { return !path_.empty(); }

  private:
    fs::path path_;
};

void PrintJob(benchmark::State& state) {
    Root root;
    if (!root.Ready() || !RunZephra(root.Job(1)).Ok) {
        state.SkipWithError("zephra print failed to set up its root");
        return;
    }
    const int cards = static_cast<int>(state.range(0));
    long oneCardPeak = 0;
    long peak = 0;
    double seconds = 0;
    for (auto _ : state) {
        const Run one = RunZephra(root.Job(1));
        const Run job = RunZephra(root.Job(cards));
        if (!one.Ok || !job.Ok) {
            state.SkipWithError("zephra print failed");
            return;
        }
        oneCardPeak = std::max(oneCardPeak, one.PeakKilobytes);
        peak = std::max(peak, job.PeakKilobytes);
        seconds += job.Seconds;
        state.SetIterationTime(job.Seconds);
    }
    state.counters["cards_per_s"] =
        static_cast<double>(cards) * static_cast<double>(state.iterations()) / seconds;
    state.counters["peak_kb"] = static_cast<double>(peak);
    state.counters["peak_kb_1_card"] = static_cast<double>(oneCardPeak);
    state.counters["peak_vs_1_card"] = static_cast<double>(peak) / static_cast<double>(oneCardPeak);
}
BENCHMARK(PrintJob)->ArgName("cards")->Arg(1000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
