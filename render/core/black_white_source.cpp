// The black-and-white test of a bitmap source: a bitmap that holds only
// black and white is line art (a barcode, a signature, black text made into
// an image) and may go to resin; anything with another colour is a picture.
// The whole source bitmap is examined, not only the part being copied, so
// one bitmap gets one answer however an application slices it.
#include "render/core/black_routing.h"

#include <cstring>

namespace {

// Low 16 bits of CompositeDetect.
constexpr DWORD kFullScan = 1;
constexpr DWORD kSampledScan = 2;

constexpr ULONG kBlack = 0x000000;
constexpr ULONG kWhite = 0xFFFFFF;

// The colour table indices that mean black and white in an indexed source.
struct Indices {
    ULONG Black;
    ULONG White;
};

// The translation's colour table, or NULL when it has none.
const ULONG* ColourTable(XLATEOBJ* pxlo) {
    const ULONG* table = nullptr;
    if ((pxlo->flXlate & XO_TABLE) != 0) {
        table = pxlo->pulXlate;
    }
    if (table == nullptr && pxlo->iSrcType == PAL_INDEXED) {
        table = XLATEOBJ_piVector(pxlo);
    }
    return table;
}

bool FindIndex(const ULONG* table, ULONG entries, ULONG colour, ULONG* index) {
    for (ULONG i = 0; i < entries; ++i) {
        if (table[i] == colour) {
            *index = i;
            return true;
        }
    }
    return false;
}

// Pixel x of a row is black or white. One function per format keeps the
// scanning loops free of a format switch.
//
// At 4 bits per pixel the unit tested is the byte holding pixel x: both of
// its pixels must be black or white. The low half of the last byte of an
// odd-width row is row padding, not a pixel, and is never looked at, so
// the answer does not depend on what the padding happens to hold.
bool Pixel4(const BYTE* row, LONG x, LONG cx, Indices ix) {
    const BYTE b = row[x / 2];
    const ULONG high = static_cast<ULONG>(b >> 4);
    if (high != ix.Black && high != ix.White) {
        return false;
    }
    if ((x | 1) >= cx) {
        return true;
    }
    const ULONG low = b & 0x0Fu;
    return low == ix.Black || low == ix.White;
}
bool Pixel8(const BYTE* row, LONG x, LONG, Indices ix) {
    const ULONG v = row[x];
    return v == ix.Black || v == ix.White;
}
bool Pixel16(const BYTE* row, LONG x, LONG, Indices) {
    const BYTE* p = row + 2 * static_cast<size_t>(x);
    const unsigned v = static_cast<unsigned>(p[0] | (p[1] << 8));
    // White in 5-5-5 with or without the top bit, so both 0x7FFF and 0xFFFF.
    return v == 0 || (v & 0x7FFFu) == 0x7FFFu;
}
bool Pixel24(const BYTE* row, LONG x, LONG, Indices) {
    const BYTE* p = row + 3 * static_cast<size_t>(x);
    return (p[0] == 0 && p[1] == 0 && p[2] == 0) || (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF);
}
bool Pixel32(const BYTE* row, LONG x, LONG, Indices) {
    const BYTE* p = row + 4 * static_cast<size_t>(x);
    const ULONG v = static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) |
                    (static_cast<ULONG>(p[2]) << 16) | (static_cast<ULONG>(p[3]) << 24);
    return v == kBlack || v == kWhite;
}

using PixelTest = bool (*)(const BYTE*, LONG, LONG, Indices);

// The pixel test is a template argument so that it is inlined into the
// loops: mode 1 looks at every pixel of large photos.

// Every pixel of every row. step is the number of pixels one test covers:
// 2 at 4 bits per pixel, where a test covers a whole byte.
//
// At 4 bits per pixel the last pixel of an odd-width row is examined too:
// stopping at cx/2 whole bytes would let a coloured pixel in the last
// column pass as line art and lose it from the dye panels.
template <PixelTest test, LONG step>
bool FullScanPasses(const BYTE* bits, size_t stride, LONG cx, LONG cy, Indices ix) {
    for (LONG y = 0; y < cy; ++y) {
        const BYTE* row = bits + static_cast<size_t>(y) * stride;
        for (LONG x = 0; x < cx; x += step) {
            if (!test(row, x, cx, ix)) {
                return false;
            }
        }
    }
    return true;
}

// Eight 24-bit pixels (24 bytes) at a time, for the full scan of photos:
// they pass when every byte is 0x00 or 0xFF and the three bytes of each
// pixel are equal. Loaded as three little-endian words a, b, c: pixel k
// holds bytes 3k..3k+2, so pixels 2 and 5 straddle the words.
inline ULONGLONG LoadWord(const BYTE* p) {
    ULONGLONG v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
bool EightPixels24(const BYTE* p) {
    const ULONGLONG a = LoadWord(p);
    const ULONGLONG b = LoadWord(p + 8);
    const ULONGLONG c = LoadWord(p + 16);
    // Any bit that differs from the one below it in the same byte.
    constexpr ULONGLONG kAboveBit0 = 0xFEFEFEFEFEFEFEFEull;
    const ULONGLONG mixedByte = ((a ^ (a << 1)) | (b ^ (b << 1)) | (c ^ (c << 1))) & kAboveBit0;
    // Byte i against byte i + 1 where both belong to one pixel: bytes
    // 0-1, 1-2, 3-4, 4-5, 6-7 of a; 1-2, 2-3, 4-5, 5-6 of b; 0-1, 2-3,
    // 3-4, 5-6, 6-7 of c; and the straddling pairs a7-b0 and b7-c0.
    const ULONGLONG unequal = ((a ^ (a >> 8)) & 0x00FF00FFFF00FFFFull) |
                              ((b ^ (b >> 8)) & 0x0000FFFF00FFFF00ull) |
                              ((c ^ (c >> 8)) & 0x00FFFF00FFFF00FFull) | (((a >> 56) ^ b) & 0xFF) |
                              (((b >> 56) ^ c) & 0xFF);
    return (mixedByte | unequal) == 0;
}

bool FullScan24Passes(const BYTE* bits, size_t stride, LONG cx, LONG cy) {
    for (LONG y = 0; y < cy; ++y) {
        const BYTE* row = bits + static_cast<size_t>(y) * stride;
        LONG x = 0;
        for (; x + 8 <= cx; x += 8) {
            if (!EightPixels24(row + 3 * static_cast<size_t>(x))) {
                return false;
            }
        }
        for (; x < cx; ++x) {
            if (!Pixel24(row, x, cx, Indices{})) {
                return false;
            }
        }
    }
    return true;
}

// One pixel per column along the line from the top-left corner towards the
// bottom-right one, stepping down a row whenever the line has gone down one.
template <PixelTest test>
bool SampledScanPasses(const BYTE* bits, size_t stride, LONG cx, LONG cy, Indices ix) {
    LONGLONG accumulator = 0;
    LONG y = 0;
    for (LONG x = 0; x < cx; ++x) {
        accumulator += cy;
        if (accumulator > cx) {
            accumulator -= cx;
            ++y;
        }
        if (y >= cy) {
            break;
        }
        if (!test(bits + static_cast<size_t>(y) * stride, x, cx, ix)) {
            return false;
        }
    }
    return true;
}

template <PixelTest test, LONG step = 1> bool ScanPasses(SURFOBJ* pso, DWORD mode, Indices ix) {
    if (mode != kFullScan && mode != kSampledScan) {
        return false;
    }
    // A surface without bits (a device surface) cannot be examined.
    const BYTE* bits = static_cast<const BYTE*>(pso->pvBits);
    if (bits == nullptr) {
        return false;
    }
    const LONG delta = pso->lDelta;
    const size_t stride =
        delta < 0 ? static_cast<size_t>(-static_cast<LONGLONG>(delta)) : static_cast<size_t>(delta);
    const LONG cx = pso->sizlBitmap.cx;
    const LONG cy = pso->sizlBitmap.cy;
    if (mode == kFullScan) {
        if constexpr (test == Pixel24) {
            return FullScan24Passes(bits, stride, cx, cy);
        }
        return FullScanPasses<test, step>(bits, stride, cx, cy, ix);
    }
    return SampledScanPasses<test>(bits, stride, cx, cy, ix);
}

template <PixelTest test, LONG step> bool IndexedPasses(SURFOBJ* pso, XLATEOBJ* pxlo, DWORD mode) {
    const ULONG* table = ColourTable(pxlo);
    if (table == nullptr || pxlo->cEntries < 1) {
        return false;
    }
    Indices ix{};
    if (!FindIndex(table, pxlo->cEntries, kBlack, &ix.Black) ||
        !FindIndex(table, pxlo->cEntries, kWhite, &ix.White)) {
        return false;
    }
    return ScanPasses<test, step>(pso, mode, ix);
}

bool MonoPasses(XLATEOBJ* pxlo) {
    const ULONG* table = ColourTable(pxlo);
    // Both entries must be there to be read.
    if (table == nullptr || pxlo->cEntries < 2) {
        return false;
    }
    return (table[0] == kBlack && table[1] == kWhite) || (table[0] == kWhite && table[1] == kBlack);
}

} // namespace

BOOL IsBlackWhiteSource(SURFOBJ* pso, XLATEOBJ* pxlo, DWORD compositeDetect) {
    if (pso == nullptr || pxlo == nullptr) {
        return FALSE;
    }
    if ((pxlo->flXlate & XO_TO_MONO) != 0) {
        return TRUE;
    }
    const DWORD mode = compositeDetect & 0xFFFF;
    switch (pso->iBitmapFormat) {
    case BMF_1BPP:
        return MonoPasses(pxlo);
    case BMF_4BPP:
        return IndexedPasses<Pixel4, 2>(pso, pxlo, mode);
    case BMF_8BPP:
        return IndexedPasses<Pixel8, 1>(pso, pxlo, mode);
    case BMF_16BPP:
        return ScanPasses<Pixel16>(pso, mode, Indices{});
    case BMF_24BPP:
        return ScanPasses<Pixel24>(pso, mode, Indices{});
    case BMF_32BPP:
        return ScanPasses<Pixel32>(pso, mode, Indices{});
    default:
        return FALSE;
    }
}
