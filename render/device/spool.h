// Writing the printer's byte stream to the spooler: single checked writes,
// chunked blocks, and a side's panel blocks with their terminators.
#pragma once

#include "render/device/pdev.h"

// One EngWritePrinter of n bytes; TRUE only when every byte was written.
BOOL WriteSpool(CardPdev* pdev, const void* bytes, DWORD n);
// n bytes in pieces of 32766, stopping at the first failure.
BOOL WriteChunked(CardPdev* pdev, const BYTE* bytes, DWORD n);
// The blocks of Panels: yellow, magenta, cyan, black, then 03.
BOOL WritePanels(CardPdev* pdev);
BOOL AllBytesEqual(const BYTE* bytes, BYTE value, DWORD n);
