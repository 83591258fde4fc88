// The rendering module's per-device record and the panel set of a side.
// A record is valid while it begins and ends with "Tov1"; every entry point
// that takes one checks that first.
#pragma once

#include "common/devmode.h"
#include "win_ddi.h"
#include "zpfile_api.h"

// The panel blocks of one card side, in one pool buffer: cyan, magenta,
// yellow, black, in that order.
struct PanelSet {
    BYTE* Data;
    DWORD Used;
    DWORD CyanBytes;
    DWORD MagentaBytes;
    DWORD YellowBytes;
    DWORD BlackBytes;
    DWORD HasCyan;
    DWORD HasMagenta;
    DWORD HasYellow;
    DWORD HasBlack;
    DWORD Capacity; // the bytes the side's panels may take, set with Data
};

// Curve tables and dot map of the document under way; one pool block owned
// by the record (see render/imaging).
struct ImagingTables;

struct CardPdev {
    char Signature[4];
    HANDLE Printer;
    HDEV Hdev;
    HANDLE FileModule;
    PFN_ZpOpenFile OpenFile;
    PFN_ZpCloseFile CloseFile;
    PFN_ZpReadFile ReadFile;
    PFN_ZpWriteFile WriteFile;
    PFN_ZpCreateFile CreateFile;
    WCHAR* DataFileName;
    DWORD DocStarted;
    HPALETTE DefaultPalette;
    char* TrackData[3];
    DWORD PageCount;
    DWORD Side;
    BYTE* ColourBits;
    BYTE* BlackBits;
    BITMAPINFOHEADER ColourInfo;
    struct {
        BITMAPINFOHEADER Header;
        RGBQUAD Colours[2];
    } BlackInfo;
    HSURF BlackSurfaceHandle;
    SURFOBJ* BlackSurfObj;
    HSURF ColourSurfaceHandle;
    PanelSet Panels;
    PanelSet HeldPanels;
    DEVMODEW* Devmode;
    LONG Fpp;
    DWORD BlackLayerActive;
    // Kept per record, so that two documents on two records never share
    // curves; rebuilt at every start of document.
    ImagingTables* Tables;
    // Panel buffers of finished sides, kept for the sides to come (a
    // two-sided card holds two at once), so that a side takes no fresh
    // memory: blocks and their sizes, NULL and 0 where none is kept.
    BYTE* SparePanels[2];
    DWORD SpareBytes[2];
    char SignatureEnd[4];
};

constexpr DWORD kDocStarted = 0x01;

// The four bytes a valid record begins and ends with.
constexpr char kPdevSignature[4] = {'T', 'o', 'v', '1'};

BOOL IsValidPdev(const CardPdev* pdev);
inline CardPdev* PdevOf(DHPDEV dhpdev) {
    return reinterpret_cast<CardPdev*>(dhpdev);
}
// The record behind a surface, or NULL when the surface or its record is
// not valid.
CardPdev* PdevFromSurface(SURFOBJ* pso);

inline PrivateDevmode* Settings(CardPdev* pdev) {
    return PrivatePart(pdev->Devmode);
}

// Frees a panel set's buffer and empties it.
void FreePanelSet(PanelSet* set);
// Empties a panel set, keeping its buffer among the record's spares for a
// later side (the smaller spare gives way when both are taken).
void RecyclePanelSet(CardPdev* pdev, PanelSet* set);
// A kept buffer of at least bytes, taken out of the spares, its bytes as
// the last side left them; NULL when none is large enough.
BYTE* TakeSparePanels(CardPdev* pdev, DWORD bytes);
// Frees the kept buffers.
void FreeSparePanels(CardPdev* pdev);
