// The magnetic encoding block: written inside the job header of a card's
// front side, so that the printer gets the stripe data with the card. A
// setting at its "no command" value (see common/devmode.h) writes nothing.
#include "render/commands/magnetic.h"

#include "render/commands/command.h"
#include "render/commands/header.h"
#include "render/device/spool.h"
#include "win_error.h"

#include <cstring>

namespace {

// ",PAR" and ",LRC" by their ParityCode.
const char* const kParityCommands[] = {",PAROFF", ",PAREVN", ",PARODD"};
const char* const kLrcCommands[] = {",LRCOFF", ",LRCEVN", ",LRCODD"};

// A start or end character: its low byte, unless bit 8 suppresses it. A
// low byte of 0 is nothing to write.
BOOL WriteFramingChar(CardPdev* pdev, DWORD setting) {
    if (setting & kTrackCharSuppressed) {
        return TRUE;
    }
    const char c = static_cast<char>(setting & 0xFF);
    return WriteSpool(pdev, &c, c != 0 ? 1 : 0);
}

} // namespace

BOOL WriteTrackCommands(CardPdev* pdev, const char* text, DWORD index) {
    if (!HasHeaderInputs(pdev)) {
        return FALSE;
    }
    if (text == nullptr || index > 2) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const PrivateDevmode* s = Settings(pdev);
    // The record is packed: copy the per-track arrays out.
    BYTE charBits[3], density[3], parity[3], lrc[3];
    DWORD startChar[3], endChar[3];
    std::memcpy(charBits, s->TrackCharBits, sizeof charBits);
    std::memcpy(density, s->TrackDensity, sizeof density);
    std::memcpy(parity, s->TrackParity, sizeof parity);
    std::memcpy(lrc, s->TrackLrc, sizeof lrc);
    std::memcpy(startChar, s->TrackStartChar, sizeof startChar);
    std::memcpy(endChar, s->TrackEndChar, sizeof endChar);

    // Track number.
    if (!WriteCommand(pdev, ",MAG%u", index + 1)) {
        return FALSE;
    }
    // Coercivity: one setting for the stripe, repeated in every track.
    if (s->Coercivity == kCoercivityHigh && !WriteText(pdev, ",COEH")) {
        return FALSE;
    }
    if (s->Coercivity == kCoercivityLow && !WriteText(pdev, ",COEL")) {
        return FALSE;
    }
    // Bits per character.
    if (charBits[index] != kTrackCharBitsNone &&
        !WriteCommand(pdev, ",MPC%u", static_cast<DWORD>(charBits[index]))) {
        return FALSE;
    }
    // Recording density.
    if (density[index] != kTrackDensityNone &&
        !WriteCommand(pdev, ",BPI%u", static_cast<DWORD>(density[index]))) {
        return FALSE;
    }
    // Character parity.
    if (parity[index] < kParityNone && !WriteText(pdev, kParityCommands[parity[index]])) {
        return FALSE;
    }
    // Longitudinal redundancy check.
    if (lrc[index] < kParityNone && !WriteText(pdev, kLrcCommands[lrc[index]])) {
        return FALSE;
    }
    // Text before the first comma goes out as it is, right behind the last
    // command; the track data is what follows the comma. The string is not
    // cut in place: an encode-only job sends the same string with the next
    // card, which must carry the same data.
    const char* data = text;
    if (const char* comma = std::strchr(text, ',')) {
        if (!WriteSpool(pdev, text, static_cast<DWORD>(comma - text))) {
            return FALSE;
        }
        data = comma + 1;
    }
    // The comma that opens the track data.
    if (!WriteText(pdev, ",")) {
        return FALSE;
    }
    return WriteFramingChar(pdev, startChar[index]) && WriteText(pdev, data) &&
           WriteFramingChar(pdev, endChar[index]);
}

BOOL WriteMagneticCommands(CardPdev* pdev) {
    if (!HasHeaderInputs(pdev)) {
        return FALSE;
    }
    const PrivateDevmode* s = Settings(pdev);
    // The stripe is encoded with the front side only, and only by a printer
    // that has the encoder.
    if (pdev->Side != 0 || !(s->ModelFlags & kModelEncoder)) {
        return TRUE;
    }
    // Verify the stripe after encoding; sent even without track data.
    if (!WriteText(pdev, s->MagVerify ? ",MGVON" : ",MGVOFF")) {
        return FALSE;
    }
    for (DWORD index = 0; index < 3; ++index) {
        if (pdev->TrackData[index] != nullptr &&
            !WriteTrackCommands(pdev, pdev->TrackData[index], index)) {
            return FALSE;
        }
    }
    // Where on the stripe encoding starts.
    if (s->StartPosition != kStartPositionNone &&
        !WriteCommand(pdev, ",SSP%u", static_cast<DWORD>(s->StartPosition))) {
        return FALSE;
    }
    return TRUE;
}
