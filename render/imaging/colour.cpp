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
// The single-precision form. The rule's result depends on every rounding
// of its double operations, but for a moderate matrix the float result
// lies within a small, known distance E of the exact value, and so does the
// rule's own; where no integer lies within E of the float result both
// truncate alike, and the few other channels are redone by the rule.
//
// The float form rewrites the rule without changing its exact value: with
// s = b + g + r and q = 3c - s (exact small integers), c - s/3 is q/3, and
// a channel becomes c + |q| * S * K, K = (1/3)(100/255)(1/255)(1/100) as
// the product of the rule's constants. Only the rounding of those
// constants differs (3 * 0.3333333333333333 = 1 - 2^-54), which moves a
// channel by under 2^-66 |S|, far inside the slack below. With u = 2^-24
// and every |m| <= 2^14, these are exact in float: the red sum
// S_r = m0 r + m3 g + m6 b, m4 g + m7 b and m8 b (all below 2^24), the
// entries themselves and q. The rounded steps are A = fl(S Kf), with Kf
// within 1.0001u of K, and c2 = fl(A |q| + c) by one fused multiply-add.
// So for a channel whose sum S is known within e, |S^| <= Z + e, where Z
// bounds |S| over all pixels, and k = 510 K bounds |q| K:
//   |c2^ - c2| <= k e + 3u k (Z + e) + 2u (255 + k (Z + e)).
// Red: e = 0, Z = 255 (|m0| + |m3| + |m6|), and |r2| <= R = 255 + k Z.
// Green: S_g = fl(m1 r2^ + m4 g + m7 b), one rounding of a sum at most
// Z = |m1| (R + E_r) + 255 (|m4| + |m7|), so e = |m1| E_r + u Z, and
// |g2| <= G = 255 + k Z. Blue: two fused steps, S_b = fl(m2 r2^ +
// fl(m5 g2^ + m8 b)), Z = |m2| (R + E_r) + |m5| (G + E_g) + 255 |m8|, so
// e = |m2| E_r + |m5| E_g + 3u Z. The rule's own error has terms of the
// same shape with 2^-53 in place of u (a few more roundings a step, and
// its rounded mean adds at most 2^-60 |S|), under a millionth of these, so
// the bounds grown by 1 % hold both. They are taken once per matrix; for a
// matrix too wide for them to stay below 1/256 (or with an entry beyond
// 2^14) the double form below does the rule itself.
//
// A channel with q = 0 is exact in both (the rule's mean of three equal
// parts rounds to the channel itself), and so is one whose sum is exactly
// 0 where both compute that sum exactly (red, green when m1 = 0, blue when
// m2 = m5 = 0): grey pixels and the unused rows of the default matrix are
// never redone.
struct FloatMatch {
    BOOL Usable;
    float Error[3];   // red, green, blue
    BOOL ExactSum[3]; // the sum is the same integer in both forms
};

FloatMatch PrepareFloatMatch(const LONG m[9]) {
    FloatMatch f = {};
    double a[9];
    for (int i = 0; i < 9; ++i) {
        if (m[i] > (1 << 14) || m[i] < -(1 << 14)) {
            return f;
        }
        a[i] = std::fabs(static_cast<double>(m[i]));
    }
    const double u = 1.0 / (1 << 24);
    const double k = 2.0 / 765 * 1.0001;
    auto channelError = [u, k](double e, double z) {
        return k * e + 3 * u * k * (z + e) + 2 * u * (255 + k * (z + e));
    };
    const double zr = 255 * (a[0] + a[3] + a[6]);
    const double er = channelError(0, zr);
    const double rMax = 255 + k * zr;
    const double zg = a[1] * (rMax + er) + 255 * (a[4] + a[7]);
    const double eg = channelError(a[1] * er + u * zg, zg);
    const double gMax = 255 + k * zg;
    const double zb = a[2] * (rMax + er) + a[5] * (gMax + eg) + 255 * a[8];
    const double eb = channelError(a[2] * er + a[5] * eg + 3 * u * zb, zb);
    const double errors[3] = {er * 1.01, eg * 1.01, eb * 1.01};
    for (int c = 0; c < 3; ++c) {
        if (!(errors[c] < 1.0 / 256)) {
            return f;
        }
        // Rounded up, so the float constant still bounds the error.
        f.Error[c] = static_cast<float>(errors[c] * (1 + 4 * u));
    }
    f.ExactSum[0] = TRUE;
    f.ExactSum[1] = m[1] == 0;
    f.ExactSum[2] = m[2] == 0 && m[5] == 0;
    f.Usable = TRUE;
    return f;
}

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

// The pixels of a group, one channel per dword, and the same as floats.
struct Channels {
    __m512i B, G, R;
};

// Sixteen pixels in doubles, put back together as blue | green << 8 |
// red << 16 and then as 48 bytes.
struct DoubleGroup {
    __m512d M[9];
    __m512i Gather; // byte 3 j + k: byte k of dword j
    ZEPHRA_AVX512 explicit DoubleGroup(const LONG matrix[9]) {
        for (int i = 0; i < 9; ++i) {
            M[i] = _mm512_set1_pd(static_cast<double>(matrix[i]));
        }
        alignas(64) BYTE gather[64];
        for (int i = 0; i < 64; ++i) {
            gather[i] = static_cast<BYTE>(i < 48 ? (i / 3) * 4 + i % 3 : 0);
        }
        Gather = _mm512_load_si512(gather);
    }
    ZEPHRA_AVX512 __m512i operator()(Channels c, const BYTE*, __mmask16) const {
        const Lanes low = MatchLanes(M, {LowLanes(c.B), LowLanes(c.G), LowLanes(c.R)});
        const Lanes high = MatchLanes(M, {HighLanes(c.B), HighLanes(c.G), HighLanes(c.R)});
        const __m512i b = JoinLanes(StoreLanes(low.B), StoreLanes(high.B));
        const __m512i g = JoinLanes(StoreLanes(low.G), StoreLanes(high.G));
        const __m512i r = JoinLanes(StoreLanes(low.R), StoreLanes(high.R));
        return _mm512_permutexvar_epi8(
            Gather,
            _mm512_ternarylogic_epi32(b, _mm512_slli_epi32(g, 8), _mm512_slli_epi32(r, 16), 0xFE));
    }
};

// Sixteen pixels in floats (see FloatMatch), the channels too near a
// truncation redone by the rule.
struct FloatGroup {
    const LONG* Matrix;
    __m512 M[9];
    __m512 Error[3];
    __mmask16 AnySum[3]; // all lanes where a zero sum proves nothing
    __m512i Gather;      // byte 3 j + k: channel k of pixel j after the packs
    ZEPHRA_AVX512 FloatGroup(const LONG matrix[9], const FloatMatch& f) : Matrix(matrix) {
        alignas(64) BYTE gather[64];
        for (int i = 0; i < 64; ++i) {
            const int j = i / 3;
            gather[i] = static_cast<BYTE>(i < 48 ? 16 * (j / 4) + 4 * (i % 3) + j % 4 : 0);
        }
        Gather = _mm512_load_si512(gather);
        for (int i = 0; i < 9; ++i) {
            M[i] = _mm512_set1_ps(static_cast<float>(matrix[i]));
        }
        for (int c = 0; c < 3; ++c) {
            Error[c] = _mm512_set1_ps(f.Error[c]);
            AnySum[c] = f.ExactSum[c] ? 0 : 0xFFFF;
        }
    }
    // The floor of the channel, and in *unsure the lanes where a value
    // within the error bound has another floor (the interval's ends rounded
    // outwards). Where all have one floor, the floor is the truncation the
    // rule makes of any of them, and the saturating packs that follow give
    // the rule's clamping: a negative floor stores 0, one beyond 255 stores
    // 255. The bound keeps every value far inside the integers' range.
    ZEPHRA_AVX512 static __m512i Floor(__m512 v, __m512 error, __mmask16 moved, __mmask16* unsure) {
        const int down = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
        const __m512i low = _mm512_cvt_roundps_epi32(_mm512_sub_round_ps(v, error, down), down);
        const __m512i high = _mm512_cvt_roundps_epi32(
            _mm512_add_round_ps(v, error, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC), down);
        *unsure |= _mm512_mask_cmpneq_epi32_mask(moved, low, high);
        return high; // a lane that does not move is its channel, an integer
    }
    // The lanes that move a channel: all but those whose q is 0 or whose
    // exactly known sum is 0.
    ZEPHRA_AVX512 static __mmask16 Moved(__mmask16 lanes, __m512 q, __m512 sum, __mmask16 anySum) {
        const __m512 zero = _mm512_setzero_ps();
        return static_cast<__mmask16>(_mm512_mask_cmp_ps_mask(lanes, q, zero, _CMP_NEQ_OQ) &
                                      (_mm512_cmp_ps_mask(sum, zero, _CMP_NEQ_OQ) | anySum));
    }
    ZEPHRA_AVX512 __m512i operator()(Channels c, const BYTE* p, __mmask16 lanes) const {
        const __m512 k = _mm512_set1_ps(static_cast<float>(
            0.3333333333333333 * 0.39215686274509803 * 0.00392156862745098 * 0.01));
        const __m512 three = _mm512_set1_ps(3);
        const __m512 b = _mm512_cvtepi32_ps(c.B);
        const __m512 g = _mm512_cvtepi32_ps(c.G);
        const __m512 r = _mm512_cvtepi32_ps(c.R);
        const __m512 s = _mm512_add_ps(_mm512_add_ps(b, g), r);
        const __m512 qr = _mm512_abs_ps(_mm512_fmsub_ps(r, three, s));
        const __m512 qg = _mm512_abs_ps(_mm512_fmsub_ps(g, three, s));
        const __m512 qb = _mm512_abs_ps(_mm512_fmsub_ps(b, three, s));
        const __m512 sr =
            _mm512_fmadd_ps(M[6], b, _mm512_fmadd_ps(M[3], g, _mm512_mul_ps(M[0], r)));
        const __m512 r2 = _mm512_fmadd_ps(_mm512_mul_ps(sr, k), qr, r);
        const __m512 sg =
            _mm512_fmadd_ps(M[1], r2, _mm512_fmadd_ps(M[7], b, _mm512_mul_ps(M[4], g)));
        const __m512 g2 = _mm512_fmadd_ps(_mm512_mul_ps(sg, k), qg, g);
        const __m512 sb =
            _mm512_fmadd_ps(M[2], r2, _mm512_fmadd_ps(M[5], g2, _mm512_mul_ps(M[8], b)));
        const __m512 b2 = _mm512_fmadd_ps(_mm512_mul_ps(sb, k), qb, b);
        __mmask16 unsure = 0;
        const __m512i rf = Floor(r2, Error[0], Moved(lanes, qr, sr, AnySum[0]), &unsure);
        const __m512i gf = Floor(g2, Error[1], Moved(lanes, qg, sg, AnySum[1]), &unsure);
        const __m512i bf = Floor(b2, Error[2], Moved(lanes, qb, sb, AnySum[2]), &unsure);
        // Per 128-bit lane, the bytes of four pixels' blue, green, red, red.
        const __m512i packed =
            _mm512_packus_epi16(_mm512_packs_epi32(bf, gf), _mm512_packs_epi32(rf, rf));
        __m512i out = _mm512_permutexvar_epi8(Gather, packed);
        if (unsure != 0) {
            alignas(64) BYTE result[64];
            _mm512_store_si512(result, out);
            for (unsigned left = unsure; left != 0; left &= left - 1) {
                const int j = __builtin_ctz(left);
                MatchPixel(Matrix, p + 3 * j, result + 3 * j);
            }
            out = _mm512_load_si512(result);
        }
        return out;
    }
};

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
template <typename Group>
ZEPHRA_AVX512 void MatchRowsAvx512(const LONG matrix[9], const Group& group, BYTE* bits, LONG width,
                                   LONG height, DWORD stride) {
    alignas(64) BYTE repeat[64]; // byte i: byte i % 3 of the first pixel
    alignas(64) BYTE spread[64]; // dword j: the first byte of pixel j
    for (int i = 0; i < 64; ++i) {
        repeat[i] = static_cast<BYTE>(i % 3);
        spread[i] = static_cast<BYTE>((i / 4) * 3);
    }
    const __m512i repeatIndex = _mm512_load_si512(repeat);
    const __m512i spreadIndex = _mm512_load_si512(spread);
    const __mmask64 lowBytes = 0x1111111111111111ull;
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i greenIndex = _mm512_add_epi8(spreadIndex, one);
    const __m512i redIndex = _mm512_add_epi8(greenIndex, one);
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
            const Channels c = {_mm512_maskz_permutexvar_epi8(lowBytes, spreadIndex, v),
                                _mm512_maskz_permutexvar_epi8(lowBytes, greenIndex, v),
                                _mm512_maskz_permutexvar_epi8(lowBytes, redIndex, v)};
            StoreGroup(p, count, mask, group(c, p, static_cast<__mmask16>((1u << count) - 1)));
        }
    }
}

ZEPHRA_AVX512 void MatchAvx512(const LONG matrix[9], BYTE* bits, LONG width, LONG height,
                               DWORD stride) {
    const FloatMatch f = PrepareFloatMatch(matrix);
    if (f.Usable) {
        MatchRowsAvx512(matrix, FloatGroup(matrix, f), bits, width, height, stride);
    } else {
        MatchRowsAvx512(matrix, DoubleGroup(matrix), bits, width, height, stride);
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
        MatchAvx512(m, bits, width, height, stride);
        return;
    }
#endif
    MatchRowsPortable(m, bits, width, height, stride);
}
