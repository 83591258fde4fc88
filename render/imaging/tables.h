// The per-document tables of the imaging code: the curve set and curve
// tables, the identity table, the dot map of the interleaved print head and
// the level tables derived from them. One fixed-size pool block owned by
// the device record (CardPdev::Tables), so that two documents on two device
// records never share curves. Built at every start of document.
#pragma once

#include "common/curve_file.h"
#include "render/device/pdev.h"

// Head positions of a panel line.
constexpr int kHeadPositions = 672;
constexpr int kCurveEntries = 128;
// Index: channel value / 2, darkest first; entry: the level whose low 7
// bits the encoder uses.
using CurveTable = BYTE[kCurveEntries];
constexpr int kInterleavedWords = 24;

// Where a head position lives in an interleaved plane: the 32-bit word and
// its bit, and the byte and mask that gives once the word is stored most
// significant byte first.
struct DotPlace {
    BYTE Word;
    BYTE Bit;
    BYTE Byte;
    BYTE Mask;
};

// Panel kinds; 3 and 4 are both accounted as the black panel.
using PanelKind = int;
constexpr PanelKind kPanelYellow = 0;
constexpr PanelKind kPanelMagenta = 1;
constexpr PanelKind kPanelCyan = 2;
constexpr PanelKind kPanelResin = 3;
constexpr PanelKind kPanelDiffusion = 4;
constexpr PanelKind kPanelKinds = 5;

// A table per channel of the page's pixels (red, green, blue: bytes 2, 1,
// 0), through which the dye producers look up each value before its level:
// the side's intensity and contrast read into the panels instead of
// applied to the page beforehand.
struct ChannelTables {
    BYTE Value[3][256];
};

struct ImagingTables {
    CurveSet Curves;
    // The selector the curve tables were built with (a file curve that
    // could not be read is built as built-in set 1).
    DWORD CurveSelector;
    CurveTable Curve[kCurveColours]; // yellow, magenta, cyan
    CurveTable Identity;
    DotPlace DotMap[kHeadPositions];
    // From the dot map: the head position on bit 0 (even half) and bit 1
    // (odd half) of each interleaved word, -1 when the half is unused. The
    // sixteen positions from there fill that half's bits in order.
    SHORT WordEvenStart[kInterleavedWords];
    SHORT WordOddStart[kInterleavedWords];
    // Level of each source value per panel kind, and what it was built
    // for (0 = not built, 1 = with curves, 2 = without).
    BYTE Level[kPanelKinds][256];
    BYTE LevelBuiltFor[kPanelKinds];
    // Set once Adjust holds the intensity and contrast tables composed of
    // the settings in AdjustFor (red, green, blue intensity, then contrast;
    // 0 where a step does not apply): the tables take powers, a tenth of a
    // side's time, and a job's sides mostly share their settings.
    BYTE AdjustBuilt;
    BYTE Pad[2];
    SHORT AdjustFor[6];
    ChannelTables Adjust;
};

// The record's tables, allocated zero-filled when it has none; NULL when
// the pool has no memory.
ImagingTables* EnsureImagingTables(CardPdev* pdev);
// The interleaved head's dot map and the word starts taken from it.
void FillDotMap(ImagingTables* tables);
