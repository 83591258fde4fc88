// Moving black into the resin layer: pure black pixels, black on a plain
// background, and the three conversions of the whole colour page to black
// and white for the KR format. A black page bit 0 is resin, 1 is none.
#include "common/simd.h"
#include "render/device/pool.h"
#include "render/imaging/imaging_ops.h"
#include "render/imaging/luminance.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// The vector forms: AVX-512 with byte permutes, and the bit gathers of
// BMI2. Only called when ImagingSimd() has both.
#define ZEPHRA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")))
#endif

namespace {

// The 8 x 8 Bayer matrix, read as [8 * (x mod 8) + (y mod 8)].
constexpr BYTE kBayer[64] = {
    0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4,  36, 14, 46,
    6,  38, 60, 28, 52, 20, 62, 30, 54, 22, 3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27,
    49, 17, 57, 25, 15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21,
};

// Both pages must describe the same size and hold their rows.
bool PagesMatch(const BITMAPINFOHEADER* ci, const BYTE* cb, const BITMAPINFOHEADER* bi,
                const BYTE* bb) {
    return ci != nullptr && cb != nullptr && bi != nullptr && bb != nullptr &&
           ci->biBitCount == 24 && bi->biBitCount == 1 && ci->biWidth > 0 && ci->biHeight > 0 &&
           ci->biWidth == bi->biWidth && ci->biHeight == bi->biHeight;
}

LONG ColourStride(const BITMAPINFOHEADER* info) {
    return BitmapStride(info->biWidth, 24);
}
LONG BlackStride(const BITMAPINFOHEADER* info) {
    return BitmapStride(info->biWidth, 1);
}

inline void SetResin(BYTE* row, LONG x) {
    row[x >> 3] = static_cast<BYTE>(row[x >> 3] & ~(0x80u >> (x & 7)));
}

inline DWORD ColourValue(const BYTE* pixel) {
    return pixel[2] | (static_cast<DWORD>(pixel[1]) << 8) | (static_cast<DWORD>(pixel[0]) << 16);
}

inline bool IsBlack(const BYTE* pixel) {
    return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
}

// Classifies the window of one black pixel; FALSE when a second colour
// that is neither black nor neutral shows it lies inside a picture. The
// plain rule, pixel by pixel: used when the running counts below have no
// memory.
bool ScanWindow(const BYTE* bits, LONG stride, LONG width, LONG height, LONG x, LONG y, LONG r,
                DWORD neutral, DWORD* other) {
    const LONG dyFrom = -r > -y ? -r : -y;
    const LONG dyTo = (r < height - y ? r : height - y) - 1;
    const LONG dxFrom = -r > -x ? -r : -x;
    const LONG dxTo = (r < width - x ? r : width - x) - 1;
    DWORD found = neutral;
    LONG nNeutral = 0;
    LONG nOther = 0;
    for (LONG dy = dyFrom; dy <= dyTo; ++dy) {
        const BYTE* row = bits + static_cast<ptrdiff_t>(y + dy) * stride;
        for (LONG dx = dxFrom; dx <= dxTo; ++dx) {
            const DWORD u = ColourValue(row + static_cast<ptrdiff_t>(x + dx) * 3);
            if (u == 0) {
                if (neutral == 0) {
                    ++nNeutral;
                }
            } else if (u == neutral) {
                ++nNeutral;
            } else if (u == found && found != neutral) {
                ++nOther;
            } else if (found == neutral) {
                found = u;
                ++nOther;
            } else {
                return false;
            }
        }
    }
    *other = nOther > nNeutral ? found : neutral;
    return true;
}

// The rule depends only on what the window holds, not on the order it is
// scanned in: the count of neutral pixels (black ones too when the neutral
// colour is black), and the pixels of any other colour, which must all be
// one colour. Those are counted, not scanned: per column over the window's
// rows, and across the window's columns as it moves along a row, so that
// the cost of a black pixel no longer grows with the window. The other
// colours of a window are all one colour exactly when n * sum(u^2) =
// (sum u)^2 (equality in Cauchy-Schwarz).
__extension__ typedef unsigned __int128 Wide; // the compilers' 128-bit integer
struct WindowCounts {
    ULONGLONG Neutral;
    ULONGLONG Other;
    ULONGLONG Sum;
    Wide Squares;
};

// One column's pixels over the window's rows. Page columns are far shorter
// than 2^16 pixels, so the squares of one column fit 64 bits.
struct ColumnCounts {
    DWORD Neutral;
    DWORD Other;
    ULONGLONG Sum;
    ULONGLONG Squares;
};
constexpr LONG kMaxCountedHeight = 0xFFFF;

template <int kSign> inline void CountPixel(ColumnCounts* c, DWORD u, DWORD neutral) {
    if (u == neutral || (u == 0 && neutral == 0)) {
        c->Neutral += static_cast<DWORD>(kSign);
    } else if (u != 0) {
        const ULONGLONG v = u;
        c->Other += static_cast<DWORD>(kSign);
        c->Sum += static_cast<ULONGLONG>(kSign) * v;
        c->Squares += static_cast<ULONGLONG>(kSign) * v * v;
    }
}

template <int kSign> void CountRow(ColumnCounts* columns, const BYTE* row, LONG width, DWORD n) {
    for (LONG x = 0; x < width; ++x) {
        CountPixel<kSign>(columns + x, ColourValue(row + 3 * x), n);
    }
}

template <int kSign> inline void CountColumn(WindowCounts* w, const ColumnCounts& c) {
    if constexpr (kSign > 0) {
        w->Neutral += c.Neutral;
        w->Other += c.Other;
        w->Sum += c.Sum;
        w->Squares += c.Squares;
    } else {
        w->Neutral -= c.Neutral;
        w->Other -= c.Other;
        w->Sum -= c.Sum;
        w->Squares -= c.Squares;
    }
}

// The fill of a black pixel whose window holds w; FALSE when it lies
// inside a picture.
inline bool WindowFill(const WindowCounts& w, DWORD neutral, DWORD* fill) {
    if (w.Other == 0) {
        *fill = neutral;
        return true;
    }
    if (static_cast<Wide>(w.Other) * w.Squares != static_cast<Wide>(w.Sum) * w.Sum) {
        return false;
    }
    *fill = w.Other > w.Neutral ? static_cast<DWORD>(w.Sum / w.Other) : neutral;
    return true;
}

bool RowHasBlack(const BYTE* row, LONG width) {
    for (LONG x = 0; x < width; ++x) {
        if (IsBlack(row + 3 * x)) {
            return true;
        }
    }
    return false;
}

inline void TakeFill(BYTE* p, DWORD fill) {
    p[2] = static_cast<BYTE>(fill & 0xFF);
    p[1] = static_cast<BYTE>((fill >> 8) & 0xFF);
    p[0] = static_cast<BYTE>((fill >> 16) & 0xFF);
}

// The pixel by pixel form, for when there is no memory for the counts.
void AnalyseByScanning(BYTE* cb, LONG width, LONG height, LONG cs, BYTE* bb, LONG bs, LONG r,
                       DWORD neutral) {
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = cb + static_cast<ptrdiff_t>(y) * cs;
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = row + x * 3;
            DWORD fill = 0;
            if (IsBlack(p) && ScanWindow(cb, cs, width, height, x, y, r, neutral, &fill)) {
                SetResin(bb + static_cast<ptrdiff_t>(y) * bs, x);
                TakeFill(p, fill);
            }
        }
    }
}

// The window's rows of row y are rows [y - r, y + r) of the page; the
// columns of pixel x are [x - r, x + r). Both move only forward, so the
// column counts follow the rows (only for rows that have black pixels:
// a move by more rows than the window holds counts it afresh), and the
// window's counts follow the columns along the row. A pixel that becomes
// resin takes its fill at once, as the plain rule's later windows see it.
void AnalyseByCounting(BYTE* cb, LONG width, LONG height, LONG cs, BYTE* bb, LONG bs, LONG r,
                       DWORD neutral, ColumnCounts* columns) {
    std::memset(columns, 0, sizeof(ColumnCounts) * static_cast<size_t>(width));
    LONG top = 0; // the rows counted: [top, bottom)
    LONG bottom = 0;
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = cb + static_cast<ptrdiff_t>(y) * cs;
        if (!RowHasBlack(row, width)) {
            continue;
        }
        const LONG from = y - r > 0 ? y - r : 0;
        const LONG to = y + r < height ? y + r : height;
        if (from >= bottom || (from - top) + (to - bottom) > to - from) {
            std::memset(columns, 0, sizeof(ColumnCounts) * static_cast<size_t>(width));
            top = bottom = from;
        }
        for (; top < from; ++top) {
            CountRow<-1>(columns, cb + static_cast<ptrdiff_t>(top) * cs, width, neutral);
        }
        for (; bottom < to; ++bottom) {
            CountRow<1>(columns, cb + static_cast<ptrdiff_t>(bottom) * cs, width, neutral);
        }
        const bool rowCounted = y >= top && y < bottom;
        WindowCounts w = {0, 0, 0, 0};
        LONG left = 0; // the columns counted: [left, right)
        LONG right = 0;
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = row + x * 3;
            if (!IsBlack(p)) {
                continue;
            }
            const LONG first = x - r > 0 ? x - r : 0;
            const LONG end = x + r < width ? x + r : width;
            if (first >= right) {
                w = {0, 0, 0, 0};
                left = right = first;
            }
            for (; left < first; ++left) {
                CountColumn<-1>(&w, columns[left]);
            }
            for (; right < end; ++right) {
                CountColumn<1>(&w, columns[right]);
            }
            DWORD fill = 0;
            if (!WindowFill(w, neutral, &fill)) {
                continue;
            }
            SetResin(bb + static_cast<ptrdiff_t>(y) * bs, x);
            TakeFill(p, fill);
            if (rowCounted) {
                // The pixel was counted as black; it is now its fill.
                ColumnCounts& c = columns[x];
                const ColumnCounts before = c;
                CountPixel<-1>(&c, 0, neutral);
                CountPixel<1>(&c, fill & 0xFFFFFF, neutral); // as the page now holds it
                if (x >= left && x < right) {
                    CountColumn<-1>(&w, before);
                    CountColumn<1>(&w, c);
                }
            }
        }
    }
}

// ------------------------------------------------------------ pure black
// Pixels [from, to) of a row, one by one: a black pixel becomes resin, and
// the colour underneath continues the last colour before the run of black,
// or paper white at the row's start.
inline void ExtractPixels(BYTE* row, BYTE* black, LONG from, LONG to) {
    for (LONG x = from; x < to; ++x) {
        BYTE* p = row + 3 * x;
        if (!IsBlack(p)) {
            continue;
        }
        SetResin(black, x);
        if (x == 0) {
            p[0] = p[1] = p[2] = 0xFF;
        } else {
            std::memcpy(p, p - 3, 3);
        }
    }
}

// The high bit of each byte of v that is 0 (and maybe of bytes above one
// that is): nonzero exactly when v has a zero byte.
inline ULONGLONG ZeroBytes(ULONGLONG v) {
    return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
}

// Eight pixels are 24 bytes: where none of them is 0 no pixel is black,
// and most of a page is passed over so.
void ExtractRow(BYTE* row, BYTE* black, LONG width) {
    LONG x = 0;
    for (; x + 8 <= width; x += 8) {
        ULONGLONG words[3];
        std::memcpy(words, row + 3 * x, sizeof words);
        if ((ZeroBytes(words[0]) | ZeroBytes(words[1]) | ZeroBytes(words[2])) != 0) {
            ExtractPixels(row, black, x, x + 8);
        }
    }
    ExtractPixels(row, black, x, width);
}

// Reverses the bits of every byte: pixel bits come first-least-significant
// from the vector compares, the black page holds them first-most.
inline ULONGLONG ReverseBitsOfBytes(ULONGLONG v) {
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    return ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// The mask of the first n bytes (n <= 64).
inline ULONGLONG ByteMask(LONG n) {
    return n >= 64 ? ~0ull : n <= 0 ? 0 : (1ull << n) - 1;
}

#if defined(__x86_64__)
// Bit i set when pixel i of the n (1..64) at p is black; nothing past the
// n pixels is read.
ZEPHRA_AVX512 inline ULONGLONG BlackPixels(const BYTE* p, LONG n) {
    const LONG bytes = 3 * n;
    const ULONGLONG k0 = ByteMask(bytes);
    const ULONGLONG k1 = ByteMask(bytes - 64);
    const ULONGLONG k2 = ByteMask(bytes - 128);
    const __m512i v0 = _mm512_maskz_loadu_epi8(k0, p);
    const __m512i v1 = _mm512_maskz_loadu_epi8(k1, p + 64);
    const __m512i v2 = _mm512_maskz_loadu_epi8(k2, p + 128);
    // The zero bytes, 192 bits; a pixel is black where its three are.
    const ULONGLONG b0 = _mm512_testn_epi8_mask(v0, v0) & k0;
    const ULONGLONG b1 = _mm512_testn_epi8_mask(v1, v1) & k1;
    const ULONGLONG b2 = _mm512_testn_epi8_mask(v2, v2) & k2;
    const ULONGLONG a0 = b0 & ((b0 >> 1) | (b1 << 63)) & ((b0 >> 2) | (b1 << 62));
    const ULONGLONG a1 = b1 & ((b1 >> 1) | (b2 << 63)) & ((b1 >> 2) | (b2 << 62));
    const ULONGLONG a2 = b2 & (b2 >> 1) & (b2 >> 2);
    // Pixel i is bit 3i: pixels 0-21 in the first word, 22-42 from bit 2
    // of the second, 43-63 from bit 1 of the third.
    return _pext_u64(a0, 0x9249249249249249ull) | (_pext_u64(a1, 0x4924924924924924ull) << 22) |
           (_pext_u64(a2, 0x2492492492492492ull) << 43);
}

// ExtractRow 64 pixels at a time: the resin bits of a block at once, the
// colours run by run.
ZEPHRA_AVX512 void ExtractRowAvx512(BYTE* row, BYTE* black, LONG width) {
    for (LONG x = 0; x < width; x += 64) {
        const LONG n = width - x < 64 ? width - x : 64;
        ULONGLONG pixels = BlackPixels(row + 3 * x, n);
        if (pixels == 0) {
            continue;
        }
        const size_t bytes = static_cast<size_t>(n + 7) / 8;
        ULONGLONG bits = 0;
        std::memcpy(&bits, black + x / 8, bytes);
        bits &= ~ReverseBitsOfBytes(pixels);
        std::memcpy(black + x / 8, &bits, bytes);
        while (pixels != 0) {
            const int i = __builtin_ctzll(pixels);
            const ULONGLONG after = ~(pixels >> i);
            const int run = after == 0 ? 64 - i : __builtin_ctzll(after);
            BYTE* p = row + 3 * (x + i);
            BYTE under[3] = {0xFF, 0xFF, 0xFF};
            if (x + i != 0) {
                std::memcpy(under, p - 3, 3);
            }
            for (int k = 0; k < run; ++k) {
                std::memcpy(p + 3 * k, under, 3);
            }
            pixels = i + run >= 64 ? 0 : pixels & (~0ull << (i + run));
        }
    }
}
#endif

// ------------------------------------------------------------ line art, ordered
// Both conversions compare Lk = floor(s / 100), s = 30 B + 59 G + 11 R, with
// a threshold t; Lk > t is s >= 100 (t + 1), so the division goes.
constexpr WORD kLineArtSum = 12900; // Lk > 128
// Lk == 255 or Lk / 4 > m: s >= 400 (m + 1), or s == 25500 for white,
// which is the largest sum and above every threshold but m = 63's.
constexpr WORD OrderedSum(BYTE m) {
    const unsigned s = 400u * (m + 1u);
    return static_cast<WORD>(s < 25500 ? s : 25500);
}

inline unsigned WeightedSum(const BYTE* p) {
    return 30u * p[0] + 59u * p[1] + 11u * p[2];
}

// One row of bits, pixel x none where its sum reaches thresholds[x mod 8];
// the last byte's unused bits 0.
void ThresholdRow(const BYTE* row, LONG width, const WORD* thresholds, BYTE* out) {
    LONG x = 0;
    for (; x + 8 <= width; x += 8) {
        const BYTE* p = row + 3 * x;
        unsigned bits = 0;
        for (int j = 0; j < 8; ++j) {
            bits = (bits << 1) | (WeightedSum(p + 3 * j) >= thresholds[j] ? 1u : 0u);
        }
        out[x >> 3] = static_cast<BYTE>(bits);
    }
    if (x < width) {
        unsigned bits = 0;
        for (int j = 0; j < 8; ++j) {
            const bool none = x + j < width && WeightedSum(row + 3 * (x + j)) >= thresholds[j];
            bits = (bits << 1) | (none ? 1u : 0u);
        }
        out[x >> 3] = static_cast<BYTE>(bits);
    }
}

#if defined(__x86_64__)
// Lane k of a 32-pixel block holds pixel 8 (k / 8) + 7 - k mod 8, so that
// the compare's mask bits are already the page's bytes.
constexpr int BlockPixel(int k) {
    return (k & ~7) | (7 - (k & 7));
}
struct ByteIndex {
    BYTE Value[64];
};
// Blue and green of each lane's pixel as a word, and red beside a byte
// weighed 0.
constexpr ByteIndex MakeChannelIndex(bool red) {
    ByteIndex t{};
    for (int k = 0; k < 32; ++k) {
        const int p = 3 * BlockPixel(k);
        t.Value[2 * k] = static_cast<BYTE>(red ? p + 2 : p);
        t.Value[2 * k + 1] = static_cast<BYTE>(red ? p + 2 : p + 1);
    }
    return t;
}
constexpr ByteIndex kBlueGreenIndex = MakeChannelIndex(false);
constexpr ByteIndex kRedIndex = MakeChannelIndex(true);

// The weighted sums of 32 pixels (96 bytes, the first in lo) as words in
// the lanes' order.
ZEPHRA_AVX512 inline __m512i WeightedSums(__m512i lo, __m512i hi) {
    const __m512i bg = _mm512_permutex2var_epi8(lo, _mm512_loadu_si512(kBlueGreenIndex.Value), hi);
    const __m512i r = _mm512_permutex2var_epi8(lo, _mm512_loadu_si512(kRedIndex.Value), hi);
    return _mm512_add_epi16(_mm512_maddubs_epi16(bg, _mm512_set1_epi16((59 << 8) | 30)),
                            _mm512_maddubs_epi16(r, _mm512_set1_epi16(11)));
}

// The 96 bytes of the n (1..32) pixels at p, nothing past them read.
ZEPHRA_AVX512 inline void LoadBlock(const BYTE* p, LONG n, __m512i* lo, __m512i* hi) {
    if (n == 32) {
        *lo = _mm512_loadu_si512(p);
        *hi = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64)));
        return;
    }
    *lo = _mm512_maskz_loadu_epi8(ByteMask(3 * n), p);
    *hi = _mm512_maskz_loadu_epi8(ByteMask(3 * n - 64), p + 64);
}

ZEPHRA_AVX512 void ThresholdRowAvx512(const BYTE* row, LONG width, const WORD* thresholds,
                                      BYTE* out) {
    alignas(64) WORD lanes[32];
    for (int k = 0; k < 32; ++k) {
        lanes[k] = thresholds[7 - (k & 7)];
    }
    const __m512i t = _mm512_load_si512(lanes);
    for (LONG x = 0; x < width; x += 32) {
        const LONG n = width - x < 32 ? width - x : 32;
        __m512i lo;
        __m512i hi;
        LoadBlock(row + 3 * x, n, &lo, &hi);
        // Lanes past the row hold sum 0, below every threshold: bits 0.
        const __mmask32 none = _mm512_cmpge_epu16_mask(WeightedSums(lo, hi), t);
        std::memcpy(out + x / 8, &none, static_cast<size_t>(n + 7) / 8);
    }
}
#endif

// Every row of the black page from its row of sums and the thresholds
// thresholdsOf(y) gives (8 of them, by column mod 8).
template <typename RowThresholds>
void ThresholdPage(const BITMAPINFOHEADER* ci, const BYTE* cb, const BITMAPINFOHEADER* bi, BYTE* bb,
                   RowThresholds thresholdsOf) {
    const LONG cs = ColourStride(ci);
    const LONG bs = BlackStride(bi);
#if defined(__x86_64__)
    const bool vector = ImagingSimd().Avx512;
#endif
    for (LONG y = 0; y < ci->biHeight; ++y) {
        const BYTE* row = cb + static_cast<ptrdiff_t>(y) * cs;
        BYTE* out = bb + static_cast<ptrdiff_t>(y) * bs;
#if defined(__x86_64__)
        if (vector) {
            ThresholdRowAvx512(row, ci->biWidth, thresholdsOf(y), out);
            continue;
        }
#endif
        ThresholdRow(row, ci->biWidth, thresholdsOf(y), out);
    }
}

} // namespace

void ExtractPureBlack(const BITMAPINFOHEADER* ci, BYTE* cb, const BITMAPINFOHEADER* bi, BYTE* bb) {
    if (!PagesMatch(ci, cb, bi, bb)) {
        return;
    }
    const LONG cs = ColourStride(ci);
    const LONG bs = BlackStride(bi);
#if defined(__x86_64__)
    const bool vector = ImagingSimd().Avx512 && ImagingSimd().Bmi2;
#endif
    for (LONG y = 0; y < ci->biHeight; ++y) {
        BYTE* row = cb + static_cast<ptrdiff_t>(y) * cs;
        BYTE* black = bb + static_cast<ptrdiff_t>(y) * bs;
#if defined(__x86_64__)
        if (vector) {
            ExtractRowAvx512(row, black, ci->biWidth);
            continue;
        }
#endif
        ExtractRow(row, black, ci->biWidth);
    }
}

void AnalyseCompositeBlack(BYTE* cb, const BITMAPINFOHEADER* ci, BYTE* bb,
                           const BITMAPINFOHEADER* bi, DWORD ratio, DWORD neutral) {
    if (!PagesMatch(ci, cb, bi, bb)) {
        return;
    }
    const LONG width = ci->biWidth;
    const LONG height = ci->biHeight;
    // The window is clipped to the page: any ratio beyond the page's larger
    // side is the whole page.
    const LONG side = width > height ? width : height;
    const LONG r = ratio > static_cast<DWORD>(side) ? side : static_cast<LONG>(ratio);
    const LONG cs = ColourStride(ci);
    const LONG bs = BlackStride(bi);
    auto* columns = height <= kMaxCountedHeight
                        ? static_cast<ColumnCounts*>(PoolAlloc(
                              static_cast<ULONG>(sizeof(ColumnCounts)) * static_cast<ULONG>(width)))
                        : nullptr;
    if (columns == nullptr) {
        AnalyseByScanning(cb, width, height, cs, bb, bs, r, neutral);
        return;
    }
    AnalyseByCounting(cb, width, height, cs, bb, bs, r, neutral, columns);
    PoolFree(columns);
}

BOOL ConvertLineArt(const BITMAPINFOHEADER* ci, const BYTE* cb, const BITMAPINFOHEADER* bi,
                    BYTE* bb) {
    if (!PagesMatch(ci, cb, bi, bb)) {
        return 1;
    }
    const WORD thresholds[8] = {kLineArtSum, kLineArtSum, kLineArtSum, kLineArtSum,
                                kLineArtSum, kLineArtSum, kLineArtSum, kLineArtSum};
    ThresholdPage(ci, cb, bi, bb, [&thresholds](LONG) { return thresholds; });
    return 1;
}

BOOL ConvertOrderedDither(const BITMAPINFOHEADER* ci, const BYTE* cb, const BITMAPINFOHEADER* bi,
                          BYTE* bb) {
    if (!PagesMatch(ci, cb, bi, bb)) {
        return 1;
    }
    // The least weighted sum that prints no resin, by row (mod 8) and
    // column (mod 8).
    WORD thresholds[8][8];
    for (int b = 0; b < 8; ++b) {
        for (int a = 0; a < 8; ++a) {
            thresholds[b][a] = OrderedSum(kBayer[8 * a + b]);
        }
    }
    ThresholdPage(ci, cb, bi, bb, [&thresholds](LONG y) { return thresholds[y & 7]; });
    return 1;
}

namespace {

// The diffusion works on a pixel's value before it is limited to 0..255:
// the value plus the share of the pixel before it, -56..311. Every share a
// pixel hands out depends only on that value, so it is looked up instead of
// computed, and the row's serial chain is one lookup and one add per pixel.
constexpr int kValueBias = 56;
constexpr int kValueSpan = 256 + 2 * kValueBias;

// All the tables of the row loop in one block, so that one base register
// reaches every one of them: the loop is short of registers, and a table
// address reloaded for each pixel is an instruction more on every pixel.
struct DiffusionTables {
    signed char Ahead[kValueSpan];    // 7e / 16, to the next pixel of the row
    signed char Below[kValueSpan];    // 5e / 16, below
    signed char Behind[kValueSpan];   // 3e / 16, below the pixel before
    signed char Diagonal[kValueSpan]; // e / 16, below the next pixel
    BYTE White[kValueSpan];           // 1 where the limited value is above 128
    BYTE Limit[kValueSpan];           // a cell plus a share, limited to 0..255
    Weighted Times30;
    Weighted Times59;
    Weighted Times11;
};

// e is the limited value v, less 255 when v is above 128. Every share is
// truncated toward zero, so that a small error dies out: with shares
// rounded toward minus infinity an error of -1 over white paper is handed
// on for ever, grows where it meets the faint edges of a drawing, and
// prints resin dots in white areas far from anything drawn.
constexpr DiffusionTables MakeDiffusionTables() {
    DiffusionTables t = {{}, {}, {}, {}, {}, {}, kTimes30, kTimes59, kTimes11};
    for (int i = 0; i < kValueSpan; ++i) {
        const int s = i - kValueBias;
        const int v = s < 0 ? 0 : (s > 255 ? 255 : s);
        const int e = v > 128 ? v - 255 : v;
        t.Ahead[i] = static_cast<signed char>((7 * e) / 16);
        t.Below[i] = static_cast<signed char>((5 * e) / 16);
        t.Behind[i] = static_cast<signed char>((3 * e) / 16);
        t.Diagonal[i] = static_cast<signed char>(e / 16);
        t.White[i] = v > 128 ? 1 : 0;
        t.Limit[i] = static_cast<BYTE>(v);
    }
    return t;
}
constexpr DiffusionTables kDiffusion = MakeDiffusionTables();

// Luminance as Luminance gives it, from the diffusion's own tables.
inline ptrdiff_t DiffusionLuminance(const BYTE* pixel) {
    const DiffusionTables& t = kDiffusion;
    const DWORD sum =
        t.Times30.Value[pixel[0]] + t.Times59.Value[pixel[1]] + t.Times11.Value[pixel[2]];
    return static_cast<ptrdiff_t>(sum >> kHundredthShift);
}

// The state carried along a row: the pixel's own value (not yet limited),
// the cell below it and the one behind that.
struct DiffusionState {
    ptrdiff_t Value;
    ptrdiff_t Below;
    ptrdiff_t Behind;
};

// One pixel of a row. kFirst: no cell behind it yet; kLast: no pixel after
// it, so the cell below it is written at once; kBelow: there is a next row
// (else its cells get values nobody reads). Each share is added to its
// neighbour and limited to 0..255 at once, in the order the pixel hands
// them out. The pixel's bit is kept as a byte and packed once the row is
// done.
//
// A cell of the next row is first met as the cell ahead and below, and its
// luminance is taken from the page (below) right then: the row's serial
// chain leaves the loads and adds of that room, where a pass of its own
// over the row would add them to the chain's time.
template <int Step, bool kFirst, bool kLast, bool kBelow>
inline void DiffusePixel(const BYTE* cur, const BYTE* below, BYTE* next, BYTE* white, LONG x,
                         DiffusionState& d) {
    const DiffusionTables& t = kDiffusion;
    const ptrdiff_t s = d.Value + kValueBias;
    const BYTE* limit = t.Limit + kValueBias;
    // The cells ahead are read before the cell behind is written, so that
    // no read waits on that write.
    const ptrdiff_t aheadBelow = kLast || !kBelow ? 0 : DiffusionLuminance(below + 3 * (x + Step));
    const ptrdiff_t aheadValue = kLast ? 0 : cur[x + Step];
    white[x] = t.White[s];
    d.Below = limit[d.Below + t.Below[s]];
    if constexpr (!kFirst) {
        next[x - Step] = limit[d.Behind + t.Behind[s]];
    }
    if constexpr (kLast) {
        next[x] = static_cast<BYTE>(d.Below);
    } else {
        d.Value = aheadValue + t.Ahead[s];
        d.Behind = d.Below;
        d.Below = limit[aheadBelow + t.Diagonal[s]];
    }
}

// DiffusePixel for a pixel of exactly 255 (not the row's first or last):
// its error is 0, so it hands out nothing and its neighbours keep their
// values. Over white paper, where the mended shares let every error die
// out, this is most pixels, and their chain is a load instead of a table
// look-up and an add.
template <int Step, bool kBelow>
inline void WhitePixel(const BYTE* cur, const BYTE* below, BYTE* next, BYTE* white, LONG x,
                       DiffusionState& d) {
    white[x] = 1;
    next[x - Step] = static_cast<BYTE>(d.Behind);
    d.Behind = d.Below;
    d.Value = cur[x + Step];
    d.Below = kBelow ? DiffusionLuminance(below + 3 * (x + Step)) : 0;
}

// One row of the serpentine diffusion into its bytes of whites; a cell of
// the next row is written once it has its last share. below is the page
// row of the next row's luminance, not read without kBelow.
template <int Step, bool kBelow>
void DiffuseRow(const BYTE* cur, const BYTE* below, BYTE* next, BYTE* white, LONG width) {
    const LONG first = Step > 0 ? 0 : width - 1;
    const LONG last = Step > 0 ? width - 1 : 0;
    DiffusionState d = {cur[first], kBelow ? DiffusionLuminance(below + 3 * first) : 0, 0};
    if (width == 1) {
        DiffusePixel<Step, true, true, kBelow>(cur, below, next, white, first, d);
        return;
    }
    DiffusePixel<Step, true, false, kBelow>(cur, below, next, white, first, d);
    for (LONG x = first + Step; x != last; x += Step) {
        if (d.Value == 255) {
            WhitePixel<Step, kBelow>(cur, below, next, white, x, d);
        } else {
            DiffusePixel<Step, false, false, kBelow>(cur, below, next, white, x, d);
        }
    }
    DiffusePixel<Step, false, true, kBelow>(cur, below, next, white, last, d);
}

template <int Step>
void DiffuseRow(const BYTE* cur, const BYTE* below, BYTE* next, BYTE* white, LONG width) {
    if (below != nullptr) {
        DiffuseRow<Step, true>(cur, below, next, white, width);
    } else {
        DiffuseRow<Step, false>(cur, below, next, white, width);
    }
}

// Eight bytes of 0 or 1 as the bits of one byte, the first most
// significant: each byte's bit lands on its own place of the top byte of
// the product, with no carries between them.
inline BYTE PackEight(const BYTE* bytes) {
    ULONGLONG x;
    std::memcpy(&x, bytes, sizeof x);
    return static_cast<BYTE>((x * 0x8040201008040201ull) >> 56);
}

} // namespace

BOOL ConvertDispersion(const BITMAPINFOHEADER* ci, const BYTE* cb, const BITMAPINFOHEADER* bi,
                       BYTE* bb) {
    if (!PagesMatch(ci, cb, bi, bb)) {
        return 1;
    }
    const LONG width = ci->biWidth;
    const LONG height = ci->biHeight;
    const LONG cs = ColourStride(ci);
    const LONG bs = BlackStride(bi);
    // Two rows of luminance (the row being diffused and the next one taking
    // its shares) and the row's whites, padded to whole bytes of eight.
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    auto* work = static_cast<BYTE*>(
        PoolAlloc(static_cast<ULONG>(width) * 2 + static_cast<ULONG>(rowBytes) * 8));
    if (work == nullptr) {
        return 0;
    }
    BYTE* cur = work;
    BYTE* next = work + width;
    BYTE* white = work + 2 * static_cast<ptrdiff_t>(width);
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "whites are packed 8 at a time");
    for (LONG x = 0; x < width; ++x) {
        next[x] = static_cast<BYTE>(ConversionLuminance(cb + x * 3));
    }
    for (LONG y = 0; y < height; ++y) {
        BYTE* t = cur;
        cur = next;
        next = t;
        const BYTE* below = y + 1 < height ? cb + static_cast<ptrdiff_t>(y + 1) * cs : nullptr;
        // Odd rows run left to right, even rows right to left.
        if ((y & 1) != 0) {
            DiffuseRow<1>(cur, below, next, white, width);
        } else {
            DiffuseRow<-1>(cur, below, next, white, width);
        }
        BYTE* out = bb + static_cast<ptrdiff_t>(y) * bs;
        for (size_t i = 0; i < rowBytes; ++i) {
            out[i] = PackEight(white + 8 * i);
        }
    }
    PoolFree(work);
    return 1;
}
