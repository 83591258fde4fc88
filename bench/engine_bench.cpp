// The engine's drawing services on a card page (1016 x 642, 24-bit and
// 1-bit), each against a plain memory baseline of the same bytes in the
// same run: a whitening fill against memset, a 24-bit copy against memcpy,
// a generic rop, a translated copy, an ellipse fill, a wide stroke, and a
// card's back design (508 x 321) stretched to the page and back.
#include "platform/engine/objects.h"
#include "win_ddi.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

using namespace zephra::engine;

namespace {

constexpr LONG kW = 1016, kH = 642;

struct Page {
    HSURF Handle;
    SURFOBJ* Obj;
    explicit Page(ULONG format, LONG w = kW, LONG h = kH) {
        Handle =
            reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{w, h}, 0, format, BMF_TOPDOWN, nullptr));
        Obj = EngLockSurface(Handle);
    }
    ~Page() {
        EngUnlockSurface(Obj);
        EngDeleteSurface(Handle);
    }
};

void BaselineMemset(benchmark::State& state) {
    Page p(BMF_24BPP);
    for (auto _ : state) {
        std::memset(p.Obj->pvBits, 0xFF, p.Obj->cjBits);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BaselineMemset);

// A white PATCOPY over the whole page, in the page's format.
void PatCopyFill(benchmark::State& state, ULONG format) {
    Page p(format);
    RECTL all{0, 0, kW, kH};
    BRUSHOBJ white{0xFFFFFF, nullptr, 0};
    for (auto _ : state) {
        EngBitBlt(p.Obj, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, &white,
                  nullptr, 0xF0F0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(PatCopyFill, 24, BMF_24BPP);
BENCHMARK_CAPTURE(PatCopyFill, 1, BMF_1BPP);

void BaselineMemcpy(benchmark::State& state) {
    Page a(BMF_24BPP), b(BMF_24BPP);
    for (auto _ : state) {
        std::memcpy(b.Obj->pvBits, a.Obj->pvBits, a.Obj->cjBits);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BaselineMemcpy);

void CopyBits24(benchmark::State& state) {
    Page a(BMF_24BPP), b(BMF_24BPP);
    RECTL all{0, 0, kW, kH};
    POINTL from{0, 0};
    for (auto _ : state) {
        EngCopyBits(b.Obj, a.Obj, nullptr, nullptr, &all, &from);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyBits24);

void SrcAnd24(benchmark::State& state) {
    Page a(BMF_24BPP), b(BMF_24BPP);
    RECTL all{0, 0, kW, kH};
    POINTL from{0, 0};
    for (auto _ : state) {
        EngBitBlt(b.Obj, a.Obj, nullptr, nullptr, nullptr, &all, &from, nullptr, nullptr, nullptr,
                  0x8888);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SrcAnd24);

void CopyBits8To24ThroughTable(benchmark::State& state) {
    Page a(BMF_8BPP), b(BMF_24BPP);
    std::vector<ULONG> grey(256);
    for (ULONG i = 0; i < 256; ++i) {
        grey[i] = i * 0x010101;
    }
    ColourXlate xl = ColourXlate::Table(grey);
    RECTL all{0, 0, kW, kH};
    POINTL from{0, 0};
    for (auto _ : state) {
        EngCopyBits(b.Obj, a.Obj, nullptr, xl.Get(), &all, &from);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyBits8To24ThroughTable);

void EllipseFill24(benchmark::State& state) {
    Page p(BMF_24BPP);
    Path path;
    path.AddEllipse(8, 8, kW - 8, kH - 8);
    BRUSHOBJ red{0xFF0000, nullptr, 0};
    for (auto _ : state) {
        EngFillPath(p.Obj, path.Get(), nullptr, &red, nullptr, R2_COPYPEN, FP_WINDINGMODE);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(EllipseFill24);

void WideStroke24(benchmark::State& state) {
    Page p(BMF_24BPP);
    Path path;
    path.AddEllipse(8, 8, kW - 8, kH - 8);
    BRUSHOBJ blue{0x0000FF, nullptr, 0};
    LINEATTRS la{};
    la.fl = LA_GEOMETRIC;
    la.elWidth.e = 12;
    la.iJoin = JOIN_ROUND;
    la.iEndCap = ENDCAP_ROUND;
    for (auto _ : state) {
        EngStrokePath(p.Obj, path.Get(), nullptr, nullptr, &blue, nullptr, &la, R2_COPYPEN);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(WideStroke24);

// A picture's bytes: smooth gradients with some noise, so that neighbouring
// pixels mostly differ.
void FillPicture(Page& p) {
    auto* bits = static_cast<uint8_t*>(p.Obj->pvBits);
    uint32_t seed = 12345;
    for (ULONG i = 0; i < p.Obj->cjBits; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bits[i] = static_cast<uint8_t>(i / 7 + (seed >> 28));
    }
}

// The back design onto the page and the page onto half of it, as a driver
// stretches card images, 24-bit to 24-bit.
void Stretch(benchmark::State& state, LONG sw, LONG sh, LONG dw, LONG dh, ULONG mode) {
    Page src(BMF_24BPP, sw, sh), dst(BMF_24BPP, dw, dh);
    FillPicture(src);
    ColourXlate xl = ColourXlate::Trivial(PAL_BGR, PAL_BGR);
    for (auto _ : state) {
        RECTL d{0, 0, dw, dh}, s{0, 0, sw, sh};
        EngStretchBlt(dst.Obj, src.Obj, nullptr, nullptr, xl.Get(), nullptr, nullptr, &d, &s,
                      nullptr, mode);
        benchmark::ClobberMemory();
    }
}

void StretchHalftone24Up2(benchmark::State& state) {
    Stretch(state, kW / 2, kH / 2, kW, kH, HALFTONE);
}
BENCHMARK(StretchHalftone24Up2);

void StretchHalftone24Down2(benchmark::State& state) {
    Stretch(state, kW, kH, kW / 2, kH / 2, HALFTONE);
}
BENCHMARK(StretchHalftone24Down2);

void StretchColorOnColor24Up2(benchmark::State& state) {
    Stretch(state, kW / 2, kH / 2, kW, kH, COLORONCOLOR);
}
BENCHMARK(StretchColorOnColor24Up2);

} // namespace

BENCHMARK_MAIN();
