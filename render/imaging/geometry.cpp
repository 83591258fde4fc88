// Turning the page bitmaps: by 180 degrees in place, and a quarter turn
// through a transposed copy for a back side printed in the other
// orientation.
#include "render/device/pool.h"
#include "render/imaging/avx512_forms.h"
#include "render/imaging/imaging_ops.h"

#include <cstring>

namespace {

// Bit order of a byte reversed.
constexpr BYTE ReverseBits(BYTE b) {
    b = static_cast<BYTE>(((b & 0xF0) >> 4) | ((b & 0x0F) << 4));
    b = static_cast<BYTE>(((b & 0xCC) >> 2) | ((b & 0x33) << 2));
    b = static_cast<BYTE>(((b & 0xAA) >> 1) | ((b & 0x55) << 1));
    return b;
}

bool UsablePage(const BITMAPINFOHEADER* info, const BYTE* bits, WORD bitCount) {
    return info != nullptr && bits != nullptr && info->biBitCount == bitCount &&
           info->biWidth > 0 && info->biHeight > 0;
}

// Every byte's bits reversed, looked up rather than computed in the rows.
struct ReversedBytes {
    BYTE Value[256];
    constexpr ReversedBytes() : Value() {
        for (int i = 0; i < 256; ++i) {
            Value[i] = ReverseBits(static_cast<BYTE>(i));
        }
    }
    constexpr BYTE operator[](BYTE b) const { return Value[b]; }
};
constexpr ReversedBytes kReversed;
static_assert(kReversed[1] == 0x80 && kReversed[0x0F] == 0xF0 && kReversed[0x35] == 0xAC &&
              kReversed[0xFE] == 0x7F);

// Turns one 1-bit row in place: bytes and their bits reversed, then the row
// moved left so that its first pixel is the first bit again. The bits
// shifted in beyond the width are white.
void TurnBlackRow(BYTE* row, LONG width) {
    const LONG bytes = (width + 7) / 8;
    LONG i = 0;
    for (LONG j = bytes - 1; i < j; ++i, --j) {
        const BYTE t = kReversed[row[i]];
        row[i] = kReversed[row[j]];
        row[j] = t;
    }
    if (i == bytes - 1 - i) {
        row[i] = kReversed[row[i]];
    }
    const int shift = (8 - width % 8) % 8;
    if (shift == 0) {
        return;
    }
    for (LONG k = 0; k < bytes; ++k) {
        const BYTE following = k + 1 < bytes ? row[k + 1] : 0xFF;
        row[k] = static_cast<BYTE>((row[k] << shift) | (following >> (8 - shift)));
    }
}

// 24-bit pixels, four at a time: twelve bytes (an 8-byte and a 4-byte
// word) with their pixels in reverse order.
struct FourPixels {
    ULONGLONG Low; // bytes 0..7
    DWORD High;    // bytes 8..11
};
inline FourPixels LoadFour(const BYTE* p) {
    FourPixels f;
    std::memcpy(&f.Low, p, 8);
    std::memcpy(&f.High, p + 8, 4);
    return f;
}
inline void StoreFour(BYTE* p, FourPixels f) {
    std::memcpy(p, &f.Low, 8);
    std::memcpy(p + 8, &f.High, 4);
}
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are moved as words");
inline FourPixels ReverseFour(FourPixels f) {
    constexpr ULONGLONG kPixel = 0xFFFFFF;
    const ULONGLONG p0 = f.Low & kPixel;
    const ULONGLONG p1 = (f.Low >> 24) & kPixel;
    const ULONGLONG p2 = (f.Low >> 48) | (static_cast<ULONGLONG>(f.High & 0xFF) << 16);
    const ULONGLONG p3 = f.High >> 8;
    FourPixels r;
    r.Low = p3 | (p2 << 24) | (p1 << 48);
    r.High = static_cast<DWORD>((p1 >> 16) | (p0 << 8));
    return r;
}

inline void SwapPixel(BYTE* a, BYTE* b) {
    BYTE t[3];
    std::memcpy(t, a, 3);
    std::memcpy(a, b, 3);
    std::memcpy(b, t, 3);
}

// Pixel k of row a changes place with pixel last - k of row b, for k below
// count; a and b may be the same row when 2 * count <= last + 1.
void SwapReversed(BYTE* a, BYTE* b, LONG last, LONG count) {
    LONG k = 0;
    for (; k + 4 <= count; k += 4) {
        BYTE* x = a + k * 3;
        BYTE* y = b + (last - 3 - k) * 3;
        const FourPixels fx = LoadFour(x);
        const FourPixels fy = LoadFour(y);
        StoreFour(x, ReverseFour(fy));
        StoreFour(y, ReverseFour(fx));
    }
    for (; k < count; ++k) {
        SwapPixel(a + k * 3, b + (last - k) * 3);
    }
}

// A pixel of a 1, 2, 4 or 8-bit row.
inline DWORD GetSmallPixel(const BYTE* row, LONG x, int bpp) {
    const LONG bit = x * bpp;
    const int shift = 8 - bpp - static_cast<int>(bit & 7);
    return (row[bit >> 3] >> shift) & ((1u << bpp) - 1);
}
inline void SetSmallPixel(BYTE* row, LONG x, int bpp, DWORD value) {
    const LONG bit = x * bpp;
    const int shift = 8 - bpp - static_cast<int>(bit & 7);
    const BYTE mask = static_cast<BYTE>(((1u << bpp) - 1) << shift);
    row[bit >> 3] = static_cast<BYTE>((row[bit >> 3] & ~mask) | ((value << shift) & mask));
}

int TransposedDepth(WORD bitCount) {
    if (bitCount <= 1) {
        return 1;
    }
    if (bitCount <= 4) {
        return 4;
    }
    if (bitCount <= 8) {
        return 8;
    }
    return 24;
}

ULONG ColourTableEntries(int depth) {
    return depth == 24 ? 0 : (1u << depth);
}

// The 24-bit transpose in bands of kBand output rows: each input row gives
// the band its kBand neighbouring pixels from one stretch of memory, and
// the band's output rows are written side by side.
constexpr LONG kBand = 16;

void TransposeColour(const BYTE* in, LONG w, LONG h, LONG inStride, BYTE* out, LONG outStride) {
    for (LONG r0 = 0; r0 < w; r0 += kBand) {
        const LONG band = w - r0 < kBand ? w - r0 : kBand;
        BYTE* rows[kBand];
        for (LONG k = 0; k < band; ++k) {
            rows[k] = out + static_cast<ptrdiff_t>(r0 + k) * outStride;
        }
        for (LONG c = 0; c < h; ++c) {
            // Output row r0 + k takes input column w - 1 - r0 - k.
            const BYTE* from = in + static_cast<ptrdiff_t>(c) * inStride + (w - 1 - r0) * 3;
            for (LONG k = 0; k < band; ++k) {
                std::memcpy(rows[k] + c * 3, from - k * 3, 3);
            }
        }
    }
}

// The 1-bit transpose a whole output byte at a time: the eight input rows
// of its pixels give one bit each, and nothing is read back.
void TransposeBlack(const BYTE* in, LONG w, LONG h, LONG inStride, BYTE* out, LONG outStride) {
    for (LONG r = 0; r < w; ++r) {
        BYTE* outRow = out + static_cast<ptrdiff_t>(r) * outStride;
        const LONG x = w - 1 - r;
        const BYTE* column = in + (x >> 3);
        const int shift = 7 - static_cast<int>(x & 7);
        LONG c = 0;
        for (; c + 8 <= h; c += 8) {
            unsigned byte = 0;
            for (int k = 0; k < 8; ++k) {
                byte = (byte << 1) |
                       ((column[static_cast<ptrdiff_t>(c + k) * inStride] >> shift) & 1u);
            }
            outRow[c >> 3] = static_cast<BYTE>(byte);
        }
        if (c < h) {
            unsigned byte = outRow[c >> 3] & (0xFFu >> (h - c));
            for (LONG k = 0; c + k < h; ++k) {
                const unsigned bit =
                    (column[static_cast<ptrdiff_t>(c + k) * inStride] >> shift) & 1u;
                byte |= bit << (7 - k);
            }
            outRow[c >> 3] = static_cast<BYTE>(byte);
        }
    }
}

} // namespace

void RotateColour180(const BITMAPINFOHEADER* info, BYTE* bits) {
    if (!UsablePage(info, bits, 24)) {
        return;
    }
    const LONG width = info->biWidth;
    const LONG height = info->biHeight;
    const LONG stride = BitmapStride(width, 24);
    if (Avx512Forms()) {
        TurnColour180Avx512(bits, width, height, stride);
        return;
    }
    // Pixel (x, y) changes place with (width-1-x, height-1-y); the padding
    // of each row stays where it is. The middle row of an odd height turns
    // on itself, its two halves changing places.
    for (LONG y = 0; y < (height + 1) / 2; ++y) {
        BYTE* top = bits + static_cast<ptrdiff_t>(y) * stride;
        BYTE* bottom = bits + static_cast<ptrdiff_t>(height - 1 - y) * stride;
        SwapReversed(top, bottom, width - 1, top == bottom ? width / 2 : width);
    }
}

void RotateBlack180(const BITMAPINFOHEADER* info, BYTE* bits) {
    if (!UsablePage(info, bits, 1)) {
        return;
    }
    const LONG width = info->biWidth;
    const LONG height = info->biHeight;
    const LONG stride = BitmapStride(width, 1);
    const LONG bytes = (width + 7) / 8;
    // Each row is turned into its partner from a copy of it; wider pages
    // than the copy holds take the portable form.
    BYTE row[1024];
    if (Avx512Forms() && bytes <= static_cast<LONG>(sizeof row)) {
        TurnBlack180Avx512(bits, width, height, stride, row);
        return;
    }
    for (LONG y = 0; y < height / 2; ++y) {
        BYTE* top = bits + static_cast<ptrdiff_t>(y) * stride;
        BYTE* bottom = bits + static_cast<ptrdiff_t>(height - 1 - y) * stride;
        for (LONG i = 0; i < bytes; ++i) {
            const BYTE t = top[i];
            top[i] = bottom[i];
            bottom[i] = t;
        }
    }
    for (LONG y = 0; y < height; ++y) {
        TurnBlackRow(bits + static_cast<ptrdiff_t>(y) * stride, width);
    }
}

BITMAPINFOHEADER* TransposeBitmap(const BITMAPINFOHEADER* info, const BYTE* bits) {
    if (info == nullptr || bits == nullptr || info->biWidth <= 0 || info->biHeight <= 0) {
        return nullptr;
    }
    const WORD inDepth = info->biBitCount;
    if (inDepth != 1 && inDepth != 2 && inDepth != 4 && inDepth != 8 && inDepth != 24) {
        return nullptr;
    }
    const LONG w = info->biWidth;
    const LONG h = info->biHeight;
    const int outDepth = TransposedDepth(inDepth);
    const LONG inStride = BitmapStride(w, inDepth);
    const LONG outStride = BitmapStride(h, outDepth);
    const ULONGLONG tableBytes = ColourTableEntries(outDepth) * sizeof(RGBQUAD);
    const ULONGLONG total = sizeof(BITMAPINFOHEADER) + tableBytes +
                            static_cast<ULONGLONG>(outStride) * static_cast<ULONGLONG>(w);
    if (total > 0xFFFFFFFFull) {
        return nullptr;
    }
    auto* out = static_cast<BITMAPINFOHEADER*>(PoolAlloc(static_cast<ULONG>(total)));
    if (out == nullptr) {
        return nullptr;
    }
    out->biSize = sizeof(BITMAPINFOHEADER);
    out->biWidth = h;
    out->biHeight = w;
    out->biPlanes = 1;
    out->biBitCount = static_cast<WORD>(outDepth);
    BYTE* outBits = TransposedBits(out);
    // Output (row r, column c) = input (row c, column w - 1 - r).
    if (inDepth == 24) {
        TransposeColour(bits, w, h, inStride, outBits, outStride);
    } else if (inDepth == 1) {
        TransposeBlack(bits, w, h, inStride, outBits, outStride);
    } else {
        for (LONG r = 0; r < w; ++r) {
            BYTE* outRow = outBits + static_cast<ptrdiff_t>(r) * outStride;
            const LONG x = w - 1 - r;
            for (LONG c = 0; c < h; ++c) {
                const BYTE* inRow = bits + static_cast<ptrdiff_t>(c) * inStride;
                SetSmallPixel(outRow, c, outDepth, GetSmallPixel(inRow, x, inDepth));
            }
        }
    }
    return out;
}

BYTE* TransposedBits(BITMAPINFOHEADER* block) {
    return reinterpret_cast<BYTE*>(block) + sizeof(BITMAPINFOHEADER) +
           ColourTableEntries(block->biBitCount) * sizeof(RGBQUAD);
}

void TurnColourPageSquare(const BITMAPINFOHEADER* info, BYTE* bits) {
    if (!UsablePage(info, bits, 24)) {
        return;
    }
    BITMAPINFOHEADER* turned = TransposeBitmap(info, bits);
    if (turned == nullptr) {
        return;
    }
    const LONG m = info->biWidth < info->biHeight ? info->biWidth : info->biHeight;
    const LONG pageStride = BitmapStride(info->biWidth, 24);
    const LONG turnedStride = BitmapStride(turned->biWidth, 24);
    const BYTE* from = TransposedBits(turned);
    std::memset(bits, 0xFF, static_cast<size_t>(pageStride) * static_cast<size_t>(info->biHeight));
    // Only the m pixels of each row: T's own row padding must not land on
    // the page as a dark column next to the square.
    for (LONG r = 0; r < m; ++r) {
        std::memcpy(bits + static_cast<ptrdiff_t>(r) * pageStride,
                    from + static_cast<ptrdiff_t>(r) * turnedStride, static_cast<size_t>(m) * 3);
    }
    PoolFree(turned);
}

void TurnBlackPageSquare(const BITMAPINFOHEADER* info, BYTE* bits) {
    if (!UsablePage(info, bits, 1)) {
        return;
    }
    BITMAPINFOHEADER* turned = TransposeBitmap(info, bits);
    if (turned == nullptr) {
        return;
    }
    const LONG m = info->biWidth < info->biHeight ? info->biWidth : info->biHeight;
    const LONG pageStride = BitmapStride(info->biWidth, 1);
    const LONG tw = turned->biWidth;
    const LONG turnedStride = BitmapStride(tw, 1);
    BYTE* from = TransposedBits(turned);
    // T's bits beyond its width are made white before rows are copied.
    for (LONG r = 0; r < turned->biHeight; ++r) {
        BYTE* row = from + static_cast<ptrdiff_t>(r) * turnedStride;
        if ((tw & 7) != 0) {
            row[tw >> 3] = static_cast<BYTE>(row[tw >> 3] | (0xFFu >> (tw & 7)));
        }
        for (LONG i = (tw + 7) / 8; i < turnedStride; ++i) {
            row[i] = 0xFF;
        }
    }
    std::memset(bits, 0xFF, static_cast<size_t>(pageStride) * static_cast<size_t>(info->biHeight));
    const size_t rowBytes = static_cast<size_t>((m + 31) / 32) * 4;
    for (LONG r = 0; r < m; ++r) {
        std::memcpy(bits + static_cast<ptrdiff_t>(r) * pageStride,
                    from + static_cast<ptrdiff_t>(r) * turnedStride, rowBytes);
    }
    PoolFree(turned);
}
