// A device record for the header writers: the driver's default settings, a
// side with all four panels, and a printer whose writes are recorded.
#pragma once

#include "render/commands/header.h"
#include "render/commands/magnetic.h"
#include "tests/support/devmode_builder.h"
#include "tests/support/spool_recorder.h"

#include <cstring>
#include <string>
#include <vector>

namespace zephra::test {

struct HeaderRig {
    SpoolRecorder Rec;
    std::vector<BYTE> DevmodeBytes = DefaultDevmode();
    CardPdev Pdev{};
    char Tracks[3][64]{};

    HeaderRig() {
        std::memcpy(Pdev.Signature, "Tov1", 4);
        std::memcpy(Pdev.SignatureEnd, "Tov1", 4);
        Pdev.Printer = Rec.Handle();
        Pdev.Devmode = AsDevmode(DevmodeBytes);
        // Sizes only: the header announces the blocks, it does not send them.
        Pdev.Panels = PanelSet{nullptr, 350, 100, 100, 100, 50, 1, 1, 1, 1};
    }
    PrivateDevmode* P() { return Settings(&Pdev); }
    DEVMODEW* Dm() { return Pdev.Devmode; }
    void SetTrack(int index, const char* text) {
        std::strncpy(Tracks[index], text, sizeof Tracks[index] - 1);
        Pdev.TrackData[index] = Tracks[index];
    }
    std::string Recorded() const {
        const auto bytes = Rec.Bytes();
        return std::string(bytes.begin(), bytes.end());
    }
};

// The twenty wake-up bytes and the start of the header.
inline std::string HeaderStart() {
    return std::string(20, '\x05') + "\x01";
}

// A header with every optional command on, so that every kind of write is
// at some position.
inline void SetEverything(HeaderRig& rig) {
    PrivateDevmode* p = rig.P();
    rig.Dm()->dmCopies = 2;
    p->SideFlags = 0x01;
    p->ColourFormat[1] = kFormatYmck;
    p->OvercoatOptions[1].OvercoatArea = kAreaWholeCard;
    p->FeedFlags = 0x03;
    p->SlowMode = 1;
    p->MagVerify = 1;
    p->Coercivity = kCoercivityHigh;
    p->TrackCharBits[1] = 5;
    p->TrackDensity[0] = 210;
    p->TrackParity[2] = kParityEven;
    p->TrackLrc[0] = kParityOdd;
    p->TrackStartChar[0] = 0x25;
    p->TrackEndChar[0] = 0x3F;
    p->StartPosition = 20;
    rig.SetTrack(0, "AB,123");
    rig.SetTrack(1, "456");
    rig.SetTrack(2, "789");
    OvercoatOptions& o = p->OvercoatOptions[0];
    o.SecureRotate180 = 1;
    o.OvercoatArea = kAreaBoth;
    o.CoatArea1 = CardArea{1, 2, 3, 4};
    o.CoatArea2 = CardArea{5, 6, 7, 8};
    o.HoleType = kHoleBoth;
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
}

} // namespace zephra::test
