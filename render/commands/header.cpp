// The job header of a card side: the wake-up preamble, the start byte, the
// commands that tell the printer how to make the card, and the end byte.
// Every command is its own checked write, in the order the printer expects;
// the first write that fails ends the header and nothing after it is
// written. A setting outside its documented values writes no command.
#include "render/commands/header.h"

#include "render/commands/command.h"
#include "render/device/spool.h"
#include "win_error.h"

#include <cstring>

namespace {

constexpr DWORD kPreambleBytes = 20;
constexpr BYTE kPreambleByte = 0x05;
constexpr BYTE kStartOfHeader = 0x01;
constexpr BYTE kEndOfHeader = 0x1C;
// The narrow-head printer is told a level only below this one.
constexpr DWORD kNarrowHeadTopLevel = 7;

// The front side's announcement of a two-sided card's back, by the back's
// colour format and whether the back is coated.
struct BackAnnouncement {
    BYTE ColourFormat;    // ColourFormat[1]
    const char* Coated;   // the back has overcoat (OvercoatArea other than 2)
    const char* Uncoated; // the back has none
};
const BackAnnouncement kBackAnnouncements[] = {
    {kFormatYmc, ",BACCO", ",BACC"},    // colour with composite black
    {kFormatYmck, ",BACCKO", ",BACCK"}, // colour and resin black
    {kFormatKd, ",BACKO", ",BACK"},     // diffusion black only
    {kFormatKr, ",BACKO", ",BACK"},     // resin black only
};

// The fixed holes, by HoleType; the stripe holes follow the print width.
struct FixedHole {
    BYTE HoleType;      // OvercoatOptions.HoleType
    const char* Narrow; // print width 985 dots
    const char* Wide;   // print width 1026 dots (ModelFlags bit 2)
};
const FixedHole kFixedHoles[] = {
    {kHoleChip, ",NCT90,295,260,450", ",NCT90,295,260,450"},
    {kHoleChipLarge, ",NCT75,275,280,470", ",NCT75,275,280,470"},
    {kHoleStripe, ",NCT0,420,985,590", ",NCT0,420,1025,590"},
    {kHoleStripeWide, ",NCT0,400,985,610", ",NCT0,400,1025,610"},
};

// The side whose colour and black settings apply: the current side when
// both sides are printed, else the front's settings.
DWORD SettingsSide(CardPdev* pdev) {
    return (Settings(pdev)->SideFlags & kSideBoth) ? pdev->Side : 0;
}

BOOL IsTwoSided(CardPdev* pdev) {
    return (Settings(pdev)->SideFlags & kSideBoth) ? TRUE : FALSE;
}

OvercoatOptions OvercoatOf(CardPdev* pdev, DWORD side) {
    OvercoatOptions o;
    std::memcpy(&o, &Settings(pdev)->OvercoatOptions[side], sizeof o);
    return o;
}

// An area as ",PCT" or ",NCT" takes it: Left, then y from the bottom edge.
// Numbers are unsigned 32-bit, so a negative coordinate (which the area
// clamp leaves alone) goes out as its two's complement; the subtraction is
// done unsigned, so no coordinate can overflow it.
BOOL WriteArea(CardPdev* pdev, const char* command, const CardArea& a) {
    const DWORD lastRow = static_cast<DWORD>(kCardLastRow);
    return WriteCommand(pdev, "%s%u,%u,%u,%u", command, static_cast<DWORD>(a.Left),
                        lastRow - static_cast<DWORD>(a.Bottom), static_cast<DWORD>(a.Right),
                        lastRow - static_cast<DWORD>(a.Top));
}

BOOL WriteCoatedArea(CardPdev* pdev, const OvercoatOptions& o) {
    switch (o.OvercoatArea) {
    case kAreaWholeCard: {
        // Coat the whole printable area.
        const CardArea card{0, 0, PrintHeadOf(Settings(pdev)->ModelFlags).LastColumn, kCardLastRow};
        return WriteArea(pdev, ",PCT", card);
    }
    case kAreaFirst:
        return WriteArea(pdev, ",PCT", o.CoatArea1);
    case kAreaSecond:
        return WriteArea(pdev, ",PCT", o.CoatArea2);
    case kAreaBoth:
        return WriteArea(pdev, ",PCT", o.CoatArea1) && WriteArea(pdev, ",PCT", o.CoatArea2);
    default:
        return TRUE;
    }
}

BOOL WriteHole(CardPdev* pdev, const OvercoatOptions& o) {
    // An area left without overcoat.
    switch (o.HoleType) {
    case kHoleFirst:
        return WriteArea(pdev, ",NCT", o.HoleArea1);
    case kHoleSecond:
        return WriteArea(pdev, ",NCT", o.HoleArea2);
    case kHoleBoth:
        return WriteArea(pdev, ",NCT", o.HoleArea1) && WriteArea(pdev, ",NCT", o.HoleArea2);
    default:
        break;
    }
    const BOOL wide = (Settings(pdev)->ModelFlags & kModelWideHead) ? TRUE : FALSE;
    for (const FixedHole& hole : kFixedHoles) {
        if (hole.HoleType == o.HoleType) {
            return WriteText(pdev, wide ? hole.Wide : hole.Narrow);
        }
    }
    return TRUE;
}

BOOL WritePatch(CardPdev* pdev) {
    const PrivateDevmode* s = Settings(pdev);
    // The back of a two-sided card carries no patch.
    if (s->PatchPosition == 0 || (IsTwoSided(pdev) && pdev->Side == 1)) {
        return TRUE;
    }
    // Patch position, then whether the patch is heated.
    return WriteCommand(pdev, ",PAT%u", static_cast<DWORD>(s->PatchPosition)) &&
           WriteText(pdev, s->PatchHeat ? ",HPHON" : ",HPHOFF");
}

// Duplex, the back side's announcement and the page number.
BOOL WriteSideCommands(CardPdev* pdev) {
    const PrivateDevmode* s = Settings(pdev);
    if (!IsTwoSided(pdev)) {
        // One-sided card; page 2 is the back when only the back is printed.
        return WriteText(pdev, ",DPXOFF") &&
               WriteText(pdev, (s->SideFlags & kSideBackOnly) ? ",PAG2" : ",PAG1");
    }
    // Two-sided card.
    if (!WriteText(pdev, ",DPXON")) {
        return FALSE;
    }
    if (pdev->Side == 0) {
        const BOOL backCoated = OvercoatOf(pdev, 1).OvercoatArea != kAreaNone;
        for (const BackAnnouncement& row : kBackAnnouncements) {
            if (row.ColourFormat == s->ColourFormat[1] &&
                !WriteText(pdev, backCoated ? row.Coated : row.Uncoated)) {
                return FALSE;
            }
        }
    }
    // Page 1 is the front, page 2 the back.
    return WriteText(pdev, pdev->Side == 0 ? ",PAG1" : ",PAG2");
}

// The panels the side uses.
BOOL WriteImageFormat(CardPdev* pdev) {
    const PrivateDevmode* s = Settings(pdev);
    const DWORD side = SettingsSide(pdev);
    const ColourFormatFacts* format = ColourFormatByCode(s->ColourFormat[side]);
    if (format == nullptr) {
        return TRUE;
    }
    if (!format->DyePanels) {
        // Black only; the colour panels are cleared.
        return WriteText(pdev, ",IMFK,CLRC");
    }
    if (!format->ResinChoice) {
        // Yellow, magenta, cyan.
        return WriteText(pdev, ",IMFBGR");
    }
    // With resin black only when the side has some and may use it;
    // otherwise the black panel is cleared.
    if (!s->BlackOptions[side].ResinNever && pdev->Panels.HasBlack) {
        return WriteText(pdev, ",IMFBGRK");
    }
    return WriteText(pdev, ",IMFBGR,CLRK");
}

// Image origin and size: WID is the long edge, HGT the short one.
BOOL WriteImageSize(CardPdev* pdev) {
    const DEVMODEW* dm = pdev->Devmode;
    const BOOL landscape = dm->dmOrientation == DMORIENT_LANDSCAPE ? TRUE : FALSE;
    const DWORD width = landscape ? dm->dmPelsWidth : dm->dmPelsHeight;
    const DWORD height = landscape ? dm->dmPelsHeight : dm->dmPelsWidth;
    return WriteText(pdev, ",XCO0") && WriteText(pdev, ",YCO0") &&
           WriteCommand(pdev, ",WID%u", width) && WriteCommand(pdev, ",HGT%u", height);
}

} // namespace

BOOL WriteJobHeader(CardPdev* pdev) {
    if (!IsValidPdev(pdev)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!HasHeaderInputs(pdev)) {
        return FALSE;
    }
    const DEVMODEW* dm = pdev->Devmode;
    const PrivateDevmode* s = Settings(pdev);
    BYTE preamble[kPreambleBytes];
    std::memset(preamble, kPreambleByte, sizeof preamble);
    // Wake-up preamble, then the start of the header.
    if (!WriteSpool(pdev, preamble, sizeof preamble) || !WriteSpool(pdev, &kStartOfHeader, 1)) {
        return FALSE;
    }
    const DWORD copies = static_cast<DWORD>(static_cast<LONG>(dm->dmCopies));
    // Number of cards to print: none in an encode-only job.
    if (!WriteCommand(pdev, ",NOC%u", s->EncodeOnly ? 0u : copies)) {
        return FALSE;
    }
    // Number of cards to encode.
    if (s->EncodeOnly && dm->dmCopies > 1 && !WriteCommand(pdev, ",BBB%u", copies)) {
        return FALSE;
    }
    // Command language version, language, then KEE.
    if (!WriteText(pdev, ",VER53") || !WriteLanguageCommand(pdev) || !WriteText(pdev, ",KEE")) {
        return FALSE;
    }
    if (!WriteMagneticCommands(pdev) || !WriteFeedCommands(pdev)) {
        return FALSE;
    }
    // An encode-only card prints nothing: the header ends here, and the
    // page flow closes the card itself.
    if (s->EncodeOnly) {
        return TRUE;
    }
    // The card is not the white-border form: print to the edges.
    if (dm->dmPaperSize != kCardFormats[0].FormId && !WriteText(pdev, ",FBF")) {
        return FALSE;
    }
    if (!WriteSideCommands(pdev) || !WriteImageFormat(pdev) || !WriteImageSize(pdev)) {
        return FALSE;
    }
    if (!WriteOvercoatCommands(pdev) || !WriteAdjustmentCommands(pdev) ||
        !WriteBlackAndSizeCommands(pdev)) {
        return FALSE;
    }
    return WriteSpool(pdev, &kEndOfHeader, 1);
}

BOOL WriteLanguageCommand(CardPdev* pdev) {
    if (!HasHeaderInputs(pdev)) {
        return FALSE;
    }
    // Room for three characters and the terminator, holding the default; a
    // value that does not fit, or none, leaves it.
    WCHAR wide[4] = {u'E', u'N', u'G', 0};
    WCHAR name[] = u"Language";
    DWORD needed = 0;
    const DWORD rc = EngGetPrinterData(pdev->Printer, name, nullptr, reinterpret_cast<BYTE*>(wide),
                                       sizeof wide, &needed);
    BOOL terminated = FALSE;
    for (WCHAR c : wide) {
        terminated = terminated || c == 0;
    }
    // A value stored without its terminator would run past the buffer; it
    // does not fit either.
    if (rc != ERROR_SUCCESS || !terminated) {
        const WCHAR fallback[4] = {u'E', u'N', u'G', 0};
        std::memcpy(wide, fallback, sizeof wide);
    }
    char text[4] = {'E', 'N', 'G', 0};
    ULONG converted = 0;
    EngUnicodeToMultiByteN(text, sizeof text, &converted, wide, sizeof wide);
    text[3] = 0;
    // Language code for the printer.
    return WriteCommand(pdev, ",LAN%s", text);
}

BOOL WriteFeedCommands(CardPdev* pdev) {
    if (!HasHeaderInputs(pdev)) {
        return FALSE;
    }
    const PrivateDevmode* s = Settings(pdev);
    if ((s->FeedFlags & kFeedCcc) && !WriteText(pdev, ",CCCON")) {
        return FALSE;
    }
    // Hand feed instead of the hopper.
    if ((s->FeedFlags & kFeedHand) && !WriteText(pdev, ",HFDON")) {
        return FALSE;
    }
    // Slow printing.
    return WriteText(pdev, s->SlowMode ? ",SLWON" : ",SLWOFF");
}

BOOL WriteOvercoatCommands(CardPdev* pdev) {
    if (!HasHeaderInputs(pdev)) {
        return FALSE;
    }
    const OvercoatOptions o = OvercoatOf(pdev, pdev->Side);
    const BYTE patch = Settings(pdev)->PatchPosition;
    if (o.OvercoatArea == kAreaNone) {
        // No overcoat on this side; a patch is still laid.
        return WriteText(pdev, ",OVROFF") && WritePatch(pdev);
    }
    // Overcoat on; secure overcoat; holographic overcoat.
    if (!WriteText(pdev, ",OVRON") ||
        !WriteText(pdev, o.SecureOvercoat == kSecureOvercoat ? ",NNNON" : ",NNNOFF") ||
        !WriteText(pdev, o.SecureOvercoat == kSecureHolographic ? ",USFON" : ",USFOFF")) {
        return FALSE;
    }
    const BOOL secured = o.SecureOvercoat != kSecureNone || patch != 0;
    // The secure image turned by 180 degrees.
    if (o.SecureRotate180 && secured && !WriteText(pdev, ",TROON")) {
        return FALSE;
    }
    // Orientation of the secure image.
    if (secured &&
        !WriteText(pdev, o.SecureOrientation == DMORIENT_LANDSCAPE ? ",HOLLAN" : ",HOLPOR")) {
        return FALSE;
    }
    return WriteCoatedArea(pdev, o) && WriteHole(pdev, o) && WritePatch(pdev);
}

BOOL WriteAdjustmentCommands(CardPdev* pdev) {
    if (!HasHeaderInputs(pdev)) {
        return FALSE;
    }
    const PrivateDevmode* s = Settings(pdev);
    // Each at 50 is neutral and not sent.
    const struct {
        const char* Command; // the command, its value follows
        BYTE Value;          // 0..100
    } adjustments[] = {
        {",DDD", s->HeadPositionAdjust}, // print head position
        {",SOI", s->ImageStartAdjust},   // start of image
        {",EOI", s->ImageEndAdjust},     // end of image
        {",CPW", s->HeadPowerColour},    // head power for the dye panels
        {",KPW", s->HeadPowerResin},     // head power for resin black
        {",OPW", s->HeadPowerOvercoat},  // head power for the overcoat
    };
    for (const auto& a : adjustments) {
        if (a.Value != kNeutralAdjust &&
            !WriteCommand(pdev, "%s%u", a.Command, static_cast<DWORD>(a.Value))) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL WriteBlackAndSizeCommands(CardPdev* pdev) {
    if (!HasHeaderInputs(pdev)) {
        return FALSE;
    }
    const PrivateDevmode* s = Settings(pdev);
    if (s->KkkControl) {
        if (s->ModelFlags & kModelWideHead) {
            // Compression of the panel lines, and the level bits.
            if (!WriteText(pdev, s->KkkOn ? ",KKKON" : ",KKKOFF") ||
                !WriteCommand(pdev, ",LLL%u", s->KkkLevel)) {
                return FALSE;
            }
        } else if (s->KkkOn) {
            if (!WriteText(pdev, ",KKKON") ||
                (s->KkkLevel < kNarrowHeadTopLevel && !WriteCommand(pdev, ",LLL%u", s->KkkLevel))) {
                return FALSE;
            }
        }
    }
    if (s->LblEnable && !WriteText(pdev, ",LBL")) {
        return FALSE;
    }
    // Sizes of the panel blocks that follow, named by the colour channel
    // each ink was separated from: cyan from red, magenta from green,
    // yellow from blue, then black.
    const PanelSet& p = pdev->Panels;
    return (!p.HasCyan || WriteCommand(pdev, ",SZR%u", p.CyanBytes)) &&
           (!p.HasMagenta || WriteCommand(pdev, ",SZG%u", p.MagentaBytes)) &&
           (!p.HasYellow || WriteCommand(pdev, ",SZB%u", p.YellowBytes)) &&
           (!p.HasBlack || WriteCommand(pdev, ",SZK%u", p.BlackBytes));
}
