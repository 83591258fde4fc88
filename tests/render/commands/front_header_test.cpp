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
        {"coated-hot-patch", kAreaWholeCard, 1,
         ",OVRON,NNNOFF,USFON,HOLLAN,PCT0,0,1026,641,PAT6,HPHON"},
        {"coated-cold-patch", kAreaWholeCard, 0,
         ",OVRON,NNNOFF,USFON,HOLLAN,PCT0,0,1026,641,PAT6,HPHOFF"},
        {"uncoated-cold-patch", kAreaNone, 0, ",OVROFF,PAT6,HPHOFF"},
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
    SetEverything(rig);
    rig.Rec.SetText("Language", u"DEU");
    OvercoatOptions& o = rig.P()->OvercoatOptions[0];
    o.HoleArea1 = CardArea{100, 110, 200, 210};
    o.HoleArea2 = CardArea{0, 0, 1025, 641};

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
