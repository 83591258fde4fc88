// EngStretchBlt with its four stretching modes.
//
// Stretching: COLORONCOLOR takes the source pixel under each target pixel's
// centre; when shrinking, BLACKONWHITE ANDs and WHITEONBLACK ORs the target
// values of the source pixels merged into one (keeping black or white
// lines), and HALFTONE averages their colours (into a 1-bit target through a
// 4 x 4 ordered dither; into a 4 or 8-bit target, whose palette the engine
// does not know, it samples as COLORONCOLOR). A stretch mask leaves the
// target pixels whose mask bit is 0. Colour adjustment is not applied.
#include "common/simd.h"
#include "platform/engine/raster.h"
#include "win_error.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

using namespace zephra::engine;
using namespace zephra::engine::raster;

namespace {

// One axis of a stretch: the source pixels each target pixel takes. The
// extents are held in 64 bits, since a rectangle may span more than a LONG
// holds, and the products below in unsigned 64 bits, which hold the product
// of two such extents.
class StretchAxis {
  public:
    // Target [dlo, dhi) from source [slo, shi) of a surface `size` pixels
    // long; merge: each target pixel takes the whole span it covers (a
    // shrink outside COLORONCOLOR), else the source pixel under its centre.
    StretchAxis(LONG dlo, LONG dhi, LONG slo, LONG shi, bool flip, bool mergeIfShrink, LONG size)
        : dlo_(dlo), n_(static_cast<int64_t>(dhi) - dlo), slo_(slo),
          m_(static_cast<int64_t>(shi) - slo), size_(size), flip_(flip),
          merge_(mergeIfShrink && m_ > n_) {}

    bool Empty() const { return n_ == 0 || m_ == 0; }

    // The source pixels [*c0, *c1) of target pixel t, clipped to the
    // surface; *c0 == *c1 when none is inside it.
    void Span(LONG t, LONG* c0, LONG* c1) const {
        const int64_t k = static_cast<int64_t>(t) - dlo_;
        const auto i = static_cast<uint64_t>(flip_ ? n_ - 1 - k : k);
        const auto n = static_cast<uint64_t>(n_), m = static_cast<uint64_t>(m_);
        uint64_t a, b;
        if (merge_) {
            a = i * m / n;
            b = (i + 1) * m / n;
            if (b <= a) {
                b = a + 1;
            }
        } else {
            // (2i + 1) m / 2n, without the doubling that could overflow.
            a = (i * m + m / 2) / n;
            b = a + 1;
        }
        const int64_t lo = std::max<int64_t>(slo_ + static_cast<int64_t>(a), 0);
        const int64_t hi = std::min<int64_t>(slo_ + static_cast<int64_t>(b), size_);
        *c0 = lo < hi ? static_cast<LONG>(lo) : 0;
        *c1 = lo < hi ? static_cast<LONG>(hi) : 0;
    }

    // A source pixel's offset into the source rectangle, where the mask is
    // read.
    int64_t Offset(LONG c) const { return static_cast<int64_t>(c) - slo_; }

  private:
    int64_t dlo_, n_, slo_, m_;
    LONG size_;
    bool flip_, merge_;
};

// A 4 x 4 ordered dither, for halftoning into a 1-bit target.
constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// What a stretch computes, fixed for the call.
struct StretchJob {
    SURFOBJ* Dest;
    SURFOBJ* Src;
    SURFOBJ* Mask; // NULL without one
    POINTL MaskOrg;
    const Xlator* Xl;
    ULONG Fmt, SrcFmt;
    ULONG Mode; // HALFTONE into an indexed target already made COLORONCOLOR
    USHORT Type;
    uint32_t PixMask;
};

// Whether the mask lets the target pixel whose first source pixel is at
// offset (mx, my) into the source rectangle be written.
bool MaskAllows(const StretchJob& j, int64_t mx, int64_t my) {
    if (j.Mask == nullptr) {
        return true;
    }
    mx += j.MaskOrg.x;
    my += j.MaskOrg.y;
    return mx >= 0 && my >= 0 && mx < j.Mask->sizlBitmap.cx && my < j.Mask->sizlBitmap.cy &&
           ReadPixel(RowPtr(j.Mask, static_cast<LONG>(my)), BMF_1BPP, static_cast<LONG>(mx)) != 0;
}

// HALFTONE's result from the mean colour of the pixels it merges: the
// colour in the target's encoding, or for a 1-bit target its luminance,
// which Dither makes a bit.
inline uint32_t HalftoneValue(uint32_t r, uint32_t g, uint32_t b, ULONG fmt, USHORT type) {
    if (fmt == BMF_1BPP) {
        return (r * 77 + g * 150 + b * 29) >> 8;
    }
    return EncodeColour((r << 16) | (g << 8) | b, fmt, type);
}

// Division of 32-bit numbers by a divisor fixed for many of them, by a
// multiply and two shifts, as compilers divide by constants (exact for
// every dividend): the means of a shrink are three divisions a target
// pixel, which would take most of its time.
// Up to this many pixels a channel's sum plus half the count stays within
// 32 bits, where the divider below is exact; larger merges divide plainly.
constexpr uint64_t kFastMergePixels = 0xFFFFFF;

class Divider {
  public:
    explicit Divider(uint32_t d) {
        const auto l = static_cast<uint32_t>(std::bit_width(d - 1)); // 2^(l-1) < d <= 2^l
        mul_ = static_cast<uint32_t>((uint64_t{1} << 32) * ((uint64_t{1} << l) - d) / d + 1);
        shift1_ = l < 1 ? l : 1;
        shift2_ = l < 1 ? 0 : l - 1;
    }
    uint32_t operator()(uint32_t v) const {
        const auto t = static_cast<uint32_t>((static_cast<uint64_t>(mul_) * v) >> 32);
        return (t + ((v - t) >> shift1_)) >> shift2_;
    }

  private:
    uint32_t mul_, shift1_, shift2_;
};

inline uint32_t Dither(uint32_t lum, LONG x, LONG y) {
    return lum * 16 > static_cast<uint32_t>(kBayer[y & 3][x & 3]) * 255 + 127 ? 1u : 0u;
}

// A target pixel's value from the source pixels [x0, x1) x [y0, y1), read
// one at a time from where they are now.
uint32_t PixelValue(const StretchJob& j, LONG x0, LONG x1, LONG y0, LONG y1, LONG x, LONG y) {
    const Xlator& xl = *j.Xl;
    if (j.Mode == COLORONCOLOR || (x1 - x0 == 1 && y1 - y0 == 1 && j.Mode != HALFTONE)) {
        return xl.Map(ReadPixel(RowPtr(j.Src, y0), j.SrcFmt, x0));
    }
    if (j.Mode == HALFTONE) {
        // 64 bits: a merge of more than 2^24 pixels would wrap 32-bit sums,
        // and a count that wrapped to 0 would divide by zero.
        uint64_t sum[3] = {0, 0, 0};
        uint64_t n = 0;
        for (LONG sy = y0; sy < y1; ++sy) {
            const uint8_t* srow = RowPtr(j.Src, sy);
            for (LONG sx = x0; sx < x1; ++sx, ++n) {
                const uint32_t c =
                    DecodeColour(xl.Map(ReadPixel(srow, j.SrcFmt, sx)), j.Fmt, j.Type);
                sum[0] += (c >> 16) & 0xFF;
                sum[1] += (c >> 8) & 0xFF;
                sum[2] += c & 0xFF;
            }
        }
        const uint32_t v =
            HalftoneValue(static_cast<uint32_t>((sum[0] + n / 2) / n),
                          static_cast<uint32_t>((sum[1] + n / 2) / n),
                          static_cast<uint32_t>((sum[2] + n / 2) / n), j.Fmt, j.Type);
        return j.Fmt == BMF_1BPP ? Dither(v, x, y) : v;
    }
    // BLACKONWHITE keeps black (AND of the pixels it merges), WHITEONBLACK
    // keeps white (OR).
    const bool keepBlack = j.Mode == BLACKONWHITE;
    uint32_t v = keepBlack ? j.PixMask : 0;
    for (LONG sy = y0; sy < y1; ++sy) {
        const uint8_t* srow = RowPtr(j.Src, sy);
        for (LONG sx = x0; sx < x1; ++sx) {
            const uint32_t p = xl.Map(ReadPixel(srow, j.SrcFmt, sx));
            v = keepBlack ? (v & p) : (v | p);
        }
    }
    return v;
}

// The stretch pixel by pixel, each source pixel read just before the target
// pixel is written: for a source or mask in memory the target shares, whose
// pixels a write may change.
void StretchPixels(const StretchJob& j, const std::vector<RECTL>& rects, const StretchAxis& ax,
                   const StretchAxis& ay) {
    for (const RECTL& r : rects) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            LONG y0, y1;
            ay.Span(y, &y0, &y1);
            if (y0 >= y1) {
                continue;
            }
            uint8_t* drow = RowPtr(j.Dest, y);
            for (LONG x = r.left; x < r.right; ++x) {
                LONG x0, x1;
                ax.Span(x, &x0, &x1);
                if (x0 >= x1 || !MaskAllows(j, ax.Offset(x0), ay.Offset(y0))) {
                    continue;
                }
                WritePixel(drow, j.Fmt, x, PixelValue(j, x0, x1, y0, y1, x, y) & j.PixMask);
            }
        }
    }
}

// The runs of consecutive pixels in [a, b) for which on(x) holds, appended
// to out.
template <typename On>
void AddRuns(LONG a, LONG b, std::vector<std::pair<LONG, LONG>>* out, On on) {
    for (LONG x = a; x < b;) {
        while (x < b && !on(x)) {
            ++x;
        }
        const LONG start = x;
        while (x < b && on(x)) {
            ++x;
        }
        if (x > start) {
            out->emplace_back(start, x);
        }
    }
}

// Target pixels [a, b) of a row, each the source pixel whose first byte is
// at off[x - x0] of srow, copied as bytes: a stretch that changes no value
// (a translation that passes pixels unchanged between byte formats, one
// source pixel per target pixel) is a gather. Whole words are moved where
// both ends have room for them: source pixels before the last bytes of
// their row, and target pixels with more of the run after them, whose
// extra bytes the next store writes over; 3-byte pixels go two to a store,
// since the stores are what the loop waits for.
template <size_t Size>
void GatherRunOf(const uint8_t* srow, size_t srcBytes, const uint32_t* off, uint8_t* drow, LONG a,
                 LONG b) {
    uint8_t* d = drow + static_cast<size_t>(a) * Size;
    if constexpr (Size == 3) {
        const LONG last = b - 1;
        LONG x = a;
        // Two pixels a store while a pixel after them takes the store's
        // last two bytes.
        for (; x + 2 < b; x += 2, d += 6) {
            const uint32_t at0 = off[x - a], at1 = off[x + 1 - a];
            if (at0 + 4 > srcBytes || at1 + 4 > srcBytes) {
                break;
            }
            uint32_t p0, p1;
            std::memcpy(&p0, srow + at0, 4);
            std::memcpy(&p1, srow + at1, 4);
            const uint64_t v = (p0 & 0xFFFFFFu) | (static_cast<uint64_t>(p1) << 24);
            std::memcpy(d, &v, 8);
        }
        for (; x < last; ++x, d += 3) {
            const uint32_t at = off[x - a];
            if (at + 4 <= srcBytes) {
                uint32_t v;
                std::memcpy(&v, srow + at, 4);
                std::memcpy(d, &v, 4);
            } else {
                std::memcpy(d, srow + at, 3);
            }
        }
        std::memcpy(d, srow + off[last - a], 3);
    } else {
        (void)srcBytes;
        for (LONG x = a; x < b; ++x, d += Size) {
            std::memcpy(d, srow + off[x - a], Size);
        }
    }
}

void GatherRun(size_t size, const uint8_t* srow, size_t srcBytes, const uint32_t* off,
               uint8_t* drow, LONG a, LONG b) {
    switch (size) {
    case 1:
        GatherRunOf<1>(srow, srcBytes, off, drow, a, b);
        break;
    case 2:
        GatherRunOf<2>(srow, srcBytes, off, drow, a, b);
        break;
    case 3:
        GatherRunOf<3>(srow, srcBytes, off, drow, a, b);
        break;
    default:
        GatherRunOf<4>(srow, srcBytes, off, drow, a, b);
        break;
    }
}

// The gather 64 target bytes at a time, for a row whose every 64 bytes
// (from the area's left edge) take their source bytes from a window of 128:
// per block, the window's start, the byte each target byte takes from it,
// and which of the window's bytes lie inside the source row (the rest are
// never read).
struct GatherBlocks {
    std::vector<uint32_t> Base;
    std::vector<uint8_t> Index;   // 64 a block
    std::vector<uint64_t> Inside; // two a block: the window's low and high 64 bytes
};

// The blocks of a row of pixels of size bytes taking the source bytes at
// off, false when a block's source pixels spread wider than the window (a
// shrink by about two or more). Pixels without a source pixel (taken[k]
// 0) are never written and take no part.
bool MakeGatherBlocks(const std::vector<uint32_t>& off, const std::vector<uint8_t>& taken,
                      size_t size, size_t srcBytes, GatherBlocks* g) {
    const size_t bytes = off.size() * size;
    const size_t blocks = (bytes + 63) / 64;
    g->Base.assign(blocks, 0);
    g->Index.assign(blocks * 64, 0);
    g->Inside.assign(blocks * 2, 0);
    for (size_t b = 0; b < blocks; ++b) {
        const size_t first = b * 64, end = std::min(bytes, first + 64);
        // The pixels with a byte in the block, the first and last maybe
        // only in part.
        const size_t k0 = first / size, k1 = (end - 1) / size;
        uint32_t lo = UINT32_MAX, hi = 0;
        for (size_t k = k0; k <= k1; ++k) {
            if (taken[k] != 0) {
                lo = std::min(lo, off[k]);
                hi = std::max(hi, off[k] + static_cast<uint32_t>(size) - 1);
            }
        }
        if (lo > hi) {
            continue; // nothing of the block is ever written
        }
        if (hi - lo >= 128) {
            return false;
        }
        g->Base[b] = lo;
        for (size_t k = k0; k <= k1; ++k) {
            if (taken[k] == 0) {
                continue;
            }
            const size_t from = std::max(first, k * size), to = std::min(end, (k + 1) * size);
            for (size_t t = from; t < to; ++t) {
                g->Index[t] = static_cast<uint8_t>(off[k] + (t - k * size) - lo);
            }
        }
        const size_t inside = srcBytes - lo;
        g->Inside[2 * b] = inside >= 64 ? ~uint64_t{0} : (uint64_t{1} << inside) - 1;
        g->Inside[2 * b + 1] = inside >= 128 ? ~uint64_t{0}
                               : inside > 64 ? (uint64_t{1} << (inside - 64)) - 1
                                             : 0;
    }
    return true;
}

// The bits [lo, hi) of a 64-bit mask, 0 <= lo < hi <= 64.
inline uint64_t BitRange(size_t lo, size_t hi) {
    const uint64_t below = hi >= 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1;
    return below & ~((uint64_t{1} << lo) - 1);
}

#if defined(__x86_64__)
// Target bytes [r0, r1) of the area's row at row, from srow.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
GatherBytesVbmi(const GatherBlocks& g, const uint8_t* srow, uint8_t* row, size_t r0, size_t r1) {
    for (size_t b = r0 / 64; b * 64 < r1; ++b) {
        const size_t first = b * 64;
        const uint8_t* window = srow + g.Base[b];
        const __m512i low = _mm512_maskz_loadu_epi8(g.Inside[2 * b], window);
        const __m512i high = _mm512_maskz_loadu_epi8(g.Inside[2 * b + 1], window + 64);
        const __m512i index = _mm512_loadu_si512(g.Index.data() + first);
        const __m512i v = _mm512_permutex2var_epi8(low, index, high);
        const uint64_t keep =
            BitRange(std::max(r0, first) - first, std::min(r1, first + 64) - first);
        _mm512_mask_storeu_epi8(row + first, keep, v);
    }
}
#endif

// The stretch a target row at a time. Each column's source span is found
// once per call. A row is computed from its source rows read whole (each
// source pixel read, translated and, in HALFTONE, decoded once) and then
// written in runs, the pixels the mask or the source's edges leave out
// skipped; the next row, when it takes the same source rows, is the same
// but for the dither of a 1-bit HALFTONE target, and is copied.
class RowStretcher {
  public:
    RowStretcher(const StretchJob& j, const RECTL& area, const StretchAxis& ax,
                 const StretchAxis& ay)
        : j_(j), ay_(ay), x0_(area.left) {
        const size_t w = static_cast<size_t>(area.right - area.left);
        c0_.resize(w);
        c1_.resize(w);
        mx_.resize(w);
        for (LONG x = area.left; x < area.right; ++x) {
            const size_t k = static_cast<size_t>(x - area.left);
            ax.Span(x, &c0_[k], &c1_[k]);
            mx_[k] = ax.Offset(c0_[k]);
        }
        vals_.resize(w);
        // Values pass unchanged when the translation is the identity between
        // byte formats, unless HALFTONE's decoding and encoding drops bits
        // (the top bit of 5-5-5, the fourth byte of 32 bits).
        const uint32_t bpp = BitsPerPixel(j.Fmt);
        const size_t size = bpp / 8;
        gather_ = j.Xl->Identity() && bpp >= 8 && (j.Mode != HALFTONE || bpp == 24 || bpp == 8);
        if (gather_) {
            // Byte offsets are held in 32 bits; a source row longer than
            // that takes the value loop.
            const uint64_t rowBytes = RowBytes(j.SrcFmt, j.Src->sizlBitmap.cx);
            gather_ = rowBytes <= UINT32_MAX;
            srcBytes_ = static_cast<size_t>(rowBytes);
            if (gather_) {
                off_.resize(w);
                for (size_t k = 0; k < w; ++k) {
                    off_[k] = static_cast<uint32_t>(static_cast<size_t>(c0_[k]) * size);
                }
#if defined(__x86_64__)
                if (ImagingSimd().Avx512 && w > 0) {
                    std::vector<uint8_t> taken(w);
                    for (size_t k = 0; k < w; ++k) {
                        taken[k] = c0_[k] < c1_[k] ? 1 : 0;
                    }
                    vectorGather_ = MakeGatherBlocks(off_, taken, size, srcBytes_, &blocks_);
                }
#endif
            }
        }
    }

    // Stretches the pixels of one clip rectangle, rows top down.
    void Rect(const RECTL& r) {
        // The source columns the rectangle's pixels take.
        slo_ = 0;
        shi_ = 0;
        singleColumns_ = true;
        for (LONG x = r.left; x < r.right; ++x) {
            const size_t k = static_cast<size_t>(x - x0_);
            if (c0_[k] >= c1_[k]) {
                continue;
            }
            if (slo_ >= shi_) {
                slo_ = c0_[k];
                shi_ = c1_[k];
            }
            slo_ = std::min(slo_, c0_[k]);
            shi_ = std::max(shi_, c1_[k]);
            singleColumns_ = singleColumns_ && c1_[k] - c0_[k] == 1;
        }
        // The pixels with source pixels inside the surface: the runs every
        // row writes, less what its mask row leaves out.
        columnRuns_.clear();
        AddRuns(r.left, r.right, &columnRuns_, [&](LONG x) {
            const size_t k = static_cast<size_t>(x - x0_);
            return c0_[k] < c1_[k];
        });
        const size_t n = static_cast<size_t>(shi_ - slo_);
        if (src_.size() < n) {
            src_.resize(n);
        }
        const bool sums = j_.Mode == HALFTONE;
        bool prevValid = false;
        LONG py0 = 0, py1 = 0;
        const uint8_t* prevRow = nullptr;
        for (LONG y = r.top; y < r.bottom; ++y) {
            LONG y0, y1;
            ay_.Span(y, &y0, &y1);
            if (y0 >= y1 || shi_ <= slo_) {
                continue;
            }
            uint8_t* drow = RowPtr(j_.Dest, y);
            if (!(prevValid && y0 == py0 && y1 == py1)) {
                prevValid = Compute(r, y0, y1, sums);
                py0 = y0;
                py1 = y1;
                prevRow = nullptr;
                if (!prevValid) {
                    continue;
                }
            }
            Write(r, y, drow, prevRow);
            prevRow = drow;
        }
    }

  private:
    // The runs of pixels to write and their values for a row taking source
    // rows [y0, y1); false when the mask leaves the whole row out.
    bool Compute(const RECTL& r, LONG y0, LONG y1, bool sums) {
        // The mask row of the row's first source row: out of the mask's
        // reach, nothing of the row is written.
        const uint8_t* mrow = nullptr;
        if (j_.Mask != nullptr) {
            const int64_t my = ay_.Offset(y0) + j_.MaskOrg.y;
            if (my < 0 || my >= j_.Mask->sizlBitmap.cy) {
                return false;
            }
            mrow = RowPtr(j_.Mask, static_cast<LONG>(my));
        }
        if (mrow == nullptr) {
            runs_ = columnRuns_;
        } else {
            runs_.clear();
            for (const auto& [a, b] : columnRuns_) {
                AddRuns(a, b, &runs_, [&](LONG x) {
                    const int64_t mx = mx_[static_cast<size_t>(x - x0_)] + j_.MaskOrg.x;
                    return mx >= 0 && mx < j_.Mask->sizlBitmap.cx &&
                           ReadPixel(mrow, BMF_1BPP, static_cast<LONG>(mx)) != 0;
                });
            }
        }
        if (runs_.empty()) {
            return false;
        }
        gatherRow_ = nullptr;
        const LONG n = shi_ - slo_;
        const Xlator& xl = *j_.Xl;
        // The target's bits of each value; a luminance to dither is kept
        // whole.
        const uint32_t keep = j_.Mode == HALFTONE && j_.Fmt == BMF_1BPP ? ~0u : j_.PixMask;
        if (singleColumns_ && y1 - y0 == 1) {
            // One source pixel a target pixel. HALFTONE's mean of one pixel
            // is its colour, decoded and encoded again.
            const auto single = [&](uint32_t mapped) {
                if (j_.Mode != HALFTONE) {
                    return mapped;
                }
                const uint32_t c = DecodeColour(mapped, j_.Fmt, j_.Type);
                return HalftoneValue((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, j_.Fmt, j_.Type);
            };
            LONG written = 0;
            for (const auto& [a, b] : runs_) {
                written += b - a;
            }
            const uint8_t* srow = RowPtr(j_.Src, y0);
            if (gather_) {
                gatherRow_ = srow;
                return true;
            }
            if (n > 2 * written) {
                // A shrink that skips most source pixels reads only those it
                // takes, each once for the run of target pixels taking it.
                LONG last = -1;
                uint32_t v = 0;
                for (const auto& [a, b] : runs_) {
                    for (LONG x = a; x < b; ++x) {
                        const LONG sx = c0_[static_cast<size_t>(x - x0_)];
                        if (sx != last) {
                            last = sx;
                            v = single(xl.Map(ReadPixel(srow, j_.SrcFmt, sx))) & keep;
                        }
                        vals_[static_cast<size_t>(x - r.left)] = v;
                    }
                }
                return true;
            }
            // Otherwise the source row is read whole, each pixel's value
            // found once and then looked up by the columns.
            uint32_t* s = src_.data();
            ReadRow(srow, j_.SrcFmt, slo_, n, s);
            xl.MapRow(s, n);
            if (j_.Mode == HALFTONE) {
                for (LONG i = 0; i < n; ++i) {
                    s[i] = single(s[i]);
                }
            }
            for (const auto& [a, b] : runs_) {
                for (LONG x = a; x < b; ++x) {
                    const size_t k = static_cast<size_t>(x - x0_);
                    vals_[static_cast<size_t>(x - r.left)] = s[c0_[k] - slo_] & keep;
                }
            }
            return true;
        }
        // Merging: per source column, the sums (HALFTONE) or the AND or OR
        // of its pixels in rows [y0, y1), then per target pixel the columns
        // it spans.
        const size_t ns = static_cast<size_t>(n);
        if (sums) {
            sum_.assign(3 * ns, 0);
        } else {
            acc_.assign(ns, j_.Mode == BLACKONWHITE ? j_.PixMask : 0);
        }
        uint32_t* s = src_.data();
        for (LONG sy = y0; sy < y1; ++sy) {
            ReadRow(RowPtr(j_.Src, sy), j_.SrcFmt, slo_, n, s);
            xl.MapRow(s, n);
            if (sums) {
                // Decoded first, then summed channel by channel: loops the
                // compiler can run several pixels at a time.
                for (size_t i = 0; i < ns; ++i) {
                    s[i] = DecodeColour(s[i], j_.Fmt, j_.Type);
                }
                uint64_t* red = sum_.data();
                uint64_t* green = red + ns;
                uint64_t* blue = green + ns;
                for (size_t i = 0; i < ns; ++i) {
                    red[i] += (s[i] >> 16) & 0xFF;
                    green[i] += (s[i] >> 8) & 0xFF;
                    blue[i] += s[i] & 0xFF;
                }
            } else if (j_.Mode == BLACKONWHITE) {
                for (size_t i = 0; i < ns; ++i) {
                    acc_[i] &= s[i];
                }
            } else {
                for (size_t i = 0; i < ns; ++i) {
                    acc_[i] |= s[i];
                }
            }
        }
        const auto rows = static_cast<uint32_t>(y1 - y0);
        // The pixel count of a merge, and its divider, change only where a
        // column's span is wider or narrower than the one before.
        uint32_t count = 0;
        Divider div(1);
        LONG pa = -1, pb = -1;
        uint32_t pv = 0;
        for (const auto& [a, b] : runs_) {
            for (LONG x = a; x < b; ++x) {
                const size_t k = static_cast<size_t>(x - x0_);
                const LONG ca = c0_[k], cb = c1_[k];
                if (ca != pa || cb != pb) {
                    pa = ca;
                    pb = cb;
                    const auto lo = static_cast<size_t>(ca - slo_),
                               hi = static_cast<size_t>(cb - slo_);
                    if (sums) {
                        uint64_t rr = 0, gg = 0, bb = 0;
                        for (size_t i = lo; i < hi; ++i) {
                            rr += sum_[i];
                            gg += sum_[ns + i];
                            bb += sum_[2 * ns + i];
                        }
                        const uint64_t pixels = static_cast<uint64_t>(cb - ca) * rows;
                        const uint64_t half = pixels / 2;
                        if (pixels <= kFastMergePixels) {
                            if (pixels != count) {
                                count = static_cast<uint32_t>(pixels);
                                div = Divider(count);
                            }
                            pv = HalftoneValue(div(static_cast<uint32_t>(rr + half)),
                                               div(static_cast<uint32_t>(gg + half)),
                                               div(static_cast<uint32_t>(bb + half)), j_.Fmt,
                                               j_.Type);
                        } else {
                            pv = HalftoneValue(static_cast<uint32_t>((rr + half) / pixels),
                                               static_cast<uint32_t>((gg + half) / pixels),
                                               static_cast<uint32_t>((bb + half) / pixels), j_.Fmt,
                                               j_.Type);
                        }
                    } else {
                        pv = j_.Mode == BLACKONWHITE ? j_.PixMask : 0;
                        for (size_t i = lo; i < hi; ++i) {
                            pv = j_.Mode == BLACKONWHITE ? (pv & acc_[i]) : (pv | acc_[i]);
                        }
                    }
                    pv &= keep;
                }
                vals_[static_cast<size_t>(x - r.left)] = pv;
            }
        }
        return true;
    }

    // Writes the computed runs into row y; a byte format copies them from
    // prev, the row above that took the same source rows, when there is one.
    void Write(const RECTL& r, LONG y, uint8_t* drow, const uint8_t* prev) {
        const uint32_t bpp = BitsPerPixel(j_.Fmt);
        const bool dither = j_.Mode == HALFTONE && j_.Fmt == BMF_1BPP;
        for (const auto& [a, b] : runs_) {
            const uint32_t* v = vals_.data() + (a - r.left);
            if (dither) {
                for (LONG x = a; x < b; ++x) {
                    WritePixel(drow, BMF_1BPP, x, Dither(v[x - a], x, y));
                }
            } else if (prev != nullptr && bpp >= 8) {
                const size_t size = bpp / 8;
                std::memcpy(drow + static_cast<size_t>(a) * size,
                            prev + static_cast<size_t>(a) * size,
                            static_cast<size_t>(b - a) * size);
            } else if (gatherRow_ != nullptr) {
                const size_t size = bpp / 8;
#if defined(__x86_64__)
                if (vectorGather_) {
                    GatherBytesVbmi(blocks_, gatherRow_, drow + static_cast<size_t>(x0_) * size,
                                    static_cast<size_t>(a - x0_) * size,
                                    static_cast<size_t>(b - x0_) * size);
                    continue;
                }
#endif
                GatherRun(size, gatherRow_, srcBytes_, off_.data() + (a - x0_), drow, a, b);
            } else {
                WriteRow(drow, j_.Fmt, a, b - a, v);
            }
        }
    }

    const StretchJob& j_;
    const StretchAxis& ay_;
    LONG x0_;                   // the first column of the tables
    std::vector<LONG> c0_, c1_; // each column's source span
    std::vector<int64_t> mx_;   // its first pixel's offset into the source rectangle
    LONG slo_ = 0, shi_ = 0;    // the source columns of the current rectangle
    bool singleColumns_ = true; // each column takes one source column
    std::vector<std::pair<LONG, LONG>> columnRuns_, runs_;
    std::vector<uint32_t> vals_;         // the row's values, from the rectangle's left
    std::vector<uint32_t> src_;          // one source row's translated values
    std::vector<uint64_t> sum_;          // per source column: red, green and blue sums
    std::vector<uint32_t> acc_;          // per source column: AND or OR
    bool gather_ = false;                // single source pixels are copied as bytes
    std::vector<uint32_t> off_;          // each column's source pixel as a byte offset
    size_t srcBytes_ = 0;                // the bytes of a source row's pixels
    const uint8_t* gatherRow_ = nullptr; // the source row of the row to gather
    bool vectorGather_ = false;          // the gather goes 64 bytes at a time
    GatherBlocks blocks_;
};

} // namespace

extern "C" BOOL APIENTRY EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                       CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                                       POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                       POINTL* pptlMask, ULONG iMode) {
    (void)pca;
    (void)pptlHTOrg;
    if (!UsableSurface(psoDest) || !UsableSurface(psoSrc)) {
        return FALSE;
    }
    if (prclDest == nullptr || prclSrc == nullptr || iMode < BLACKONWHITE || iMode > HALFTONE ||
        (psoMask != nullptr && (!UsableSurface(psoMask) || psoMask->iBitmapFormat != BMF_1BPP))) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A rectangle given right to left or bottom to top mirrors the picture.
    const bool flipX = (prclDest->left > prclDest->right) != (prclSrc->left > prclSrc->right);
    const bool flipY = (prclDest->top > prclDest->bottom) != (prclSrc->top > prclSrc->bottom);
    const RECTL dst{
        std::min(prclDest->left, prclDest->right), std::min(prclDest->top, prclDest->bottom),
        std::max(prclDest->left, prclDest->right), std::max(prclDest->top, prclDest->bottom)};
    const RECTL src{
        std::min(prclSrc->left, prclSrc->right), std::min(prclSrc->top, prclSrc->bottom),
        std::max(prclSrc->left, prclSrc->right), std::max(prclSrc->top, prclSrc->bottom)};
    const ULONG fmt = psoDest->iBitmapFormat;
    const bool indexedTarget = BitsPerPixel(fmt) == 4 || BitsPerPixel(fmt) == 8;
    // HALFTONE averages colours, which indexes of an unknown palette are not.
    const ULONG mode = (iMode == HALFTONE && indexedTarget) ? COLORONCOLOR : iMode;
    const bool merge = mode != COLORONCOLOR;
    const StretchAxis ax(dst.left, dst.right, src.left, src.right, flipX, merge,
                         psoSrc->sizlBitmap.cx);
    const StretchAxis ay(dst.top, dst.bottom, src.top, src.bottom, flipY, merge,
                         psoSrc->sizlBitmap.cy);
    if (ax.Empty() || ay.Empty()) {
        return TRUE;
    }
    Xlator xl;
    if (!xl.Init(pxlo, psoSrc->iBitmapFormat, fmt)) {
        return FALSE;
    }
    RECTL area;
    if (!Intersect(dst, SurfaceRect(psoDest), &area)) {
        return TRUE;
    }
    std::vector<RECTL> rects;
    if (!ClipRects(pco, area, &rects)) {
        return FALSE;
    }
    const StretchJob job{psoDest,
                         psoSrc,
                         psoMask,
                         pptlMask ? *pptlMask : POINTL{0, 0},
                         &xl,
                         fmt,
                         psoSrc->iBitmapFormat,
                         mode,
                         xl.TargetType(),
                         PixelMask(fmt)};
    if (SharedMemory(psoSrc, psoDest) || (psoMask != nullptr && SharedMemory(psoMask, psoDest))) {
        StretchPixels(job, rects, ax, ay);
        return TRUE;
    }
    RowStretcher rows(job, area, ax, ay);
    for (const RECTL& r : rects) {
        rows.Rect(r);
    }
    return TRUE;
}
