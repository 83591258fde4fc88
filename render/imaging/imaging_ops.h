// The operations of the side pipeline, one by one: curve file and tables,
// colour matching, black extraction and conversion, rotations, panel
// producers and line encoding. ProduceSidePanels (imaging.h) runs them in
// their fixed order; they are declared here for that and for tests.
#pragma once

#include "common/colour_tables.h"
#include "render/imaging/imaging.h"
#include "render/imaging/tables.h"

// ---------------------------------------------------------------- curves
// The whole file through the file-access module. Without a buffer, or with
// one smaller than the file, *size becomes the file size and the result is
// nonzero when that is not 0. Otherwise the file is read into the buffer,
// whose *size bytes are cleared first.
BOOL ReadWholeFile(CardPdev* pdev, const WCHAR* path, BYTE* buffer, DWORD* size);
// Fills the record's curve set from section n of the data file; FALSE,
// with nothing changed, when there is no usable section.
BOOL ReadCurveSection(DWORD selector, CardPdev* pdev);
// One colour's table from its lines; selector 1 uses the shifted scale of
// built-in set 1. Points beyond the table's 128 places are dropped.
void BuildCurveTable(DWORD selector, LONG count, const CurveLine* lines, CurveTable table);

// ---------------------------------------------------------------- colour
// Colour matching with a 3 x 3 matrix, in place, on a 24-bit bitmap.
void ApplyColourMatrix(const LONG matrix[9], const BITMAPINFOHEADER* header, BYTE* bits);
// The engine's pool as scratch memory for the table routine.
extern const ScratchMemory kPoolScratch;

// ---------------------------------------------------------------- black
void ExtractPureBlack(const BITMAPINFOHEADER* colourInfo, BYTE* colourBits,
                      const BITMAPINFOHEADER* blackInfo, BYTE* blackBits);
// The same on pages the panels read turned by 180 degrees (kPageTurned):
// read so, they hold what the turn and then ExtractPureBlack give.
void ExtractPureBlackTurned(const BITMAPINFOHEADER* colourInfo, BYTE* colourBits,
                            const BITMAPINFOHEADER* blackInfo, BYTE* blackBits);
void AnalyseCompositeBlack(BYTE* colourBits, const BITMAPINFOHEADER* colourInfo, BYTE* blackBits,
                           const BITMAPINFOHEADER* blackInfo, DWORD ratio, DWORD neutral);
// Each overwrites the black page from the colour page and returns 1;
// ConvertDispersion returns 0, with the black page untouched, when it
// cannot get its two work rows.
BOOL ConvertLineArt(const BITMAPINFOHEADER* colourInfo, const BYTE* colourBits,
                    const BITMAPINFOHEADER* blackInfo, BYTE* blackBits);
BOOL ConvertOrderedDither(const BITMAPINFOHEADER* colourInfo, const BYTE* colourBits,
                          const BITMAPINFOHEADER* blackInfo, BYTE* blackBits);
BOOL ConvertDispersion(const BITMAPINFOHEADER* colourInfo, const BYTE* colourBits,
                       const BITMAPINFOHEADER* blackInfo, BYTE* blackBits);

// ---------------------------------------------------------------- geometry
void RotateColour180(const BITMAPINFOHEADER* info, BYTE* bits);
void RotateBlack180(const BITMAPINFOHEADER* info, BYTE* bits);
// A new pool block (header, colour table, bits) holding the bitmap turned a
// quarter turn counter-clockwise; NULL when it cannot be made.
BITMAPINFOHEADER* TransposeBitmap(const BITMAPINFOHEADER* info, const BYTE* bits);
// The bits of a block made by TransposeBitmap.
BYTE* TransposedBits(BITMAPINFOHEADER* block);
// The quarter turn of a back side: the top-left square of each page shows
// the turned image, the rest is white. A page whose turn cannot be made is
// left as it is.
void TurnColourPageSquare(const BITMAPINFOHEADER* info, BYTE* bits);
void TurnBlackPageSquare(const BITMAPINFOHEADER* info, BYTE* bits);

// ---------------------------------------------------------------- panels
// Line sizes and planes of the two head layouts.
constexpr DWORD kLinearPlaneBytes = 84;
constexpr DWORD kInterleavedPlaneBytes = 96;
constexpr int kLinearLevelPlanes = 6;
constexpr int kInterleavedLevelPlanes = 7;
// The most bytes CompressLine makes of n.
constexpr DWORD CompressBound(DWORD n) {
    return n + n / 128 + 2;
}

// The three dye panels of a side, cyan, magenta, yellow, in one pass over
// the page where the processor has the vector units; the first that fails
// stops the rest.
// kPageTurned reads the pages as if turned by 180 degrees (line l of the
// turned page is line total - 1 - l of the page as it lies, read the other
// way), which gives the bytes of a turn before the producer without the
// turn's pass over both pages.
// kPageQuarter reads them as the back side's quarter turn leaves them
// (TurnColourPageSquare, TurnBlackPageSquare), which the side leaves to the
// producers only for a page at least as long the way its lines run as
// across them: a landscape line l is then row l from the square's first
// pixel on, a portrait line l column width - 1 - l from the top row down,
// and the lines past the square are white paper.
enum PageRead { kPageAsIs = 0, kPageTurned = 1, kPageQuarter = 2 };
// adjust: the channel tables of the side's intensity and contrast
// (tables.h), read into the dye panels' levels.
BOOL ProduceDyePanels(CardPdev* pdev, PageRead read = kPageAsIs,
                      const ChannelTables* adjust = nullptr);
BOOL ProduceColourPanel(CardPdev* pdev, PanelKind kind, PageRead read = kPageAsIs,
                        const ChannelTables* adjust = nullptr);
BOOL ProduceDiffusionBlackPanel(CardPdev* pdev, PageRead read = kPageAsIs);
BOOL ProduceResinPanel(CardPdev* pdev, PageRead read = kPageAsIs);
// Packs, optionally compresses and appends one line. compressed must hold
// CompressBound(lineSize) bytes. 0 when the panel buffer is not available.
BOOL EncodePanelLine(CardPdev* pdev, PanelKind kind, const BYTE* source, LONG width, LONG height,
                     DWORD lineSize, int planes, BYTE* line, BYTE* compressed);
// Fill one zeroed line from the line's source values.
void PackLineLinear(CardPdev* pdev, const BYTE* source, BYTE* line, PanelKind kind, int planes,
                    DWORD lineSize);
void PackLineInterleaved(CardPdev* pdev, const BYTE* source, BYTE* line, PanelKind kind, int planes,
                         DWORD lineSize);
DWORD CompressLine(const BYTE* input, DWORD length, BYTE* output);
// Pixels of a line: the card's short side from the device mode, never more
// than the page holds.
LONG LinePixelCount(CardPdev* pdev);
