// Writing one command of the printer's comma command language: a comma,
// three upper-case letters and an optional parameter, formatted at once and
// handed to the spooler as its own checked write.
#pragma once

#include "render/device/pdev.h"

// Room for the longest command there is: ",PCT" or ",NCT" with four
// unsigned 32-bit numbers of up to ten digits and three commas between them
// is 47 characters; the rest is headroom.
constexpr DWORD kCommandRoom = 64;

// Writes a fixed text (a command without a number, or raw track text).
BOOL WriteText(CardPdev* pdev, const char* text);
// Formats into a buffer of kCommandRoom and writes it. A command that would
// not fit is refused (FALSE) rather than cut.
BOOL WriteCommand(CardPdev* pdev, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The record has what the header writers read: settings and a side of 0
// or 1. Sets ERROR_INVALID_PARAMETER when it has not.
BOOL HasHeaderInputs(CardPdev* pdev);
