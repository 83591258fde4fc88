// The blank test of a page: AllBytesEqual over a white 24-bit card page
// (1016 x 642 dots), against a plain byte loop as the baseline of the same
// run. Report the ratio of the two times.
#include "render/device/spool.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr size_t kPageBytes = 1016 * 642 * 3;

// What the blank test would cost written as the obvious loop.
bool ByteLoop(const BYTE* bytes, BYTE value, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != value) {
            return false;
        }
    }
    return true;
}

void BM_ByteLoopBaseline(benchmark::State& state) {
    std::vector<BYTE> page(kPageBytes, 0xFF);
    for (auto _ : state) {
        benchmark::DoNotOptimize(page.data());
        benchmark::DoNotOptimize(ByteLoop(page.data(), 0xFF, page.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ByteLoopBaseline);

void BM_AllBytesEqualWhitePage(benchmark::State& state) {
    std::vector<BYTE> page(kPageBytes, 0xFF);
    for (auto _ : state) {
        benchmark::DoNotOptimize(page.data());
        benchmark::DoNotOptimize(AllBytesEqual(page.data(), 0xFF, static_cast<DWORD>(page.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_AllBytesEqualWhitePage);

} // namespace

BENCHMARK_MAIN();
