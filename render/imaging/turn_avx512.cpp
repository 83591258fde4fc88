// The 180-degree turns with byte permutes: a row is reversed 21 pixels (63
// bytes) or 64 black bytes at a time, the black bits reversed and moved to
// their place by one GFNI bit matrix per byte.
#include "common/simd.h"
#include "render/imaging/avx512_forms.h"

#include <cstring>

bool Avx512Forms() {
    const SimdUnits& u = ImagingSimd();
    return u.Avx512 && u.Gfni;
}

#if defined(__x86_64__)
ZEPHRA_VECTOR_CODE_BEGIN

namespace {

constexpr int kTurnPixels = 21;
constexpr __mmask64 kTurnBytes = (1ull << (3 * kTurnPixels)) - 1;

// Byte 3k + c of the result is byte 3 (20 - k) + c of the source.
ZEPHRA_AVX512_GFNI __m512i ReversePixelsIndex() {
    alignas(64) BYTE index[64];
    for (int b = 0; b < 64; ++b) {
        index[b] = b < 3 * kTurnPixels ? static_cast<BYTE>(3 * (kTurnPixels - 1 - b / 3) + b % 3)
                                       : static_cast<BYTE>(b);
    }
    return _mm512_load_si512(index);
}

ZEPHRA_AVX512_GFNI __m512i ReverseBytesIndex() {
    alignas(64) BYTE index[64];
    for (int b = 0; b < 64; ++b) {
        index[b] = static_cast<BYTE>(63 - b);
    }
    return _mm512_load_si512(index);
}

// 64 pixels are three registers: result register j takes its bytes from
// the 128 source bytes from kWindow[j] on.
constexpr int kWidePixels = 64;
constexpr int kWindow[3] = {64, 63, 0};

struct WideReverse {
    __m512i Index[3];
};

ZEPHRA_AVX512_GFNI WideReverse MakeWideReverse() {
    WideReverse r;
    for (int j = 0; j < 3; ++j) {
        alignas(64) BYTE index[64];
        for (int b = 0; b < 64; ++b) {
            const int out = 64 * j + b;
            const int in = 3 * (kWidePixels - 1 - out / 3) + out % 3;
            index[b] = static_cast<BYTE>(in - kWindow[j]);
        }
        r.Index[j] = _mm512_load_si512(index);
    }
    return r;
}

struct Wide {
    __m512i R[3][2];
};

ZEPHRA_AVX512_GFNI inline Wide LoadWide(const BYTE* p) {
    Wide w;
    for (int j = 0; j < 3; ++j) {
        w.R[j][0] = _mm512_loadu_si512(p + kWindow[j]);
        w.R[j][1] = _mm512_loadu_si512(p + kWindow[j] + 64);
    }
    return w;
}

ZEPHRA_AVX512_GFNI inline void StoreWideReversed(BYTE* p, const Wide& w, const WideReverse& r) {
    for (int j = 0; j < 3; ++j) {
        _mm512_storeu_si512(p + 64 * j, _mm512_permutex2var_epi8(w.R[j][0], r.Index[j], w.R[j][1]));
    }
}

// Pixel k of row a changes place with pixel last - k of row b, for k below
// count, the rows' other pixels untouched.
ZEPHRA_AVX512_GFNI void SwapReversedRows(BYTE* a, BYTE* b, LONG last, LONG count, __m512i reverse,
                                         const WideReverse& wide) {
    LONG k = 0;
    for (; k + kWidePixels <= count; k += kWidePixels) {
        BYTE* x = a + 3 * k;
        BYTE* y = b + 3 * (last - (kWidePixels - 1) - k);
        const Wide fx = LoadWide(x);
        const Wide fy = LoadWide(y);
        StoreWideReversed(x, fy, wide);
        StoreWideReversed(y, fx, wide);
    }
    for (; k + kTurnPixels <= count; k += kTurnPixels) {
        BYTE* x = a + 3 * k;
        BYTE* y = b + 3 * (last - (kTurnPixels - 1) - k);
        const __m512i fx = _mm512_maskz_loadu_epi8(kTurnBytes, x);
        const __m512i fy = _mm512_maskz_loadu_epi8(kTurnBytes, y);
        _mm512_mask_storeu_epi8(x, kTurnBytes, _mm512_permutexvar_epi8(reverse, fy));
        _mm512_mask_storeu_epi8(y, kTurnBytes, _mm512_permutexvar_epi8(reverse, fx));
    }
    for (; k < count; ++k) {
        BYTE t[3];
        std::memcpy(t, a + 3 * k, 3);
        std::memcpy(a + 3 * k, b + 3 * (last - k), 3);
        std::memcpy(b + 3 * (last - k), t, 3);
    }
}

// The GFNI matrix (one byte's bits as rows) that reverses a byte's bits and
// moves them up by shift (down for a negative shift), bits shifted in 0.
constexpr ULONGLONG ReverseShiftMatrix(int shift) {
    // Result bit i is source bit 7 - (i - shift); the matrix's byte 7 - i
    // selects the source bits of result bit i.
    ULONGLONG m = 0;
    for (int i = 0; i < 8; ++i) {
        const int source = 7 - (i - shift);
        if (source >= 0 && source < 8) {
            m |= (1ull << source) << (8 * (7 - i));
        }
    }
    return m;
}

// The 64 bytes from `at` of a row, those before the row white.
ZEPHRA_AVX512_GFNI __m512i LoadWhiteBefore(const BYTE* row, LONG at, __m512i white) {
    const LONG skip = at < 0 ? -at : 0;
    const __mmask64 m = skip >= 64 ? 0 : (~0ull << skip);
    return _mm512_mask_loadu_epi8(white, m, row + at);
}

// Row `to` of bytes bytes becomes row `from` turned: bytes and their bits
// reversed, moved up by shift bits, white shifted in beyond the width. The
// rows do not overlap.
ZEPHRA_AVX512_GFNI void TurnBlackRowInto(BYTE* to, const BYTE* from, LONG bytes, int shift,
                                         __m512i reverse) {
    const __m512i white = _mm512_set1_epi8(static_cast<char>(0xFF));
    const __m512i high = _mm512_set1_epi64(static_cast<long long>(ReverseShiftMatrix(shift)));
    const __m512i low = _mm512_set1_epi64(static_cast<long long>(ReverseShiftMatrix(shift - 8)));
    // Output byte k takes reversed source byte bytes - 1 - k moved up and
    // the top of reversed source byte bytes - 2 - k (white past the start).
    for (LONG k = 0; k < bytes; k += 64) {
        const LONG n = bytes - k < 64 ? bytes - k : 64;
        // Source bytes bytes - k - 64 .. bytes - k - 1, lane j holding
        // source byte bytes - k - 64 + j; and the same one byte lower.
        const LONG base = bytes - k - 64;
        const __m512i a = _mm512_permutexvar_epi8(reverse, LoadWhiteBefore(from, base, white));
        const __m512i b = _mm512_permutexvar_epi8(reverse, LoadWhiteBefore(from, base - 1, white));
        const __m512i out = _mm512_or_si512(_mm512_gf2p8affine_epi64_epi8(a, high, 0),
                                            _mm512_gf2p8affine_epi64_epi8(b, low, 0));
        const __mmask64 store = n == 64 ? ~0ull : ((1ull << n) - 1);
        _mm512_mask_storeu_epi8(to + k, store, out);
    }
}

} // namespace

ZEPHRA_AVX512_GFNI void TurnColour180Avx512(BYTE* bits, LONG width, LONG height, LONG stride) {
    const __m512i reverse = ReversePixelsIndex();
    const WideReverse wide = MakeWideReverse();
    for (LONG y = 0; y < (height + 1) / 2; ++y) {
        BYTE* top = bits + static_cast<ptrdiff_t>(y) * stride;
        BYTE* bottom = bits + static_cast<ptrdiff_t>(height - 1 - y) * stride;
        SwapReversedRows(top, bottom, width - 1, top == bottom ? width / 2 : width, reverse, wide);
    }
}

ZEPHRA_AVX512_GFNI void TurnBlack180Avx512(BYTE* bits, LONG width, LONG height, LONG stride,
                                           BYTE* row) {
    const __m512i reverse = ReverseBytesIndex();
    const LONG bytes = (width + 7) / 8;
    const int shift = static_cast<int>((8 - width % 8) % 8);
    for (LONG y = 0; y < (height + 1) / 2; ++y) {
        BYTE* top = bits + static_cast<ptrdiff_t>(y) * stride;
        BYTE* bottom = bits + static_cast<ptrdiff_t>(height - 1 - y) * stride;
        std::memcpy(row, top, static_cast<size_t>(bytes));
        if (top != bottom) {
            TurnBlackRowInto(top, bottom, bytes, shift, reverse);
        }
        TurnBlackRowInto(bottom, row, bytes, shift, reverse);
    }
}

ZEPHRA_VECTOR_CODE_END
#else

void TurnColour180Avx512(BYTE*, LONG, LONG, LONG) {}
void TurnBlack180Avx512(BYTE*, LONG, LONG, LONG, BYTE*) {}

#endif
