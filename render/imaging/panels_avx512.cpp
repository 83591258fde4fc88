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
#include "render/imaging/imaging_ops.h"

#include <cstring>

namespace {

constexpr LONG kEvenFirstPosition = 288;
constexpr LONG kOddLead = 96; // odd bits before position 0 (words 0..5)

// The lanes lo .. hi - 1 of 64.
ULONGLONG LaneRange(LONG lo, LONG hi, LONG lanes) {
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

} // namespace

void PreparePackPlan(PackPlan* plan) {
    const LONG count = plan->Count;
    if (plan->Linear) {
        // Chunk m: head positions 64 m .. 64 m + 63, pixels from 64 m - start.
        for (LONG m = 0; m < 12; ++m) {
            const LONG at = 64 * m - plan->Start;
            plan->At[m] = at;
            plan->OddAt[m] = 0;
            plan->Valid[m] = m < 11 ? LaneRange(-at, count - at, 64) : 0;
        }
        return;
    }
    const LONG d = plan->Start;
    // Pixels that reach below position 0 have no place; the odd half holds
    // positions 0 .. 287 from its 96th place on.
    const LONG oddCount = count < d + 1 ? count : d + 1;
    for (LONG m = 0; m < 12; ++m) {
        const LONG even = d - kEvenFirstPosition - 32 * m - 31;
        const LONG odd = d + kOddLead - 32 * m - 31;
        const ULONGLONG evenValid = LaneRange(-even, count - even, 32);
        const ULONGLONG oddValid = 32 * m >= kOddLead ? LaneRange(-odd, oddCount - odd, 32) : 0;
        plan->At[m] = even;
        plan->OddAt[m] = odd;
        plan->Valid[m] = evenValid | (oddValid << 32);
    }
}

#if defined(__x86_64__)
ZEPHRA_VECTOR_CODE_BEGIN

namespace {

constexpr int kTile = 16;
// The two head layouts' planes (a linear line has level bits 1..6).
constexpr int kLinearPlanes = kLinearLevelPlanes;
constexpr DWORD kLinearBytes = kLinearPlaneBytes;
constexpr int kInterleavedPlanes = kInterleavedLevelPlanes;
constexpr DWORD kInterleavedBytes = kInterleavedPlaneBytes;

// Byte 16 c + k of the result is channel c of pixel k of 16 pixels, in
// order or reversed.
ZEPHRA_AVX512_GFNI __m512i DeinterleaveIndex(bool reversed, int pixels) {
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

ZEPHRA_AVX512_GFNI void StoreChannels(Strips* strips, int line, LONG at, __m512i v) {
    Store16(&strips->Values[0][line][kStripFront + at], _mm512_castsi512_si128(v));
    Store16(&strips->Values[1][line][kStripFront + at], _mm512_extracti32x4_epi32(v, 1));
    Store16(&strips->Values[2][line][kStripFront + at], _mm512_extracti32x4_epi32(v, 2));
}

// Sixteen rows of sixteen bytes in each 128-bit lane transposed: byte k of
// r[t] becomes byte t of r[k], lane by lane.
ZEPHRA_AVX512_GFNI void Transpose16(__m512i r[kTile]) {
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
ZEPHRA_AVX512_GFNI void FillRowStrips(const LineRead& read, LONG first, int lines, LONG count,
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
ZEPHRA_AVX512_GFNI void FillColumnStrips(const LineRead& read, LONG first, int lines, LONG count,
                                         Strips* strips) {
    const bool reversed = read.LineStep < 0;
    const __m512i index = DeinterleaveIndex(reversed, lines);
    const __mmask64 m = (1ull << (3 * lines)) - 1;
    const ptrdiff_t lowest = (reversed ? first + lines - 1 : first) * read.LineStep;
    __m512i r[kTile];
    for (LONG i = 0; i < count; i += kTile) {
        // The rows of the next tile are asked for while this one is made:
        // they are a page row apart, too far for the processor to guess.
        for (int t = 0; t < kTile && i + kTile + t < count; ++t) {
            const BYTE* next = read.First + (i + kTile + t) * read.PixelStep + lowest;
            _mm_prefetch(reinterpret_cast<const char*>(next), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(next + 3 * lines - 1), _MM_HINT_T0);
        }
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

// Byte permutes, made when the module is built.
struct Permute {
    alignas(64) BYTE Index[64];
};

// Byte k of the interleaved head's loaded pair of runs (the even half's 32
// pixels in bytes 0..31, the odd half's in 32..63, both ascending) for
// z-place k: the halves alternate, each running down the head, and each
// eight places are reversed for the bit transpose.
constexpr Permute MakeInterleave() {
    Permute p{};
    for (int k = 0; k < 64; ++k) {
        const int z = k ^ 7;
        const int half = z & 1;
        p.Index[k] = static_cast<BYTE>(32 * half + 31 - z / 2);
    }
    return p;
}

// Each eight bytes reversed.
constexpr Permute MakeReverseEight() {
    Permute p{};
    for (int k = 0; k < 64; ++k) {
        p.Index[k] = static_cast<BYTE>(k ^ 7);
    }
    return p;
}

// Qword n of the result is plane n's eight bytes of a chunk in stored
// order: byte r is place r ^ 3, whose byte firstBit + n of the transpose.
constexpr Permute MakeGather(int firstBit) {
    Permute p{};
    for (int k = 0; k < 64; ++k) {
        const int n = k / 8;
        const int r = k % 8;
        const int bit = firstBit + n < 8 ? firstBit + n : 7;
        p.Index[k] = static_cast<BYTE>(8 * (r ^ 3) + bit);
    }
    return p;
}

constexpr Permute kInterleave = MakeInterleave();
constexpr Permute kReverseEight = MakeReverseEight();
constexpr Permute kGather[2] = {MakeGather(0), MakeGather(1)};

ZEPHRA_AVX512_GFNI inline __m512i LoadPermute(const Permute& p) {
    return _mm512_load_si512(p.Index);
}

// Byte j of each result is bit j of the eight bytes of its qword, bit i
// from byte 7 - i.
constexpr long long kTransposeRows = 0x8040201008040201ll;

ZEPHRA_AVX512_GFNI __m512i Widen(const BYTE* p) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

} // namespace

ZEPHRA_AVX512_GFNI void FillStripsAvx512(const LineRead& read, LONG first, int lines, LONG count,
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

ZEPHRA_AVX512_GFNI void DarknessStripsAvx512(int lines, LONG count, Strips* strips) {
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

namespace {

// Qword q of result i is qword i of r[q]: an 8 x 8 transpose of qwords in
// three steps, each swapping one bit of the two indices.
template <int kStep> constexpr Permute MakeQwordSwap(bool high) {
    Permute p{};
    for (int q = 0; q < 8; ++q) {
        int from = 0;
        if ((q & kStep) == 0) {
            from = high ? q + kStep : q;
        } else {
            from = high ? 8 + q : 8 + q - kStep;
        }
        for (int b = 0; b < 8; ++b) {
            p.Index[8 * q + b] = static_cast<BYTE>(from); // one qword index per qword
        }
    }
    return p;
}

template <int kStep> ZEPHRA_AVX512_GFNI inline void SwapStep(__m512i r[8]) {
    static constexpr Permute kLow = MakeQwordSwap<kStep>(false);
    static constexpr Permute kHigh = MakeQwordSwap<kStep>(true);
    // The permute reads the low qword index bits of each qword's first byte.
    const __m512i low = _mm512_load_si512(kLow.Index);
    const __m512i high = _mm512_load_si512(kHigh.Index);
    for (int i = 0; i < 8; ++i) {
        if ((i & kStep) == 0) {
            const __m512i a = r[i];
            const __m512i b = r[i + kStep];
            r[i] = _mm512_permutex2var_epi64(a, low, b);
            r[i + kStep] = _mm512_permutex2var_epi64(a, high, b);
        }
    }
}

ZEPHRA_AVX512_GFNI inline void TransposeQwords(__m512i r[8]) {
    SwapStep<4>(r);
    SwapStep<2>(r);
    SwapStep<1>(r);
}

// Chunks to rows of bytes (qword r of chunk m: bytes 8 m .. 8 m + 7 of row
// r), the rows stride bytes apart and as long, 64 to 128 bytes: 64 bytes
// of a row per store.
ZEPHRA_AVX512_GFNI inline void StoreChunks(__m512i chunks[16], int count, int rows, BYTE* out,
                                           DWORD stride) {
    TransposeQwords(chunks);
    for (int r = 0; r < rows; ++r) {
        _mm512_storeu_si512(out + static_cast<DWORD>(r) * stride, chunks[r]);
    }
    for (int m = count; m < 16; ++m) {
        chunks[m] = _mm512_setzero_si512();
    }
    TransposeQwords(chunks + 8);
    const __mmask64 rest = (1ull << (stride - 64)) - 1;
    for (int r = 0; r < rows; ++r) {
        _mm512_mask_storeu_epi8(out + static_cast<DWORD>(r) * stride + 64, rest, chunks[8 + r]);
    }
}

// The values of chunk m's pixels: 64 from At[m] for the linear head, 32
// from At[m] and 32 from OddAt[m] for the interleaved one.
template <bool kLinear>
ZEPHRA_AVX512_GFNI inline __m512i LoadChunk(const PackPlan& plan, const BYTE* values, int m) {
    const ULONGLONG valid = plan.Valid[m];
    if constexpr (kLinear) {
        return _mm512_maskz_loadu_epi8(valid, values + plan.At[m]);
    }
    const __m256i e = _mm256_maskz_loadu_epi8(static_cast<__mmask32>(valid), values + plan.At[m]);
    const __m256i o =
        _mm256_maskz_loadu_epi8(static_cast<__mmask32>(valid >> 32), values + plan.OddAt[m]);
    return _mm512_inserti64x4(_mm512_castsi256_si512(e), o, 1);
}

// The levels of 64 source values, 0 where not valid: by the value's half
// from a 128-entry table, or by the whole value from a 256-entry one (two
// two-table permutes, the value's top bit choosing between them).
struct HalfLevels {
    __m512i Low, High;
    ZEPHRA_AVX512_GFNI explicit HalfLevels(const PackPlan& plan)
        : Low(_mm512_load_si512(plan.Level)), High(_mm512_load_si512(plan.Level + 64)) {}
    ZEPHRA_AVX512_GFNI __m512i operator()(__mmask64 valid, __m512i v) const {
        return _mm512_maskz_permutex2var_epi8(valid, Low, _mm512_srli_epi16(v, 1), High);
    }
};
struct ValueLevels {
    __m512i Table[4];
    ZEPHRA_AVX512_GFNI explicit ValueLevels(const PackPlan& plan) {
        for (int k = 0; k < 4; ++k) {
            Table[k] = _mm512_load_si512(plan.ValueLevel + 64 * k);
        }
    }
    ZEPHRA_AVX512_GFNI __m512i operator()(__mmask64 valid, __m512i v) const {
        const __m512i low = _mm512_permutex2var_epi8(Table[0], v, Table[1]);
        const __m512i high = _mm512_permutex2var_epi8(Table[2], v, Table[3]);
        return _mm512_maskz_mov_epi8(valid,
                                     _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
};

template <bool kLinear, typename Levels>
ZEPHRA_AVX512_GFNI void PackLine(const PackPlan& plan, const BYTE* values, BYTE* line) {
    constexpr DWORD kBytes = kLinear ? kLinearBytes : kInterleavedBytes;
    constexpr int kPlanes = kLinear ? kLinearPlanes : kInterleavedPlanes;
    constexpr int kChunks = static_cast<int>(kBytes + 7) / 8;
    const Levels levels(plan);
    const __m512i transpose = _mm512_set1_epi64(kTransposeRows);
    const __m512i gather = LoadPermute(kGather[plan.FirstBit != 0 ? 1 : 0]);
    const __m512i order = LoadPermute(kLinear ? kReverseEight : kInterleave);
    __m512i chunks[16];
#pragma GCC unroll 16
    for (int m = 0; m < kChunks; ++m) {
        const __mmask64 valid = plan.Valid[m];
        const __m512i v = LoadChunk<kLinear>(plan, values, m);
        const __m512i level = levels(valid, v);
        const __m512i bits =
            _mm512_gf2p8affine_epi64_epi8(transpose, _mm512_permutexvar_epi8(order, level), 0);
        chunks[m] = _mm512_permutexvar_epi8(gather, bits);
    }
    StoreChunks(chunks, kChunks, kPlanes, line, kBytes);
}

// A 64-bit word of the layer from `at`, of which only `bytes` are the
// row's.
inline ULONGLONG LoadLayerWord(const BYTE* at, LONG bytes) {
    ULONGLONG w = 0;
    if (bytes >= 8) {
        std::memcpy(&w, at, 8);
    } else {
        for (LONG b = 0; b < bytes; ++b) {
            w |= static_cast<ULONGLONG>(at[b]) << (8 * b);
        }
    }
    return w;
}

} // namespace

ZEPHRA_AVX512_GFNI void PackStripLineAvx512(const PackPlan& plan, const BYTE* strip, BYTE* line) {
    const BYTE* values = strip + kStripFront;
    if (plan.ByValue) {
        if (plan.Linear) {
            PackLine<true, ValueLevels>(plan, values, line);
        } else {
            PackLine<false, ValueLevels>(plan, values, line);
        }
    } else if (plan.Linear) {
        PackLine<true, HalfLevels>(plan, values, line);
    } else {
        PackLine<false, HalfLevels>(plan, values, line);
    }
}

// A resin line has one plane, and a pixel's bit in it is one of two: the
// level bit of resin or of no resin. So the plane is made of the line's
// bits with word operations, eight lines at a time (the lines' words of
// one place are side by side in the strips): a linear chunk is its 64
// pixels' bits; an interleaved chunk the bits of its two runs, each
// reversed, shuffled into the even and odd bits. Each word's bytes are
// then stored most significant first, and the eight lines' chunks turned
// by a qword transpose into 64-byte stores of each line.
struct ResinWords {
    const ResinStrips* Strips;
    int First;
    __m512i Resin; // all ones when a resin pixel prints
    __m512i None;  // all ones when a pixel without resin prints
    // The plane bits of pixels a .. a + 63 of the eight lines.
    ZEPHRA_AVX512_GFNI __m512i Window(LONG a) const {
        const LONG b = a + 64 * kResinFront;
        const LONG q = b >> 6;
        const unsigned shift = static_cast<unsigned>(b & 63);
        __m512i w = _mm512_load_si512(&Strips->Bits[q][First]);
        if (shift != 0) {
            w = _mm512_or_si512(
                _mm512_srli_epi64(w, shift),
                _mm512_slli_epi64(_mm512_load_si512(&Strips->Bits[q + 1][First]), 64 - shift));
        }
        return _mm512_or_si512(_mm512_and_si512(w, Resin), _mm512_andnot_si512(w, None));
    }
};

// Each four bytes reversed.
constexpr Permute MakeReverseFour() {
    Permute p{};
    for (int k = 0; k < 64; ++k) {
        p.Index[k] = static_cast<BYTE>(k ^ 3);
    }
    return p;
}
constexpr Permute kReverseFour = MakeReverseFour();

// One step of the outer perfect shuffle: the bit pairs under mask and
// mask << shift change places.
template <unsigned kShift, ULONGLONG kMask> ZEPHRA_AVX512_GFNI inline __m512i Shuffle(__m512i x) {
    const __m512i mask = _mm512_set1_epi64(static_cast<long long>(kMask));
    // t = (x ^ (x >> shift)) & mask; x ^= t ^ (t << shift).
    const __m512i t = _mm512_ternarylogic_epi64(x, _mm512_srli_epi64(x, kShift), mask, 0x28);
    return _mm512_ternarylogic_epi64(x, t, _mm512_slli_epi64(t, kShift), 0x96);
}

// Bit i of the low half to bit 2 i, bit i of the high half to 2 i + 1.
ZEPHRA_AVX512_GFNI inline __m512i InterleaveHalves(__m512i x) {
    x = Shuffle<16, 0x00000000FFFF0000ull>(x);
    x = Shuffle<8, 0x0000FF000000FF00ull>(x);
    x = Shuffle<4, 0x00F000F000F000F0ull>(x);
    x = Shuffle<2, 0x0C0C0C0C0C0C0C0Cull>(x);
    return Shuffle<1, 0x2222222222222222ull>(x);
}

ZEPHRA_AVX512_GFNI void PackResinLinesAvx512(const PackPlan& plan, const ResinStrips* strips,
                                             int first, int lines, BYTE* out) {
    // The level table gives value 0x00 (no resin) at 0 and 0xFF at 127.
    const ResinWords words{strips, first, _mm512_set1_epi64((plan.Level[127] & 1) != 0 ? -1 : 0),
                           _mm512_set1_epi64((plan.Level[0] & 1) != 0 ? -1 : 0)};
    const __m512i four = LoadPermute(kReverseFour);
    __m512i chunks[16];
    int count = 0;
    if (plan.Linear) {
        count = (kLinearBytes + 7) / 8;
        for (int m = 0; m < count; ++m) {
            const ULONGLONG valid = plan.Valid[m];
            const __m512i x =
                valid != 0 ? _mm512_and_si512(words.Window(plan.At[m]),
                                              _mm512_set1_epi64(static_cast<long long>(valid)))
                           : _mm512_setzero_si512();
            chunks[m] = _mm512_shuffle_epi8(x, four);
        }
    } else {
        count = kInterleavedBytes / 8;
        const __m512i reverse = _mm512_set1_epi64(kTransposeRows);
        for (int m = 0; m < count; ++m) {
            const ULONGLONG valid = plan.Valid[m];
            const __m512i even =
                (valid & 0xFFFFFFFFull) != 0 ? words.Window(plan.At[m]) : _mm512_setzero_si512();
            const __m512i odd = (valid >> 32) != 0
                                    ? _mm512_slli_epi64(words.Window(plan.OddAt[m]), 32)
                                    : _mm512_setzero_si512();
            __m512i runs = _mm512_and_si512(
                _mm512_or_si512(_mm512_and_si512(even, _mm512_set1_epi64(0xFFFFFFFFll)), odd),
                _mm512_set1_epi64(static_cast<long long>(valid)));
            // Each 32-bit run reversed: the bits of each byte, then the
            // bytes of each half (a qword's bytes reversed swaps the halves,
            // so reverse the four of each instead).
            runs = _mm512_gf2p8affine_epi64_epi8(runs, reverse, 0);
            runs = _mm512_shuffle_epi8(runs, four);
            chunks[m] = _mm512_shuffle_epi8(InterleaveHalves(runs), four);
        }
    }
    StoreChunks(chunks, count, lines, out, plan.PlaneBytes);
}

namespace {

// Qword b of the result, byte k: byte b of qword 7 - k.
constexpr Permute MakeBlockGather() {
    Permute p{};
    for (int b = 0; b < 8; ++b) {
        for (int k = 0; k < 8; ++k) {
            p.Index[8 * b + k] = static_cast<BYTE>(8 * (7 - k) + b);
        }
    }
    return p;
}
// Qword j of the result, byte g: byte 7 - j of qword g.
constexpr Permute MakeColumnGather() {
    Permute p{};
    for (int j = 0; j < 8; ++j) {
        for (int g = 0; g < 8; ++g) {
            p.Index[8 * j + g] = static_cast<BYTE>(8 * g + 7 - j);
        }
    }
    return p;
}
constexpr Permute kBlockGather = MakeBlockGather();
constexpr Permute kColumnGather = MakeColumnGather();

// 64 layer words of 64 columns, one per pixel t, to the 64 columns' words
// of pixel bits: column 8 b + j is qword j of out[b], pixel t its bit t.
// Each eight pixels' bytes of eight columns are an 8 x 8 bit block, turned
// by one GFNI transpose.
ZEPHRA_AVX512_GFNI void TransposeLayerBits(const ULONGLONG words[64], __m512i out[8]) {
    const __m512i blocks = LoadPermute(kBlockGather);
    const __m512i transpose = _mm512_set1_epi64(kTransposeRows);
    for (int g = 0; g < 8; ++g) {
        const __m512i rows = _mm512_loadu_si512(words + 8 * g);
        // Qword b: the bytes b of pixels 8 g + 7 .. 8 g; then byte j is
        // column 8 b + 7 - j, bit i pixel 8 g + i.
        out[g] = _mm512_gf2p8affine_epi64_epi8(transpose, _mm512_permutexvar_epi8(blocks, rows), 0);
    }
    TransposeQwords(out);
    const __m512i columns = LoadPermute(kColumnGather);
    for (int b = 0; b < 8; ++b) {
        out[b] = _mm512_permutexvar_epi8(columns, out[b]);
    }
}

} // namespace

namespace {

// Each byte's bits reversed.
ZEPHRA_AVX512_GFNI inline ULONGLONG ReverseByteBits(ULONGLONG w) {
    const __m128i bits = _mm_gf2p8affine_epi64_epi8(_mm_cvtsi64_si128(static_cast<long long>(w)),
                                                    _mm_set1_epi64x(kTransposeRows), 0);
    return static_cast<ULONGLONG>(_mm_cvtsi128_si64(bits));
}

// Bit k is the layer bit of column low + k of the row, for the columns of
// its bytes, 0 for any other: 64 columns from anywhere in the row.
ZEPHRA_AVX512_GFNI inline ULONGLONG LayerColumns(const BYTE* row, LONG rowBytes, LONG low) {
    const LONG b = low >> 3;
    const unsigned s = static_cast<unsigned>(low & 7);
    ULONGLONG w = 0;
    ULONGLONG next = 0;
    if (b >= 0 && b + 9 <= rowBytes) {
        std::memcpy(&w, row + b, 8);
        next = row[b + 8];
    } else {
        for (LONG k = 0; k < 9; ++k) {
            if (b + k >= 0 && b + k < rowBytes) {
                if (k < 8) {
                    w |= static_cast<ULONGLONG>(row[b + k]) << (8 * k);
                } else {
                    next = row[b + k];
                }
            }
        }
    }
    // Column order: bit 8 j + k of the bytes' reversed bits is column
    // 8 (b + j) + k.
    w = ReverseByteBits(w);
    if (s == 0) {
        return w;
    }
    return (w >> s) | (ReverseByteBits(next) << (64 - s));
}

// The layer read as if turned: the columns of line l run from the other
// end of the row, or the other side of the page.
ZEPHRA_AVX512_GFNI void FillTurnedResinStrips(const ResinRead& read, LONG first, int lines,
                                              LONG count, ResinStrips* strips) {
    if (!read.ByColumns) {
        // Chunk q is columns Width - 1 - 64 q down: the 64 columns from
        // the chunk's lowest, all 64 bits reversed.
        for (int l = 0; l < lines; ++l) {
            const BYTE* row = read.Bits + (read.Height - 1 - (first + l)) * read.Stride;
            for (LONG q = 0; 64 * q < count; ++q) {
                const ULONGLONG w = LayerColumns(row, read.RowBytes, read.Width - 64 - 64 * q);
                strips->Bits[kResinFront + q][l] = ~ReverseByteBits(__builtin_bswap64(w));
            }
        }
        return;
    }
    // Landscape: the block's 64 columns are Width - 1 - first down, from
    // the top row; each row's word of them is laid out as the layer's bytes
    // (first column in bit 7 of byte 0) for the transpose.
    const LONG low = read.Width - 64 - first;
    alignas(64) ULONGLONG words[64];
    __m512i out[8];
    for (LONG i = 0; i < count; i += 64) {
        for (int t = 0; t < 64; ++t) {
            words[t] = i + t < count ? ~__builtin_bswap64(LayerColumns(
                                           read.Bits + (i + t) * read.Stride, read.RowBytes, low))
                                     : 0;
        }
        TransposeLayerBits(words, out);
        for (int b = 0; b < 8; ++b) {
            _mm512_store_si512(&strips->Bits[kResinFront + i / 64][8 * b], out[b]);
        }
    }
}

} // namespace

ZEPHRA_AVX512_GFNI void FillResinStripsAvx512(const ResinRead& read, LONG first, int lines,
                                              LONG count, ResinStrips* strips) {
    if (lines <= 0 || lines > kResinStripLines || count <= 0) {
        return;
    }
    if (read.Turned) {
        FillTurnedResinStrips(read, first, lines, count, strips);
        return;
    }
    if (!read.ByColumns && read.First != 0) {
        // From a pixel anywhere in the row.
        for (int l = 0; l < lines; ++l) {
            const BYTE* row = read.Bits + (first + l) * read.Stride;
            for (LONG q = 0; 64 * q < count; ++q) {
                strips->Bits[kResinFront + q][l] =
                    ~LayerColumns(row, read.RowBytes, read.First + 64 * q);
            }
        }
        return;
    }
    if (!read.ByColumns) {
        // A row's bytes are its pixels, the first in bit 7: each byte's
        // bits reversed.
        const __m128i reverse = _mm_set1_epi64x(kTransposeRows);
        for (int l = 0; l < lines; ++l) {
            const BYTE* row = read.Bits + (first + l) * read.Stride;
            for (LONG q = 0; 64 * q < count; ++q) {
                const ULONGLONG w = LoadLayerWord(row + 8 * q, read.RowBytes - 8 * q);
                const __m128i bits = _mm_gf2p8affine_epi64_epi8(
                    _mm_cvtsi64_si128(static_cast<long long>(w)), reverse, 0);
                strips->Bits[kResinFront + q][l] = ~static_cast<ULONGLONG>(_mm_cvtsi128_si64(bits));
            }
        }
        return;
    }
    // Landscape: the block's 64 columns are eight bytes of each row.
    const BYTE* bottom = read.Bits + (read.Height - 1) * read.Stride + first / 8;
    const LONG bytes = read.RowBytes - first / 8;
    alignas(64) ULONGLONG words[64];
    __m512i out[8];
    for (LONG i = 0; i < count; i += 64) {
        for (int t = 0; t < 64; ++t) {
            words[t] = i + t < count ? ~LoadLayerWord(bottom - (i + t) * read.Stride, bytes) : 0;
        }
        TransposeLayerBits(words, out);
        for (int b = 0; b < 8; ++b) {
            _mm512_store_si512(&strips->Bits[kResinFront + i / 64][8 * b], out[b]);
        }
    }
}
ZEPHRA_VECTOR_CODE_END
#else

void FillStripsAvx512(const LineRead&, LONG, int, LONG, Strips*) {}
void DarknessStripsAvx512(int, LONG, Strips*) {}
void PackStripLineAvx512(const PackPlan&, const BYTE*, BYTE*) {}
void FillResinStripsAvx512(const ResinRead&, LONG, int, LONG, ResinStrips*) {}
void PackResinLinesAvx512(const PackPlan&, const ResinStrips*, int, int, BYTE*) {}

#endif
