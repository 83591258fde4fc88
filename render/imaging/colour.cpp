// Colour matching of the 24-bit page, and the pool as the scratch memory of
// the shared table routine (intensity and contrast live in common/, since
// the interface module's preview uses them too).
#include "common/simd.h"
#include "common/vector_code.h"
#include "render/device/pool.h"
#include "render/imaging/imaging_ops.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

void* PoolScratchAllocate(ULONG bytes) {
    return PoolAlloc(bytes);
}
void PoolScratchRelease(void* block) {
    EngFreeMem(block);
}

BYTE StoreChannel(double value) {
    if (value > 255) {
        return 255;
    }
    if (value < 0) {
        return 0;
    }
    // Between 0 and 255 the floor is the truncation a conversion makes, and
    // a conversion is one instruction where a call of floor is not.
    return static_cast<BYTE>(static_cast<int>(value));
}

} // namespace

const ScratchMemory kPoolScratch = {PoolScratchAllocate, PoolScratchRelease};

namespace {

// One pixel (bytes blue, green, red) through the matrix, in double
// precision as the rule is written.
inline void MatchPixel(const LONG m[9], const BYTE* in, BYTE* out) {
    const double third = 0.3333333333333333;
    const double toPercent = 0.39215686274509803; // 100 / 255
    const double perLevel = 0.00392156862745098;  // 1 / 255
    const double b = in[0];
    const double g = in[1];
    const double r = in[2];
    const double avg = (b + g + r) * third;
    // Each channel moves by its distance from grey, so a grey pixel stays as
    // it is; later channels see the earlier ones unclamped.
    const double r2 =
        r + std::fabs((r - avg) * toPercent) * ((m[0] * r + m[3] * g + m[6] * b) * perLevel) * 0.01;
    const double g2 = g + std::fabs((g - avg) * toPercent) *
                              ((m[1] * r2 + m[4] * g + m[7] * b) * perLevel) * 0.01;
    const double b2 = b + std::fabs((b - avg) * toPercent) *
                              ((m[2] * r2 + m[5] * g2 + m[8] * b) * perLevel) * 0.01;
    out[2] = StoreChannel(r2);
    out[1] = StoreChannel(g2);
    out[0] = StoreChannel(b2);
}

// A pixel's result depends on its colour alone, and a card holds the same
// colours again and again (paper, flat backgrounds, text): results already
// made are looked up by colour in a small table, so the arithmetic runs
// once per colour a table slot sees rather than once per pixel.
constexpr int kMatchedSlotBits = 10;
struct MatchedColour {
    DWORD Key; // the colour as blue | green << 8 | red << 16, with bit 24 set once filled
    BYTE Result[3];
};

inline DWORD ColourKey(const BYTE* p) {
    return p[0] | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) | 0x1000000u;
}

#if defined(__x86_64__)
ZEPHRA_VECTOR_CODE_BEGIN

// Eight pixels through the matrix in the rule's own double-precision
// operations, one after the other in the rule's order: IEEE arithmetic
// gives each lane the very bits of the scalar code. This file is built
// without contraction into fused multiply-adds, which would round once
// where the rule rounds twice.
struct Lanes {
    __m512d B, G, R;
};
// A channel moved by its distance from grey times its matrix sum.
ZEPHRA_AVX512 inline __m512d MoveChannel(__m512d v, __m512d avg, __m512d sum) {
    const __m512d toPercent = _mm512_set1_pd(0.39215686274509803);
    const __m512d perLevel = _mm512_set1_pd(0.00392156862745098);
    const __m512d hundredth = _mm512_set1_pd(0.01);
    const __m512d distance = _mm512_abs_pd(_mm512_mul_pd(_mm512_sub_pd(v, avg), toPercent));
    return _mm512_add_pd(
        v, _mm512_mul_pd(_mm512_mul_pd(distance, _mm512_mul_pd(sum, perLevel)), hundredth));
}

ZEPHRA_AVX512 inline Lanes MatchLanes(const __m512d m[9], Lanes in) {
    const __m512d third = _mm512_set1_pd(0.3333333333333333);
    const __m512d b = in.B;
    const __m512d g = in.G;
    const __m512d r = in.R;
    const __m512d avg = _mm512_mul_pd(_mm512_add_pd(_mm512_add_pd(b, g), r), third);
    const __m512d r2 =
        MoveChannel(r, avg,
                    _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(m[0], r), _mm512_mul_pd(m[3], g)),
                                  _mm512_mul_pd(m[6], b)));
    const __m512d g2 =
        MoveChannel(g, avg,
                    _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(m[1], r2), _mm512_mul_pd(m[4], g)),
                                  _mm512_mul_pd(m[7], b)));
    const __m512d b2 =
        MoveChannel(b, avg,
                    _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(m[2], r2), _mm512_mul_pd(m[5], g2)),
                                  _mm512_mul_pd(m[8], b)));
    return {b2, g2, r2};
}

// StoreChannel on eight lanes, the lower end left to JoinLanes: at most
// 255, truncated; below 0 the conversion gives a negative integer (the
// integer indefinite for a value beyond its range), which then stores 0.
ZEPHRA_AVX512 inline __m256i StoreLanes(__m512d v) {
    return _mm512_cvttpd_epi32(_mm512_min_pd(v, _mm512_set1_pd(255)));
}

ZEPHRA_AVX512 inline __m512d LowLanes(__m512i c) {
    return _mm512_cvtepi32_pd(_mm512_castsi512_si256(c));
}
ZEPHRA_AVX512 inline __m512d HighLanes(__m512i c) {
    return _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(c, 1));
}
ZEPHRA_AVX512 inline __m512i JoinLanes(__m256i low, __m256i high) {
    return _mm512_max_epi32(_mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1),
                            _mm512_setzero_si512());
}

// Sixteen pixels, a channel per dword, matched and put back together as
// blue | green << 8 | red << 16.
ZEPHRA_AVX512 inline __m512i MatchSixteen(const __m512d m[9], __m512i blue, __m512i green,
                                          __m512i red) {
    const Lanes low = MatchLanes(m, {LowLanes(blue), LowLanes(green), LowLanes(red)});
    const Lanes high = MatchLanes(m, {HighLanes(blue), HighLanes(green), HighLanes(red)});
    const __m512i b = JoinLanes(StoreLanes(low.B), StoreLanes(high.B));
    const __m512i g = JoinLanes(StoreLanes(low.G), StoreLanes(high.G));
    const __m512i r = JoinLanes(StoreLanes(low.R), StoreLanes(high.R));
    return _mm512_or_si512(_mm512_or_si512(b, _mm512_slli_epi32(g, 8)), _mm512_slli_epi32(r, 16));
}

// A group of sixteen pixels (the shorter one at a row's end masked, so
// that nothing beyond the row is read or written).
ZEPHRA_AVX512 inline void StoreGroup(BYTE* p, LONG count, __mmask64 mask, __m512i v) {
    if (count < 16) {
        _mm512_mask_storeu_epi8(p, mask, v);
        return;
    }
    Store48(p, v);
}

// A row of pixels sixteen at a time. A group of one colour,
// as most of a card is, takes that colour's result, made once.
ZEPHRA_AVX512 void MatchRowsAvx512(const LONG matrix[9], BYTE* bits, LONG width, LONG height,
                                   DWORD stride) {
    __m512d m[9];
    for (int i = 0; i < 9; ++i) {
        m[i] = _mm512_set1_pd(static_cast<double>(matrix[i]));
    }
    alignas(64) BYTE repeat[64]; // byte i: byte i % 3 of the first pixel
    alignas(64) BYTE spread[64]; // dword j: the first byte of pixel j
    alignas(64) BYTE gather[64]; // byte 3 j + k: byte k of dword j
    for (int i = 0; i < 64; ++i) {
        repeat[i] = static_cast<BYTE>(i % 3);
        spread[i] = static_cast<BYTE>((i / 4) * 3);
        gather[i] = static_cast<BYTE>(i < 48 ? (i / 3) * 4 + i % 3 : 0);
    }
    const __m512i repeatIndex = _mm512_load_si512(repeat);
    const __m512i spreadIndex = _mm512_load_si512(spread);
    const __m512i gatherIndex = _mm512_load_si512(gather);
    const __mmask64 lowBytes = 0x1111111111111111ull;
    const __m512i one = _mm512_set1_epi8(1);
    DWORD lastKey = 0; // no colour: a key always has bit 24 set
    __m512i lastResult = _mm512_setzero_si512();
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = bits + static_cast<size_t>(y) * stride;
        for (LONG x = 0; x < width; x += 16) {
            BYTE* p = row + static_cast<size_t>(x) * 3;
            const LONG count = width - x < 16 ? width - x : 16;
            const __mmask64 mask = (1ull << (3 * count)) - 1;
            const __m512i v = count == 16 ? Load48(p) : _mm512_maskz_loadu_epi8(mask, p);
            const __m512i first = _mm512_permutexvar_epi8(repeatIndex, v);
            if ((_mm512_cmpeq_epi8_mask(v, first) & mask) == mask) {
                const DWORD key = ColourKey(p);
                if (key != lastKey) {
                    BYTE result[3];
                    MatchPixel(matrix, p, result);
                    lastKey = key;
                    lastResult = _mm512_permutexvar_epi8(
                        repeatIndex, _mm512_set1_epi32(static_cast<int>(
                                         result[0] | (static_cast<DWORD>(result[1]) << 8) |
                                         (static_cast<DWORD>(result[2]) << 16))));
                }
                StoreGroup(p, count, mask, lastResult);
                continue;
            }
            // Channel k of pixel j into dword j: the spread index plus k.
            const __m512i blue = _mm512_maskz_permutexvar_epi8(lowBytes, spreadIndex, v);
            const __m512i green =
                _mm512_maskz_permutexvar_epi8(lowBytes, _mm512_add_epi8(spreadIndex, one), v);
            const __m512i red = _mm512_maskz_permutexvar_epi8(
                lowBytes, _mm512_add_epi8(spreadIndex, _mm512_add_epi8(one, one)), v);
            const __m512i pixels = MatchSixteen(m, blue, green, red);
            StoreGroup(p, count, mask, _mm512_permutexvar_epi8(gatherIndex, pixels));
        }
    }
}
ZEPHRA_VECTOR_CODE_END
#endif

// The portable form: one pixel at a time through the results table.
void MatchRowsPortable(const LONG m[9], BYTE* bits, LONG width, LONG height, DWORD stride) {
    MatchedColour matched[1 << kMatchedSlotBits] = {};
    for (LONG y = 0; y < height; ++y) {
        BYTE* p = bits + static_cast<size_t>(y) * stride;
        for (LONG x = 0; x < width; ++x, p += 3) {
            const DWORD key = ColourKey(p);
            MatchedColour& slot = matched[(key * 0x9E3779B1u) >> (32 - kMatchedSlotBits)];
            if (slot.Key != key) {
                slot.Key = key;
                MatchPixel(m, p, slot.Result);
            }
            p[0] = slot.Result[0];
            p[1] = slot.Result[1];
            p[2] = slot.Result[2];
        }
    }
}

} // namespace

void ApplyColourMatrix(const LONG m[9], const BITMAPINFOHEADER* header, BYTE* bits) {
    if (m == nullptr || header == nullptr || bits == nullptr || header->biBitCount != 24 ||
        header->biWidth <= 0 || header->biHeight <= 0) {
        return;
    }
    const LONG width = header->biWidth;
    const LONG height = header->biHeight;
    // The stride is the image size shared out over the rows; a size too
    // small for the pixels is a bitmap this step cannot handle.
    const DWORD stride = header->biSizeImage / static_cast<DWORD>(height);
    if (stride < static_cast<DWORD>(width) * 3) {
        return;
    }
#if defined(__x86_64__)
    if (ImagingSimd().Avx512) {
        MatchRowsAvx512(m, bits, width, height, stride);
        return;
    }
#endif
    MatchRowsPortable(m, bits, width, height, stride);
}
