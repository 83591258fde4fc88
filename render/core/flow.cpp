// Document and page flow: start and end of a document, start of a page, and
// sending a page, which decides what of it reaches the spooler and in which
// order. A document is the start-of-document word, then per card side the
// job header and the side's panel blocks. A two-sided card's front is held
// until its back has been produced, so that both go out together, front
// first. Also the spool type and the application escapes.
//
// Every write that frames the stream is checked: a side that could not be
// written completely fails its page, and nothing after the failure is
// written for that card.
#include "render/core/flow.h"

#include "render/commands/header.h"
#include "render/core/capture.h"
#include "render/core/driver.h"
#include "render/core/file_module.h"
#include "render/device/spool.h"
#include "render/imaging/imaging.h"
#include "win_error.h"

#include <cstring>

namespace {

constexpr DWORD kWordPlain = 0x00100000;
// The printer prepares the holographic overcoat laminate for the document.
constexpr DWORD kWordHolographic = 0x01100000;
constexpr LONG kNeutralFpp = 50;
constexpr DWORD kUnsetFpp = 0xFFFFFFFF;

// The two-sided flag of the working record.
bool BothSides(CardPdev* pdev) {
    return (Settings(pdev)->SideFlags & kSideBoth) != 0;
}

bool AnyPanel(const PanelSet& set) {
    return set.HasCyan != 0 || set.HasMagenta != 0 || set.HasYellow != 0 || set.HasBlack != 0;
}

void EmptyPanelSet(PanelSet* set) {
    std::memset(set, 0, sizeof *set);
}

// Header then blocks of the side in Panels; the header's failure stops the
// side before any block.
BOOL WriteSide(CardPdev* pdev) {
    if (!WriteJobHeader(pdev)) {
        return FALSE;
    }
    return WritePanels(pdev);
}

// Describes the page just drawn for the imaging code. FALSE when either
// layer is missing: imaging reads both bitmaps whole.
BOOL DescribePage(CardPdev* pdev, SURFOBJ* pso) {
    SURFOBJ* black = pdev->BlackSurfObj;
    if (pso->pvBits == nullptr || black == nullptr || black->pvBits == nullptr) {
        return FALSE;
    }
    pdev->ColourBits = static_cast<BYTE*>(pso->pvBits);
    std::memset(&pdev->ColourInfo, 0, sizeof pdev->ColourInfo);
    pdev->ColourInfo.biSize = sizeof(BITMAPINFOHEADER);
    pdev->ColourInfo.biWidth = pso->sizlBitmap.cx;
    pdev->ColourInfo.biHeight = pso->sizlBitmap.cy;
    pdev->ColourInfo.biPlanes = 1;
    pdev->ColourInfo.biBitCount = 24;
    pdev->ColourInfo.biCompression = 0;
    pdev->ColourInfo.biSizeImage = pso->cjBits;

    pdev->BlackBits = static_cast<BYTE*>(black->pvBits);
    std::memset(&pdev->BlackInfo, 0, sizeof pdev->BlackInfo);
    BITMAPINFOHEADER& bh = pdev->BlackInfo.Header;
    bh.biSize = sizeof(BITMAPINFOHEADER);
    bh.biWidth = black->sizlBitmap.cx;
    bh.biHeight = black->sizlBitmap.cy;
    bh.biPlanes = 1;
    bh.biBitCount = 1;
    bh.biCompression = 0;
    bh.biSizeImage = black->cjBits;
    // Colour 0 is resin black, colour 1 no resin.
    pdev->BlackInfo.Colours[1].rgbBlue = 0xFF;
    pdev->BlackInfo.Colours[1].rgbGreen = 0xFF;
    pdev->BlackInfo.Colours[1].rgbRed = 0xFF;
    return TRUE;
}

BOOL IsBlankPage(const CardPdev* pdev) {
    return AllBytesEqual(pdev->ColourBits, 0xFF, pdev->ColourInfo.biSizeImage) &&
           AllBytesEqual(pdev->BlackBits, 0xFF, pdev->BlackInfo.Header.biSizeImage) &&
           !AnyTrackDataPresent(pdev);
}

BOOL WriteStartOfDocument(CardPdev* pdev) {
    const DWORD word = StartOfDocumentWord(pdev);
    const BYTE bytes[4] = {static_cast<BYTE>(word), static_cast<BYTE>(word >> 8),
                           static_cast<BYTE>(word >> 16), static_cast<BYTE>(word >> 24)};
    return WriteSpool(pdev, bytes, sizeof bytes);
}

// An encode-only card is its header (without the closing FS) and FS ETX;
// no panels. Track data stays: the next card encodes it again unless it
// brings its own.
BOOL SendEncodeOnlyCard(CardPdev* pdev) {
    // The stripe is encoded with the card's front. A back page would send
    // a second encoding command without data, and the printer would take
    // another card for it.
    if (BothSides(pdev) && pdev->Side == 1) {
        return TRUE;
    }
    if (!AnyTrackDataPresent(pdev)) {
        return TRUE;
    }
    if (!WriteJobHeader(pdev)) {
        return FALSE;
    }
    static const BYTE kEnd[2] = {0x1C, 0x03}; // FS closes the header, ETX the card
    return WriteSpool(pdev, kEnd, sizeof kEnd);
}

// Front held since the last page, back just produced into Panels: both go
// out, front first, unless neither has anything to print or encode.
BOOL SendTwoSidedCard(CardPdev* pdev) {
    const bool send =
        AnyPanel(pdev->HeldPanels) || AnyPanel(pdev->Panels) || AnyTrackDataPresent(pdev) != FALSE;
    PanelSet back = pdev->Panels;
    pdev->Side = 0;
    pdev->Panels = pdev->HeldPanels;
    EmptyPanelSet(&pdev->HeldPanels);
    BOOL result = TRUE;
    if (send) {
        result = WriteSide(pdev);
    }
    RecyclePanelSet(pdev, &pdev->Panels);
    pdev->Panels = back;
    pdev->Side = 1;
    // A front cut short leaves the printer mid-side; a back after it would
    // be read as part of the front, so the card ends here.
    if (send && result) {
        result = WriteSide(pdev);
    }
    RecyclePanelSet(pdev, &pdev->Panels);
    return result;
}

} // namespace

DWORD StartOfDocumentWord(const CardPdev* pdev) {
    const PrivateDevmode* p = PrivatePart(pdev->Devmode);
    const bool front = p->OvercoatOptions[0].SecureOvercoat == kSecureHolographic;
    const bool back = (p->SideFlags & kSideBoth) != 0 &&
                      p->OvercoatOptions[1].SecureOvercoat == kSecureHolographic;
    return (front || back) ? kWordHolographic : kWordPlain;
}

BOOL SendHeldFrontAlone(CardPdev* pdev) {
    PrivateDevmode* p = Settings(pdev);
    const DWORD side = pdev->Side;
    const BYTE sideFlags = p->SideFlags;
    const SHORT duplex = pdev->Devmode->dmDuplex;
    // The header must describe a one-sided card.
    p->SideFlags = static_cast<BYTE>(sideFlags & ~kSideBoth);
    pdev->Devmode->dmDuplex = DMDUP_SIMPLEX;

    if (pdev->Panels.Data != pdev->HeldPanels.Data) {
        RecyclePanelSet(pdev, &pdev->Panels);
    }
    pdev->Panels = pdev->HeldPanels;
    EmptyPanelSet(&pdev->HeldPanels);
    pdev->Side = 0;
    // A front held with stripe data and no ink is still a card, as it is
    // when a blank back follows it. Only a front that was produced and held
    // counts (an encode-only job never holds one).
    const bool stripe = pdev->Panels.Data != nullptr && AnyTrackDataPresent(pdev) != FALSE;
    BOOL result = TRUE;
    if (AnyPanel(pdev->Panels) || stripe) {
        result = WriteSide(pdev);
    }
    RecyclePanelSet(pdev, &pdev->Panels);

    pdev->Side = side;
    p->SideFlags = sideFlags;
    pdev->Devmode->dmDuplex = duplex;
    return result;
}

extern "C" BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR, DWORD) {
    CardPdev* pdev = PdevFromSurface(pso);
    if (pdev == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A document carried over from the record before a reset goes on.
    if ((pdev->DocStarted & kDocStarted) != 0) {
        return TRUE;
    }
    if (!BindFileModule(pdev)) {
        return FALSE;
    }
    DWORD fpp = kUnsetFpp;
    DWORD needed = 0;
    WCHAR name[] = u"FPP";
    if (EngGetPrinterData(pdev->Printer, name, nullptr, reinterpret_cast<BYTE*>(&fpp), sizeof fpp,
                          &needed) != 0 ||
        fpp == kUnsetFpp) {
        pdev->Fpp = kNeutralFpp;
    } else {
        pdev->Fpp = static_cast<LONG>(fpp);
    }
    pdev->PageCount = 0;
    pdev->BlackLayerActive = 1;
    BuildDotMap(pdev);
    // Curves that cannot be read fall back inside LoadCurves.
    LoadCurves(Settings(pdev)->GammaCurve, pdev);
    pdev->DocStarted |= kDocStarted;
    return TRUE;
}

extern "C" BOOL APIENTRY DrvStartPage(SURFOBJ* pso) {
    CardPdev* pdev = PdevFromSurface(pso);
    if (pdev == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Both layers white: no ink, no resin.
    if (pso->pvBits != nullptr) {
        std::memset(pso->pvBits, 0xFF, pso->cjBits);
    }
    SURFOBJ* black = pdev->BlackSurfObj;
    if (black != nullptr && black->pvBits != nullptr) {
        std::memset(black->pvBits, 0xFF, black->cjBits);
    }
    pdev->PageCount += 1;
    // Both sides printed: pages alternate front, back, front, ...
    if (BothSides(pdev)) {
        pdev->Side = (pdev->PageCount % 2 == 1) ? 0 : 1;
    } else {
        pdev->Side = 0;
    }
    pdev->BlackLayerActive = 1;
    return TRUE;
}

extern "C" BOOL APIENTRY DrvSendPage(SURFOBJ* pso) {
    CardPdev* pdev = PdevFromSurface(pso);
    if (pdev == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Without the resin layer there is no page to read; the page fails
    // before anything of it is written.
    if (!DescribePage(pdev, pso)) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (pdev->PageCount == 1 && !WriteStartOfDocument(pdev)) {
        return FALSE;
    }
    if (Settings(pdev)->EncodeOnly != 0) {
        return SendEncodeOnlyCard(pdev);
    }

    const bool both = BothSides(pdev);
    if (IsBlankPage(pdev)) {
        if (both && pdev->Side == 1) {
            return SendHeldFrontAlone(pdev);
        }
        if (!both) {
            return TRUE;
        }
        // A blank front of a two-sided card is held like any other.
    }

    BOOL result = ProduceSidePanels(pdev);
    if (!result) {
        RecyclePanelSet(pdev, &pdev->Panels);
    } else if (!both) {
        result = WriteSide(pdev);
        RecyclePanelSet(pdev, &pdev->Panels);
    } else if (pdev->Side == 0) {
        RecyclePanelSet(pdev, &pdev->HeldPanels);
        pdev->HeldPanels = pdev->Panels;
        EmptyPanelSet(&pdev->Panels);
    } else {
        result = SendTwoSidedCard(pdev);
    }

    EmptyPanelSet(&pdev->Panels);
    // The card is finished (sent or failed): its stripe data must not ride
    // along with the next card.
    if (!both || pdev->Side == 1) {
        DiscardTrackData(pdev);
    }
    return result;
}

extern "C" BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG) {
    CardPdev* pdev = PdevFromSurface(pso);
    if (pdev == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BOOL result = TRUE;
    // The document ended after a front: it goes out as a one-sided card,
    // and a card that could not be written fails the end of the document.
    if (BothSides(pdev) && pdev->Side == 0) {
        result = SendHeldFrontAlone(pdev);
    }
    if (pdev->HeldPanels.Data == pdev->Panels.Data) {
        EmptyPanelSet(&pdev->HeldPanels);
    }
    RecyclePanelSet(pdev, &pdev->Panels);
    RecyclePanelSet(pdev, &pdev->HeldPanels);
    DiscardTrackData(pdev);
    pdev->DocStarted &= ~kDocStarted;
    return result;
}

extern "C" BOOL APIENTRY DrvQuerySpoolType(DHPDEV dhpdev, LPWSTR pwchType) {
    if (!IsValidPdev(PdevOf(dhpdev)) || pwchType == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    static const WCHAR kRaw[] = u"RAW";
    std::memcpy(pwchType, kRaw, sizeof kRaw);
    return TRUE;
}

namespace {

constexpr ULONG kEscapeFailed = 0xFFFFFFFF;

ULONG QueryEscapeSupport(ULONG cjIn, const void* pvIn) {
    WORD escape = 0;
    if (pvIn == nullptr || cjIn < sizeof escape) {
        return 0;
    }
    std::memcpy(&escape, pvIn, sizeof escape);
    return (escape == PASSTHROUGH || escape == SETCOPYCOUNT) ? 1 : 0;
}

// The count becomes the job header's copy count.
ULONG SetCopyCount(CardPdev* pdev, ULONG cjIn, const void* pvIn, ULONG cjOut, void* pvOut) {
    DWORD requested = 0;
    if (pdev == nullptr || pvIn == nullptr || cjIn < sizeof requested) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return kEscapeFailed;
    }
    std::memcpy(&requested, pvIn, sizeof requested);
    if (requested > static_cast<DWORD>(kMaxCopies)) {
        requested = static_cast<DWORD>(kMaxCopies);
    }
    if (requested < 1) {
        requested = 1;
    }
    pdev->Devmode->dmCopies = static_cast<SHORT>(requested);
    if (pvOut != nullptr && cjOut >= sizeof requested) {
        std::memcpy(pvOut, &requested, sizeof requested);
    }
    return 1;
}

// A WORD count, then that many bytes for the printer as they stand.
ULONG PassThrough(CardPdev* pdev, ULONG cjIn, void* pvIn) {
    if (pdev == nullptr || pvIn == nullptr || cjIn == 0) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return kEscapeFailed;
    }
    WORD count = 0;
    if (cjIn <= sizeof count) {
        return 0;
    }
    std::memcpy(&count, pvIn, sizeof count);
    // Never past what the caller handed in, whatever the count says.
    DWORD n = count;
    if (n > cjIn - sizeof count) {
        n = cjIn - static_cast<ULONG>(sizeof count);
    }
    DWORD written = 0;
    if (!EngWritePrinter(pdev->Printer, static_cast<BYTE*>(pvIn) + sizeof count, n, &written)) {
        return 0;
    }
    return written;
}

} // namespace

extern "C" ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                    PVOID pvOut) {
    switch (iEsc) {
    case QUERYESCSUPPORT:
        return QueryEscapeSupport(cjIn, pvIn);
    case SETCOPYCOUNT:
        return SetCopyCount(PdevFromSurface(pso), cjIn, pvIn, cjOut, pvOut);
    case PASSTHROUGH:
        return PassThrough(PdevFromSurface(pso), cjIn, pvIn);
    default:
        return 0;
    }
}
