// DrvBitBlt, DrvStretchBlt and DrvCopyBits on a started card page: which
// layer a bitmap call draws into, when it clears the resin under it, the
// 1-bit copy into the resin layer and the separation of a one-colour logo.
// Every case checks the bytes of both page bitmaps.
#include "render/core/black_routing.h"
#include "tests/render/core/hooks/card_page.h"

#include "platform/engine/objects.h"

#include <functional>

namespace zephra::test {
namespace {

using engine::ClipRegion;
using engine::ColourXlate;

// Resin already on the page before the call, overlapping where the calls
// below draw, so that clearing shows.
constexpr RECTL kEarlierResin = {280, 180, 420, 260};
// Lies wholly inside kEarlierResin, so a clear limited to this rectangle leaves a visible frame of
// older resin, such as columns 280 to 299. Its 60 by 40 size equals the BitBlt source and is twice
// the StretchBlt source each way; changing it means changing those too.
constexpr RECTL kDest = {300, 200, 360, 240};

// A page bitmap's copy that the engine can draw a reference into.
class Reference {
  public:
    // Copies the page's raw memory in one go, so the new bitmap must have the same stride and row
    // direction as the page. A mismatch would scramble the rows, or overrun the buffer if it were
    // smaller.
    explicit Reference(const SURFOBJ* page)
        : bitmap_(page->sizlBitmap.cx, page->sizlBitmap.cy, page->iBitmapFormat) {
        std::memcpy(bitmap_.Obj()->pvBits, page->pvBits, page->cjBits);
    }
    SURFOBJ* Obj() const { return bitmap_.Obj(); }
    // Take the image after the engine has drawn into Obj(), since the image is what the page is
    // later compared with.
    PageImage Image() const { return PageImage(bitmap_.Obj()); }

  private:
    TestBitmap bitmap_;
};

// A many-coloured picture.
void PaintPhoto(const TestBitmap& b, LONG cx, LONG cy) {
    for (LONG y = 0; y < cy; ++y) {
        for (LONG x = 0; x < cx; ++x) {
            // At the largest size used, 60 by 40, the values peak at 236, 234 and 187, so none
            // wraps in a BYTE. The third one starts at 128, so no pixel is black and the picture
            // cannot pass for line art.
            b.Set24(x, y,
                    Bgr{static_cast<BYTE>(x * 4), static_cast<BYTE>(y * 6),
                        static_cast<BYTE>(128 + x)});
        }
    }
}

// Black and white line art.
void PaintLineArt(const TestBitmap& b, LONG cx, LONG cy) {
    for (LONG y = 0; y < cy; ++y) {
        for (LONG x = 0; x < cx; ++x) {
            // Cells are 3 pixels wide and 2 high: (0,0) is white, (3,0) is black and (3,2) is
            // white again.
            b.Set24(x, y, ((x / 3 + y / 2) % 2) != 0 ? kBlackBgr : kWhiteBgr);
        }
    }
}

// Fixture shared by all the cases here. It puts a block of resin on the page before the test body
// runs, so a test can tell a layer left alone from one that was cleared.
class BitmapHooks : public CardPageTest {
  protected:
    void SetUp() override {
        // The base must run first: the next step writes into the page bitmaps it provides.
        CardPageTest::SetUp();
        PutEarlierResin();
    }
    // Also called in mid-test after a new page is started, to bring the same resin back.
    void PutEarlierResin() {
        PageImage black(page_.Black());
        // In the resin layer a 0 bit is resin and a 1 bit is bare. The fill is done on an image of
        // the layer, which is then written back whole, so the bits outside the rectangle keep
        // their values.
        black.Fill1(kEarlierResin, 0);
        std::memcpy(page_.Black()->pvBits, black.Bytes().data(), black.Bytes().size());
    }
};

// ---------------------------------------------------------------- routing tables

enum class Expect {
    Resin,       // drawn into BlackSurface only; ColourSurface untouched
    ClearColour, // resin erased under the destination, then drawn in colour
    ColourOnly,  // drawn in colour; resin untouched
};

// None makes the test pass a null source surface.
enum class Source { None, LineArt, Photo };
// None makes the test pass a null brush pointer, which is a different case from a brush of some
// colour.
enum class Brush { None, Black, Red, White };

// One row of the routing table: the call's raster operation and inputs, the resin options in
// force, and where the drawing must end up.
struct BlitCase {
    const char* name;
    ROP4 rop4;
    Brush brush;
    Source source;
    // In the order SetResin takes them; all three false means that no resin option is on.
    bool always, textOnly, exceptPicture;
    // False stands for a blit that arrives before the first page has been started.
    bool layerActive;
    // Decides both which layer the engine's reference is drawn into and whether the resin under
    // kDest must be gone.
    Expect expect;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the struct's raw bytes.
void PrintTo(const BlitCase& c, std::ostream* os) {
    *os << c.name;
}

// A ROP4 holds two ROP3 codes: the low byte applies where the mask bit is 1, the high byte where
// it is 0. Equal bytes such as 0xCCCC therefore ignore the mask, while 0x00AA keeps the
// destination under 1 bits and blackens it under 0 bits. Neighbouring rows mostly differ in one
// input, so a failure points at the rule involved. Note that line art goes to resin through
// MERGECOPY but not through SRCCOPY.
const BlitCase kBlitCases[] = {
    {"blackness_except_picture", 0x0000, Brush::None, Source::None, false, false, true, true,
     Expect::Resin},
    {"blackness_always", 0x0000, Brush::None, Source::None, true, false, false, true,
     Expect::Resin},
    {"blackness_text_only", 0x0000, Brush::None, Source::None, false, true, false, true,
     Expect::ColourOnly},
    {"blackness_where_masked", 0x00AA, Brush::None, Source::None, false, false, true, true,
     Expect::Resin},
    {"patcopy_black_brush", 0xF0F0, Brush::Black, Source::None, false, false, true, true,
     Expect::Resin},
    {"patcopy_red_brush", 0xF0F0, Brush::Red, Source::None, false, false, true, true,
     Expect::ClearColour},
    {"patcopy_no_brush", 0xF0F0, Brush::None, Source::None, false, false, true, true,
     Expect::ClearColour},
    {"mergecopy_line_art", 0xC0C0, Brush::White, Source::LineArt, false, false, true, true,
     Expect::Resin},
    {"mergecopy_photo", 0xC0C0, Brush::White, Source::Photo, false, false, true, true,
     Expect::ClearColour},
    {"srccopy_line_art", 0xCCCC, Brush::None, Source::LineArt, false, false, true, true,
     Expect::ClearColour},
    {"srccopy_photo", 0xCCCC, Brush::None, Source::Photo, true, false, false, true,
     Expect::ClearColour},
    {"srccopy_photo_resin_never", 0xCCCC, Brush::None, Source::Photo, false, false, false, true,
     Expect::ColourOnly},
    {"srccopy_photo_before_first_page", 0xCCCC, Brush::None, Source::Photo, false, false, true,
     false, Expect::ColourOnly},
};

class BitBltTable : public BitmapHooks, public ::testing::WithParamInterface<BlitCase> {};

// Brush::None also yields white here, but that value goes unused because the caller then passes a
// null pointer.
BRUSHOBJ MakeBrush(Brush b) {
    BRUSHOBJ brush{};
    brush.iSolidColor = b == Brush::Black ? 0 : b == Brush::Red ? kRed : kWhite;
    return brush;
}

// Has the engine perform the same call on a copy of the layer where the drawing is expected, then
// calls the hook on the colour surface and compares both layers. The hook is handed the colour
// surface even when the result belongs in resin, so the redirection itself is under test.
TEST_P(BitBltTable, RoutesByRopAndOptions) {
    const BlitCase& c = GetParam();
    page_.SetResin(0, c.always, c.textOnly, c.exceptPicture);
    // Set straight in the device record, so the state before the first page can be tested while
    // both page bitmaps already exist.
    page_.Pdev()->BlackLayerActive = c.layerActive ? 1 : 0;

    constexpr LONG kSrcCx = 60, kSrcCy = 40;
    TestBitmap source(kSrcCx, kSrcCy, BMF_24BPP);
    if (c.source == Source::Photo) {
        PaintPhoto(source, kSrcCx, kSrcCy);
    } else {
        // Source::None is painted too, but its surface is not passed on.
        PaintLineArt(source, kSrcCx, kSrcCy);
    }
    TestBitmap mask(kSrcCx, kSrcCy, BMF_1BPP);
    for (LONG y = 0; y < kSrcCy; ++y) {
        for (LONG x = 0; x < kSrcCx; ++x) {
            // Clears one bit in three along each row, starting at (0,0). With 0x00AA those are the
            // pixels that turn black. The mask goes into every case, and the rows with equal ROP
            // bytes must not be affected by it.
            mask.Set1(x, y, (x + y) % 3 != 0);
        }
    }
    SURFOBJ* src = c.source == Source::None ? nullptr : source.Obj();
    BRUSHOBJ brushObj = MakeBrush(c.brush);
    BRUSHOBJ* brush = c.brush == Brush::None ? nullptr : &brushObj;
    ClipRegion clip;
    ColourXlate xlate = ColourXlate::Trivial();
    POINTL srcOrg = {0, 0};
    POINTL maskOrg = {0, 0};

    // What the engine would draw, on copies of both layers as they are.
    Reference colour(page_.Colour());
    // Both copies have to be taken before the hook runs, because they also serve as the expected
    // content of the layer that must stay unchanged.
    Reference black(page_.Black());
    RECTL rect = kDest;
    // Only one copy is drawn into; the other keeps the page as it was.
    SURFOBJ* refTarget = c.expect == Expect::Resin ? black.Obj() : colour.Obj();
    const BOOL refResult = EngBitBlt(refTarget, src, mask.Obj(), clip.Get(), xlate.Get(), &rect,
                                     &srcOrg, &maskOrg, brush, nullptr, c.rop4);
    PageImage expectedColour = colour.Image();
    PageImage expectedBlack = black.Image();
    if (c.expect == Expect::ClearColour) {
        // The whole rectangle is expected to become bare, not just the pixels that end up
        // non-black.
        expectedBlack.Fill1(kDest, 1);
    }

    // The engine takes the rectangle through a non-const pointer, so it is set afresh for the
    // second call.
    rect = kDest;
    const BOOL got = DrvBitBlt(page_.Colour(), src, mask.Obj(), clip.Get(), xlate.Get(), &rect,
                               &srcOrg, &maskOrg, brush, nullptr, c.rop4);
    // Measured against the engine's own result rather than TRUE, so a call the engine rejects must
    // be rejected by the hook as well.
    EXPECT_EQ(got, refResult) << c.name << ": result";
    EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), expectedColour)) << c.name;
    EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), expectedBlack)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Rops, BitBltTable, ::testing::ValuesIn(kBlitCases), CaseName());

// One row for DrvStretchBlt. Only the source, the presence of a colour translation and the
// text-only option vary.
struct StretchCase {
    const char* name;
    Source source;
    bool withXlate;
    bool textOnly;
    Expect expect;
};
void PrintTo(const StretchCase& c, std::ostream* os) {
    *os << c.name;
}

// The last two rows repeat the first with one change each: without a translation, or with the
// text-only option, the same line art stays out of the resin layer.
const StretchCase kStretchCases[] = {
    {"line_art_to_resin", Source::LineArt, true, false, Expect::Resin},
    {"photo_clears_resin", Source::Photo, true, false, Expect::ClearColour},
    {"no_translation_colour_only", Source::LineArt, false, false, Expect::ColourOnly},
    {"text_only_colour_only", Source::LineArt, true, true, Expect::ColourOnly},
};

class StretchBltTable : public BitmapHooks, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(StretchBltTable, RoutesBySource) {
    const StretchCase& c = GetParam();
    // The other cases run with the resin options the fixture set up.
    if (c.textOnly) {
        page_.SetResin(0, false, true, false);
    }
    // Half of kDest each way, so the call really stretches. COLORONCOLOR does not blend pixels, so
    // black and white line art stays purely black and white.
    constexpr LONG kSrcCx = 30, kSrcCy = 20;
    TestBitmap source(kSrcCx, kSrcCy, BMF_24BPP);
    if (c.source == Source::Photo) {
        PaintPhoto(source, kSrcCx, kSrcCy);
    } else {
        PaintLineArt(source, kSrcCx, kSrcCy);
    }
    ClipRegion clip;
    ColourXlate xlate = ColourXlate::Trivial();
    XLATEOBJ* pxlo = c.withXlate ? xlate.Get() : nullptr;
    RECTL srcRect = {0, 0, kSrcCx, kSrcCy};

    Reference colour(page_.Colour());
    Reference black(page_.Black());
    RECTL rect = kDest;
    // As in the BitBlt table, the engine draws into a copy of the layer that should receive the
    // result.
    SURFOBJ* refTarget = c.expect == Expect::Resin ? black.Obj() : colour.Obj();
    const BOOL refResult = EngStretchBlt(refTarget, source.Obj(), nullptr, clip.Get(), pxlo,
                                         nullptr, nullptr, &rect, &srcRect, nullptr, COLORONCOLOR);
    PageImage expectedColour = colour.Image();
    PageImage expectedBlack = black.Image();
    if (c.expect == Expect::ClearColour) {
        // Without this the reference would still show the earlier resin under the photo.
        expectedBlack.Fill1(kDest, 1);
    }

    rect = kDest;
    const BOOL got = DrvStretchBlt(page_.Colour(), source.Obj(), nullptr, clip.Get(), pxlo, nullptr,
                                   nullptr, &rect, &srcRect, nullptr, COLORONCOLOR);
    EXPECT_EQ(got, refResult) << c.name << ": result";
    EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), expectedColour)) << c.name;
    EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), expectedBlack)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Sources, StretchBltTable, ::testing::ValuesIn(kStretchCases), CaseName());

// ---------------------------------------------------------------- DrvCopyBits

// A 1-bit source: index 1 on a diagonal pattern and a vertical bar.
constexpr LONG kMonoCx = 64, kMonoCy = 32;
// The diagonals repeat every 5 pixels, so a copy shifted by 5 would look right but for the bar at
// column 20. With a source origin of {8, 4} that bar must land in page column 112, which is 100 +
// 20 - 8.
int MonoIndex(LONG x, LONG y) {
    return ((x + y) % 5 == 0 || x == 20) ? 1 : 0;
}

struct MonoCase {
    const char* name;
    ULONG index0, index1; // the call's colour table
    // The source pixel that lands on the destination's top left corner.
    POINTL srcOrg;
    bool bottomUp = false; // the source's rows run up from the end of its memory
};
void PrintTo(const MonoCase& c, std::ostream* os) {
    *os << c.name;
}

// An origin of 8 starts on a byte boundary of the source, 13 starts inside a byte, and the
// destination's left edge, 100, is inside a byte as well. Together they exercise different bit
// shifts. The swapped table checks that ink follows the colour, not the index.
const MonoCase kMonoCases[] = {
    {"white_black_from_origin", kWhite, 0x000000, {0, 0}},
    {"white_black_offset_source", kWhite, 0x000000, {8, 4}},
    {"black_white_offset_source", 0x000000, kWhite, {13, 7}},
    // Only 14 columns and 12 rows of the source lie under the rectangle.
    {"rectangle_past_the_source_edge", kWhite, 0x000000, {50, 20}},
    {"bottom_up_source", kWhite, 0x000000, {8, 4}, true},
};

class CopyBitsMono : public BitmapHooks, public ::testing::WithParamInterface<MonoCase> {};

// Works out each expected bit from the pattern and the colour table instead of asking the engine.
// The destination is clear of the earlier resin, so that block must survive unchanged.
TEST_P(CopyBitsMono, LandsInResinOnlyAtTheDestination) {
    const MonoCase& c = GetParam();
    TestBitmap source(kMonoCx, kMonoCy, BMF_1BPP, c.bottomUp ? 0 : BMF_TOPDOWN);
    // A negative lDelta means bottom-up rows. This makes sure that the case really has the
    // direction it is meant to test.
    ASSERT_EQ(source.Obj()->lDelta < 0, c.bottomUp) << c.name;
    for (LONG y = 0; y < kMonoCy; ++y) {
        for (LONG x = 0; x < kMonoCx; ++x) {
            source.Set1(x, y, MonoIndex(x, y));
        }
    }
    ColourXlate xlate = ColourXlate::Table({c.index0, c.index1});
    ClipRegion clip;
    RECTL dest = {100, 50, 140, 70};
    POINTL srcOrg = c.srcOrg;

    PageImage expectedColour(page_.Colour()); // untouched
    PageImage expectedBlack(page_.Black());
    for (LONG y = dest.top; y < dest.bottom; ++y) {
        for (LONG x = dest.left; x < dest.right; ++x) {
            const LONG sx = x - dest.left + srcOrg.x;
            const LONG sy = y - dest.top + srcOrg.y;
            if (sx >= kMonoCx || sy >= kMonoCy) {
                continue; // nothing to copy there: the page stays as it was
            }
            const int index = MonoIndex(sx, sy);
            const ULONG colour = index == 1 ? c.index1 : c.index0;
            // Colour 0 becomes resin, anything else becomes bare. With the swapped table and
            // origin {13, 7}, page pixel (100,50) reads source (13,7); 13 + 7 = 20 divides by 5,
            // so the index is 1, the colour is white and the bit is 1.
            expectedBlack.Set1(x, y, colour == 0 ? 0 : 1);
        }
    }

    EXPECT_TRUE(DrvCopyBits(page_.Colour(), source.Obj(), clip.Get(), xlate.Get(), &dest, &srcOrg));
    EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), expectedColour)) << c.name;
    EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), expectedBlack)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Tables, CopyBitsMono, ::testing::ValuesIn(kMonoCases), CaseName());

TEST_F(BitmapHooks, MonoCopyWithoutResinOptionGoesToColour) {
    // Text-only is the one option left on, so the same kind of 1-bit copy must now be drawn in
    // colour with the resin layer unchanged.
    page_.SetResin(0, false, true, false);
    TestBitmap source(kMonoCx, kMonoCy, BMF_1BPP);
    for (LONG y = 0; y < kMonoCy; ++y) {
        for (LONG x = 0; x < kMonoCx; ++x) {
            source.Set1(x, y, MonoIndex(x, y));
        }
    }
    ColourXlate xlate = ColourXlate::Table({kWhite, 0x000000});
    ClipRegion clip;
    RECTL dest = {100, 50, 140, 70};
    POINTL srcOrg = {8, 4};
    PageImage expectedColour(page_.Colour());
    for (LONG y = dest.top; y < dest.bottom; ++y) {
        for (LONG x = dest.left; x < dest.right; ++x) {
            // The 8 and 4 repeat srcOrg above; change them together.
            const bool ink = MonoIndex(x - dest.left + 8, y - dest.top + 4) == 1;
            expectedColour.Set24(x, y, ink ? kBlackBgr : kWhiteBgr);
        }
    }
    PageImage expectedBlack(page_.Black());
    EXPECT_TRUE(DrvCopyBits(page_.Colour(), source.Obj(), clip.Get(), xlate.Get(), &dest, &srcOrg));
    EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), expectedColour));
    EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), expectedBlack));
}

// A logo of blue and black; the first scan line starts with black, so that
// the black before the first blue pixel shows what the separation does
// before it knows the logo's colour.
constexpr LONG kLogoCx = 40, kLogoCy = 20;
// Blocks are 4 wide and 3 high. On row 0 the special case blackens columns 0 to 5 and the pattern
// blackens 6 and 7, so the first coloured pixel is at column 8.
Bgr LogoPixel(LONG x, LONG y, Bgr colour) {
    if (y == 0 && x < 6) {
        return kBlackBgr;
    }
    return ((x / 4 + y / 3) % 2) != 0 ? kBlackBgr : colour;
}
// Where the first pixel that is not black lies in scan order.
LONG FirstColourAt() {
    // Counts pixels in scan order, row by row. For this logo the answer is 8.
    for (LONG i = 0; i < kLogoCx * kLogoCy; ++i) {
        if (!(LogoPixel(i % kLogoCx, i / kLogoCx, kBlueBgr) == kBlackBgr)) {
            return i;
        }
    }
    // Past the last pixel, so every position would count as lying before the first colour.
    return kLogoCx * kLogoCy;
}

struct LogoCase {
    const char* name;
    // What happens in the colour layer under black that moves to resin: 1 leaves it black, 2
    // replaces it with the logo's colour.
    BYTE action;
    bool bottomUp = false; // the logo's rows run up from the end of its memory
};
void PrintTo(const LogoCase& c, std::ostream* os) {
    *os << c.name;
}

const LogoCase kLogoCases[] = {
    {"replace_composite_with_resin", 2},
    {"leave_composite_black", 1},
    // The split walks each bitmap from its first scan line, not from the
    // start of its memory.
    {"replace_composite_with_resin_bottom_up", 2, true},
    {"leave_composite_black_bottom_up", 1, true},
};

class CopyBitsLogo : public BitmapHooks, public ::testing::WithParamInterface<LogoCase> {};

// Black pixels must become resin bits and the others bare, while the colour layer gets blue plus
// whatever the action puts under the black. Both row directions must give the same page.
TEST_P(CopyBitsLogo, SplitsBlackToResinAndColourToDye) {
    const LogoCase& c = GetParam();
    page_.SetComposite(0, 1, c.action);
    TestBitmap logo(kLogoCx, kLogoCy, BMF_24BPP, c.bottomUp ? 0 : BMF_TOPDOWN);
    ASSERT_EQ(logo.Obj()->lDelta < 0, c.bottomUp) << c.name;
    for (LONG y = 0; y < kLogoCy; ++y) {
        for (LONG x = 0; x < kLogoCx; ++x) {
            logo.Set24(x, y, LogoPixel(x, y, kBlueBgr));
        }
    }
    ColourXlate xlate = ColourXlate::Trivial();
    ClipRegion clip;
    // 30 by 15 from origin {5, 2} reaches column 34 and row 16 of the logo, so every pixel has a
    // source.
    RECTL dest = {500, 300, 530, 315};
    POINTL srcOrg = {5, 2};

    // The separation is made over the whole logo in scan order; the part
    // copied is then the destination's share of it.
    PageImage expectedColour(page_.Colour());
    PageImage expectedBlack(page_.Black());
    // The lowest position copied is 2 * 40 + 5 = 85, well past the first blue at 8, so with action
    // 2 the black copied here turns blue. The white branch matters only for the logo's first
    // pixels, which the next test copies.
    auto underBlack = [&](LONG x, LONG y) {
        if (c.action != 2) {
            return kBlackBgr;
        }
        const bool blueBefore = y * kLogoCx + x > FirstColourAt();
        return blueBefore ? kBlueBgr : kWhiteBgr;
    };
    for (LONG y = dest.top; y < dest.bottom; ++y) {
        for (LONG x = dest.left; x < dest.right; ++x) {
            const LONG sx = x - dest.left + srcOrg.x;
            const LONG sy = y - dest.top + srcOrg.y;
            const Bgr p = LogoPixel(sx, sy, kBlueBgr);
            const bool isBlack = p == kBlackBgr;
            expectedColour.Set24(x, y, isBlack ? underBlack(sx, sy) : p);
            // Pixels that are not black are expected as bare, not left as they were.
            expectedBlack.Set1(x, y, isBlack ? 0 : 1);
        }
    }

    EXPECT_TRUE(DrvCopyBits(page_.Colour(), logo.Obj(), clip.Get(), xlate.Get(), &dest, &srcOrg));
    EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), expectedColour)) << c.name;
    EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), expectedBlack)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Actions, CopyBitsLogo, ::testing::ValuesIn(kLogoCases), CaseName());

// Relies on the composite settings the fixture's page starts with, as it sets none itself.
TEST_F(BitmapHooks, BlackBeforeTheFirstColourIsWhiteUnderResin) {
    // Copying the logo's first scan line shows the black pixels that come
    // before the first blue one: white under resin, then blue.
    TestBitmap logo(kLogoCx, kLogoCy, BMF_24BPP);
    for (LONG y = 0; y < kLogoCy; ++y) {
        for (LONG x = 0; x < kLogoCx; ++x) {
            logo.Set24(x, y, LogoPixel(x, y, kBlueBgr));
        }
    }
    ColourXlate xlate = ColourXlate::Trivial();
    ClipRegion clip;
    RECTL dest = {0, 0, kLogoCx, 1};
    POINTL srcOrg = {0, 0};
    // The loop below reads the page directly, so there is no point in going on if the copy failed.
    ASSERT_TRUE(DrvCopyBits(page_.Colour(), logo.Obj(), clip.Get(), xlate.Get(), &dest, &srcOrg));
    // pvScan0 is the top scan line whichever way the rows run in memory, and the destination
    // starts at column 0, so pixel x begins at byte 3 * x.
    const BYTE* row = static_cast<const BYTE*>(page_.Colour()->pvScan0);
    for (LONG x = 0; x < kLogoCx; ++x) {
        const Bgr got{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
        const Bgr p = LogoPixel(x, 0, kBlueBgr);
        // Black columns 0 to 7 come before the first blue and must be white; later black ones,
        // such as 12 to 15, must be blue.
        const Bgr want = p == kBlackBgr ? (x < FirstColourAt() ? kWhiteBgr : kBlueBgr) : p;
        EXPECT_EQ(got, want) << "pixel " << x << ": got " << int(got.B) << "," << int(got.G) << ","
                             << int(got.R) << " expected " << int(want.B) << "," << int(want.G)
                             << "," << int(want.R);
    }
}

// A second colour besides black rules out the separation: the black must stay in the colour layer
// and the resin under the logo must remain.
TEST_F(BitmapHooks, LogoOfTwoColoursIsCopiedWholeAndKeepsResin) {
    TestBitmap logo(kLogoCx, kLogoCy, BMF_24BPP);
    for (LONG y = 0; y < kLogoCy; ++y) {
        for (LONG x = 0; x < kLogoCx; ++x) {
            // Rows 0 to 9 use blue and rows 10 to 19 red, so the second colour only appears
            // halfway down.
            logo.Set24(x, y, LogoPixel(x, y, y < 10 ? kBlueBgr : kRedBgr));
        }
    }
    ColourXlate xlate = ColourXlate::Trivial();
    ClipRegion clip;
    // Larger than the 40 by 20 logo. Only the part the logo covers may change, which is why the
    // loops below stop at kLogoCx and kLogoCy.
    RECTL dest = kDest;
    POINTL srcOrg = {0, 0};
    PageImage expectedColour(page_.Colour());
    for (LONG y = dest.top; y < dest.top + kLogoCy; ++y) {
        for (LONG x = dest.left; x < dest.left + kLogoCx; ++x) {
            const LONG sy = y - dest.top;
            expectedColour.Set24(x, y, LogoPixel(x - dest.left, sy, sy < 10 ? kBlueBgr : kRedBgr));
        }
    }
    PageImage expectedBlack(page_.Black());
    EXPECT_TRUE(DrvCopyBits(page_.Colour(), logo.Obj(), clip.Get(), xlate.Get(), &dest, &srcOrg));
    EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), expectedColour));
    EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), expectedBlack));
}

// The same photo through the two hooks: a copy leaves the resin under it,
// a SRCCOPY blit clears it.
TEST_F(BitmapHooks, PhotoThroughCopyBitsKeepsResinAndThroughBitBltClearsIt) {
    constexpr LONG kCx = 60, kCy = 40;
    TestBitmap photo(kCx, kCy, BMF_24BPP);
    PaintPhoto(photo, kCx, kCy);
    ColourXlate xlate = ColourXlate::Trivial();
    ClipRegion clip;
    POINTL srcOrg = {0, 0};

    PageImage expectedColour(page_.Colour());
    for (LONG y = kDest.top; y < kDest.bottom; ++y) {
        for (LONG x = kDest.left; x < kDest.right; ++x) {
            const LONG sx = x - kDest.left, sy = y - kDest.top;
            // Must match the formula in PaintPhoto.
            expectedColour.Set24(x, y,
                                 Bgr{static_cast<BYTE>(sx * 4), static_cast<BYTE>(sy * 6),
                                     static_cast<BYTE>(128 + sx)});
        }
    }
    PageImage blackBefore(page_.Black());

    RECTL dest = kDest;
    EXPECT_TRUE(DrvCopyBits(page_.Colour(), photo.Obj(), clip.Get(), xlate.Get(), &dest, &srcOrg));
    EXPECT_TRUE(SameBitmap("ColourSurface after DrvCopyBits", page_.Colour(), expectedColour));
    EXPECT_TRUE(SameBitmap("BlackSurface after DrvCopyBits", page_.Black(), blackBefore));

    // A new page separates the two halves. The expected resin below is built from blackBefore, so
    // the earlier resin has to be put back first.
    page_.StartPage(0);
    PutEarlierResin();
    dest = kDest;
    EXPECT_TRUE(DrvBitBlt(page_.Colour(), photo.Obj(), nullptr, clip.Get(), xlate.Get(), &dest,
                          &srcOrg, nullptr, nullptr, nullptr, 0xCCCC));
    // Starts from the resin as it was before the copy, so everything outside kDest must still be
    // there.
    PageImage blackCleared = blackBefore;
    blackCleared.Fill1(kDest, 1);
    EXPECT_TRUE(SameBitmap("ColourSurface after DrvBitBlt", page_.Colour(), expectedColour));
    EXPECT_TRUE(SameBitmap("BlackSurface after DrvBitBlt", page_.Black(), blackCleared));
}

// A 16-bit picture of black and 5-5-5 white is line art only while the
// side's composite detection is on.
struct Detect16Case {
    const char* name;
    DWORD detect;
    bool toResin;
};
void PrintTo(const Detect16Case& c, std::ostream* os) {
    *os << c.name;
}

const Detect16Case kDetect16Cases[] = {
    {"detect_on_goes_to_resin", 1, true},
    {"detect_off_clears_and_draws_in_colour", 0, false},
};

class CopyBits16 : public BitmapHooks, public ::testing::WithParamInterface<Detect16Case> {};

TEST_P(CopyBits16, FollowsCompositeDetect) {
    const Detect16Case& c = GetParam();
    // Only detection varies; the action stays at 2 in both cases.
    page_.SetComposite(0, c.detect, 2);
    constexpr LONG kCx = 32, kCy = 16;
    auto ink = [](LONG x, LONG y) { return (x * 3 + y) % 7 < 3; };
    TestBitmap source(kCx, kCy, BMF_16BPP);
    for (LONG y = 0; y < kCy; ++y) {
        for (LONG x = 0; x < kCx; ++x) {
            // 0x7FFF sets all fifteen colour bits, which is full white in 5-5-5 and must arrive as
            // full white in 24 bits.
            source.Set16(x, y, ink(x, y) ? 0x0000 : 0x7FFF);
        }
    }
    ColourXlate xlate = ColourXlate::Types(PAL_BITFIELDS, PAL_BGR);
    ClipRegion clip;
    // Same size as the source and inside the earlier resin, so both replacing and clearing it
    // show.
    RECTL dest = {kDest.left, kDest.top, kDest.left + kCx, kDest.top + kCy};
    POINTL srcOrg = {0, 0};

    PageImage expectedColour(page_.Colour());
    PageImage expectedBlack(page_.Black());
    for (LONG y = dest.top; y < dest.bottom; ++y) {
        for (LONG x = dest.left; x < dest.right; ++x) {
            const bool black = ink(x - dest.left, y - dest.top);
            // To resin, the picture's own bits replace the old resin and the colour layer stays as
            // it was. Otherwise the rectangle turns bare and black and white are both drawn in
            // colour.
            if (c.toResin) {
                expectedBlack.Set1(x, y, black ? 0 : 1);
            } else {
                expectedBlack.Set1(x, y, 1);
                expectedColour.Set24(x, y, black ? kBlackBgr : kWhiteBgr);
            }
        }
    }
    EXPECT_TRUE(DrvCopyBits(page_.Colour(), source.Obj(), clip.Get(), xlate.Get(), &dest, &srcOrg));
    EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), expectedColour)) << c.name;
    EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), expectedBlack)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Modes, CopyBits16, ::testing::ValuesIn(kDetect16Cases), CaseName());

TEST_F(BitmapHooks, CopyFromASurfaceWithoutRecordIsTheEnginesCopy) {
    // A bitmap the engine owns (no device record) is drawn as the engine
    // draws it, whatever the options.
    TestBitmap target(64, 32, BMF_24BPP);
    // Both bitmaps start from the same bytes because the comparison covers the whole bitmap, not
    // only the rectangle copied.
    target.Fill(0xFF);
    TestBitmap photo(16, 8, BMF_24BPP);
    PaintPhoto(photo, 16, 8);
    ColourXlate xlate = ColourXlate::Trivial();
    ClipRegion clip;
    // 16 by 8, the size of the photo, set in from the corner so that a wrong offset shows.
    RECTL dest = {4, 4, 20, 12};
    POINTL srcOrg = {0, 0};
    TestBitmap reference(64, 32, BMF_24BPP);
    reference.Fill(0xFF);
    ASSERT_TRUE(EngCopyBits(reference.Obj(), photo.Obj(), clip.Get(), xlate.Get(), &dest, &srcOrg));
    // The page is still started during this copy, so its resin layer is checked to show that a
    // foreign target does not touch it.
    PageImage blackBefore(page_.Black());
    EXPECT_TRUE(DrvCopyBits(target.Obj(), photo.Obj(), clip.Get(), xlate.Get(), &dest, &srcOrg));
    EXPECT_TRUE(SameBitmap("target", target.Obj(), PageImage(reference.Obj())));
    EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), blackBefore));
}

} // namespace
} // namespace zephra::test
