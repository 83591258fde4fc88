// Intensity and contrast tables and the channel table routine. The
// arithmetic is done in double precision and truncated exactly as the
// printed cards have always been made, so that a setting gives the same
// colours on every version of the driver.
#include "common/colour_tables.h"

#include "common/simd.h"
#include "common/vector_code.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

SHORT ClampSetting(SHORT v) {
    if (v < kColourSettingMin) {
        return kColourSettingMin;
    }
    if (v > kColourSettingMax) {
        return kColourSettingMax;
    }
    return v;
}

// Puts a reversed pair of edges in order.
void Order(LONG* low, LONG* high) {
    if (*low > *high) {
        const LONG t = *low;
        *low = *high;
        *high = t;
    }
}

// The checks every view must pass; the edges are put in order on a copy.
LONG CheckView(const BitmapView* in, BitmapView* out) {
    if (in == nullptr || in->Bits == nullptr || in->Header == nullptr) {
        return kTablesBadView;
    }
    *out = *in;
    Order(&out->Left, &out->Right);
    Order(&out->Top, &out->Bottom);
    const BITMAPINFOHEADER* h = out->Header;
    const LONG columnLimit = h->biBitCount == 1 ? 262144 : 32768;
    // A negative edge would address memory before the rows.
    if (out->Left < 0 || out->Top < 0 || out->Right >= h->biWidth || out->Right >= columnLimit ||
        out->Bottom >= h->biHeight || out->Bottom >= 32768 ||
        static_cast<LONGLONG>(out->Stride) <
            static_cast<LONGLONG>(h->biWidth) * h->biBitCount / 8) {
        return kTablesBadView;
    }
    if (h->biBitCount != 8 && h->biBitCount != 24) {
        return kTablesBadDepth;
    }
    if (h->biCompression != BI_RGB) {
        return kTablesCompressed;
    }
    return kTablesOk;
}

// Byte i of a run of pixels is looked up in tables[i % 3]: blue, green,
// red of a 24-bit row; an 8-bit row passes its one table three times.
// from and to are the same run or do not overlap.
void MapBytesPortable(const BYTE* from, BYTE* to, size_t n, const BYTE* const tables[3]) {
    const BYTE* t0 = tables[0];
    const BYTE* t1 = tables[1];
    const BYTE* t2 = tables[2];
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const BYTE a = from[i];
        const BYTE b = from[i + 1];
        const BYTE c = from[i + 2];
        to[i] = t0[a];
        to[i + 1] = t1[b];
        to[i + 2] = t2[c];
    }
    if (i < n) {
        to[i] = t0[from[i]];
    }
    if (i + 1 < n) {
        to[i + 1] = t1[from[i + 1]];
    }
}

#if defined(__x86_64__)
ZEPHRA_VECTOR_CODE_BEGIN

// The bytes of a vector that starts at byte 64 k of a row and belong to
// table c: those whose place in the row is c modulo 3.
constexpr unsigned long long PlaceMask(int k, int c) {
    unsigned long long bits = 0;
    for (int b = 0; b < 64; ++b) {
        if ((64 * k + b) % 3 == c) {
            bits |= 1ull << b;
        }
    }
    return bits;
}
constexpr unsigned long long kPlace[3][3] = {{PlaceMask(0, 0), PlaceMask(0, 1), PlaceMask(0, 2)},
                                             {PlaceMask(1, 0), PlaceMask(1, 1), PlaceMask(1, 2)},
                                             {PlaceMask(2, 0), PlaceMask(2, 1), PlaceMask(2, 2)}};
static_assert(kPlace[0][0] == 0x9249249249249249ull && (kPlace[1][0] & 1) == 0 &&
              (kPlace[0][0] | kPlace[0][1] | kPlace[0][2]) == ~0ull);

// One vector of bytes through the tables t, place[c] the bytes of table c.
ZEPHRA_AVX512 inline __m512i MapVector(const __m512i t[3][4], const __mmask64 place[3], __m512i v) {
    const __mmask64 high = _mm512_movepi8_mask(v);
    __m512i r = v;
    for (int c = 0; c < 3; ++c) {
        const __m512i low = _mm512_permutex2var_epi8(t[c][0], v, t[c][1]);
        const __m512i top = _mm512_permutex2var_epi8(t[c][2], v, t[c][3]);
        r = _mm512_mask_blend_epi8(place[c], r, _mm512_mask_blend_epi8(high, low, top));
    }
    return r;
}

// 64 bytes at a time: each table is four 64-byte registers; every byte is
// looked up in both halves of each table (two-register permutes), and the
// half its top bit names, of the table its place in the three-byte cycle
// names, is kept. Vector k of a row starts at byte 64 k, whose place in
// the cycle is 64 k % 3 = k % 3.
ZEPHRA_AVX512 void MapBytesAvx512(const BYTE* from, BYTE* to, size_t n,
                                  const BYTE* const tables[3]) {
    __m512i t[3][4];
    for (int c = 0; c < 3; ++c) {
        for (int q = 0; q < 4; ++q) {
            t[c][q] = _mm512_loadu_si512(tables[c] + 64 * q);
        }
    }
    const __mmask64 place[3][3] = {{kPlace[0][0], kPlace[0][1], kPlace[0][2]},
                                   {kPlace[1][0], kPlace[1][1], kPlace[1][2]},
                                   {kPlace[2][0], kPlace[2][1], kPlace[2][2]}};
    size_t i = 0;
    for (; i + 192 <= n; i += 192) {
        const __m512i a = _mm512_loadu_si512(from + i);
        const __m512i b = _mm512_loadu_si512(from + i + 64);
        const __m512i c = _mm512_loadu_si512(from + i + 128);
        _mm512_storeu_si512(to + i, MapVector(t, place[0], a));
        _mm512_storeu_si512(to + i + 64, MapVector(t, place[1], b));
        _mm512_storeu_si512(to + i + 128, MapVector(t, place[2], c));
    }
    for (int k = 0; i < n; i += 64, ++k) {
        const size_t left = n - i;
        const __mmask64 m = left >= 64 ? ~0ull : (1ull << left) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(m, from + i);
        _mm512_mask_storeu_epi8(to + i, m, MapVector(t, place[k % 3], v));
    }
}
ZEPHRA_VECTOR_CODE_END
#endif

void MapBytes(const BYTE* from, BYTE* to, size_t n, const BYTE* const tables[3]) {
#if defined(__x86_64__)
    if (ImagingSimd().Avx512) {
        MapBytesAvx512(from, to, n, tables);
        return;
    }
#endif
    MapBytesPortable(from, to, n, tables);
}

// The tables in the order of a row's bytes.
void RowTables(WORD bitCount, const BYTE* tr, const BYTE* tg, const BYTE* tb,
               const BYTE* tables[3]) {
    tables[0] = bitCount == 8 ? tr : tb;
    tables[1] = bitCount == 8 ? tr : tg;
    tables[2] = tr;
}

// The area's size: the source area, limited to the destination's.
void AreaSize(const BitmapView& src, const BitmapView& dst, LONG* columns, LONG* rows) {
    *columns = src.Right - src.Left + 1;
    *rows = src.Bottom - src.Top + 1;
    if (dst.Right - dst.Left + 1 < *columns) {
        *columns = dst.Right - dst.Left + 1;
    }
    if (dst.Bottom - dst.Top + 1 < *rows) {
        *rows = dst.Bottom - dst.Top + 1;
    }
}

// View row `top` is the stored row counted from the end; each next view
// row lies one stored row nearer the start.
BYTE* ViewRow(const BitmapView& v, LONG r, LONG pixelBytes) {
    const LONG stored = v.Header->biHeight - 1 - v.Top - r;
    return v.Bits + static_cast<ptrdiff_t>(stored) * v.Stride +
           static_cast<ptrdiff_t>(v.Left) * pixelBytes;
}

} // namespace

void BuildIntensityTable(SHORT setting, BYTE table[256]) {
    const double v = ClampSetting(setting);
    for (int i = 0; i < 256; ++i) {
        const double base = v >= 1 ? 255 - i : i;
        // Towards white for a positive setting, towards black otherwise.
        const double step = std::trunc(base * v * -0.01);
        table[i] = static_cast<BYTE>(i - static_cast<int>(step));
    }
}

void BuildContrastTable(SHORT setting, BYTE table[256]) {
    const double x = (101 + ClampSetting(setting)) * 0.01;
    for (int i = 0; i < 256; ++i) {
        const double t = 1 - i * 0.00390625;
        const double value = 256 * std::pow(1 - std::pow(t, x), 1 / x);
        // The low 8 bits, as the table has always been filled.
        table[i] = static_cast<BYTE>(static_cast<int>(std::trunc(value)) & 0xFF);
    }
}

void MakeWholeBitmapView(const BITMAPINFOHEADER* header, BYTE* bits, BitmapView* view) {
    std::memset(view, 0, sizeof *view);
    view->Bits = bits;
    view->BitsBase = bits;
    view->Header = header;
    if (header == nullptr) {
        return;
    }
    view->Right = header->biWidth - 1;
    view->Bottom = header->biHeight - 1;
    view->Stride = BitmapStride(header->biWidth, header->biBitCount);
    if (header->biBitCount <= 8) {
        view->ColourCount = header->biClrUsed != 0 ? header->biClrUsed : (1u << header->biBitCount);
    }
}

LONG ApplyChannelTables(const BYTE tr[256], const BYTE tg[256], const BYTE tb[256],
                        const BitmapView* source, const BitmapView* destination,
                        const ScratchMemory* memory) {
    BitmapView src;
    BitmapView dst;
    LONG code = CheckView(source, &src);
    if (code != kTablesOk) {
        return code;
    }
    code = CheckView(destination, &dst);
    if (code != kTablesOk) {
        return code;
    }
    const WORD bitCount = src.Header->biBitCount;
    if (dst.Header->biBitCount != bitCount) {
        return kTablesBadDepth;
    }
    LONG columns = 0;
    LONG rows = 0;
    AreaSize(src, dst, &columns, &rows);
    const LONG pixelBytes = bitCount / 8;
    const size_t rowBytes = static_cast<size_t>(columns) * static_cast<size_t>(pixelBytes);
    if (memory == nullptr || memory->Allocate == nullptr) {
        return kTablesNoMemory;
    }
    auto* buffer = static_cast<BYTE*>(memory->Allocate(static_cast<ULONG>(rowBytes)));
    if (buffer == nullptr) {
        return kTablesNoMemory;
    }
    const BYTE* tables[3];
    RowTables(bitCount, tr, tg, tb, tables);
    for (LONG r = 0; r < rows; ++r) {
        const BYTE* from = ViewRow(src, r, pixelBytes);
        BYTE* to = ViewRow(dst, r, pixelBytes);
        // A row is read whole before it is written: straight across when
        // the two rows are one or apart, through the buffer when they
        // overlap at an offset.
        const auto f = reinterpret_cast<uintptr_t>(from);
        const auto t = reinterpret_cast<uintptr_t>(to);
        if (f == t || f + rowBytes <= t || t + rowBytes <= f) {
            MapBytes(from, to, rowBytes, tables);
        } else {
            MapBytes(from, buffer, rowBytes, tables);
            std::memcpy(to, buffer, rowBytes);
        }
    }
    memory->Release(buffer);
    return kTablesOk;
}

LONG ApplyChannelTablesInPlace(const BYTE tr[256], const BYTE tg[256], const BYTE tb[256],
                               const BitmapView* view) {
    BitmapView v;
    const LONG code = CheckView(view, &v);
    if (code != kTablesOk) {
        return code;
    }
    const WORD bitCount = v.Header->biBitCount;
    LONG columns = 0;
    LONG rows = 0;
    AreaSize(v, v, &columns, &rows);
    const LONG pixelBytes = bitCount / 8;
    const size_t rowBytes = static_cast<size_t>(columns) * static_cast<size_t>(pixelBytes);
    const BYTE* tables[3];
    RowTables(bitCount, tr, tg, tb, tables);
    for (LONG r = 0; r < rows; ++r) {
        BYTE* row = ViewRow(v, r, pixelBytes);
        MapBytes(row, row, rowBytes, tables);
    }
    return kTablesOk;
}

LONG ApplyIntensity(SHORT vr, SHORT vg, SHORT vb, const BITMAPINFOHEADER* header, BYTE* bits,
                    const ScratchMemory* memory) {
    BYTE tr[256], tg[256], tb[256];
    BuildIntensityTable(vr, tr);
    BuildIntensityTable(vg, tg);
    BuildIntensityTable(vb, tb);
    BitmapView view;
    MakeWholeBitmapView(header, bits, &view);
    return ApplyChannelTables(tr, tg, tb, &view, &view, memory);
}

LONG ApplyContrast(SHORT vr, SHORT vg, SHORT vb, const BITMAPINFOHEADER* header, BYTE* bits,
                   const ScratchMemory* memory) {
    BYTE tr[256], tg[256], tb[256];
    BuildContrastTable(vr, tr);
    BuildContrastTable(vg, tg);
    BuildContrastTable(vb, tb);
    BitmapView view;
    MakeWholeBitmapView(header, bits, &view);
    return ApplyChannelTables(tr, tg, tb, &view, &view, memory);
}
