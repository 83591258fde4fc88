// Ternary raster operations over rows of bytes. A pixel of any format is a
// run of bits of the row, and a rop3 with a solid pattern acts on each bit
// alone, so a whole row is evaluated 64 bits at a time and only the partial
// bytes at the ends of a 1 or 4-bit span need their neighbours kept.
#include "platform/engine/raster.h"

#include <cstring>

namespace zephra::engine::raster {

namespace {

inline uint64_t Load(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, sizeof v);
}

// Any rop3 without branches: for each of the four pattern/source bit pairs
// the result is one of 0, D, ~D or ~0, chosen by two bits of the rop.
struct AnyRop {
    uint64_t IfD[4];    // all ones when the rop gives 1 for D = 1
    uint64_t IfNotD[4]; // all ones when the rop gives 1 for D = 0
    explicit AnyRop(uint32_t rop3) {
        for (uint32_t ps = 0; ps < 4; ++ps) {
            IfD[ps] = ((rop3 >> (ps * 2 + 1)) & 1u) ? ~uint64_t{0} : 0;
            IfNotD[ps] = ((rop3 >> (ps * 2)) & 1u) ? ~uint64_t{0} : 0;
        }
    }
    uint64_t operator()(uint64_t P, uint64_t S, uint64_t D) const {
        const uint64_t nD = ~D;
        const uint64_t sel[4] = {~P & ~S, ~P & S, P & ~S, P & S};
        uint64_t r = 0;
        for (uint32_t ps = 0; ps < 4; ++ps) {
            r |= sel[ps] & ((D & IfD[ps]) | (nD & IfNotD[ps]));
        }
        return r;
    }
};

// One word of the row: d = op(p, s, d) at byte i.
template <bool kSource, typename Op>
inline void Word(const Op& op, uint64_t p, const uint8_t* s, uint8_t* d, size_t i) {
    uint64_t sv = 0;
    if constexpr (kSource) {
        sv = Load(s + i);
    }
    Store(d + i, op(p, sv, Load(d + i)));
}

// d = op(pattern, s, d) over n bytes, a word at a time. A pattern of one
// repeated word (every format but 24 bits) takes a plain word loop; a
// 24-bit one cycles through its three words, written out so that they stay
// in registers.
template <bool kSource, typename Op>
void Rows(const Op& op, const PatternRow& pat, const uint8_t* s, uint8_t* d, size_t n) {
    const uint64_t p0 = Load(pat.Bytes), p1 = Load(pat.Bytes + 8), p2 = Load(pat.Bytes + 16);
    size_t i = 0;
    if (p0 == p1 && p1 == p2) {
        for (; i + 8 <= n; i += 8) {
            Word<kSource>(op, p0, s, d, i);
        }
    } else {
        for (; i + 24 <= n; i += 24) {
            Word<kSource>(op, p0, s, d, i);
            Word<kSource>(op, p1, s, d, i + 8);
            Word<kSource>(op, p2, s, d, i + 16);
        }
    }
    for (; i < n; ++i) {
        uint64_t sv = 0;
        if constexpr (kSource) {
            sv = s[i];
        }
        d[i] = static_cast<uint8_t>(op(pat.Bytes[i % 24], sv, d[i]));
    }
}

template <typename Op>
void Run(const Op& op, const PatternRow& pat, const uint8_t* s, uint8_t* d, size_t n) {
    if (s != nullptr) {
        Rows<true>(op, pat, s, d, n);
    } else {
        Rows<false>(op, pat, s, d, n);
    }
}

} // namespace

PatternRow MakePattern(uint32_t pixel, ULONG fmt) {
    PatternRow pat;
    // Every pixel of a 1 or 4-bit byte is the same solid colour.
    size_t size = 1;
    uint8_t px[4] = {static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 8),
                     static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 24)};
    switch (fmt) {
    case BMF_1BPP:
        px[0] = (pixel & 1u) ? 0xFF : 0x00;
        break;
    case BMF_4BPP:
        px[0] = static_cast<uint8_t>((pixel & 0x0Fu) * 0x11u);
        break;
    case BMF_16BPP:
        size = 2;
        break;
    case BMF_24BPP:
        size = 3;
        break;
    case BMF_32BPP:
        size = 4;
        break;
    default:
        break;
    }
    for (size_t i = 0; i < sizeof pat.Bytes; i += size) {
        std::memcpy(pat.Bytes + i, px, size);
    }
    return pat;
}

void RopBytes(uint32_t rop3, const PatternRow& pat, const uint8_t* s, uint8_t* d, size_t n) {
    if (n == 0) {
        return;
    }
    using W = uint64_t;
    switch (rop3 & 0xFF) {
    case 0xAA: // DSTCOPY
        return;
    case 0x00: // BLACKNESS
        std::memset(d, 0x00, n);
        return;
    case 0xFF: // WHITENESS
        std::memset(d, 0xFF, n);
        return;
    case 0xCC: // SRCCOPY
        if (s != nullptr) {
            std::memcpy(d, s, n);
            return;
        }
        break;
    case 0xF0: { // PATCOPY
        // A pattern of one byte (black or white at any depth, any colour of
        // a 1, 4 or 8-bit format) is a memset.
        if (std::memcmp(pat.Bytes, pat.Bytes + 1, sizeof pat.Bytes - 1) == 0) {
            std::memset(d, pat.Bytes[0], n);
            return;
        }
        // Otherwise whole blocks of the pattern first: a constant-size copy
        // is done with the widest stores the target has.
        uint8_t block[96];
        for (size_t k = 0; k < sizeof block; k += sizeof pat.Bytes) {
            std::memcpy(block + k, pat.Bytes, sizeof pat.Bytes);
        }
        size_t i = 0;
        for (; i + sizeof block <= n; i += sizeof block) {
            std::memcpy(d + i, block, sizeof block);
        }
        Rows<false>([](W P, W, W) { return P; }, pat, nullptr, d + i, n - i);
        return;
    }
    case 0x55: // DSTINVERT
        Rows<false>([](W, W, W D) { return ~D; }, pat, nullptr, d, n);
        return;
    case 0x5A: // PATINVERT
        Rows<false>([](W P, W, W D) { return P ^ D; }, pat, nullptr, d, n);
        return;
    case 0x88: // SRCAND
        Run([](W, W S, W D) { return S & D; }, pat, s, d, n);
        return;
    case 0xEE: // SRCPAINT
        Run([](W, W S, W D) { return S | D; }, pat, s, d, n);
        return;
    case 0x66: // SRCINVERT
        Run([](W, W S, W D) { return S ^ D; }, pat, s, d, n);
        return;
    case 0x33: // NOTSRCCOPY
        Run([](W, W S, W) { return ~S; }, pat, s, d, n);
        return;
    case 0xC0: // MERGECOPY
        Run([](W P, W S, W) { return P & S; }, pat, s, d, n);
        return;
    case 0x44: // SRCERASE
        Run([](W, W S, W D) { return S & ~D; }, pat, s, d, n);
        return;
    case 0xBB: // MERGEPAINT
        Run([](W, W S, W D) { return ~S | D; }, pat, s, d, n);
        return;
    default:
        break;
    }
    Run(AnyRop(rop3), pat, s, d, n);
}

void RopSpan(uint32_t rop3, const PatternRow& pat, const uint8_t* s, uint8_t* row, ULONG fmt,
             LONG x0, LONG x1) {
    if (x0 >= x1) {
        return;
    }
    const uint32_t bpp = BitsPerPixel(fmt);
    if (bpp >= 8) {
        const size_t size = bpp / 8;
        RopBytes(rop3, pat, s, row + static_cast<size_t>(x0) * size,
                 static_cast<size_t>(x1 - x0) * size);
        return;
    }
    const uint64_t b0 = static_cast<uint64_t>(x0) * bpp;
    const uint64_t b1 = static_cast<uint64_t>(x1) * bpp;
    uint8_t* d = row + b0 / 8;
    const size_t last = static_cast<size_t>((b1 - 1) / 8 - b0 / 8);
    // The bits of the span in its first and last bytes, most significant
    // bit first.
    uint8_t head = static_cast<uint8_t>(0xFFu >> (b0 & 7));
    const uint8_t tail = static_cast<uint8_t>(0xFFu << (7 - ((b1 - 1) & 7)));
    if (last == 0) {
        head &= tail;
    }
    // A partial byte: the rop on a copy of it, merged back under its mask.
    const auto edge = [&](size_t k, uint8_t mask) {
        uint8_t v = d[k];
        RopBytes(rop3, pat, s != nullptr ? s + k : nullptr, &v, 1);
        d[k] = static_cast<uint8_t>((d[k] & ~mask) | (v & mask));
    };
    size_t first = 0, end = last + 1;
    if (head != 0xFF) {
        edge(0, head);
        first = 1;
    }
    if (last != 0 && tail != 0xFF) {
        edge(last, tail);
        end = last;
    }
    if (end > first) {
        // The pattern bytes of a 1 or 4-bit format are all alike, so it
        // needs no realigning.
        RopBytes(rop3, pat, s != nullptr ? s + first : nullptr, d + first, end - first);
    }
}

void ShiftBits(const uint8_t* src, uint64_t sbit, uint32_t phase, uint64_t nbits, uint8_t* out) {
    uint64_t j = 0;
    const auto bit = [&](uint64_t a) { return (src[a >> 3] >> (7 - (a & 7))) & 1u; };
    const auto put = [&](uint64_t q, uint32_t v) {
        const uint8_t m = static_cast<uint8_t>(0x80u >> (q & 7));
        out[q >> 3] = static_cast<uint8_t>(v ? (out[q >> 3] | m) : (out[q >> 3] & ~m));
    };
    // Bit by bit up to a whole byte of out, then whole bytes, each from the
    // two source bytes it straddles, then the rest bit by bit.
    for (; j < nbits && ((phase + j) & 7) != 0; ++j) {
        put(phase + j, bit(sbit + j));
    }
    const uint32_t shift = static_cast<uint32_t>((sbit + j) & 7);
    for (; j + 8 <= nbits; j += 8) {
        const uint64_t a = sbit + j;
        uint32_t v = src[a >> 3];
        if (shift != 0) {
            // The next source byte holds bits of this output byte, so it is
            // inside the source span.
            v = ((v << shift) | (src[(a >> 3) + 1] >> (8 - shift))) & 0xFFu;
        }
        out[(phase + j) >> 3] = static_cast<uint8_t>(v);
    }
    for (; j < nbits; ++j) {
        put(phase + j, bit(sbit + j));
    }
}

} // namespace zephra::engine::raster
