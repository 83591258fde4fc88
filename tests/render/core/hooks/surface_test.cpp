// DrvEnableSurface and DrvDisableSurface: the two page bitmaps as the
// engine sees them, their release, and the refusals of every hook for a
// missing surface, a record that is not valid and a missing string or font.
#include "tests/render/core/hooks/card_page.h"

#include "platform/engine/objects.h"
#include "win_error.h"

namespace zephra::test {
namespace {

using engine::FindSurface;
using engine::LiveSurfaceCount;

// Takes the two bitmaps as the engine holds them, through FindSurface, and checks them against the
// record, so a handle stored wrongly in the record shows as well as a wrong size or format.
TEST(Surfaces, EnableMakesTheHookedColourPageAndTheLockedResinLayer) {
    CardPage page;
    ASSERT_TRUE(page.EnableSurface());
    CardPdev* pdev = page.Pdev();
    const DEVMODEW* dm = pdev->Devmode;

    engine::Surface* colour = FindSurface(page.Surface());
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(page.Surface(), pdev->ColourSurfaceHandle);
    EXPECT_EQ(colour->Obj.iBitmapFormat, static_cast<ULONG>(BMF_24BPP));
    EXPECT_EQ(colour->Obj.iType, STYPE_BITMAP);
    EXPECT_EQ(colour->Obj.sizlBitmap.cx, static_cast<LONG>(dm->dmPelsWidth));
    EXPECT_EQ(colour->Obj.sizlBitmap.cy, static_cast<LONG>(dm->dmPelsHeight));
    EXPECT_GT(colour->Obj.lDelta, 0) << "top-down";
    // The mask is compared whole: a hook added to or taken from DrvEnableSurface has to be matched
    // here.
    EXPECT_EQ(colour->Hooks, 0x5FBu);
    EXPECT_EQ(colour->Obj.dhpdev, page.Dhpdev());
    EXPECT_EQ(colour->Hdev, page.Hdev());

    engine::Surface* black = FindSurface(pdev->BlackSurfaceHandle);
    ASSERT_NE(black, nullptr);
    // The record points at the engine's own SURFOBJ, not at a copy of it, so what is drawn through
    // BlackSurfObj lands in the surface behind the handle.
    EXPECT_EQ(pdev->BlackSurfObj, &black->Obj);
    EXPECT_EQ(black->Obj.iBitmapFormat, static_cast<ULONG>(BMF_1BPP));
    EXPECT_EQ(black->Obj.sizlBitmap.cx, colour->Obj.sizlBitmap.cx);
    EXPECT_EQ(black->Obj.sizlBitmap.cy, colour->Obj.sizlBitmap.cy);
    EXPECT_GT(black->Obj.lDelta, 0) << "top-down";
    // With no hooks set, engine drawing on the resin layer is not sent back into the driver.
    EXPECT_EQ(black->Hooks, 0u);
    EXPECT_TRUE(black->Associated);
    // CardPage locks the colour surface only, so this one lock is the driver's own, kept for as
    // long as BlackSurfObj is in use.
    EXPECT_EQ(black->Locks, 1u);
    // The default card in landscape.
    EXPECT_EQ(colour->Obj.sizlBitmap.cx, 1016);
    EXPECT_EQ(colour->Obj.sizlBitmap.cy, 642);
}

TEST(Surfaces, DisableReleasesBothBitmaps) {
    // Counted before the record exists: the difference of two below then also shows that making
    // the record leaves no surface of its own.
    const size_t before = LiveSurfaceCount();
    CardPage page;
    ASSERT_TRUE(page.EnableSurface());
    EXPECT_EQ(LiveSurfaceCount(), before + 2);
    // The test's lock goes before the surface does. The call also clears the page's pointer, so
    // the destructor does not unlock a surface that is already released.
    page.ReleaseColourLock();
    CardPdev* pdev = page.Pdev();
    DrvDisableSurface(page.Dhpdev());
    EXPECT_EQ(LiveSurfaceCount(), before);
    EXPECT_EQ(pdev->ColourSurfaceHandle, nullptr);
    EXPECT_EQ(pdev->BlackSurfaceHandle, nullptr);
    EXPECT_EQ(pdev->BlackSurfObj, nullptr);
    // A second disable finds nothing to release.
    DrvDisableSurface(page.Dhpdev());
    // The destructor of CardPage disables the surface once more, so a repeated disable has to stay
    // harmless for every test here that uses the page.
    EXPECT_EQ(LiveSurfaceCount(), before);
}

// One way to make DrvEnableSurface fail. breakIt changes the record after DrvEnablePDEV has
// accepted it, so the failure comes from making the surfaces and not from making the record.
struct EnableFailure {
    const char* name;
    void (*breakIt)(CardPdev*);
};
// GoogleTest finds this by the argument's type and prints the name instead of the raw bytes of the
// row.
void PrintTo(const EnableFailure& c, std::ostream* os) {
    *os << c.name;
}

// The name becomes part of the test's name: it has to be unique and made of letters, digits and
// underscores.
const EnableFailure kEnableFailures[] = {
    // The engine refuses a bitmap without pixels.
    {"no_page_width", [](CardPdev* p) { p->Devmode->dmPelsWidth = 0; }},
    // Neither bitmap can be associated with a device the engine does not
    // know.
    {"unknown_device", [](CardPdev* p) { p->Hdev = nullptr; }},
};

class SurfaceFailures : public ::testing::TestWithParam<EnableFailure> {};

// Calls DrvEnableSurface directly and not through EnableSurface, so no lock of the test can hide
// or keep a surface that was left over.
TEST_P(SurfaceFailures, LeaveNothingBehindAndKeepTheEnginesError) {
    const EnableFailure& c = GetParam();
    const size_t before = LiveSurfaceCount();
    CardPage page;
    c.breakIt(page.Pdev());
    // Cleared first, so the code read below was set by this call.
    EngSetLastError(0);
    EXPECT_EQ(DrvEnableSurface(page.Dhpdev()), nullptr) << c.name;
    EXPECT_EQ(EngGetLastError(), static_cast<ULONG>(ERROR_INVALID_PARAMETER)) << c.name;
    EXPECT_EQ(LiveSurfaceCount(), before) << c.name << ": surfaces left";
    // The record must hold no stale handle or pointer, because the page's destructor still runs
    // DrvDisableSurface on it.
    EXPECT_EQ(page.Pdev()->BlackSurfObj, nullptr) << c.name;
    EXPECT_EQ(page.Pdev()->ColourSurfaceHandle, nullptr) << c.name;
    EXPECT_EQ(page.Pdev()->BlackSurfaceHandle, nullptr) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Enable, SurfaceFailures, ::testing::ValuesIn(kEnableFailures), CaseName());

// Damages the closing mark of the record; HookRefusals damages the opening one, so both ends are
// covered.
TEST(Surfaces, InvalidRecordIsRefused) {
    CardPage page;
    CardPdev* pdev = page.Pdev();
    pdev->SignatureEnd[0] = 'X';
    EngSetLastError(0);
    EXPECT_EQ(DrvEnableSurface(page.Dhpdev()), nullptr);
    EXPECT_EQ(EngGetLastError(), static_cast<ULONG>(ERROR_INVALID_PARAMETER));
    // All three refusals give the same code. Without clearing it between calls, the second and
    // third checks would pass on what the first call left.
    EngSetLastError(0);
    DrvDisableSurface(page.Dhpdev());
    EXPECT_EQ(EngGetLastError(), static_cast<ULONG>(ERROR_INVALID_PARAMETER));
    EngSetLastError(0);
    EXPECT_EQ(DrvEnableSurface(nullptr), nullptr);
    EXPECT_EQ(EngGetLastError(), static_cast<ULONG>(ERROR_INVALID_PARAMETER));
    // The mark is repaired before the page goes out of scope: its destructor disables the surface
    // and the record, and a damaged record is refused, as shown above.
    pdev->SignatureEnd[0] = 'T';
}

// ---------------------------------------------------------------- refusals

enum class Target { NullSurface, InvalidRecord, NullString, NullFont };

// name is a bare pointer, so its characters must live as long as the registered tests do;
// RefusalCases sees to that.
struct RefusalCase {
    const char* name;
    int hook; // index into the calls below
    Target target;
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// Every hook, called with everything it needs but the one thing wrong.
BOOL CallHook(int hook, SURFOBJ* pso, STROBJ* str, FONTOBJ* font) {
    engine::ClipRegion clip(RECTL{0, 0, 10, 10});
    engine::Path path;
    path.AddRect(0, 0, 10, 10);
    engine::ColourXlate xlate = engine::ColourXlate::Trivial();
    TestBitmap source(8, 8, BMF_24BPP);
    // Zeroed brush and line attributes are enough, since each call is expected to be refused
    // before it draws.
    BRUSHOBJ brush{};
    LINEATTRS line{};
    RECTL rect = {0, 0, 8, 8};
    RECTL srcRect = {0, 0, 8, 8};
    POINTL origin = {0, 0};
    // The low byte is the foreground mix and the high byte the background mix: R2_COPYPEN is 13,
    // which gives 0x0D0D.
    constexpr MIX kMix = R2_COPYPEN | (R2_COPYPEN << 8);
    // The case numbers follow the order of kHookNames; a new hook needs both, and the loop bound
    // in RefusalCases.
    switch (hook) {
    case 0:
        return DrvPaint(pso, clip.Get(), &brush, nullptr, kMix);
    case 1:
        return DrvFillPath(pso, path.Get(), clip.Get(), &brush, nullptr, kMix, FP_WINDINGMODE);
    case 2:
        return DrvLineTo(pso, clip.Get(), &brush, 0, 0, 5, 5, nullptr, kMix);
    case 3:
        return DrvStrokePath(pso, path.Get(), clip.Get(), nullptr, &brush, nullptr, &line, kMix);
    case 4:
        return DrvStrokeAndFillPath(pso, path.Get(), clip.Get(), nullptr, &brush, &line, &brush,
                                    nullptr, kMix, FP_WINDINGMODE);
    case 5:
        return DrvTextOut(pso, str, font, clip.Get(), nullptr, nullptr, &brush, nullptr, nullptr,
                          kMix);
    case 6:
        // 0xCCCC is a plain source copy for foreground and background, so neither the missing mask
        // nor the missing pattern matters.
        return DrvBitBlt(pso, source.Obj(), nullptr, clip.Get(), xlate.Get(), &rect, &origin,
                         nullptr, &brush, nullptr, 0xCCCC);
    case 7:
        return DrvStretchBlt(pso, source.Obj(), nullptr, clip.Get(), xlate.Get(), nullptr, nullptr,
                             &rect, &srcRect, nullptr, COLORONCOLOR);
    default:
        return DrvCopyBits(pso, source.Obj(), clip.Get(), xlate.Get(), &rect, &origin);
    }
}

constexpr const char* kHookNames[] = {"paint",   "fill_path",   "line_to",
                                      "stroke",  "stroke_fill", "text_out",
                                      "bit_blt", "stretch_blt", "copy_bits"};

// Builds 20 cases: two for each of the nine hooks, and two more for the text hook, which alone
// takes a string and a font.
std::vector<RefusalCase> RefusalCases() {
    std::vector<RefusalCase> cases;
    static std::vector<std::string> names;
    // The cases keep pointers into these strings. Being static, the strings outlive the call, and
    // the reserved room keeps them from moving: the loop adds 18, and a short string that moved
    // would leave its pointer stale.
    names.reserve(64);
    for (int hook = 0; hook < 9; ++hook) {
        names.push_back(std::string(kHookNames[hook]) + "_null_surface");
        cases.push_back({names.back().c_str(), hook, Target::NullSurface});
        names.push_back(std::string(kHookNames[hook]) + "_invalid_record");
        cases.push_back({names.back().c_str(), hook, Target::InvalidRecord});
    }
    cases.push_back({"text_out_null_string", 5, Target::NullString});
    cases.push_back({"text_out_null_font", 5, Target::NullFont});
    return cases;
}

// The fixture's SetUp runs first, so each case starts from a valid record with both layers white.
class HookRefusals : public CardPageTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(HookRefusals, GiveInvalidParameterAndDrawNothing) {
    const RefusalCase& c = GetParam();
    STROBJ str{};
    WCHAR text[] = u"Ab";
    str.pwszOrg = text;
    str.cGlyphs = 2;
    FONTOBJ font{};
    SURFOBJ* target = page_.Colour();
    STROBJ* strArg = &str;
    FONTOBJ* fontArg = &font;
    switch (c.target) {
    case Target::NullSurface:
        target = nullptr;
        break;
    case Target::InvalidRecord:
        // Done after SetUp, which needs a valid record to enable the surface and start the page.
        page_.Pdev()->Signature[1] = 'X';
        break;
    case Target::NullString:
        strArg = nullptr;
        break;
    case Target::NullFont:
        fontArg = nullptr;
        break;
    }
    // Both layers are copied before the call, so a hook that draws first and refuses afterwards is
    // caught.
    const PageImage colourBefore(page_.Colour());
    const PageImage blackBefore(page_.Black());
    EngSetLastError(0);
    EXPECT_FALSE(CallHook(c.hook, target, strArg, fontArg)) << c.name;
    EXPECT_EQ(EngGetLastError(), static_cast<ULONG>(ERROR_INVALID_PARAMETER)) << c.name;
    // Puts the mark back in every case, a no-op where it was not damaged, so that teardown can
    // release the page. The checks before it are EXPECT and not ASSERT, so a failed one still gets
    // here.
    page_.Pdev()->Signature[1] = 'o';
    EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), colourBefore)) << c.name;
    EXPECT_TRUE(SameBitmap("BlackSurface", page_.Black(), blackBefore)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Hooks, HookRefusals, ::testing::ValuesIn(RefusalCases()), CaseName());

} // namespace
} // namespace zephra::test
