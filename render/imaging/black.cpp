// Moving black into the resin layer: pure black pixels, black on a plain
// background, and the three conversions of the whole colour page to black
// and white for the KR format. A black page bit 0 is resin, 1 is none.
#include "render/device/pool.h"
#include "render/imaging/imaging_ops.h"
#include "render/imaging/luminance.h"

#include <cstring>

namespace {

// The 8 x 8 Bayer matrix, read as [8 * (x mod 8) + (y mod 8)].
constexpr BYTE kBayer[64] = {
    0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4,  36, 14, 46,
    6,  38, 60, 28, 52, 20, 62, 30, 54, 22, 3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27,
    49, 17, 57, 25, 15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21,
};

// Both pages must describe the same size and hold their rows.
bool PagesMatch(const BITMAPINFOHEADER* ci, const BYTE* cb, const BITMAPINFOHEADER* bi,
                const BYTE* bb) {
    return ci != nullptr && cb != nullptr && bi != nullptr && bb != nullptr &&
           ci->biBitCount == 24 && bi->biBitCount == 1 && ci->biWidth > 0 && ci->biHeight > 0 &&
           ci->biWidth == bi->biWidth && ci->biHeight == bi->biHeight;
}

LONG ColourStride(const BITMAPINFOHEADER* info) {
    return BitmapStride(info->biWidth, 24);
}
LONG BlackStride(const BITMAPINFOHEADER* info) {
    return BitmapStride(info->biWidth, 1);
}

inline void SetResin(BYTE* row, LONG x) {
    row[x >> 3] = static_cast<BYTE>(row[x >> 3] & ~(0x80u >> (x & 7)));
}

inline DWORD ColourValue(const BYTE* pixel) {
    return pixel[2] | (static_cast<DWORD>(pixel[1]) << 8) | (static_cast<DWORD>(pixel[0]) << 16);
}

inline bool IsBlack(const BYTE* pixel) {
    return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
}

// Writes a row of bits from a per-pixel test, most significant bit first;
// the last byte's unused low bits are 0.
template <typename NoResin> void WriteRowBits(BYTE* out, LONG width, NoResin noResin) {
    BYTE acc = 0;
    LONG x = 0;
    for (; x < width; ++x) {
        acc = static_cast<BYTE>((acc << 1) | (noResin(x) ? 1 : 0));
        if ((x & 7) == 7) {
            out[x >> 3] = acc;
            acc = 0;
        }
    }
    if ((width & 7) != 0) {
        out[width >> 3] = static_cast<BYTE>(acc << (8 - (width & 7)));
    }
}

// Classifies the window of one black pixel; FALSE when a second colour
// that is neither black nor neutral shows it lies inside a picture. The
// plain rule, pixel by pixel: used when the running counts below have no
// memory.
bool ScanWindow(const BYTE* bits, LONG stride, LONG width, LONG height, LONG x, LONG y, LONG r,
                DWORD neutral, DWORD* other) {
    const LONG dyFrom = -r > -y ? -r : -y;
    const LONG dyTo = (r < height - y ? r : height - y) - 1;
    const LONG dxFrom = -r > -x ? -r : -x;
    const LONG dxTo = (r < width - x ? r : width - x) - 1;
    DWORD found = neutral;
    LONG nNeutral = 0;
    LONG nOther = 0;
    for (LONG dy = dyFrom; dy <= dyTo; ++dy) {
        const BYTE* row = bits + static_cast<ptrdiff_t>(y + dy) * stride;
        for (LONG dx = dxFrom; dx <= dxTo; ++dx) {
            const DWORD u = ColourValue(row + static_cast<ptrdiff_t>(x + dx) * 3);
            if (u == 0) {
                if (neutral == 0) {
                    ++nNeutral;
                }
            } else if (u == neutral) {
                ++nNeutral;
            } else if (u == found && found != neutral) {
                ++nOther;
            } else if (found == neutral) {
                found = u;
                ++nOther;
            } else {
                return false;
            }
        }
    }
    *other = nOther > nNeutral ? found : neutral;
    return true;
}

// The rule depends only on what the window holds, not on the order it is
// scanned in: the count of neutral pixels (black ones too when the neutral
// colour is black), and the pixels of any other colour, which must all be
// one colour. Those are counted, not scanned: per column over the window's
// rows, and across the window's columns as it moves along a row, so that
// the cost of a black pixel no longer grows with the window. The other
// colours of a window are all one colour exactly when n * sum(u^2) =
// (sum u)^2 (equality in Cauchy-Schwarz).
__extension__ typedef unsigned __int128 Wide; // the compilers' 128-bit integer
struct WindowCounts {
    ULONGLONG Neutral;
    ULONGLONG Other;
    ULONGLONG Sum;
    Wide Squares;
};

// One column's pixels over the window's rows. Page columns are far shorter
// than 2^16 pixels, so the squares of one column fit 64 bits.
struct ColumnCounts {
    DWORD Neutral;
    DWORD Other;
    ULONGLONG Sum;
    ULONGLONG Squares;
};
constexpr LONG kMaxCountedHeight = 0xFFFF;

template <int kSign> inline void CountPixel(ColumnCounts* c, DWORD u, DWORD neutral) {
    if (u == neutral || (u == 0 && neutral == 0)) {
        c->Neutral += static_cast<DWORD>(kSign);
    } else if (u != 0) {
        const ULONGLONG v = u;
        c->Other += static_cast<DWORD>(kSign);
        c->Sum += static_cast<ULONGLONG>(kSign) * v;
        c->Squares += static_cast<ULONGLONG>(kSign) * v * v;
    }
}

template <int kSign> void CountRow(ColumnCounts* columns, const BYTE* row, LONG width, DWORD n) {
    for (LONG x = 0; x < width; ++x) {
        CountPixel<kSign>(columns + x, ColourValue(row + 3 * x), n);
    }
}

template <int kSign> inline void CountColumn(WindowCounts* w, const ColumnCounts& c) {
    if constexpr (kSign > 0) {
        w->Neutral += c.Neutral;
        w->Other += c.Other;
        w->Sum += c.Sum;
        w->Squares += c.Squares;
    } else {
        w->Neutral -= c.Neutral;
        w->Other -= c.Other;
        w->Sum -= c.Sum;
        w->Squares -= c.Squares;
    }
}

// The fill of a black pixel whose window holds w; FALSE when it lies
// inside a picture.
inline bool WindowFill(const WindowCounts& w, DWORD neutral, DWORD* fill) {
    if (w.Other == 0) {
        *fill = neutral;
        return true;
    }
    if (static_cast<Wide>(w.Other) * w.Squares != static_cast<Wide>(w.Sum) * w.Sum) {
        return false;
    }
    *fill = w.Other > w.Neutral ? static_cast<DWORD>(w.Sum / w.Other) : neutral;
    return true;
}

bool RowHasBlack(const BYTE* row, LONG width) {
    for (LONG x = 0; x < width; ++x) {
        if (IsBlack(row + 3 * x)) {
            return true;
        }
    }
    return false;
}

inline void TakeFill(BYTE* p, DWORD fill) {
    p[2] = static_cast<BYTE>(fill & 0xFF);
    p[1] = static_cast<BYTE>((fill >> 8) & 0xFF);
    p[0] = static_cast<BYTE>((fill >> 16) & 0xFF);
}

// The pixel by pixel form, for when there is no memory for the counts.
void AnalyseByScanning(BYTE* cb, LONG width, LONG height, LONG cs, BYTE* bb, LONG bs, LONG r,
                       DWORD neutral) {
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = cb + static_cast<ptrdiff_t>(y) * cs;
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = row + x * 3;
            DWORD fill = 0;
            if (IsBlack(p) && ScanWindow(cb, cs, width, height, x, y, r, neutral, &fill)) {
                SetResin(bb + static_cast<ptrdiff_t>(y) * bs, x);
                TakeFill(p, fill);
            }
        }
    }
}

// The window's rows of row y are rows [y - r, y + r) of the page; the
// columns of pixel x are [x - r, x + r). Both move only forward, so the
// column counts follow the rows (only for rows that have black pixels:
// a move by more rows than the window holds counts it afresh), and the
// window's counts follow the columns along the row. A pixel that becomes
// resin takes its fill at once, as the plain rule's later windows see it.
void AnalyseByCounting(BYTE* cb, LONG width, LONG height, LONG cs, BYTE* bb, LONG bs, LONG r,
                       DWORD neutral, ColumnCounts* columns) {
    std::memset(columns, 0, sizeof(ColumnCounts) * static_cast<size_t>(width));
    LONG top = 0; // the rows counted: [top, bottom)
    LONG bottom = 0;
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = cb + static_cast<ptrdiff_t>(y) * cs;
        if (!RowHasBlack(row, width)) {
            continue;
        }
        const LONG from = y - r > 0 ? y - r : 0;
        const LONG to = y + r < height ? y + r : height;
        if (from >= bottom || (from - top) + (to - bottom) > to - from) {
            std::memset(columns, 0, sizeof(ColumnCounts) * static_cast<size_t>(width));
            top = bottom = from;
        }
        for (; top < from; ++top) {
            CountRow<-1>(columns, cb + static_cast<ptrdiff_t>(top) * cs, width, neutral);
        }
        for (; bottom < to; ++bottom) {
            CountRow<1>(columns, cb + static_cast<ptrdiff_t>(bottom) * cs, width, neutral);
        }
        const bool rowCounted = y >= top && y < bottom;
        WindowCounts w = {0, 0, 0, 0};
        LONG left = 0; // the columns counted: [left, right)
        LONG right = 0;
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = row + x * 3;
            if (!IsBlack(p)) {
                continue;
            }
            const LONG first = x - r > 0 ? x - r : 0;
            const LONG end = x + r < width ? x + r : width;
            if (first >= right) {
                w = {0, 0, 0, 0};
                left = right = first;
            }
            for (; left < first; ++left) {
                CountColumn<-1>(&w, columns[left]);
            }
            for (; right < end; ++right) {
                CountColumn<1>(&w, columns[right]);
            }
            DWORD fill = 0;
            if (!WindowFill(w, neutral, &fill)) {
                continue;
            }
            SetResin(bb + static_cast<ptrdiff_t>(y) * bs, x);
            TakeFill(p, fill);
            if (rowCounted) {
                // The pixel was counted as black; it is now its fill.
                ColumnCounts& c = columns[x];
                const ColumnCounts before = c;
                CountPixel<-1>(&c, 0, neutral);
                CountPixel<1>(&c, fill & 0xFFFFFF, neutral); // as the page now holds it
                if (x >= left && x < right) {
                    CountColumn<-1>(&w, before);
                    CountColumn<1>(&w, c);
                }
            }
        }
    }
}

} // namespace

void ExtractPureBlack(const BITMAPINFOHEADER* ci, BYTE* cb, const BITMAPINFOHEADER* bi, BYTE* bb) {
    if (!PagesMatch(ci, cb, bi, bb)) {
        return;
    }
    const LONG cs = ColourStride(ci);
    const LONG bs = BlackStride(bi);
    for (LONG y = 0; y < ci->biHeight; ++y) {
        BYTE* row = cb + static_cast<ptrdiff_t>(y) * cs;
        BYTE* black = bb + static_cast<ptrdiff_t>(y) * bs;
        for (LONG x = 0; x < ci->biWidth; ++x) {
            BYTE* p = row + x * 3;
            if (!IsBlack(p)) {
                continue;
            }
            SetResin(black, x);
            // The colour underneath continues the last colour before the
            // run of black, or paper white at the row's start.
            if (x == 0) {
                p[0] = p[1] = p[2] = 0xFF;
            } else {
                std::memcpy(p, p - 3, 3);
            }
        }
    }
}

void AnalyseCompositeBlack(BYTE* cb, const BITMAPINFOHEADER* ci, BYTE* bb,
                           const BITMAPINFOHEADER* bi, DWORD ratio, DWORD neutral) {
    if (!PagesMatch(ci, cb, bi, bb)) {
        return;
    }
    const LONG width = ci->biWidth;
    const LONG height = ci->biHeight;
    // The window is clipped to the page: any ratio beyond the page's larger
    // side is the whole page.
    const LONG side = width > height ? width : height;
    const LONG r = ratio > static_cast<DWORD>(side) ? side : static_cast<LONG>(ratio);
    const LONG cs = ColourStride(ci);
    const LONG bs = BlackStride(bi);
    auto* columns = height <= kMaxCountedHeight
                        ? static_cast<ColumnCounts*>(PoolAlloc(
                              static_cast<ULONG>(sizeof(ColumnCounts)) * static_cast<ULONG>(width)))
                        : nullptr;
    if (columns == nullptr) {
        AnalyseByScanning(cb, width, height, cs, bb, bs, r, neutral);
        return;
    }
    AnalyseByCounting(cb, width, height, cs, bb, bs, r, neutral, columns);
    PoolFree(columns);
}

BOOL ConvertLineArt(const BITMAPINFOHEADER* ci, const BYTE* cb, const BITMAPINFOHEADER* bi,
                    BYTE* bb) {
    if (!PagesMatch(ci, cb, bi, bb)) {
        return 1;
    }
    const LONG cs = ColourStride(ci);
    const LONG bs = BlackStride(bi);
    for (LONG y = 0; y < ci->biHeight; ++y) {
        const BYTE* row = cb + static_cast<ptrdiff_t>(y) * cs;
        WriteRowBits(bb + static_cast<ptrdiff_t>(y) * bs, ci->biWidth,
                     [row](LONG x) { return ConversionLuminance(row + x * 3) > 128; });
    }
    return 1;
}

BOOL ConvertOrderedDither(const BITMAPINFOHEADER* ci, const BYTE* cb, const BITMAPINFOHEADER* bi,
                          BYTE* bb) {
    if (!PagesMatch(ci, cb, bi, bb)) {
        return 1;
    }
    const LONG cs = ColourStride(ci);
    const LONG bs = BlackStride(bi);
    for (LONG y = 0; y < ci->biHeight; ++y) {
        const BYTE* row = cb + static_cast<ptrdiff_t>(y) * cs;
        const LONG b = y & 7;
        // White paper prints no resin: Lk / 4 never exceeds the largest
        // threshold, so 255 is let through on its own.
        WriteRowBits(bb + static_cast<ptrdiff_t>(y) * bs, ci->biWidth, [row, b](LONG x) {
            const int lk = ConversionLuminance(row + x * 3);
            return lk == 255 || lk / 4 > kBayer[8 * (x & 7) + b];
        });
    }
    return 1;
}

namespace {

// The diffusion works on a pixel's value before it is limited to 0..255:
// the value plus the share of the pixel before it, -56..311. Every share a
// pixel hands out depends only on that value, so it is looked up instead of
// computed, and the row's serial chain is one lookup and one add per pixel.
constexpr int kValueBias = 56;
constexpr int kValueSpan = 256 + 2 * kValueBias;

// All the tables of the row loop in one block, so that one base register
// reaches every one of them: the loop is short of registers, and a table
// address reloaded for each pixel is an instruction more on every pixel.
struct DiffusionTables {
    signed char Ahead[kValueSpan];    // 7e / 16, to the next pixel of the row
    signed char Below[kValueSpan];    // 5e / 16, below
    signed char Behind[kValueSpan];   // 3e / 16, below the pixel before
    signed char Diagonal[kValueSpan]; // e / 16, below the next pixel
    BYTE White[kValueSpan];           // 1 where the limited value is above 128
    BYTE Limit[kValueSpan];           // a cell plus a share, limited to 0..255
    Weighted Times30;
    Weighted Times59;
    Weighted Times11;
};

// e is the limited value v, less 255 when v is above 128. Every share is
// truncated toward zero, so that a small error dies out: with shares
// rounded toward minus infinity an error of -1 over white paper is handed
// on for ever, grows where it meets the faint edges of a drawing, and
// prints resin dots in white areas far from anything drawn.
constexpr DiffusionTables MakeDiffusionTables() {
    DiffusionTables t = {{}, {}, {}, {}, {}, {}, kTimes30, kTimes59, kTimes11};
    for (int i = 0; i < kValueSpan; ++i) {
        const int s = i - kValueBias;
        const int v = s < 0 ? 0 : (s > 255 ? 255 : s);
        const int e = v > 128 ? v - 255 : v;
        t.Ahead[i] = static_cast<signed char>((7 * e) / 16);
        t.Below[i] = static_cast<signed char>((5 * e) / 16);
        t.Behind[i] = static_cast<signed char>((3 * e) / 16);
        t.Diagonal[i] = static_cast<signed char>(e / 16);
        t.White[i] = v > 128 ? 1 : 0;
        t.Limit[i] = static_cast<BYTE>(v);
    }
    return t;
}
constexpr DiffusionTables kDiffusion = MakeDiffusionTables();

// Luminance as Luminance gives it, from the diffusion's own tables.
inline ptrdiff_t DiffusionLuminance(const BYTE* pixel) {
    const DiffusionTables& t = kDiffusion;
    const DWORD sum =
        t.Times30.Value[pixel[0]] + t.Times59.Value[pixel[1]] + t.Times11.Value[pixel[2]];
    return static_cast<ptrdiff_t>(sum >> kHundredthShift);
}

// The state carried along a row: the pixel's own value (not yet limited),
// the cell below it and the one behind that.
struct DiffusionState {
    ptrdiff_t Value;
    ptrdiff_t Below;
    ptrdiff_t Behind;
};

// One pixel of a row. kFirst: no cell behind it yet; kLast: no pixel after
// it, so the cell below it is written at once; kBelow: there is a next row
// (else its cells get values nobody reads). Each share is added to its
// neighbour and limited to 0..255 at once, in the order the pixel hands
// them out. The pixel's bit is kept as a byte and packed once the row is
// done.
//
// A cell of the next row is first met as the cell ahead and below, and its
// luminance is taken from the page (below) right then: the row's serial
// chain leaves the loads and adds of that room, where a pass of its own
// over the row would add them to the chain's time.
template <int Step, bool kFirst, bool kLast, bool kBelow>
inline void DiffusePixel(const BYTE* cur, const BYTE* below, BYTE* next, BYTE* white, LONG x,
                         DiffusionState& d) {
    const DiffusionTables& t = kDiffusion;
    const ptrdiff_t s = d.Value + kValueBias;
    const BYTE* limit = t.Limit + kValueBias;
    // The cells ahead are read before the cell behind is written, so that
    // no read waits on that write.
    const ptrdiff_t aheadBelow = kLast || !kBelow ? 0 : DiffusionLuminance(below + 3 * (x + Step));
    const ptrdiff_t aheadValue = kLast ? 0 : cur[x + Step];
    white[x] = t.White[s];
    d.Below = limit[d.Below + t.Below[s]];
    if constexpr (!kFirst) {
        next[x - Step] = limit[d.Behind + t.Behind[s]];
    }
    if constexpr (kLast) {
        next[x] = static_cast<BYTE>(d.Below);
    } else {
        d.Value = aheadValue + t.Ahead[s];
        d.Behind = d.Below;
        d.Below = limit[aheadBelow + t.Diagonal[s]];
    }
}

// DiffusePixel for a pixel of exactly 255 (not the row's first or last):
// its error is 0, so it hands out nothing and its neighbours keep their
// values. Over white paper, where the mended shares let every error die
// out, this is most pixels, and their chain is a load instead of a table
// look-up and an add.
template <int Step, bool kBelow>
inline void WhitePixel(const BYTE* cur, const BYTE* below, BYTE* next, BYTE* white, LONG x,
                       DiffusionState& d) {
    white[x] = 1;
    next[x - Step] = static_cast<BYTE>(d.Behind);
    d.Behind = d.Below;
    d.Value = cur[x + Step];
    d.Below = kBelow ? DiffusionLuminance(below + 3 * (x + Step)) : 0;
}

// One row of the serpentine diffusion into its bytes of whites; a cell of
// the next row is written once it has its last share. below is the page
// row of the next row's luminance, not read without kBelow.
template <int Step, bool kBelow>
void DiffuseRow(const BYTE* cur, const BYTE* below, BYTE* next, BYTE* white, LONG width) {
    const LONG first = Step > 0 ? 0 : width - 1;
    const LONG last = Step > 0 ? width - 1 : 0;
    DiffusionState d = {cur[first], kBelow ? DiffusionLuminance(below + 3 * first) : 0, 0};
    if (width == 1) {
        DiffusePixel<Step, true, true, kBelow>(cur, below, next, white, first, d);
        return;
    }
    DiffusePixel<Step, true, false, kBelow>(cur, below, next, white, first, d);
    for (LONG x = first + Step; x != last; x += Step) {
        if (d.Value == 255) {
            WhitePixel<Step, kBelow>(cur, below, next, white, x, d);
        } else {
            DiffusePixel<Step, false, false, kBelow>(cur, below, next, white, x, d);
        }
    }
    DiffusePixel<Step, false, true, kBelow>(cur, below, next, white, last, d);
}

template <int Step>
void DiffuseRow(const BYTE* cur, const BYTE* below, BYTE* next, BYTE* white, LONG width) {
    if (below != nullptr) {
        DiffuseRow<Step, true>(cur, below, next, white, width);
    } else {
        DiffuseRow<Step, false>(cur, below, next, white, width);
    }
}

// Eight bytes of 0 or 1 as the bits of one byte, the first most
// significant: each byte's bit lands on its own place of the top byte of
// the product, with no carries between them.
inline BYTE PackEight(const BYTE* bytes) {
    ULONGLONG x;
    std::memcpy(&x, bytes, sizeof x);
    return static_cast<BYTE>((x * 0x8040201008040201ull) >> 56);
}

} // namespace

BOOL ConvertDispersion(const BITMAPINFOHEADER* ci, const BYTE* cb, const BITMAPINFOHEADER* bi,
                       BYTE* bb) {
    if (!PagesMatch(ci, cb, bi, bb)) {
        return 1;
    }
    const LONG width = ci->biWidth;
    const LONG height = ci->biHeight;
    const LONG cs = ColourStride(ci);
    const LONG bs = BlackStride(bi);
    // Two rows of luminance (the row being diffused and the next one taking
    // its shares) and the row's whites, padded to whole bytes of eight.
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    auto* work = static_cast<BYTE*>(
        PoolAlloc(static_cast<ULONG>(width) * 2 + static_cast<ULONG>(rowBytes) * 8));
    if (work == nullptr) {
        return 0;
    }
    BYTE* cur = work;
    BYTE* next = work + width;
    BYTE* white = work + 2 * static_cast<ptrdiff_t>(width);
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "whites are packed 8 at a time");
    for (LONG x = 0; x < width; ++x) {
        next[x] = static_cast<BYTE>(ConversionLuminance(cb + x * 3));
    }
    for (LONG y = 0; y < height; ++y) {
        BYTE* t = cur;
        cur = next;
        next = t;
        const BYTE* below = y + 1 < height ? cb + static_cast<ptrdiff_t>(y + 1) * cs : nullptr;
        // Odd rows run left to right, even rows right to left.
        if ((y & 1) != 0) {
            DiffuseRow<1>(cur, below, next, white, width);
        } else {
            DiffuseRow<-1>(cur, below, next, white, width);
        }
        BYTE* out = bb + static_cast<ptrdiff_t>(y) * bs;
        for (size_t i = 0; i < rowBytes; ++i) {
            out[i] = PackEight(white + 8 * i);
        }
    }
    PoolFree(work);
    return 1;
}
