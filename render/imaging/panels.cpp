// The panel producers and the encoding of one panel line: the level of a
// pixel, its bit planes in the two print head layouts, the run-length code,
// and the side's panel buffer.
//
// Linear head (wide-head model): head position j is bit j mod 32 of word
// j / 32, 21 words per plane, level bits 1 to 6. Interleaved head: the dot
// map places positions 288..671 on the even bits and 0..287 on the odd bits
// of words 6..23, 24 words per plane, level bits 0 to 6. Words are stored
// most significant byte first.
#include "render/core/pool.h"
#include "render/imaging/imaging_ops.h"

#include <cstring>

namespace {

constexpr BYTE kInterleavedHeadAdjustMax = 59;
constexpr LONG kInterleavedStart = 612;

bool IsPanelKind(int kind) {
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

// The level of every source value for one panel kind, built once per
// document and curve choice.
const BYTE* LevelTable(CardPdev* pdev, int kind) {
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

// Bits j of a byte spread to bits 2j of a 16-bit value: how the dot map
// lays sixteen neighbouring head positions on the even (or, shifted by
// one, the odd) bits of an interleaved word.
struct SpreadTable {
    WORD Value[256];
    constexpr SpreadTable() : Value() {
        for (int i = 0; i < 256; ++i) {
            WORD v = 0;
            for (int j = 0; j < 8; ++j) {
                if (i & (1 << j)) {
                    v = static_cast<WORD>(v | (1u << (2 * j)));
                }
            }
            Value[i] = v;
        }
    }
};
constexpr SpreadTable kSpread;

// Sixteen positions (two bytes of a bit row) on every other bit of a word.
inline DWORD Spread16(const BYTE* two) {
    return kSpread.Value[two[0]] | (static_cast<DWORD>(kSpread.Value[two[1]]) << 16);
}

// A line's levels by head position, turned into one bit row per level bit:
// Planes[b][g] bit k is level bit b of position 8g + k. Eight positions at
// a time through an 8 x 8 bit transpose, so the cost does not grow with
// the number of planes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "positions are loaded 8 at a time");
struct PositionPlanes {
    BYTE Planes[7][kHeadPositions / 8];
};

// Fills the bit rows from the pixels of one line: head position P holds
// pixel P - origin (step +1) or origin - P (step -1); positions without a
// pixel stay 0.
void SplitPlanes(const BYTE* source, LONG count, const BYTE* level, BYTE keep, LONG origin,
                 int step, PositionPlanes* out) {
    std::memset(out, 0, sizeof *out);
    LONG low = step > 0 ? origin : origin - count + 1;
    LONG high = step > 0 ? origin + count - 1 : origin;
    low = low < 0 ? 0 : low;
    high = high > kHeadPositions - 1 ? kHeadPositions - 1 : high;
    if (count <= 0 || low > high) {
        return;
    }
    // The levels by head position first, then eight positions at a time
    // (the first in the lowest byte) through the transpose.
    BYTE byPosition[kHeadPositions] = {};
    if (step > 0) {
        const BYTE* from = source + (low - origin);
        for (LONG p = low; p <= high; ++p) {
            byPosition[p] = static_cast<BYTE>(level[*from++] & keep);
        }
    } else {
        const BYTE* from = source + (origin - high);
        for (LONG p = high; p >= low; --p) {
            byPosition[p] = static_cast<BYTE>(level[*from++] & keep);
        }
    }
    for (LONG g = low / 8; g <= high / 8; ++g) {
        ULONGLONG x = 0;
        std::memcpy(&x, byPosition + 8 * g, 8);
        if (x == 0) {
            continue;
        }
        ULONGLONG t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
        x = x ^ t ^ (t << 7);
        t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
        x = x ^ t ^ (t << 14);
        t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
        x = x ^ t ^ (t << 28);
        for (int b = 0; b < 7; ++b) {
            if (keep & (1u << b)) {
                out->Planes[b][g] = static_cast<BYTE>(x >> (8 * b));
            }
        }
    }
}

inline void StoreWord(BYTE* at, DWORD word) {
    at[0] = static_cast<BYTE>(word >> 24);
    at[1] = static_cast<BYTE>(word >> 16);
    at[2] = static_cast<BYTE>(word >> 8);
    at[3] = static_cast<BYTE>(word);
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

void Account(PanelSet* set, int kind, const BYTE* bytes, DWORD n) {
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

// Page checks shared by the producers.
bool PageReady(CardPdev* pdev) {
    return pdev->Tables != nullptr && pdev->ColourBits != nullptr && pdev->BlackBits != nullptr &&
           pdev->ColourInfo.biWidth > 0 && pdev->ColourInfo.biHeight > 0;
}

// Lines gathered at once in landscape, where a line is a page column: the
// page is read row by row across this many columns instead of down one
// column at a time.
constexpr LONG kColumnBlock = 16;

// Runs one panel: one line per row in portrait, per column in landscape,
// each line's source values fetched by value(row, column).
template <typename Value>
BOOL ProducePanel(CardPdev* pdev, int kind, DWORD lineSize, int planes, Value value) {
    if (!PageReady(pdev)) {
        return FALSE;
    }
    const LONG width = pdev->ColourInfo.biWidth;
    const LONG height = pdev->ColourInfo.biHeight;
    const LONG count = LinePixelCount(pdev);
    const ULONG sourceBytes = static_cast<ULONG>(count > 0 ? count : 1) * kColumnBlock;
    auto* line = static_cast<BYTE*>(PoolAlloc(lineSize));
    auto* packed = static_cast<BYTE*>(PoolAlloc(CompressBound(lineSize)));
    auto* source = static_cast<BYTE*>(PoolAlloc(sourceBytes));
    BOOL ok = line != nullptr && packed != nullptr && source != nullptr;
    if (IsLandscape(pdev)) {
        // Columns, each read from the bottom row up.
        for (LONG l = 0; ok && l < width; l += kColumnBlock) {
            const LONG n = width - l < kColumnBlock ? width - l : kColumnBlock;
            for (LONG i = 0; i < count; ++i) {
                const LONG row = height - 1 - i;
                for (LONG c = 0; c < n; ++c) {
                    source[c * count + i] = value(row, l + c);
                }
            }
            for (LONG c = 0; ok && c < n; ++c) {
                ok = EncodePanelLine(pdev, kind, source + c * count, width, height, lineSize,
                                     planes, line, packed);
            }
        }
    } else {
        for (LONG l = 0; ok && l < height; ++l) {
            for (LONG i = 0; i < count; ++i) {
                source[i] = value(l, i);
            }
            ok = EncodePanelLine(pdev, kind, source, width, height, lineSize, planes, line, packed);
        }
    }
    PoolFree(source);
    PoolFree(packed);
    PoolFree(line);
    return ok;
}

DWORD LevelLineSize(CardPdev* pdev, int* planes) {
    if (IsLinearHead(pdev)) {
        *planes = kLinearLevelPlanes;
        return kLinearPlaneBytes * kLinearLevelPlanes;
    }
    *planes = kInterleavedLevelPlanes;
    return kInterleavedPlaneBytes * kInterleavedLevelPlanes;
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

void PackLineLinear(CardPdev* pdev, const BYTE* source, BYTE* line, int kind, int planes,
                    DWORD lineSize) {
    if (pdev->Tables == nullptr || !IsPanelKind(kind)) {
        return;
    }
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
    const LONG first = static_cast<LONG>(f - e + 1);
    const bool resin = kind == kPanelResin;
    const int firstBit = resin ? 0 : 1;
    const BYTE keep = PlaneBits(resin ? 0x01 : (KeptLevelBits(pdev) & 0x7E), planes, firstBit,
                                kLinearPlaneBytes, lineSize);
    const BYTE* level = LevelTable(pdev, kind);
    // Pixel i at position first + i, while the head has places.
    PositionPlanes split;
    SplitPlanes(source, LinePixelCount(pdev), level, keep, first, +1, &split);
    // Position j is bit j mod 32 of word j / 32; a plane per kept bit.
    for (int b = firstBit; b < 7; ++b) {
        if ((keep & (1u << b)) == 0) {
            continue;
        }
        BYTE* out = line + static_cast<DWORD>(b - firstBit) * kLinearPlaneBytes;
        const BYTE* bits = split.Planes[b];
        for (DWORD w = 0; w < kLinearPlaneBytes / 4; ++w) {
            out[4 * w] = bits[4 * w + 3];
            out[4 * w + 1] = bits[4 * w + 2];
            out[4 * w + 2] = bits[4 * w + 1];
            out[4 * w + 3] = bits[4 * w];
        }
    }
}

void PackLineInterleaved(CardPdev* pdev, const BYTE* source, BYTE* line, int kind, int planes,
                         DWORD lineSize) {
    ImagingTables* t = pdev->Tables;
    if (t == nullptr || !IsPanelKind(kind)) {
        return;
    }
    PrivateDevmode* s = Settings(pdev);
    // The head cannot start beyond this; the job's record says so from the
    // first line on, so every header of the job announces what is printed.
    if (s->HeadPositionAdjust > kInterleavedHeadAdjustMax) {
        s->HeadPositionAdjust = kInterleavedHeadAdjustMax;
    }
    const LONG d = s->HeadPositionAdjust + kInterleavedStart;
    const bool resin = kind == kPanelResin;
    const BYTE keep =
        PlaneBits(resin ? 0x01 : KeptLevelBits(pdev), planes, 0, kInterleavedPlaneBytes, lineSize);
    const BYTE* level = LevelTable(pdev, kind);
    // The line runs down from position d; pixels that would fall below
    // position 0 have no place on the head and are dropped.
    PositionPlanes split;
    SplitPlanes(source, LinePixelCount(pdev), level, keep, d, -1, &split);
    // The dot map's layout, sixteen positions at a time: each half of a
    // word takes the sixteen positions from its start on.
    const SHORT* even = t->WordEvenStart;
    const SHORT* odd = t->WordOddStart;
    for (int b = 0; b < 7; ++b) {
        if ((keep & (1u << b)) == 0) {
            continue;
        }
        BYTE* out = line + static_cast<DWORD>(b) * kInterleavedPlaneBytes;
        const BYTE* bits = split.Planes[b];
        for (int w = 0; w < kInterleavedWords; ++w) {
            DWORD word = 0;
            if (even[w] >= 0) {
                word = Spread16(bits + even[w] / 8);
            }
            if (odd[w] >= 0) {
                word |= Spread16(bits + odd[w] / 8) << 1;
            }
            StoreWord(out + 4 * w, word);
        }
    }
}

DWORD CompressLine(const BYTE* in, DWORD length, BYTE* out) {
    DWORD o = 0;
    DWORD literalStart = 0;
    DWORD literalCount = 0;
    auto flushLiterals = [&]() {
        if (literalCount == 0) {
            return;
        }
        out[o++] = static_cast<BYTE>(literalCount - 1);
        std::memcpy(out + o, in + literalStart, literalCount);
        o += literalCount;
        literalCount = 0;
    };
    DWORD i = 0;
    while (i < length) {
        const BYTE b = in[i];
        if (i + 2 < length && in[i + 1] == b && in[i + 2] == b) {
            flushLiterals();
            DWORD end = i + 3;
            while (end < length && in[end] == b) {
                ++end;
            }
            // Full blocks of 129 while the run goes on, then what is left
            // (a count of 1 is the header 0x00, as a one-byte literal).
            DWORD count = end - i;
            while (count > 129) {
                out[o++] = 0x80;
                out[o++] = b;
                count -= 129;
            }
            out[o++] = static_cast<BYTE>((257 - count) & 0xFF);
            out[o++] = b;
            i = end;
            continue;
        }
        if (literalCount == 128) {
            flushLiterals();
        }
        if (literalCount == 0) {
            literalStart = i;
        }
        ++literalCount;
        ++i;
    }
    flushLiterals();
    return o;
}

BOOL EncodePanelLine(CardPdev* pdev, int kind, const BYTE* source, LONG width, LONG height,
                     DWORD lineSize, int planes, BYTE* line, BYTE* compressed) {
    ImagingTables* t = pdev->Tables;
    if (t == nullptr || !IsPanelKind(kind)) {
        return FALSE;
    }
    PanelSet* set = &pdev->Panels;
    if (set->Data == nullptr) {
        // The first line sizes the buffer for four panels of its own size.
        const LONG lines = IsLandscape(pdev) ? width : height;
        const ULONGLONG bytes =
            static_cast<ULONGLONG>(lineSize) * static_cast<ULONGLONG>(lines > 0 ? lines : 0) * 4;
        if (bytes == 0 || bytes > 0xFFFFFFFFull) {
            return FALSE;
        }
        set->Data = static_cast<BYTE*>(PoolAlloc(static_cast<ULONG>(bytes)));
        if (set->Data == nullptr) {
            return FALSE;
        }
        t->PanelCapacity = static_cast<DWORD>(bytes);
    }
    std::memset(line, 0, lineSize);
    if (IsLinearHead(pdev)) {
        PackLineLinear(pdev, source, line, kind, planes, lineSize);
    } else {
        PackLineInterleaved(pdev, source, line, kind, planes, lineSize);
    }
    const BYTE* stored = line;
    DWORD n = lineSize;
    if (Settings(pdev)->KkkOn != 0) {
        n = CompressLine(line, lineSize, compressed);
        stored = compressed;
    }
    // A buffer that would overflow is refused, never written past.
    if (set->Used > t->PanelCapacity || n > t->PanelCapacity - set->Used) {
        return FALSE;
    }
    std::memcpy(set->Data + set->Used, stored, n);
    set->Used += n;
    Account(set, kind, stored, n);
    return TRUE;
}

BOOL ProduceColourPanel(CardPdev* pdev, int kind) {
    if (kind < kPanelYellow || kind > kPanelCyan) {
        return FALSE;
    }
    int planes = 0;
    const DWORD lineSize = LevelLineSize(pdev, &planes);
    const BYTE* bits = pdev->ColourBits;
    const LONG stride = BitmapStride(pdev->ColourInfo.biWidth, 24);
    return ProducePanel(pdev, kind, lineSize, planes, [bits, stride, kind](LONG row, LONG col) {
        return bits[static_cast<ptrdiff_t>(row) * stride + col * 3 + kind];
    });
}

BOOL ProduceDiffusionBlackPanel(CardPdev* pdev) {
    int planes = 0;
    const DWORD lineSize = LevelLineSize(pdev, &planes);
    const BYTE* bits = pdev->ColourBits;
    const LONG stride = BitmapStride(pdev->ColourInfo.biWidth, 24);
    return ProducePanel(pdev, kPanelDiffusion, lineSize, planes,
                        [bits, stride](LONG row, LONG col) {
                            const BYTE* p = bits + static_cast<ptrdiff_t>(row) * stride + col * 3;
                            const int lum = (p[1] * 59 + p[2] * 30 + p[0] * 11) / 100;
                            return static_cast<BYTE>(lum ^ 0xFF);
                        });
}

BOOL ProduceResinPanel(CardPdev* pdev) {
    const DWORD lineSize = IsLinearHead(pdev) ? kLinearPlaneBytes : kInterleavedPlaneBytes;
    const BYTE* bits = pdev->BlackBits;
    const LONG stride = BitmapStride(pdev->ColourInfo.biWidth, 1);
    return ProducePanel(pdev, kPanelResin, lineSize, 1, [bits, stride](LONG row, LONG col) {
        const BYTE byte = bits[static_cast<ptrdiff_t>(row) * stride + (col >> 3)];
        return static_cast<BYTE>((byte & (0x80u >> (col & 7))) != 0 ? 0x00 : 0xFF);
    });
}
