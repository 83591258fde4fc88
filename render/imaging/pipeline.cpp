// The side imaging pipeline: the fixed order in which one card side's two
// page bitmaps are adjusted in place and turned into its panels. Every step
// sees the pages as the steps before it left them.
#include "render/imaging/imaging_ops.h"
#include "win_error.h"

#include <cstring>

namespace {

// Both page descriptions must be ones the steps can work on in place.
bool PagesUsable(const CardPdev* pdev) {
    const BITMAPINFOHEADER& c = pdev->ColourInfo;
    const BITMAPINFOHEADER& b = pdev->BlackInfo.Header;
    if (pdev->ColourBits == nullptr || pdev->BlackBits == nullptr || c.biBitCount != 24 ||
        b.biBitCount != 1 || c.biWidth <= 0 || c.biHeight <= 0 || b.biWidth != c.biWidth ||
        b.biHeight != c.biHeight) {
        return false;
    }
    const ULONGLONG colourBytes =
        static_cast<ULONGLONG>(BitmapStride(c.biWidth, 24)) * static_cast<ULONGLONG>(c.biHeight);
    const ULONGLONG blackBytes =
        static_cast<ULONGLONG>(BitmapStride(b.biWidth, 1)) * static_cast<ULONGLONG>(b.biHeight);
    return c.biSizeImage >= colourBytes && b.biSizeImage >= blackBytes;
}

// Step 1: the printer's normal orientation is the image turned by 180
// degrees; the option inverts that for its side. The back of a portrait
// card comes out of the turn-over the other way up.
bool TurnsBy180(CardPdev* pdev, const PrivateDevmode* s, DWORD side) {
    const bool both = (s->SideFlags & kSideBoth) != 0;
    if (!both || side == 0) {
        return s->Rotate180 == 0;
    }
    if (pdev->Devmode->dmOrientation == DMORIENT_PORTRAIT) {
        return s->Rotate180Back != 0;
    }
    return s->Rotate180Back == 0;
}

bool AllNonZero(const SHORT* v) {
    return v[0] != 0 && v[1] != 0 && v[2] != 0;
}

bool TurnsQuarter(CardPdev* pdev, const PrivateDevmode* s, DWORD side) {
    const BYTE back = s->BackOrientation;
    return (s->SideFlags & kSideBoth) != 0 && side == 1 && (back == 1 || back == 2) &&
           back != pdev->Devmode->dmOrientation;
}

// KR: the black page is replaced by a black-and-white conversion of the
// colour page. A conversion that cannot be made fails the side rather than
// print a resin panel nobody drew.
BOOL ConvertForResin(CardPdev* pdev, BYTE dithering) {
    const BITMAPINFOHEADER* ci = &pdev->ColourInfo;
    const BITMAPINFOHEADER* bi = &pdev->BlackInfo.Header;
    switch (dithering) {
    case kDitherDispersion:
        return ConvertDispersion(ci, pdev->ColourBits, bi, pdev->BlackBits);
    case kDitherOrdered:
        return ConvertOrderedDither(ci, pdev->ColourBits, bi, pdev->BlackBits);
    case kDitherLineArt:
        return ConvertLineArt(ci, pdev->ColourBits, bi, pdev->BlackBits);
    default:
        return TRUE;
    }
}

// Intensity, then contrast, each when asked for (settings red, green,
// blue). Both are a table per channel, so when both apply the contrast
// table is taken of the intensity table's entries: one look-up a byte,
// the same bytes as two passes.
void ComposeAdjustment(const SHORT intensity[3], const SHORT contrast[3], ChannelTables* out) {
    BYTE second[256];
    for (int c = 0; c < 3; ++c) {
        BYTE* table = out->Value[c];
        if (intensity != nullptr) {
            BuildIntensityTable(intensity[c], table);
        } else {
            BuildContrastTable(contrast[c], table);
            continue;
        }
        if (contrast != nullptr) {
            BuildContrastTable(contrast[c], second);
            for (int v = 0; v < 256; ++v) {
                table[v] = second[table[v]];
            }
        }
    }
}

// The side's composed tables, kept by the document's tables for the sides
// after it with the same settings (local holds them without those); NULL
// when neither step applies.
const ChannelTables* AdjustmentTables(CardPdev* pdev, const PrivateDevmode* s,
                                      ChannelTables* local) {
    // Copied out of the packed record, which may hold them unaligned.
    SHORT wanted[6];
    std::memcpy(wanted, s->Intensity, 3 * sizeof(SHORT));
    std::memcpy(wanted + 3, s->Contrast, 3 * sizeof(SHORT));
    const bool intensity = AllNonZero(wanted);
    const bool contrast = AllNonZero(wanted + 3);
    if (!intensity && !contrast) {
        return nullptr;
    }
    for (int c = 0; c < 3; ++c) {
        wanted[c] = intensity ? wanted[c] : 0;
        wanted[3 + c] = contrast ? wanted[3 + c] : 0;
    }
    ImagingTables* kept = pdev->Tables;
    ChannelTables* tables = kept != nullptr ? &kept->Adjust : local;
    if (kept != nullptr && kept->AdjustBuilt != 0 &&
        std::memcmp(kept->AdjustFor, wanted, sizeof wanted) == 0) {
        return tables;
    }
    ComposeAdjustment(intensity ? wanted : nullptr, contrast ? wanted + 3 : nullptr, tables);
    if (kept != nullptr) {
        std::memcpy(kept->AdjustFor, wanted, sizeof wanted);
        kept->AdjustBuilt = 1;
    }
    return tables;
}

// In place, row by row: the step needs no memory, so it cannot be lost to
// an allocation failure.
void AdjustColours(const ChannelTables& tables, const BITMAPINFOHEADER* ci, BYTE* bits) {
    BitmapView view;
    MakeWholeBitmapView(ci, bits, &view);
    ApplyChannelTablesInPlace(tables.Value[0], tables.Value[1], tables.Value[2], &view);
}

// Whether the adjustment can be left to the dye producers, which then look
// each value up through the channel tables on the way to its level: only
// when they alone read the adjusted page. Colour matching mixes the
// adjusted channels, KD and KR read the colour page for the black, and the
// quarter turn whites the page outside its square after the adjustment.
// The pass refuses pages wider or taller than it can address, which then
// print unadjusted; so must the fold.
bool FoldsAdjustment(CardPdev* pdev, const PrivateDevmode* s, DWORD side) {
    constexpr LONG kAdjustableSide = 32768;
    const BITMAPINFOHEADER& c = pdev->ColourInfo;
    const BYTE format = s->ColourFormat[side];
    return (format == kFormatYmc || format == kFormatYmck) &&
           (s->ColourFlags & kColourMatching) == 0 && !TurnsQuarter(pdev, s, side) &&
           c.biCompression == BI_RGB && c.biWidth <= kAdjustableSide &&
           c.biHeight <= kAdjustableSide;
}

// Whether the 180-degree turn can be left to the producers, which then
// read the pages as if turned: only when every step between the turn and
// the panels gives each pixel a value of its own and its place alone, so
// that the steps give the same pixels on either page. Pure black
// extraction carries colour along the row, and has a mirrored form for the
// page read turned. The composite analysis looks at a window around each
// pixel and changes it for later windows, the quarter turn moves pixels,
// and the KR conversions dither and spread errors by place: any of them
// keeps the turn. Colour matching walks rows of the image size shared out
// over the rows, which are the page's rows only when that size is theirs.
bool FoldsTurn(CardPdev* pdev, const PrivateDevmode* s, DWORD side, const BlackOptions& black) {
    if (black.ResinExceptPicture != 0 && black.CompositeDetect != 0 &&
        black.SecondaryAnalysis != 0) {
        return false;
    }
    if (TurnsQuarter(pdev, s, side) || s->ColourFormat[side] == kFormatKr) {
        return false;
    }
    const BITMAPINFOHEADER& c = pdev->ColourInfo;
    const DWORD rows = c.biSizeImage / static_cast<DWORD>(c.biHeight);
    return (s->ColourFlags & kColourMatching) == 0 ||
           rows == static_cast<DWORD>(BitmapStride(c.biWidth, 24));
}

// Whether the quarter turn can be left to the producers, which then read
// the pages as the turn leaves them (kPageQuarter): it is the last step
// before the panels, but a KR side's conversion dithers the turned page by
// place, and a side of no panels has only its page to show for the turn.
// The producers read the square of a page longer the way its lines run (a
// landscape page at least as wide as high, a portrait one at least as high
// as wide, as a card's is), so that each line is in the square or all
// white; another page keeps the turn.
bool FoldsQuarter(CardPdev* pdev, const PrivateDevmode* s, DWORD side) {
    const BYTE format = s->ColourFormat[side];
    if (format != kFormatYmc && format != kFormatYmck && format != kFormatKd) {
        return false;
    }
    const LONG w = pdev->ColourInfo.biWidth;
    const LONG h = pdev->ColourInfo.biHeight;
    return pdev->Devmode->dmOrientation == DMORIENT_LANDSCAPE ? w >= h : h >= w;
}

} // namespace

BOOL ProduceSidePanels(CardPdev* pdev) {
    if (pdev == nullptr || pdev->Devmode == nullptr || !PagesUsable(pdev)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PrivateDevmode* s = Settings(pdev);
    const DWORD side = pdev->Side != 0 ? 1 : 0;
    const BlackOptions& black = s->BlackOptions[side];
    BITMAPINFOHEADER* ci = &pdev->ColourInfo;
    BITMAPINFOHEADER* bi = &pdev->BlackInfo.Header;

    // Nothing reads the pages after the side, so a folded turn leaves them
    // as drawn.
    PageRead read = kPageAsIs;
    if (TurnsBy180(pdev, s, side)) {
        if (FoldsTurn(pdev, s, side, black)) {
            read = kPageTurned;
        } else {
            RotateColour180(ci, pdev->ColourBits);
            RotateBlack180(bi, pdev->BlackBits);
        }
    }
    if (black.ResinAlways != 0 && pdev->BlackLayerActive != 0) {
        if (read == kPageTurned) {
            ExtractPureBlackTurned(ci, pdev->ColourBits, bi, pdev->BlackBits);
        } else {
            ExtractPureBlack(ci, pdev->ColourBits, bi, pdev->BlackBits);
        }
    }
    if (black.ResinExceptPicture != 0 && black.CompositeDetect != 0 &&
        black.SecondaryAnalysis != 0) {
        AnalyseCompositeBlack(pdev->ColourBits, ci, pdev->BlackBits, bi, black.AnalysisRatio,
                              black.NeutralColour);
    }
    // The adjustments report nothing: a page they cannot handle stays.
    LONG matrix[9];
    std::memcpy(matrix, s->ColourMatrix, sizeof matrix);
    ChannelTables local;
    const ChannelTables* adjust = AdjustmentTables(pdev, s, &local);
    // A folded adjustment, like a folded turn, leaves the page as drawn.
    const bool foldsAdjust = adjust != nullptr && FoldsAdjustment(pdev, s, side);
    if (adjust != nullptr && !foldsAdjust) {
        AdjustColours(*adjust, ci, pdev->ColourBits);
    }
    const ChannelTables* dyeAdjust = foldsAdjust ? adjust : nullptr;
    if ((s->ColourFlags & kColourMatching) != 0) {
        ApplyColourMatrix(matrix, ci, pdev->ColourBits);
    }
    // The quarter turn keeps the 180-degree one (FoldsTurn), so the page is
    // read as it lies or quarter-turned.
    if (TurnsQuarter(pdev, s, side)) {
        if (FoldsQuarter(pdev, s, side)) {
            read = kPageQuarter;
        } else {
            TurnColourPageSquare(ci, pdev->ColourBits);
            TurnBlackPageSquare(bi, pdev->BlackBits);
        }
    }

    switch (s->ColourFormat[side]) {
    case kFormatYmc:
        return ProduceDyePanels(pdev, read, dyeAdjust);
    case kFormatYmck:
        return ProduceDyePanels(pdev, read, dyeAdjust) && ProduceResinPanel(pdev, read);
    case kFormatKd:
        return ProduceDiffusionBlackPanel(pdev, read);
    case kFormatKr: {
        const DWORD source = (s->SideFlags & kSideBoth) != 0 ? side : 0;
        if (!ConvertForResin(pdev, s->BlackOptions[source].Dithering)) {
            return FALSE;
        }
        return ProduceResinPanel(pdev);
    }
    default:
        return TRUE;
    }
}
