// The panel lines with byte permutes and GFNI bit matrices, from strips: a
// block of lines is first copied out of the page into one row of source
// values per line and source (a 16 x 16 byte transpose per tile of a
// landscape page, a deinterleave of a portrait row), so that a line's
// neighbouring pixels lie side by side. A line is then made 64 head places
// at a time: the places' pixels are loaded (reversed and interleaved for
// the interleaved head by one permute), their levels looked up in the
// 128-entry table by one two-table permute, and one GFNI transpose of each
// 8 x 8 bit block turns eight levels into eight plane bytes; a last permute
// puts every plane's bytes in their stored order (words most significant
// byte first).
#include "render/imaging/avx512_forms.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>

// GCC 12 takes the intrinsics' own undefined start values for uninitialised
// ones.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define ZEPHRA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni,bmi2")))

namespace {

constexpr int kTile = 16;
// The two head layouts' planes (a linear line has level bits 1..6).
constexpr int kLinearPlanes = 6;
constexpr DWORD kLinearBytes = 84;
constexpr int kInterleavedPlanes = 7;
constexpr DWORD kInterleavedBytes = 96;
constexpr LONG kEvenFirstPosition = 288;
constexpr LONG kOddLead = 96; // odd bits before position 0 (words 0..5)

// The lanes lo .. hi - 1 of 64.
inline ULONGLONG LaneRange(LONG lo, LONG hi, LONG lanes) {
    if (lo < 0) {
        lo = 0;
    }
    if (hi > lanes) {
        hi = lanes;
    }
    if (hi <= lo) {
        return 0;
    }
    const ULONGLONG upTo = hi >= 64 ? ~0ull : ((1ull << hi) - 1);
    return upTo & ~((1ull << lo) - 1);
}

// Byte 16 c + k of the result is channel c of pixel k of 16 pixels, in
// order or reversed.
ZEPHRA_AVX512 __m512i DeinterleaveIndex(bool reversed, int pixels) {
    alignas(64) BYTE index[64] = {};
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < pixels; ++k) {
            const int p = reversed ? pixels - 1 - k : k;
            index[16 * c + k] = static_cast<BYTE>(3 * p + c);
        }
    }
    return _mm512_load_si512(index);
}

inline void Store16(BYTE* at, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

ZEPHRA_AVX512 void StoreChannels(Strips* strips, int line, LONG at, __m512i v) {
    Store16(&strips->Values[0][line][kStripFront + at], _mm512_castsi512_si128(v));
    Store16(&strips->Values[1][line][kStripFront + at], _mm512_extracti32x4_epi32(v, 1));
    Store16(&strips->Values[2][line][kStripFront + at], _mm512_extracti32x4_epi32(v, 2));
}

// Sixteen rows of sixteen bytes in each 128-bit lane transposed: byte k of
// r[t] becomes byte t of r[k], lane by lane.
ZEPHRA_AVX512 void Transpose16(__m512i r[kTile]) {
    __m512i t[kTile];
    for (int i = 0; i < 8; ++i) {
        t[i] = _mm512_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
        t[i + 8] = _mm512_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
    }
    __m512i u[kTile];
    for (int half = 0; half < 16; half += 8) {
        for (int i = 0; i < 4; ++i) {
            u[half + i] = _mm512_unpacklo_epi16(t[half + 2 * i], t[half + 2 * i + 1]);
            u[half + 4 + i] = _mm512_unpackhi_epi16(t[half + 2 * i], t[half + 2 * i + 1]);
        }
    }
    for (int g = 0; g < 16; g += 4) {
        const __m512i v0 = _mm512_unpacklo_epi32(u[g], u[g + 1]);
        const __m512i v1 = _mm512_unpackhi_epi32(u[g], u[g + 1]);
        const __m512i v2 = _mm512_unpacklo_epi32(u[g + 2], u[g + 3]);
        const __m512i v3 = _mm512_unpackhi_epi32(u[g + 2], u[g + 3]);
        r[g] = _mm512_unpacklo_epi64(v0, v2);
        r[g + 1] = _mm512_unpackhi_epi64(v0, v2);
        r[g + 2] = _mm512_unpacklo_epi64(v1, v3);
        r[g + 3] = _mm512_unpackhi_epi64(v1, v3);
    }
}

// Lines along page rows: each line's pixels are one run of the row.
ZEPHRA_AVX512 void FillRowStrips(const LineRead& read, LONG first, int lines, LONG count,
                                 Strips* strips) {
    const bool reversed = read.PixelStep < 0;
    const __m512i whole = DeinterleaveIndex(reversed, kTile);
    for (int l = 0; l < lines; ++l) {
        const BYTE* line = read.First + (first + l) * read.LineStep;
        for (LONG i = 0; i < count; i += kTile) {
            const int n = count - i < kTile ? static_cast<int>(count - i) : kTile;
            // The lowest byte of the n pixels.
            const BYTE* low = reversed ? line - 3 * (i + n - 1) : line + 3 * i;
            const __mmask64 m = (1ull << (3 * n)) - 1;
            const __m512i bytes = _mm512_maskz_loadu_epi8(m, low);
            const __m512i index = n == kTile ? whole : DeinterleaveIndex(reversed, n);
            StoreChannels(strips, l, i, _mm512_permutexvar_epi8(index, bytes));
        }
    }
}

// Lines down page columns: a tile's sixteen pixels of its sixteen lines are
// sixteen runs of neighbouring pixels of sixteen rows.
ZEPHRA_AVX512 void FillColumnStrips(const LineRead& read, LONG first, int lines, LONG count,
                                    Strips* strips) {
    const bool reversed = read.LineStep < 0;
    const __m512i index = DeinterleaveIndex(reversed, lines);
    const __mmask64 m = (1ull << (3 * lines)) - 1;
    const ptrdiff_t lowest = (reversed ? first + lines - 1 : first) * read.LineStep;
    __m512i r[kTile];
    for (LONG i = 0; i < count; i += kTile) {
        for (int t = 0; t < kTile; ++t) {
            if (i + t < count) {
                const BYTE* row = read.First + (i + t) * read.PixelStep + lowest;
                r[t] = _mm512_permutexvar_epi8(index, _mm512_maskz_loadu_epi8(m, row));
            } else {
                r[t] = _mm512_setzero_si512();
            }
        }
        Transpose16(r);
        for (int l = 0; l < lines; ++l) {
            StoreChannels(strips, l, i, r[l]);
        }
    }
}

// Byte k of the interleaved head's loaded pair of runs (the even half's 32
// pixels in bytes 0..31, the odd half's in 32..63, both ascending) for
// z-place k: the halves alternate, each running down the head, and each
// eight places are reversed for the bit transpose.
ZEPHRA_AVX512 __m512i InterleaveIndex() {
    alignas(64) BYTE index[64];
    for (int k = 0; k < 64; ++k) {
        const int z = k ^ 7;
        const int half = z & 1;
        index[k] = static_cast<BYTE>(32 * half + 31 - z / 2);
    }
    return _mm512_load_si512(index);
}

// Each eight bytes reversed.
ZEPHRA_AVX512 __m512i ReverseEightIndex() {
    alignas(64) BYTE index[64];
    for (int k = 0; k < 64; ++k) {
        index[k] = static_cast<BYTE>(k ^ 7);
    }
    return _mm512_load_si512(index);
}

// Qword n of the result is plane n's eight bytes of a chunk in stored
// order: byte r is place r ^ 3, whose byte firstBit + n of the transpose.
ZEPHRA_AVX512 __m512i GatherIndex(int firstBit) {
    alignas(64) BYTE index[64];
    for (int k = 0; k < 64; ++k) {
        const int n = k / 8;
        const int r = k % 8;
        const int bit = firstBit + n < 8 ? firstBit + n : 7;
        index[k] = static_cast<BYTE>(8 * (r ^ 3) + bit);
    }
    return _mm512_load_si512(index);
}

// Byte j of each result is bit j of the eight bytes of its qword, bit i
// from byte 7 - i.
constexpr long long kTransposeRows = 0x8040201008040201ll;

// Qword n of out to plane n at `at`: eight bytes, or the first four of
// them at a linear line's end.
template <int kPlanes, int kBytes>
ZEPHRA_AVX512 inline void StorePlanes(__m512i out, BYTE* at, DWORD planeBytes) {
    const __m128i pairs[4] = {_mm512_castsi512_si128(out), _mm512_extracti32x4_epi32(out, 1),
                              _mm512_extracti32x4_epi32(out, 2), _mm512_extracti32x4_epi32(out, 3)};
    for (int n = 0; n < kPlanes; ++n) {
        const __m128i pair =
            (n & 1) != 0 ? _mm_unpackhi_epi64(pairs[n / 2], pairs[n / 2]) : pairs[n / 2];
        BYTE* to = at + static_cast<DWORD>(n) * planeBytes;
        if constexpr (kBytes == 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to), pair);
        } else {
            _mm_storeu_si32(to, pair);
        }
    }
}

ZEPHRA_AVX512 __m512i Widen(const BYTE* p) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

} // namespace

ZEPHRA_AVX512 void FillStripsAvx512(const LineRead& read, LONG first, int lines, LONG count,
                                    Strips* strips) {
    if (lines <= 0 || lines > kStripLines || count <= 0) {
        return;
    }
    if (read.PixelStep == 3 || read.PixelStep == -3) {
        FillRowStrips(read, first, lines, count, strips);
    } else {
        FillColumnStrips(read, first, lines, count, strips);
    }
}

ZEPHRA_AVX512 void DarknessStripsAvx512(int lines, LONG count, Strips* strips) {
    const __m512i w59 = _mm512_set1_epi16(59);
    const __m512i w30 = _mm512_set1_epi16(30);
    const __m512i w11 = _mm512_set1_epi16(11);
    // (sum * 5243) >> 19 is sum / 100 for every sum of the weights.
    const __m512i scale = _mm512_set1_epi16(5243);
    const __m256i invert = _mm256_set1_epi8(static_cast<char>(0xFF));
    for (int l = 0; l < lines; ++l) {
        BYTE* blue = &strips->Values[0][l][kStripFront];
        const BYTE* green = &strips->Values[1][l][kStripFront];
        const BYTE* red = &strips->Values[2][l][kStripFront];
        for (LONG i = 0; i < count; i += 32) {
            const __m512i sum =
                _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(Widen(green + i), w59),
                                                  _mm512_mullo_epi16(Widen(red + i), w30)),
                                 _mm512_mullo_epi16(Widen(blue + i), w11));
            const __m512i lum = _mm512_srli_epi16(_mm512_mulhi_epu16(sum, scale), 3);
            const __m256i dark = _mm256_xor_si256(_mm512_cvtepi16_epi8(lum), invert);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(blue + i), dark);
        }
    }
}

ZEPHRA_AVX512 void PackStripLineAvx512(const PackPlan& plan, const BYTE* strip, BYTE* line) {
    const __m512i low = _mm512_load_si512(plan.Level);
    const __m512i high = _mm512_load_si512(plan.Level + 64);
    const __m512i transpose = _mm512_set1_epi64(kTransposeRows);
    const __m512i gather = GatherIndex(plan.FirstBit);
    const BYTE* values = strip + kStripFront;
    const LONG count = plan.Count;
    if (plan.Linear) {
        const __m512i reverse = ReverseEightIndex();
        // Chunk m: head positions 64 m .. 64 m + 63, pixels from 64 m - start.
        for (LONG m = 0; 64 * m < static_cast<LONG>(8 * kLinearBytes); ++m) {
            const LONG at = 64 * m - plan.Start;
            const __mmask64 valid = LaneRange(-at, count - at, 64);
            const __m512i v = _mm512_maskz_loadu_epi8(valid, values + at);
            const __m512i level =
                _mm512_maskz_permutex2var_epi8(valid, low, _mm512_srli_epi16(v, 1), high);
            const __m512i bits = _mm512_gf2p8affine_epi64_epi8(
                transpose, _mm512_permutexvar_epi8(reverse, level), 0);
            const __m512i out = _mm512_permutexvar_epi8(gather, bits);
            if (8 * (m + 1) <= static_cast<LONG>(kLinearBytes)) {
                StorePlanes<kLinearPlanes, 8>(out, line + 8 * m, kLinearBytes);
            } else {
                StorePlanes<kLinearPlanes, 4>(out, line + 8 * m, kLinearBytes);
            }
        }
        return;
    }
    const __m512i interleave = InterleaveIndex();
    const LONG d = plan.Start;
    // Pixels that reach below position 0 have no place; the odd half holds
    // positions 0 .. 287 from its 96th place on.
    const LONG oddCount = count < d + 1 ? count : d + 1;
    for (LONG m = 0; m < static_cast<LONG>(kInterleavedBytes) / 8; ++m) {
        const LONG even = d - kEvenFirstPosition - 32 * m - 31;
        const LONG odd = d + kOddLead - 32 * m - 31;
        const ULONGLONG evenValid = LaneRange(-even, count - even, 32);
        const ULONGLONG oddValid = 32 * m >= kOddLead ? LaneRange(-odd, oddCount - odd, 32) : 0;
        const __mmask64 valid = evenValid | (oddValid << 32);
        const __m256i e = _mm256_maskz_loadu_epi8(static_cast<__mmask32>(evenValid), values + even);
        const __m256i o = _mm256_maskz_loadu_epi8(static_cast<__mmask32>(oddValid), values + odd);
        const __m512i v = _mm512_inserti64x4(_mm512_castsi256_si512(e), o, 1);
        const __m512i level =
            _mm512_maskz_permutex2var_epi8(valid, low, _mm512_srli_epi16(v, 1), high);
        const __m512i bits =
            _mm512_gf2p8affine_epi64_epi8(transpose, _mm512_permutexvar_epi8(interleave, level), 0);
        StorePlanes<kInterleavedPlanes, 8>(_mm512_permutexvar_epi8(gather, bits), line + 8 * m,
                                           kInterleavedBytes);
    }
}

#else

void FillStripsAvx512(const LineRead&, LONG, int, LONG, Strips*) {}
void DarknessStripsAvx512(int, LONG, Strips*) {}
void PackStripLineAvx512(const PackPlan&, const BYTE*, BYTE*) {}

#endif
