// The Document Settings page as a user clicks it: each case a scripted
// session of the document sheet, checked on the record the sheet hands
// back and on the page's controls after each click.
#include "tests/ui/sheets/sheet_fixture.h"

namespace zephra::test {
namespace {

using DocumentPageTest = SheetTest;

// The tests play script lines on the document sheet with RunDocument and then check the SheetRun
// it returns. After holds a picture of the controls for each script line, counted from zero, so
// After[0] belongs to the first line even if that line was refused. Out holds the record, which is
// worth reading once the script has ended with "ok". The constants are control ids; the scripts
// write the same ids as plain numbers.
constexpr int kLandscape = 1000, kPortrait = 1001, kYmc = 1181, kYmck = 1182, kKr = 1184,
              kOvercoat = 1224, kSecureGroup = 1236, kSecure = 1226, kAdvanced = 1024;

TEST_F(DocumentPageTest, ClicksReadTheControlsIntoTheRecord) {
    struct Case {
        const char* Name;
        // Setup changes the input record before the sheet opens. Expect then gets the session and
        // the record it handed back, so one case can check the controls in between and the final
        // values.
        std::function<void(DEVMODEW*, PrivateDevmode*)> Setup;
        std::vector<std::string> Lines; // "ok" follows
        std::function<void(const SheetRun&, const DEVMODEW*, const PrivateDevmode&)> Expect;
    } cases[] = {
        {"KD checks no colour format and stays KD",
         [](DEVMODEW*, PrivateDevmode* p) { p->ColourFormat[0] = 3; },
         {"click 1224", "click 1224"},
         [](const SheetRun& run, const DEVMODEW*, const PrivateDevmode& p) {
             // Format 3 has no button among these three. Two clicks on the overcoat make the page
             // read its controls twice with none of them checked, and that must not be taken for a
             // new format.
             for (int id : {kYmc, kYmck, kKr}) {
                 EXPECT_EQ(run.After[0].Checked(id), BST_UNCHECKED) << id;
             }
             EXPECT_EQ(p.ColourFormat[0], 3);
         }},
        {"Portrait to Landscape turns the secure overcoat too",
         [](DEVMODEW* dm, PrivateDevmode* p) {
             // All three orientations start as portrait, so each landscape checked below must come
             // from the click.
             dm->dmOrientation = DMORIENT_PORTRAIT;
             p->UiOrientation = DMORIENT_PORTRAIT;
             p->OvercoatOptions[0].SecureOrientation = DMORIENT_PORTRAIT;
         },
         {"click 1000"},
         [](const SheetRun& run, const DEVMODEW* dm, const PrivateDevmode& p) {
             EXPECT_EQ(run.After[0].Checked(kLandscape), BST_CHECKED);
             EXPECT_EQ(run.After[0].Checked(kPortrait), BST_UNCHECKED);
             EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
             EXPECT_EQ(p.UiOrientation, DMORIENT_LANDSCAPE);
             EXPECT_EQ(p.OvercoatOptions[0].SecureOrientation, DMORIENT_LANDSCAPE);
         }},
        {"a click that keeps the orientation leaves the secure overcoat's",
         [](DEVMODEW* dm, PrivateDevmode* p) {
             dm->dmOrientation = DMORIENT_LANDSCAPE;
             // The two orientations differ on purpose. The overcoat clicks make the page read its
             // controls without changing the orientation, so the mismatch must survive.
             p->OvercoatOptions[0].SecureOrientation = DMORIENT_PORTRAIT;
         },
         {"click 1224", "click 1224"},
         [](const SheetRun&, const DEVMODEW* dm, const PrivateDevmode& p) {
             EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
             EXPECT_EQ(p.OvercoatOptions[0].SecureOrientation, DMORIENT_PORTRAIT);
         }},
        {"unticking the overcoat takes the secure overcoat and greys it; ticking gives the whole "
         "card",
         [](DEVMODEW*, PrivateDevmode* p) {
             // Starting from 4 shows that ticking again does not bring the old area back: the
             // first click drops it and the second gives 1.
             p->OvercoatOptions[0].OvercoatArea = 4;
             p->OvercoatOptions[0].SecureOvercoat = 1;
         },
         {"click 1224", "click 1224"},
         [](const SheetRun& run, const DEVMODEW*, const PrivateDevmode& p) {
             EXPECT_EQ(run.After[0].Checked(kOvercoat), BST_UNCHECKED);
             EXPECT_EQ(run.After[0].Checked(kSecure), BST_UNCHECKED);
             EXPECT_FALSE(run.After[0].Enabled(kSecure));
             EXPECT_FALSE(run.After[0].Enabled(kSecureGroup));
             // The secure overcoat can be used again after the second click but stays off, as the
             // 0 in the record shows.
             EXPECT_TRUE(run.After[1].Enabled(kSecure));
             EXPECT_EQ(p.OvercoatOptions[0].OvercoatArea, 1u);
             EXPECT_EQ(p.OvercoatOptions[0].SecureOvercoat, 0);
         }},
        {"KR forces Do Not Use",
         [](DEVMODEW*, PrivateDevmode* p) {
             p->ColourFormat[0] = 2;
             p->BlackOptions[0].ResinNever = 0;
             // The record starts with text only, so the click has to clear that choice as well as
             // set ResinNever; exactly one of the four may remain.
             p->BlackOptions[0].ResinTextOnly = 1;
         },
         {"click 1184"},
         [](const SheetRun&, const DEVMODEW*, const PrivateDevmode& p) {
             EXPECT_EQ(p.ColourFormat[0], 4);
             EXPECT_EQ(p.BlackOptions[0].ResinNever, 1u);
             EXPECT_EQ(p.BlackOptions[0].ResinAlways, 0u);
             EXPECT_EQ(p.BlackOptions[0].ResinTextOnly, 0u);
             EXPECT_EQ(p.BlackOptions[0].ResinExceptPicture, 0u);
         }},
        {"YMC then the holographic overcoat off",
         [](DEVMODEW*, PrivateDevmode* p) { p->OvercoatOptions[0].SecureOvercoat = 1; },
         {"click 1181", "click 1226"},
         [](const SheetRun& run, const DEVMODEW*, const PrivateDevmode& p) {
             EXPECT_EQ(run.After[0].Checked(kYmc), BST_CHECKED);
             EXPECT_EQ(p.ColourFormat[0], 1);
             // It starts at 1 and the second click takes it to 0. The ordinary overcoat keeps its
             // area, so the dependence runs one way: the overcoat takes the secure one with it,
             // not the reverse.
             EXPECT_EQ(p.OvercoatOptions[0].SecureOvercoat, 0);
             EXPECT_EQ(p.OvercoatOptions[0].OvercoatArea, 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<BYTE> input = Input(c.Setup);
        std::vector<std::string> lines = c.Lines;
        // The sheet hands its record back only on OK, so this line ends each script.
        lines.push_back("ok");
        const SheetRun run = RunDocument(&input, lines);
        EXPECT_TRUE(run.Errors.empty()) << Joined(run.Errors);
        // This must stop the test, because the next lines read a record from Out that only an
        // accepted sheet has written.
        ASSERT_EQ(run.Shown, CPSUI_OK);
        // The pointer leads into run.Out, so it is good only as long as run is.
        const auto* dm = reinterpret_cast<const DEVMODEW*>(run.Out.data());
        c.Expect(run, dm, PrivateOf(dm));
    }
}

TEST_F(DocumentPageTest, UserDefinedAreasSurviveClicksWhileTheOvercoatStaysOn) {
    for (DWORD area : {3u, 4u, 5u}) {
        SCOPED_TRACE("OvercoatArea " + std::to_string(area));
        // A check box can say only on or off, so the page must keep the area number from the
        // record instead of rebuilding it from the control. An area of 4 would otherwise come back
        // as 1.
        const std::vector<BYTE> input = Input(
            [area](DEVMODEW*, PrivateDevmode* p) { p->OvercoatOptions[0].OvercoatArea = area; });
        // None of these clicks touches the overcoat, but each makes the page read its controls
        // again.
        const SheetRun run = RunDocument(&input, {"click 1182", "click 1001", "click 1000", "ok"});
        EXPECT_TRUE(run.Errors.empty()) << Joined(run.Errors);
        EXPECT_EQ(run.After[0].Checked(kOvercoat), BST_CHECKED);
        const PrivateDevmode p = PrivateOf(reinterpret_cast<const DEVMODEW*>(run.Out.data()));
        EXPECT_EQ(p.OvercoatOptions[0].OvercoatArea, area);
    }
}

TEST_F(DocumentPageTest, WithoutPermissionOnlyAdvancedOptionsCanBeUsed) {
    // A click on a grey control and a tree item that cannot be changed are
    // refused, as a user could not use them.
    const SheetRun run = RunDocument(
        nullptr, {"click 1181", "click 1024", "choose 5 10", "cancel", "ok"}, DM_NOPERMISSION);
    EXPECT_EQ(run.Errors,
              (std::vector<std::string>{"1: control 1181 of \"Zephra Properties\" is disabled",
                                        "3: item 5 (Yellow, Magenta and Cyan) is disabled"}));
    // Going through the whole picture also catches a control that is added to the page later and
    // not greyed.
    for (const auto& [id, control] : run.After[0].Controls) {
        if (id == kAdvanced || id == IDOK || id == IDCANCEL || id >= 0x3000) {
            continue; // the frame's own buttons and tabs
        }
        EXPECT_FALSE(control.Enabled) << "control " << id;
    }
    EXPECT_TRUE(run.After[0].Enabled(kAdvanced));
    EXPECT_EQ(run.After[1].TreeFlags, CPSUIF_ABOUT_CALLBACK) << "a read-only tree";
    ASSERT_EQ(run.Shown, CPSUI_OK);
    const PrivateDevmode p = PrivateOf(reinterpret_cast<const DEVMODEW*>(run.Out.data()));
    // OK still hands back a record without permission. Neither the refused click on 1181 nor the
    // refused 10 for item 5 may have reached it.
    EXPECT_EQ(p.ColourFormat[0], kFormatYmck);
    EXPECT_EQ(p.HeadPowerColour, kNeutralAdjust);
}

} // namespace
} // namespace zephra::test
