// Records of the platform's graphics interface that are stored or exchanged
// as bytes: the public device mode, bitmap headers and colour entries, the
// logical font. Layouts are the platform's, field for field, and guarded.
#pragma once

#include "win_types.h"

// Counts WCHARs including the terminator. The 32 characters take 64 bytes, which is why
// dmSpecVersion sits at offset 64.
#define CCHDEVICENAME 32
#define CCHFORMNAME 32

// Head of a variable-length record: the public part declared here is followed directly by the
// driver's private bytes. Copying by sizeof(DEVMODEW) loses that tail.
typedef struct _devicemodeW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    // Size of the public part as its writer knew it, which may differ from sizeof(DEVMODEW).
    // Private data starts dmSize bytes into the record, so that offset must come from this field.
    WORD dmSize;
    // Byte count of the private tail. With dmSize 220 and dmDriverExtra 100 the whole record takes
    // 320 bytes. Both are WORDs, so their sum can exceed 16 bits and needs a wider type.
    WORD dmDriverExtra;
    // Tells which members carry a meaningful value; a member whose DM_ bit is clear is to be
    // ignored, whatever it contains.
    DWORD dmFields;
    // The printer and display views share the same 16 bytes (eight SHORTs, or a POINTL and two
    // DWORDs), so writing one view overwrites the other. The __extension__ keyword keeps pedantic
    // builds quiet about the unnamed members.
    __extension__ union {
        __extension__ struct {
            SHORT dmOrientation;
            SHORT dmPaperSize;
            // Paper lengths and widths are in tenths of a millimetre: A4 is 2970 by 2100. A SHORT
            // ends at 32767, so no sheet longer than 3276.7 mm can be expressed.
            SHORT dmPaperLength;
            SHORT dmPaperWidth;
            SHORT dmScale;
            SHORT dmCopies;
            SHORT dmDefaultSource;
            // A positive value is a resolution in dots per inch; negative values name a quality
            // level instead, so check the sign before calculating with it.
            SHORT dmPrintQuality;
        };
        __extension__ struct {
            POINTL dmPosition;
            DWORD dmDisplayOrientation;
            DWORD dmDisplayFixedOutput;
        };
    };
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    __extension__ union {
        DWORD dmDisplayFlags;
        DWORD dmNup;
    };
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;

// A size check alone would miss two swapped members of equal width, so the offsets are guarded one
// by one as well.
static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64);
static_assert(offsetof(DEVMODEW, dmDriverVersion) == 66);
static_assert(offsetof(DEVMODEW, dmSize) == 68);
static_assert(offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76);
static_assert(offsetof(DEVMODEW, dmPaperSize) == 78);
static_assert(offsetof(DEVMODEW, dmPaperLength) == 80);
static_assert(offsetof(DEVMODEW, dmPaperWidth) == 82);
static_assert(offsetof(DEVMODEW, dmScale) == 84);
static_assert(offsetof(DEVMODEW, dmCopies) == 86);
static_assert(offsetof(DEVMODEW, dmDefaultSource) == 88);
static_assert(offsetof(DEVMODEW, dmPrintQuality) == 90);
// The shared union starts at 76 and takes 16 bytes, which puts dmColor at 92 whichever view is in
// use.
static_assert(offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmDuplex) == 94);
static_assert(offsetof(DEVMODEW, dmYResolution) == 96);
static_assert(offsetof(DEVMODEW, dmTTOption) == 98);
static_assert(offsetof(DEVMODEW, dmCollate) == 100);
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
// The form name takes 64 bytes from offset 102 and so ends at 166. The WORD here then brings
// dmBitsPerPel to 168, a multiple of four, without padding.
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168);
static_assert(offsetof(DEVMODEW, dmPelsWidth) == 172);
static_assert(offsetof(DEVMODEW, dmPelsHeight) == 176);
static_assert(offsetof(DEVMODEW, dmDisplayFlags) == 180);
static_assert(offsetof(DEVMODEW, dmDisplayFrequency) == 184);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188);
static_assert(offsetof(DEVMODEW, dmPanningWidth) == 212);

// dmFields bits.
#define DM_ORIENTATION 0x00000001L
// The bits combine by OR: a record that sets only orientation and paper size has dmFields 3.
// Values are not contiguous, 0x80 being skipped, so a bit cannot be derived from a member's
// position.
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_POSITION 0x00000020L
#define DM_NUP 0x00000040L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
#define DM_YRESOLUTION 0x00002000L
#define DM_TTOPTION 0x00004000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
#define DM_LOGPIXELS 0x00020000L
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
// Start of the range for driver-defined paper sizes; smaller values are the platform's own.
// DMBIN_USER does the same for paper sources.
#define DMPAPER_USER 256
#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DMTT_BITMAP 1
#define DMBIN_USER 256

// Blue comes first, the reverse of COLORREF. Pure red is stored as 00 00 FF 00, which reads as
// 0x00FF0000 in a little-endian DWORD, while the COLORREF is 0x000000FF. Converting needs a swap,
// not a cast.
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;
static_assert(sizeof(RGBQUAD) == 4);

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // The sign gives the row order: positive means the bottom row is stored first, negative the
    // top row. Take the absolute value before computing sizes.
    LONG biHeight;
    WORD biPlanes;
    // Rows are padded to a multiple of four bytes: ((width * bits + 31) / 32) * 4. Ten pixels at
    // 24 bits give 271 / 32 = 8, so 32 bytes rather than 30.
    WORD biBitCount;
    DWORD biCompression;
    // May be 0 for BI_RGB bitmaps, in which case the size follows from the row length and the
    // height.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // Zero means the full table for the bit depth, so an 8-bit bitmap then has 256 entries, not
    // none.
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40);

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Stands for a table of varying length. A bitmap with 256 colours needs 40 + 256 * 4 = 1064
    // bytes, far more than sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

#pragma pack(push, 2)
// Two-byte packing keeps bfSize at offset 2, as in the file. With natural alignment it would move
// to 4 and the record would grow from 14 to 16 bytes.
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    // Counted from the start of the file, not from the end of this header. For 256 colours after a
    // 40-byte header it is 14 + 40 + 1024 = 1078.
    DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L

#define LF_FACESIZE 32
typedef struct tagLOGFONTW {
    // A negative height asks for the character height, a positive one for the cell height
    // including internal leading. For 12 points at 600 dpi the value is -(12 * 600 / 72) = -100.
    LONG lfHeight;
    LONG lfWidth;
    // In tenths of a degree, so 900 is a quarter turn.
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
// Five LONGs, eight BYTEs and 32 WCHARs give 20 + 8 + 64 = 92. The face name includes its
// terminator, leaving 31 usable characters.
static_assert(sizeof(LOGFONTW) == 92);

typedef DWORD COLORREF;

// ---------------------------------------------------------------- older bitmap records
typedef struct tagBITMAPCOREHEADER {
    // The size field comes first in both header kinds, so reading it tells them apart: 12 here, 40
    // for BITMAPINFOHEADER.
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
} BITMAPCOREHEADER, *PBITMAPCOREHEADER, *LPBITMAPCOREHEADER;
static_assert(sizeof(BITMAPCOREHEADER) == 12);

// Without a reserved byte, table entries are 3 bytes apart: entry 5 starts at byte 15, not at 20
// as with RGBQUAD.
typedef struct tagRGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
} RGBTRIPLE;
static_assert(sizeof(RGBTRIPLE) == 3);

typedef struct tagBITMAPCOREINFO {
    BITMAPCOREHEADER bmciHeader;
    // Size the table from the header plus 3 bytes per colour, 12 + 256 * 3 = 780 for a full one.
    // sizeof(BITMAPCOREINFO) includes a padding byte and is no base for this.
    RGBTRIPLE bmciColors[1];
} BITMAPCOREINFO;

#define DIB_RGB_COLORS 0
// With this usage the colour table holds 16-bit palette indexes instead of colour records, so its
// size changes too.
#define DIB_PAL_COLORS 1

// ---------------------------------------------------------------- graphics objects
// Device contexts and the objects selected into them. A window's device
// context draws into the window's own 24-bit surface through the engine's
// rasteriser; coordinates are the window's client coordinates.
typedef void* HGDIOBJ;
// Distinct pointer types let the compiler reject a pen where a brush is wanted. Either converts to
// HGDIOBJ implicitly, but coming back takes a cast, and nothing checks that cast.
typedef struct HBRUSH__* HBRUSH;
typedef struct HPEN__* HPEN;

#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define DEFAULT_CHARSET 1
#define ANSI_CHARSET 0

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

typedef struct tagLOGPEN {
    UINT lopnStyle;
    // Only x carries the pen width; y is not used.
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;

// Brush styles.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2

// Pen styles.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5

// Stock objects.
#define WHITE_BRUSH 0
// Index 0 is the white brush and 9 is unassigned, so neither a zero test nor a simple range test
// tells whether an index is valid.
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// Stretch modes (also declared with the driver interface).
#ifndef BLACKONWHITE
#define BLACKONWHITE 1
// The guard tests BLACKONWHITE alone. A header that defines it earlier must define the other three
// modes too, or the STRETCH_ names below expand to nothing usable.
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#endif
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Raster operations of BitBlt, PatBlt and StretchDIBits.
#define SRCCOPY 0x00CC0020UL
// Bits 16 to 23 are the truth table of the operation, with pattern F0, source CC and destination
// AA. Source OR destination gives CC | AA = EE, and PATINVERT gives F0 ^ AA = 5A.
#define SRCPAINT 0x00EE0086UL
#define SRCAND 0x008800C6UL
#define SRCINVERT 0x00660046UL
#define SRCERASE 0x00440328UL
#define NOTSRCCOPY 0x00330008UL
#define NOTSRCERASE 0x001100A6UL
#define MERGECOPY 0x00C000CAUL
#define MERGEPAINT 0x00BB0226UL
#define PATCOPY 0x00F00021UL
#define PATPAINT 0x00FB0A09UL
#define PATINVERT 0x005A0049UL
#define DSTINVERT 0x00550009UL
#define BLACKNESS 0x00000042UL
#define WHITENESS 0x00FF0062UL

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// The high byte of an ordinary RGB COLORREF is zero, so this value cannot be confused with a
// colour, not even white (0x00FFFFFF).
#define CLR_INVALID 0xFFFFFFFF

// GetDeviceCaps indexes.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// The caller owns the handle from this and the other Create functions and releases it with
// DeleteObject.
extern "C" HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
extern "C" HBRUSH WINAPI CreateSolidBrush(COLORREF color);
extern "C" HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush);
extern "C" HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
extern "C" HGDIOBJ WINAPI GetStockObject(int i);
// Stock objects are never deleted: DeleteObject of one succeeds and keeps
// it. An object selected into a device context is not deleted either.
extern "C" BOOL WINAPI DeleteObject(HGDIOBJ ho);
// Copies the object's description (LOGFONTW, LOGBRUSH or LOGPEN); returns
// the bytes copied, or the size needed when pv is NULL; 0 for a bad handle.
extern "C" int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv);
// Returns the object that was selected before. Keep it and select it back before deleting your own
// object, since a selected object is not deleted.
extern "C" HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);

extern "C" int WINAPI GetDeviceCaps(HDC hdc, int index);
// Like the other setters here, it returns the previous value, so a drawing routine can restore the
// context when it finishes.
extern "C" COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
extern "C" COLORREF WINAPI GetTextColor(HDC hdc);
extern "C" COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
extern "C" COLORREF WINAPI GetBkColor(HDC hdc);
extern "C" int WINAPI SetBkMode(HDC hdc, int mode);
extern "C" int WINAPI SetStretchBltMode(HDC hdc, int mode);
extern "C" int WINAPI GetStretchBltMode(HDC hdc);

extern "C" COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
extern "C" COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
// Outline with the selected pen and fill with the selected brush; the right
// and bottom edges are not drawn.
extern "C" BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
extern "C" BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
// Draws from the current position up to but not including the end point, then makes that point the
// current position, so successive calls form a connected line.
extern "C" BOOL WINAPI LineTo(HDC hdc, int x, int y);
// There is no source context, so only operations without a source make sense, such as PATCOPY,
// PATINVERT, DSTINVERT, BLACKNESS and WHITENESS.
extern "C" BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
extern "C" BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                              DWORD rop);
// Draws a rectangle of a packed bitmap (header, colour table, bits) into
// the destination rectangle, stretching by the stretch mode; returns the
// number of scan lines drawn, 0 on failure.
extern "C" int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight,
                                    int xSrc, int ySrc, int SrcWidth, int SrcHeight,
                                    const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                                    DWORD rop);
// c is a count of characters, not bytes, and the text needs no terminator.
extern "C" BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
extern "C" BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl);
extern "C" BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
