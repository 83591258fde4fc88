// Bitmap files, their drawing and the preview adjustment.
#include "ui/settings/dib.h"

#include "common/colour_tables.h"

#include <cstring>

namespace {

// Turns a bitmap file into one global block with a uniform 40-byte header, draws such blocks, and
// recomputes an adjusted copy for the preview. LoadDibFile opens the file and ReadDib builds the
// block in file order: header, colour table, then bits. The drawing and preview code finds the
// bits again through DibBits, so the colour count stored in the header must match the table that
// was allocated.
constexpr WORD kBitmapSignature = 0x4D42; // "BM"
constexpr DWORD kInfoHeaderSize = 40;
constexpr DWORD kCoreHeaderSize = 12;
constexpr UINT kPiece = 32768;

DWORD CountForBits(WORD bits) {
    switch (bits) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

// Handed with ScratchRelease to the adjustment routines as their allocator pair; what one
// allocates, the other must free.
void* ScratchAllocate(ULONG bytes) {
    return LocalAlloc(LPTR, bytes);
}

void ScratchRelease(void* block) {
    LocalFree(block);
}

// Reads the bitmap file's parts; the file is closed by the caller.
HGLOBAL ReadDib(HFILE file) {
    // Every later absolute seek is relative to this position, not to the start of the file.
    const LONG start = _llseek(file, 0, FILE_CURRENT);
    if (start == HFILE_ERROR) {
        return nullptr;
    }
    BITMAPFILEHEADER fh;
    if (_lread(file, &fh, sizeof fh) != sizeof fh) {
        return nullptr;
    }
    if (fh.bfType != kBitmapSignature) {
        // No file header: the information header starts the file.
        fh.bfOffBits = 0;
        // Goes back over the bytes just taken as a file header, so that they are read again as the
        // information header. The zero offset later means that the bits follow the table directly.
        if (_llseek(file, start, FILE_BEGIN) == HFILE_ERROR) {
            return nullptr;
        }
    }
    BITMAPINFOHEADER h;
    if (_lread(file, &h, sizeof h) != sizeof h) {
        return nullptr;
    }
    bool core = false;
    if (h.biSize == kCoreHeaderSize) {
        BITMAPCOREHEADER c;
        // Copied out first, because h is then rebuilt as a 40-byte header from these fields.
        std::memcpy(&c, &h, sizeof c);
        const DWORD colours = DibColourCount(&c);
        h = BITMAPINFOHEADER{};
        h.biSize = kInfoHeaderSize;
        h.biWidth = c.bcWidth;
        h.biHeight = c.bcHeight;
        h.biPlanes = c.bcPlanes;
        h.biBitCount = c.bcBitCount;
        h.biClrUsed = colours;
        h.biClrImportant = colours;
        core = true;
        // 40 bytes were read for a 12-byte header, so the file goes back 28 bytes to where the
        // colour table starts.
        if (_llseek(file, -static_cast<LONG>(kInfoHeaderSize - kCoreHeaderSize), FILE_CURRENT) ==
            HFILE_ERROR) {
            return nullptr;
        }
    } else if (h.biSize != kInfoHeaderSize) {
        return nullptr;
    }
    if (h.biSizeImage == 0) {
        // Sized from the rows; a top-down bitmap has a negative height.
        const LONGLONG rows = h.biHeight < 0 ? -static_cast<LONGLONG>(h.biHeight) : h.biHeight;
        const LONGLONG size = BitmapStride(h.biWidth < 0 ? 0 : h.biWidth, h.biBitCount) * rows;
        // An oversized result becomes the limit plus one, 67108865, rather than being cut to 32
        // bits, so the check below still rejects it.
        h.biSizeImage = size > kMaxDibImageBytes ? kMaxDibImageBytes + 1 : static_cast<DWORD>(size);
    }
    // The count is written into the header because DibBits derives the table's length from it. It
    // stays 0 for depths without a table, such as 24 bits.
    if (h.biClrUsed == 0) {
        h.biClrUsed = DibColourCount(&h);
    }
    // A colour table holds at most 256 entries; a larger count or image
    // is not a bitmap this loads.
    if (h.biClrUsed > 256 || h.biSizeImage > kMaxDibImageBytes) {
        return nullptr;
    }
    const DWORD table = h.biClrUsed * sizeof(RGBQUAD);
    HGLOBAL block = GlobalAlloc(GHND, kInfoHeaderSize + table);
    if (block == nullptr) {
        return nullptr;
    }
    auto* p = static_cast<BYTE*>(GlobalLock(block));
    std::memcpy(p, &h, sizeof h);
    BYTE* colours = p + kInfoHeaderSize;
    if (core) {
        _lread(file, colours, h.biClrUsed * sizeof(RGBTRIPLE));
        // Widened in place from the last entry to the first.
        for (DWORD i = h.biClrUsed; i-- > 0;) {
            // Entry 255 moves from bytes 765..767 to 1020..1023. Going upwards, entry 0's fourth
            // byte would overwrite entry 1 before it was read. All three bytes are fetched first
            // because the low entries overlap their own destination.
            const BYTE b = colours[i * 3], g = colours[i * 3 + 1], r = colours[i * 3 + 2];
            colours[i * 4] = b;
            colours[i * 4 + 1] = g;
            colours[i * 4 + 2] = r;
            colours[i * 4 + 3] = 0;
        }
    } else {
        _lread(file, colours, table);
    }
    GlobalUnlock(block);
    // The offset allows for a gap between the table and the bits.
    if (fh.bfOffBits != 0 &&
        _llseek(file, start + static_cast<LONG>(fh.bfOffBits), FILE_BEGIN) == HFILE_ERROR) {
        GlobalFree(block);
        return nullptr;
    }
    // The block is unlocked here because growing may move it. GHND zeroes the added bytes, and on
    // failure the old block still exists and has to be freed.
    HGLOBAL grown = GlobalReAlloc(block, kInfoHeaderSize + table + h.biSizeImage, GHND);
    if (grown == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    // The earlier pointer is stale after the reallocation, so the address is taken again.
    p = static_cast<BYTE*>(GlobalLock(grown));
    BYTE* bits = p + kInfoHeaderSize + table;
    for (DWORD done = 0; done < h.biSizeImage;) {
        // For 70000 bytes the pieces are 32768, 32768 and 4464.
        const UINT want = h.biSizeImage - done < kPiece ? h.biSizeImage - done : kPiece;
        const UINT got = _lread(file, bits + done, want);
        if (got == static_cast<UINT>(HFILE_ERROR) || got < want) {
            break; // what was not read stays zero
        }
        done += got;
    }
    GlobalUnlock(grown);
    return grown;
}

} // namespace

ZEPHRA_EXPORT DWORD DibColourCount(const void* header) {
    if (header == nullptr) {
        return 0;
    }
    // Only the size field is read until the kind of header is known, so a 12-byte header is not
    // read past its end.
    DWORD size;
    std::memcpy(&size, header, sizeof size);
    if (size == kCoreHeaderSize) {
        BITMAPCOREHEADER c;
        std::memcpy(&c, header, sizeof c);
        return CountForBits(c.bcBitCount);
    }
    BITMAPINFOHEADER h;
    std::memcpy(&h, header, sizeof h);
    return h.biClrUsed != 0 ? h.biClrUsed : CountForBits(h.biBitCount);
}

// An 8-bit image with a full table has its bits at 40 + 256 * 4 = 1064. The header must be the
// 40-byte kind, as entries are counted at 4 bytes each.
ZEPHRA_EXPORT BYTE* DibBits(BITMAPINFOHEADER* header) {
    return reinterpret_cast<BYTE*>(header) + header->biSize +
           DibColourCount(header) * sizeof(RGBQUAD);
}

ZEPHRA_EXPORT HGLOBAL LoadDibFile(const WCHAR* path) {
    if (path == nullptr) {
        return nullptr;
    }
    CHAR ansi[128];
    // A path must fit the buffer with its terminator: 127 characters.
    if (WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, sizeof ansi, nullptr, nullptr) == 0) {
        return nullptr;
    }
    OFSTRUCT of;
    const HFILE file = OpenFile(ansi, &of, OF_READ);
    if (file == HFILE_ERROR) {
        return nullptr;
    }
    // The file is closed whether or not reading succeeded; a returned block belongs to the caller,
    // who releases it with GlobalFree.
    HGLOBAL block = ReadDib(file);
    _lclose(file);
    return block;
}

ZEPHRA_EXPORT int DrawDib(HDC dc, int x, int y, int width, int height, HGLOBAL block, int sx,
                          int sy, int sw, int sh, DWORD rop) {
    if (block == nullptr) {
        return PatBlt(dc, x, y, width, height, rop);
    }
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    if (header == nullptr) {
        return 0;
    }
    const int lines =
        StretchDIBits(dc, x, y, width, height, sx, sy, sw, sh, DibBits(header),
                      reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, rop);
    GlobalUnlock(block);
    return lines;
}

ZEPHRA_EXPORT void PreviewAdjust(SHORT intensityRed, SHORT intensityGreen, SHORT intensityBlue,
                                 SHORT contrastRed, SHORT contrastGreen, SHORT contrastBlue,
                                 HGLOBAL unadjusted, HGLOBAL working) {
    // The whole unadjusted block is copied, so the working block must be at least as large;
    // otherwise it is left as it was.
    const SIZE_T size = GlobalSize(unadjusted);
    if (size == 0 || GlobalSize(working) < size) {
        return;
    }
    const void* from = GlobalLock(unadjusted);
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(working));
    if (from != nullptr && header != nullptr) {
        // Restores header, table and bits before adjusting, so a move from 20 to 30 applies 30
        // once and not on top of 20.
        std::memcpy(header, from, size);
        const ScratchMemory scratch{ScratchAllocate, ScratchRelease};
        ApplyIntensity(intensityRed, intensityGreen, intensityBlue, header, DibBits(header),
                       &scratch);
        ApplyContrast(contrastRed, contrastGreen, contrastBlue, header, DibBits(header), &scratch);
    }
    // Either lock can fail by itself, so each is undone separately.
    if (from != nullptr) {
        GlobalUnlock(unadjusted);
    }
    if (header != nullptr) {
        GlobalUnlock(working);
    }
}
