// The Overcoat dialog and its Custom Overcoat Area dialog as a user works
// them: each case sets the record, acts, and checks the controls the
// dialog shows and the fields it leaves in the record.
#include "tests/ui/settings/dialogs/dialog_harness.h"

namespace zephra::test {
namespace {

struct Case {
    const char* Name;
    std::vector<std::string> Set; // record fields before the dialog opens
    const char* Actions;
    const char* States; // of the Overcoat dialog after the actions
    const char* Fields; // of the record after the dialog closed with OK
};

#define O "OvercoatOptions[0]."

const Case kCases[] = {
    {"untick-overcoat-greys-all-but-seramark",
     {},
     "click 1224",
     "1224:unchecked 1224:enabled 1226:enabled 1209:disabled 1210:disabled 1211:disabled "
     "1198:disabled 1202:disabled 1204:disabled 1207:disabled 1208:disabled 1203:disabled "
     "1213:disabled 1239:disabled 1243:disabled 1244:disabled 1098:disabled 1200:disabled "
     "1100:disabled 1205:disabled 1209:checked",
     O "OvercoatArea=2 " O "SecureOvercoat=0"},
    {"user-defined-without-an-area-is-area-1",
     {},
     "click 1198",
     "1198:checked 1098:checked 1098:enabled 1099:unchecked 1099:enabled 1200:enabled "
     "1201:disabled",
     O "OvercoatArea=3"},
    {"unticking-the-only-area-keeps-area-1",
     {O "OvercoatArea=3"},
     "click 1098",
     "1098:checked 1200:enabled",
     O "OvercoatArea=3"},
    {"both-areas",
     {O "OvercoatArea=3"},
     "click 1099",
     "1098:checked 1099:checked 1200:enabled 1201:enabled",
     O "OvercoatArea=5"},
    {"only-area-2",
     {O "OvercoatArea=5"},
     "click 1098",
     "1098:unchecked 1099:checked 1200:disabled 1201:enabled",
     O "OvercoatArea=4"},
    {"user-defined-hole-without-an-area-is-hole-1",
     {},
     "click 1203",
     "1203:checked 1213:unchecked 1100:checked 1100:enabled 1205:enabled 1206:disabled",
     O "HoleType=3"},
    {"chip-large", {}, "click 1204", "1204:checked 1100:disabled 1101:disabled", O "HoleType=7"},
    {"seramark-without-secure-overcoat-enables-lumivex-options",
     {O "SecureOvercoat=0"},
     "click 1226",
     "1226:checked 1209:checked 1239:enabled 1243:enabled 1244:enabled",
     "PatchPosition=6 " O "SecureOvercoat=0"},
    {"no-secure-overcoat-and-no-patch-greys-lumivex-options",
     {O "SecureOvercoat=0"},
     "",
     "1209:checked 1239:disabled 1243:disabled 1244:disabled",
     O "SecureOvercoat=0 PatchPosition=0"},
    {"dravon-and-rotation",
     {},
     "click 1211\nclick 1239",
     "1211:checked 1210:unchecked 1239:checked",
     O "SecureOvercoat=2 " O "SecureRotate180=1"},
    {"landscape-orientation",
     {O "SecureOrientation=1"},
     "click 1244",
     "1243:unchecked 1244:checked",
     O "SecureOrientation=2"},
    {"area-1-defined",
     {},
     "click 1198\nclick 1200\ntype 1043 100\ntype 1045 50\ntype 1044 400\ntype 1046 300\nok",
     "1098:checked",
     O "OvercoatArea=3 " O "CoatArea1.Left=100 " O "CoatArea1.Top=50 " O "CoatArea1.Right=400 " O
       "CoatArea1.Bottom=300"},
    {"hole-2-defined",
     {},
     "click 1203\nclick 1101\nclick 1206\ntype 1043 10\ntype 1044 20\ntype 1045 30\n"
     "type 1046 40\nok",
     "1100:checked 1101:checked",
     O "HoleType=5 " O "HoleArea2.Left=10 " O "HoleArea2.Right=20 " O "HoleArea2.Top=30 " O
       "HoleArea2.Bottom=40"},
    {"custom-cancel-undoes-only-its-own-edits",
     {},
     "click 1198\nclick 1200\ntype 1043 100\nok\nclick 1200\ntype 1043 200\nleave 1043\ncancel",
     "1098:checked",
     O "CoatArea1.Left=100"},
};

// A failing case is named, not dumped as bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

class OvercoatTest : public DialogTest, public ::testing::WithParamInterface<Case> {};

TEST_P(OvercoatTest, Session) {
    const Case& c = GetParam();
    Set(c.Set);
    ModalDialog& d = Open("overcoat");
    d.Do(Lines(c.Actions));
    d.ExpectStates(c.States);
    d.Do({"ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields(c.Fields);
}

INSTANTIATE_TEST_SUITE_P(Cases, OvercoatTest, ::testing::ValuesIn(kCases), CaseName<Case>);

// Cancel puts back everything the dialog and its custom-area dialogs
// changed, the patch included.
TEST_F(DialogTest, OvercoatCancelUndoesEveryEdit) {
    Set({O "CoatArea1.Left=7", O "CoatArea1.Right=9"});
    const std::vector<BYTE> before = record_;
    ModalDialog& d = Open("overcoat");
    d.Do({"click 1226", "click 1198", "click 1200", "type 1043 100", "type 1044 300", "ok",
          "click 1211", "cancel"});
    EXPECT_EQ(Finish(), 2);
    EXPECT_EQ(record_, before);
}

// The order rule of the custom-area dialog, applied when a field is left.
TEST_F(DialogTest, CustomAreaKeepsRightOfLeftAndBottomBelowTop) {
    Set({O "OvercoatArea=3"});
    ModalDialog& d = Open("overcoat");
    d.Do({"click 1200", "type 1043 500", "leave 1043", "type 1044 100", "leave 1044"});
    d.ExpectStates("1043:text=500 1044:text=500");
    d.Do({"type 1045 300", "leave 1045", "type 1046 100", "leave 1046"});
    d.ExpectStates("1045:text=300 1046:text=300");
    d.Do({"ok", "ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields(O "CoatArea1.Left=500 " O "CoatArea1.Right=500 " O "CoatArea1.Top=300 " O
                   "CoatArea1.Bottom=300");
}

// A field left empty reads 0 (and is then put in order with the others).
TEST_F(DialogTest, CustomAreaEmptyFieldReadsZero) {
    Set({O "OvercoatArea=3", O "CoatArea1.Left=40", O "CoatArea1.Right=90"});
    ModalDialog& d = Open("overcoat");
    d.Do({"click 1200", "clear 1043", "leave 1043"});
    d.ExpectStates("1043:text=0 1044:text=90");
    d.Do({"ok", "ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields(O "CoatArea1.Left=0 " O "CoatArea1.Right=90");
}

// A number beyond the card is stored as typed when its field is left; the
// up-down beside it then shows it within its range, and that is what the
// edit holds when it is read again (only the device mode's merge limits
// areas to the card).
TEST_F(DialogTest, CustomAreaStoresNumbersBeyondTheCardAsTyped) {
    Set({O "OvercoatArea=3"});
    ModalDialog& d = Open("overcoat");
    d.Do({"click 1200", "type 1044 2000", "leave 1044"});
    EXPECT_EQ(settings_.Settings.OvercoatOptions[0].CoatArea1.Right, 2000);
    d.ExpectStates("1044:text=1026 1049:value=1026");
    d.Do({"ok", "ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields(O "CoatArea1.Right=1026");
}

// The up-down controls write the rectangle at every step.
TEST_F(DialogTest, CustomAreaSpinsWriteTheRectangle) {
    Set({O "OvercoatArea=3", O "CoatArea1.Left=10", O "CoatArea1.Right=12"});
    ModalDialog& d = Open("overcoat");
    d.Do({"click 1200"});
    d.ExpectStates("1050:value=10 1049:value=12 1047:value=0");
    d.Do({"spin 1050 15"});
    // Left passed Right: Right follows it.
    d.ExpectStates("1043:text=15 1044:text=15 1049:value=15");
    d.Do({"ok", "ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields(O "CoatArea1.Left=15 " O "CoatArea1.Right=15");
}

} // namespace
} // namespace zephra::test

namespace zephra::test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// The custom-area dialog's preview frame (control 1117) in its client area.
RECT PreviewFrame(ModalDialog& d) {
    return d.Control(1117).Rect;
}

// Makes the preview frame the given number of pixels wide (its size in
// pixels follows the dialog font's metrics) and has the dialog paint again.
void SetFrameWidth(ModalDialog& d, int width) {
    const RECT f = PreviewFrame(d);
    HWND dialog = d.Active();
    MoveWindow(user::FindControl(dialog, 1117), f.left, f.top, width, f.bottom - f.top, TRUE);
    InvalidateRect(dialog, nullptr, TRUE);
    user::WaitIdle(dialog, 10000);
}

// With W = 1026 (a wide head) and the frame 111 pixels wide, card x 513
// lies at x0 + 55: the coated area 0..513 fills the columns x0 .. x0 + 54.
TEST_F(DialogTest, PreviewMapsCardDotsIntoTheFrame) {
    Set({"ModelFlags=0x75", O "OvercoatArea=3", O "CoatArea1.Left=0", O "CoatArea1.Top=0",
         O "CoatArea1.Right=513", O "CoatArea1.Bottom=641", O "HoleType=2"});
    ModalDialog& d = Open("overcoat");
    d.Do({"click 1200"});
    SetFrameWidth(d, 111);
    const RECT f = PreviewFrame(d);
    ASSERT_EQ(f.right - f.left, 111);
    const user::Image image = d.ClientImage();
    const int y = (f.top + f.bottom) / 2;
    EXPECT_EQ(image.Pixel(f.left + 54, y), kWhite);
    EXPECT_NE(image.Pixel(f.left + 55, y), kWhite);
    EXPECT_NE(image.Pixel(f.left + 56, y), kWhite);
}

// "Magnetic Stripe Wide" is a black band across the whole preview from
// card y 30 to 240, over the white of a coated area that covers the card.
TEST_F(DialogTest, PreviewDrawsTheWideStripeAcrossTheFrame) {
    Set({"ModelFlags=0x75", O "OvercoatArea=3", O "CoatArea1.Left=0", O "CoatArea1.Top=0",
         O "CoatArea1.Right=1026", O "CoatArea1.Bottom=641", O "HoleType=9"});
    ModalDialog& d = Open("overcoat");
    d.Do({"click 1200"});
    const RECT f = PreviewFrame(d);
    const int ph = f.bottom - f.top;
    const int top = f.top + 30 * ph / 641;
    const int bottom = f.top + 240 * ph / 641; // exclusive
    const user::Image image = d.ClientImage();
    // Inside the frame's own one-pixel border.
    for (int x = f.left + 1; x < f.right - 1; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(image.Pixel(x, top), kBlack);
        EXPECT_EQ(image.Pixel(x, bottom - 1), kBlack);
        EXPECT_EQ(image.Pixel(x, top - 1), kWhite);
        EXPECT_EQ(image.Pixel(x, bottom), kWhite);
    }
}

} // namespace
} // namespace zephra::test
