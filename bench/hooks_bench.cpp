// The cost the bitmap hooks add to a card-sized copy: the black-and-white
// test of the whole source and, for a picture, the attempt at separating a
// one-colour logo. Each hook is measured against the engine's own copy of
// the same bitmap in the same run (the baseline); the line-art hook's two
// parts, the test and the copy into the black layer, are measured alone too.
#include "common/devmode.h"
#include "platform/engine/device.h"
#include "platform/engine/objects.h"
#include "render/core/black_routing.h"
#include "render/core/driver.h"
#include "render/device/pdev.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace zephra;

constexpr LONG kCx = 1016;
constexpr LONG kCy = 642;

// A device record with its page bitmaps and a started page.
struct Page {
    Page() {
        device.Magic = engine::kEngineDeviceMagic;
        std::vector<BYTE> dm(kFullDevmodeSize);
        SetDevmodeDefaults(reinterpret_cast<DEVMODEW*>(dm.data()), u"Zephra");
        GDIINFO caps{};
        DEVINFO info{};
        dhpdev = DrvEnablePDEV(reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, 0, nullptr,
                               sizeof caps, reinterpret_cast<ULONG*>(&caps), sizeof info, &info,
                               engine::HdevOf(&device), nullptr, nullptr);
        device.Pdev = dhpdev;
        DrvCompletePDEV(dhpdev, engine::HdevOf(&device));
        surface = DrvEnableSurface(dhpdev);
        colour = EngLockSurface(surface);
        CardPdev* pdev = PdevOf(dhpdev);
        pdev->BlackLayerActive = 1;
        std::memset(colour->pvBits, 0xFF, colour->cjBits);
        std::memset(pdev->BlackSurfObj->pvBits, 0xFF, pdev->BlackSurfObj->cjBits);
    }
    ~Page() {
        EngUnlockSurface(colour);
        DrvDisableSurface(dhpdev);
        DrvDisablePDEV(dhpdev);
    }
    engine::EngineDevice device{};
    DHPDEV dhpdev = nullptr;
    HSURF surface = nullptr;
    SURFOBJ* colour = nullptr;
};

// A card-sized source bitmap.
struct Source {
    explicit Source(bool lineArt) {
        handle = reinterpret_cast<HSURF>(
            EngCreateBitmap(SIZEL{kCx, kCy}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
        obj = EngLockSurface(handle);
        for (LONG y = 0; y < kCy; ++y) {
            BYTE* row = static_cast<BYTE*>(obj->pvScan0) + y * obj->lDelta;
            for (LONG x = 0; x < kCx; ++x) {
                const bool ink = ((x / 7 + y / 5) % 2) != 0;
                row[3 * x] = lineArt ? (ink ? 0 : 0xFF) : static_cast<BYTE>(x);
                row[3 * x + 1] = lineArt ? (ink ? 0 : 0xFF) : static_cast<BYTE>(y);
                row[3 * x + 2] = lineArt ? (ink ? 0 : 0xFF) : static_cast<BYTE>(x + y);
            }
        }
    }
    ~Source() {
        EngUnlockSurface(obj);
        EngDeleteSurface(handle);
    }
    HSURF handle;
    SURFOBJ* obj;
};

void Copy(benchmark::State& state, bool lineArt, bool throughHook) {
    Page page;
    Source source(lineArt);
    engine::ClipRegion clip;
    engine::ColourXlate xlate = engine::ColourXlate::Trivial();
    for (auto _ : state) {
        RECTL dest = {0, 0, kCx, kCy};
        POINTL org = {0, 0};
        const BOOL ok =
            throughHook
                ? DrvCopyBits(page.colour, source.obj, clip.Get(), xlate.Get(), &dest, &org)
                : EngCopyBits(page.colour, source.obj, clip.Get(), xlate.Get(), &dest, &org);
        benchmark::DoNotOptimize(ok);
    }
}

void BM_EngCopyBitsPhoto(benchmark::State& state) {
    Copy(state, false, false);
}
void BM_DrvCopyBitsPhoto(benchmark::State& state) {
    Copy(state, false, true);
}
void BM_EngCopyBitsLineArt(benchmark::State& state) {
    Copy(state, true, false);
}
void BM_DrvCopyBitsLineArt(benchmark::State& state) {
    Copy(state, true, true);
}

// The other half of the line-art hook: the engine's copy of the 24-bit
// source into the 1-bit black layer.
void BM_EngCopyBitsLineArtToBlack(benchmark::State& state) {
    Page page;
    Source source(true);
    engine::ClipRegion clip;
    engine::ColourXlate xlate = engine::ColourXlate::Trivial();
    SURFOBJ* black = PdevOf(page.dhpdev)->BlackSurfObj;
    for (auto _ : state) {
        RECTL dest = {0, 0, kCx, kCy};
        POINTL org = {0, 0};
        benchmark::DoNotOptimize(
            EngCopyBits(black, source.obj, clip.Get(), xlate.Get(), &dest, &org));
    }
}

// The test alone on line art, which must look at every pixel in mode 1.
void BM_BlackWhiteTest(benchmark::State& state) {
    Source source(true);
    engine::ColourXlate xlate = engine::ColourXlate::Trivial();
    const DWORD mode = static_cast<DWORD>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(IsBlackWhiteSource(source.obj, xlate.Get(), mode));
    }
}

BENCHMARK(BM_EngCopyBitsPhoto)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrvCopyBitsPhoto)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngCopyBitsLineArt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrvCopyBitsLineArt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngCopyBitsLineArtToBlack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlackWhiteTest)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
