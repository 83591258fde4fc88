// Intensity and contrast tables and the channel table routine. The
// arithmetic is done in double precision and truncated exactly as the
// printed cards have always been made, so that a setting gives the same
// colours on every version of the driver.
#include "common/colour_tables.h"

#include <cmath>
#include <cstring>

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

void ConvertRow(BYTE* row, LONG bytes, WORD bitCount, const BYTE* tr, const BYTE* tg,
                const BYTE* tb) {
    if (bitCount == 8) {
        for (LONG i = 0; i < bytes; ++i) {
            row[i] = tr[row[i]];
        }
        return;
    }
    for (LONG i = 0; i + 2 < bytes; i += 3) {
        row[i] = tb[row[i]];
        row[i + 1] = tg[row[i + 1]];
        row[i + 2] = tr[row[i + 2]];
    }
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
    LONG columns = src.Right - src.Left + 1;
    LONG rows = src.Bottom - src.Top + 1;
    if (dst.Right - dst.Left + 1 < columns) {
        columns = dst.Right - dst.Left + 1;
    }
    if (dst.Bottom - dst.Top + 1 < rows) {
        rows = dst.Bottom - dst.Top + 1;
    }
    const LONG pixelBytes = bitCount / 8;
    const LONG rowBytes = columns * pixelBytes;
    if (memory == nullptr || memory->Allocate == nullptr) {
        return kTablesNoMemory;
    }
    auto* buffer = static_cast<BYTE*>(memory->Allocate(static_cast<ULONG>(rowBytes)));
    if (buffer == nullptr) {
        return kTablesNoMemory;
    }
    // View row `top` is the stored row counted from the end; each next view
    // row lies one stored row nearer the start.
    LONG srcRow = src.Header->biHeight - 1 - src.Top;
    LONG dstRow = dst.Header->biHeight - 1 - dst.Top;
    for (LONG r = 0; r < rows; ++r, --srcRow, --dstRow) {
        const BYTE* from = src.Bits + static_cast<ptrdiff_t>(srcRow) * src.Stride +
                           static_cast<ptrdiff_t>(src.Left) * pixelBytes;
        BYTE* to = dst.Bits + static_cast<ptrdiff_t>(dstRow) * dst.Stride +
                   static_cast<ptrdiff_t>(dst.Left) * pixelBytes;
        std::memcpy(buffer, from, static_cast<size_t>(rowBytes));
        ConvertRow(buffer, rowBytes, bitCount, tr, tg, tb);
        std::memcpy(to, buffer, static_cast<size_t>(rowBytes));
    }
    memory->Release(buffer);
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
