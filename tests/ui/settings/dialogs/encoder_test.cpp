// The Encoder settings dialog: macro processing on or off and its markers.
#include "tests/ui/settings/dialogs/dialog_harness.h"

namespace zephra::test {
namespace {

// Only the value 1 counts as on: a stored 2 shows an unchecked box and greyed markers, though
// their texts are still filled in. Ticking the box then stores 1, not the old 2.
TEST_F(DialogTest, EncoderMacroEnableOtherThanOneShowsOff) {
    Set({"MacroEnable=2"});
    ModalDialog& d = Open("encoder");
    d.ExpectStates("1069:unchecked 1022:disabled 1023:disabled 1070:disabled 1071:disabled "
                   "1142:disabled 1022:text=${ 1023:text=}$");
    d.Do({"click 1069"});
    d.ExpectStates("1069:checked 1022:enabled 1023:enabled 1070:enabled 1142:enabled");
    d.Do({"click 1048"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields("MacroEnable=1");
}

TEST_F(DialogTest, EncoderCheckBoxPutsTheStoredMarkersBack) {
    ModalDialog& d = Open("encoder");
    // The box starts checked, so this click turns macros off and also discards the typed "##" in
    // favour of the stored "${".
    d.Do({"type 1022 ##", "click 1069"});
    d.ExpectStates("1069:unchecked 1022:text=${");
    d.Do({"click 1048"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields("MacroEnable=0 MacroStart=\"${\"");
}

TEST_F(DialogTest, EncoderStoresTypedMarkersWhenItEnds) {
    struct Case {
        const char* End; // how the dialog is ended
        INT_PTR Result;
    } cases[] = {{"click 1048", 1}, {"close", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.End);
        // Finish wrote the previous case's markers into record_, so each case starts again from
        // the defaults.
        record_ = DefaultDevmode();
        ModalDialog& d = Open("encoder");
        // Twelve characters are typed but nine are stored, "ABCDEFGHI". The close button returns 0
        // yet keeps the edits, just as button 1048 does.
        d.Do({"type 1022 ABCDEFGHIJKL", "type 1023 ]]", c.End});
        EXPECT_EQ(Finish(), c.Result);
        ExpectFields("MacroStart=\"ABCDEFGHI\" MacroEnd=\"]]\"");
    }
}

TEST_F(DialogTest, EncoderEmptyMarkersAreStoredEmpty) {
    ModalDialog& d = Open("encoder");
    // An emptied marker is kept as an empty text and does not fall back to its default; the
    // untouched end marker stays.
    d.Do({"clear 1022", "click 1048"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields("MacroStart=\"\" MacroEnd=\"}$\"");
}

TEST_F(DialogTest, EncoderRestoreDefaults) {
    // All three fields differ from the defaults, so the restore has to change each one.
    Set({"MacroEnable=0", "MacroStart=ab", "MacroEnd=cd"});
    ModalDialog& d = Open("encoder");
    d.Do({"click 1093"});
    d.ExpectStates("1069:checked 1022:enabled 1022:text=${ 1023:text=}$");
    d.Do({"click 1142", "click 1048"}); // "Advanced settings..." does nothing
    EXPECT_EQ(Finish(), 1);
    ExpectFields("MacroEnable=1 MacroStart=\"${\" MacroEnd=\"}$\"");
}

} // namespace
} // namespace zephra::test

namespace zephra::test {
namespace {

// The help command of the three dialogs that answer it opens the help
// file's contents.
TEST_F(DialogTest, HelpCommandOpensTheHelpFilesContents) {
    // No Finish is needed: the next Open, or TearDown for the last name, ends the dialog left
    // open.
    for (const char* name : {"overcoat", "colour-correction", "encoder"}) {
        SCOPED_TRACE(name);
        ModalDialog& d = Open(name);
        // Requests add up over the loop, so the check is for one more than before, not for a total
        // of one.
        const size_t before = user::HelpRequests().size();
        PostMessageW(d.Active(), WM_COMMAND, kHelpCommand, 0);
        // The command is posted, not sent, so it is handled only when the dialog's thread reaches
        // it.
        user::WaitIdle(d.Active(), 10000);
        const auto requests = user::HelpRequests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().Path,
                  u"C:\\Windows\\system32\\spool\\drivers\\w32x86\\2\\tovaq7.HLP");
        EXPECT_EQ(requests.back().Command, static_cast<UINT>(HELP_CONTENTS));
        EXPECT_NE(d.Active(), nullptr); // the dialog stays
    }
}

} // namespace
} // namespace zephra::test
