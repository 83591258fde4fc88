// DrvCopyBits when a temporary bitmap cannot be made: the 1-bit copy into
// the resin layer fails and draws nothing anywhere, and a one-colour logo
// that cannot be split is copied into colour as it is, leaving the resin
// under it. The temporaries are associated with the record's device, so a
// record whose device the engine does not know cannot make them.
#include "render/core/black_routing.h"
#include "tests/render/core/hooks/card_page.h"

#include "platform/engine/objects.h"

namespace zephra::test {
namespace {

using engine::ClipRegion;
using engine::ColourXlate;
using engine::LiveSurfaceCount;

constexpr RECTL kEarlierResin = {90, 40, 160, 90};
constexpr RECTL kDest = {100, 50, 140, 70};

class TemporaryBitmapFailure : public CardPageTest {
  protected:
    void SetUp() override {
        CardPageTest::SetUp();
        page_.SetResin(0, false, false, true);
        PageImage black(page_.Black());
        black.Fill1(kEarlierResin, 0);
        std::memcpy(page_.Black()->pvBits, black.Bytes().data(), black.Bytes().size());
        hdev_ = page_.Pdev()->Hdev;
        page_.Pdev()->Hdev = nullptr;
    }
    void TearDown() override { page_.Pdev()->Hdev = hdev_; }
    HDEV hdev_ = nullptr;
};

TEST_F(TemporaryBitmapFailure, MonoCopyIntoResinFailsAndDrawsNothing) {
    TestBitmap source(64, 32, BMF_1BPP);
    for (LONG y = 0; y < 32; ++y) {
        for (LONG x = 0; x < 64; ++x) {
            source.Set1(x, y, (x + y) % 3 == 0);
        }
    }
    ColourXlate xlate = ColourXlate::Table({kWhite, 0x000000});
    ClipRegion clip;
    RECTL dest = kDest;
    POINTL srcOrg = {4, 2};
    const PageImage colourBefore(page_.Colour());
    const PageImage blackBefore(page_.Black());
    const size_t surfaces = LiveSurfaceCount();

    EXPECT_FALSE(
        DrvCopyBits(page_.Colour(), source.Obj(), clip.Get(), xlate.Get(), &dest, &srcOrg));
    EXPECT_EQ(LiveSurfaceCount(), surfaces) << "the intermediate is left behind";
    EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), colourBefore));
    EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), blackBefore));
}

TEST_F(TemporaryBitmapFailure, LogoThatCannotBeSplitIsCopiedWholeAndKeepsResin) {
    constexpr LONG kCx = 40, kCy = 20;
    TestBitmap logo(kCx, kCy, BMF_24BPP);
    auto pixel = [](LONG x, LONG y) { return ((x / 4 + y / 3) % 2) != 0 ? kBlackBgr : kBlueBgr; };
    for (LONG y = 0; y < kCy; ++y) {
        for (LONG x = 0; x < kCx; ++x) {
            logo.Set24(x, y, pixel(x, y));
        }
    }
    ColourXlate xlate = ColourXlate::Trivial();
    ClipRegion clip;
    RECTL dest = kDest;
    POINTL srcOrg = {0, 0};
    PageImage expectedColour(page_.Colour());
    for (LONG y = kDest.top; y < kDest.bottom; ++y) {
        for (LONG x = kDest.left; x < kDest.right; ++x) {
            expectedColour.Set24(x, y, pixel(x - kDest.left, y - kDest.top));
        }
    }
    const PageImage blackBefore(page_.Black());
    const size_t surfaces = LiveSurfaceCount();

    EXPECT_TRUE(DrvCopyBits(page_.Colour(), logo.Obj(), clip.Get(), xlate.Get(), &dest, &srcOrg));
    EXPECT_EQ(LiveSurfaceCount(), surfaces) << "a part of the split is left behind";
    EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), expectedColour));
    EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), blackBefore));
}

} // namespace
} // namespace zephra::test
