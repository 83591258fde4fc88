// The brush hooks (DrvPaint, DrvFillPath, DrvLineTo, DrvStrokePath,
// DrvStrokeAndFillPath, DrvTextOut) on a started card page: one table of
// hook, resin option, side and colour, each row checked on the bytes of
// both page bitmaps against what the engine draws for the same call.
#include "render/core/black_routing.h"
#include "tests/render/core/hooks/card_page.h"

#include "platform/engine/objects.h"

#include <array>

namespace zephra::test {
namespace {

using engine::ClipRegion;
using engine::Path;

// Resin already on the page, under the left part of every shape below, so
// that both drawing into resin and clearing it show in the bytes.
constexpr RECTL kEarlierResin = {20, 20, 120, 140};
constexpr RECTL kShape = {40, 30, 200, 120};

enum class Hook { Paint, FillPath, LineTo, StrokePath, StrokeAndFillPath, TextOut };

enum class Expect {
    Resin,       // BlackSurface alone gets the shape
    ClearColour, // ColourSurface gets it and the resin under it is cleared
    ColourOnly,  // ColourSurface gets it, BlackSurface is untouched
};

// A 16 × 16 block glyph and its string object, enough for the engine to
// draw text without a font.
struct BlockText {
    BlockText() {
        std::memset(storage.data(), 0, storage.size());
        glyph = reinterpret_cast<GLYPHBITS*>(storage.data());
        glyph->ptlOrigin = {0, -16};
        glyph->sizlBitmap = {16, 16};
        std::memset(glyph->aj, 0xFF, 2 * 16);
        def.pgb = glyph;
        pos[0] = {1, &def, {kShape.left + 10, kShape.top + 40}};
        pos[1] = {2, &def, {kShape.left + 30, kShape.top + 40}};
        str.cGlyphs = 2;
        str.ulCharInc = 20;
        str.rclBkGround = {kShape.left + 10, kShape.top + 24, kShape.left + 46, kShape.top + 40};
        str.pgp = pos;
        str.pwszOrg = text;
        font.cxMax = 16;
    }
    alignas(8) std::array<BYTE, sizeof(GLYPHBITS) + 64> storage;
    GLYPHBITS* glyph;
    GLYPHDEF def;
    GLYPHPOS pos[2];
    WCHAR text[3] = u"Ab";
    STROBJ str{};
    FONTOBJ font{};
};

// The call of one hook, on the driver or, for the reference, on the engine.
struct Call {
    Call() : clip(kShape) {
        path.AddRect(kShape.left, kShape.top, kShape.right, kShape.bottom);
        line.fl = 0;
        line.elWidth.l = 1;
    }
    ClipRegion clip;
    ClipRegion wholePage;
    Path path;
    LINEATTRS line{};
    BlockText text;
    static constexpr MIX kCopyPen = R2_COPYPEN | (R2_COPYPEN << 8);

    BOOL Driver(Hook hook, SURFOBJ* pso, BRUSHOBJ* brush, BRUSHOBJ* fill) {
        switch (hook) {
        case Hook::Paint:
            return DrvPaint(pso, clip.Get(), brush, nullptr, kCopyPen);
        case Hook::FillPath:
            return DrvFillPath(pso, path.Get(), wholePage.Get(), brush, nullptr, kCopyPen,
                               FP_ALTERNATEMODE);
        case Hook::LineTo:
            return DrvLineTo(pso, wholePage.Get(), brush, kShape.left, kShape.top, kShape.right,
                             kShape.bottom, nullptr, kCopyPen);
        case Hook::StrokePath:
            return DrvStrokePath(pso, path.Get(), wholePage.Get(), nullptr, brush, nullptr, &line,
                                 kCopyPen);
        case Hook::StrokeAndFillPath:
            return DrvStrokeAndFillPath(pso, path.Get(), wholePage.Get(), nullptr, brush, &line,
                                        fill, nullptr, kCopyPen, FP_ALTERNATEMODE);
        case Hook::TextOut:
            return DrvTextOut(pso, &text.str, &text.font, wholePage.Get(), nullptr, nullptr, brush,
                              nullptr, nullptr, kCopyPen);
        }
        return FALSE;
    }
    BOOL Engine(Hook hook, SURFOBJ* pso, BRUSHOBJ* brush, BRUSHOBJ* fill) {
        switch (hook) {
        case Hook::Paint:
            return EngPaint(pso, clip.Get(), brush, nullptr, kCopyPen);
        case Hook::FillPath:
            return EngFillPath(pso, path.Get(), wholePage.Get(), brush, nullptr, kCopyPen,
                               FP_ALTERNATEMODE);
        case Hook::LineTo:
            return EngLineTo(pso, wholePage.Get(), brush, kShape.left, kShape.top, kShape.right,
                             kShape.bottom, nullptr, kCopyPen);
        case Hook::StrokePath:
            return EngStrokePath(pso, path.Get(), wholePage.Get(), nullptr, brush, nullptr, &line,
                                 kCopyPen);
        case Hook::StrokeAndFillPath:
            return EngStrokeAndFillPath(pso, path.Get(), wholePage.Get(), nullptr, brush, &line,
                                        fill, nullptr, kCopyPen, FP_ALTERNATEMODE);
        case Hook::TextOut:
            return EngTextOut(pso, &text.str, &text.font, wholePage.Get(), nullptr, nullptr, brush,
                              nullptr, nullptr, kCopyPen);
        }
        return FALSE;
    }
};

constexpr ULONG kNoBrush = 0xFFFFFFFE; // marks a brush the call does not pass

struct BrushCase {
    const char* name;
    Hook hook;
    bool always, textOnly, exceptPicture; // the options of the side drawn
    DWORD side;
    ULONG colour;     // the brush (the stroke brush of DrvStrokeAndFillPath)
    ULONG fillColour; // DrvStrokeAndFillPath's fill brush
    Expect expect;
};
void PrintTo(const BrushCase& c, std::ostream* os) {
    *os << c.name;
}

const BrushCase kBrushCases[] = {
    // A or E sends black shapes to resin; T does not.
    {"paint_black_always", Hook::Paint, true, false, false, 0, 0, 0, Expect::Resin},
    {"paint_black_except_picture", Hook::Paint, false, false, true, 0, 0, 0, Expect::Resin},
    {"paint_black_text_only", Hook::Paint, false, true, false, 0, 0, 0, Expect::ClearColour},
    {"paint_black_resin_never", Hook::Paint, false, false, false, 0, 0, 0, Expect::ClearColour},
    {"paint_red_always", Hook::Paint, true, false, false, 0, kRed, 0, Expect::ClearColour},
    {"paint_black_back_side_options", Hook::Paint, true, false, false, 1, 0, 0, Expect::Resin},
    {"fill_black_always", Hook::FillPath, true, false, false, 0, 0, 0, Expect::Resin},
    {"fill_black_except_picture", Hook::FillPath, false, false, true, 0, 0, 0, Expect::Resin},
    {"fill_black_text_only", Hook::FillPath, false, true, false, 0, 0, 0, Expect::ClearColour},
    {"fill_grey_except_picture", Hook::FillPath, false, false, true, 0, kDarkGrey, 0,
     Expect::ClearColour},
    {"line_black_always", Hook::LineTo, true, false, false, 0, 0, 0, Expect::Resin},
    {"line_black_except_picture", Hook::LineTo, false, false, true, 0, 0, 0, Expect::Resin},
    {"line_black_text_only", Hook::LineTo, false, true, false, 0, 0, 0, Expect::ClearColour},
    // Strokes go to resin under E only.
    {"stroke_black_always", Hook::StrokePath, true, false, false, 0, 0, 0, Expect::ClearColour},
    {"stroke_black_except_picture", Hook::StrokePath, false, false, true, 0, 0, 0, Expect::Resin},
    {"stroke_black_text_only", Hook::StrokePath, false, true, false, 0, 0, 0, Expect::ClearColour},
    // Both brushes must be black; a missing brush skips the resin layer.
    {"stroke_fill_black_black_always", Hook::StrokeAndFillPath, true, false, false, 0, 0, 0,
     Expect::Resin},
    {"stroke_fill_black_black_except_picture", Hook::StrokeAndFillPath, false, false, true, 0, 0, 0,
     Expect::Resin},
    {"stroke_fill_black_red", Hook::StrokeAndFillPath, false, false, true, 0, 0, kRed,
     Expect::ClearColour},
    {"stroke_fill_red_black", Hook::StrokeAndFillPath, true, false, false, 0, kRed, 0,
     Expect::ClearColour},
    {"stroke_fill_black_text_only", Hook::StrokeAndFillPath, false, true, false, 0, 0, 0,
     Expect::ClearColour},
    {"stroke_fill_no_fill_brush", Hook::StrokeAndFillPath, false, false, true, 0, 0, kNoBrush,
     Expect::ColourOnly},
    {"stroke_fill_no_stroke_brush", Hook::StrokeAndFillPath, false, false, true, 0, kNoBrush, 0,
     Expect::ColourOnly},
    // Text goes to resin under A, T or E.
    {"text_black_text_only", Hook::TextOut, false, true, false, 0, 0, 0, Expect::Resin},
    {"text_black_always", Hook::TextOut, true, false, false, 0, 0, 0, Expect::Resin},
    {"text_black_except_picture", Hook::TextOut, false, false, true, 0, 0, 0, Expect::Resin},
    {"text_grey_text_only", Hook::TextOut, false, true, false, 0, kDarkGrey, 0,
     Expect::ClearColour},
    {"text_black_resin_never", Hook::TextOut, false, false, false, 0, 0, 0, Expect::ClearColour},
    {"text_no_brush", Hook::TextOut, true, false, false, 0, kNoBrush, 0, Expect::ColourOnly},
};

class BrushHookTable : public CardPageTest, public ::testing::WithParamInterface<BrushCase> {
  protected:
    void SetUp() override {
        CardPageTest::SetUp();
        page_.StartPage(GetParam().side);
        PageImage black(page_.Black());
        black.Fill1(kEarlierResin, 0);
        std::memcpy(page_.Black()->pvBits, black.Bytes().data(), black.Bytes().size());
    }
};

// A copy of a page bitmap for the engine to draw the expected result into.
class Reference {
  public:
    explicit Reference(const SURFOBJ* page)
        : bitmap_(page->sizlBitmap.cx, page->sizlBitmap.cy, page->iBitmapFormat) {
        std::memcpy(bitmap_.Obj()->pvBits, page->pvBits, page->cjBits);
    }
    SURFOBJ* Obj() const { return bitmap_.Obj(); }

  private:
    TestBitmap bitmap_;
};

TEST_P(BrushHookTable, RoutesBlackByTheSidesOptions) {
    const BrushCase& c = GetParam();
    // Options go on the side being drawn; the other side says the opposite,
    // so that reading the wrong side shows.
    page_.SetResin(c.side, c.always, c.textOnly, c.exceptPicture);
    page_.SetResin(1 - c.side, !c.always, !c.textOnly, !c.exceptPicture);

    BRUSHOBJ stroke{};
    stroke.iSolidColor = c.colour;
    BRUSHOBJ fill{};
    fill.iSolidColor = c.fillColour;
    BRUSHOBJ* strokeArg = c.colour == kNoBrush ? nullptr : &stroke;
    BRUSHOBJ* fillArg = c.fillColour == kNoBrush ? nullptr : &fill;
    BRUSHOBJ whiteStroke = stroke;
    whiteStroke.iSolidColor = kWhite;
    BRUSHOBJ whiteFill = fill;
    whiteFill.iSolidColor = kWhite;

    Call reference;
    Reference colour(page_.Colour());
    Reference black(page_.Black());
    BOOL expectedResult = FALSE;
    switch (c.expect) {
    case Expect::Resin:
        expectedResult = reference.Engine(c.hook, black.Obj(), strokeArg, fillArg);
        break;
    case Expect::ClearColour:
        reference.Engine(c.hook, black.Obj(), &whiteStroke, &whiteFill);
        expectedResult = reference.Engine(c.hook, colour.Obj(), strokeArg, fillArg);
        break;
    case Expect::ColourOnly:
        expectedResult = reference.Engine(c.hook, colour.Obj(), strokeArg, fillArg);
        break;
    }
    // The engine draws nothing without a brush; the hook must give the same
    // answer. Every other row must have drawn something to compare.
    if (strokeArg != nullptr && (c.hook != Hook::StrokeAndFillPath || fillArg != nullptr)) {
        ASSERT_TRUE(expectedResult) << c.name << ": the engine did not draw the reference";
    }
    const PageImage expectedColour(colour.Obj());
    const PageImage expectedBlack(black.Obj());

    Call call;
    EXPECT_EQ(call.Driver(c.hook, page_.Colour(), strokeArg, fillArg), expectedResult)
        << c.name << ": result";
    EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), expectedColour)) << c.name;
    EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), expectedBlack)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Hooks, BrushHookTable, ::testing::ValuesIn(kBrushCases), CaseName());

TEST_F(CardPageTest, BeforeTheFirstPageEveryBrushDrawsInColourOnly) {
    // A fresh record has not started a page: the black layer is closed.
    page_.Pdev()->BlackLayerActive = 0;
    page_.SetResin(0, true, true, true);
    PageImage black(page_.Black());
    black.Fill1(kEarlierResin, 0);
    std::memcpy(page_.Black()->pvBits, black.Bytes().data(), black.Bytes().size());

    for (Hook hook : {Hook::Paint, Hook::FillPath, Hook::LineTo, Hook::StrokePath,
                      Hook::StrokeAndFillPath, Hook::TextOut}) {
        BRUSHOBJ brush{};
        Call reference;
        Reference colour(page_.Colour());
        ASSERT_TRUE(reference.Engine(hook, colour.Obj(), &brush, &brush));
        Call call;
        EXPECT_TRUE(call.Driver(hook, page_.Colour(), &brush, &brush));
        EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), PageImage(colour.Obj())))
            << "hook " << static_cast<int>(hook);
        EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), black))
            << "hook " << static_cast<int>(hook);
    }
}

TEST_F(CardPageTest, LaterColourCoversEarlierResin) {
    // Black text in resin, then a red band over part of it: the band clears
    // the resin it covers, and the rest of the text stays resin.
    page_.SetResin(0, false, true, false);
    BRUSHOBJ black{};
    Call text;
    ASSERT_TRUE(DrvTextOut(page_.Colour(), &text.text.str, &text.text.font, text.wholePage.Get(),
                           nullptr, nullptr, &black, nullptr, nullptr, Call::kCopyPen));
    const RECTL band = {kShape.left, kShape.top + 30, kShape.right, kShape.top + 35};
    ClipRegion bandClip(band);
    BRUSHOBJ red{};
    red.iSolidColor = kRed;
    ASSERT_TRUE(DrvPaint(page_.Colour(), bandClip.Get(), &red, nullptr, Call::kCopyPen));

    Reference expectedBlack(page_.Black());
    std::memset(expectedBlack.Obj()->pvBits, 0xFF, expectedBlack.Obj()->cjBits);
    Call reference;
    ASSERT_TRUE(EngTextOut(expectedBlack.Obj(), &reference.text.str, &reference.text.font,
                           reference.wholePage.Get(), nullptr, nullptr, &black, nullptr, nullptr,
                           Call::kCopyPen));
    PageImage blackImage(expectedBlack.Obj());
    blackImage.Fill1(band, 1);
    PageImage colourImage(page_.Colour());
    colourImage.Fill(0xFF);
    colourImage.Fill24(band, kRedBgr);
    EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), colourImage));
    EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), blackImage));
}

} // namespace
} // namespace zephra::test
