// The run-length code of a panel line: literal blocks of at most 128 bytes
// and runs of three or more equal bytes, at most 129 a block.
//
// Runs are exactly the stretches of three or more equal bytes that cannot
// be made longer, and everything between two runs is literal. So the coder
// does not walk a line byte by byte: for 64 bytes at a time it takes one
// bit per byte, "equal to the next byte", and from such words finds where
// each run begins and where its last byte is with a few shifts; it then
// writes a run or a literal stretch per step. Those steps are where the
// time goes on real lines (dozens a line), so each writes whole words into
// the room CompressBound leaves, past the block's own end where that room
// allows, instead of one piece per byte; a later block overwrites what is
// written past an end.
//
// The equality words are the only part with a vector form; the portable
// form makes them eight bytes a step.
#include "render/imaging/run_length_forms.h"

#include "common/simd.h"
#include "render/imaging/imaging_ops.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "bytes are loaded 8 at a time");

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
    ULONGLONG word = 0;
    for (int g = 0; g < 8; ++g) {
        const ULONGLONG d = Load8(p + 8 * g) ^ Load8(p + 8 * g + 1);
        // 0x80 in each byte of d that is 0, exact in every byte (no borrow
        // runs from one byte into the next), then the eight flags gathered
        // into the top byte by one product whose terms never overlap.
        const ULONGLONG zero = ~((((d & kLowBits) + kLowBits) | d) | kLowBits);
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

__attribute__((target("avx512f,avx512bw"))) void Avx512Fill(const BYTE* in, DWORD n, DWORD first,
                                                            ULONGLONG* words, DWORD count) {
    for (DWORD k = 0; k < count; ++k) {
        const DWORD base = (first + k) * 64;
        words[k] = base + 65 <= n ? Avx512EqualityWord(in + base)
                                  : TailEqualityWord(in, n, base, Avx512EqualityWord);
    }
}
#endif

// ---------------------------------------------------------------- blocks
// Blocks are first written to a staging area on the stack, with wide
// stores that may run past a block's end (the next block overwrites them),
// and the code is copied out exactly: nothing is written past the code in
// the caller's buffer (the next line goes there). The area is emptied when
// it holds kStage bytes; one write never reaches further than a literal
// block past that.
constexpr DWORD kStage = 1024;

struct Writer {
    BYTE* Out; // in Stage
    BYTE* To;  // where Stage goes in the caller's buffer
    const BYTE* InEnd;
    BYTE Stage[kStage + 160];

    void Reserve() {
        if (Out - Stage >= static_cast<ptrdiff_t>(kStage)) {
            Flush();
        }
    }
    void Flush() {
        const auto n = static_cast<size_t>(Out - Stage);
        std::memcpy(To, Stage, n);
        To += n;
        Out = Stage;
    }
};

// A literal stretch: full blocks of 128 while more is left, then the rest
// (none at all for an empty stretch).
__attribute__((always_inline)) inline void Literals(Writer* w, const BYTE* from, DWORD count) {
    for (; count > 128; count -= 128, from += 128) {
        w->Reserve();
        w->Out[0] = 0x7F;
        std::memcpy(w->Out + 1, from, 128);
        w->Out += 129;
    }
    w->Reserve();
    // Stretches are mostly short and of every length: one fixed copy of a
    // whole block is cheaper than choosing among shorter ones, where the
    // line has the bytes to read.
    w->Out[0] = static_cast<BYTE>(count - 1);
    if (w->InEnd - from >= 128) {
        std::memcpy(w->Out + 1, from, 128);
    } else {
        std::memcpy(w->Out + 1, from, count);
    }
    w->Out += count + (count != 0 ? 1 : 0);
}

// A run: full blocks of 129 while the run goes on, then what is left (a
// count of 1 is the header 0x00, as a one-byte literal).
__attribute__((always_inline)) inline void Run(Writer* w, BYTE b, DWORD count) {
    const ULONGLONG fullBlocks = (0x80u | static_cast<ULONGLONG>(b) << 8) * 0x0001000100010001ull;
    // Eight full blocks a step, then the last one over them where it
    // belongs: no line of a head needs more than one step.
    for (; count > 129 * 8; count -= 129 * 8) {
        w->Reserve();
        Store8(w->Out, fullBlocks);
        Store8(w->Out + 8, fullBlocks);
        w->Out += 16;
    }
    w->Reserve();
    Store8(w->Out, fullBlocks);
    Store8(w->Out + 8, fullBlocks);
    const DWORD full = (count - 1) / 129;
    const DWORD rest = count - 129 * full;
    w->Out[2 * full] = static_cast<BYTE>((257 - rest) & 0xFF);
    w->Out[2 * full + 1] = b;
    w->Out += 2 * full + 2;
}

// ---------------------------------------------------------------- the coder
constexpr DWORD kWordsAFill = 8;

// Compiled once for each form, with the form's units, so that the fixed
// copies use its widest stores too.
template <EqualityFill Fill>
__attribute__((always_inline)) inline DWORD Encode(const BYTE* in, DWORD n, BYTE* out) {
    Writer w;
    w.Out = w.Stage;
    w.To = out;
    w.InEnd = in + n;
    const DWORD words = (n + 63) / 64;
    // equal[k] is the word of stretch w0 + k; equal[count] looks one
    // stretch ahead, for the runs that begin in the last two bytes.
    ULONGLONG equal[kWordsAFill + 1];
    if (words > 0) {
        Fill(in, n, 0, equal, 1);
    }
    // The open literal stretch begins at literal; an open run at run.
    DWORD literal = 0;
    DWORD run = 0;
    bool inRun = false;
    // The previous stretch's equality and triple words, for the bits that
    // reach across.
    ULONGLONG previousEqual = 0;
    ULONGLONG previousTriple = 0;
    for (DWORD w0 = 0; w0 < words; w0 += kWordsAFill) {
        const DWORD count = words - w0 < kWordsAFill ? words - w0 : kWordsAFill;
        Fill(in, n, w0 + 1, equal + 1, count);
        for (DWORD k = 0; k < count; ++k) {
            const DWORD base = (w0 + k) * 64;
            const ULONGLONG e = equal[k];
            // Three equal bytes from j; j begins a stretch of equal bytes
            // when j - 1 differs from it.
            const ULONGLONG triple = e & ((e >> 1) | (equal[k + 1] << 63));
            const ULONGLONG stretchStart = ~((e << 1) | (previousEqual >> 63));
            // Every byte of a run is one of some three equal bytes: the last
            // byte of a run is one that differs from the next (or ends the
            // line).
            const ULONGLONG inRunBytes = triple | (triple << 1) | (triple << 2) |
                                         (previousTriple >> 63) | (previousTriple >> 62);
            ULONGLONG starts = triple & stretchStart;
            ULONGLONG lasts = inRunBytes & ~e;
            previousEqual = e;
            previousTriple = triple;
            // Starts and last bytes alternate, a run's last byte two or more
            // places after its start.
            for (;;) {
                if (!inRun) {
                    if (starts == 0) {
                        break;
                    }
                    run = base + static_cast<DWORD>(__builtin_ctzll(starts));
                    starts &= starts - 1;
                    Literals(&w, in + literal, run - literal);
                    inRun = true;
                }
                if (lasts == 0) {
                    break;
                }
                const DWORD last = base + static_cast<DWORD>(__builtin_ctzll(lasts));
                lasts &= lasts - 1;
                Run(&w, in[run], last + 1 - run);
                literal = last + 1;
                inRun = false;
            }
        }
        equal[0] = equal[count];
    }
    Literals(&w, in + literal, n - literal);
    w.Flush();
    return static_cast<DWORD>(w.To - out);
}

DWORD EncodePortable(const BYTE* in, DWORD n, BYTE* out) {
    return Encode<PortableFill>(in, n, out);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) DWORD EncodeAvx2(const BYTE* in, DWORD n, BYTE* out) {
    return Encode<Avx2Fill>(in, n, out);
}

__attribute__((target("avx512f,avx512bw"))) DWORD EncodeAvx512(const BYTE* in, DWORD n, BYTE* out) {
    return Encode<Avx512Fill>(in, n, out);
}
#endif

} // namespace

DWORD CompressLineAs(RunLengthForm form, const BYTE* in, DWORD length, BYTE* out) {
#if defined(__x86_64__)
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
        units.Avx512 ? kRunLengthAvx512 : (units.Avx2 ? kRunLengthAvx2 : kRunLengthPortable);
    return CompressLineAs(form, in, length, out);
}
