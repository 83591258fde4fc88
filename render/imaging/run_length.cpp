// The run-length code of a panel line: literal blocks of at most 128 bytes
// and runs of three or more equal bytes, at most 129 a block. A line is
// searched eight bytes at a time, for the next three equal bytes and for
// the end of a run.
#include "render/imaging/imaging_ops.h"

#include <cstring>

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

// The index of the lowest byte flagged (0x80) in a nonzero flag word: its
// lowest set bit is bit 8k + 7.
inline DWORD LowestFlaggedByte(ULONGLONG flags) {
    return static_cast<DWORD>(__builtin_ctzll(flags)) >> 3;
}

// The first j from i on where three equal bytes begin, or n. Eight places
// at a time: byte k of the difference word is 0 where j + k begins three.
DWORD FindTriple(const BYTE* in, DWORD i, DWORD n) {
    DWORD j = i;
    for (; j + 10 <= n; j += 8) {
        const ULONGLONG b = Load8(in + j + 1);
        const ULONGLONG d = (Load8(in + j) ^ b) | (b ^ Load8(in + j + 2));
        // The lowest flag of this classic test is exact; higher ones may
        // not be, and are never looked at.
        const ULONGLONG zero = (d - kEveryByte) & ~d & kHighBits;
        if (zero != 0) {
            return j + LowestFlaggedByte(zero);
        }
    }
    for (; j + 2 < n; ++j) {
        if (in[j] == in[j + 1] && in[j + 1] == in[j + 2]) {
            return j;
        }
    }
    return n;
}

// The lowest byte of a nonzero word that is not 0.
inline DWORD LowestNonZeroByte(ULONGLONG d) {
    return LowestFlaggedByte((((d & kLowBits) + kLowBits) | d) & kHighBits);
}

// The first k from k on whose byte is not b, or n. Runs are often whole
// planes of one byte: sixteen places a step while that many are left.
DWORD RunEnd(const BYTE* in, DWORD k, DWORD n, BYTE b) {
    const ULONGLONG pattern = b * kEveryByte;
    for (; k + 16 <= n; k += 16) {
        const ULONGLONG low = Load8(in + k) ^ pattern;
        const ULONGLONG high = Load8(in + k + 8) ^ pattern;
        if ((low | high) != 0) {
            return low != 0 ? k + LowestNonZeroByte(low) : k + 8 + LowestNonZeroByte(high);
        }
    }
    for (; k + 8 <= n; k += 8) {
        const ULONGLONG d = Load8(in + k) ^ pattern;
        if (d != 0) {
            return k + LowestNonZeroByte(d);
        }
    }
    while (k < n && in[k] == b) {
        ++k;
    }
    return k;
}

// Literal blocks of at most 128 bytes.
DWORD EmitLiterals(const BYTE* from, DWORD count, BYTE* out) {
    DWORD o = 0;
    while (count > 0) {
        const DWORD n = count < 128 ? count : 128;
        out[o++] = static_cast<BYTE>(n - 1);
        // Literal blocks are mostly short: words rather than a call of
        // memcpy for each, the last word (or pair of half words) ending
        // where the block ends, over bytes already copied; only blocks of
        // fewer than four bytes go byte by byte.
        BYTE* to = out + o;
        if (n >= 8) {
            for (DWORD k = 0; k + 8 < n; k += 8) {
                std::memcpy(to + k, from + k, 8);
            }
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else {
            for (DWORD k = 0; k < n; ++k) {
                to[k] = from[k];
            }
        }
        o += n;
        from += n;
        count -= n;
    }
    return o;
}

// Full blocks of 129 while the run goes on, then what is left (a count of
// 1 is the header 0x00, as a one-byte literal).
DWORD EmitRun(BYTE b, DWORD count, BYTE* out) {
    DWORD o = 0;
    while (count > 129) {
        out[o++] = 0x80;
        out[o++] = b;
        count -= 129;
    }
    out[o++] = static_cast<BYTE>((257 - count) & 0xFF);
    out[o++] = b;
    return o;
}

} // namespace

DWORD CompressLine(const BYTE* in, DWORD length, BYTE* out) {
    DWORD o = 0;
    DWORD i = 0;
    while (i < length) {
        // Literals up to the next three equal bytes, then their run.
        const DWORD j = FindTriple(in, i, length);
        o += EmitLiterals(in + i, j - i, out + o);
        if (j == length) {
            break;
        }
        const BYTE b = in[j];
        const DWORD end = RunEnd(in, j + 3, length, b);
        o += EmitRun(b, end - j, out + o);
        i = end;
    }
    return o;
}
