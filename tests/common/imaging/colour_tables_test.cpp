// Intensity and contrast tables and the channel table routine.
#include "common/colour_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Picks out a few entries so that a failure prints one short list. The indexes are not checked and
// must lie between 0 and 255.
std::vector<int> Entries(const BYTE* table, std::initializer_list<int> indexes) {
    std::vector<int> out;
    for (int i : indexes) {
        out.push_back(table[i]);
    }
    return out;
}

// At 50 an entry lies halfway between its index and 255, with the fraction dropped: index 0 gives
// 127.5, stored as 127, and 250 gives 252.5, stored as 252. At -50 it is half the index with
// fractions rounded up, so 1 gives 1 and 255 gives 128. In the listed entries the two tables
// mirror each other.
TEST(IntensityTable, WorkedValues) {
    BYTE t[256];
    BuildIntensityTable(50, t);
    EXPECT_EQ(Entries(t, {0, 1, 2, 3, 4}), (std::vector<int>{127, 128, 128, 129, 129}));
    EXPECT_EQ(Entries(t, {250, 251, 252, 253, 254, 255}),
              (std::vector<int>{252, 253, 253, 254, 254, 255}));
    BuildIntensityTable(-50, t);
    EXPECT_EQ(Entries(t, {0, 1, 2, 3, 4}), (std::vector<int>{0, 1, 1, 2, 2}));
    EXPECT_EQ(Entries(t, {250, 251, 252, 253, 254, 255}),
              (std::vector<int>{125, 126, 126, 127, 127, 128}));
}

TEST(IntensityTable, EndsAndNeutral) {
    struct Row {
        const char* Name;
        SHORT V;
        // A table entry is never negative, so -1 is free to mean that each entry equals its own
        // index.
        int Expected; // -1: identity
    };
    const Row rows[] = {{"zero-is-identity", 0, -1},
                        {"100-is-white", 100, 255},
                        {"-100-is-black", -100, 0},
                        {"above-range-as-100", 3000, 255},
                        {"below-range-as--100", -3000, 0}};
    for (const Row& row : rows) {
        BYTE t[256];
        BuildIntensityTable(row.V, t);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(t[i], row.Expected < 0 ? i : row.Expected) << row.Name << " i=" << i;
        }
    }
}

// The neutral setting is -1, not 0, unlike the intensity table, where 0 is neutral. Positive
// settings push 120 up to 185 and negative ones pull it down to 20, while black stays at 0.
TEST(ContrastTable, WorkedValues) {
    BYTE t[256];
    BuildContrastTable(-1, t);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(t[i], i) << "contrast -1 is the identity, i=" << i;
    }
    BuildContrastTable(0, t);
    int differing = 0;
    for (int i = 0; i < 256; ++i) {
        differing += t[i] != i;
    }
    EXPECT_GT(differing, 0) << "contrast 0 is not the identity";
    BuildContrastTable(50, t);
    EXPECT_EQ(t[120], 185);
    EXPECT_EQ(t[0], 0);
    BuildContrastTable(-50, t);
    EXPECT_EQ(t[120], 20);
}

TEST(ContrastTable, EveryValueInRange) {
    // Settings far outside the sliders' range would divide by zero or take
    // roots of negative powers; they are taken as the range's ends.
    for (int v : {-32768, -101, -100, 100, 101, 32767}) {
        BYTE t[256];
        BYTE end[256];
        BuildContrastTable(static_cast<SHORT>(v), t);
        // Values beyond the range must give the same table as the nearest end, so -101 is compared
        // with -100 and 32767 with 100. For the ends themselves only the check on entry 0 adds
        // anything.
        BuildContrastTable(v < 0 ? -100 : 100, end);
        EXPECT_EQ(std::memcmp(t, end, 256), 0) << "v=" << v;
        EXPECT_EQ(t[0], 0) << "v=" << v;
    }
}

// A bitmap with its header, for the table routine.
struct Bitmap {
    BITMAPINFOHEADER Header{};
    std::vector<BYTE> Bits;
    Bitmap(LONG w, LONG h, WORD bpp) {
        Header.biSize = 40;
        Header.biWidth = w;
        Header.biHeight = h;
        Header.biPlanes = 1;
        Header.biBitCount = bpp;
        // Sized by the stride, so the padding at the end of each row is included and the tests can
        // see whether it was written to.
        Bits.resize(static_cast<size_t>(BitmapStride(w, bpp)) * h);
        for (size_t i = 0; i < Bits.size(); ++i) {
            // Neighbouring bytes differ, and no value repeats within 256 bytes because 7 is odd.
            // Byte 0 holds 3, byte 36 holds 255, and byte 37 wraps round to 6.
            Bits[i] = static_cast<BYTE>(i * 7 + 3);
        }
        Header.biSizeImage = static_cast<DWORD>(Bits.size());
    }
};

// The number of blocks currently held, not a total. It must be back at 0 after a call, whether
// that call succeeded or was refused.
int g_allocations = 0;
// Shared by the tests in this file, so a test that sets it has to clear it again.
bool g_fail = false;
void* TestAllocate(ULONG bytes) {
    if (g_fail) {
        return nullptr;
    }
    // Counted only when memory is really requested, so a simulated failure leaves the balance at
    // 0.
    ++g_allocations;
    return std::calloc(1, bytes);
}
void TestRelease(void* p) {
    // Counts down for a null pointer too, so releasing a block that was never obtained shows up as
    // -1.
    --g_allocations;
    std::free(p);
}
const ScratchMemory kTestMemory = {TestAllocate, TestRelease};

// Gives each channel a different table, so that exchanged channels are noticed: 100 becomes 155
// through red, 50 through green and 107 through blue.
struct Tables {
    BYTE R[256], G[256], B[256];
    Tables() {
        for (int i = 0; i < 256; ++i) {
            R[i] = static_cast<BYTE>(255 - i);
            G[i] = static_cast<BYTE>(i / 2);
            B[i] = static_cast<BYTE>(i ^ 0x0F);
        }
    }
};

TEST(ChannelTables, Pixels24BitThroughTheirOwnTables) {
    Bitmap bm(5, 3, 24);
    const std::vector<BYTE> before = bm.Bits;
    Tables t;
    BitmapView view;
    MakeWholeBitmapView(&bm.Header, bm.Bits.data(), &view);
    // The same view is passed twice, so the bitmap is changed in place. The expected bytes
    // therefore have to come from the copy made before the call.
    ASSERT_EQ(ApplyChannelTables(t.R, t.G, t.B, &view, &view, &kTestMemory), 0);
    const LONG stride = BitmapStride(5, 24);
    for (LONG y = 0; y < 3; ++y) {
        for (LONG i = 0; i < stride; ++i) {
            const size_t at = static_cast<size_t>(y * stride + i);
            const BYTE old = before[at];
            // Five pixels take 15 bytes and the stride is 16, so byte 15 is padding and must stay.
            // Within a pixel the order is blue, green, red.
            const BYTE expected =
                i >= 15 ? old : (i % 3 == 0 ? t.B[old] : (i % 3 == 1 ? t.G[old] : t.R[old]));
            ASSERT_EQ(bm.Bits[at], expected) << "row " << y << " byte " << i;
        }
    }
    EXPECT_EQ(g_allocations, 0);
}

TEST(ChannelTables, EightBitThroughRedOnly) {
    Bitmap bm(6, 2, 8);
    const std::vector<BYTE> before = bm.Bits;
    Tables t;
    BitmapView view;
    MakeWholeBitmapView(&bm.Header, bm.Bits.data(), &view);
    ASSERT_EQ(ApplyChannelTables(t.R, t.G, t.B, &view, &view, &kTestMemory), 0);
    for (size_t i = 0; i < bm.Bits.size(); ++i) {
        // Six pixels are padded to a stride of 8, so bytes 6 and 7 of each row keep their old
        // values.
        ASSERT_EQ(bm.Bits[i], (i % 8) < 6 ? t.R[before[i]] : before[i]) << "byte " << i;
    }
}

TEST(ChannelTables, SubRectangleCountsRowsFromTheBottom) {
    Bitmap bm(4, 4, 24);
    const std::vector<BYTE> before = bm.Bits;
    Tables t;
    BitmapView view;
    MakeWholeBitmapView(&bm.Header, bm.Bits.data(), &view);
    // View rows 0..1 are the last two stored rows; reversed edges are put
    // in order.
    view.Left = 2;
    view.Right = 1;
    view.Top = 1;
    view.Bottom = 0;
    ASSERT_EQ(ApplyChannelTables(t.R, t.G, t.B, &view, &view, &kTestMemory), 0);
    const LONG stride = BitmapStride(4, 24);
    for (LONG y = 0; y < 4; ++y) {
        for (LONG x = 0; x < 4; ++x) {
            // The edges are inclusive: once put in order, 1 to 2 covers two columns. The bitmap is
            // stored bottom row first, so view row 0 is stored row 3 and view row 1 is stored row
            // 2.
            const bool inside = y >= 2 && x >= 1 && x <= 2;
            const size_t at = static_cast<size_t>(y * stride + x * 3);
            ASSERT_EQ(bm.Bits[at], inside ? t.B[before[at]] : before[at]) << x << "," << y;
        }
    }
}

TEST(ChannelTables, RefusedViewsLeaveTheBitmap) {
    struct Row {
        const char* Name;
        WORD Bpp;
        // Breaks one thing in an otherwise valid pair. The limits are tight: the last valid column
        // is 3 and the last valid row is 2, and four 24-bit pixels need a stride of 12, so 4, 3
        // and 11 each miss by one.
        void (*Spoil)(Bitmap&, BitmapView&);
        LONG Code;
    };
    const Row rows[] = {
        {"no-bits", 24, [](Bitmap&, BitmapView& v) { v.Bits = nullptr; }, kTablesBadView},
        {"no-header", 24, [](Bitmap&, BitmapView& v) { v.Header = nullptr; }, kTablesBadView},
        {"right-beyond-width", 24, [](Bitmap&, BitmapView& v) { v.Right = 4; }, kTablesBadView},
        {"bottom-beyond-height", 24, [](Bitmap&, BitmapView& v) { v.Bottom = 3; }, kTablesBadView},
        {"negative-left", 24, [](Bitmap&, BitmapView& v) { v.Left = -1; }, kTablesBadView},
        {"stride-too-small", 24, [](Bitmap&, BitmapView& v) { v.Stride = 11; }, kTablesBadView},
        {"compressed", 24, [](Bitmap& b, BitmapView&) { b.Header.biCompression = BI_RLE8; },
         kTablesCompressed},
        {"one-bit", 1, [](Bitmap&, BitmapView&) {}, kTablesBadDepth},
        {"four-bit", 4, [](Bitmap&, BitmapView&) {}, kTablesBadDepth},
        {"no-memory", 24, [](Bitmap&, BitmapView&) { g_fail = true; }, kTablesNoMemory},
    };
    for (const Row& row : rows) {
        Bitmap bm(4, 3, row.Bpp);
        const std::vector<BYTE> before = bm.Bits;
        BitmapView view;
        MakeWholeBitmapView(&bm.Header, bm.Bits.data(), &view);
        // Has to come after the view is made, since making it would overwrite the broken fields.
        row.Spoil(bm, view);
        Tables t;
        EXPECT_EQ(ApplyChannelTables(t.R, t.G, t.B, &view, &view, &kTestMemory), row.Code)
            << row.Name;
        // Cleared straight after the call, or later allocations in this file would fail as well.
        g_fail = false;
        EXPECT_EQ(bm.Bits, before) << row.Name;
        EXPECT_EQ(g_allocations, 0) << row.Name;
    }
}

// Each bitmap has a depth the routine accepts on its own, so the refusal can only come from the
// difference between them.
TEST(ChannelTables, UnequalDepthsRefused) {
    Bitmap a(4, 3, 24);
    Bitmap b(4, 3, 8);
    const std::vector<BYTE> before = b.Bits;
    BitmapView va, vb;
    MakeWholeBitmapView(&a.Header, a.Bits.data(), &va);
    MakeWholeBitmapView(&b.Header, b.Bits.data(), &vb);
    Tables t;
    EXPECT_EQ(ApplyChannelTables(t.R, t.G, t.B, &va, &vb, &kTestMemory), kTablesBadDepth);
    EXPECT_EQ(b.Bits, before);
}

TEST(ChannelTables, IntensityAndContrastOnAWholeBitmap) {
    Bitmap bm(3, 2, 24);
    // The settings are given as red, green, blue, while a pixel stores blue first. Full red
    // intensity therefore shows at byte 2 of each pixel, and the lowest green at byte 1.
    ASSERT_EQ(ApplyIntensity(100, -100, 0, &bm.Header, bm.Bits.data(), &kTestMemory), 0);
    const LONG stride = BitmapStride(3, 24);
    for (LONG y = 0; y < 2; ++y) {
        for (LONG x = 0; x < 3; ++x) {
            const BYTE* p = bm.Bits.data() + y * stride + x * 3;
            EXPECT_EQ(p[2], 255) << "red";
            EXPECT_EQ(p[1], 0) << "green";
        }
    }
    Bitmap c(3, 2, 24);
    const std::vector<BYTE> before = c.Bits;
    // Uses -1 because a contrast of 0 would alter the pixels. The comparison covers the whole
    // buffer, row padding included.
    ASSERT_EQ(ApplyContrast(-1, -1, -1, &c.Header, c.Bits.data(), &kTestMemory), 0);
    EXPECT_EQ(c.Bits, before) << "contrast -1 changes nothing";
}

} // namespace
