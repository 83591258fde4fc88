// The rasteriser's shared pieces: pixel access in every format the engine
// draws (1, 4, 8, 16, 24 and 32 bits per pixel), the ternary raster
// operations, solid colours, colour translation and clip enumeration. Used
// only by the engine's drawing services.
//
// Pixel values: 1, 4 and 8-bit pixels are palette indexes (1-bit pixels are
// most significant bit first, 4-bit pixels high nibble first); 16-bit pixels
// are 5-5-5 (x RRRRR GGGGG BBBBB); 24 and 32-bit pixels are read as little
// endian numbers, so that a PAL_BGR surface (bytes blue, green, red) holds
// the colour value 0x00RRGGBB. A solid colour is a value of the target's
// format; into a 1-bit surface colour 0 writes 0 bits and any other colour
// (0xFFFFFF) writes 1 bits.
#pragma once

#include "platform/engine/surface.h"

#include <cstdint>
#include <vector>

namespace zephra::engine::raster {

// ---------------------------------------------------------------- pixels
inline uint8_t* RowPtr(const SURFOBJ* pso, LONG y) {
    return static_cast<uint8_t*>(pso->pvScan0) + static_cast<ptrdiff_t>(y) * pso->lDelta;
}

inline uint32_t ReadPixel(const uint8_t* row, ULONG fmt, LONG x) {
    switch (fmt) {
    case BMF_1BPP:
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case BMF_4BPP:
        return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    case BMF_8BPP:
        return row[x];
    case BMF_16BPP:
        return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
    case BMF_24BPP: {
        const uint8_t* p = row + 3 * x;
        return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    }
    default: {
        const uint8_t* p = row + 4 * x;
        return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
               (static_cast<uint32_t>(p[3]) << 24);
    }
    }
}

inline void WritePixel(uint8_t* row, ULONG fmt, LONG x, uint32_t v) {
    switch (fmt) {
    case BMF_1BPP: {
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
        row[x >> 3] = static_cast<uint8_t>((v & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
        break;
    }
    case BMF_4BPP: {
        uint8_t& b = row[x >> 1];
        b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F))
                    : static_cast<uint8_t>((b & 0x0F) | ((v & 0x0F) << 4));
        break;
    }
    case BMF_8BPP:
        row[x] = static_cast<uint8_t>(v);
        break;
    case BMF_16BPP:
        row[2 * x] = static_cast<uint8_t>(v);
        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        break;
    case BMF_24BPP: {
        uint8_t* p = row + 3 * x;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        break;
    }
    default: {
        uint8_t* p = row + 4 * x;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
        break;
    }
    }
}

// The bits a pixel of the format holds.
inline uint32_t PixelMask(ULONG fmt) {
    switch (fmt) {
    case BMF_1BPP:
        return 0x1;
    case BMF_4BPP:
        return 0xF;
    case BMF_8BPP:
        return 0xFF;
    case BMF_16BPP:
        return 0xFFFF;
    case BMF_24BPP:
        return 0xFFFFFF;
    default:
        return 0xFFFFFFFF;
    }
}

// A solid colour as a pixel value of the format.
inline uint32_t SolidPixel(ULONG colour, ULONG fmt) {
    if (fmt == BMF_1BPP) {
        return colour != 0 ? 1u : 0u;
    }
    return colour & PixelMask(fmt);
}

// ---------------------------------------------------------------- rops
inline bool RopUsesSource(uint32_t rop3) {
    return ((rop3 >> 2) & 0x33u) != (rop3 & 0x33u);
}
inline bool RopUsesPattern(uint32_t rop3) {
    return ((rop3 >> 4) & 0x0Fu) != (rop3 & 0x0Fu);
}

// The result of the ternary raster operation on pattern, source and
// destination, bit by bit. Bit (P*4 + S*2 + D) of rop3 is the result for
// that combination; the common operations take a direct path.
inline uint32_t ApplyRop3(uint32_t rop3, uint32_t P, uint32_t S, uint32_t D) {
    switch (rop3) {
    case 0x00:
        return 0;
    case 0xFF:
        return ~0u;
    case 0xCC:
        return S;
    case 0xF0:
        return P;
    case 0xAA:
        return D;
    case 0x88:
        return S & D;
    case 0xEE:
        return S | D;
    case 0x66:
        return S ^ D;
    case 0x33:
        return ~S;
    case 0xC0:
        return P & S;
    case 0x5A:
        return P ^ D;
    case 0x55:
        return ~D;
    default:
        break;
    }
    uint32_t r = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        if ((rop3 >> i) & 1u) {
            r |= ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
        }
    }
    return r;
}

// A foreground mix (R2_BLACK .. R2_WHITE) as the rop3 that uses no source;
// -1 marks a mix that is not one.
inline int MixToRop3(MIX mix) {
    const uint32_t r2 = mix & 0xFF;
    if (r2 < R2_BLACK || r2 > R2_WHITE) {
        return -1;
    }
    const uint32_t rop2 = r2 - 1; // bit (P*2 + D) is the result
    uint32_t rop3 = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t p = (i >> 2) & 1u;
        const uint32_t d = i & 1u;
        rop3 |= ((rop2 >> (p * 2 + d)) & 1u) << i;
    }
    return static_cast<int>(rop3);
}

// ---------------------------------------------------------------- surfaces
// Whether the engine can draw into or read from this SURFOBJ. Sets
// ERROR_INVALID_PARAMETER when not.
bool UsableSurface(const SURFOBJ* pso);

// ---------------------------------------------------------------- clipping
// The rectangles of a clip object, each intersected with bounds (a
// well-ordered rectangle), non-overlapping. False and
// ERROR_INVALID_PARAMETER when the clip object is not usable.
bool ClipRects(CLIPOBJ* pco, const RECTL& bounds, std::vector<RECTL>* out);

inline bool Intersect(const RECTL& a, const RECTL& b, RECTL* r) {
    r->left = a.left > b.left ? a.left : b.left;
    r->top = a.top > b.top ? a.top : b.top;
    r->right = a.right < b.right ? a.right : b.right;
    r->bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    return r->left < r->right && r->top < r->bottom;
}

inline RECTL SurfaceRect(const SURFOBJ* pso) {
    return RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
}

// The addresses a surface's rows take up, [*lo, *hi).
inline void BitsRange(const SURFOBJ* pso, uintptr_t* lo, uintptr_t* hi) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(pso->pvScan0);
    const uintptr_t lastRow = reinterpret_cast<uintptr_t>(RowPtr(pso, pso->sizlBitmap.cy - 1));
    *lo = first < lastRow ? first : lastRow;
    *hi = (first < lastRow ? lastRow : first) +
          static_cast<uintptr_t>(RowBytes(pso->iBitmapFormat, pso->sizlBitmap.cx));
}

// Two different SURFOBJs over memory they share: the row loops of the
// transfers read and write in place, so such a pair takes their per-pixel
// path, which reads each source row whole before writing.
inline bool SharedMemory(const SURFOBJ* a, const SURFOBJ* b) {
    uintptr_t alo, ahi, blo, bhi;
    BitsRange(a, &alo, &ahi);
    BitsRange(b, &blo, &bhi);
    return alo < bhi && blo < ahi;
}

// ---------------------------------------------------------------- translation
// A colour translation prepared for one call: source pixel values of one
// format to pixel values of the target's format.
class Xlator {
  public:
    // False and ERROR_INVALID_PARAMETER for a table translation without a
    // table.
    bool Init(XLATEOBJ* pxlo, ULONG srcFmt, ULONG dstFmt);
    uint32_t Map(uint32_t v) const {
        if (lutSize_ != 0) {
            return v < lutSize_ ? lut_[v] : lut_[0];
        }
        return identity_ ? (dstFmt_ == BMF_1BPP ? (v != 0 ? 1u : 0u) : v & dstMask_) : Convert(v);
    }

    // Map for a whole row, the kind of translation chosen once.
    void MapRow(uint32_t* v, LONG n) const;
    // Values pass unchanged: a trivial translation between equal formats.
    bool Identity() const { return identity_ && srcFmt_ == dstFmt_; }
    // Translates source pixels sx .. sx+n-1 of a row into target pixels
    // ox .. ox+n-1 of out, in the target's format; the same values as Map,
    // with the loop chosen once for the pair of formats.
    void ConvertRow(const uint8_t* srow, LONG sx, LONG n, uint8_t* out, LONG ox) const;
    USHORT TargetType() const { return dstType_; }

  private:
    uint32_t Convert(uint32_t v) const;
    uint32_t FromColour(uint32_t rgb) const;
    uint32_t lut_[256] = {};
    uint8_t lutBytes_[256][4] = {}; // lut_ as the bytes of target pixels
    uint32_t lutSize_ = 0;
    bool identity_ = false;
    bool toMono_ = false;
    ULONG srcFmt_ = 0, dstFmt_ = 0;
    USHORT srcType_ = 0, dstType_ = 0;
    uint32_t dstMask_ = 0;
};

// A source colour value decoded to 0x00RRGGBB by its format and palette type.
// Inline: a stretch in HALFTONE mode decodes every source pixel it averages.
inline uint32_t DecodeColour(uint32_t v, ULONG fmt, USHORT type) {
    switch (fmt) {
    case BMF_1BPP:
        return v ? 0xFFFFFFu : 0u; // a mono source without a table: 0 black, 1 white
    case BMF_16BPP: {
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
    default:
        break;
    }
    v &= 0xFFFFFF;
    if (type == PAL_RGB) {
        return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
    }
    return v;
}

// 0x00RRGGBB encoded as a value of the format and palette type.
inline uint32_t EncodeColour(uint32_t rgb, ULONG fmt, USHORT type) {
    rgb &= 0xFFFFFF;
    switch (fmt) {
    case BMF_1BPP:
        return rgb != 0 ? 1u : 0u;
    case BMF_4BPP:
        return rgb & 0xF;
    case BMF_8BPP:
        return rgb & 0xFF;
    case BMF_16BPP:
        return (((rgb >> 19) & 31) << 10) | (((rgb >> 11) & 31) << 5) | ((rgb >> 3) & 31);
    default:
        break;
    }
    if (type == PAL_RGB) {
        return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    }
    return rgb;
}

// ---------------------------------------------------------------- rows
// Pixels x0 .. x0+n-1 of a row as values, and back; the format is chosen
// once per row, not per pixel.
void ReadRow(const uint8_t* row, ULONG fmt, LONG x0, LONG n, uint32_t* out);
void WriteRow(uint8_t* row, ULONG fmt, LONG x0, LONG n, const uint32_t* in);
// d[i] = rop3(P, s[i], d[i]) for a whole row.
void RopRow(uint32_t rop3, uint32_t P, const uint32_t* s, uint32_t* d, LONG n);

// ---------------------------------------------------------------- byte rows
// With a solid pattern, a source already in the target's format and no
// mask, every ternary raster operation is a bitwise function of the bytes of
// the three operands: rows are then processed as bytes, 64 bits at a time,
// whatever the format.

// A solid pattern laid along a row from the first byte of a pixel: 24 bytes
// hold a whole number of pixels of every byte format (1, 2, 3 or 4 bytes)
// and a whole number of 64-bit words.
struct PatternRow {
    uint8_t Bytes[24];
};
PatternRow MakePattern(uint32_t pixel, ULONG fmt);

// d[i] = rop3(pattern, s[i], d[i]) for n bytes, the pattern starting at its
// first byte. s may be NULL when rop3 reads no source; it must not overlap d.
void RopBytes(uint32_t rop3, const PatternRow& pat, const uint8_t* s, uint8_t* d, size_t n);

// rop3 over pixels x0 <= x < x1 of a target row, the bits around them kept.
// s holds the source in the target's format and bit order, its byte 0 lined
// up with the target byte that holds pixel x0 (NULL when rop3 reads no
// source).
void RopSpan(uint32_t rop3, const PatternRow& pat, const uint8_t* s, uint8_t* row, ULONG fmt,
             LONG x0, LONG x1);

// Copies nbits bits starting at bit sbit of src (most significant bit
// first) to out, starting at bit phase (0..7) of out[0]. Bits of out outside
// the copied ones are left as they are.
void ShiftBits(const uint8_t* src, uint64_t sbit, uint32_t phase, uint64_t nbits, uint8_t* out);

// ---------------------------------------------------------------- spans
// Writes pixels x0 <= x < x1 of row y with a solid pattern value through a
// rop3 that uses no source. The caller has clipped the span.
void SolidSpan(SURFOBJ* pso, LONG y, LONG x0, LONG x1, uint32_t pixel, uint32_t rop3);
// Writes a span of the solid pattern through every clip rectangle.
void ClippedSolidSpan(SURFOBJ* pso, const std::vector<RECTL>& clip, LONG y, LONG x0, LONG x1,
                      uint32_t pixel, uint32_t rop3);

// The solid colour of a brush as a pixel of the format; false when the
// brush has none (a pattern brush this engine has no realisation for).
bool BrushPixel(const BRUSHOBJ* pbo, ULONG fmt, uint32_t* pixel);

} // namespace zephra::engine::raster
