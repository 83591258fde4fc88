// The Black Resin Options dialog, its Advanced Solid Black options dialog
// and the colour chooser behind "Change...", with and without the library.
#include "tests/ui/settings/dialogs/dialog_harness.h"

#include "platform/base/root.h"
#include "win_comdlg.h"
#include "win_gdi.h"

#include <filesystem>

namespace zephra::test {
namespace {

// One row of the parameterised test. Set changes options of the record before the dialog opens, so
// a row with an empty Set starts from the defaults, and a row with empty Actions checks the dialog
// just as it comes up.
struct Case {
    const char* Name;
    std::vector<std::string> Set;
    const char* Actions;
    const char* States; // of the Black Resin Options dialog after the actions
    const char* Fields; // after OK
};

// It has to be a macro: the compiler joins neighbouring string literals, so B "ResinNever=1 "
// becomes "BlackOptions[0].ResinNever=1 ". The blank before the closing quote separates one field
// from the next and must be kept.
#define B "BlackOptions[0]."

// Greying a control does not clear its option: in ymck-use-always-greys-composite-black, 1015 ends
// disabled while CompositeDetect stays 1. The enable-composite-black row starts from
// CompositeDetect=0, and the click on 1015 both enables 1190, 1194 and 1024 and stores 1.
const Case kCases[] = {
    {"ymc-greys-the-black-resin-group",
     {"ColourFormat[0]=1"},
     "click 1062",
     "1063:disabled 1010:disabled 1011:disabled 1012:disabled 1013:disabled 1015:disabled "
     "1190:disabled 1194:disabled 1024:disabled 1060:enabled 1062:enabled 1062:checked",
     B "Dithering=3 " B "ResinNever=1 " B "ResinExceptPicture=0"},
    {"kr-greys-the-black-resin-group",
     {"ColourFormat[0]=4"},
     "",
     "1063:disabled 1013:disabled 1015:disabled 1024:disabled 1060:enabled 1060:checked",
     B "Dithering=1 " B "ResinNever=1"},
    {"ymck-use-always-greys-composite-black",
     {},
     "click 1011",
     "1011:checked 1013:unchecked 1015:disabled 1190:disabled 1194:disabled 1024:disabled",
     B "ResinAlways=1 " B "ResinExceptPicture=0 " B "ResinNever=0 " B "CompositeDetect=1"},
    {"ymck-except-picture-without-enable",
     {B "CompositeDetect=0"},
     "",
     "1013:checked 1015:enabled 1015:unchecked 1190:disabled 1194:disabled 1024:disabled",
     B "CompositeDetect=0"},
    {"enable-composite-black",
     {B "CompositeDetect=0"},
     "click 1015",
     "1015:checked 1190:enabled 1194:enabled 1194:checked 1024:enabled",
     B "CompositeDetect=1 " B "CompositeAction=2"},
    {"leave-composite-black",
     {},
     "click 1190",
     "1190:checked 1194:unchecked",
     B "CompositeAction=1"},
    {"text-only",
     {},
     "click 1012",
     "1012:checked 1015:disabled",
     B "ResinTextOnly=1 " B "ResinExceptPicture=0"},
};

// A failing case is named, not dumped as bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

// WithParamInterface adds only the parameter, because DialogTest already brings the test base
// class; TestWithParam would bring a second one.
class BlackResinTest : public DialogTest, public ::testing::WithParamInterface<Case> {};

// The states have to be read before "ok", while the dialog still exists, and the fields after
// Finish, which gives 1 for OK and 0 for Cancel.
TEST_P(BlackResinTest, Session) {
    const Case& c = GetParam();
    Set(c.Set);
    ModalDialog& d = Open("black-resin");
    d.Do(Lines(c.Actions));
    d.ExpectStates(c.States);
    d.Do({"ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields(c.Fields);
}

// GoogleTest takes only letters, digits and underscores in these names, and no duplicates, so the
// hyphens of Name cannot be passed on as they are, and each row needs a Name of its own.
INSTANTIATE_TEST_SUITE_P(Cases, BlackResinTest, ::testing::ValuesIn(kCases), CaseName<Case>);

// The whole record is compared rather than single fields, so any byte left changed by the two
// clicks fails the test.
TEST_F(DialogTest, BlackResinCancelPutsTheOptionsBack) {
    const std::vector<BYTE> before = record_;
    ModalDialog& d = Open("black-resin");
    d.Do({"click 1011", "click 1062", "cancel"});
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(record_, before);
}

// The ratio is refused outside 1..20 with the message, and the dialog
// stays; what was typed stays in the options.
TEST_F(DialogTest, AnalysisRatioOutsideOneToTwentyIsRefused) {
    // Stored is looked up in two places: for a refused value in the live settings while the
    // Advanced dialog is open, for an accepted one in the fields after OK. A cleared field counts
    // as 0 and so falls below the range.
    struct Ratio {
        const char* Typed; // empty: the field is cleared
        bool Accepted;
        const char* Stored;
    } ratios[] = {{"0", false, "0"},
                  {"21", false, "21"},
                  {"", false, "0"},
                  {"1", true, "1"},
                  {"20", true, "20"}};
    for (const Ratio& r : ratios) {
        SCOPED_TRACE(r.Typed);
        // Each turn is a complete session, so the record goes back to the defaults first.
        // Secondary analysis must be on, or field 1053 would be disabled.
        record_ = DefaultDevmode();
        Set({B "SecondaryAnalysis=1"});
        ModalDialog& d = Open("black-resin");
        d.Do({"click 1024"});
        // The first character decides: an empty string starts with the terminator and selects
        // "clear". The "ok" then either closes the Advanced dialog or brings up the message.
        d.Do({*r.Typed ? std::string("type 1053 ") + r.Typed : "clear 1053", "ok"});
        if (r.Accepted) {
            d.ExpectStates("1024:enabled"); // back in the outer dialog
        } else {
            const user::WindowInfo box = [&] {
                user::WindowInfo info;
                user::Describe(d.Active(), &info);
                return info;
            }();
            EXPECT_EQ(box.Text, "Tovalen Printer Driver");
            // The text is matched letter for letter, spelling included.
            EXPECT_NE(user::DumpTree(box).find("The analisys ratio you entered is invalid."),
                      std::string::npos);
            // This "ok" answers the message box only; the "cancel" below closes the Advanced
            // dialog, so that both branches reach the last "ok" in the outer dialog.
            d.Do({"ok"});
            d.ExpectStates("1053:enabled"); // the Advanced dialog is still open
            EXPECT_EQ(std::to_string(settings_.Settings.BlackOptions[0].AnalysisRatio), r.Stored);
            d.Do({"cancel"});
        }
        d.Do({"ok"});
        Finish();
        if (r.Accepted) {
            ExpectFields(std::string(B "AnalysisRatio=") + r.Stored);
        }
    }
}

TEST_F(DialogTest, SecondaryAnalysisEnablesRatioAndColour) {
    Set({B "SecondaryAnalysis=0"});
    ModalDialog& d = Open("black-resin");
    d.Do({"click 1024"});
    // The ratio's default of 2 is shown even while its field is disabled.
    d.ExpectStates("1098:unchecked 1053:disabled 1172:disabled 1171:disabled 1053:text=2");
    d.Do({"click 1098"});
    d.ExpectStates("1098:checked 1053:enabled 1172:enabled 1171:enabled");
    d.Do({"ok", "ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields(B "SecondaryAnalysis=1");
}

class ChooserTest : public DialogTest {
  protected:
    void RemoveChooser() {
        std::filesystem::remove(root_.Host(u"C:\\Windows\\System32\\COMDLG32.DLL"));
    }
    // Opens the Advanced dialog with secondary analysis on.
    ModalDialog& OpenAdvanced() {
        // Without secondary analysis the button 1171 is disabled and the chooser could not be
        // reached.
        Set({B "SecondaryAnalysis=1"});
        ModalDialog& d = Open("black-resin");
        d.Do({"click 1024"});
        return d;
    }
    // The colour the swatch of the active window is painted with.
    static uint32_t Swatch(ModalDialog& d, int id) {
        user::Image image;
        EXPECT_TRUE(user::Capture(user::FindControl(d.Active(), id), &image));
        // The middle pixel keeps clear of the swatch's border. A failed or tiny capture gives
        // 0xFFFFFFFF, which no AsPixel result can equal since its top byte is always zero, so the
        // comparison fails.
        return image.Width > 4 ? image.Pixel(image.Width / 2, image.Height / 2) : 0xFFFFFFFF;
    }
};

// 0x00RRGGBB of a pixel against 0x00BBGGRR of a colour value.
uint32_t AsPixel(COLORREF c) {
    // Red and blue change places and green stays: RGB(255, 0, 0) is 0x000000FF and becomes
    // 0x00FF0000.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TEST_F(ChooserTest, ChangeChoosesTheNeutralColourAndTheSwatchShowsIt) {
    ModalDialog& d = OpenAdvanced();
    EXPECT_EQ(Swatch(d, 1172), AsPixel(0x00FFFFFF));
    // The handle is kept to tell by comparison whether the chooser is in front or has closed
    // again.
    HWND advanced = d.Active();
    d.Do({"click 1171"});
    ASSERT_NE(d.Active(), advanced) << "the colour chooser did not open";
    // The chooser starts from the current colour, here the default white.
    d.ExpectStates("706:text=255 707:text=255 708:text=255");
    d.Do({"click 1008", "ok"}); // the basic colour pure red
    ASSERT_EQ(d.Active(), advanced);
    EXPECT_EQ(Swatch(d, 1172), AsPixel(RGB(255, 0, 0)));
    // The swatch brush is the window's property, of the neutral colour.
    auto brush = static_cast<HGDIOBJ>(GetPropW(advanced, u"ColorPreviewBrush"));
    ASSERT_NE(brush, nullptr);
    LOGBRUSH lb{};
    // GetObjectW returns the number of bytes written, so this proves that lb was filled completely
    // before it is read.
    ASSERT_EQ(GetObjectW(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_SOLID));
    EXPECT_EQ(lb.lbColor, RGB(255, 0, 0));
    d.Do({"ok", "ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields(B "NeutralColour=255");
}

TEST_F(ChooserTest, TypedValuesChooseTheColour) {
    ModalDialog& d = OpenAdvanced();
    // 16, 32 and 48 are 0x10, 0x20 and 0x30; red sits in the lowest byte, which gives 0x00302010.
    // The three "ok" close the chooser, the Advanced dialog and the outer dialog in turn.
    d.Do({"click 1171", "type 706 16", "type 707 32", "type 708 48", "ok", "ok", "ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields(B "NeutralColour=0x00302010");
}

TEST_F(ChooserTest, TheSameColourAgainChangesNothing) {
    ModalDialog& d = OpenAdvanced();
    d.Do({"click 1171", "click 1047", "ok"}); // the basic colour white, as before
    EXPECT_EQ(settings_.Settings.BlackOptions[0].NeutralColour, 0x00FFFFFFu);
    d.Do({"ok", "ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields(B "NeutralColour=0x00FFFFFF");
}

TEST_F(ChooserTest, CancelledChooserChangesNothing) {
    ModalDialog& d = OpenAdvanced();
    // "cancel" closes the chooser alone, so the red clicked before it is dropped although both
    // dialogs are then left with OK.
    d.Do({"click 1171", "click 1008", "cancel", "ok", "ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields(B "NeutralColour=0x00FFFFFF");
}

TEST_F(ChooserTest, WithoutTheLibraryChangeDoesNothing) {
    // The file has to be gone before "Change..." is clicked.
    RemoveChooser();
    ModalDialog& d = OpenAdvanced();
    HWND advanced = d.Active();
    d.Do({"click 1171"});
    EXPECT_EQ(d.Active(), advanced);
    d.Do({"type 1053 7", "ok", "ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields(B "AnalysisRatio=7 " B "NeutralColour=0x00FFFFFF");
}

TEST_F(ChooserTest, AdvancedCancelPutsRatioAndColourBack) {
    ModalDialog& d = OpenAdvanced();
    // The chooser's "ok" has already taken red, and the Advanced "cancel" must undo that too.
    // SecondaryAnalysis stays 1 because it was set before the dialog opened.
    d.Do({"type 1053 9", "click 1171", "click 1008", "ok", "cancel"});
    d.Do({"ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields(B "AnalysisRatio=2 " B "NeutralColour=0x00FFFFFF " B "SecondaryAnalysis=1");
}

TEST_F(ChooserTest, TheSwatchBrushIsReleasedWithTheDialog) {
    // Counted before any dialog opens, so everything the session creates has to be released for
    // the numbers to match at the end.
    const size_t before = user::LiveGdiObjects();
    {
        ModalDialog& d = OpenAdvanced();
        d.Do({"click 1171", "click 1008", "ok"});
        d.Do({"cancel", "cancel"});
        Finish();
    }
    tools::CloseDialogHost(&host_); // the sheet's font
    EXPECT_EQ(user::LiveGdiObjects(), before);
}

// The sixteen custom colours are the module's: kept from one chooser to
// the next while the module is loaded, black again after it is reloaded.
TEST_F(ChooserTest, CustomColoursLastForTheModulesLife) {
    {
        ModalDialog& d = OpenAdvanced();
        // Red goes into a custom colour with 712, and cancelling the chooser does not take it out
        // again: the next chooser finds it at 1100.
        d.Do({"click 1171", "click 1008", "click 712", "cancel"});
        d.Do({"click 1171", "click 1100", "ok", "ok", "ok"});
        EXPECT_EQ(Finish(), 1);
        ExpectFields(B "NeutralColour=255");
    }
    // The colours are lost only if this drops the last reference and the module really unloads.
    // The new handle goes back into module_ for the fixture.
    FreeLibrary(module_);
    module_ = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zephr7ui.dll");
    ASSERT_NE(module_, nullptr);
    ModalDialog& d = OpenAdvanced();
    d.Do({"click 1171", "click 1100", "ok", "ok", "ok"});
    EXPECT_EQ(Finish(), 1);
    // Zero is neither the default white nor the 255 of the first half, so it can only come from
    // the custom colour.
    ExpectFields(B "NeutralColour=0");
}

} // namespace
} // namespace zephra::test

namespace zephra::test {
namespace {

// The chooser takes the block of its own declaration only, and nothing it
// cannot honour; a refused block opens nothing.
TEST_F(ChooserTest, ChooserRefusesBlocksItCannotHonour) {
    HMODULE library = LoadLibraryA("COMDLG32.DLL");
    ASSERT_NE(library, nullptr);
    auto choose = reinterpret_cast<LPCHOOSECOLORA_FUNCTION>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "ChooseColorA")));
    auto error = reinterpret_cast<DWORD(WINAPI*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "CommDlgExtendedError")));
    ASSERT_NE(choose, nullptr);
    ASSERT_NE(error, nullptr);
    // Valid custom colours are supplied from the start, so the first two refusals cannot be due to
    // them. Each later step mends the previous cause and brings in one new one, and the error is
    // read before the next call can replace it.
    COLORREF custom[16] = {};
    CHOOSECOLORA block{};
    block.lStructSize = 36; // the 32-bit platform's size
    block.lpCustColors = custom;
    EXPECT_FALSE(choose(&block));
    EXPECT_EQ(error(), static_cast<DWORD>(CDERR_STRUCTSIZE));
    block.lStructSize = sizeof block;
    // The hook is announced by the flag while its pointer is still null from the initialisation.
    block.Flags = CC_ENABLEHOOK;
    EXPECT_FALSE(choose(&block));
    EXPECT_EQ(error(), static_cast<DWORD>(CDERR_NOTEMPLATE));
    block.Flags = CC_RGBINIT;
    block.lpCustColors = nullptr;
    EXPECT_FALSE(choose(&block));
    EXPECT_EQ(error(), static_cast<DWORD>(CDERR_INITIALIZATION));
    EXPECT_TRUE(user::TopLevelWindows().empty());
    FreeLibrary(library);
}

} // namespace
} // namespace zephra::test
