// The colour curves as the document settings list them: the data file's
// path from the printer's driver record, the file read with the Win32 file
// calls, and each curve's display name.
#pragma once

#include "win_types.h"

// Room of a curve name, terminator included.
constexpr DWORD kCurveNameChars = 260;

// A zero-filled 4096-byte local block holding the driver's data file path
// (at most 2000 characters); empty when the driver record cannot be read.
// NULL only when the block cannot be allocated. Freed with LocalFree.
WCHAR* GetCurveFilePath(HANDLE printer);

// Two calls: with no buffer, or one smaller than the file, sets *size to
// the file size and succeeds when that is not 0; otherwise reads the whole
// file into the buffer. The buffer's *size bytes are cleared first. A read
// that stops short of the file size is a failure.
BOOL ReadCurveFileUi(const WCHAR* path, BYTE* buffer, DWORD* size);

// The "Name" of section n, converted from the ANSI code page into text
// (kCurveNameChars characters, always terminated, a longer name cut).
// 0 with an empty text when the section or its name is missing.
BOOL ReadCurveName(DWORD n, WCHAR* text, const char* image, DWORD size);

// The list of curve choices, position = GammaCurve: "none", the name of
// curve 1 or "Gamma 1 (default)", the name of curve 2 or "Gamma 2", then the
// names of the sections counted from 3 on (empty for a section without a
// name). Without a readable file the first three only. A NULL-terminated
// local array of local strings, *count entries; NULL when memory is short.
WCHAR** BuildCurveNames(HANDLE printer, DWORD* count);
// Frees what BuildCurveNames returned.
void FreeCurveNames(WCHAR** names);
