// Moving black into the resin layer: pure black pixels, black on a plain
// background, and the three conversions of the whole colour page to black
// and white for the KR format. A black page bit 0 is resin, 1 is none.
#include "common/simd.h"
#include "common/vector_code.h"
#include "render/device/pool.h"
#include "render/imaging/imaging_ops.h"
#include "render/imaging/luminance.h"

#include <cstring>

namespace {

// The vector forms (AVX-512 with byte permutes, and the bit gathers of
// BMI2) are compiled for both units, so they run only where both are.
bool VectorForms() {
    const SimdUnits& u = ImagingSimd();
    return u.Avx512 && u.Bmi2;
}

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

// ------------------------------------------------------------ pure black
// Pixels [from, to) of a row, one by one: a black pixel becomes resin, and
// the colour underneath continues the last colour before the run of black,
// or paper white at the row's start. Mirrored, the row is walked from its
// right end and the colour carried from the right, which is the plain walk
// of the row as the 180-degree turn lays it out; pixels are then taken from
// to - 1 down.
template <bool kMirrored>
inline void ExtractPixels(BYTE* row, BYTE* black, LONG from, LONG to, LONG width) {
    for (LONG i = from; i < to; ++i) {
        const LONG x = kMirrored ? to - 1 - (i - from) : i;
        BYTE* p = row + 3 * x;
        if (!IsBlack(p)) {
            continue;
        }
        SetResin(black, x);
        if (x == (kMirrored ? width - 1 : 0)) {
            p[0] = p[1] = p[2] = 0xFF;
        } else {
            std::memcpy(p, kMirrored ? p + 3 : p - 3, 3);
        }
    }
}

// The high bit of each byte of v that is 0 (and maybe of bytes above one
// that is): nonzero exactly when v has a zero byte.
inline ULONGLONG ZeroBytes(ULONGLONG v) {
    return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
}

// Eight pixels are 24 bytes: where none of them is 0 no pixel is black.
inline bool EightHaveZero(const BYTE* p) {
    ULONGLONG words[3];
    std::memcpy(words, p, sizeof words);
    return (ZeroBytes(words[0]) | ZeroBytes(words[1]) | ZeroBytes(words[2])) != 0;
}

// The same for 64 pixels (192 bytes) at once, by their least byte: the
// compilers make that the baseline vector unit's byte minimum, and most of a
// page is passed over so, 64 pixels a branch.
inline bool BlockHasZero(const BYTE* p) {
    BYTE least = 0xFF;
    for (int i = 0; i < 192; ++i) {
        least = p[i] < least ? p[i] : least;
    }
    return least == 0;
}

// The blocks of 64 and 8 lie from the row's left end either way; mirrored,
// they are taken from the right end down, so that the pixel a run of black
// takes its colour from is final before the run.
template <bool kMirrored> void ExtractRow(BYTE* row, BYTE* black, LONG width) {
    const LONG blocks = width / 64;
    const LONG eights = (width - 64 * blocks) / 8;
    const LONG tail = 64 * blocks + 8 * eights;
    const auto eight = [&](LONG j) {
        if (EightHaveZero(row + 3 * j)) {
            ExtractPixels<kMirrored>(row, black, j, j + 8, width);
        }
    };
    const auto block = [&](LONG x) {
        if (BlockHasZero(row + 3 * x)) {
            for (LONG k = 0; k < 8; ++k) {
                eight(x + 8 * (kMirrored ? 7 - k : k));
            }
        }
    };
    if (kMirrored) {
        ExtractPixels<true>(row, black, tail, width, width);
        for (LONG k = eights - 1; k >= 0; --k) {
            eight(64 * blocks + 8 * k);
        }
        for (LONG k = blocks - 1; k >= 0; --k) {
            block(64 * k);
        }
        return;
    }
    for (LONG k = 0; k < blocks; ++k) {
        block(64 * k);
    }
    for (LONG k = 0; k < eights; ++k) {
        eight(64 * blocks + 8 * k);
    }
    ExtractPixels<false>(row, black, tail, width, width);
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
ZEPHRA_AVX512_BMI2 inline ULONGLONG BlackPixels(const BYTE* p, LONG n) {
    const LONG bytes = 3 * n;
    const ULONGLONG k0 = ByteMask(bytes);
    const ULONGLONG k1 = ByteMask(bytes - 64);
    const ULONGLONG k2 = ByteMask(bytes - 128);
    __m512i v0;
    __m512i v1;
    __m512i v2;
    if (n == 64) {
        v0 = _mm512_loadu_si512(p);
        v1 = _mm512_loadu_si512(p + 64);
        v2 = _mm512_loadu_si512(p + 128);
        // Most blocks have no zero byte at all.
        const __m512i least = _mm512_min_epu8(v0, _mm512_min_epu8(v1, v2));
        if (_mm512_testn_epi8_mask(least, least) == 0) {
            return 0;
        }
    } else {
        v0 = _mm512_maskz_loadu_epi8(k0, p);
        v1 = _mm512_maskz_loadu_epi8(k1, p + 64);
        v2 = _mm512_maskz_loadu_epi8(k2, p + 128);
    }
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
// colours run by run. Mirrored, the blocks are taken from the row's right
// end and a run takes the colour of the pixel after it; the runs of one
// block are apart, so their order does not matter.
template <bool kMirrored>
ZEPHRA_AVX512_BMI2 void ExtractRowAvx512(BYTE* row, BYTE* black, LONG width) {
    const LONG last = (width - 1) / 64 * 64;
    for (LONG b = 0; b <= last; b += 64) {
        const LONG x = kMirrored ? last - b : b;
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
            const LONG from = kMirrored ? x + i + run : x + i - 1;
            BYTE under[3] = {0xFF, 0xFF, 0xFF};
            if (from >= 0 && from < width) {
                std::memcpy(under, row + 3 * from, 3);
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
ZEPHRA_AVX512_BMI2 inline __m512i WeightedSums(__m512i lo, __m512i hi) {
    const __m512i bg = _mm512_permutex2var_epi8(lo, _mm512_loadu_si512(kBlueGreenIndex.Value), hi);
    const __m512i r = _mm512_permutex2var_epi8(lo, _mm512_loadu_si512(kRedIndex.Value), hi);
    return _mm512_add_epi16(_mm512_maddubs_epi16(bg, _mm512_set1_epi16((59 << 8) | 30)),
                            _mm512_maddubs_epi16(r, _mm512_set1_epi16(11)));
}

// The 96 bytes of the n (1..32) pixels at p, nothing past them read.
ZEPHRA_AVX512_BMI2 inline void LoadBlock(const BYTE* p, LONG n, __m512i* lo, __m512i* hi) {
    if (n == 32) {
        *lo = _mm512_loadu_si512(p);
        *hi = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64)));
        return;
    }
    *lo = _mm512_maskz_loadu_epi8(ByteMask(3 * n), p);
    *hi = _mm512_maskz_loadu_epi8(ByteMask(3 * n - 64), p + 64);
}

ZEPHRA_AVX512_BMI2 void ThresholdRowAvx512(const BYTE* row, LONG width, const WORD* thresholds,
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
    const bool vector = VectorForms();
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

// ------------------------------------------------------------ composite black
// The rule depends only on what the window holds, not on the order it is
// scanned in: the count of neutral pixels (black ones too when the neutral
// colour is black), and the pixels of any other colour, which must all be
// one colour. Those are counted, not scanned: per column over the window's
// rows, and across the window's columns as it moves along a row, so that
// the cost of a black pixel no longer grows with the window. The other
// colours of a window are all one colour exactly when n * sum(u^2) =
// (sum u)^2 (equality in Cauchy-Schwarz). Neutral pixels are not counted
// but are the rest of the window: its pixels less the others and less the
// black ones that are not neutral ("blanks"), so that counting passes over
// plain paper without a step.
__extension__ typedef unsigned __int128 Wide; // the compilers' 128-bit integer

// Others in the low half of a count, blanks in the high half: a window
// holds fewer than 2^32 pixels.
constexpr ULONGLONG kBlankOne = 1ull << 32;
constexpr ULONGLONG kOthers = 0xFFFFFFFFull;

// One column's pixels over the window's rows, a column per entry. Page
// columns are far shorter than 2^16 pixels, so the squares of one column
// fit 64 bits.
struct ColumnCounts {
    ULONGLONG* Counts;
    ULONGLONG* Sum;
    ULONGLONG* Squares;
};
constexpr LONG kMaxCountedHeight = 0xFFFF;
// Entries past the page's last column, for whole vectors of columns.
constexpr LONG kColumnSlack = 16;

struct WindowCounts {
    ULONGLONG Counts;
    ULONGLONG Sum;
    Wide Squares;
};

// kSign is +1 or -1; the counts wrap as unsigned numbers and come back.
template <int kSign> inline void CountPixel(const ColumnCounts& c, LONG x, DWORD u, DWORD neutral) {
    if (u == neutral) {
        return;
    }
    const auto sign = static_cast<ULONGLONG>(kSign);
    if (u == 0) {
        c.Counts[x] += sign * kBlankOne;
        return;
    }
    const ULONGLONG v = u;
    c.Counts[x] += sign;
    c.Sum[x] += sign * v;
    c.Squares[x] += sign * v * v;
}

// The neutral colour as the three words of eight pixels, to pass over
// eight neutral pixels at once.
struct NeutralWords {
    ULONGLONG Word[3];
};
NeutralWords MakeNeutralWords(DWORD neutral) {
    BYTE bytes[24];
    for (int i = 0; i < 8; ++i) {
        bytes[3 * i] = static_cast<BYTE>((neutral >> 16) & 0xFF);
        bytes[3 * i + 1] = static_cast<BYTE>((neutral >> 8) & 0xFF);
        bytes[3 * i + 2] = static_cast<BYTE>(neutral & 0xFF);
    }
    NeutralWords w;
    std::memcpy(w.Word, bytes, sizeof bytes);
    return w;
}

// Columns [from, to) of one row. Kept a call: inlined into the loop over
// blocks it counts a whole page (a window past the page) slower.
template <int kSign>
__attribute__((noinline)) void CountRow(const ColumnCounts& c, const BYTE* row, LONG from, LONG to,
                                        DWORD neutral, const NeutralWords& plain) {
    LONG x = from;
    for (; x + 8 <= to; x += 8) {
        ULONGLONG words[3];
        std::memcpy(words, row + 3 * x, sizeof words);
        if (neutral <= 0xFFFFFF && words[0] == plain.Word[0] && words[1] == plain.Word[1] &&
            words[2] == plain.Word[2]) {
            continue;
        }
        for (LONG j = x; j < x + 8; ++j) {
            CountPixel<kSign>(c, j, ColourValue(row + 3 * j), neutral);
        }
    }
    for (; x < to; ++x) {
        CountPixel<kSign>(c, x, ColourValue(row + 3 * x), neutral);
    }
}

inline void AddColumn(WindowCounts* w, const ColumnCounts& c, LONG x) {
    w->Counts += c.Counts[x];
    w->Sum += c.Sum[x];
    w->Squares += c.Squares[x];
}
inline void RemoveColumn(WindowCounts* w, const ColumnCounts& c, LONG x) {
    w->Counts -= c.Counts[x];
    w->Sum -= c.Sum[x];
    w->Squares -= c.Squares[x];
}

inline WindowCounts SumColumns(const ColumnCounts& c, LONG from, LONG to) {
    WindowCounts w = {0, 0, 0};
    for (LONG x = from; x < to; ++x) {
        AddColumn(&w, c, x);
    }
    return w;
}

// Whether the others of w are all one colour (equality in Cauchy-Schwarz).
inline bool OneColour(const WindowCounts& w) {
    const ULONGLONG others = w.Counts & kOthers;
    return static_cast<Wide>(others) * w.Squares == static_cast<Wide>(w.Sum) * w.Sum;
}

// The fill of a black pixel whose window of `pixels` pixels holds w;
// FALSE when it lies inside a picture.
inline bool WindowFill(const WindowCounts& w, ULONGLONG pixels, DWORD neutral, DWORD* fill) {
    const ULONGLONG others = w.Counts & kOthers;
    if (others == 0) {
        *fill = neutral;
        return true;
    }
    if (!OneColour(w)) {
        return false;
    }
    const ULONGLONG neutrals = pixels - others - (w.Counts >> 32);
    *fill = others > neutrals ? static_cast<DWORD>(w.Sum / others) : neutral;
    return true;
}

// The row's black pixels as bits, pixel x bit x mod 64 of word x / 64;
// FALSE when there is none.
bool FindBlackPixels(const BYTE* row, LONG width, ULONGLONG* bits) {
    bool any = false;
    for (LONG x = 0; x < width; x += 64) {
        const LONG n = width - x < 64 ? width - x : 64;
        ULONGLONG word = 0;
        if (n == 64 && !BlockHasZero(row + 3 * x)) {
            bits[x / 64] = 0;
            continue;
        }
        for (LONG j = 0; j < n; j += 8) {
            if (j + 8 <= n && !EightHaveZero(row + 3 * (x + j))) {
                continue;
            }
            for (LONG k = j; k < n && k < j + 8; ++k) {
                word |= IsBlack(row + 3 * (x + k)) ? 1ull << k : 0;
            }
        }
        bits[x / 64] = word;
        any = any || word != 0;
    }
    return any;
}

#if defined(__x86_64__)
ZEPHRA_AVX512_BMI2 bool FindBlackPixelsAvx512(const BYTE* row, LONG width, ULONGLONG* bits) {
    ULONGLONG any = 0;
    for (LONG x = 0; x < width; x += 64) {
        const ULONGLONG word = BlackPixels(row + 3 * x, width - x < 64 ? width - x : 64);
        bits[x / 64] = word;
        any |= word;
    }
    return any != 0;
}

// Lane k (32 bits) of 16 pixels: the pixel's value, red lowest.
constexpr ByteIndex MakeValueIndex() {
    ByteIndex t{};
    for (int k = 0; k < 16; ++k) {
        t.Value[4 * k] = static_cast<BYTE>(3 * k + 2);
        t.Value[4 * k + 1] = static_cast<BYTE>(3 * k + 1);
        t.Value[4 * k + 2] = static_cast<BYTE>(3 * k);
    }
    return t;
}
constexpr ByteIndex kValueIndex = MakeValueIndex();

template <int kSign> ZEPHRA_AVX512_BMI2 inline __m512i Counted(__m512i counts, __m512i change) {
    return kSign > 0 ? _mm512_add_epi64(counts, change) : _mm512_sub_epi64(counts, change);
}

// CountRow 16 pixels at a time; eight columns of the counts a vector.
template <int kSign>
ZEPHRA_AVX512_BMI2 void CountRowAvx512(const ColumnCounts& c, const BYTE* row, LONG from, LONG to,
                                       DWORD neutral) {
    const __m512i index = _mm512_loadu_si512(kValueIndex.Value);
    const __m512i plain = _mm512_set1_epi32(static_cast<int>(neutral));
    for (LONG x = from; x < to; x += 16) {
        const LONG n = to - x < 16 ? to - x : 16;
        const __m512i bytes = _mm512_maskz_loadu_epi8(ByteMask(3 * n), row + 3 * x);
        const __m512i u = _mm512_maskz_permutexvar_epi8(0x7777777777777777ull, index, bytes);
        const auto valid = static_cast<__mmask16>(ByteMask(n));
        const __mmask16 differ = _mm512_mask_cmpneq_epi32_mask(valid, u, plain);
        if (differ == 0) {
            continue;
        }
        const __mmask16 other = _mm512_mask_test_epi32_mask(differ, u, u);
        const auto blank = static_cast<__mmask16>(differ & ~other);
        // Both halves, without a branch on what they hold; a half of black
        // pixels on plain paper changes only the counts.
        const __m512i values[2] = {
            _mm512_maskz_cvtepu32_epi64(static_cast<__mmask8>(other),
                                        _mm512_maskz_extracti64x4_epi64(0xF, u, 0)),
            _mm512_maskz_cvtepu32_epi64(static_cast<__mmask8>(other >> 8),
                                        _mm512_maskz_extracti64x4_epi64(0xF, u, 1))};
        for (int h = 0; h < 2; ++h) {
            const auto o = static_cast<__mmask8>(other >> (8 * h));
            const auto b = static_cast<__mmask8>(blank >> (8 * h));
            ULONGLONG* counts = c.Counts + x + 8 * h;
            const __m512i change = _mm512_mask_mov_epi64(
                _mm512_maskz_mov_epi64(o, _mm512_set1_epi64(1)), b, _mm512_set1_epi64(kBlankOne));
            _mm512_storeu_si512(counts, Counted<kSign>(_mm512_loadu_si512(counts), change));
            if (o == 0) {
                continue;
            }
            const __m512i v = values[h];
            ULONGLONG* sum = c.Sum + x + 8 * h;
            ULONGLONG* squares = c.Squares + x + 8 * h;
            _mm512_storeu_si512(sum, Counted<kSign>(_mm512_loadu_si512(sum), v));
            _mm512_storeu_si512(squares, Counted<kSign>(_mm512_loadu_si512(squares),
                                                        _mm512_maskz_mul_epu32(0xFF, v, v)));
        }
    }
}

ZEPHRA_AVX512_BMI2 inline ULONGLONG Lanes(__m512i v) {
    const __m256i half = _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xF, v, 0),
                                          _mm512_maskz_extracti64x4_epi64(0xF, v, 1));
    const __m128i quarter =
        _mm_add_epi64(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    return static_cast<ULONGLONG>(_mm_cvtsi128_si64(quarter) + _mm_extract_epi64(quarter, 1));
}

// SumColumns eight columns at a time; the squares summed by halves.
ZEPHRA_AVX512_BMI2 WindowCounts SumColumnsAvx512(const ColumnCounts& c, LONG from, LONG to) {
    __m512i counts = _mm512_setzero_si512();
    __m512i sum = _mm512_setzero_si512();
    __m512i low = _mm512_setzero_si512();
    __m512i high = _mm512_setzero_si512();
    const __m512i lowHalf = _mm512_set1_epi64(static_cast<long long>(kOthers));
    LONG x = from;
    for (; x + 8 <= to; x += 8) {
        counts = _mm512_add_epi64(counts, _mm512_loadu_si512(c.Counts + x));
        sum = _mm512_add_epi64(sum, _mm512_loadu_si512(c.Sum + x));
        const __m512i squares = _mm512_loadu_si512(c.Squares + x);
        low = _mm512_add_epi64(low, _mm512_and_si512(squares, lowHalf));
        high = _mm512_add_epi64(high, _mm512_maskz_srli_epi64(0xFF, squares, 32));
    }
    WindowCounts w = {Lanes(counts), Lanes(sum),
                      (static_cast<Wide>(Lanes(high)) << 32) + Lanes(low)};
    for (; x < to; ++x) {
        AddColumn(&w, c, x);
    }
    return w;
}
#endif

// The counting passes, portable or vector.
struct CountingForm {
    bool Vector;
    DWORD Neutral;
    NeutralWords Plain;

    bool FindBlack(const BYTE* row, LONG width, ULONGLONG* bits) const {
#if defined(__x86_64__)
        if (Vector) {
            return FindBlackPixelsAvx512(row, width, bits);
        }
#endif
        return FindBlackPixels(row, width, bits);
    }
    template <int kSign>
    void Count(const ColumnCounts& c, const BYTE* row, LONG from, LONG to) const {
#if defined(__x86_64__)
        if (Vector) {
            CountRowAvx512<kSign>(c, row, from, to, Neutral);
            return;
        }
#endif
        CountRow<kSign>(c, row, from, to, Neutral, Plain);
    }
    // Short spans are added up at once: the vector form's sums across its
    // lanes cost more than a few columns.
    static constexpr LONG kVectorSpan = 32;
    WindowCounts Sum(const ColumnCounts& c, LONG from, LONG to) const {
#if defined(__x86_64__)
        if (Vector && to - from >= kVectorSpan) {
            return SumColumnsAvx512(c, from, to);
        }
#endif
        return SumColumns(c, from, to);
    }
};

// The window's counts from columns [left, right) to [first, end), both ends
// moving forward. Moves of a few columns go column by column; longer ones
// take the columns left and entered as sums, or the window afresh where
// that is less.
inline void MoveWindow(const CountingForm& form, const ColumnCounts& c, WindowCounts* w, LONG left,
                       LONG right, LONG first, LONG end) {
    constexpr LONG kShortMove = 4;
    const LONG moved = (first - left) + (end - right);
    if (first >= right || moved > end - first) {
        *w = form.Sum(c, first, end);
    } else if (moved > kShortMove) {
        const WindowCounts gone = form.Sum(c, left, first);
        const WindowCounts come = form.Sum(c, right, end);
        w->Counts += come.Counts - gone.Counts;
        w->Sum += come.Sum - gone.Sum;
        w->Squares += come.Squares - gone.Squares;
    } else {
        for (; left < first; ++left) {
            RemoveColumn(w, c, left);
        }
        for (; right < end; ++right) {
            AddColumn(w, c, right);
        }
    }
}

// The column counts follow the rows by blocks of kCountBlock columns, each
// block over rows of its own: a block is brought to a row's window only when
// a black pixel's window reaches it, so that columns far from every black
// pixel (a picture beside black lettering) are never counted, and the rows
// of a block that no window needs for a while are passed over at once.
constexpr LONG kCountBlock = 16;
static_assert(kColumnSlack >= kCountBlock, "a block's counts are whole past the page's end");

struct CountedRows {
    LONG Top; // the rows counted: [Top, Bottom)
    LONG Bottom;
};

// Columns [first, end) (a run of blocks counted over the same rows) to rows
// [from, to). A move by more rows than the window holds counts it afresh.
// Counts are cleared to the end of the last block, so that the vector form's
// whole blocks past the page's end stay defined.
void CountRows(const CountingForm& form, const ColumnCounts& c, const BYTE* cb, LONG cs, LONG first,
               LONG end, CountedRows* rows, LONG from, LONG to) {
    LONG top = rows->Top;
    LONG bottom = rows->Bottom;
    if (from >= bottom || (from - top) + (to - bottom) > to - from) {
        const LONG blockEnd = (end + kCountBlock - 1) / kCountBlock * kCountBlock;
        const size_t bytes = sizeof(ULONGLONG) * static_cast<size_t>(blockEnd - first);
        std::memset(c.Counts + first, 0, bytes);
        std::memset(c.Sum + first, 0, bytes);
        std::memset(c.Squares + first, 0, bytes);
        top = bottom = from;
    }
    for (; top < from; ++top) {
        form.Count<-1>(c, cb + static_cast<ptrdiff_t>(top) * cs, first, end);
    }
    for (; bottom < to; ++bottom) {
        form.Count<1>(c, cb + static_cast<ptrdiff_t>(bottom) * cs, first, end);
    }
    *rows = {top, bottom};
}

// Blocks [first, last] to rows [from, to), run by run of blocks that were
// counted over the same rows.
void CountBlocks(const CountingForm& form, const ColumnCounts& c, const BYTE* cb, LONG cs,
                 LONG width, CountedRows* blocks, LONG first, LONG last, LONG from, LONG to) {
    for (LONG b = first; b <= last;) {
        LONG e = b + 1;
        while (e <= last && blocks[e].Top == blocks[b].Top &&
               blocks[e].Bottom == blocks[b].Bottom) {
            ++e;
        }
        CountedRows rows = blocks[b];
        const LONG end = e * kCountBlock < width ? e * kCountBlock : width;
        CountRows(form, c, cb, cs, b * kCountBlock, end, &rows, from, to);
        for (; b < e; ++b) {
            blocks[b] = rows;
        }
    }
}

// Brings every block some black pixel's window of the row reaches (its
// columns [x - r, x + r)) to rows [from, to). The black pixels of a block
// reach blocks [lo, hi]; in order those only move forward, so overlapping
// ones join.
void CountWindows(const CountingForm& form, const ColumnCounts& c, const BYTE* cb, LONG cs,
                  LONG width, LONG r, const ULONGLONG* black, CountedRows* blocks, LONG from,
                  LONG to) {
    static_assert(64 % kCountBlock == 0, "a word of black bits holds whole blocks");
    LONG runFirst = 0;
    LONG runLast = -1;
    for (LONG k = 0; k < (width + 63) / 64; ++k) {
        for (LONG j = 0; j < 64 && black[k] >> j != 0; j += kCountBlock) {
            const auto bits = static_cast<unsigned>((black[k] >> j) & 0xFFFF);
            if (bits == 0) {
                continue;
            }
            const LONG low = 64 * k + j + __builtin_ctz(bits) - r;
            const LONG high = 64 * k + j + 31 - __builtin_clz(bits) + r;
            const LONG lo = (low > 0 ? low : 0) / kCountBlock;
            const LONG hi = ((high < width ? high : width) - 1) / kCountBlock;
            if (lo > runLast + 1) {
                if (runLast >= runFirst) {
                    CountBlocks(form, c, cb, cs, width, blocks, runFirst, runLast, from, to);
                }
                runFirst = lo;
            }
            runLast = hi > runLast ? hi : runLast;
        }
    }
    if (runLast >= runFirst) {
        CountBlocks(form, c, cb, cs, width, blocks, runFirst, runLast, from, to);
    }
}

// The bits set in v, without the processor's count (not every x86-64 has
// it, and the library's is a call).
inline LONG CountBits(ULONGLONG v) {
    v -= (v >> 1) & 0x5555555555555555ull;
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<LONG>((v * 0x0101010101010101ull) >> 56);
}

// Black lettering on plain ground: where the columns that the windows of
// the black pixels of word k of a row reach hold no pixel of another colour,
// or others of one colour only, every window of theirs does too, and goes on
// to as they take their fills (the neutral colour or that one): the word's
// pixels need only the counts of others and blanks, or nothing. Tried where
// those columns are few beside the pixels they spare.
bool WordColumns(LONG width, LONG r, LONG k, ULONGLONG bits, LONG* first, LONG* end) {
    constexpr LONG kColumnsPerPixel = 16;
    const LONG low = 64 * k + __builtin_ctzll(bits) - r;
    const LONG high = 64 * k + 63 - __builtin_clzll(bits) + r;
    *first = low > 0 ? low : 0;
    *end = high < width ? high : width;
    return CountBits(bits) * kColumnsPerPixel >= *end - *first;
}

// What a black pixel's column counts become when it takes its fill: it was
// counted black (a blank, unless black is the neutral colour), and is now
// its fill as the page holds it.
inline WindowCounts FillChange(DWORD fill, DWORD neutral) {
    const DWORD now = fill & 0xFFFFFF;
    WindowCounts change = {neutral != 0 ? 0 - kBlankOne : 0, 0, 0};
    if (now == 0) {
        change.Counts = 0;
    } else if (now != neutral) {
        change.Counts += 1;
        change.Sum = now;
        change.Squares = static_cast<Wide>(now) * now;
    }
    return change;
}

// Black pixel x becomes resin with the given fill, as its column's counts
// and the window's w (x is inside its own window) see it.
inline void TakeResin(BYTE* row, BYTE* resin, const ColumnCounts& c, WindowCounts* w, LONG x,
                      DWORD fill, DWORD neutral) {
    SetResin(resin, x);
    TakeFill(row + 3 * x, fill);
    const WindowCounts change = FillChange(fill, neutral);
    c.Counts[x] += change.Counts;
    c.Sum[x] += change.Sum;
    c.Squares[x] += static_cast<ULONGLONG>(change.Squares);
    w->Counts += change.Counts;
    w->Sum += change.Sum;
    w->Squares += change.Squares;
}

// The counts alone of columns [first, end), in four sums side by side.
inline ULONGLONG SumCounts(const ColumnCounts& c, LONG first, LONG end) {
    ULONGLONG sums[4] = {0, 0, 0, 0};
    LONG x = first;
    for (; x + 4 <= end; x += 4) {
        for (int j = 0; j < 4; ++j) {
            sums[j] += c.Counts[x + j];
        }
    }
    for (; x < end; ++x) {
        sums[0] += c.Counts[x];
    }
    return sums[0] + sums[1] + sums[2] + sums[3];
}

// Whether any column of [first, end) holds a pixel of another colour.
inline bool AnyOthers(const ColumnCounts& c, LONG first, LONG end) {
    ULONGLONG any = 0;
    for (LONG x = first; x < end; ++x) {
        any |= c.Counts[x];
    }
    return (any & kOthers) != 0;
}

// Every black pixel of word k where its windows' others are all `other`,
// in order: the fill is that colour where it outnumbers the neutral pixels.
void FillOneColour(BYTE* row, BYTE* resin, const ColumnCounts& c, LONG width, LONG r,
                   ULONGLONG rows, LONG k, ULONGLONG bits, DWORD neutral, DWORD other) {
    WindowCounts w = {0, 0, 0};
    LONG left = 0;
    LONG right = 0;
    for (; bits != 0; bits &= bits - 1) {
        const LONG x = 64 * k + __builtin_ctzll(bits);
        const LONG first = x - r > 0 ? x - r : 0;
        const LONG end = x + r < width ? x + r : width;
        if (first >= right || (first - left) + (end - right) > end - first) {
            w.Counts = SumCounts(c, first, end);
            left = first;
            right = end;
        }
        for (; left < first; ++left) {
            w.Counts -= c.Counts[left];
        }
        for (; right < end; ++right) {
            w.Counts += c.Counts[right];
        }
        const ULONGLONG others = w.Counts & kOthers;
        const ULONGLONG neutrals =
            rows * static_cast<ULONGLONG>(end - first) - others - (w.Counts >> 32);
        TakeResin(row, resin, c, &w, x, others > neutrals ? other : neutral, neutral);
    }
}

// Every black pixel of word k becomes resin and takes the neutral colour; a
// blank no longer where the neutral colour is not black.
void FillPlain(BYTE* row, BYTE* resin, const ColumnCounts& c, LONG width, LONG k, ULONGLONG bits,
               DWORD neutral) {
    const LONG n = width - 64 * k < 64 ? width - 64 * k : 64;
    const size_t bytes = static_cast<size_t>(n + 7) / 8;
    ULONGLONG resinBits = 0;
    std::memcpy(&resinBits, resin + 8 * k, bytes);
    resinBits &= ~ReverseBitsOfBytes(bits);
    std::memcpy(resin + 8 * k, &resinBits, bytes);
    const ULONGLONG change = neutral != 0 ? 0 - kBlankOne : 0;
    for (; bits != 0; bits &= bits - 1) {
        const LONG x = 64 * k + __builtin_ctzll(bits);
        TakeFill(row + 3 * x, neutral);
        c.Counts[x] += change;
    }
}

// The window's rows of row y are rows [y - r, y + r) of the page; the
// columns of pixel x are [x - r, x + r). The window's counts follow the
// columns along the row, or are summed afresh for a longer move. A pixel
// that becomes resin takes its fill at once, as the plain rule's later
// windows see it.
void AnalyseByCounting(BYTE* cb, LONG width, LONG height, LONG cs, BYTE* bb, LONG bs, LONG r,
                       const CountingForm& form, const ColumnCounts& c, ULONGLONG* black,
                       CountedRows* blocks) {
    const DWORD neutral = form.Neutral;
    // A neutral colour beyond 24 bits fills with a colour that is not it.
    const bool plainFills = neutral <= 0xFFFFFF;
    for (LONG b = 0; b < (width + kCountBlock - 1) / kCountBlock; ++b) {
        blocks[b] = {0, 0};
    }
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = cb + static_cast<ptrdiff_t>(y) * cs;
        if (!form.FindBlack(row, width, black)) {
            continue;
        }
        BYTE* resin = bb + static_cast<ptrdiff_t>(y) * bs;
        const LONG from = y - r > 0 ? y - r : 0;
        const LONG to = y + r < height ? y + r : height;
        if (to <= from) {
            // No window: every black pixel is on plain paper.
            for (LONG k = 0; k < (width + 63) / 64; ++k) {
                for (ULONGLONG bits = black[k]; bits != 0; bits &= bits - 1) {
                    const LONG x = 64 * k + __builtin_ctzll(bits);
                    SetResin(resin, x);
                    TakeFill(row + 3 * x, neutral);
                }
            }
            continue;
        }
        CountWindows(form, c, cb, cs, width, r, black, blocks, from, to);
        const auto rows = static_cast<ULONGLONG>(to - from);
        WindowCounts w = {0, 0, 0};
        LONG left = 0; // the columns counted: [left, right)
        LONG right = 0;
        // Columns [plainFrom, plainTo) are known to hold no other colour:
        // the neutral fills give them none, any other fill may.
        LONG plainFrom = 0;
        LONG plainTo = 0;
        for (LONG k = 0; k < (width + 63) / 64; ++k) {
            LONG spanFirst = 0;
            LONG spanEnd = 0;
            if (black[k] != 0 && plainFills &&
                WordColumns(width, r, k, black[k], &spanFirst, &spanEnd)) {
                // The counts alone first: on plain paper they are enough.
                const bool known = spanFirst >= plainFrom && spanFirst <= plainTo;
                if (!AnyOthers(c, known && plainTo > spanFirst ? plainTo : spanFirst, spanEnd)) {
                    FillPlain(row, resin, c, width, k, black[k], neutral);
                    left = right = 0; // the window's counts are taken afresh
                    plainFrom = known ? plainFrom : spanFirst;
                    plainTo = spanEnd;
                    continue;
                }
                const WindowCounts ground = form.Sum(c, spanFirst, spanEnd);
                const ULONGLONG others = ground.Counts & kOthers;
                if (OneColour(ground)) {
                    plainFrom = plainTo = 0;
                    FillOneColour(row, resin, c, width, r, rows, k, black[k], neutral,
                                  static_cast<DWORD>(ground.Sum / others));
                    left = right = 0;
                    continue;
                }
            }
            for (ULONGLONG bits = black[k]; bits != 0; bits &= bits - 1) {
                plainFrom = plainTo = 0;
                const LONG x = 64 * k + __builtin_ctzll(bits);
                const LONG first = x - r > 0 ? x - r : 0;
                const LONG end = x + r < width ? x + r : width;
                MoveWindow(form, c, &w, left, right, first, end);
                left = first;
                right = end;
                DWORD fill = 0;
                if (!WindowFill(w, rows * static_cast<ULONGLONG>(right - left), neutral, &fill)) {
                    continue;
                }
                TakeResin(row, resin, c, &w, x, fill, neutral);
            }
        }
    }
}

template <bool kMirrored>
void ExtractPage(const BITMAPINFOHEADER* ci, BYTE* cb, const BITMAPINFOHEADER* bi, BYTE* bb) {
    if (!PagesMatch(ci, cb, bi, bb)) {
        return;
    }
    const LONG cs = ColourStride(ci);
    const LONG bs = BlackStride(bi);
#if defined(__x86_64__)
    const bool vector = VectorForms();
#endif
    for (LONG y = 0; y < ci->biHeight; ++y) {
        BYTE* row = cb + static_cast<ptrdiff_t>(y) * cs;
        BYTE* black = bb + static_cast<ptrdiff_t>(y) * bs;
#if defined(__x86_64__)
        if (vector) {
            ExtractRowAvx512<kMirrored>(row, black, ci->biWidth);
            continue;
        }
#endif
        ExtractRow<kMirrored>(row, black, ci->biWidth);
    }
}

} // namespace

void ExtractPureBlack(const BITMAPINFOHEADER* ci, BYTE* cb, const BITMAPINFOHEADER* bi, BYTE* bb) {
    ExtractPage<false>(ci, cb, bi, bb);
}

void ExtractPureBlackTurned(const BITMAPINFOHEADER* ci, BYTE* cb, const BITMAPINFOHEADER* bi,
                            BYTE* bb) {
    ExtractPage<true>(ci, cb, bi, bb);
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
    // Three arrays of column counts, a row of black pixel bits and the rows
    // of each block of columns.
    const ULONGLONG columns = static_cast<ULONGLONG>(width) + kColumnSlack;
    const ULONGLONG words = (static_cast<ULONGLONG>(width) + 63) / 64;
    const ULONGLONG blocks = (static_cast<ULONGLONG>(width) + kCountBlock - 1) / kCountBlock;
    static_assert(sizeof(CountedRows) == sizeof(ULONGLONG), "the blocks' rows are words");
    const ULONGLONG bytes = sizeof(ULONGLONG) * (3 * columns + words + blocks);
    auto* block = height <= kMaxCountedHeight && bytes <= 0xFFFFFFFFu
                      ? static_cast<ULONGLONG*>(PoolAlloc(static_cast<ULONG>(bytes)))
                      : nullptr;
    if (block == nullptr) {
        AnalyseByScanning(cb, width, height, cs, bb, bs, r, neutral);
        return;
    }
    const ColumnCounts c = {block, block + columns, block + 2 * columns};
    CountingForm form = {false, neutral, MakeNeutralWords(neutral)};
#if defined(__x86_64__)
    form.Vector = VectorForms();
#endif
    AnalyseByCounting(cb, width, height, cs, bb, bs, r, form, c, block + 3 * columns,
                      reinterpret_cast<CountedRows*>(block + 3 * columns + words));
    PoolFree(block);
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

// The vector form diffuses a row in two passes: the s of every pixel,
// kValueBias more than its value, along the row's chain, then the shares.
// The chain needs one table: the next pixel's share of s, plus kValueBias.
// The s of a pixel of exactly 255: it hands out nothing.
constexpr WORD kQuietValue = 255 + kValueBias;
struct ChainTable {
    BYTE Ahead[kValueSpan];
};
constexpr ChainTable MakeChainTable() {
    ChainTable t = {};
    for (int i = 0; i < kValueSpan; ++i) {
        t.Ahead[i] = static_cast<BYTE>(kDiffusion.Ahead[i] + kValueBias);
    }
    return t;
}
constexpr ChainTable kChain = MakeChainTable();

// A row is diffused in two passes. The first follows the one serial chain
// of the row, each pixel's s from its cell and the share of the pixel
// before it; the second hands every pixel's shares to the next row, where
// the pixels no longer wait on each other.
//
// The chain is cut into segments of kSegment pixels run side by side, so
// that the processor overlaps their look-ups instead of waiting on each.
// A segment cannot know the share it starts with before the segment before
// it is done; it guesses by running the chain over the kWarmUp pixels
// before it from no share. The chain forgets where it started within a few
// pixels (each step hands on 7/16 of the error, truncated), so the guess is
// nearly always right; it is checked against the share the finished
// segment before hands on, and where it is wrong the segment is run again
// from the true share until its values meet the guessed ones, from which
// point on they are the same. The result is exactly the serial chain's.
constexpr LONG kSegment = 128;
constexpr LONG kWarmUp = 16;
constexpr int kChains = 8;
// The work rows' margins on each side: a group of chains may run past the
// row's end by almost a group, and the first warms up before its start.
// Cells there are white paper, which hands out nothing from no share.
constexpr LONG kMargin = kChains * kSegment + kWarmUp;

// Pixel i of a row in its order of diffusion.
template <int Step> inline ptrdiff_t PixelAt(LONG width, ptrdiff_t i) {
    return Step > 0 ? i : width - 1 - i;
}

// The chain of one pixel: s from the cell and the s before it.
inline ptrdiff_t ChainStep(const BYTE* cell, ptrdiff_t s) {
    return *cell + kChain.Ahead[s];
}

// kChains segments from segment `first` on, side by side; shares[j] takes
// the share guessed for the start of segment first + j.
template <int Step>
void RunChains(const BYTE* cur, WORD* values, LONG width, LONG first, BYTE* shares) {
    const ptrdiff_t start = static_cast<ptrdiff_t>(first) * kSegment;
    const BYTE* c = cur + PixelAt<Step>(width, start - kWarmUp);
    WORD* out = values + PixelAt<Step>(width, start);
    ptrdiff_t s[kChains];
    for (int j = 0; j < kChains; ++j) {
        s[j] = kQuietValue;
    }
    for (LONG t = 0; t < kWarmUp; ++t, c += Step) {
#pragma GCC unroll 8
        for (int j = 0; j < kChains; ++j) {
            s[j] = ChainStep(c + j * kSegment * Step, s[j]);
        }
    }
    for (int j = 0; j < kChains; ++j) {
        shares[j] = kChain.Ahead[s[j]];
    }
    for (LONG t = 0; t < kSegment; ++t, c += Step, out += Step) {
#pragma GCC unroll 8
        for (int j = 0; j < kChains; ++j) {
            s[j] = ChainStep(c + j * kSegment * Step, s[j]);
            out[j * kSegment * Step] = static_cast<WORD>(s[j]);
        }
    }
}

// Every pixel's s of one row into values (indexed by column).
template <int Step> void ChainRow(const BYTE* cur, WORD* values, LONG width, BYTE* shares) {
    const LONG segments = (width + kSegment - 1) / kSegment;
    if (segments < 2) {
        ptrdiff_t s = kQuietValue;
        for (LONG i = 0; i < width; ++i) {
            const ptrdiff_t x = PixelAt<Step>(width, i);
            s = ChainStep(cur + x, s);
            values[x] = static_cast<WORD>(s);
        }
        return;
    }
    for (LONG first = 0; first < segments; first += kChains) {
        RunChains<Step>(cur, values, width, first, shares + first);
    }
    // The first segment started from the row's start; each after it is
    // checked once the one before it is right.
    for (LONG j = 1; j < segments; ++j) {
        const ptrdiff_t begin = static_cast<ptrdiff_t>(j) * kSegment;
        ptrdiff_t s = values[PixelAt<Step>(width, begin - 1)];
        if (kChain.Ahead[s] == shares[j]) {
            continue;
        }
        const ptrdiff_t end = begin + kSegment < width ? begin + kSegment : width;
        for (ptrdiff_t i = begin; i < end; ++i) {
            const ptrdiff_t x = PixelAt<Step>(width, i);
            s = ChainStep(cur + x, s);
            if (values[x] == s) {
                break;
            }
            values[x] = static_cast<WORD>(s);
        }
    }
}

#if defined(__x86_64__)
// Luminance exactly: floor(s / 100) = (s * 41944) >> 22 for every sum.
constexpr bool HundredthsByWordsExact() {
    for (unsigned s = 0; s <= 25500; ++s) {
        if (((s * 41944u) >> 22) != s / 100) {
            return false;
        }
    }
    return true;
}
static_assert(HundredthsByWordsExact(), "the word multiply divides by 100 exactly");

constexpr ByteIndex MakePlainChannelIndex(bool red) {
    ByteIndex t{};
    for (int k = 0; k < 32; ++k) {
        t.Value[2 * k] = static_cast<BYTE>(red ? 3 * k + 2 : 3 * k);
        t.Value[2 * k + 1] = static_cast<BYTE>(red ? 3 * k + 2 : 3 * k + 1);
    }
    return t;
}
constexpr ByteIndex kPlainBlueGreenIndex = MakePlainChannelIndex(false);
constexpr ByteIndex kPlainRedIndex = MakePlainChannelIndex(true);

// The luminance of 32 pixels in their order, as words.
ZEPHRA_AVX512_BMI2 inline __m512i Luminances(const BYTE* p, LONG n) {
    __m512i lo;
    __m512i hi;
    LoadBlock(p, n, &lo, &hi);
    const __m512i bg =
        _mm512_permutex2var_epi8(lo, _mm512_loadu_si512(kPlainBlueGreenIndex.Value), hi);
    const __m512i r = _mm512_permutex2var_epi8(lo, _mm512_loadu_si512(kPlainRedIndex.Value), hi);
    const __m512i sum =
        _mm512_add_epi16(_mm512_maddubs_epi16(bg, _mm512_set1_epi16((59 << 8) | 30)),
                         _mm512_maddubs_epi16(r, _mm512_set1_epi16(11)));
    return _mm512_srli_epi16(_mm512_mulhi_epu16(sum, _mm512_set1_epi16(static_cast<short>(41944))),
                             6);
}

// The share k e / 16 (truncated toward zero) of 32 values of s.
template <int K> ZEPHRA_AVX512_BMI2 inline __m512i Shares(__m512i s) {
    const __m512i v =
        _mm512_min_epi16(_mm512_max_epi16(_mm512_sub_epi16(s, _mm512_set1_epi16(kValueBias)),
                                          _mm512_setzero_si512()),
                         _mm512_set1_epi16(255));
    const __mmask32 white = _mm512_cmpgt_epi16_mask(v, _mm512_set1_epi16(128));
    const __m512i size = _mm512_mask_sub_epi16(v, white, _mm512_set1_epi16(255), v);
    const __m512i share = _mm512_srli_epi16(_mm512_mullo_epi16(size, _mm512_set1_epi16(K)), 4);
    return _mm512_mask_sub_epi16(share, white, _mm512_setzero_si512(), share);
}

ZEPHRA_AVX512_BMI2 inline __m512i AddLimited(__m512i cell, __m512i share) {
    return _mm512_min_epi16(_mm512_max_epi16(_mm512_add_epi16(cell, share), _mm512_setzero_si512()),
                            _mm512_set1_epi16(255));
}

// HandOnRow 32 pixels at a time. values has room past both ends.
template <int Step>
ZEPHRA_AVX512_BMI2 void HandOnRowAvx512(const WORD* values, const BYTE* below, BYTE* next,
                                        BYTE* out, LONG width) {
    for (LONG x = 0; x < width; x += 32) {
        const LONG n = width - x < 32 ? width - x : 32;
        const __m512i s = _mm512_loadu_si512(values + x);
        if (below != nullptr) {
            __m512i cell = Luminances(below + 3 * x, n);
            cell = AddLimited(cell, Shares<1>(_mm512_loadu_si512(values + x - Step)));
            cell = AddLimited(cell, Shares<5>(s));
            cell = AddLimited(cell, Shares<3>(_mm512_loadu_si512(values + x + Step)));
            _mm512_mask_cvtepi16_storeu_epi8(next + x, static_cast<__mmask32>(ByteMask(n)), cell);
        }
        const __mmask32 white = _mm512_cmpgt_epu16_mask(s, _mm512_set1_epi16(128 + kValueBias)) &
                                static_cast<__mmask32>(ByteMask(n));
        const ULONGLONG bits = ReverseBitsOfBytes(white);
        std::memcpy(out + x / 8, &bits, static_cast<size_t>(n + 7) / 8);
    }
}

// The first row's cells.
ZEPHRA_AVX512_BMI2 void LuminanceRowAvx512(const BYTE* row, BYTE* cells, LONG width) {
    for (LONG x = 0; x < width; x += 32) {
        const LONG n = width - x < 32 ? width - x : 32;
        _mm512_mask_cvtepi16_storeu_epi8(cells + x, static_cast<__mmask32>(ByteMask(n)),
                                         Luminances(row + 3 * x, n));
    }
}

// One row in the two passes; values[-1] and values[width] hand out nothing.
// The chain is plain code: compiled for the vector units the compiler
// would gather its look-ups, which is slower than eight loads.
template <int Step>
void DiffuseRowAvx512(const BYTE* cur, WORD* values, BYTE* shares, const BYTE* below, BYTE* next,
                      BYTE* out, LONG width) {
    ChainRow<Step>(cur, values, width, shares);
    values[-1] = values[width] = kQuietValue;
    HandOnRowAvx512<Step>(values, below, next, out, width);
}

// The page in the two passes. The work rows are white outside the row. Kept
// out of ConvertDispersion, whose one-pass loop is short of registers.
__attribute__((noinline)) BOOL DiffusePageAvx512(const BYTE* cb, LONG width, LONG height, LONG cs,
                                                 BYTE* bb, LONG bs) {
    const size_t span = static_cast<size_t>(width) + 2 * kMargin;
    const size_t segments = static_cast<size_t>(width) / kSegment + kChains + 1;
    const size_t bytes = span * (2 + sizeof(WORD)) + segments;
    auto* work =
        bytes <= 0xFFFFFFFFu ? static_cast<BYTE*>(PoolAlloc(static_cast<ULONG>(bytes))) : nullptr;
    if (work == nullptr) {
        return 0;
    }
    std::memset(work, 0xFF, span * 2);
    WORD* values = reinterpret_cast<WORD*>(work + span * 2) + kMargin;
    BYTE* shares = work + span * (2 + sizeof(WORD));
    BYTE* cur = work + kMargin;
    BYTE* next = work + span + kMargin;
    LuminanceRowAvx512(cb, cur, width);
    for (LONG y = 0; y < height; ++y) {
        const BYTE* below = y + 1 < height ? cb + static_cast<ptrdiff_t>(y + 1) * cs : nullptr;
        BYTE* out = bb + static_cast<ptrdiff_t>(y) * bs;
        // Odd rows run left to right, even rows right to left.
        if ((y & 1) != 0) {
            DiffuseRowAvx512<1>(cur, values, shares, below, next, out, width);
        } else {
            DiffuseRowAvx512<-1>(cur, values, shares, below, next, out, width);
        }
        BYTE* t = cur;
        cur = next;
        next = t;
    }
    PoolFree(work);
    return 1;
}
#endif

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
#if defined(__x86_64__)
    if (VectorForms()) {
        return DiffusePageAvx512(cb, width, height, cs, bb, bs);
    }
#endif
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
