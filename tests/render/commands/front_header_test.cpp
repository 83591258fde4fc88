// The front side of a two-sided card: it carries the patch and the stripe
// data that its back side leaves out, and a header with every optional
// command on comes out byte for byte in the printer's order.
#include "tests/render/commands/rig.h"

#include <gtest/gtest.h>

namespace zephra::test {
namespace {

// Everything of the default card's header before the overcoat commands,
// for the front of a two-sided card whose back is the default KR side.
std::string FrontUpToOvercoat() {
    return HeaderStart() + ",NOC1,VER53,LANENG,KEE,MGVOFF,SLWOFF,FBF,DPXON,BACK,PAG1,IMFBGRK,"
                           "XCO0,YCO0,WID1016,HGT642";
}
const char* const kDefaultTail = ",KKKOFF,LLL6,SZR100,SZG100,SZB100,SZK50\x1C";

TEST(TwoSidedFrontTest, CarriesThePatchItsBackLeavesOut) {
    struct Row {
        const char* Name;
        BYTE OvercoatArea;
        DWORD PatchHeat;
        const char* Overcoat;
    };
    const Row rows[] = {
        {"coated-hot-patch", 1, 1, ",OVRON,NNNOFF,USFON,HOLLAN,PCT0,0,1026,641,PAT6,HPHON"},
        {"coated-cold-patch", 1, 0, ",OVRON,NNNOFF,USFON,HOLLAN,PCT0,0,1026,641,PAT6,HPHOFF"},
        {"uncoated-cold-patch", 2, 0, ",OVROFF,PAT6,HPHOFF"},
    };
    for (const Row& row : rows) {
        HeaderRig rig;
        rig.P()->SideFlags = 0x01;
        rig.P()->PatchPosition = 6;
        rig.P()->PatchHeat = row.PatchHeat;
        rig.P()->OvercoatOptions[0].OvercoatArea = row.OvercoatArea;
        EXPECT_TRUE(WriteJobHeader(&rig.Pdev)) << row.Name;
        EXPECT_EQ(Printable(rig.Recorded()),
                  Printable(FrontUpToOvercoat() + row.Overcoat + kDefaultTail))
            << "row " << row.Name << ": header bytes";
    }
}

TEST(TwoSidedFrontTest, EveryOptionalCommandInOrder) {
    HeaderRig rig;
    PrivateDevmode* p = rig.P();
    rig.Rec.SetText("Language", u"DEU");
    rig.Dm()->dmCopies = 2;
    p->SideFlags = 0x01;
    p->ColourFormat[1] = 2;
    p->OvercoatOptions[1].OvercoatArea = 1;
    p->FeedFlags = 0x03;
    p->SlowMode = 1;
    p->MagVerify = 1;
    p->Coercivity = 1;
    p->TrackCharBits[1] = 5;
    p->TrackDensity[0] = 210;
    p->TrackParity[2] = 1;
    p->TrackLrc[0] = 2;
    p->TrackStartChar[0] = 0x25;
    p->TrackEndChar[0] = 0x3F;
    p->StartPosition = 20;
    rig.SetTrack(0, "AB,123");
    rig.SetTrack(1, "456");
    rig.SetTrack(2, "789");
    OvercoatOptions& o = p->OvercoatOptions[0];
    o.SecureRotate180 = 1;
    o.OvercoatArea = 5;
    o.CoatArea1 = CardArea{1, 2, 3, 4};
    o.CoatArea2 = CardArea{5, 6, 7, 8};
    o.HoleType = 5;
    o.HoleArea1 = CardArea{100, 110, 200, 210};
    o.HoleArea2 = CardArea{0, 0, 1025, 641};
    p->PatchPosition = 6;
    p->PatchHeat = 1;
    p->HeadPositionAdjust = 1;
    p->ImageStartAdjust = 2;
    p->ImageEndAdjust = 3;
    p->HeadPowerColour = 4;
    p->HeadPowerResin = 5;
    p->HeadPowerOvercoat = 6;
    p->KkkOn = 1;
    p->LblEnable = 1;

    ASSERT_TRUE(WriteJobHeader(&rig.Pdev));
    const std::string expected = HeaderStart() + ",NOC2,VER53,LANDEU,KEE"
                                                 ",MGVON,MAG1,COEH,BPI210,LRCODDAB,%123?"
                                                 ",MAG2,COEH,MPC5,456,MAG3,COEH,PAREVN,789,SSP20"
                                                 ",CCCON,HFDON,SLWON,FBF,DPXON,BACCKO,PAG1,IMFBGRK"
                                                 ",XCO0,YCO0,WID1016,HGT642"
                                                 ",OVRON,NNNOFF,USFON,TROON,HOLLAN"
                                                 ",PCT1,637,3,639,PCT5,633,7,635"
                                                 ",NCT100,431,200,531,NCT0,0,1025,641,PAT6,HPHON"
                                                 ",DDD1,SOI2,EOI3,CPW4,KPW5,OPW6"
                                                 ",KKKON,LLL6,LBL,SZR100,SZG100,SZB100,SZK50\x1C";
    EXPECT_EQ(Printable(rig.Recorded()), Printable(expected));
}

} // namespace
} // namespace zephra::test
