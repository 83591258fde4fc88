// The panel producers and the encoding of one panel line: the level of a
// pixel, its bit planes in the two print head layouts, and the side's panel
// buffer. The run-length code of a line is run_length.cpp.
//
// Linear head (wide-head model): head position j is bit j mod 32 of word
// j / 32, 21 words per plane, level bits 1 to 6. Interleaved head: the dot
// map places positions 288..671 on the even bits and 0..287 on the odd bits
// of words 6..23, 24 words per plane, level bits 0 to 6. Words are stored
// most significant byte first.
//
// A line is packed straight from the page, one output byte place at a
// time: a per-panel table turns a source value into its kept level bits
// spread one per byte (plane n in byte n), so the eight pixels that share
// an output byte become that byte of every plane through shifts and ORs,
// with no per-pixel branch. Only the places at the ends of a line, where
// some pixels have no place on the head, check each pixel.
#include "render/device/pool.h"
#include "render/imaging/avx512_forms.h"
#include "render/imaging/imaging_ops.h"
#include "render/imaging/luminance.h"

#include <cstring>

namespace {

constexpr BYTE kInterleavedHeadAdjustMax = 59;
constexpr LONG kInterleavedStart = 612;
constexpr int kMaxPlanes = 7;
// Interleaved layout: the even bits of the plane's words take positions
// from here on, the odd bits of words 6..23 take positions 0..287.
constexpr LONG kEvenFirstPosition = 288;
constexpr LONG kOddFirstByte = 24;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "bytes are loaded 8 at a time");

bool IsPanelKind(PanelKind kind) {
    return kind >= kPanelYellow && kind < kPanelKinds;
}

bool IsLandscape(const CardPdev* pdev) {
    return pdev->Devmode->dmOrientation == DMORIENT_LANDSCAPE;
}
bool IsLinearHead(CardPdev* pdev) {
    return (Settings(pdev)->ModelFlags & kModelWideHead) != 0;
}

// The level bits a line carries, as KkkLevel limits them; the planes of the
// dropped bits are still sent, all zero. Never applied to a resin line.
BYTE KeptLevelBits(CardPdev* pdev) {
    switch (Settings(pdev)->KkkLevel) {
    case 4:
        return 0x78;
    case 5:
        return 0x7C;
    case 6:
        return 0x7E;
    default:
        return 0x7F;
    }
}

// The LineLevel of every source value for one panel kind, built once per
// document and curve choice.
const BYTE* LineLevelTable(CardPdev* pdev, PanelKind kind) {
    ImagingTables* t = pdev->Tables;
    const BYTE wanted = Settings(pdev)->GammaCurve != 0 ? 1 : 2;
    BYTE* level = t->Level[kind];
    if (t->LevelBuiltFor[kind] == wanted) {
        return level;
    }
    for (int v = 0; v < 256; ++v) {
        BYTE l = 0;
        if (kind == kPanelResin) {
            l = static_cast<BYTE>((t->Identity[v / 2] >> 6) & 1);
        } else if (kind == kPanelDiffusion) {
            // The value is already 255 - luminance: white paper is level 0
            // with or without a curve.
            l = static_cast<BYTE>(t->Identity[v / 2] & 0x7F);
        } else if (wanted == 1) {
            l = static_cast<BYTE>(t->Curve[kind][v / 2] & 0x7F);
        } else {
            l = static_cast<BYTE>(127 - v / 2);
        }
        level[v] = l;
    }
    t->LevelBuiltFor[kind] = wanted;
    return level;
}

// The kept bits limited to the planes the line has room for.
BYTE PlaneBits(BYTE keep, int planes, int firstBit, DWORD planeBytes, DWORD lineSize) {
    if (planes < 0) {
        planes = 0;
    }
    if (static_cast<DWORD>(planes) * planeBytes > lineSize) {
        planes = static_cast<int>(lineSize / planeBytes);
    }
    const unsigned span = planes >= 8 ? 0xFFu : ((1u << planes) - 1);
    return static_cast<BYTE>(keep & (span << firstBit));
}

// ------------------------------------------------------------ plane bits
// Each source value's kept level bits, bit firstBit + n of the level in
// bit 0 of byte n: plane n of the line is byte n.
struct PlaneSpread {
    ULONGLONG Bits[256];
};

void BuildPlaneSpread(const BYTE* level, BYTE keep, int firstBit, PlaneSpread* out) {
    for (int v = 0; v < 256; ++v) {
        const unsigned l = static_cast<unsigned>(level[v] & keep) >> firstBit;
        ULONGLONG x = 0;
        for (int n = 0; n < kMaxPlanes; ++n) {
            x |= static_cast<ULONGLONG>((l >> n) & 1u) << (8 * n);
        }
        out->Bits[v] = x;
    }
}

// Byte n of bits is the byte of plane n at one place of the line. Places
// are gathered four at a time, the four bytes of one plane word (place p is
// byte p ^ 3 of the line), so that each plane takes one word store instead
// of four byte stores: the stores, not the arithmetic, are what the packing
// loops wait on.
template <int kLines, int kPlanes> class PlaneWords {
    static_assert(kPlanes >= 1 && kPlanes <= kMaxPlanes, "a line has one to seven planes");

  public:
    PlaneWords(BYTE* lines, DWORD lineSize, DWORD planeBytes)
        : lines_(lines), lineSize_(lineSize), planeBytes_(planeBytes) {}
    // The bits of place p of line c; every line's place p comes before any
    // place p + 1.
    void Put(LONG place, int c, ULONGLONG bits) { pending_[place & 3][c] = bits; }
    // After the last line of place p.
    void EndPlace(LONG place) {
        if ((place & 3) != 3) {
            return;
        }
        for (int c = 0; c < kLines; ++c) {
            Store(lines_ + static_cast<DWORD>(c) * lineSize_ + (place - 3), pending_[0][c],
                  pending_[1][c], pending_[2][c], pending_[3][c]);
        }
    }

  private:
    // Places 4w .. 4w + 3 as p0 .. p3 go to bytes 3, 2, 1, 0 of each plane's
    // word at `at`: a 4 x 8 byte transpose in two steps of byte and half
    // word lanes.
    void Store(BYTE* at, ULONGLONG p0, ULONGLONG p1, ULONGLONG p2, ULONGLONG p3) const {
        constexpr ULONGLONG kBytes = 0x00FF00FF00FF00FFull;
        constexpr ULONGLONG kHalves = 0x0000FFFF0000FFFFull;
        // Half word k: the pair of bytes (p3, p2) or (p1, p0) of plane 2k
        // (even) or 2k + 1 (odd).
        const ULONGLONG highEven = (p3 & kBytes) | ((p2 & kBytes) << 8);
        const ULONGLONG highOdd = ((p3 >> 8) & kBytes) | (p2 & ~kBytes);
        const ULONGLONG lowEven = (p1 & kBytes) | ((p0 & kBytes) << 8);
        const ULONGLONG lowOdd = ((p1 >> 8) & kBytes) | (p0 & ~kBytes);
        // Each half of these is one plane's word: planes 0 and 4, 2 and 6,
        // 1 and 5, 3 and 7.
        const ULONGLONG planes04 = (highEven & kHalves) | ((lowEven & kHalves) << 16);
        const ULONGLONG planes26 = ((highEven >> 16) & kHalves) | (lowEven & ~kHalves);
        const ULONGLONG planes15 = (highOdd & kHalves) | ((lowOdd & kHalves) << 16);
        const ULONGLONG planes37 = ((highOdd >> 16) & kHalves) | (lowOdd & ~kHalves);
        StoreWord(at, planes04);
        if constexpr (kPlanes > 1) {
            StoreWord(at + planeBytes_, planes15);
            StoreWord(at + 2 * planeBytes_, planes26);
            StoreWord(at + 3 * planeBytes_, planes37);
            StoreWord(at + 4 * planeBytes_, planes04 >> 32);
            StoreWord(at + 5 * planeBytes_, planes15 >> 32);
        }
        if constexpr (kPlanes > 6) {
            StoreWord(at + 6 * planeBytes_, planes26 >> 32);
        }
    }
    static void StoreWord(BYTE* at, ULONGLONG word) {
        const DWORD w = static_cast<DWORD>(word);
        std::memcpy(at, &w, sizeof w);
    }

    BYTE* lines_;
    DWORD lineSize_;
    DWORD planeBytes_;
    ULONGLONG pending_[4][kLines];
};
static_assert(kLinearPlaneBytes % 4 == 0 && kInterleavedPlaneBytes % 4 == 0,
              "a plane is whole words");
static_assert(kLinearLevelPlanes == 6 && kInterleavedLevelPlanes == 7, "PlaneWords");

// The lines are packed kLines at a time, all with the same head positions:
// source.Value(i, c) is pixel i of line c. Landscape lines are page columns,
// so a block of neighbouring columns reads each page row once.

// A pixel's bits moved to one bit of the output byte, or nothing when the
// line has no such pixel.
template <typename Source>
inline ULONGLONG CheckedBits(const Source& source, const ULONGLONG* spread, LONG i, int c,
                             LONG count, int shift) {
    return i >= 0 && i < count ? spread[source.Value(i, c)] << shift : 0;
}

// Linear head: the eight positions 8g .. 8g + 7, pixels i .. i + 7, are
// bits 0..7 of byte 3 - g mod 4 of word g / 4.
template <int kLines, int kPlanes, typename Source>
void PackLinearBlock(const Source& source, const ULONGLONG* spread, LONG count, LONG first,
                     BYTE* lines, DWORD lineSize) {
    PlaneWords<kLines, kPlanes> out(lines, lineSize, kLinearPlaneBytes);
    for (LONG g = 0; g < kHeadPositions / 8; ++g) {
        const LONG i = 8 * g - first;
        if (i >= 0 && i + 7 < count) {
            for (int c = 0; c < kLines; ++c) {
                const ULONGLONG x =
                    spread[source.Value(i, c)] | spread[source.Value(i + 1, c)] << 1 |
                    spread[source.Value(i + 2, c)] << 2 | spread[source.Value(i + 3, c)] << 3 |
                    spread[source.Value(i + 4, c)] << 4 | spread[source.Value(i + 5, c)] << 5 |
                    spread[source.Value(i + 6, c)] << 6 | spread[source.Value(i + 7, c)] << 7;
                out.Put(g, c, x);
            }
        } else {
            for (int c = 0; c < kLines; ++c) {
                ULONGLONG x = 0;
                for (int k = 0; k < 8; ++k) {
                    x |= CheckedBits(source, spread, i + k, c, count, k);
                }
                out.Put(g, c, x);
            }
        }
        out.EndPlace(g);
    }
}

// Interleaved head: four neighbouring positions of one word half, pixels
// i, i - 1, i - 2, i - 3 (the line runs down the head), on every other bit
// from kOdd on.
template <int kOdd, typename Source>
inline ULONGLONG FullQuad(const Source& source, const ULONGLONG* spread, LONG i, int c) {
    return spread[source.Value(i, c)] << kOdd | spread[source.Value(i - 1, c)] << (2 + kOdd) |
           spread[source.Value(i - 2, c)] << (4 + kOdd) |
           spread[source.Value(i - 3, c)] << (6 + kOdd);
}
template <int kOdd, typename Source>
inline ULONGLONG CheckedQuad(const Source& source, const ULONGLONG* spread, LONG i, int c,
                             LONG count) {
    ULONGLONG x = 0;
    for (int m = 0; m < 4; ++m) {
        x |= CheckedBits(source, spread, i - m, c, count, 2 * m + kOdd);
    }
    return x;
}
inline bool QuadInLine(LONG i, LONG count) {
    return i - 3 >= 0 && i < count;
}
inline bool QuadOutsideLine(LONG i, LONG count) {
    return i < 0 || i - 3 >= count;
}

// Output byte q ^ 3 of each plane holds positions 288 + 4q .. + 3 on its
// even bits and, from byte 24 on, positions 4 (q - 24) .. + 3 on its odd
// bits: the dot map, four positions at a time.
template <int kLines, int kPlanes, typename Source>
void PackInterleavedBlock(const Source& source, const ULONGLONG* spread, LONG count, LONG start,
                          BYTE* lines, DWORD lineSize) {
    PlaneWords<kLines, kPlanes> out(lines, lineSize, kInterleavedPlaneBytes);
    for (LONG q = 0; q < static_cast<LONG>(kInterleavedPlaneBytes); ++q) {
        const LONG even = start - kEvenFirstPosition - 4 * q;
        const LONG odd = start - 4 * (q - kOddFirstByte);
        const bool hasOdd = q >= kOddFirstByte;
        const bool evenFull = QuadInLine(even, count);
        const bool oddFull = hasOdd && QuadInLine(odd, count);
        const bool oddNone = !hasOdd || QuadOutsideLine(odd, count);
        if (evenFull && oddFull) {
            for (int c = 0; c < kLines; ++c) {
                out.Put(q, c,
                        FullQuad<0>(source, spread, even, c) | FullQuad<1>(source, spread, odd, c));
            }
        } else if (evenFull && oddNone) {
            // A half with no pixel of the line on it adds nothing: the
            // places where only one half is on the line take no per-pixel
            // checks.
            for (int c = 0; c < kLines; ++c) {
                out.Put(q, c, FullQuad<0>(source, spread, even, c));
            }
        } else if (QuadOutsideLine(even, count) && oddFull) {
            for (int c = 0; c < kLines; ++c) {
                out.Put(q, c, FullQuad<1>(source, spread, odd, c));
            }
        } else {
            for (int c = 0; c < kLines; ++c) {
                ULONGLONG x = QuadInLine(even, count)
                                  ? FullQuad<0>(source, spread, even, c)
                                  : CheckedQuad<0>(source, spread, even, c, count);
                if (hasOdd) {
                    x |= CheckedQuad<1>(source, spread, odd, c, count);
                }
                out.Put(q, c, x);
            }
        }
        out.EndPlace(q);
    }
}

// Head position of a linear line's first pixel.
LONG LinearFirst(CardPdev* pdev) {
    const DEVMODEW* dm = pdev->Devmode;
    const DWORD dots = IsLandscape(pdev) ? dm->dmPelsHeight : dm->dmPelsWidth;
    LONGLONG e = static_cast<LONGLONG>(pdev->Fpp) + Settings(pdev)->HeadPositionAdjust - 50;
    LONGLONG f = 64;
    if (dots == 596) {
        e = e < 13 ? 13 : (e > 87 ? 87 : e);
        f = 88;
    } else {
        e = e < 36 ? 36 : (e > 64 ? 64 : e);
    }
    return static_cast<LONG>(f - e + 1);
}

// Head position of an interleaved line's first pixel.
LONG InterleavedFirst(CardPdev* pdev) {
    PrivateDevmode* s = Settings(pdev);
    // The head cannot start beyond this; the job's record says so from the
    // first line on, so every header of the job announces what is printed.
    if (s->HeadPositionAdjust > kInterleavedHeadAdjustMax) {
        s->HeadPositionAdjust = kInterleavedHeadAdjustMax;
    }
    return s->HeadPositionAdjust + kInterleavedStart;
}

// A line's source values given as an array.
struct ArrayValues {
    const BYTE* Values;
    BYTE Value(LONG i, int) const { return Values[i]; }
};

// The public packers: every plane into scratch, then only the kept planes
// the line has room for, so a plane that is not kept is left as it was.
template <typename Pack>
void PackKeptPlanes(BYTE* line, BYTE keep, int firstBit, DWORD planeBytes, Pack pack) {
    BYTE all[kMaxPlanes * kInterleavedPlaneBytes];
    pack(all);
    for (int b = firstBit; b < kMaxPlanes; ++b) {
        if ((keep & (1u << b)) != 0) {
            const DWORD offset = static_cast<DWORD>(b - firstBit) * planeBytes;
            std::memcpy(line + offset, all + offset, planeBytes);
        }
    }
}

// ------------------------------------------------------------ panel buffer
void Account(PanelSet* set, PanelKind kind, const BYTE* bytes, DWORD n) {
    DWORD* counter = nullptr;
    DWORD* flag = nullptr;
    switch (kind) {
    case kPanelYellow:
        counter = &set->YellowBytes;
        flag = &set->HasYellow;
        break;
    case kPanelMagenta:
        counter = &set->MagentaBytes;
        flag = &set->HasMagenta;
        break;
    case kPanelCyan:
        counter = &set->CyanBytes;
        flag = &set->HasCyan;
        break;
    default:
        counter = &set->BlackBytes;
        flag = &set->HasBlack;
        break;
    }
    *counter += n;
    if (*flag == 0) {
        for (DWORD i = 0; i < n; ++i) {
            if (bytes[i] != 0) {
                *flag = 1;
                break;
            }
        }
    }
}

// The first line sizes the buffer for four panels of its own size; a
// buffer an earlier side left is taken when it is large enough.
BOOL EnsurePanelBuffer(CardPdev* pdev, DWORD lineSize, LONG width, LONG height) {
    PanelSet* set = &pdev->Panels;
    if (set->Data != nullptr) {
        return TRUE;
    }
    const LONG lines = IsLandscape(pdev) ? width : height;
    const ULONGLONG bytes =
        static_cast<ULONGLONG>(lineSize) * static_cast<ULONGLONG>(lines > 0 ? lines : 0) * 4;
    if (bytes == 0 || bytes > 0xFFFFFFFFull) {
        return FALSE;
    }
    set->Data = TakeSparePanels(pdev, static_cast<DWORD>(bytes));
    if (set->Data == nullptr) {
        set->Data = static_cast<BYTE*>(PoolAlloc(static_cast<ULONG>(bytes)));
    }
    if (set->Data == nullptr) {
        return FALSE;
    }
    set->Capacity = static_cast<DWORD>(bytes);
    return TRUE;
}

// Compresses the packed line when the job asks for it and appends it.
BOOL AppendLine(CardPdev* pdev, PanelKind kind, const BYTE* line, DWORD lineSize,
                BYTE* compressed) {
    PanelSet* set = &pdev->Panels;
    const DWORD capacity = pdev->Panels.Capacity;
    const BYTE* stored = line;
    DWORD n = lineSize;
    if (Settings(pdev)->KkkOn != 0) {
        // With room for the longest code the line is coded where it is
        // kept, instead of coded into scratch and copied there.
        if (set->Used <= capacity && CompressBound(lineSize) <= capacity - set->Used) {
            BYTE* at = set->Data + set->Used;
            n = CompressLine(line, lineSize, at);
            set->Used += n;
            Account(set, kind, at, n);
            return TRUE;
        }
        n = CompressLine(line, lineSize, compressed);
        stored = compressed;
    }
    // A buffer that would overflow is refused, never written past.
    if (set->Used > capacity || n > capacity - set->Used) {
        return FALSE;
    }
    std::memcpy(set->Data + set->Used, stored, n);
    set->Used += n;
    Account(set, kind, stored, n);
    return TRUE;
}

// Page checks shared by the producers.
bool PageReady(CardPdev* pdev) {
    return pdev->Tables != nullptr && pdev->ColourBits != nullptr && pdev->BlackBits != nullptr &&
           pdev->ColourInfo.biWidth > 0 && pdev->ColourInfo.biHeight > 0;
}

// A panel's lines: Total of them, from Content on white paper (the quarter
// turn leaves the page white outside its square, whose side is the page's
// shorter one; the side reads only a page longer the way of its lines
// turned, so each line is in the square or all paper).
struct PanelLines {
    LONG Total;
    LONG Content;
};
PanelLines LinesOf(const CardPdev* pdev, PageRead read) {
    const LONG width = pdev->ColourInfo.biWidth;
    const LONG height = pdev->ColourInfo.biHeight;
    const LONG total = IsLandscape(pdev) ? width : height;
    if (read != kPageQuarter) {
        return {total, total};
    }
    return {total, width < height ? width : height};
}

// ------------------------------------------------------------ producers
// The source values of a block of lines, read from the page where they
// lie: pixel i of a portrait line is column i of its row; pixel i of
// landscape line c of a block is row height - 1 - i of the block's column c.
// The page read as if turned by 180 degrees (kDir -1) runs the other way:
// from the last pixel of a row back, and down a column from its top row,
// the block's columns from right to left.
template <int kDir> struct RowChannel {
    const BYTE* Row; // the channel's byte of the line's first pixel
    BYTE Value(LONG i, int) const { return Row[kDir * 3 * i]; }
};
template <int kDir> struct ColumnChannel {
    const BYTE* First; // the channel's byte of the block's first pixel
    ptrdiff_t Stride;
    BYTE Value(LONG i, int c) const { return First[kDir * (3 * c - i * Stride)]; }
};

// A pixel of white paper, and any byte of it: what the quarter turn leaves
// outside its square on either page.
constexpr BYTE kPaperValue = 0xFF;
constexpr BYTE kPaper[3] = {kPaperValue, kPaperValue, kPaperValue};

// 255 - luminance of a 24-bit pixel.
inline BYTE Darkness(const BYTE* p) {
    return static_cast<BYTE>(PanelLuminance(p) ^ 0xFF);
}
template <int kDir> struct RowDarkness {
    const BYTE* Row;
    BYTE Value(LONG i, int) const { return Darkness(Row + kDir * 3 * i); }
};
template <int kDir> struct ColumnDarkness {
    const BYTE* First;
    ptrdiff_t Stride;
    BYTE Value(LONG i, int c) const { return Darkness(First + kDir * (3 * c - i * Stride)); }
};

// The resin layer as values: 0x00 where a pixel is none, 0xFF where it is
// resin.
inline BYTE ResinValue(const BYTE* row, LONG x) {
    return (row[x >> 3] & (0x80u >> (x & 7))) != 0 ? 0x00 : 0xFF;
}
// A row from its pixel First on.
struct RowResin {
    const BYTE* Row;
    LONG First;
    BYTE Value(LONG i, int) const { return ResinValue(Row, First + i); }
};
// A row read from its last pixel (Last) back.
struct TurnedRowResin {
    const BYTE* Row;
    LONG Last;
    BYTE Value(LONG i, int) const { return ResinValue(Row, Last - i); }
};
struct ColumnResin {
    const BYTE* Bottom; // the byte of the block's first column, bottom row
    ptrdiff_t Stride;
    unsigned Shift; // the first column's bit in that byte, 0 for a whole block
    BYTE Value(LONG i, int c) const {
        return (Bottom[-i * Stride] & (0x80u >> (Shift + static_cast<unsigned>(c)))) != 0 ? 0x00
                                                                                          : 0xFF;
    }
};
// Columns First, First - 1, ... read from the top row down.
struct TurnedColumnResin {
    const BYTE* Top;
    ptrdiff_t Stride;
    LONG First;
    BYTE Value(LONG i, int c) const { return ResinValue(Top + i * Stride, First - c); }
};

// The rows of a page; only used once the producer has found it ready.
struct PageRows {
    const BYTE* Bits;
    LONG Height;
    ptrdiff_t Stride;
    const BYTE* Row(LONG y) const { return Bits + y * Stride; }
    const BYTE* Bottom() const { return Row(Height - 1); }
};
PageRows ColourRows(const CardPdev* pdev) {
    return {pdev->ColourBits, pdev->ColourInfo.biHeight,
            BitmapStride(pdev->ColourInfo.biWidth, 24)};
}
PageRows BlackRows(const CardPdev* pdev) {
    return {pdev->BlackBits, pdev->ColourInfo.biHeight, BitmapStride(pdev->ColourInfo.biWidth, 1)};
}

// What stays the same for every line of one panel.
struct PanelPlan {
    bool Linear;
    bool Compressed;
    DWORD LineSize;
    LONG Count;
    PlaneSpread Spread;
};

// A panel's planes: how many, the level bit of the first, the kept bits.
struct PlaneChoice {
    DWORD PlaneBytes;
    int Planes;
    int FirstBit;
    BYTE Keep;
};

PlaneChoice ChoosePlanes(CardPdev* pdev, PanelKind kind, bool linear) {
    const bool resin = kind == kPanelResin;
    PlaneChoice c;
    c.PlaneBytes = linear ? kLinearPlaneBytes : kInterleavedPlaneBytes;
    c.FirstBit = resin || !linear ? 0 : 1;
    c.Planes = 1;
    c.Keep = 0x01;
    if (!resin) {
        c.Planes = linear ? kLinearLevelPlanes : kInterleavedLevelPlanes;
        c.Keep = static_cast<BYTE>(KeptLevelBits(pdev) & (linear ? 0x7E : 0x7F));
    }
    return c;
}

// The level of each source value; with a channel table, of the value the
// table gives it (composed into scratch).
const BYTE* SourceLevels(CardPdev* pdev, PanelKind kind, const BYTE* channel, BYTE scratch[256]) {
    const BYTE* level = LineLevelTable(pdev, kind);
    if (channel == nullptr) {
        return level;
    }
    for (int v = 0; v < 256; ++v) {
        scratch[v] = level[channel[v]];
    }
    return scratch;
}

// The channel table of a dye panel (its channel byte is its kind).
const BYTE* DyeChannel(const ChannelTables* adjust, PanelKind kind) {
    return adjust != nullptr ? adjust->Value[kPanelCyan - kind] : nullptr;
}

void MakePlan(CardPdev* pdev, PanelKind kind, PanelPlan* plan, const BYTE* channel = nullptr) {
    plan->Linear = IsLinearHead(pdev);
    plan->Compressed = Settings(pdev)->KkkOn != 0;
    const PlaneChoice c = ChoosePlanes(pdev, kind, plan->Linear);
    plan->LineSize = c.PlaneBytes * static_cast<DWORD>(c.Planes);
    plan->Count = LinePixelCount(pdev);
    BYTE composed[256];
    BuildPlaneSpread(SourceLevels(pdev, kind, channel, composed), c.Keep, c.FirstBit,
                     &plan->Spread);
}

// Packs kLines whole lines (every plane of them) one after the other.
template <int kLines, int kLinearPlanes, int kInterleavedPlanes, typename Source>
void PackBlock(CardPdev* pdev, const PanelPlan& plan, const Source& source, BYTE* lines) {
    if (plan.Linear) {
        PackLinearBlock<kLines, kLinearPlanes>(source, plan.Spread.Bits, plan.Count,
                                               LinearFirst(pdev), lines, plan.LineSize);
    } else {
        PackInterleavedBlock<kLines, kInterleavedPlanes>(
            source, plan.Spread.Bits, plan.Count, InterleavedFirst(pdev), lines, plan.LineSize);
    }
}

// Neighbouring page columns packed together in landscape: a block's part
// of a row is 96 bytes of the colour page, or one byte of the resin layer.
constexpr int kColumnBlock = 32;
constexpr int kResinColumnBlock = 8;

// Every byte's bits reversed.
struct ReversedBits {
    BYTE Value[256];
    constexpr ReversedBits() : Value() {
        for (unsigned v = 0; v < 256; ++v) {
            unsigned r = 0;
            for (unsigned b = 0; b < 8; ++b) {
                r |= ((v >> b) & 1u) << (7 - b);
            }
            Value[v] = static_cast<BYTE>(r);
        }
    }
};
constexpr ReversedBits kReversedBits;

// Resin lines of eight landscape columns that share a byte of the resin
// layer: the eight pixels of an output byte place are eight rows' bytes,
// and one 8 x 8 bit transpose makes that place's byte of all eight lines.
// Read as if turned, the block is columns Low + 7 down to Low from the top
// row down, anywhere in the row's bytes: each row's byte of them is put
// together from two.
struct ResinColumns {
    const BYTE* Edge; // as is the block's byte of the bottom row; turned the top row
    ptrdiff_t Stride;
    LONG Count;
    LONG Low; // -1 as is
    // Each layer byte's bits as plane bits: where a resin pixel (bit 0) and
    // where a pixel with no resin (bit 1) prints.
    ULONGLONG Resin;
    ULONGLONG None;

    // Byte k is pixel[k]'s row of the block as plane bits, 0 where the line
    // has no such pixel.
    ULONGLONG Rows(const LONG pixel[8]) const {
        ULONGLONG x = 0;
        for (int k = 0; k < 8; ++k) {
            if (pixel[k] >= 0 && pixel[k] < Count) {
                x |= static_cast<ULONGLONG>(RowByte(pixel[k])) << (8 * k);
            }
        }
        return (x & None) | (~x & Resin);
    }
    // Bit 7 - c: line c's pixel of the row.
    BYTE RowByte(LONG pixel) const {
        if (Low < 0) {
            return Edge[-pixel * Stride];
        }
        const BYTE* row = Edge + pixel * Stride;
        const LONG b = Low >> 3;
        const unsigned s = static_cast<unsigned>(Low & 7);
        // Bit 15 - s is column Low; the block's last column is in the row.
        unsigned v = static_cast<unsigned>(row[b]) << 8;
        if (s != 0) {
            v |= row[b + 1];
        }
        return kReversedBits.Value[(v >> (8 - s)) & 0xFF];
    }
    ULONGLONG Present(const LONG pixel[8]) const {
        ULONGLONG m = 0;
        for (int k = 0; k < 8; ++k) {
            if (pixel[k] >= 0 && pixel[k] < Count) {
                m |= 0xFFull << (8 * k);
            }
        }
        return m;
    }
};

// Bit k of byte b becomes bit b of byte k.
inline ULONGLONG TransposeBits(ULONGLONG x) {
    ULONGLONG t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    return x ^ t ^ (t << 28);
}

// Line c (column 8j + c) takes bit 7 - c of the layer's bytes.
inline void StoreResinPlace(BYTE* lines, DWORD lineSize, DWORD place, ULONGLONG rows,
                            ULONGLONG present) {
    const ULONGLONG x = TransposeBits(rows & present);
    for (int c = 0; c < 8; ++c) {
        lines[static_cast<DWORD>(c) * lineSize + place] = static_cast<BYTE>(x >> (8 * (7 - c)));
    }
}

void PackResinColumns(CardPdev* pdev, const PanelPlan& plan, const ResinColumns& block,
                      BYTE* lines) {
    LONG pixel[8];
    if (plan.Linear) {
        const LONG first = LinearFirst(pdev);
        for (LONG g = 0; g < kHeadPositions / 8; ++g) {
            for (int k = 0; k < 8; ++k) {
                pixel[k] = 8 * g - first + k;
            }
            StoreResinPlace(lines, plan.LineSize, static_cast<DWORD>(g ^ 3), block.Rows(pixel),
                            block.Present(pixel));
        }
        return;
    }
    const LONG start = InterleavedFirst(pdev);
    for (LONG q = 0; q < static_cast<LONG>(kInterleavedPlaneBytes); ++q) {
        const LONG even = start - kEvenFirstPosition - 4 * q;
        const LONG odd = q >= kOddFirstByte ? start - 4 * (q - kOddFirstByte) : -1000;
        for (int m = 0; m < 4; ++m) {
            pixel[2 * m] = even - m;
            pixel[2 * m + 1] = odd - m;
        }
        StoreResinPlace(lines, plan.LineSize, static_cast<DWORD>(q ^ 3), block.Rows(pixel),
                        block.Present(pixel));
    }
}

// Whole blocks of resin columns take the bit transpose.
template <int kLines, int kLinearPlanes, int kInterleavedPlanes>
void PackBlock(CardPdev* pdev, const PanelPlan& plan, const ColumnResin& source, BYTE* lines) {
    if constexpr (kLines == kResinColumnBlock) {
        const ULONGLONG none = (plan.Spread.Bits[0x00] & 1) != 0 ? ~0ull : 0;
        const ULONGLONG resin = (plan.Spread.Bits[0xFF] & 1) != 0 ? ~0ull : 0;
        PackResinColumns(pdev, plan, {source.Bottom, source.Stride, plan.Count, -1, resin, none},
                         lines);
    } else {
        // The source type named picks the line-by-line packer above.
        PackBlock<kLines, kLinearPlanes, kInterleavedPlanes, ColumnResin>(pdev, plan, source,
                                                                          lines);
    }
}
template <int kLines, int kLinearPlanes, int kInterleavedPlanes>
void PackBlock(CardPdev* pdev, const PanelPlan& plan, const TurnedColumnResin& source,
               BYTE* lines) {
    if constexpr (kLines == kResinColumnBlock) {
        const ULONGLONG none = (plan.Spread.Bits[0x00] & 1) != 0 ? ~0ull : 0;
        const ULONGLONG resin = (plan.Spread.Bits[0xFF] & 1) != 0 ? ~0ull : 0;
        PackResinColumns(pdev, plan,
                         {source.Top, source.Stride, plan.Count, source.First - 7, resin, none},
                         lines);
    } else {
        PackBlock<kLines, kLinearPlanes, kInterleavedPlanes, TurnedColumnResin>(pdev, plan, source,
                                                                                lines);
    }
}

// A source of one value for every pixel: a line of white paper.
struct FlatLine {
    BYTE Same;
    BYTE Value(LONG, int) const { return Same; }
};

// Runs one panel: lines in page order, kBlock at a time while that many
// are left, then one by one; lineSource(l) gives the values of the lines
// from line l on, up to the read's white paper, whose pixels' source value
// is paper: that line is packed once and copied.
template <int kBlock, int kLinearPlanes, int kInterleavedPlanes, typename LineSource>
BOOL ProducePanel(CardPdev* pdev, PanelKind kind, PageRead read, BYTE paper, LineSource lineSource,
                  const BYTE* channel = nullptr) {
    if (!PageReady(pdev)) {
        return FALSE;
    }
    PanelPlan plan;
    MakePlan(pdev, kind, &plan, channel);
    const LONG width = pdev->ColourInfo.biWidth;
    const LONG height = pdev->ColourInfo.biHeight;
    const PanelLines span = LinesOf(pdev, read);
    const LONG total = span.Total;
    const DWORD scratchBytes = plan.LineSize * (kBlock + 1) + CompressBound(plan.LineSize);
    auto* scratch = static_cast<BYTE*>(PoolAlloc(scratchBytes));
    if (scratch == nullptr) {
        return FALSE;
    }
    BOOL ok = TRUE;
    BYTE* lines = scratch;
    BYTE* packed = scratch + plan.LineSize * kBlock;
    BYTE* blank = packed + CompressBound(plan.LineSize);
    if (span.Content < total) {
        // The paper was never adjusted: no channel table for it.
        PanelPlan plain;
        MakePlan(pdev, kind, &plain);
        PackBlock<1, kLinearPlanes, kInterleavedPlanes>(pdev, plain, FlatLine{paper}, blank);
    }
    for (LONG l = 0; ok && l < total;) {
        ok = EnsurePanelBuffer(pdev, plan.LineSize, width, height);
        if (!ok) {
            break;
        }
        const bool onPaper = l >= span.Content;
        const LONG n = !onPaper && span.Content - l >= kBlock ? kBlock : 1;
        // Uncompressed lines that all fit are packed where they are kept,
        // rather than into scratch and copied there.
        PanelSet* set = &pdev->Panels;
        const DWORD capacity = pdev->Panels.Capacity;
        const DWORD bytes = plan.LineSize * static_cast<DWORD>(n);
        const bool direct =
            !plan.Compressed && set->Used <= capacity && bytes <= capacity - set->Used;
        BYTE* into = direct ? set->Data + set->Used : lines;
        if (onPaper) {
            std::memcpy(into, blank, plan.LineSize);
        } else if (n == kBlock) {
            PackBlock<kBlock, kLinearPlanes, kInterleavedPlanes>(pdev, plan, lineSource(l), into);
        } else {
            PackBlock<1, kLinearPlanes, kInterleavedPlanes>(pdev, plan, lineSource(l), into);
        }
        for (LONG c = 0; ok && c < n; ++c) {
            BYTE* line = into + static_cast<DWORD>(c) * plan.LineSize;
            if (direct) {
                set->Used += plan.LineSize;
                Account(set, kind, line, plan.LineSize);
            } else {
                ok = AppendLine(pdev, kind, line, plan.LineSize, packed);
            }
        }
        l += n;
    }
    PoolFree(scratch);
    return ok;
}

// ------------------------------------------------------------ strip panels
// The vector form of the producers: one pass over the page for all the
// panels asked for, a block of lines at a time. Each block is copied out of
// the page once into strips of source values, and every panel's lines of
// the block are packed from them. Uncompressed lines go where they are
// kept, every panel's in its own part of the buffer. Coded lines have
// their sizes only once coded, so the first panel's are coded as its
// blocks are packed, and the others are packed into the end of the buffer
// and coded from there after the pass, panel by panel, each behind the one
// before: the buffer reads the same as from the panels one by one.
struct StripPanel {
    PanelKind Kind;
    int Source;
    const BYTE* Channel; // the table each source value is looked up in first, or none
    PackPlan Pack;
};

// Pixel i of line l: landscape lines are page columns from the bottom row
// up, portrait lines are rows; turned, the other way round from the other
// corner.
LineRead PageLines(const CardPdev* pdev, PageRead read) {
    const PageRows page = ColourRows(pdev);
    const LONG width = pdev->ColourInfo.biWidth;
    const ptrdiff_t last = 3 * static_cast<ptrdiff_t>(width - 1);
    if (read == kPageQuarter) {
        // Rows from the square's first pixel, or columns from the right
        // edge read from the top down (ProducePagePanel).
        if (IsLandscape(pdev)) {
            return {page.Bits + 3 * (width - page.Height), page.Stride, 3};
        }
        return {page.Bits + last, -3, page.Stride};
    }
    if (read == kPageTurned) {
        if (IsLandscape(pdev)) {
            return {page.Bits + last, -3, page.Stride};
        }
        return {page.Bottom() + last, -page.Stride, -3};
    }
    if (IsLandscape(pdev)) {
        return {page.Bottom(), 3, -page.Stride};
    }
    return {page.Bits, page.Stride, 3};
}

void MakePackPlan(CardPdev* pdev, const StripPanel& panel, const PanelPlan& plan, PackPlan* pack) {
    const PlaneChoice c = ChoosePlanes(pdev, panel.Kind, plan.Linear);
    BYTE composed[256];
    const BYTE* level = SourceLevels(pdev, panel.Kind, panel.Channel, composed);
    // A level is a value's half unless a channel table comes first.
    pack->ByValue = panel.Channel != nullptr;
    for (int k = 0; k < kCurveEntries; ++k) {
        pack->Level[k] = static_cast<BYTE>(level[2 * k] & c.Keep);
    }
    for (int v = 0; pack->ByValue && v < 256; ++v) {
        pack->ValueLevel[v] = static_cast<BYTE>(level[v] & c.Keep);
    }
    pack->Linear = plan.Linear;
    pack->Start = plan.Linear ? LinearFirst(pdev) : InterleavedFirst(pdev);
    pack->Count = plan.Count;
    pack->Planes = c.Planes;
    pack->FirstBit = c.FirstBit;
    pack->PlaneBytes = c.PlaneBytes;
    PreparePackPlan(pack);
}

// Where coded panels after the first are packed: panel p (from 1) at
// Capacity - (panels - p) whole panels. Each coded line must end before the
// packed line it is coded from, and the first panel's code before the
// packed ones: with every line at its longest code that holds for the last
// line of each panel, and so for all of them.
bool CodedPanelsFit(const PanelSet& set, int panels, ULONGLONG n, ULONGLONG lineSize) {
    const ULONGLONG longest = CompressBound(static_cast<DWORD>(lineSize));
    const ULONGLONG used = set.Used;
    const ULONGLONG capacity = set.Capacity;
    const ULONGLONG packed = static_cast<ULONGLONG>(panels - 1) * n * lineSize;
    if (used > capacity || packed > capacity - used || used + n * longest > capacity - packed) {
        return false;
    }
    for (int p = 1; p < panels; ++p) {
        const ULONGLONG at = capacity - static_cast<ULONGLONG>(panels - p) * n * lineSize;
        if (used + static_cast<ULONGLONG>(p + 1) * n * longest > at + (n - 1) * lineSize) {
            return false;
        }
    }
    return true;
}

// FALSE (with no panel line added) when the pass cannot be made; the
// producers then take the portable path, which fails as it always has.
bool StripPassPossible(CardPdev* pdev, int panels, const PanelPlan& plan, LONG total) {
    if (!Avx512Forms() || total <= 0) {
        return false;
    }
    const PanelSet& set = pdev->Panels;
    const ULONGLONG n = static_cast<ULONGLONG>(total);
    const ULONGLONG bytes = static_cast<ULONGLONG>(panels) * n * plan.LineSize;
    if (set.Data == nullptr) {
        return false;
    }
    if (!plan.Compressed) {
        return set.Used <= set.Capacity && bytes <= set.Capacity - set.Used;
    }
    return CodedPanelsFit(set, panels, n, plan.LineSize);
}

// What the strips are made of.
enum class StripSource { Channels, Darkness, Resin };

// The resin lines as the colour lines are read (PageLines).
ResinRead LayerLines(const CardPdev* pdev, const PageRows& layer, PageRead read) {
    const LONG width = pdev->ColourInfo.biWidth;
    const bool landscape = IsLandscape(pdev);
    ResinRead r = {layer.Bits,      layer.Stride, layer.Height,        width,
                   (width + 7) / 8, landscape,    read == kPageTurned, 0};
    if (read == kPageQuarter) {
        r.ByColumns = !landscape;
        r.Turned = !landscape;
        r.First = landscape ? width - layer.Height : 0;
    }
    return r;
}

// 1 when done, 0 when failed, -1 when the portable path must make the
// panels.
int ProduceStripPanels(CardPdev* pdev, StripPanel* panels, int count, StripSource source,
                       PageRead pageRead) {
    if (!Avx512Forms()) {
        return -1;
    }
    if (!PageReady(pdev)) {
        return 0;
    }
    PanelPlan plan;
    MakePlan(pdev, panels[0].Kind, &plan);
    for (int p = 0; p < count; ++p) {
        MakePackPlan(pdev, panels[p], plan, &panels[p].Pack);
    }
    const LONG width = pdev->ColourInfo.biWidth;
    const LONG height = pdev->ColourInfo.biHeight;
    const PanelLines span = LinesOf(pdev, pageRead);
    const LONG total = span.Total;
    const DWORD lineSize = plan.LineSize;
    if (!EnsurePanelBuffer(pdev, lineSize, width, height)) {
        return 0;
    }
    if (!StripPassPossible(pdev, count, plan, total)) {
        return -1;
    }
    const bool resin = source == StripSource::Resin;
    const int block = resin ? kResinStripLines : kStripLines;
    const size_t stripBytes = resin ? sizeof(ResinStrips) : sizeof(Strips);
    const ULONG scratchBytes = static_cast<ULONG>(stripBytes + 64 + lineSize * block +
                                                  CompressBound(lineSize) + lineSize * count);
    auto* scratch = static_cast<BYTE*>(PoolAlloc(scratchBytes));
    if (scratch == nullptr) {
        return 0;
    }
    BYTE* stripMemory = scratch + (64 - (reinterpret_cast<uintptr_t>(scratch) & 63)) % 64;
    std::memset(stripMemory, 0, stripBytes);
    auto* strips = reinterpret_cast<Strips*>(stripMemory);
    auto* resinStrips = reinterpret_cast<ResinStrips*>(stripMemory);
    BYTE* lines = stripMemory + stripBytes;
    BYTE* coded = lines + lineSize * static_cast<DWORD>(block);
    // Each panel's line of white paper, packed once by the portable packer
    // (the same bytes) without any channel table: the paper was never
    // adjusted.
    BYTE* blank = coded + CompressBound(lineSize);
    for (int p = 0; span.Content < total && p < count; ++p) {
        PanelPlan plain;
        MakePlan(pdev, panels[p].Kind, &plain);
        BYTE* at = blank + lineSize * static_cast<DWORD>(p);
        if (resin) {
            PackBlock<1, 1, 1>(pdev, plain, FlatLine{ResinValue(&kPaperValue, 0)}, at);
        } else {
            const BYTE paper = source == StripSource::Darkness ? Darkness(kPaper) : kPaperValue;
            PackBlock<1, kLinearLevelPlanes, kInterleavedLevelPlanes>(pdev, plain, FlatLine{paper},
                                                                      at);
        }
    }

    PanelSet* set = &pdev->Panels;
    const DWORD used = set->Used;
    const DWORD panelBytes = lineSize * static_cast<DWORD>(total);
    // Where line l of panel p is packed.
    auto packedLine = [&](int p, LONG l, int c) -> BYTE* {
        const DWORD line = lineSize * static_cast<DWORD>(l);
        if (!plan.Compressed) {
            return set->Data + used + panelBytes * static_cast<DWORD>(p) + line;
        }
        if (p == 0) {
            return lines + lineSize * static_cast<DWORD>(c);
        }
        return set->Data + set->Capacity - panelBytes * static_cast<DWORD>(count - p) + line;
    };
    const LineRead read = PageLines(pdev, pageRead);
    const PageRows layer = BlackRows(pdev);
    const ResinRead resinRead = LayerLines(pdev, layer, pageRead);
    BOOL ok = TRUE;
    for (LONG l = 0; ok && l < total;) {
        const bool onPaper = l >= span.Content;
        const LONG end = onPaper ? total : span.Content;
        const int n = end - l < block ? static_cast<int>(end - l) : block;
        if (onPaper) {
            for (int p = 0; p < count; ++p) {
                for (int c = 0; c < n; ++c) {
                    std::memcpy(packedLine(p, l + c, c), blank + lineSize * static_cast<DWORD>(p),
                                lineSize);
                }
            }
        } else if (resin) {
            FillResinStripsAvx512(resinRead, l, n, plan.Count, resinStrips);
        } else {
            FillStripsAvx512(read, l, n, plan.Count, strips);
        }
        if (source == StripSource::Darkness && !onPaper) {
            DarknessStripsAvx512(n, plan.Count, strips);
        }
        for (int p = 0; !onPaper && p < count; ++p) {
            for (int c = 0; resin && c < n; c += 8) {
                // A resin panel is the only one of its pass: its lines lie
                // one after the other.
                PackResinLinesAvx512(panels[p].Pack, resinStrips, c, n - c < 8 ? n - c : 8,
                                     packedLine(p, l + c, c));
            }
            for (int c = 0; !resin && c < n; ++c) {
                PackStripLineAvx512(panels[p].Pack, strips->Values[panels[p].Source][c],
                                    packedLine(p, l + c, c));
            }
        }
        for (int c = 0; ok && plan.Compressed && c < n; ++c) {
            ok = AppendLine(pdev, panels[0].Kind, packedLine(0, l + c, c), lineSize, coded);
        }
        l += n;
    }
    for (int p = plan.Compressed ? 1 : 0; ok && p < count; ++p) {
        if (!plan.Compressed) {
            set->Used += panelBytes;
            Account(set, panels[p].Kind, packedLine(p, 0, 0), panelBytes);
            continue;
        }
        for (LONG l = 0; ok && l < total; ++l) {
            ok = AppendLine(pdev, panels[p].Kind, packedLine(p, l, 0), lineSize, coded);
        }
    }
    PoolFree(scratch);
    return ok ? 1 : 0;
}

} // namespace

void BuildDotMap(CardPdev* pdev) {
    ImagingTables* t = EnsureImagingTables(pdev);
    if (t != nullptr) {
        FillDotMap(t);
    }
}

void FillDotMap(ImagingTables* t) {
    for (int p = 0; p < kHeadPositions; ++p) {
        DotPlace& d = t->DotMap[p];
        if (p < 288) {
            d.Word = static_cast<BYTE>(p / 16 + 6);
            d.Bit = static_cast<BYTE>(2 * (p % 16) + 1);
        } else {
            d.Word = static_cast<BYTE>((p - 288) / 16);
            d.Bit = static_cast<BYTE>(2 * ((p - 288) % 16));
        }
        d.Byte = static_cast<BYTE>(4 * d.Word + 3 - d.Bit / 8);
        d.Mask = static_cast<BYTE>(1u << (d.Bit % 8));
    }
    for (int w = 0; w < kInterleavedWords; ++w) {
        t->WordEvenStart[w] = -1;
        t->WordOddStart[w] = -1;
    }
    for (int p = 0; p < kHeadPositions; ++p) {
        const DotPlace& d = t->DotMap[p];
        if (d.Bit == 0) {
            t->WordEvenStart[d.Word] = static_cast<SHORT>(p);
        } else if (d.Bit == 1) {
            t->WordOddStart[d.Word] = static_cast<SHORT>(p);
        }
    }
}

LONG LinePixelCount(CardPdev* pdev) {
    const DEVMODEW* dm = pdev->Devmode;
    const bool landscape = IsLandscape(pdev);
    const DWORD wanted = landscape ? dm->dmPelsHeight : dm->dmPelsWidth;
    const LONG page = landscape ? pdev->ColourInfo.biHeight : pdev->ColourInfo.biWidth;
    LONG count = page > 0 ? page : 0;
    if (wanted < static_cast<DWORD>(count)) {
        count = static_cast<LONG>(wanted);
    }
    // No head has more places than this.
    return count > kHeadPositions ? kHeadPositions : count;
}

void PackLineLinear(CardPdev* pdev, const BYTE* source, BYTE* line, PanelKind kind, int planes,
                    DWORD lineSize) {
    if (pdev->Tables == nullptr || !IsPanelKind(kind)) {
        return;
    }
    const LONG first = LinearFirst(pdev);
    const bool resin = kind == kPanelResin;
    const int firstBit = resin ? 0 : 1;
    const BYTE keep = PlaneBits(resin ? 0x01 : (KeptLevelBits(pdev) & 0x7E), planes, firstBit,
                                kLinearPlaneBytes, lineSize);
    PlaneSpread spread;
    BuildPlaneSpread(LineLevelTable(pdev, kind), keep, firstBit, &spread);
    // Pixel i at position first + i, while the head has places.
    const LONG count = LinePixelCount(pdev);
    PackKeptPlanes(line, keep, firstBit, kLinearPlaneBytes, [&](BYTE* all) {
        PackLinearBlock<1, kMaxPlanes>(ArrayValues{source}, spread.Bits, count, first, all, 0);
    });
}

void PackLineInterleaved(CardPdev* pdev, const BYTE* source, BYTE* line, PanelKind kind, int planes,
                         DWORD lineSize) {
    if (pdev->Tables == nullptr || !IsPanelKind(kind)) {
        return;
    }
    const LONG d = InterleavedFirst(pdev);
    const bool resin = kind == kPanelResin;
    const BYTE keep =
        PlaneBits(resin ? 0x01 : KeptLevelBits(pdev), planes, 0, kInterleavedPlaneBytes, lineSize);
    PlaneSpread spread;
    BuildPlaneSpread(LineLevelTable(pdev, kind), keep, 0, &spread);
    // The line runs down from position d; pixels that would fall below
    // position 0 have no place on the head and are dropped.
    const LONG count = LinePixelCount(pdev);
    PackKeptPlanes(line, keep, 0, kInterleavedPlaneBytes, [&](BYTE* all) {
        PackInterleavedBlock<1, kMaxPlanes>(ArrayValues{source}, spread.Bits, count, d, all, 0);
    });
}

BOOL EncodePanelLine(CardPdev* pdev, PanelKind kind, const BYTE* source, LONG width, LONG height,
                     DWORD lineSize, int planes, BYTE* line, BYTE* compressed) {
    if (pdev->Tables == nullptr || !IsPanelKind(kind)) {
        return FALSE;
    }
    if (!EnsurePanelBuffer(pdev, lineSize, width, height)) {
        return FALSE;
    }
    std::memset(line, 0, lineSize);
    if (IsLinearHead(pdev)) {
        PackLineLinear(pdev, source, line, kind, planes, lineSize);
    } else {
        PackLineInterleaved(pdev, source, line, kind, planes, lineSize);
    }
    return AppendLine(pdev, kind, line, lineSize, compressed);
}

BOOL ProduceDyePanels(CardPdev* pdev, PageRead read, const ChannelTables* adjust) {
    StripPanel panels[3] = {{kPanelCyan, kPanelCyan, DyeChannel(adjust, kPanelCyan), {}},
                            {kPanelMagenta, kPanelMagenta, DyeChannel(adjust, kPanelMagenta), {}},
                            {kPanelYellow, kPanelYellow, DyeChannel(adjust, kPanelYellow), {}}};
    const int done = ProduceStripPanels(pdev, panels, 3, StripSource::Channels, read);
    if (done >= 0) {
        return done;
    }
    return ProduceColourPanel(pdev, kPanelCyan, read, adjust) &&
           ProduceColourPanel(pdev, kPanelMagenta, read, adjust) &&
           ProduceColourPanel(pdev, kPanelYellow, read, adjust);
}

// The portable producers of a 24-bit page's panels: offset is the byte of
// a pixel the source reads from, Row and Column the sources of each way of
// reading.
template <template <int> class Row, template <int> class Column>
BOOL ProducePagePanel(CardPdev* pdev, PanelKind kind, int offset, PageRead read, BYTE paper,
                      const BYTE* channel = nullptr) {
    const PageRows page = ColourRows(pdev);
    const LONG width = pdev->ColourInfo.biWidth;
    const LONG height = page.Height;
    const BYTE* bits = page.Bits + offset;
    const ptrdiff_t stride = page.Stride;
    constexpr int kLevels = kLinearLevelPlanes;
    constexpr int kInterleaved = kInterleavedLevelPlanes;
    auto columns = [&](auto line) {
        return ProducePanel<kColumnBlock, kLevels, kInterleaved>(pdev, kind, read, paper, line,
                                                                 channel);
    };
    auto rows = [&](auto line) {
        return ProducePanel<1, kLevels, kInterleaved>(pdev, kind, read, paper, line, channel);
    };
    // Line l is column width - 1 - l from the top down, or row
    // height - 1 - l from its last pixel back.
    auto turnedColumns = [=](LONG l) { return Column<-1>{bits + 3 * (width - 1 - l), stride}; };
    if (read == kPageQuarter) {
        // Quarter-turned, a landscape line is row l from the square's first
        // pixel on, a portrait line column width - 1 - l from the top down.
        if (IsLandscape(pdev)) {
            return rows([=](LONG l) { return Row<1>{bits + l * stride + 3 * (width - height)}; });
        }
        return columns(turnedColumns);
    }
    if (read == kPageTurned) {
        if (IsLandscape(pdev)) {
            return columns(turnedColumns);
        }
        return rows(
            [=](LONG l) { return Row<-1>{bits + (height - 1 - l) * stride + 3 * (width - 1)}; });
    }
    if (IsLandscape(pdev)) {
        // Columns, each read from the bottom row up.
        return columns([=](LONG l) {
            return Column<1>{bits + (height - 1) * stride + 3 * l, stride};
        });
    }
    return rows([=](LONG l) { return Row<1>{bits + l * stride}; });
}

BOOL ProduceColourPanel(CardPdev* pdev, PanelKind kind, PageRead read,
                        const ChannelTables* adjust) {
    if (kind < kPanelYellow || kind > kPanelCyan) {
        return FALSE;
    }
    // The channel byte of a pixel is the panel kind.
    StripPanel panel = {kind, kind, DyeChannel(adjust, kind), {}};
    const int done = ProduceStripPanels(pdev, &panel, 1, StripSource::Channels, read);
    if (done >= 0) {
        return done;
    }
    if (!PageReady(pdev)) {
        return FALSE;
    }
    return ProducePagePanel<RowChannel, ColumnChannel>(pdev, kind, kind, read, kPaperValue,
                                                       DyeChannel(adjust, kind));
}

BOOL ProduceDiffusionBlackPanel(CardPdev* pdev, PageRead read) {
    StripPanel panel = {kPanelDiffusion, 0, nullptr, {}};
    const int done = ProduceStripPanels(pdev, &panel, 1, StripSource::Darkness, read);
    if (done >= 0) {
        return done;
    }
    if (!PageReady(pdev)) {
        return FALSE;
    }
    return ProducePagePanel<RowDarkness, ColumnDarkness>(pdev, kPanelDiffusion, 0, read,
                                                         Darkness(kPaper));
}

BOOL ProduceResinPanel(CardPdev* pdev, PageRead read) {
    StripPanel panel = {kPanelResin, 0, nullptr, {}};
    const int done = ProduceStripPanels(pdev, &panel, 1, StripSource::Resin, read);
    if (done >= 0) {
        return done;
    }
    if (!PageReady(pdev)) {
        return FALSE;
    }
    const PageRows page = BlackRows(pdev);
    const LONG width = pdev->ColourInfo.biWidth;
    const BYTE paper = ResinValue(&kPaperValue, 0);
    auto columns = [&](auto line) {
        return ProducePanel<kResinColumnBlock, 1, 1>(pdev, kPanelResin, read, paper, line);
    };
    auto rows = [&](auto line) {
        return ProducePanel<1, 1, 1>(pdev, kPanelResin, read, paper, line);
    };
    auto turnedColumns = [=](LONG l) {
        return TurnedColumnResin{page.Bits, page.Stride, width - 1 - l};
    };
    if (read == kPageQuarter) {
        if (IsLandscape(pdev)) {
            const LONG first = width - page.Height;
            return rows([=](LONG l) { return RowResin{page.Row(l), first}; });
        }
        return columns(turnedColumns);
    }
    if (read == kPageTurned) {
        if (IsLandscape(pdev)) {
            return columns(turnedColumns);
        }
        return rows([=](LONG l) {
            return TurnedRowResin{page.Row(page.Height - 1 - l), width - 1};
        });
    }
    if (IsLandscape(pdev)) {
        return columns([=](LONG l) {
            return ColumnResin{page.Bottom() + (l >> 3), page.Stride, static_cast<unsigned>(l & 7)};
        });
    }
    return rows([=](LONG l) { return RowResin{page.Row(l), 0}; });
}
