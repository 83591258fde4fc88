// The colour curve sections of the driver's data file, shared by both
// modules: the rendering module reads a section's lines to build its curve
// tables, the interface module lists the curves by name. Also the two
// built-in curve sets.
//
// The file is text in the ANSI code page with CR LF line ends. A line's
// text ends at the character before its LF (that character, normally the
// CR, is not part of the text), so a file with bare LF line ends loses the
// last character of every line; stored files rely on nothing else. A last
// line without an LF runs to the end of the image. All scanning stays
// inside the image it is given; the image need not be terminated.
#pragma once

#include "win_types.h"

// One straight piece of a curve: the number of table places it covers, its
// slope in millionths and its offset in tenths.
struct CurveLine {
    LONG NumPoints;
    LONG M;
    LONG C;
};

constexpr int kCurveLinesPerColour = 5;
constexpr int kCurveColours = 3; // yellow, magenta, cyan

struct CurveColour {
    LONG Count; // lines in use; more than 5 count as 5
    CurveLine Lines[kCurveLinesPerColour];
};

// Index 0 yellow, 1 magenta, 2 cyan.
struct CurveSet {
    CurveColour Colour[kCurveColours];
};
static_assert(sizeof(CurveSet) == 3 * (4 + 5 * 12));

// Section numbers a file may hold.
constexpr DWORD kFirstCurveSection = 1;
constexpr DWORD kLastCurveSection = 99998;
// The first section the interface lists after the two built-in sets.
constexpr DWORD kFirstFileCurve = 3;

// Both modules copy the data file's path into a block of this many bytes,
// taking at most this many characters of it, before opening the file.
constexpr DWORD kDataFilePathBytes = 4096;
constexpr DWORD kDataFilePathChars = 2000;

// The two built-in sets, number 1 and 2.
extern const CurveSet kBuiltinCurveSets[2];
// Writes built-in set 1 or 2 (all five lines of each colour and the
// counts); FALSE for any other number.
BOOL SetBuiltinCurveSet(DWORD number, CurveSet* set);

// A decimal integer as the file writes it: white space, an optional sign,
// digits up to the first other character. No digits read as 0; a value
// beyond 32 bits is taken as the nearest 32-bit value.
LONG ReadCurveInteger(const char* text, DWORD length);

// Finds the line "[Curve<n>]" between *cursor and *cursor + *remaining.
// On success the cursor points after that line's LF and *remaining is what
// is left of the image. 0 unless 1 <= n <= 99998 and the line is there.
BOOL FindCurveSection(DWORD n, const char** cursor, DWORD* remaining);

// From the section start, the first line containing key gives the value
// after its first '='. A line with the key and no '=' ends the search with
// no value; a line beginning with '[' ends it after being tested itself.
BOOL FindCurveKey(const char* key, LONG* value, const char* section, DWORD length);
// The same search, giving the text after the '=' up to the line's end.
BOOL FindCurveText(const char* key, const char** text, DWORD* textLength, const char* section,
                   DWORD length);

// Reads section n of a file image into the set: each count and line key
// found replaces its field, each missing one leaves it. FALSE, with the set
// unchanged, when the section is not there.
BOOL ParseCurveSection(DWORD n, const char* image, DWORD size, CurveSet* set);

// The number of consecutive sections 3, 4, ... in the image.
DWORD CountFileCurves(const char* image, DWORD size);
// The raw "Name" text of section n (ANSI, not terminated); FALSE when the
// section or its name is missing.
BOOL FindCurveName(DWORD n, const char* image, DWORD size, const char** text, DWORD* length);
