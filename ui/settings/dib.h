// Bitmap files and the preview imaging: a .bmp file loaded into one
// movable global block (a 40-byte information header, the colour table in
// 4-byte entries, the bits), drawn with StretchDIBits, and the intensity
// and contrast adjustments previewed on a working copy.
#pragma once

#include "win_gdi.h"
#include "win_kernel.h"
#include "win_types.h"
#include "win_user.h"

// The largest image a bitmap file may announce; a file that announces
// more is not loaded (its block would be allocated and zeroed in full).
constexpr DWORD kMaxDibImageBytes = 64u << 20;

// The block of a bitmap file (a Windows path of at most 127 characters),
// or NULL when the file cannot be opened, is not a bitmap file of a kind
// this reads (a 40-byte or a 12-byte header) or memory is short.
ZEPHRA_EXPORT HGLOBAL LoadDibFile(const WCHAR* path);

// The colours of a header's colour table: the used-colour count of a
// 40-byte header when it is not 0, else 2, 16 or 256 by the bit count (0
// for any other); a 12-byte header by its bit count.
ZEPHRA_EXPORT DWORD DibColourCount(const void* header);

// The bits of a locked block: after its header and colour table.
ZEPHRA_EXPORT BYTE* DibBits(BITMAPINFOHEADER* header);

// Draws the block's source rectangle into the destination rectangle with
// the raster operation (StretchDIBits' result); without a block, PatBlt
// of the destination rectangle with the operation.
ZEPHRA_EXPORT int DrawDib(HDC dc, int x, int y, int width, int height, HGLOBAL block, int sx,
                          int sy, int sw, int sh, DWORD rop);

// The working block made the unadjusted block with both adjustments
// applied: intensity, then contrast, by the tables the printed side uses.
ZEPHRA_EXPORT void PreviewAdjust(SHORT intensityRed, SHORT intensityGreen, SHORT intensityBlue,
                                 SHORT contrastRed, SHORT contrastGreen, SHORT contrastBlue,
                                 HGLOBAL unadjusted, HGLOBAL working);
