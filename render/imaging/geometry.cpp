// Turning the page bitmaps: by 180 degrees in place, the transposed copy,
// and the quarter turn of a back side printed in the other orientation,
// which writes the turned square onto the page from a copy of the part it
// reads.
#include "common/simd.h"
#include "common/vector_code.h"
#include "render/device/pool.h"
#include "render/imaging/avx512_forms.h"
#include "render/imaging/imaging_ops.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

namespace {

// ------------------------------------------------------------ quarter turn
// The turned square of a page: page (row r, pixel c) for r, c below m is
// the source square's (row c, pixel m - 1 - r), where the source square is
// the m pixels at the end of the first m rows (the columns the transposed
// page's first m rows come from), copied aside with stride 3 m.

// The portable form, in 16 x 16 tiles so that the rows a tile reads and the
// rows it writes stay in the cache while it is done.
void TurnSquarePortable(const BYTE* square, LONG m, BYTE* page, LONG pageStride) {
    const size_t squareStride = static_cast<size_t>(m) * 3;
    for (LONG r0 = 0; r0 < m; r0 += kBand) {
        const LONG r1 = m - r0 < kBand ? m : r0 + kBand;
        for (LONG c0 = 0; c0 < m; c0 += kBand) {
            const LONG c1 = m - c0 < kBand ? m : c0 + kBand;
            for (LONG r = r0; r < r1; ++r) {
                BYTE* to = page + static_cast<ptrdiff_t>(r) * pageStride;
                const BYTE* from = square + static_cast<size_t>(m - 1 - r) * 3;
                for (LONG c = c0; c < c1; ++c) {
                    std::memcpy(to + c * 3, from + static_cast<size_t>(c) * squareStride, 3);
                }
            }
        }
    }
}

#if defined(__x86_64__)
ZEPHRA_VECTOR_CODE_BEGIN

// Sixteen registers of sixteen dwords transposed: pairs and quarters of
// rows interleaved within each 128-bit lane, then the lanes gathered
// across registers, so that register j ends as column j.
ZEPHRA_AVX512 inline void Transpose16(__m512i x[16]) {
    __m512i t[16];
    for (int i = 0; i < 16; i += 2) {
        t[i] = _mm512_unpacklo_epi32(x[i], x[i + 1]);
        t[i + 1] = _mm512_unpackhi_epi32(x[i], x[i + 1]);
    }
    // u[4 g + j], lane L: column 4 L + j of rows 4 g .. 4 g + 3.
    __m512i u[16];
    for (int g = 0; g < 16; g += 4) {
        u[g] = _mm512_unpacklo_epi64(t[g], t[g + 2]);
        u[g + 1] = _mm512_unpackhi_epi64(t[g], t[g + 2]);
        u[g + 2] = _mm512_unpacklo_epi64(t[g + 1], t[g + 3]);
        u[g + 3] = _mm512_unpackhi_epi64(t[g + 1], t[g + 3]);
    }
    __m512i v[16];
    for (int h = 0; h < 16; h += 8) {
        for (int j = 0; j < 4; ++j) {
            v[h + j] = _mm512_shuffle_i32x4(u[h + j], u[h + 4 + j], 0x88);
            v[h + 4 + j] = _mm512_shuffle_i32x4(u[h + j], u[h + 4 + j], 0xDD);
        }
    }
    for (int j = 0; j < 4; ++j) {
        x[j] = _mm512_shuffle_i32x4(v[j], v[8 + j], 0x88);
        x[8 + j] = _mm512_shuffle_i32x4(v[j], v[8 + j], 0xDD);
        x[4 + j] = _mm512_shuffle_i32x4(v[4 + j], v[12 + j], 0x88);
        x[12 + j] = _mm512_shuffle_i32x4(v[4 + j], v[12 + j], 0xDD);
    }
}

// Tiles of 16 x 16 pixels: sixteen rows of the source square are widened
// to a pixel per dword, transposed in registers and narrowed again into
// sixteen page rows. A tile at the square's edge loads and stores only its
// own bytes.
ZEPHRA_AVX512 void TurnSquareAvx512(const BYTE* square, LONG m, BYTE* page, LONG pageStride) {
    const size_t squareStride = static_cast<size_t>(m) * 3;
    alignas(64) BYTE widen[64];  // byte 4 j + k: byte k of pixel j
    alignas(64) BYTE narrow[64]; // byte 3 j + k: byte k of dword j
    for (int i = 0; i < 64; ++i) {
        widen[i] = static_cast<BYTE>((i / 4) * 3 + (i % 4 < 3 ? i % 4 : 2));
        narrow[i] = static_cast<BYTE>(i < 48 ? (i / 3) * 4 + i % 3 : 0);
    }
    const __m512i widenIndex = _mm512_load_si512(widen);
    const __m512i narrowIndex = _mm512_load_si512(narrow);
    for (LONG r0 = 0; r0 < m; r0 += 16) {
        // Page rows r0 .. r0 + rows - 1 take the source pixels from q0 on,
        // in reverse: dword lane j becomes page row r0 + rows - 1 - j.
        const LONG rows = m - r0 < 16 ? m - r0 : 16;
        const size_t q0 = static_cast<size_t>(m - r0 - rows);
        const __mmask64 loadMask = (1ull << (3 * rows)) - 1;
        for (LONG c0 = 0; c0 < m; c0 += 16) {
            const LONG columns = m - c0 < 16 ? m - c0 : 16;
            __m512i x[16];
            for (int i = 0; i < 16; ++i) {
                x[i] = i < columns ? _mm512_permutexvar_epi8(
                                         widenIndex,
                                         _mm512_maskz_loadu_epi8(
                                             loadMask, square + (c0 + i) * squareStride + q0 * 3))
                                   : _mm512_setzero_si512();
            }
            Transpose16(x);
            const __mmask64 storeMask = (1ull << (3 * columns)) - 1;
            for (LONG j = 0; j < rows; ++j) {
                BYTE* to = page + static_cast<ptrdiff_t>(r0 + rows - 1 - j) * pageStride + c0 * 3;
                _mm512_mask_storeu_epi8(to, storeMask, _mm512_permutexvar_epi8(narrowIndex, x[j]));
            }
        }
    }
}
ZEPHRA_VECTOR_CODE_END
#endif

void TurnSquare(const BYTE* square, LONG m, BYTE* page, LONG pageStride) {
#if defined(__x86_64__)
    if (ImagingSimd().Avx512) {
        TurnSquareAvx512(square, m, page, pageStride);
        return;
    }
#endif
    TurnSquarePortable(square, m, page, pageStride);
}

// Eight pixels of a 1-bit row from column x0 on, the first in the top bit;
// columns before 0 read as 0. Only bytes holding those pixels are read.
inline unsigned EightBits(const BYTE* row, LONG x0) {
    if (x0 < 0) {
        return static_cast<unsigned>(row[0] >> -x0);
    }
    const int shift = static_cast<int>(x0 & 7);
    const BYTE* p = row + (x0 >> 3);
    if (shift == 0) {
        return p[0];
    }
    return ((static_cast<unsigned>(p[0]) << 8 | p[1]) >> (8 - shift)) & 0xFFu;
}

// The block's pixels as a bit matrix: byte i of x is the eight source
// pixels of its row i; the result is byte a of the turned block, whose bit
// 7 - i is bit a of byte i.
inline BYTE TurnedByte(ULONGLONG x, int a) {
    return static_cast<BYTE>((((x >> a) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
}

// Byte k of the square's rows r0 .. r0 + rows - 1 on the 1-bit page: the
// turned 8 x 8 block of source rows 8 k .. 8 k + 7 (white below the
// page) at columns x0 .. x0 + 7.
inline void TurnBlackByte(const BYTE* source, LONG pageStride, LONG h, LONG x0, LONG r0, int rows,
                          LONG k, BYTE* bits) {
    ULONGLONG x = 0;
    for (int i = 0; i < 8; ++i) {
        const LONG c = k * 8 + i;
        const unsigned eight =
            c < h ? EightBits(source + static_cast<ptrdiff_t>(c) * pageStride, x0) : 0xFFu;
        x |= static_cast<ULONGLONG>(eight) << (8 * i);
    }
    for (int a = 0; a < rows; ++a) {
        bits[static_cast<ptrdiff_t>(r0 + a) * pageStride + k] = TurnedByte(x, a);
    }
}

// The source column of block row 7 of the square's rows from r0 on.
inline LONG BlockColumn(LONG w, LONG r0) {
    return w - 8 - r0;
}

void TurnBlackPortable(const BYTE* source, BYTE* bits, LONG w, LONG h, LONG m, LONG pageStride,
                       LONG rowBytes) {
    for (LONG r0 = 0; r0 < m; r0 += 8) {
        const int rows = m - r0 < 8 ? static_cast<int>(m - r0) : 8;
        for (LONG k = 0; k < rowBytes; ++k) {
            TurnBlackByte(source, pageStride, h, BlockColumn(w, r0), r0, rows, k, bits);
        }
    }
}

#if defined(__x86_64__)
ZEPHRA_VECTOR_CODE_BEGIN
// Eight blocks at once, down 64 source rows: the rows' pixels at the
// block's columns are gathered (a 32-bit read from the byte holding the
// first; the copy has slack for the last row's), the eight 8 x 8 bit
// matrices turned by one affine transform, and the result's bytes
// regrouped by output row, eight bytes of a row stored together. Rows are
// taken in strips of 64 so that the strip stays in the cache while every
// block of it is done. A block whose columns begin before the page's is
// done by the portable code.
ZEPHRA_AVX512_GFNI void TurnBlackGfni(const BYTE* source, BYTE* bits, LONG w, LONG h, LONG m,
                                      LONG pageStride, LONG rowBytes) {
    alignas(64) BYTE regroup[64]; // byte 8 a + k: byte a of qword k
    for (int i = 0; i < 64; ++i) {
        regroup[i] = static_cast<BYTE>((i % 8) * 8 + i / 8);
    }
    const __m512i regroupIndex = _mm512_load_si512(regroup);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i rowStep = _mm512_mullo_epi32(lanes, _mm512_set1_epi32(pageStride));
    const __m512i low = _mm512_set1_epi32(0xFF);
    // Byte a of each qword picks bit a of every source byte.
    const __m512i pick = _mm512_set1_epi64(static_cast<long long>(0x8040201008040201ull));
    for (LONG k0 = 0; k0 < rowBytes; k0 += 8) {
        const LONG bytes = rowBytes - k0 < 8 ? rowBytes - k0 : 8;
        for (LONG r0 = 0; r0 < m; r0 += 8) {
            const int rows = m - r0 < 8 ? static_cast<int>(m - r0) : 8;
            const LONG x0 = BlockColumn(w, r0);
            if (x0 < 0) {
                for (LONG k = k0; k < k0 + bytes; ++k) {
                    TurnBlackByte(source, pageStride, h, x0, r0, rows, k, bits);
                }
                continue;
            }
            const __m128i right = _mm_cvtsi32_si128(8 - static_cast<int>(x0 & 7));
            const BYTE* column = source + (x0 >> 3);
            __m128i eights[4];
            for (int q = 0; q < 4; ++q) {
                const LONG c0 = k0 * 8 + q * 16;
                const __mmask16 inside = _mm512_cmplt_epi32_mask(
                    _mm512_add_epi32(_mm512_set1_epi32(c0), lanes), _mm512_set1_epi32(h));
                const __m512i offsets =
                    _mm512_add_epi32(_mm512_set1_epi32(c0 * pageStride), rowStep);
                const __m512i d =
                    _mm512_mask_i32gather_epi32(_mm512_set1_epi32(-1), inside, offsets, column, 1);
                // (first byte << 8 | second byte) >> (8 - shift); white below the page.
                const __m512i pair =
                    _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(d, low), 8),
                                    _mm512_and_si512(_mm512_srli_epi32(d, 8), low));
                const __m512i eight =
                    _mm512_mask_mov_epi32(_mm512_and_si512(_mm512_srl_epi32(pair, right), low),
                                          static_cast<__mmask16>(~inside), low);
                eights[q] = _mm512_cvtepi32_epi8(eight);
            }
            const __m512i blocks =
                _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_set_m128i(eights[1], eights[0])),
                                   _mm256_set_m128i(eights[3], eights[2]), 1);
            const __m512i turned = _mm512_gf2p8affine_epi64_epi8(pick, blocks, 0);
            alignas(64) BYTE out[64];
            _mm512_store_si512(out, _mm512_permutexvar_epi8(regroupIndex, turned));
            for (int a = 0; a < rows; ++a) {
                std::memcpy(bits + static_cast<ptrdiff_t>(r0 + a) * pageStride + k0, out + 8 * a,
                            static_cast<size_t>(bytes));
            }
        }
    }
}
ZEPHRA_VECTOR_CODE_END
#endif

// A pool block for a copy the turn overwrites entirely: not cleared.
BYTE* ScratchBlock(ULONGLONG bytes) {
    if (bytes == 0 || bytes > 0xFFFFFFFFull) {
        return nullptr;
    }
    return static_cast<BYTE*>(EngAllocMem(0, static_cast<ULONG>(bytes), kPoolTag));
}

} // namespace

void TurnColourPageSquare(const BITMAPINFOHEADER* info, BYTE* bits) {
    if (!UsablePage(info, bits, 24)) {
        return;
    }
    const LONG w = info->biWidth;
    const LONG h = info->biHeight;
    const LONG m = w < h ? w : h;
    const LONG pageStride = BitmapStride(w, 24);
    const size_t squareStride = static_cast<size_t>(m) * 3;
    BYTE* square = ScratchBlock(static_cast<ULONGLONG>(squareStride) * static_cast<ULONGLONG>(m));
    if (square == nullptr) {
        return;
    }
    for (LONG c = 0; c < m; ++c) {
        std::memcpy(square + c * squareStride,
                    bits + static_cast<ptrdiff_t>(c) * pageStride + (w - m) * 3, squareStride);
    }
    // Beyond the square's m pixels each row is white, padding included (a
    // dark column of padding must not show next to the square), and so are
    // the rows below it.
    for (LONG r = 0; r < m; ++r) {
        std::memset(bits + static_cast<ptrdiff_t>(r) * pageStride + squareStride, 0xFF,
                    static_cast<size_t>(pageStride) - squareStride);
    }
    std::memset(bits + static_cast<ptrdiff_t>(m) * pageStride, 0xFF,
                static_cast<size_t>(pageStride) * static_cast<size_t>(h - m));
    TurnSquare(square, m, bits, pageStride);
    EngFreeMem(square);
}

void TurnBlackPageSquare(const BITMAPINFOHEADER* info, BYTE* bits) {
    if (!UsablePage(info, bits, 1)) {
        return;
    }
    const LONG w = info->biWidth;
    const LONG h = info->biHeight;
    const LONG m = w < h ? w : h;
    const LONG pageStride = BitmapStride(w, 1);
    const size_t pageBytes = static_cast<size_t>(pageStride) * static_cast<size_t>(h);
    // Four bytes of slack: the vector form reads a 32-bit word from the byte
    // holding a block's first column, even on the last row.
    BYTE* source = ScratchBlock(static_cast<ULONGLONG>(pageBytes) + 4);
    if (source == nullptr) {
        return;
    }
    std::memcpy(source, bits, pageBytes);
    std::memset(bits, 0xFF, pageBytes);
    // Row r of the square is the transposed page's row r in whole 32-bit
    // words: source column w - 1 - r down the rows, then white where the
    // transposed page has no pixels (below its h); words past the square
    // stay white.
    const LONG rowBytes = (m + 31) / 32 * 4;
#if defined(__x86_64__)
    // Gather offsets are 32-bit.
    if (ImagingSimd().Gfni && pageBytes < 0x7FFFFFFFu) {
        TurnBlackGfni(source, bits, w, h, m, pageStride, rowBytes);
        EngFreeMem(source);
        return;
    }
#endif
    TurnBlackPortable(source, bits, w, h, m, pageStride, rowBytes);
    EngFreeMem(source);
}
