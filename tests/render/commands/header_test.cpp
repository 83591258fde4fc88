// The job header: the default card byte for byte, every branch of the
// command sequence as a table against the exact bytes, one write per
// command, and the stop at the first failed or short write.
#include "tests/render/commands/rig.h"

#include "platform/spooler/store.h"
#include "win_error.h"

#include <climits>
#include <gtest/gtest.h>

namespace zephra::test {
namespace {

// The header of a card, part by part; a row of the table changes only the
// parts its settings touch.
struct Expect {
    // Holds the copy count and the language, the two settings that change this part in the table.
    std::string Start = ",NOC1,VER53,LANENG,KEE";
    std::string Magnetic = ",MGVOFF";
    std::string Feed = ",SLWOFF";
    bool EncodeOnly = false; // the header ends after the feed commands
    // Emptied by the rows for paper size 542, whose header has no form command.
    std::string Form = ",FBF";
    std::string Sides = ",DPXOFF,PAG1";
    std::string Image = ",IMFBGRK";
    std::string Size = ",XCO0,YCO0,WID1016,HGT642";
    std::string Overcoat = ",OVRON,NNNOFF,USFON,HOLLAN,PCT0,0,1026,641";
    std::string Adjust = "";
    std::string Black = ",KKKOFF,LLL6";
    std::string Label = "";
    std::string Sizes = ",SZR100,SZG100,SZB100,SZK50";

    // Joins the parts in the order the printer expects them. This order is part of what the tests
    // check, so a new part has to be inserted at its place in the sequence and not simply
    // appended.
    std::string Bytes() const {
        std::string out = HeaderStart() + Start + Magnetic + Feed;
        // An encode-only header stops here, without the closing 0x1C byte. Whatever a row sets in
        // the later parts has no effect on the result.
        if (EncodeOnly) {
            return out;
        }
        return out + Form + Sides + Image + Size + Overcoat + Adjust + Black + Label + Sizes +
               "\x1C";
    }
};

// The model with the narrow print head and no other change.
constexpr BYTE kNarrowModel = 0x71;
// Differs from the default overcoat only in the right edge of the coated area, 985 in place of
// 1026.
const char* const kNarrowCoat = ",OVRON,NNNOFF,USFON,HOLLAN,PCT0,0,985,641";

// One case of the branch table. Set is a plain function pointer, so its lambda may not capture
// anything and works only on the rig it is given; Want starts from the default card and names just
// the parts that differ.
struct Row {
    const char* Name;
    void (*Set)(HeaderRig&);
    Expect Want;
};

// The designated initialisers must follow the order in which Expect declares its members, or the
// table does not compile. A part that a row leaves out is still compared, with its default text,
// so each row also checks that its setting touches nothing else.
const Row kRows[] = {
    {"defaults", [](HeaderRig&) {}, {}},
    {"copies-5", [](HeaderRig& r) { r.Dm()->dmCopies = 5; }, {.Start = ",NOC5,VER53,LANENG,KEE"}},
    {"encode-only-3-copies",
     [](HeaderRig& r) {
         r.P()->EncodeOnly = 1;
         // With encode-only the copy count moves: NOC becomes 0 and BBB carries the 3. The next
         // row, with a single copy, has no BBB command at all.
         r.Dm()->dmCopies = 3;
         // Track 0 comes out as MAG1. This text has no comma of its own, and one is put between
         // the command and the data: MAG1,12345.
         r.SetTrack(0, "12345");
     },
     {.Start = ",NOC0,BBB3,VER53,LANENG,KEE",
      .Magnetic = ",MGVOFF,MAG1,12345",
      .EncodeOnly = true}},
    {"encode-only-1-copy",
     [](HeaderRig& r) { r.P()->EncodeOnly = 1; },
     {.Start = ",NOC0,VER53,LANENG,KEE", .EncodeOnly = true}},
    {"encode-only-keeps-feed-commands",
     [](HeaderRig& r) {
         r.P()->EncodeOnly = 1;
         // Bit 0x01 brings HFDON. The row after this one sets 0x03 and gets CCCON in front of it,
         // so the second bit stands for CCCON and the two are independent commands in a fixed
         // order.
         r.P()->FeedFlags = 0x01;
         r.P()->SlowMode = 1;
     },
     {.Start = ",NOC0,VER53,LANENG,KEE", .Feed = ",HFDON,SLWON", .EncodeOnly = true}},
    {"feed-ccc-and-hand",
     [](HeaderRig& r) { r.P()->FeedFlags = 0x03; },
     {.Feed = ",CCCON,HFDON,SLWOFF"}},
    {"slow", [](HeaderRig& r) { r.P()->SlowMode = 7; }, {.Feed = ",SLWON"}},
    {"form-542-landscape",
     [](HeaderRig& r) {
         r.Dm()->dmPaperSize = 542;
         r.Dm()->dmPelsWidth = 986;
         r.Dm()->dmPelsHeight = 596;
     },
     {.Form = "", .Size = ",XCO0,YCO0,WID986,HGT596"}},
    {"form-542-portrait",
     [](HeaderRig& r) {
         r.Dm()->dmPaperSize = 542;
         r.Dm()->dmOrientation = 1;
         // The sizes are those of the landscape row swapped, yet the same WID986,HGT596 is
         // expected: the header gives the card's size in landscape whatever the orientation.
         r.Dm()->dmPelsWidth = 596;
         r.Dm()->dmPelsHeight = 986;
     },
     {.Form = "", .Size = ",XCO0,YCO0,WID986,HGT596"}},
    {"form-557-portrait",
     [](HeaderRig& r) {
         r.Dm()->dmOrientation = 1;
         r.Dm()->dmPelsWidth = 642;
         r.Dm()->dmPelsHeight = 1016;
     },
     {.Size = ",XCO0,YCO0,WID1016,HGT642"}},
    {"custom-form-256",
     [](HeaderRig& r) {
         // Only size 542 drops FBF in this table; a custom form keeps it and passes its own width
         // and height through.
         r.Dm()->dmPaperSize = 256;
         r.Dm()->dmPelsWidth = 1032;
         r.Dm()->dmPelsHeight = 648;
     },
     {.Form = ",FBF", .Size = ",XCO0,YCO0,WID1032,HGT648"}},
    // The front of a two-sided card announces its back.
    {"front-announces-ymc-coated",
     [](HeaderRig& r) {
         // Bit 0x01 makes the card two-sided, and index 1 of the per-side arrays is the back. The
         // announcement is BAC followed by the back's panels, C for colour and K for black, with O
         // at the end if the back is coated.
         r.P()->SideFlags = 0x01;
         r.P()->ColourFormat[1] = kFormatYmc;
         r.P()->OvercoatOptions[1].OvercoatArea = kAreaWholeCard;
     },
     {.Sides = ",DPXON,BACCO,PAG1"}},
    {"front-announces-ymc-uncoated",
     [](HeaderRig& r) {
         r.P()->SideFlags = 0x01;
         r.P()->ColourFormat[1] = kFormatYmc;
     },
     {.Sides = ",DPXON,BACC,PAG1"}},
    {"front-announces-ymck-coated-area-3",
     [](HeaderRig& r) {
         r.P()->SideFlags = 0x01;
         r.P()->ColourFormat[1] = kFormatYmck;
         // Coating only part of the back is enough for the O suffix.
         r.P()->OvercoatOptions[1].OvercoatArea = kAreaFirst;
     },
     {.Sides = ",DPXON,BACCKO,PAG1"}},
    {"front-announces-ymck-uncoated",
     [](HeaderRig& r) {
         r.P()->SideFlags = 0x01;
         r.P()->ColourFormat[1] = kFormatYmck;
     },
     {.Sides = ",DPXON,BACCK,PAG1"}},
    {"front-announces-kd-coated",
     [](HeaderRig& r) {
         r.P()->SideFlags = 0x01;
         r.P()->ColourFormat[1] = kFormatKd;
         r.P()->OvercoatOptions[1].OvercoatArea = kAreaWholeCard;
     },
     {.Sides = ",DPXON,BACKO,PAG1"}},
    {"front-announces-kd-uncoated",
     [](HeaderRig& r) {
         r.P()->SideFlags = 0x01;
         r.P()->ColourFormat[1] = kFormatKd;
     },
     {.Sides = ",DPXON,BACK,PAG1"}},
    {"front-announces-kr-coated-area-5",
     [](HeaderRig& r) {
         r.P()->SideFlags = 0x01;
         // The colour format is left alone, because the default back is already KR.
         r.P()->OvercoatOptions[1].OvercoatArea = kAreaBoth;
     },
     {.Sides = ",DPXON,BACKO,PAG1"}},
    {"front-announces-kr-uncoated",
     [](HeaderRig& r) { r.P()->SideFlags = 0x01; },
     {.Sides = ",DPXON,BACK,PAG1"}},
    {"front-back-area-0-counts-as-coated",
     [](HeaderRig& r) {
         r.P()->SideFlags = 0x01;
         // Zero names no area but is still not kAreaNone, and only kAreaNone counts as uncoated in
         // these rows.
         r.P()->OvercoatOptions[1].OvercoatArea = 0;
     },
     {.Sides = ",DPXON,BACKO,PAG1"}},
    {"front-back-format-0-announces-nothing",
     [](HeaderRig& r) {
         r.P()->SideFlags = 0x01;
         r.P()->ColourFormat[1] = 0;
         // The coating is set on purpose: with an unknown colour format the whole announcement
         // goes, including the O.
         r.P()->OvercoatOptions[1].OvercoatArea = kAreaWholeCard;
     },
     {.Sides = ",DPXON,PAG1"}},
    {"front-back-format-5-announces-nothing",
     [](HeaderRig& r) {
         r.P()->SideFlags = 0x01;
         r.P()->ColourFormat[1] = 5;
     },
     {.Sides = ",DPXON,PAG1"}},
    // The back of a two-sided card: no magnetic block, no announcement, its
    // own colour format and overcoat, and no patch.
    {"back-side",
     [](HeaderRig& r) {
         r.P()->SideFlags = 0x01;
         // Side picks the side being printed, so the header now reads index 1 of the settings. The
         // patch and the track data are set as well to show that the back leaves both out.
         r.Pdev.Side = 1;
         r.P()->PatchPosition = 6;
         r.SetTrack(0, "12345");
     },
     {.Magnetic = "", .Sides = ",DPXON,PAG2", .Image = ",IMFK,CLRC", .Overcoat = ",OVROFF"}},
    {"back-side-coated-has-no-patch",
     [](HeaderRig& r) {
         r.P()->SideFlags = 0x01;
         r.Pdev.Side = 1;
         r.P()->ColourFormat[1] = kFormatYmck;
         r.P()->OvercoatOptions[1].OvercoatArea = kAreaWholeCard;
         // On the back this setting gives NNNON and USFOFF, just as it does for the front in the
         // secure-overcoat row. The hot patch set below must leave no trace.
         r.P()->OvercoatOptions[1].SecureOvercoat = kSecureOvercoat;
         r.P()->PatchPosition = 6;
         r.P()->PatchHeat = 1;
     },
     {.Magnetic = "",
      .Sides = ",DPXON,PAG2",
      .Image = ",IMFBGR,CLRK",
      .Overcoat = ",OVRON,NNNON,USFOFF,HOLLAN,PCT0,0,1026,641"}},
    {"back-only-one-sided-uses-front-settings",
     [](HeaderRig& r) {
         // Bit 0x02 alone yields PAG2 on a one-sided card. The image part stays at the front's
         // IMFBGRK although the back's format is changed, which shows that index 0 is still the
         // one in use.
         r.P()->SideFlags = 0x02;
         r.P()->ColourFormat[1] = kFormatYmc;
     },
     {.Sides = ",DPXOFF,PAG2"}},
    {"image-ymc", [](HeaderRig& r) { r.P()->ColourFormat[0] = kFormatYmc; }, {.Image = ",IMFBGR"}},
    {"image-ymck-without-black",
     [](HeaderRig& r) { r.Pdev.Panels.HasBlack = 0; },
     {.Image = ",IMFBGR,CLRK", .Sizes = ",SZR100,SZG100,SZB100"}},
    {"image-ymck-resin-never",
     [](HeaderRig& r) { r.P()->BlackOptions[0].ResinNever = 1; },
     {.Image = ",IMFBGR,CLRK"}},
    {"image-kd", [](HeaderRig& r) { r.P()->ColourFormat[0] = kFormatKd; }, {.Image = ",IMFK,CLRC"}},
    {"image-kr", [](HeaderRig& r) { r.P()->ColourFormat[0] = kFormatKr; }, {.Image = ",IMFK,CLRC"}},
    {"image-format-0", [](HeaderRig& r) { r.P()->ColourFormat[0] = 0; }, {.Image = ""}},
    {"image-format-5", [](HeaderRig& r) { r.P()->ColourFormat[0] = 5; }, {.Image = ""}},
    {"overcoat-off-with-cold-patch",
     [](HeaderRig& r) {
         r.P()->OvercoatOptions[0].OvercoatArea = kAreaNone;
         // The patch does not depend on the overcoat: PAT6 follows OVROFF, and a heat of zero
         // gives HPHOFF.
         r.P()->PatchPosition = 6;
     },
     {.Overcoat = ",OVROFF,PAT6,HPHOFF"}},
    {"overcoat-on-with-hot-patch",
     [](HeaderRig& r) {
         r.P()->PatchPosition = 6;
         r.P()->PatchHeat = 1;
     },
     {.Overcoat = ",OVRON,NNNOFF,USFON,HOLLAN,PCT0,0,1026,641,PAT6,HPHON"}},
    {"secure-overcoat",
     [](HeaderRig& r) { r.P()->OvercoatOptions[0].SecureOvercoat = kSecureOvercoat; },
     {.Overcoat = ",OVRON,NNNON,USFOFF,HOLLAN,PCT0,0,1026,641"}},
    {"no-secure-overcoat-no-patch",
     [](HeaderRig& r) {
         r.P()->OvercoatOptions[0].SecureOvercoat = kSecureNone;
         // Rotation has nothing to act on without a secure overcoat or a patch, so neither TROON
         // nor an orientation command appears.
         r.P()->OvercoatOptions[0].SecureRotate180 = 1;
     },
     {.Overcoat = ",OVRON,NNNOFF,USFOFF,PCT0,0,1026,641"}},
    {"secure-rotated-portrait",
     [](HeaderRig& r) {
         r.P()->OvercoatOptions[0].SecureRotate180 = 1;
         r.P()->OvercoatOptions[0].SecureOrientation = 1;
     },
     {.Overcoat = ",OVRON,NNNOFF,USFON,TROON,HOLPOR,PCT0,0,1026,641"}},
    {"patch-alone-brings-rotation-and-orientation",
     [](HeaderRig& r) {
         r.P()->OvercoatOptions[0].SecureOvercoat = kSecureNone;
         r.P()->OvercoatOptions[0].SecureRotate180 = 1;
         // The same settings as in the row with no patch, plus a patch position. That alone brings
         // back TROON and HOLLAN, while USFOFF stays.
         r.P()->PatchPosition = 6;
     },
     {.Overcoat = ",OVRON,NNNOFF,USFOFF,TROON,HOLLAN,PCT0,0,1026,641,PAT6,HPHOFF"}},
    {"area-3",
     [](HeaderRig& r) {
         r.P()->OvercoatOptions[0].OvercoatArea = kAreaFirst;
         // The vertical values are mirrored on the card height and change places: 641 - 200 = 441
         // comes first and 641 - 20 = 621 last. The horizontal values 10 and 300 pass through
         // unchanged.
         r.P()->OvercoatOptions[0].CoatArea1 = CardArea{10, 20, 300, 200};
         r.P()->OvercoatOptions[0].CoatArea2 = CardArea{50, 60, 400, 500};
     },
     {.Overcoat = ",OVRON,NNNOFF,USFON,HOLLAN,PCT10,441,300,621"}},
    {"area-4",
     [](HeaderRig& r) {
         r.P()->OvercoatOptions[0].OvercoatArea = kAreaSecond;
         r.P()->OvercoatOptions[0].CoatArea1 = CardArea{10, 20, 300, 200};
         // Here 641 - 500 = 141 and 641 - 60 = 581. The first area is filled in too, to show that
         // it is not sent.
         r.P()->OvercoatOptions[0].CoatArea2 = CardArea{50, 60, 400, 500};
     },
     {.Overcoat = ",OVRON,NNNOFF,USFON,HOLLAN,PCT50,141,400,581"}},
    {"area-5",
     [](HeaderRig& r) {
         r.P()->OvercoatOptions[0].OvercoatArea = kAreaBoth;
         r.P()->OvercoatOptions[0].CoatArea1 = CardArea{10, 20, 300, 200};
         r.P()->OvercoatOptions[0].CoatArea2 = CardArea{50, 60, 400, 500};
     },
     {.Overcoat = ",OVRON,NNNOFF,USFON,HOLLAN,PCT10,441,300,621,PCT50,141,400,581"}},
    {"area-negative-and-below-the-card",
     [](HeaderRig& r) {
         r.P()->OvercoatOptions[0].OvercoatArea = kAreaFirst;
         // Values off the card are neither clipped nor refused but printed as unsigned 32-bit
         // numbers. So -1 becomes 4294967295, 641 - 900 = -259 becomes 4294967037, and 641 + 5
         // gives 646.
         r.P()->OvercoatOptions[0].CoatArea1 = CardArea{-1, -5, 300, 900};
     },
     {.Overcoat = ",OVRON,NNNOFF,USFON,HOLLAN,PCT4294967295,4294967037,300,646"}},
    {"area-extremes",
     [](HeaderRig& r) {
         r.P()->OvercoatOptions[0].OvercoatArea = kAreaFirst;
         // The mirroring has to wrap modulo 2^32. 641 - INT_MAX is -2147483006, printed as
         // 2147484290, and 641 - INT_MIN is 2147484289, which no longer fits a signed int.
         r.P()->OvercoatOptions[0].CoatArea1 = CardArea{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
     },
     {.Overcoat = ",OVRON,NNNOFF,USFON,HOLLAN,PCT2147483648,2147484290,2147483647,2147484289"}},
    {"area-0",
     [](HeaderRig& r) { r.P()->OvercoatOptions[0].OvercoatArea = 0; },
     {.Overcoat = ",OVRON,NNNOFF,USFON,HOLLAN"}},
    {"area-7",
     [](HeaderRig& r) { r.P()->OvercoatOptions[0].OvercoatArea = 7; },
     {.Overcoat = ",OVRON,NNNOFF,USFON,HOLLAN"}},
    {"adjustments-away-from-50",
     [](HeaderRig& r) {
         r.P()->HeadPositionAdjust = 40;
         // Zero is a setting like the others and is sent as SOI0; it does not mean that the
         // adjustment is switched off.
         r.P()->ImageStartAdjust = 0;
         r.P()->ImageEndAdjust = 100;
         r.P()->HeadPowerColour = 60;
         r.P()->HeadPowerResin = 0;
         r.P()->HeadPowerOvercoat = 51;
     },
     {.Adjust = ",DDD40,SOI0,EOI100,CPW60,KPW0,OPW51"}},
    {"head-power-resin-0", [](HeaderRig& r) { r.P()->HeadPowerResin = 0; }, {.Adjust = ",KPW0"}},
    {"end-of-image-49", [](HeaderRig& r) { r.P()->ImageEndAdjust = 49; }, {.Adjust = ",EOI49"}},
    {"wide-kkk-control-off", [](HeaderRig& r) { r.P()->KkkControl = 0; }, {.Black = ""}},
    {"wide-kkk-on", [](HeaderRig& r) { r.P()->KkkOn = 1; }, {.Black = ",KKKON,LLL6"}},
    {"wide-level-9", [](HeaderRig& r) { r.P()->KkkLevel = 9; }, {.Black = ",KKKOFF,LLL9"}},
    {"narrow-kkk-off",
     [](HeaderRig& r) { r.P()->ModelFlags = kNarrowModel; },
     {.Overcoat = kNarrowCoat, .Black = ""}},
    {"narrow-kkk-on-level-6",
     [](HeaderRig& r) {
         // The wide model sends KKKOFF and a level even when the option is off. The narrow one
         // sends nothing in that case, and the level appears only together with KKKON.
         r.P()->ModelFlags = kNarrowModel;
         r.P()->KkkOn = 1;
     },
     {.Overcoat = kNarrowCoat, .Black = ",KKKON,LLL6"}},
    {"narrow-kkk-on-level-0",
     [](HeaderRig& r) {
         r.P()->ModelFlags = kNarrowModel;
         r.P()->KkkOn = 1;
         // Level 0 is still sent, as LLL0.
         r.P()->KkkLevel = 0;
     },
     {.Overcoat = kNarrowCoat, .Black = ",KKKON,LLL0"}},
    {"narrow-kkk-on-level-7",
     [](HeaderRig& r) {
         r.P()->ModelFlags = kNarrowModel;
         r.P()->KkkOn = 1;
         // First level past the range: on the narrow model 7 and 9 leave KKKON without a level,
         // whereas the wide model passes 9 on as LLL9.
         r.P()->KkkLevel = 7;
     },
     {.Overcoat = kNarrowCoat, .Black = ",KKKON"}},
    {"narrow-kkk-on-level-9",
     [](HeaderRig& r) {
         r.P()->ModelFlags = kNarrowModel;
         r.P()->KkkOn = 1;
         r.P()->KkkLevel = 9;
     },
     {.Overcoat = kNarrowCoat, .Black = ",KKKON"}},
    {"narrow-kkk-control-off",
     [](HeaderRig& r) {
         r.P()->ModelFlags = kNarrowModel;
         // The control flag wins over KkkOn, which is set here to prove it.
         r.P()->KkkControl = 0;
         r.P()->KkkOn = 1;
     },
     {.Overcoat = kNarrowCoat, .Black = ""}},
    {"label", [](HeaderRig& r) { r.P()->LblEnable = 1; }, {.Label = ",LBL"}},
    {"blank-side",
     [](HeaderRig& r) { r.Pdev.Panels = PanelSet{}; },
     {.Image = ",IMFBGR,CLRK", .Sizes = ""}},
    {"yellow-and-black-only",
     [](HeaderRig& r) {
         // Each size command depends on its own panel: without cyan and magenta SZR and SZG
         // vanish, and the image command stays as it was.
         r.Pdev.Panels.HasCyan = 0;
         r.Pdev.Panels.HasMagenta = 0;
     },
     {.Sizes = ",SZB100,SZK50"}},
    {"large-sizes",
     [](HeaderRig& r) {
         // Larger than a signed 32-bit number can hold, so the size has to be formatted as
         // unsigned.
         r.Pdev.Panels.CyanBytes = 4000000000u;
         r.Pdev.Panels.BlackBytes = 70000;
     },
     {.Sizes = ",SZR4000000000,SZG100,SZB100,SZK70000"}},
    {"language-three-letters",
     [](HeaderRig& r) { r.Rec.SetText("Language", u"DEU"); },
     {.Start = ",NOC1,VER53,LANDEU,KEE"}},
    {"language-two-letters",
     [](HeaderRig& r) { r.Rec.SetText("Language", u"FR"); },
     {.Start = ",NOC1,VER53,LANFR,KEE"}},
    {"language-four-letters",
     [](HeaderRig& r) { r.Rec.SetText("Language", u"DEUX"); },
     {.Start = ",NOC1,VER53,LANENG,KEE"}},
    {"language-four-letters-unterminated",
     [](HeaderRig& r) { r.Rec.SetText("Language", u"DEUX", false); },
     {.Start = ",NOC1,VER53,LANENG,KEE"}},
    {"language-in-the-ansi-code-page",
     [](HeaderRig& r) { r.Rec.SetText("Language", u"\u00C9\u03A9"); },
     {.Start = ",NOC1,VER53,LAN\xC9?,KEE"}},
    {"language-read-fails",
     [](HeaderRig& r) {
         r.Rec.SetText("Language", u"DEU");
         // DEU is stored, so ENG in the result can only come from the fallback after the failed
         // read. The fault is not tied to this rig, and the loop in Branches has to switch it off
         // again.
         spooler::FailPrinterDataRead(1);
     },
     {.Start = ",NOC1,VER53,LANENG,KEE"}},
};

TEST(JobHeaderTest, DefaultCardByteForByte) {
    HeaderRig rig;
    ASSERT_TRUE(WriteJobHeader(&rig.Pdev));
    // Spelled out without HeaderStart or Expect, so that a mistake in those helpers cannot hide in
    // both sides of the comparison.
    const std::string expected = std::string(20, '\x05') + "\x01" +
                                 ",NOC1,VER53,LANENG,KEE,MGVOFF,SLWOFF,FBF,DPXOFF,PAG1,IMFBGRK,"
                                 "XCO0,YCO0,WID1016,HGT642,OVRON,NNNOFF,USFON,HOLLAN,"
                                 "PCT0,0,1026,641,KKKOFF,LLL6"
                                 ",SZR100,SZG100,SZB100,SZK50\x1C";
    EXPECT_EQ(Printable(rig.Recorded()), Printable(expected));
}

TEST(JobHeaderTest, EveryCommandIsItsOwnWrite) {
    HeaderRig rig;
    ASSERT_TRUE(WriteJobHeader(&rig.Pdev));
    // The comma in front belongs to the command's own write, and an area with its four numbers is
    // a single write. The default card makes 28 writes, counting the lead-in and the closing byte.
    const std::vector<std::string> expected = {std::string(20, '\x05'),
                                               "\x01",
                                               ",NOC1",
                                               ",VER53",
                                               ",LANENG",
                                               ",KEE",
                                               ",MGVOFF",
                                               ",SLWOFF",
                                               ",FBF",
                                               ",DPXOFF",
                                               ",PAG1",
                                               ",IMFBGRK",
                                               ",XCO0",
                                               ",YCO0",
                                               ",WID1016",
                                               ",HGT642",
                                               ",OVRON",
                                               ",NNNOFF",
                                               ",USFON",
                                               ",HOLLAN",
                                               ",PCT0,0,1026,641",
                                               ",KKKOFF",
                                               ",LLL6",
                                               ",SZR100",
                                               ",SZG100",
                                               ",SZB100",
                                               ",SZK50",
                                               "\x1C"};
    EXPECT_EQ(rig.Rec.Writes(), expected);
}

TEST(JobHeaderTest, Branches) {
    for (const Row& row : kRows) {
        HeaderRig rig;
        row.Set(rig);
        const BOOL ok = WriteJobHeader(&rig.Pdev);
        // Disarms the read fault before the checks, so that a row which set it does not affect the
        // rows after it.
        spooler::FailPrinterDataRead(0);
        EXPECT_TRUE(ok) << row.Name;
        EXPECT_EQ(Printable(rig.Recorded()), Printable(row.Want.Bytes()))
            << "row " << row.Name << ": header bytes";
    }
}

TEST(JobHeaderTest, HoleCommandsInBothPrintWidths) {
    struct HoleRow {
        const char* Name;
        // The codes 0, 1 and 10 and kHoleNone must add nothing. In the other rows the two widths
        // differ only for the stripes, which end at 985 on the narrow model and at 1025 on the
        // wide one.
        BYTE HoleType;
        const char* Narrow;
        const char* Wide;
    };
    const HoleRow rows[] = {
        {"hole-area-1", kHoleFirst, ",NCT100,431,200,531", ",NCT100,431,200,531"},
        {"hole-area-2", kHoleSecond, ",NCT0,0,1025,641", ",NCT0,0,1025,641"},
        {"hole-areas-1-and-2", kHoleBoth, ",NCT100,431,200,531,NCT0,0,1025,641",
         ",NCT100,431,200,531,NCT0,0,1025,641"},
        {"chip-normal", kHoleChip, ",NCT90,295,260,450", ",NCT90,295,260,450"},
        {"chip-large", kHoleChipLarge, ",NCT75,275,280,470", ",NCT75,275,280,470"},
        {"stripe-normal", kHoleStripe, ",NCT0,420,985,590", ",NCT0,420,1025,590"},
        {"stripe-wide", kHoleStripeWide, ",NCT0,400,985,610", ",NCT0,400,1025,610"},
        {"type-0", 0, "", ""},
        {"type-1", 1, "", ""},
        {"no-hole", kHoleNone, "", ""},
        {"type-10", 10, "", ""},
    };
    for (const HoleRow& row : rows) {
        for (bool wide : {false, true}) {
            HeaderRig rig;
            OvercoatOptions& o = rig.P()->OvercoatOptions[0];
            o.HoleType = row.HoleType;
            // Mirrored like the coated areas: 641 - 210 = 431 and 641 - 110 = 531, giving
            // NCT100,431,200,531. The second area spans the full height and comes out as it went
            // in.
            o.HoleArea1 = CardArea{100, 110, 200, 210};
            o.HoleArea2 = CardArea{0, 0, 1025, 641};
            Expect want;
            if (!wide) {
                rig.P()->ModelFlags = kNarrowModel;
                want.Overcoat = std::string(kNarrowCoat) + row.Narrow;
                // The narrow model with the option off sends no black commands, so the default
                // text has to go.
                want.Black = "";
            } else {
                want.Overcoat += row.Wide;
            }
            EXPECT_TRUE(WriteJobHeader(&rig.Pdev));
            EXPECT_EQ(Printable(rig.Recorded()), Printable(want.Bytes()))
                << "row " << row.Name << (wide ? " wide" : " narrow") << ": header bytes";
        }
    }
}

TEST(JobHeaderTest, EncodeOnlyCardSentTwiceCarriesTheSameTrackData) {
    HeaderRig rig;
    rig.P()->EncodeOnly = 1;
    rig.SetTrack(0, "ABC,12345");
    rig.SetTrack(2, "X,");
    ASSERT_TRUE(WriteJobHeader(&rig.Pdev));
    const std::string first = rig.Recorded();
    // Empties the record so that the second header is compared by itself and not appended to the
    // first.
    rig.Rec.Sink().Clear();
    ASSERT_TRUE(WriteJobHeader(&rig.Pdev));
    EXPECT_EQ(Printable(rig.Recorded()), Printable(first));
    EXPECT_EQ(Printable(first),
              Printable(HeaderStart() + ",NOC0,VER53,LANENG,KEE,MGVOFF,MAG1ABC,12345,MAG3X,"
                                        ",SLWOFF"));
    // The header splits the text at a comma, MAG1 being followed directly by ABC. The stored track
    // must come through that unchanged, or a second copy would be encoded differently.
    EXPECT_STREQ(rig.Pdev.TrackData[0], "ABC,12345");
    EXPECT_STREQ(rig.Pdev.TrackData[2], "X,");
}

TEST(JobHeaderTest, RefusesARecordThatIsNotValid) {
    HeaderRig rig;
    rig.Pdev.SignatureEnd[0] = 'x';
    EngSetLastError(0);
    EXPECT_FALSE(WriteJobHeader(&rig.Pdev));
    EXPECT_EQ(EngGetLastError(), static_cast<ULONG>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(WriteJobHeader(nullptr));
    // Repairs the signature, so the next refusal is due to the side number alone; 0 and 1 are the
    // sides used elsewhere.
    rig.Pdev.SignatureEnd[0] = 'T';
    rig.Pdev.Side = 2;
    EXPECT_FALSE(WriteJobHeader(&rig.Pdev));
    // Covers all three refusals: the record is checked before the first byte goes out.
    EXPECT_EQ(rig.Rec.Sink().Calls(), 0u);
}

TEST(JobHeaderTest, StopsAtTheFirstFailedOrShortWrite) {
    HeaderRig rig;
    SetEverything(rig);
    rig.Rec.SetText("Language", u"DEU");
    ASSERT_TRUE(WriteJobHeader(&rig.Pdev));
    // A copy of the writes from a run without faults. It must survive the Clear calls below, since
    // it supplies both the number of positions to test and the expected bytes.
    const auto clean = rig.Rec.Sink().Records();
    ASSERT_GT(clean.size(), 60u) << "the header should have every optional command";

    enum class Fault { Fail, ShortToNothing, ShortByOne };
    for (Fault fault : {Fault::Fail, Fault::ShortToNothing, Fault::ShortByOne}) {
        // Write numbers count from 1, so write n is clean[n - 1].
        for (unsigned n = 1; n <= clean.size(); ++n) {
            SCOPED_TRACE(::testing::Message() << "fault " << static_cast<int>(fault) << " at write "
                                              << n << " (" << Printable(clean[n - 1].Bytes) << ")");
            rig.Rec.Sink().Clear();
            if (fault == Fault::Fail) {
                rig.Rec.Sink().FailWrite(n);
            } else {
                // The second argument sets how much of the write is accepted: 0 takes nothing, and
                // UINT_MAX stands for one byte less than was asked.
                rig.Rec.Sink().ShortenWrite(n, fault == Fault::ShortToNothing ? 0 : UINT_MAX);
            }
            EXPECT_FALSE(WriteJobHeader(&rig.Pdev));
            ASSERT_EQ(rig.Rec.Sink().Calls(), n) << "nothing may follow the failed write";
            std::vector<uint8_t> expected;
            // Takes the writes before the nth in full; for n = 1 the loop does not run and nothing
            // is expected.
            for (unsigned i = 0; i + 1 < n; ++i) {
                expected.insert(expected.end(), clean[i].Bytes.begin(), clean[i].Bytes.end());
            }
            if (fault == Fault::ShortByOne) {
                const auto& last = clean[n - 1].Bytes;
                // All but the last byte of the shortened write arrived. For a write of one byte,
                // such as the closing 0x1C, this adds nothing.
                expected.insert(expected.end(), last.begin(), last.end() - 1);
            }
            EXPECT_EQ(Printable(rig.Rec.Bytes()), Printable(expected));
        }
    }
}

} // namespace
} // namespace zephra::test
