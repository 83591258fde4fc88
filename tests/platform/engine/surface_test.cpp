// Engine surfaces: creation in every format, row padding, orientation,
// association with a device and its hooks, locking, deletion, and the clean
// failure of every drawing service on NULL or bad arguments.
#include "bitmap.h"
#include "platform/engine/device.h"
#include "platform/engine/objects.h"
#include "platform/engine/surface.h"
#include "win_error.h"

#include <gtest/gtest.h>

using namespace zephra::engine;
using zephra::engine::testing::Bitmap;

namespace {

// One bitmap to create and the row length it must come out with. The expected stride is written as
// a literal, not computed, so the test does not repeat the engine's own arithmetic.
struct FormatCase {
    const char* Name;
    ULONG Format;
    LONG Cx;
    // Counted in bytes, not pixels; 0 leaves the row length to be worked out from Cx and the
    // format.
    LONG Width; // asked row width
    LONG Stride;
};

TEST(Surface, BitmapRowsArePaddedToFourBytesInEveryFormat) {
    // Bits are rounded up to whole bytes, then to a multiple of four. Five 24bpp pixels take 15
    // bytes and get 16, four take exactly 12 and get no padding, and 33 1bpp pixels take 5 bytes
    // and get 8. An asked width is rounded the same way, so 21 becomes 24 although five 8bpp
    // pixels would fit in 8.
    const FormatCase cases[] = {
        {"1bpp-5", BMF_1BPP, 5, 0, 4},
        {"1bpp-33", BMF_1BPP, 33, 0, 8},
        {"4bpp-9", BMF_4BPP, 9, 0, 8},
        {"8bpp-5", BMF_8BPP, 5, 0, 8},
        {"16bpp-3", BMF_16BPP, 3, 0, 8},
        {"24bpp-5", BMF_24BPP, 5, 0, 16},
        {"24bpp-4", BMF_24BPP, 4, 0, 12},
        {"32bpp-3", BMF_32BPP, 3, 0, 12},
        {"24bpp-asked-15", BMF_24BPP, 5, 15, 16},
        {"8bpp-asked-wider", BMF_8BPP, 5, 21, 24},
    };
    // Taken before the loop so that the later checks compare differences and do not depend on
    // surfaces that other code holds.
    const size_t before = LiveSurfaceCount();
    for (const auto& c : cases) {
        // The bitmap lives for one pass of the loop. Its surface has to be gone before the next
        // pass, or the count of before + 1 below would fail from the second case on.
        Bitmap b(c.Cx, 3, c.Format, BMF_TOPDOWN, c.Width);
        SCOPED_TRACE(c.Name);
        ASSERT_NE(b.so(), nullptr);
        EXPECT_EQ(b.so()->lDelta, c.Stride) << "field lDelta";
        EXPECT_EQ(b.so()->cjBits, static_cast<ULONG>(c.Stride * 3)) << "field cjBits";
        EXPECT_EQ(b.so()->pvScan0, b.so()->pvBits) << "top-down scan 0";
        EXPECT_EQ(b.so()->iBitmapFormat, c.Format);
        EXPECT_EQ(b.so()->iType, STYPE_BITMAP);
        EXPECT_EQ(b.so()->fjBitmap & BMF_TOPDOWN, BMF_TOPDOWN);
        EXPECT_EQ(b.so()->sizlBitmap.cx, c.Cx);
        const auto* bits = static_cast<const uint8_t*>(b.so()->pvBits);
        // The loop runs over cjBits, so the padding at the end of each row must be zero as well as
        // the pixels.
        for (ULONG i = 0; i < b.so()->cjBits; ++i) {
            ASSERT_EQ(bits[i], 0) << "byte " << i << " not zero-filled";
        }
        EXPECT_EQ(LiveSurfaceCount(), before + 1);
    }
    EXPECT_EQ(LiveSurfaceCount(), before);
}

TEST(Surface, BottomUpBitmapStartsAtItsLastRow) {
    Bitmap b(10, 4, BMF_8BPP, 0);
    ASSERT_NE(b.so(), nullptr);
    // Ten 8bpp pixels take 10 bytes, padded to 12. The sign is negative because each following row
    // lies lower in memory.
    EXPECT_EQ(b.so()->lDelta, -12);
    // Scan 0 sits three rows of 12 bytes past the start of the bits, at 36. Adding lDelta three
    // times from there reaches pvBits, which is row 3.
    EXPECT_EQ(static_cast<uint8_t*>(b.so()->pvScan0), static_cast<uint8_t*>(b.so()->pvBits) + 36);
    // Row 0 is the last row in memory.
    b.Set(0, 0, 0x5A);
    EXPECT_EQ(static_cast<uint8_t*>(b.so()->pvBits)[36], 0x5A);
}

TEST(Surface, BadBitmapArgumentsFailWithInvalidParameter) {
    struct Bad {
        const char* Name;
        SIZEL Size;
        LONG Width;
        ULONG Format;
    } cases[] = {
        {"zero width", {0, 4}, 0, BMF_24BPP},   {"negative height", {4, -1}, 0, BMF_24BPP},
        {"negative row", {4, 4}, -8, BMF_8BPP}, {"unknown format", {4, 4}, 0, 99},
        {"rle format", {4, 4}, 0, BMF_8RLE},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so an error code left by the case before cannot satisfy the check
        // below.
        EngSetLastError(0);
        EXPECT_EQ(EngCreateBitmap(c.Size, c.Width, c.Format, BMF_TOPDOWN, nullptr), nullptr)
            << c.Name;
        EXPECT_EQ(EngGetLastError(), static_cast<ULONG>(ERROR_INVALID_PARAMETER)) << c.Name;
    }
    EngSetLastError(0);
    // Each value is acceptable by itself, but the rows are 4 MiB and there are 1,048,576 of them,
    // 2^42 bytes in all. That is far beyond a 32-bit byte count, whose low 32 bits would be zero
    // here, so the size must be refused and not cut short. The error differs from the one for
    // malformed arguments.
    EXPECT_EQ(EngCreateBitmap(SIZEL{1 << 20, 1 << 20}, 0, BMF_32BPP, 0, nullptr), nullptr);
    EXPECT_EQ(EngGetLastError(), static_cast<ULONG>(ERROR_NOT_ENOUGH_MEMORY));
    // Caller memory must hold a row.
    uint8_t mem[64];
    // Eight 24bpp pixels need 24 bytes and the caller offers rows of 10. The array could hold two
    // full rows, so the row width is the only thing wrong.
    EXPECT_EQ(EngCreateBitmap(SIZEL{8, 2}, 10, BMF_24BPP, BMF_TOPDOWN, mem), nullptr);
}

TEST(Surface, CallerMemoryIsUsedAsGiven) {
    // Two 24bpp pixels take 6 bytes, padded to 8, for two rows. The array is declared first and
    // outlives the surface that points into it.
    alignas(4) uint8_t mem[2 * 8] = {};
    HBITMAP h = EngCreateBitmap(SIZEL{2, 2}, 8, BMF_24BPP, BMF_TOPDOWN, mem);
    ASSERT_NE(h, nullptr);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(h));
    ASSERT_NE(so, nullptr);
    // The same address, not a copy: this is what lets the test read the drawn pixels straight from
    // the array.
    EXPECT_EQ(so->pvBits, mem);
    EXPECT_EQ(so->lDelta, 8);
    RECTL all{0, 0, 2, 2};
    EXPECT_TRUE(EngEraseSurface(so, &all, 0x123456));
    // Row 1 begins at byte 8 and pixel 1 three bytes later, at 11. The colour 0x123456 is stored
    // low byte first, so byte 11 holds 0x56 and byte 13 holds 0x12.
    EXPECT_EQ(mem[8 + 3], 0x56); // pixel (1, 1): blue byte first
    EXPECT_EQ(mem[8 + 5], 0x12);
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(h)));
}

TEST(Surface, DeviceSurfaceIsBackedByBitsAndTakesTheDevicesRecord) {
    int driverRecord = 0;
    EngineDevice dev{kEngineDeviceMagic, u"", u"", nullptr};
    // The address serves only as a recognisable value, to be compared with dhpdev after the
    // association.
    dev.Pdev = reinterpret_cast<DHPDEV>(&driverRecord);
    HSURF hs = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(&dev), SIZEL{7, 3}, BMF_24BPP);
    ASSERT_NE(hs, nullptr);
    // The association comes before the lock, and the checks below expect the surface to carry the
    // device's handle, its driver record and the hook flags.
    EXPECT_TRUE(EngAssociateSurface(hs, HdevOf(&dev), 0x5FB));
    SURFOBJ* so = EngLockSurface(hs);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->iType, STYPE_DEVICE);
    EXPECT_EQ(so->dhpdev, reinterpret_cast<DHPDEV>(&driverRecord));
    EXPECT_EQ(so->hdev, HdevOf(&dev));
    EXPECT_NE(so->pvBits, nullptr);
    EXPECT_EQ(so->lDelta, 24);
    // The hook flags are read from the engine's own record of the surface, found by its handle,
    // and not through the SURFOBJ.
    EXPECT_EQ(FindSurface(hs)->Hooks, 0x5FBu);
    // The engine's services draw into a device surface's bits.
    EXPECT_TRUE(EngEraseSurface(so, nullptr, 0xFFFFFF));
    // Byte 20 is the last byte of the seventh pixel in row 0, just before the three padding bytes
    // of the 24-byte row. The null rectangle given to the erase therefore has to cover the full
    // width.
    EXPECT_EQ(static_cast<uint8_t*>(so->pvBits)[3 * 7 - 1], 0xFF);
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(hs));
}

TEST(Surface, BadHandlesFailCleanly) {
    EngineDevice dev{kEngineDeviceMagic, u"", u"", nullptr};
    int notASurface = 0;
    EXPECT_EQ(EngLockSurface(nullptr), nullptr);
    // A non-null address that no create call returned, so a test for null alone would not catch
    // it.
    EXPECT_EQ(EngLockSurface(reinterpret_cast<HSURF>(&notASurface)), nullptr);
    EXPECT_FALSE(EngAssociateSurface(nullptr, HdevOf(&dev), 0));
    // A good surface, so that the two refusals below can only come from the device argument.
    Bitmap b(4, 4, BMF_1BPP);
    EXPECT_FALSE(EngAssociateSurface(b.handle(), nullptr, 0));
    // Built like a working device except for the magic number, which is what marks it as unusable.
    EngineDevice dead{0, u"", u"", nullptr};
    EXPECT_FALSE(EngAssociateSurface(b.handle(), HdevOf(&dead), 0));
}

TEST(Surface, DeletingTwiceIsCaught) {
    HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8BPP, 0, nullptr));
    ASSERT_TRUE(EngDeleteSurface(h));
#ifdef NDEBUG
    // With NDEBUG defined the second deletion returns FALSE and sets an error code; in other
    // builds it ends the process with a message. EXPECT_DEATH runs the call in a child process, so
    // the test program itself goes on.
    EXPECT_FALSE(EngDeleteSurface(h));
    EXPECT_EQ(EngGetLastError(), static_cast<ULONG>(ERROR_INVALID_HANDLE));
#else
    EXPECT_DEATH(EngDeleteSurface(h), "deleted twice");
#endif
}

// Every drawing service refuses a NULL target and other unusable input
// with FALSE, and leaves the target as it was.
TEST(Surface, DrawingServicesRefuseNullAndBadArguments) {
    Bitmap b(8, 8, BMF_24BPP);
    // A colour unlike the black brush used below, so that a stray fill would show in the final
    // count.
    b.Fill(0x010203);
    SURFOBJ* so = b.so();
    RECTL r{0, 0, 8, 8};
    // Left is 6 and right is 2, so the rectangle is reversed and not merely empty.
    RECTL backwards{6, 0, 2, 8};
    POINTL p0{0, 0};
    BRUSHOBJ black{0, nullptr, 0};
    // The colour 0xFFFFFFFF marks a brush that is not solid, and no pattern is supplied with it.
    BRUSHOBJ pattern{0xFFFFFFFF, nullptr, 0};
    ClipRegion trivial;
    Path path;
    path.AddRect(1, 1, 5, 5);
    LINEATTRS la{};
    GLYPHPOS gp{};
    STROBJ str{1, 0, 0, {}, &gp, nullptr};
    // A copy, so that spoiling its stride leaves the real surface usable. Eight 24bpp pixels need
    // 24 bytes and the copy claims 4.
    SURFOBJ broken = *so;
    broken.lDelta = 4; // shorter than a row
    // Claims a complex region, but is a bare structure and not one obtained from a ClipRegion.
    CLIPOBJ unknownComplex{};
    unknownComplex.iDComplexity = DC_COMPLEX;
    Path foreign;        // registered, but...
    PATHOBJ strayPath{}; // ...this one is not the engine's

    // The calls run while the array is being initialised, in the order listed, and the loop
    // afterwards only reads the stored results. In the raster operations 0xCCCC needs a source,
    // 0xF0F0 a brush, and 0x00AA a mask because its two bytes differ. Mix modes run from 1 to 16,
    // which makes 0 and 17 invalid.
    struct Call {
        const char* Name;
        BOOL Result;
    } calls[] = {
        {"BitBlt null target", EngBitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, &r, nullptr,
                                         nullptr, &black, nullptr, 0xF0F0)},
        {"BitBlt null rect", EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, &black, nullptr, 0xF0F0)},
        {"BitBlt backwards rect with a source",
         EngBitBlt(so, so, nullptr, nullptr, nullptr, &backwards, &p0, nullptr, &black, nullptr,
                   0xCCCC)},
        {"CopyBits backwards rect", EngCopyBits(so, so, nullptr, nullptr, &backwards, &p0)},
        {"BitBlt source rop without source", EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &r,
                                                       &p0, nullptr, nullptr, nullptr, 0xCCCC)},
        {"BitBlt mask rop without mask", EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &r,
                                                   nullptr, nullptr, nullptr, nullptr, 0x00AA)},
        {"BitBlt pattern rop without brush", EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &r,
                                                       nullptr, nullptr, nullptr, nullptr, 0xF0F0)},
        {"BitBlt pattern brush", EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &r, nullptr,
                                           nullptr, &pattern, nullptr, 0xF0F0)},
        {"BitBlt rop above 16 bits", EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &r, nullptr,
                                               nullptr, &black, nullptr, 0x1F0F0)},
        {"BitBlt broken surface", EngBitBlt(&broken, nullptr, nullptr, nullptr, nullptr, &r,
                                            nullptr, nullptr, &black, nullptr, 0xF0F0)},
        {"BitBlt unknown complex clip", EngBitBlt(so, nullptr, nullptr, &unknownComplex, nullptr,
                                                  &r, nullptr, nullptr, &black, nullptr, 0xF0F0)},
        {"CopyBits null target", EngCopyBits(nullptr, so, nullptr, nullptr, &r, &p0)},
        {"CopyBits null source", EngCopyBits(so, nullptr, nullptr, nullptr, &r, &p0)},
        {"StretchBlt null target", EngStretchBlt(nullptr, so, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, &r, &r, nullptr, COLORONCOLOR)},
        {"StretchBlt null source", EngStretchBlt(so, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, &r, &r, nullptr, COLORONCOLOR)},
        {"StretchBlt bad mode",
         EngStretchBlt(so, so, nullptr, nullptr, nullptr, nullptr, nullptr, &r, &r, nullptr, 9)},
        {"Paint null target", EngPaint(nullptr, trivial.Get(), &black, nullptr, R2_COPYPEN)},
        {"Paint null clip", EngPaint(so, nullptr, &black, nullptr, R2_COPYPEN)},
        {"Paint bad mix", EngPaint(so, trivial.Get(), &black, nullptr, 0)},
        {"FillPath null target",
         EngFillPath(nullptr, path.Get(), nullptr, &black, nullptr, R2_COPYPEN, FP_ALTERNATEMODE)},
        {"FillPath null path",
         EngFillPath(so, nullptr, nullptr, &black, nullptr, R2_COPYPEN, FP_ALTERNATEMODE)},
        {"FillPath stray path",
         EngFillPath(so, &strayPath, nullptr, &black, nullptr, R2_COPYPEN, FP_ALTERNATEMODE)},
        {"FillPath null brush",
         EngFillPath(so, path.Get(), nullptr, nullptr, nullptr, R2_COPYPEN, FP_ALTERNATEMODE)},
        {"StrokePath null target",
         EngStrokePath(nullptr, path.Get(), nullptr, nullptr, &black, nullptr, &la, R2_COPYPEN)},
        {"StrokeAndFillPath null target",
         EngStrokeAndFillPath(nullptr, path.Get(), nullptr, nullptr, &black, &la, &black, nullptr,
                              R2_COPYPEN, FP_ALTERNATEMODE)},
        {"LineTo null target",
         EngLineTo(nullptr, nullptr, &black, 0, 0, 5, 5, nullptr, R2_COPYPEN)},
        {"LineTo bad mix", EngLineTo(so, nullptr, &black, 0, 0, 5, 5, nullptr, 17)},
        {"TextOut null target", EngTextOut(nullptr, &str, nullptr, nullptr, nullptr, nullptr,
                                           &black, nullptr, nullptr, R2_COPYPEN)},
        {"TextOut null string", EngTextOut(so, nullptr, nullptr, nullptr, nullptr, nullptr, &black,
                                           nullptr, nullptr, R2_COPYPEN)},
        {"TextOut opaque rect without brush",
         EngTextOut(so, &str, nullptr, nullptr, nullptr, &r, &black, nullptr, nullptr, R2_COPYPEN)},
        {"EraseSurface null", EngEraseSurface(nullptr, &r, 0)},
    };
    for (const auto& c : calls) {
        EXPECT_FALSE(c.Result) << c.Name;
    }
    // All 8 x 8 = 64 pixels must still hold the fill colour. The check covers the calls together,
    // so it cannot say which of them drew.
    EXPECT_EQ(b.Count(0x010203), 64u) << "a refused call drew";
    // Changed only now, after the table's calls have run with zeroed line attributes. A geometric
    // line takes its width from the floating-point member set next.
    la.fl = LA_GEOMETRIC;
    la.elWidth.e = -2;
    // Target, path, brush and mix are all usable here, which leaves the negative width as the
    // reason for the refusal.
    EXPECT_FALSE(EngStrokePath(so, path.Get(), nullptr, nullptr, &black, nullptr, &la, R2_COPYPEN));
    EXPECT_EQ(EngGetLastError(), static_cast<ULONG>(ERROR_INVALID_PARAMETER));
}

} // namespace
