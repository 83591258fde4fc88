// The channel table routine between two different bitmaps: reversed
// edges, a destination smaller than the source area, rows counted from the
// bottom, and only the processed rectangle of the destination changed.
#include "common/colour_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace zephra::test {
namespace {

// The test runs the channel table routine from one bitmap into another and compares the whole
// destination with a copy changed by plain loops, so a byte written outside the rectangle shows
// up. Both bitmaps hold random bytes, and each is passed as a view that carries its own rectangle.
// The routine gets its working memory through the allocate and release pair defined here, which
// rests on the C heap and hands out zeroed blocks.
void* Allocate(ULONG bytes) {
    return std::calloc(1, bytes);
}
void Release(void* block) {
    std::free(block);
}
const ScratchMemory kHeap = {Allocate, Release};

struct Bitmap {
    BITMAPINFOHEADER Header{};
    std::vector<BYTE> Bits;
    Bitmap(LONG w, LONG h, WORD bpp) {
        Header.biSize = 40;
        Header.biWidth = w;
        Header.biHeight = h;
        Header.biPlanes = 1;
        Header.biBitCount = bpp;
        Bits.resize(static_cast<size_t>(BitmapStride(w, bpp) * h));
    }
    // The edges are set after the whole-bitmap view is made, so that they replace its own. They
    // are inclusive and may come in reverse order. The view refers to this object's pixels, so the
    // bitmap must outlive it.
    BitmapView View(LONG left, LONG top, LONG right, LONG bottom) {
        BitmapView v;
        MakeWholeBitmapView(&Header, Bits.data(), &v);
        v.Left = left;
        v.Top = top;
        v.Right = right;
        v.Bottom = bottom;
        return v;
    }
};

TEST(ModelChannelTables, SourceIntoASmallerDestination) {
    struct Row {
        const char* Name;
        WORD Bpp;
        LONG SrcW, SrcH, L, T, R, B; // source view, edges as given
        LONG DstW, DstH, DL, DT, DR, DB;
    };
    // The first row reads columns 1 to 6 and rows 1 to 5, an area of 6 by 5, into one of 3 by 3,
    // so 3 by 3 pixels change. In the second the source is the smaller, 3 by 2 into 6 by 6, and
    // the rest of the destination rectangle must stay as it was.
    const Row rows[] = {
        {"24-reversed-edges-smaller-dest", 24, 9, 7, 6, 5, 1, 1, 5, 6, 0, 3, 2, 1},
        {"24-dest-larger", 24, 5, 4, 0, 0, 2, 1, 9, 8, 3, 2, 8, 7},
        {"8-bit-red-table", 8, 11, 6, 2, 0, 9, 5, 7, 7, 6, 6, 1, 2},
    };
    BYTE tr[256], tg[256], tb[256];
    for (int i = 0; i < 256; ++i) {
        // The three tables differ, so a value sent through the wrong channel's table shows.
        tr[i] = static_cast<BYTE>(255 - i);
        tg[i] = static_cast<BYTE>(i / 2);
        tb[i] = static_cast<BYTE>(i ^ 0x5A);
    }
    for (const Row& row : rows) {
        Bitmap src(row.SrcW, row.SrcH, row.Bpp);
        Bitmap dst(row.DstW, row.DstH, row.Bpp);
        std::mt19937 rng(row.Bpp + static_cast<unsigned>(row.SrcW));
        for (BYTE& b : src.Bits) {
            b = static_cast<BYTE>(rng());
        }
        for (BYTE& b : dst.Bits) {
            b = static_cast<BYTE>(rng());
        }
        // The model: edges put in order, the area limited to the
        // destination's, view row k is stored row height - 1 - k.
        const LONG l = std::min(row.L, row.R), r = std::max(row.L, row.R);
        const LONG t = std::min(row.T, row.B), b = std::max(row.T, row.B);
        const LONG dl = std::min(row.DL, row.DR), dr = std::max(row.DL, row.DR);
        const LONG dt = std::min(row.DT, row.DB), db = std::max(row.DT, row.DB);
        const LONG cols = std::min(r - l + 1, dr - dl + 1);
        const LONG rowsN = std::min(b - t + 1, db - dt + 1);
        const LONG px = row.Bpp / 8;
        const LONG ss = BitmapStride(row.SrcW, row.Bpp), ds = BitmapStride(row.DstW, row.Bpp);
        std::vector<BYTE> expected = dst.Bits;
        for (LONG k = 0; k < rowsN; ++k) {
            // View rows count from the top but are stored from the bottom. In the first row of the
            // table, k = 0 reads stored row 7 - 1 - 1 = 5 and writes stored row 6 - 1 - 1 = 4.
            const BYTE* from = src.Bits.data() + (row.SrcH - 1 - t - k) * ss + l * px;
            BYTE* to = expected.data() + (row.DstH - 1 - dt - k) * ds + dl * px;
            for (LONG c = 0; c < cols * px; ++c) {
                const BYTE v = from[c];
                // Both pointers start on a pixel boundary, so c % 3 names the channel in stored
                // order: blue, green, red. An 8-bit bitmap uses the red table alone.
                to[c] = row.Bpp == 8 ? tr[v] : c % 3 == 0 ? tb[v] : c % 3 == 1 ? tg[v] : tr[v];
            }
        }
        const std::vector<BYTE> srcBefore = src.Bits;
        const BitmapView sv = src.View(row.L, row.T, row.R, row.B);
        const BitmapView dv = dst.View(row.DL, row.DT, row.DR, row.DB);
        EXPECT_EQ(ApplyChannelTables(tr, tg, tb, &sv, &dv, &kHeap), kTablesOk) << row.Name;
        EXPECT_EQ(dst.Bits, expected) << row.Name;
        EXPECT_EQ(src.Bits, srcBefore) << row.Name << ": the source is only read";
    }
}

} // namespace
} // namespace zephra::test
