// Moving black into the resin layer: pure black pixels, black on a plain
// background, and the three conversions of the whole colour page to black
// and white for the KR format. A black page bit 0 is resin, 1 is none.
#include "render/core/pool.h"
#include "render/imaging/imaging_ops.h"

#include <cstring>

namespace {

// The 8 x 8 Bayer matrix, read as [8 * (x mod 8) + (y mod 8)].
constexpr BYTE kBayer[64] = {
    0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4,  36, 14, 46,
    6,  38, 60, 28, 52, 20, 62, 30, 54, 22, 3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27,
    49, 17, 57, 25, 15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21,
};

// The analysis window is limited to what the settings offer; a larger value
// from an application's record would make every black pixel scan the page.
constexpr LONG kMaxAnalysisRatio = 20;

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

// Conversion luminance of the KR conversions.
inline int Luminance(const BYTE* pixel) {
    return (30 * pixel[0] + 59 * pixel[1] + 11 * pixel[2]) / 100;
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
// that is neither black nor neutral shows it lies inside a picture.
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
    LONG r = ratio > static_cast<DWORD>(kMaxAnalysisRatio) ? kMaxAnalysisRatio
                                                           : static_cast<LONG>(ratio);
    if (r < 1) {
        r = 1;
    }
    const LONG width = ci->biWidth;
    const LONG height = ci->biHeight;
    const LONG cs = ColourStride(ci);
    const LONG bs = BlackStride(bi);
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = cb + static_cast<ptrdiff_t>(y) * cs;
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = row + x * 3;
            if (!IsBlack(p)) {
                continue;
            }
            DWORD fill = 0;
            if (!ScanWindow(cb, cs, width, height, x, y, r, neutral, &fill)) {
                continue;
            }
            SetResin(bb + static_cast<ptrdiff_t>(y) * bs, x);
            p[2] = static_cast<BYTE>(fill & 0xFF);
            p[1] = static_cast<BYTE>((fill >> 8) & 0xFF);
            p[0] = static_cast<BYTE>((fill >> 16) & 0xFF);
        }
    }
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
                     [row](LONG x) { return Luminance(row + x * 3) > 128; });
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
            const int lk = Luminance(row + x * 3);
            return lk == 255 || lk / 4 > kBayer[8 * (x & 7) + b];
        });
    }
    return 1;
}

namespace {

// Each share is added to its neighbour and limited to 0..255 at once, in
// the order the pixels hand them out.
inline int AddShare(int value, int share) {
    const int v = value + share;
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// One row of the serpentine diffusion. The pixel's own value, the cell
// below it and the one behind that are carried along; a cell of the next
// row is written once it has its last share. `>> 4` rounds toward minus
// infinity and `/ 16` toward zero; both are kept where the diffusion has
// always used them (the right-to-left rows give the cell below 5e / 16).
template <int Step> void DiffuseRow(BYTE* cur, BYTE* next, BYTE* out, LONG width) {
    LONG x = Step > 0 ? 0 : width - 1;
    int v = cur[x];
    int below = next[x];
    int behind = 0;
    for (LONG n = 0; n < width; ++n, x += Step) {
        const int white = v > 128 ? 1 : 0;
        const int e = v - 255 * white;
        out[x >> 3] = static_cast<BYTE>(out[x >> 3] | (white << (7 - (x & 7))));
        below = AddShare(below, Step > 0 ? (5 * e) >> 4 : (5 * e) / 16);
        if (n > 0) {
            next[x - Step] = static_cast<BYTE>(AddShare(behind, (3 * e) >> 4));
        }
        if (n + 1 < width) {
            v = AddShare(cur[x + Step], (7 * e) >> 4);
            behind = below;
            below = AddShare(next[x + Step], e >> 4);
        } else {
            next[x] = static_cast<BYTE>(below);
        }
    }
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
    auto* work = static_cast<BYTE*>(PoolAlloc(static_cast<ULONG>(width) * 2));
    if (work == nullptr) {
        return 0;
    }
    BYTE* cur = work;
    BYTE* next = work + width;
    auto fillLuminance = [&](BYTE* into, LONG y) {
        const BYTE* row = cb + static_cast<ptrdiff_t>(y) * cs;
        for (LONG x = 0; x < width; ++x) {
            into[x] = static_cast<BYTE>(Luminance(row + x * 3));
        }
    };
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    fillLuminance(next, 0);
    for (LONG y = 0; y < height; ++y) {
        BYTE* t = cur;
        cur = next;
        next = t;
        if (y + 1 < height) {
            fillLuminance(next, y + 1);
        }
        BYTE* out = bb + static_cast<ptrdiff_t>(y) * bs;
        std::memset(out, 0, rowBytes);
        // Odd rows run left to right, even rows right to left.
        if ((y & 1) != 0) {
            DiffuseRow<1>(cur, next, out, width);
        } else {
            DiffuseRow<-1>(cur, next, out, width);
        }
    }
    PoolFree(work);
    return 1;
}
