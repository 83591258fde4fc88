// Colour adjustment tables shared by both modules: the intensity and
// contrast tables a side is printed with, and the routine that runs a
// bitmap through three channel tables. The interface module's preview uses
// the same code, so that what the dialog shows is what the card gets.
//
// The table routine between two views needs one row of scratch memory (for
// rows of one bitmap that overlap at an offset); each module hands in its
// own allocator (the engine's pool in the rendering module, local memory in
// the interface module).
#pragma once

#include "win_gdi.h"
#include "win_types.h"

// Results of ApplyChannelTables.
constexpr LONG kTablesOk = 0;
constexpr LONG kTablesBadView = -1;
constexpr LONG kTablesCompressed = -12;
constexpr LONG kTablesNoMemory = -14;
constexpr LONG kTablesBadDepth = -26;

// The settings' range; values beyond it are taken as its ends.
constexpr SHORT kColourSettingMin = -100;
constexpr SHORT kColourSettingMax = 100;

// A rectangle of a bitmap to process. Rows are counted as in a bottom-up
// bitmap: row 0 is the last stored row. Left..Right and Top..Bottom are
// inclusive.
struct BitmapView {
    BYTE* Bits; // first pixel of the first stored row
    LONG Left;
    LONG Top;
    LONG Right;
    LONG Bottom;
    LONG Stride;    // bytes per stored row
    BYTE* BitsBase; // start of the bits block
    DWORD ColourCount;
    const BITMAPINFOHEADER* Header;
};

// Where a table routine gets its one row of scratch memory.
struct ScratchMemory {
    void* (*Allocate)(ULONG bytes); // NULL when there is none
    void (*Release)(void* block);
};

// Row stride of a bitmap: rows are padded to whole 32-bit words.
inline LONG BitmapStride(LONG width, LONG bitCount) {
    return static_cast<LONG>(((static_cast<LONGLONG>(width) * bitCount + 31) / 32) * 4);
}

void BuildIntensityTable(SHORT v, BYTE table[256]);
void BuildContrastTable(SHORT v, BYTE table[256]);

// The whole bitmap as a view.
void MakeWholeBitmapView(const BITMAPINFOHEADER* header, BYTE* bits, BitmapView* view);

// Runs every pixel of the source area through the tables (blue through tb,
// green through tg, red through tr; an 8-bit bitmap through tr only) into
// the same place of the destination. 0, or one of the negative codes above;
// a refused bitmap is left unchanged.
LONG ApplyChannelTables(const BYTE tr[256], const BYTE tg[256], const BYTE tb[256],
                        const BitmapView* source, const BitmapView* destination,
                        const ScratchMemory* memory);

// The same on one view in place, which needs no scratch memory: every
// row is read and written where it lies.
LONG ApplyChannelTablesInPlace(const BYTE tr[256], const BYTE tg[256], const BYTE tb[256],
                               const BitmapView* view);

// The three channel tables built from the settings, applied to the whole
// bitmap in place. The code of ApplyChannelTables.
LONG ApplyIntensity(SHORT vr, SHORT vg, SHORT vb, const BITMAPINFOHEADER* header, BYTE* bits,
                    const ScratchMemory* memory);
LONG ApplyContrast(SHORT vr, SHORT vg, SHORT vb, const BITMAPINFOHEADER* header, BYTE* bits,
                   const ScratchMemory* memory);
