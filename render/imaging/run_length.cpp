// The run-length code of a panel line: literal blocks of at most 128 bytes
// and runs of three or more equal bytes, at most 129 a block.
//
// Runs are exactly the stretches of three or more equal bytes that cannot
// be made longer, and everything between two runs is literal. So the coder
// does not walk a line byte by byte: for 64 bytes at a time it takes one
// bit per byte, "equal to the next byte", and from such words finds where
// each run begins and where its last byte is with a few shifts; it then
// writes a literal stretch and a run per step. Those steps are where the
// time goes on real lines (dozens a line, mostly a few bytes each), so
// each writes a few fixed-size words instead of one piece per byte.
//
// The equality words are the only part with a vector form; the portable
// form makes them eight bytes a step. The rest is one body, compiled for
// each form. Processors with the byte compress instructions take a form
// of their own without the steps, at the end of this file.
#include "render/imaging/run_length_forms.h"

#include "common/simd.h"
#include "common/vector_code.h"
#include "render/imaging/imaging_ops.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "bytes are loaded 8 at a time");

constexpr ULONGLONG kEveryByte = 0x0101010101010101ull;
constexpr ULONGLONG kHighBits = 0x8080808080808080ull;
constexpr ULONGLONG kLowBits = 0x7F7F7F7F7F7F7F7Full;

inline ULONGLONG Load8(const BYTE* p) {
    ULONGLONG x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

inline void Store8(BYTE* p, ULONGLONG x) {
    std::memcpy(p, &x, sizeof x);
}

// ---------------------------------------------------------------- equality words
// Bit k of the equality word of the 64 bytes from p: p[k] == p[k + 1]. A
// full word reads 65 bytes.
using EqualityWord = ULONGLONG (*)(const BYTE* p);

ULONGLONG PortableEqualityWord(const BYTE* p) {
    ULONGLONG d[8];
    ULONGLONG any = 0;
    ULONGLONG maybeEqual = 0;
    for (int g = 0; g < 8; ++g) {
        d[g] = Load8(p + 8 * g) ^ Load8(p + 8 * g + 1);
        any |= d[g];
        // Flags at least every byte of d that is 0 (and maybe more above
        // one): none at all means no two neighbours are equal.
        maybeEqual |= (d[g] - kEveryByte) & ~d[g] & kHighBits;
    }
    // Whole planes of one byte, and noise, are common and quick.
    if (any == 0) {
        return ~0ull;
    }
    if (maybeEqual == 0) {
        return 0;
    }
    ULONGLONG word = 0;
    for (int g = 0; g < 8; ++g) {
        // 0x80 in each byte of d that is 0, exact in every byte (no borrow
        // runs from one byte into the next), then the eight flags gathered
        // into the top byte by one product whose terms never overlap.
        const ULONGLONG zero = ~((((d[g] & kLowBits) + kLowBits) | d[g]) | kLowBits);
        word |= (((zero >> 7) * 0x0102040810204080ull) >> 56) << (8 * g);
    }
    return word;
}

// The word of the last, short stretch of a line (from base on, fewer than
// 65 bytes left): made from a copy padded with zeros, and the bits that
// would compare a padding byte cleared.
ULONGLONG TailEqualityWord(const BYTE* in, DWORD n, DWORD base, EqualityWord word) {
    if (base >= n) {
        return 0;
    }
    BYTE padded[72] = {};
    const DWORD left = n - base;
    std::memcpy(padded, in + base, left);
    return word(padded) & ((1ull << (left - 1)) - 1);
}

// Fills words[0 .. count) with the equality words of the 64-byte stretches
// first, first + 1, ...; a stretch past the line's end gives 0.
using EqualityFill = void (*)(const BYTE* in, DWORD n, DWORD first, ULONGLONG* words, DWORD count);

void PortableFill(const BYTE* in, DWORD n, DWORD first, ULONGLONG* words, DWORD count) {
    for (DWORD k = 0; k < count; ++k) {
        const DWORD base = (first + k) * 64;
        words[k] = base + 65 <= n ? PortableEqualityWord(in + base)
                                  : TailEqualityWord(in, n, base, PortableEqualityWord);
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) ULONGLONG Avx2EqualityWord(const BYTE* p) {
    const auto* v = reinterpret_cast<const __m256i*>(p);
    const auto* w = reinterpret_cast<const __m256i*>(p + 1);
    const auto low = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(v), _mm256_loadu_si256(w))));
    const auto high = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 1), _mm256_loadu_si256(w + 1))));
    return static_cast<ULONGLONG>(high) << 32 | low;
}

__attribute__((target("avx2"))) void Avx2Fill(const BYTE* in, DWORD n, DWORD first,
                                              ULONGLONG* words, DWORD count) {
    for (DWORD k = 0; k < count; ++k) {
        const DWORD base = (first + k) * 64;
        words[k] = base + 65 <= n ? Avx2EqualityWord(in + base)
                                  : TailEqualityWord(in, n, base, Avx2EqualityWord);
    }
}

__attribute__((target("avx512f,avx512bw"))) ULONGLONG Avx512EqualityWord(const BYTE* p) {
    return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), _mm512_loadu_si512(p + 1));
}

// The short last stretch of a line (from base on, 64 bytes or fewer left)
// by masked loads, which read nothing past the line; a byte compared with
// no next one is cleared.
__attribute__((target("avx512f,avx512bw"))) ULONGLONG Avx512ShortEqualityWord(const BYTE* in,
                                                                              DWORD n, DWORD base) {
    const DWORD left = n - base;
    const __mmask64 here = ~0ull >> (64 - left);
    const __mmask64 next = here >> 1;
    return _mm512_mask_cmpeq_epi8_mask(next, _mm512_maskz_loadu_epi8(here, in + base),
                                       _mm512_maskz_loadu_epi8(next, in + base + 1));
}

__attribute__((target("avx512f,avx512bw"))) void Avx512Fill(const BYTE* in, DWORD n, DWORD first,
                                                            ULONGLONG* words, DWORD count) {
    for (DWORD k = 0; k < count; ++k) {
        const DWORD base = (first + k) * 64;
        if (base + 65 <= n) {
            words[k] = Avx512EqualityWord(in + base);
        } else if (base >= n) {
            words[k] = 0;
        } else {
            words[k] = Avx512ShortEqualityWord(in, n, base);
        }
    }
}
#endif

// ---------------------------------------------------------------- blocks
// Blocks are first written to a staging area on the stack, with wide
// stores that may run past a block's end (the next block overwrites them),
// and the code is copied out exactly: nothing is written past the code in
// the caller's buffer (the next line goes there). The area is emptied when
// it holds kStage bytes.
constexpr DWORD kStage = 1024;

// The staging area, the place in it and where it goes: kept apart, so that
// the place stays in a register while blocks are stored.
struct Stage {
    BYTE* Area;
    BYTE* To;
    const BYTE* InEnd;
};

// The exact bytes, in fixed-size pieces (the last one ending where the
// bytes end, over bytes already copied): a call of memcpy costs more than
// such a copy of a line's code. The empty statement hides the loops from
// the compiler, which would make calls of them again.
__attribute__((always_inline)) inline void CopyExactly(BYTE* to, const BYTE* from, size_t n) {
    if (n >= 32) {
        for (size_t k = 0; k + 32 < n; k += 32) {
            __asm__("" : "+r"(k));
            std::memcpy(to + k, from + k, 32);
        }
        std::memcpy(to + n - 32, from + n - 32, 32);
    } else if (n >= 8) {
        for (size_t k = 0; k + 8 < n; k += 8) {
            __asm__("" : "+r"(k));
            std::memcpy(to + k, from + k, 8);
        }
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (size_t k = 0; k < n; ++k) {
            __asm__("" : "+r"(k));
            to[k] = from[k];
        }
    }
}

__attribute__((always_inline)) inline void Flush(Stage* s, BYTE*& o) {
    const auto n = static_cast<size_t>(o - s->Area);
    CopyExactly(s->To, s->Area, n);
    s->To += n;
    o = s->Area;
}

// Lines whose longest code fits the area (every line of a head) never
// need it emptied on the way.
template <bool kLong> __attribute__((always_inline)) inline void Reserve(Stage* s, BYTE*& o) {
    if (kLong && o - s->Area >= static_cast<ptrdiff_t>(kStage)) {
        Flush(s, o);
    }
}

// A literal stretch: full blocks of 128 while more is left, then the rest
// (none at all for an empty stretch). The caller has made room for one
// block.
template <bool kLong>
__attribute__((always_inline)) inline void Literals(Stage* s, BYTE*& o, const BYTE* from,
                                                    DWORD count) {
    for (; count > 128; count -= 128, from += 128) {
        o[0] = 0x7F;
        std::memcpy(o + 1, from, 128);
        o += 129;
        Reserve<kLong>(s, o);
    }
    // Stretches are mostly short (a few bytes between runs) and of every
    // length: a fixed copy of 32 bytes, and of the rest of a block for the
    // few longer ones, is cheaper than choosing among exact pieces. A
    // stretch near the line's end is copied as it is, for no byte past the
    // line is read.
    o[0] = static_cast<BYTE>(count - 1);
    const ptrdiff_t left = s->InEnd - from;
    if (left >= 32 && count <= 32) {
        std::memcpy(o + 1, from, 32);
    } else if (left >= 128) {
        std::memcpy(o + 1, from, 128);
    } else {
        CopyExactly(o + 1, from, count);
    }
    o += count + (count != 0 ? 1 : 0);
}

// The last block of a run of count bytes (1 to 129), header and byte: a
// count of 1 is the header 0x00, as a one-byte literal.
inline WORD LastRunBlock(BYTE b, DWORD count) {
    return static_cast<WORD>(((1 - count) & 0xFF) | static_cast<DWORD>(b) << 8);
}

// A run: full blocks of 129 while the run goes on, then what is left (a
// count of 1 is the header 0x00, as a one-byte literal). The caller has
// made room for one literal block and this.
template <bool kLong>
__attribute__((always_inline)) inline void Run(Stage* s, BYTE*& o, BYTE b, DWORD count) {
    // Most runs fit one block; longer ones get four full blocks a store.
    if (count > 129) {
        const ULONGLONG fullBlocks = b * 0x0100010001000100ull | 0x0080008000800080ull;
        for (; count > 129 * 4; count -= 129 * 4) {
            Store8(o, fullBlocks);
            o += 8;
            Reserve<kLong>(s, o);
        }
        const DWORD full = (count - 1) / 129;
        Store8(o, fullBlocks);
        o += 2 * full;
        count -= 129 * full;
    }
    const WORD last = LastRunBlock(b, count);
    std::memcpy(o, &last, 2);
    o += 2;
}

// ---------------------------------------------------------------- the coder
constexpr DWORD kWordsAFill = 16;

// Where runs begin and where their last bytes are, for the stretches whose
// equality words are equal[0 .. count) (equal[count] looks one stretch
// ahead, for runs that begin in the last two bytes); carry holds the
// previous stretch's words, for the bits that reach across.
struct RunWords {
    ULONGLONG Starts[kWordsAFill];
    ULONGLONG Lasts[kWordsAFill];
};

struct Carry {
    ULONGLONG Equal;
    ULONGLONG Triple;
};

__attribute__((always_inline)) inline void FindRuns(const ULONGLONG* equal, DWORD count,
                                                    Carry* carry, RunWords* runs) {
    for (DWORD k = 0; k < count; ++k) {
        const ULONGLONG e = equal[k];
        // Three equal bytes from j; j begins a stretch of equal bytes when
        // j - 1 differs from it.
        const ULONGLONG triple = e & ((e >> 1) | (equal[k + 1] << 63));
        const ULONGLONG stretchStart = ~((e << 1) | (carry->Equal >> 63));
        // Every byte of a run is one of some three equal bytes: the last
        // byte of a run is one that differs from the next (or ends the
        // line).
        const ULONGLONG inRun =
            triple | (triple << 1) | (triple << 2) | (carry->Triple >> 63) | (carry->Triple >> 62);
        runs->Starts[k] = triple & stretchStart;
        runs->Lasts[k] = inRun & ~e;
        carry->Equal = e;
        carry->Triple = triple;
    }
}

inline DWORD LowestBit(ULONGLONG m) {
    return static_cast<DWORD>(__builtin_ctzll(m));
}

// Lines of one byte value (blank planes make blank lines common) are full
// runs and a rest, written straight from the length. Lines of one or two
// bytes are literals and not coded here.
inline bool OneValue(const BYTE* in, DWORD n) {
    const ULONGLONG pattern = in[0] * kEveryByte;
    DWORD k = 0;
    for (; k + 32 <= n; k += 32) {
        if (((Load8(in + k) ^ pattern) | (Load8(in + k + 8) ^ pattern) |
             (Load8(in + k + 16) ^ pattern) | (Load8(in + k + 24) ^ pattern)) != 0) {
            return false;
        }
    }
    for (; k + 8 <= n; k += 8) {
        if (Load8(in + k) != pattern) {
            return false;
        }
    }
    for (; k < n; ++k) {
        if (in[k] != in[0]) {
            return false;
        }
    }
    return true;
}

DWORD CodeOneValue(BYTE b, DWORD n, BYTE* out) {
    const auto full = static_cast<WORD>(b << 8 | 0x80);
    DWORD o = 0;
    for (; n > 129; n -= 129, o += 2) {
        std::memcpy(out + o, &full, 2);
    }
    const WORD last = LastRunBlock(b, n);
    std::memcpy(out + o, &last, 2);
    return o + 2;
}

// Compiled once for each form, with the form's units, so that the fixed
// copies use its widest stores too.
template <EqualityFill Fill, bool kLong>
__attribute__((always_inline)) inline DWORD Encode(const BYTE* in, DWORD n, BYTE* out) {
    if (n >= 3 && OneValue(in, n)) {
        return CodeOneValue(in[0], n, out);
    }
    // One step writes at most a literal block and a run past kStage.
    BYTE area[kStage + 160];
    Stage stage{area, out, in + n};
    BYTE* o = area;
    const DWORD words = (n + 63) / 64;
    ULONGLONG equal[kWordsAFill + 1];
    if (words > 0) {
        Fill(in, n, 0, equal, 1);
    }
    Carry carry{0, 0};
    RunWords runs;
    // The open literal stretch begins at literal; a run that goes on into
    // the next stretch at run.
    DWORD literal = 0;
    DWORD run = 0;
    bool inRun = false;
    for (DWORD w0 = 0; w0 < words; w0 += kWordsAFill) {
        const DWORD count = words - w0 < kWordsAFill ? words - w0 : kWordsAFill;
        Fill(in, n, w0 + 1, equal + 1, count);
        FindRuns(equal, count, &carry, &runs);
        equal[0] = equal[count];
        for (DWORD k = 0; k < count; ++k) {
            const DWORD base = (w0 + k) * 64;
            ULONGLONG starts = runs.Starts[k];
            ULONGLONG lasts = runs.Lasts[k];
            // Starts and last bytes alternate, a run's last byte two or
            // more places after its start.
            if (inRun) {
                if (lasts == 0) {
                    continue;
                }
                const DWORD last = base + LowestBit(lasts);
                lasts &= lasts - 1;
                Reserve<kLong>(&stage, o);
                Run<kLong>(&stage, o, in[run], last + 1 - run);
                literal = last + 1;
                inRun = false;
            }
            while (starts != 0) {
                const DWORD start = base + LowestBit(starts);
                starts &= starts - 1;
                Reserve<kLong>(&stage, o);
                Literals<kLong>(&stage, o, in + literal, start - literal);
                if (lasts == 0) {
                    run = start;
                    inRun = true;
                    break;
                }
                const DWORD last = base + LowestBit(lasts);
                lasts &= lasts - 1;
                Run<kLong>(&stage, o, in[start], last + 1 - start);
                literal = last + 1;
            }
        }
    }
    Reserve<kLong>(&stage, o);
    Literals<kLong>(&stage, o, in + literal, n - literal);
    Flush(&stage, o);
    return static_cast<DWORD>(stage.To - out);
}

DWORD EncodePortable(const BYTE* in, DWORD n, BYTE* out) {
    return CompressBound(n) <= kStage ? Encode<PortableFill, false>(in, n, out)
                                      : Encode<PortableFill, true>(in, n, out);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) DWORD EncodeAvx2(const BYTE* in, DWORD n, BYTE* out) {
    return CompressBound(n) <= kStage ? Encode<Avx2Fill, false>(in, n, out)
                                      : Encode<Avx2Fill, true>(in, n, out);
}

__attribute__((target("avx512f,avx512bw"))) DWORD EncodeAvx512(const BYTE* in, DWORD n, BYTE* out) {
    return CompressBound(n) <= kStage ? Encode<Avx512Fill, false>(in, n, out)
                                      : Encode<Avx512Fill, true>(in, n, out);
}
#endif

#if defined(__x86_64__)
// ---------------------------------------------------------------- the compressing form
// The code is the line itself with a header put before each block's first
// byte and the other bytes of each run left out. So with the byte compress
// instructions a line needs no step a block: for 64 bytes at a time the
// headers are laid into their places, every byte is paired with its
// header, and one mask keeps the headers where blocks begin and the bytes
// that are not inside a run. What is left a block is its length, which is
// the distance to the next block's start: the starts of the whole line are
// first gathered into one list, where that is a subtraction, and the
// headers made there are spread back into place. Photo lines change
// between runs and literals at random, which is what made the steps a
// block expensive (a wrongly guessed branch each). Blank planes are the
// other common case: 64 bytes inside one run write nothing and are passed
// over, and a line of one value is coded straight from its length.

// Lines up to this long are coded so, with their lists on the stack; no
// head has longer ones, which take the form above.
constexpr DWORD kListedMax = 4096;
constexpr DWORD kListedWords = kListedMax / 64;

struct Interleave {
    alignas(64) BYTE Low[64];
    alignas(64) BYTE High[64];
    alignas(64) BYTE Lanes[64];
    alignas(64) BYTE Following[64];
};

// Pairs lane k of the headers with lane k of the bytes, header first.
constexpr Interleave MakeInterleave() {
    Interleave t{};
    for (BYTE k = 0; k < 32; ++k) {
        t.Low[2 * k] = k;
        t.Low[2 * k + 1] = static_cast<BYTE>(64 + k);
        t.High[2 * k] = static_cast<BYTE>(32 + k);
        t.High[2 * k + 1] = static_cast<BYTE>(96 + k);
        t.Lanes[k] = k;
        t.Lanes[32 + k] = static_cast<BYTE>(32 + k);
        t.Following[k] = static_cast<BYTE>(k + 1);
        t.Following[32 + k] = static_cast<BYTE>(33 + k);
    }
    return t;
}

constexpr Interleave kInterleave = MakeInterleave();

// The first block start at or after from, or n.
DWORD NextStart(const ULONGLONG* starts, DWORD words, DWORD from, DWORD n) {
    DWORD w = from / 64;
    if (w >= words) {
        return n;
    }
    ULONGLONG m = starts[w] & (~0ull << (from % 64));
    while (m == 0) {
        if (++w == words) {
            return n;
        }
        m = starts[w];
    }
    return w * 64 + LowestBit(m);
}

// Adds the starts of the further blocks of literal stretches longer than
// 128 and runs longer than 129, every so many from the stretch's start (a
// run's byte there is kept). A stretch that long leaves a whole 64-byte
// word without a start, so only the stretches over such words are looked
// at (blank planes make them common, long stretches that need no split
// too).
void SplitLongStretches(ULONGLONG* starts, ULONGLONG* runs, ULONGLONG* kept, DWORD words, DWORD n) {
    for (DWORD w = 1; w < words; ++w) {
        if (starts[w] != 0) {
            continue;
        }
        // The first byte of the line always starts a block.
        DWORD v = w - 1;
        while (starts[v] == 0) {
            --v;
        }
        const DWORD p = v * 64 + 63 - static_cast<DWORD>(__builtin_clzll(starts[v]));
        const DWORD q = NextStart(starts, words, w * 64, n);
        const ULONGLONG run = (runs[p / 64] >> (p % 64)) & 1;
        const DWORD most = run != 0 ? 129 : 128;
        for (DWORD s = p + most; s < q; s += most) {
            starts[s / 64] |= 1ull << (s % 64);
            runs[s / 64] |= run << (s % 64);
            kept[s / 64] |= 1ull << (s % 64);
        }
        w = q / 64;
    }
}

ZEPHRA_VECTOR_CODE_BEGIN
// A piece of the code, whole while the code goes on for 64 bytes more and
// cut at the code's end after that: nothing is written past the code in the
// caller's buffer (the next line goes there).
ZEPHRA_AVX512_VBMI2_BMI2 inline void Put(BYTE* out, DWORD o, DWORD total, __m512i piece) {
    if (o + 64 <= total) {
        _mm512_storeu_si512(out + o, piece);
    } else {
        _mm512_mask_storeu_epi8(out + o, _bzhi_u64(~0ull, total - o), piece);
    }
}

// Whether the line is of one value, 64 bytes a step: most lines differ
// within the first few.
ZEPHRA_AVX512_VBMI2_BMI2 inline bool OneValueAvx512(const BYTE* in, DWORD n) {
    const __m512i first = _mm512_set1_epi8(static_cast<char>(in[0]));
    DWORD base = 0;
    for (; base + 64 <= n; base += 64) {
        if (_mm512_cmpneq_epi8_mask(_mm512_loadu_si512(in + base), first) != 0) {
            return false;
        }
    }
    const __mmask64 left = _bzhi_u64(~0ull, n - base);
    return _mm512_mask_cmpneq_epi8_mask(left, _mm512_maskz_loadu_epi8(left, in + base), first) == 0;
}

ZEPHRA_AVX512_VBMI2_BMI2 inline __m128i Pair(ULONGLONG a, ULONGLONG b) {
    return _mm_insert_epi64(_mm_cvtsi64_si128(static_cast<long long>(a)), static_cast<long long>(b),
                            1);
}

ZEPHRA_AVX512_VBMI2_BMI2 DWORD EncodeVbmi2(const BYTE* in, DWORD n, BYTE* out) {
    if (n == 0) {
        return 0;
    }
    if (n > kListedMax) {
        return EncodeAvx512(in, n, out);
    }
    if (n >= 3 && OneValueAvx512(in, n)) {
        return CodeOneValue(in[0], n, out);
    }
    const DWORD words = (n + 63) / 64;
    const DWORD groups = (words + 7) / 8;
    // The equality words, eight to a register, one a lane (0 for the words
    // after the line's end), and a register of 0 after them. Each register
    // is put together from its words in a few steps of two: loaded over
    // eight stores of one word each it would wait for them to be written,
    // and laid in one word at a time it waits for every word before.
    __m512i equal[kListedWords / 8 + 1];
    for (DWORD g = 0; g < groups; ++g) {
        ULONGLONG e[8];
        for (DWORD k = 0; k < 8; ++k) {
            const DWORD base = (8 * g + k) * 64;
            if (base + 65 <= n) {
                e[k] = Avx512EqualityWord(in + base);
            } else if (base < n) {
                e[k] = Avx512ShortEqualityWord(in, n, base);
            } else {
                e[k] = 0;
            }
        }
        const __m256i low =
            _mm256_inserti128_si256(_mm256_castsi128_si256(Pair(e[0], e[1])), Pair(e[2], e[3]), 1);
        const __m256i high =
            _mm256_inserti128_si256(_mm256_castsi128_si256(Pair(e[4], e[5])), Pair(e[6], e[7]), 1);
        equal[g] = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
    }
    equal[groups] = _mm512_setzero_si512();
    // Per 64 bytes: where blocks start, which of them are runs, and which
    // bytes are kept (the literal ones and each block's first); for eight
    // such words at once, one a lane, as the coder above does for one.
    ULONGLONG starts[kListedWords];
    ULONGLONG runs[kListedWords];
    ULONGLONG kept[kListedWords];
    const __m512i wordLanes = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i none = _mm512_setzero_si512();
    const __m512i all = _mm512_set1_epi64(-1);
    __mmask8 startless = 0;
    __m512i last = _mm512_setzero_si512();
    for (DWORD g = 0; g < groups; ++g) {
        const __m512i e = equal[g];
        const __m512i after = _mm512_alignr_epi64(equal[g + 1], e, 1);
        const __m512i before = _mm512_alignr_epi64(e, last, 7);
        last = e;
        const __m512i triple = _mm512_and_si512(
            e, _mm512_or_si512(_mm512_srli_epi64(e, 1), _mm512_slli_epi64(after, 63)));
        const __m512i lastTriple = _mm512_and_si512(
            before, _mm512_or_si512(_mm512_srli_epi64(before, 1), _mm512_slli_epi64(e, 63)));
        const __m512i stretchStart =
            _mm512_or_si512(_mm512_slli_epi64(e, 1), _mm512_srli_epi64(before, 63));
        const __m512i inRun = _mm512_or_si512(
            _mm512_or_si512(_mm512_or_si512(triple, _mm512_slli_epi64(triple, 1)),
                            _mm512_slli_epi64(triple, 2)),
            _mm512_or_si512(_mm512_srli_epi64(lastTriple, 63), _mm512_srli_epi64(lastTriple, 62)));
        // The last byte of the word before is in a run when one of its
        // last three bytes begins three equal ones.
        const __m512i lastInRun =
            _mm512_min_epu64(_mm512_srli_epi64(lastTriple, 61), _mm512_set1_epi64(1));
        const __m512i left = _mm512_max_epi64(
            _mm512_sub_epi64(
                _mm512_set1_epi64(n),
                _mm512_slli_epi64(_mm512_add_epi64(wordLanes, _mm512_set1_epi64(8 * g)), 6)),
            none);
        const __m512i valid = _mm512_andnot_si512(_mm512_sllv_epi64(all, left), all);
        const __m512i runStart = _mm512_andnot_si512(stretchStart, triple);
        const __m512i literal = _mm512_andnot_si512(inRun, valid);
        const __m512i start = _mm512_or_si512(
            runStart,
            _mm512_and_si512(literal, _mm512_or_si512(_mm512_slli_epi64(inRun, 1), lastInRun)));
        _mm512_storeu_si512(starts + 8 * g, start);
        _mm512_storeu_si512(runs + 8 * g, runStart);
        _mm512_storeu_si512(kept + 8 * g, _mm512_or_si512(literal, start));
        startless |=
            _mm512_mask_testn_epi64_mask(_mm512_cmpgt_epi64_mask(left, none), start, start);
    }
    // A literal stretch also begins the line.
    starts[0] |= kept[0] & 1;
    if (startless) {
        SplitLongStretches(starts, runs, kept, words, n);
    }
    // The first start after each word with starts (the line's end after
    // the last), and the length of the code: a header a block and every
    // kept byte.
    DWORD next[kListedWords];
    DWORD total = 0;
    DWORD following = n;
    for (DWORD w = words; w-- > 0;) {
        next[w] = following;
        following = starts[w] != 0 ? w * 64 + static_cast<DWORD>(_tzcnt_u64(starts[w])) : following;
        total += static_cast<DWORD>(_mm_popcnt_u64(starts[w]) + _mm_popcnt_u64(kept[w]));
    }
    // A block's length is the distance to the next start. For 64 bytes at a
    // time the places of the starts are gathered into the low lanes, the
    // first start after them behind, and each subtracted from the one after
    // it; that is done on the low bytes of the places only, exact since no
    // block is longer than 129. The lengths go back to the places of the
    // starts, the headers are made from them (length - 1 for literals, 257 -
    // length for runs, so that a run's rest of one or two is 0x00 or 0xFF),
    // each byte is paired with the header before it, and the pairs are kept
    // where they belong in the code. 64 bytes inside one block need none of
    // that: inside a run they keep nothing, inside a literal stretch all.
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i lanes = _mm512_load_si512(kInterleave.Lanes);
    const __m512i shift = _mm512_load_si512(kInterleave.Following);
    const __m512i low = _mm512_load_si512(kInterleave.Low);
    const __m512i high = _mm512_load_si512(kInterleave.High);
    constexpr ULONGLONG kEven = 0x5555555555555555ull;
    constexpr ULONGLONG kOdd = 0xAAAAAAAAAAAAAAAAull;
    DWORD o = 0;
    for (DWORD w = 0; w < words; ++w) {
        const ULONGLONG keep = kept[w];
        if (keep == 0) {
            continue;
        }
        const DWORD left = n - w * 64;
        const __m512i bytes = left >= 64
                                  ? _mm512_loadu_si512(in + w * 64)
                                  : _mm512_maskz_loadu_epi8(_bzhi_u64(~0ull, left), in + w * 64);
        const ULONGLONG s = starts[w];
        if (s == 0) {
            Put(out, o, total, bytes);
            o += static_cast<DWORD>(_mm_popcnt_u64(keep));
            continue;
        }
        const __m512i nextStart = _mm512_set1_epi8(static_cast<char>(next[w]));
        const __m512i place = _mm512_add_epi8(lanes, _mm512_set1_epi8(static_cast<char>(w << 6)));
        const __m512i here = _mm512_mask_compress_epi8(nextStart, s, place);
        const __m512i length = _mm512_maskz_expand_epi8(
            s, _mm512_sub_epi8(_mm512_permutex2var_epi8(here, shift, nextStart), here));
        const __m512i header =
            _mm512_mask_sub_epi8(_mm512_sub_epi8(length, one), runs[w], one, length);
        const ULONGLONG keepLow =
            _pdep_u64(s & 0xFFFFFFFFu, kEven) | _pdep_u64(keep & 0xFFFFFFFFu, kOdd);
        const ULONGLONG keepHigh = _pdep_u64(s >> 32, kEven) | _pdep_u64(keep >> 32, kOdd);
        Put(out, o, total,
            _mm512_maskz_compress_epi8(keepLow, _mm512_permutex2var_epi8(header, low, bytes)));
        o += static_cast<DWORD>(_mm_popcnt_u64(keepLow));
        Put(out, o, total,
            _mm512_maskz_compress_epi8(keepHigh, _mm512_permutex2var_epi8(header, high, bytes)));
        o += static_cast<DWORD>(_mm_popcnt_u64(keepHigh));
    }
    return o;
}
ZEPHRA_VECTOR_CODE_END
#endif

} // namespace

DWORD CompressLineAs(RunLengthForm form, const BYTE* in, DWORD length, BYTE* out) {
#if defined(__x86_64__)
    if (form == kRunLengthVbmi2) {
        return EncodeVbmi2(in, length, out);
    }
    if (form == kRunLengthAvx512) {
        return EncodeAvx512(in, length, out);
    }
    if (form == kRunLengthAvx2) {
        return EncodeAvx2(in, length, out);
    }
#else
    (void)form;
#endif
    return EncodePortable(in, length, out);
}

DWORD CompressLine(const BYTE* in, DWORD length, BYTE* out) {
    const SimdUnits& units = ImagingSimd();
    const RunLengthForm form =
        units.Avx512 && units.Vbmi2 && units.Bmi2
            ? kRunLengthVbmi2
            : (units.Avx512 ? kRunLengthAvx512
                            : (units.Avx2 ? kRunLengthAvx2 : kRunLengthPortable));
    return CompressLineAs(form, in, length, out);
}
