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

} // namespace zephra::test
