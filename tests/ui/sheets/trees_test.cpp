// The option trees as a user works them: the document tree in the Advanced
// Options window over the Document Settings page, the device tree as the
// printer's sheet, each case a scripted session checked on the device mode
// the sheet hands back (or the settings it stores) and on the items the
// tree shows.
#include "platform/base/text.h"
#include "tests/ui/sheets/sheet_fixture.h"

#include <filesystem>
#include <fstream>

namespace zephra::test {
namespace {

using Edit = std::function<void(DEVMODEW*, PrivateDevmode*)>;
using Check = std::function<void(const SheetRun&, const DEVMODEW*, const PrivateDevmode&)>;

// Runs scripts against the document and device trees and checks the refused lines, the items seen
// after each line, and the record or stored settings at the end. Document cases open the sheet on
// a record, click 1024 to lay the tree over the page, and need two closing lines, one for the tree
// and one for the sheet below it; the device tree is the sheet itself and needs one. A refused
// line does not stop a script and still adds a snapshot, so After[i] belongs to line i counted
// from 0, while error texts count from 1. Item ids hold for one tree only: 7 is a head power
// slider in the document tree and card feeding in the device tree.
class OptionTreeTest : public SheetTest {
  protected:
    // Replaces the whole file, so no section of an earlier case survives. An empty text leaves an
    // empty file, not a missing one. The stream closes at the end of the statement, before a sheet
    // can read the file.
    void WriteDataFile(const std::string& text) {
        std::ofstream(root_.Host(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zephraq7.ini"),
                      std::ios::binary)
            << text;
    }
};

struct DocumentCase {
    const char* Name;
    // Null leaves the printer's current record unedited.
    Edit Setup;
    std::vector<std::string> Lines;
    std::vector<std::string> Refused; // the lines (by number) the session refuses, with why
    // Called only once there is a snapshot for each line and the sheet has returned CPSUI_OK, so
    // it may index After by line and read the record.
    Check Expect;
};

TEST_F(OptionTreeTest, DocumentTreeCases) {
    const DocumentCase cases[] = {
        {"CR-80 Edge to Edge sets the form and clamps every area",
         [](DEVMODEW*, PrivateDevmode* p) {
             // The complement is computed as an int and needs the cast back to a byte. The limits
             // expected below are those of a record without the wide head flag.
             p->ModelFlags &= static_cast<BYTE>(~kModelWideHead);
             // The two areas differ in side, in kind and in how far they overshoot, so clamping
             // just one side or one kind of area would fail the checks.
             p->OvercoatOptions[0].CoatArea1 = CardArea{10, 10, 1020, 700};
             p->OvercoatOptions[1].HoleArea2 = CardArea{0, 0, 2000, 2000};
         },
         {"click 1024", "choose 11 1", "ok", "ok"},
         {},
         [](const SheetRun& run, const DEVMODEW* dm, const PrivateDevmode& p) {
             // After[1] is taken while the tree is still open; the first ok closes it, so later
             // snapshots have no item 11 to look at.
             EXPECT_EQ(run.After[1].Item(11)->Sel, 1);
             EXPECT_EQ(dm->dmPaperSize, 557);
             // DEVMODEW measures paper in tenths of a millimetre: 543 by 860 is 54.3 by 86.0 mm.
             // The pixel width of 1016 goes with the longer side.
             EXPECT_EQ(dm->dmPaperLength, 543);
             EXPECT_EQ(dm->dmPaperWidth, 860);
             EXPECT_EQ(dm->dmPelsWidth, 1016u);
             EXPECT_EQ(dm->dmPelsHeight, 642u);
             // The limits cannot both be derived from the pixel size: 641 is 642 less one, but 985
             // is 31 below 1016.
             EXPECT_EQ(p.OvercoatOptions[0].CoatArea1.Right, 985);
             EXPECT_EQ(p.OvercoatOptions[0].CoatArea1.Bottom, 641);
             EXPECT_EQ(p.OvercoatOptions[1].HoleArea2.Right, 985);
             EXPECT_EQ(p.OvercoatOptions[1].HoleArea2.Bottom, 641);
         }},
        {"a size the form table does not have shows White Border",
         [](DEVMODEW* dm, PrivateDevmode*) {
             dm->dmPaperSize = DMPAPER_USER;
             dm->dmPaperLength = 600;
             dm->dmPaperWidth = 900;
             // The bits in dmFields tell a driver which members of a DEVMODEW hold values, so the
             // three sizes set above need theirs.
             dm->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
         },
         {"click 1024", "cancel", "ok"},
         {},
         [](const SheetRun& run, const DEVMODEW* dm, const PrivateDevmode&) {
             // The tree was cancelled and the sheet confirmed, so the custom size has to come
             // through although the list has no entry for it.
             EXPECT_EQ(dm->dmPaperSize, DMPAPER_USER);
             const cpsui::TreeItemState* form = run.After[0].Item(11);
             // The ASSERT leaves only this lambda; the loop over the cases goes on with the next
             // one.
             ASSERT_NE(form, nullptr);
             EXPECT_EQ(form->Sel, 0);
             EXPECT_EQ(form->Entries,
                       (std::vector<std::u16string>{u"White Border", u"CR-80 Edge to Edge"}));
         }},
        {"180º rotation shows Yes for the back's rotation; No clears only the front's",
         [](DEVMODEW*, PrivateDevmode* p) {
             p->Rotate180 = 0;
             p->Rotate180Back = 1;
         },
         {"click 1024", "choose 1 1", "choose 1 No", "ok", "ok"},
         {},
         [](const SheetRun& run, const DEVMODEW*, const PrivateDevmode& p) {
             // The front is 0 and the back is 1, so the Yes comes from the back alone.
             EXPECT_EQ(run.After[0].Item(1)->Sel, 1);
             EXPECT_EQ(run.After[0].Item(1)->Entries, (std::vector<std::u16string>{u"No", u"Yes"}));
             EXPECT_EQ(run.After[2].Item(1)->Sel, 0);
             EXPECT_EQ(p.Rotate180, 0u);
             // Choosing No writes the front's flag only: the record ends as 0 and 1, just as it
             // went in.
             EXPECT_EQ(p.Rotate180Back, 1u);
         }},
        {"KD greys the Resin Black button",
         [](DEVMODEW*, PrivateDevmode* p) { p->ColourFormat[0] = 3; },
         {"click 1024", "push 3", "cancel", "ok"},
         {"2: item 3 (Resin Black) is disabled"},
         [](const SheetRun& run, const DEVMODEW*, const PrivateDevmode& p) {
             EXPECT_TRUE(run.After[0].Item(3)->Disabled);
             EXPECT_EQ(p.ColourFormat[0], 3);
             // The tree was left with cancel, so this 1 does not depend on its ok.
             EXPECT_EQ(p.BlackOptions[0].ResinNever, 1u);
         }},
        {"the secure overcoat with an overcoat enables the Lumivex™ rotation",
         [](DEVMODEW*, PrivateDevmode* p) {
             p->OvercoatOptions[0].SecureOvercoat = 2;
             p->OvercoatOptions[0].OvercoatArea = 1;
         },
         {"click 1024", "choose 2 1", "ok", "ok"},
         {},
         [](const SheetRun& run, const DEVMODEW*, const PrivateDevmode& p) {
             // Read from the first snapshot, before the choice, so the item is enabled by the
             // input record alone.
             EXPECT_FALSE(run.After[0].Item(2)->Disabled);
             EXPECT_EQ(p.OvercoatOptions[0].SecureOvercoat, 2);
             EXPECT_EQ(p.OvercoatOptions[0].SecureRotate180, 1u);
         }},
        {"no overcoat greys the Lumivex™ rotation whatever the secure overcoat",
         [](DEVMODEW*, PrivateDevmode* p) {
             p->OvercoatOptions[0].SecureOvercoat = 2;
             // The secure overcoat is 2 as in the case before; only the area goes from 1 to 2,
             // which is what greys the item.
             p->OvercoatOptions[0].OvercoatArea = 2;
         },
         {"click 1024", "choose 2 1", "cancel", "ok"},
         {"2: item 2 (180º Lumivex™ rotation) is disabled"},
         [](const SheetRun& run, const DEVMODEW*, const PrivateDevmode&) {
             EXPECT_TRUE(run.After[0].Item(2)->Disabled);
         }},
        {"the sliders write their bytes; colour matching stays hidden",
         nullptr,
         {"click 1024", "choose 5 0", "choose 6 100", "choose 7 33", "extpush 9", "ok", "ok"},
         {"5: item 9 (Color matching) is hidden"},
         [](const SheetRun& run, const DEVMODEW*, const PrivateDevmode& p) {
             EXPECT_TRUE(run.After[0].Item(9)->Hidden);
             EXPECT_EQ(run.After[0].Item(5)->High, 100);
             EXPECT_EQ(p.HeadPowerColour, 0);
             EXPECT_EQ(p.HeadPowerResin, 100);
             EXPECT_EQ(p.HeadPowerOvercoat, 33);
         }},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Calling an empty std::function throws, so a null Setup is replaced by an edit that does
        // nothing. The lambda is wrapped in Edit to give both branches of the conditional the same
        // type.
        const std::vector<BYTE> input = Input(c.Setup ? c.Setup : Edit([](auto, auto) {}));
        const SheetRun run = RunDocument(&input, c.Lines);
        EXPECT_EQ(run.Errors, c.Refused);
        // If the sheet never opened, After is empty; stopping here keeps Expect from indexing past
        // its end.
        ASSERT_EQ(run.After.size(), c.Lines.size());
        // The output buffer is filled with 0xCD before the run, so its contents mean something
        // only after an OK.
        ASSERT_EQ(run.Shown, CPSUI_OK);
        const auto* dm = reinterpret_cast<const DEVMODEW*>(run.Out.data());
        c.Expect(run, dm, PrivateOf(dm));
    }
}

TEST_F(OptionTreeTest, YmcKdAndKrForceDoNotUseAndOnlyYmckKeepsTheChoice) {
    // BYTE{1} and the rest keep the list one of bytes; plain literals would make format an int.
    for (BYTE format : {BYTE{1}, BYTE{2}, BYTE{3}, BYTE{4}}) {
        SCOPED_TRACE("ColourFormat " + std::to_string(format));
        const std::vector<BYTE> input = Input([format](DEVMODEW*, PrivateDevmode* p) {
            p->ColourFormat[0] = format;
            // The pair starts as the opposite of the forced result. Formats 1, 3 and 4 must turn 0
            // and 1 into 1 and 0, while format 2 must hand back 0 and 1.
            p->BlackOptions[0].ResinNever = 0;
            p->BlackOptions[0].ResinAlways = 1;
        });
        // The slider is an edit unrelated to resin; its 20 shows below that the tree's ok wrote
        // its changes for each format.
        const SheetRun run = RunDocument(&input, {"click 1024", "choose 7 20", "ok", "ok"});
        EXPECT_TRUE(run.Errors.empty()) << Joined(run.Errors);
        // Forcing and greying are separate: formats 1 and 4 lose the choice too, but their button
        // stays enabled.
        EXPECT_EQ(run.After[0].Item(3)->Disabled, format == 3) << "Resin Black only for KD grey";
        const PrivateDevmode p = PrivateOf(reinterpret_cast<const DEVMODEW*>(run.Out.data()));
        EXPECT_EQ(p.BlackOptions[0].ResinNever, format == 2 ? 0u : 1u);
        EXPECT_EQ(p.BlackOptions[0].ResinAlways, format == 2 ? 1u : 0u);
        EXPECT_EQ(p.HeadPowerOvercoat, 20);
    }
}

TEST_F(OptionTreeTest, TheOvercoatDialogsOkReinitialisesTheItemsAndItsCancelDoesNot) {
    struct Case {
        const char* Name;
        std::vector<std::string> InDialog; // after "Rotate 180º" is ticked
        // The selection of item 2 once the dialog has closed, and also the SecureRotate180
        // expected in the final record.
        LONG Shown;
        BYTE Secure;
    } cases[] = {
        {"OK", {"click 1"}, 1, kSecureHolographic},
        {"Dravon™ and OK", {"click 1211", "click 1"}, 1, kSecureOvercoat},
        {"Cancel", {"click 2"}, 0, kSecureHolographic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Opens the tree, then the Overcoat dialog by its button, then ticks the box there. The
        // lines of the case decide whether the tick is kept.
        std::vector<std::string> lines = {"click 1024", "push 4", "click 1239"};
        lines.insert(lines.end(), c.InDialog.begin(), c.InDialog.end());
        // Must be taken before the two ok lines are added. For the OK case there are four lines so
        // far, so back is 3, the snapshot after "click 1"; the case with "click 1211" has five and
        // gives 4.
        const size_t back = lines.size() - 1; // the tree again
        lines.insert(lines.end(), {"ok", "ok"});
        const SheetRun run = RunDocument(nullptr, lines);
        EXPECT_TRUE(run.Errors.empty()) << Joined(run.Errors);
        // The item starts at No, so the Yes expected after OK can only come from the tick in the
        // dialog.
        EXPECT_EQ(run.After[0].Item(2)->Sel, 0);
        EXPECT_EQ(run.After[1].Title, "Overcoat");
        EXPECT_EQ(run.After[back].Item(2)->Sel, c.Shown) << "at once";
        EXPECT_FALSE(run.After[back].Item(2)->Disabled);
        const PrivateDevmode p = PrivateOf(reinterpret_cast<const DEVMODEW*>(run.Out.data()));
        EXPECT_EQ(p.OvercoatOptions[0].SecureRotate180, static_cast<DWORD>(c.Shown));
        EXPECT_EQ(p.OvercoatOptions[0].SecureOvercoat, c.Secure);
    }
}

TEST_F(OptionTreeTest, EachButtonOpensItsDialogOverTheTree) {
    struct Case {
        const char* Push;
        const char* Title;
        const char* Leave; // cancels the dialog, or closes the About box
    } cases[] = {
        {"push 3", "Black Resin Options", "escape"},
        {"push 4", "Overcoat", "escape"},
        {"push 10", "Color correction", "escape"},
        {"about", "About ", "click 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Push);
        // The yardstick is a sheet that was opened and confirmed with nothing else done, so
        // whatever the sheet itself writes on OK is in both buffers and cannot pass for a change
        // by the dialog.
        const SheetRun plain = RunDocument(nullptr, {"ok"});
        const SheetRun run = RunDocument(nullptr, {"click 1024", c.Push, c.Leave, "ok", "ok"});
        EXPECT_TRUE(run.Errors.empty()) << Joined(run.Errors);
        EXPECT_EQ(run.After[1].Title, c.Title);
        EXPECT_EQ(run.After[2].Title, "Zephra") << "back at the tree";
        EXPECT_EQ(run.Out, plain.Out) << "a dialog left without OK changes nothing";
    }
}

TEST_F(OptionTreeTest, TheGammaListComesFromTheCurveFile) {
    struct Case {
        const char* Name;
        std::string File;
        BYTE Gamma;
        // Entry 0 is "none", then come the names of the numbered sections up to the first gap:
        // with 1, 2 and 4 present, Logo is not listed. An empty file gives the two built-in names.
        std::vector<std::u16string> Entries;
        // This may lie past the list. With three entries the indexes are 0 to 2, yet the default 3
        // stays 3, while 9 with a list of the same length becomes 1.
        LONG Shown;
        BYTE Stored;
    } cases[] = {
        {"sections 1 to 4",
         "[Curve1]\r\nName=Soft\r\n[Curve2]\r\nName=Hard\r\n[Curve3]\r\nName=Photo\r\n"
         "[Curve4]\r\nName=Logo\r\n",
         3,
         {u"none", u"Soft", u"Hard", u"Photo", u"Logo"},
         3,
         3},
        {"sections 1, 2 and 4: the default names no entry and stays",
         "[Curve1]\r\nName=Soft\r\n[Curve2]\r\nName=Hard\r\n[Curve4]\r\nName=Logo\r\n",
         3,
         {u"none", u"Soft", u"Hard"},
         3,
         3},
        {"a value past the list becomes 1",
         "",
         9,
         {u"none", u"Gamma 1 (default)", u"Gamma 2"},
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Written before the record is built and the sheet opened, so both find the file of this
        // case.
        WriteDataFile(c.File);
        const std::vector<BYTE> input =
            Input([&c](DEVMODEW*, PrivateDevmode* p) { p->GammaCurve = c.Gamma; });
        // Nothing is chosen in the tree, so a changed value in the record comes from opening and
        // confirming it, as when 9 becomes 1.
        const SheetRun run = RunDocument(&input, {"click 1024", "ok", "ok"});
        EXPECT_TRUE(run.Errors.empty()) << Joined(run.Errors);
        const cpsui::TreeItemState* gamma = run.After[0].Item(8);
        ASSERT_NE(gamma, nullptr);
        EXPECT_EQ(gamma->Entries, c.Entries);
        EXPECT_EQ(gamma->Sel, c.Shown);
        EXPECT_EQ(PrivateOf(reinterpret_cast<const DEVMODEW*>(run.Out.data())).GammaCurve,
                  c.Stored);
    }
}

TEST_F(OptionTreeTest, CancellingTheAdvancedOptionsLeavesThePagesRecordAsItWas) {
    const std::vector<BYTE> input = Input([](DEVMODEW*, PrivateDevmode* p) { p->KkkLevel = 3; });
    const SheetRun plain = RunDocument(&input, {"ok"});
    // Five items are changed before the cancel. That no line was refused is checked first;
    // otherwise equal buffers could just mean that the edits never took place.
    const SheetRun cancelled =
        RunDocument(&input, {"click 1024", "choose 11 1", "choose 5 10", "choose 8 0", "choose 1 1",
                             "choose 2 1", "cancel", "ok"});
    EXPECT_TRUE(cancelled.Errors.empty()) << Joined(cancelled.Errors);
    // The cancel closes the tree only; the ok after it confirms the sheet, which therefore still
    // returns a record to compare.
    EXPECT_EQ(cancelled.Shown, CPSUI_OK);
    EXPECT_EQ(cancelled.Out, plain.Out) << "byte for byte";
    // The counterpart: the same slider edit, confirmed this time, does reach the record, so the
    // equality above is not due to an edit without effect.
    const SheetRun confirmed = RunDocument(&input, {"click 1024", "choose 5 10", "ok", "ok"});
    EXPECT_EQ(PrivateOf(reinterpret_cast<const DEVMODEW*>(confirmed.Out.data())).HeadPowerColour,
              10);
}

TEST_F(OptionTreeTest, DeviceTreeCases) {
    struct Case {
        const char* Name;
        // Null keeps the settings of the printer's current record.
        std::function<void(PrivateDevmode*)> Stored; // the printer's "Private devmode"
        std::vector<std::string> Lines;
        std::function<void(const SheetRun&, const PrivateDevmode&)> Expect;
    } cases[] = {
        {"FeedFlags 3 shows Hopper; Hand Feed stores 1",
         [](PrivateDevmode* p) { p->FeedFlags = 3; },
         {"choose 7 \"Hand Feed\"", "ok"},
         [](const SheetRun& run, const PrivateDevmode& p) {
             EXPECT_EQ(run.After.size(), 2u);
             EXPECT_EQ(p.FeedFlags, 1);
         }},
        {"the sliders and the encoder switches",
         nullptr,
         {"choose 2 61", "choose 3 0", "choose 4 100", "choose 5 Yes", "choose 6 1", "ok"},
         [](const SheetRun&, const PrivateDevmode& p) {
             // Items 2 to 6 map to these five fields in turn. The switches are set once by entry
             // text, "Yes", and once by index, 1; both forms select the same entry.
             EXPECT_EQ(p.HeadPositionAdjust, 61);
             EXPECT_EQ(p.ImageStartAdjust, 0);
             EXPECT_EQ(p.ImageEndAdjust, 100);
             EXPECT_EQ(p.EncodeOnly, 1u);
             EXPECT_EQ(p.MagVerify, 1u);
         }},
        {"KkkLevel 7 on a wide head is stored as 6",
         [](PrivateDevmode* p) {
             p->ModelFlags |= kModelWideHead;
             // The script touches only item 6, the MagVerify switch, so the change from 7 to 6
             // happens without the user choosing a level.
             p->KkkLevel = 7;
         },
         {"choose 6 1", "ok"},
         [](const SheetRun&, const PrivateDevmode& p) { EXPECT_EQ(p.KkkLevel, 6u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The vector returned by CurrentRecord lives only to the end of this statement. That is
        // long enough, as stored is a copy and keeps no pointer into it.
        PrivateDevmode stored =
            PrivateOf(reinterpret_cast<const DEVMODEW*>(CurrentRecord().data()));
        if (c.Stored) {
            c.Stored(&stored);
        }
        StoreDeviceSettings(stored);
        // Puts the printer's own record back to the defaults, so that the comparison at the end of
        // the loop cannot be met by what the previous case left there.
        SetDefaultRecord(DefaultDevmode());
        const SheetRun run = RunDevice(c.Lines);
        EXPECT_TRUE(run.Errors.empty()) << Joined(run.Errors);
        EXPECT_EQ(run.Shown, CPSUI_OK);
        ASSERT_FALSE(run.After.empty());
        const cpsui::TreeItemState* feeding = run.After[0].Item(7);
        ASSERT_NE(feeding, nullptr);
        EXPECT_EQ(feeding->Entries, (std::vector<std::u16string>{u"Hopper", u"Hand Feed"}));
        EXPECT_TRUE(run.After[0].Item(1)->Hidden) << "the printer model stays hidden";
        EXPECT_TRUE(run.After[0].Item(8)->Hidden) << "no status monitor runs";
        const std::optional<PrivateDevmode> saved = StoredDeviceSettings();
        // StoredDeviceSettings gives nothing when the value is absent or its size is not exactly
        // that of PrivateDevmode, so this also checks the length stored.
        ASSERT_TRUE(saved.has_value());
        c.Expect(run, *saved);
        // The printer's own record carries them too.
        std::vector<BYTE> printerRecord = DefaultRecord();
        ASSERT_GE(printerRecord.size(), kFullDevmodeSize);
        const PrivateDevmode inRecord = PrivateOf(AsDevmode(printerRecord));
        // Compares all bytes of the two structures, so fields that no case names must agree as
        // well.
        EXPECT_EQ(std::memcmp(&inRecord, &*saved, sizeof inRecord), 0);
    }
}

TEST_F(OptionTreeTest, TheStatusMonitorItemShowsOnlyForAMonitorOfThePrintersPort) {
    WNDCLASSW wc{};
    // A bare window of this class stands in for a running monitor. Both cases use the same class
    // and differ only in the title, so it is the title that must match the port.
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"Tovalen Monitor Status";
    wc.hInstance = module_;
    ASSERT_NE(RegisterClassW(&wc), 0);
    const std::u16string port = base::ToUtf16(root_.Store().GetPrinter(kPrinter)->Port);
    struct Case {
        const char* Name;
        std::u16string Title;
        bool Shown;
    } cases[] = {
        {"the printer's port", port, true},
        {"another port", u"socket://192.0.2.9:9100", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HWND monitor = CreateWindowExW(0, wc.lpszClassName, c.Title.c_str(), WS_POPUP, 0, 0, 10, 10,
                                       nullptr, nullptr, module_, nullptr);
        ASSERT_NE(monitor, nullptr);
        // Without the item the push is refused and the sheet stays as it was.
        const SheetRun run = RunDevice(
            c.Shown ? std::vector<std::string>{"push 8", "click 1", "about", "click 1", "cancel"}
                    : std::vector<std::string>{"push 8", "push 8", "about", "click 1", "cancel"});
        // Destroyed before the first check that can leave the test, so a failure does not add this
        // window to the count in TearDown, and the next case does not find it.
        DestroyWindow(monitor);
        ASSERT_EQ(run.After.size(), 5u);
        EXPECT_EQ(run.After[0].Item(8) == nullptr ? true : !run.After[0].Item(8)->Hidden, c.Shown);
        if (c.Shown) {
            EXPECT_TRUE(run.Errors.empty()) << Joined(run.Errors);
            EXPECT_EQ(run.After[0].Title, "Status Monitor");
        } else {
            EXPECT_EQ(run.Errors,
                      (std::vector<std::string>{"1: item 8 (Status monitor) is hidden",
                                                "2: item 8 (Status monitor) is hidden"}));
        }
        EXPECT_EQ(run.After[2].Title, "About ") << "the About box over the tree";
        EXPECT_EQ(run.Shown, CPSUI_CANCEL);
    }
    // Windows refuses to unregister a class that still has windows, so this has to follow the
    // DestroyWindow of each case.
    UnregisterClassW(wc.lpszClassName, module_);
}

TEST_F(OptionTreeTest, TheDocumentTreesAboutOpensTheAboutBoxAndChangesNothing) {
    // Compared with a run that only confirms the sheet, as in the test of the buttons, because the
    // input here is the printer's own record and not a buffer the test holds.
    const SheetRun plain = RunDocument(nullptr, {"ok"});
    const SheetRun run = RunDocument(nullptr, {"click 1024", "about", "click 1", "ok", "ok"});
    EXPECT_TRUE(run.Errors.empty()) << Joined(run.Errors);
    EXPECT_EQ(run.After[1].Title, "About ");
    EXPECT_EQ(run.After[2].Title, "Zephra");
    EXPECT_EQ(run.Out, plain.Out);
}

TEST_F(OptionTreeTest, HandFeedFromAStoredHopperShowsTheFirstEntry) {
    PrivateDevmode stored = PrivateOf(reinterpret_cast<const DEVMODEW*>(CurrentRecord().data()));
    stored.FeedFlags = 3;
    StoreDeviceSettings(stored);
    // Snapshots are taken only after a line, and a closed sheet gives an empty one, so some line
    // has to come before the cancel for the open tree to be seen.
    const SheetRun looked = RunDevice({"tab 1", "cancel"});
    ASSERT_FALSE(looked.After.empty());
    EXPECT_EQ(looked.After[0].Item(7)->Sel, 0) << "3 is not Hand Feed";
    // Showing 3 as Hopper, entry 0, is a matter of display: the stored 3 is not rewritten as long
    // as the sheet is cancelled.
    EXPECT_EQ(StoredDeviceSettings()->FeedFlags, 3) << "Cancel stores nothing";
}

} // namespace
} // namespace zephra::test
