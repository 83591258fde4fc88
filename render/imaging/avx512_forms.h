// The AVX-512 forms of the imaging loops that have one (VBMI byte permutes
// and GFNI bit matrices). Each gives the bytes of its portable form in
// panels.cpp or geometry.cpp; the callers choose them through
// ImagingSimd() and only call them when Avx512Forms() holds.
#pragma once

#include "common/vector_code.h"
#include "win_types.h"

#include <cstddef>

// The processor has what these forms use, and portable code is not asked
// for.
bool Avx512Forms();

// ---------------------------------------------------------------- turns
// A 24-bit page turned by 180 degrees in place; rows of stride bytes.
void TurnColour180Avx512(BYTE* bits, LONG width, LONG height, LONG stride);
// The same for a 1-bit page, bits beyond the width white. row is scratch
// of at least (width + 7) / 8 bytes.
void TurnBlack180Avx512(BYTE* bits, LONG width, LONG height, LONG stride, BYTE* row);

// ---------------------------------------------------------------- panels
// Where the pixels of a panel's lines lie: pixel i of line l is the pixel
// at First + l * LineStep + i * PixelStep of a 24-bit page.
struct LineRead {
    const BYTE* First;
    ptrdiff_t LineStep;
    ptrdiff_t PixelStep;
};

// The strips of a block of lines: for each of up to kStripLines lines and
// each source (the three channels, or a value computed from them), the
// line's source values in pixel order at Values + kStripFront, zero-filled
// around them, so that the packers read any head place without a check.
constexpr int kStripLines = 16;
constexpr int kStripFront = 128;
constexpr int kStripBytes = 896;
constexpr int kStripSources = 3;
struct Strips {
    alignas(64) BYTE Values[kStripSources][kStripLines][kStripBytes];
};

// Fills the strips of lines first .. first + lines - 1 (lines at most
// kStripLines) with count pixels each: source c is byte c of the pixel.
void FillStripsAvx512(const LineRead& read, LONG first, int lines, LONG count, Strips* strips);
// Source 0 becomes 255 - the panel luminance of each pixel (of sources 0,
// 1, 2 as blue, green, red).
void DarknessStripsAvx512(int lines, LONG count, Strips* strips);

// The resin layer's strips: 64 lines of one bit per pixel, set where the
// layer is black (resin). Bit t of Bits[kResinFront + q][c] is pixel 64 q +
// t of line c; the words before and after the line are zero.
constexpr int kResinStripLines = 64;
constexpr int kResinFront = 2;
constexpr int kResinWords = 14;
struct ResinStrips {
    alignas(64) ULONGLONG Bits[kResinWords][kResinStripLines];
};
// Where the pixels of the resin lines lie in the 1-bit layer: rows of
// stride bytes from Bits, Height rows of RowBytes bytes each (the bytes of
// the Width pixels). ByColumns lines are columns from the bottom row up,
// other lines rows from pixel First on; Turned reads the layer as if
// turned by 180 degrees (column line l column Width - 1 - l from the top
// row down, row line l row Height - 1 - l from its last pixel back, First
// 0).
struct ResinRead {
    const BYTE* Bits;
    ptrdiff_t Stride;
    LONG Height;
    LONG Width;
    LONG RowBytes;
    bool ByColumns;
    bool Turned;
    LONG First;
};
// Lines first .. first + lines - 1; first a multiple of 64 for columns read
// as they are.
void FillResinStripsAvx512(const ResinRead& read, LONG first, int lines, LONG count,
                           ResinStrips* strips);

// What the line packers need of a panel: the level of each source value
// (the 128 entries of value / 2, kept bits only), the head layout and
// where the line starts on it, and which level bit the first plane is.
struct PackPlan {
    alignas(64) BYTE Level[128];
    // With ByValue the level of each whole source value (kept bits only)
    // instead: a channel table looked up before the level makes a value's
    // low bit count.
    alignas(64) BYTE ValueLevel[256];
    bool ByValue;
    bool Linear;
    LONG Start; // LinearFirst or InterleavedFirst
    LONG Count; // pixels of a line
    int Planes;
    int FirstBit;
    DWORD PlaneBytes;
    // Made by PreparePackPlan from the above: for each 64 head places of a
    // plane (bits of 8 stored bytes), where its pixels start in the strip
    // and which of them the line has. Linear: 64 pixels from At[m];
    // interleaved: 32 from At[m] for the even bits, 32 from OddAt[m].
    LONG At[12];
    LONG OddAt[12];
    ULONGLONG Valid[12];
};
void PreparePackPlan(PackPlan* plan);
// One line's planes from its strip, every plane byte written; Planes and
// PlaneBytes must be those of a dye or diffusion line of the layout.
void PackStripLineAvx512(const PackPlan& plan, const BYTE* strip, BYTE* line);
// Lines first .. first + lines - 1 of the resin strips (first a multiple
// of 8, lines at most 8) as one-plane lines one after the other from out.
void PackResinLinesAvx512(const PackPlan& plan, const ResinStrips* strips, int first, int lines,
                          BYTE* out);
