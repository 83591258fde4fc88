// The graphics engine's driver interface as this platform declares it: the
// records the engine and a printer graphics driver exchange, the driver
// function indexes, the drawing objects handed to the hooks, and the Eng*
// services a driver may call. Written from the contract the driver relies on;
// pointer-holding records follow our own 64-bit layout.
#pragma once

#include "win_gdi.h"
#include "win_types.h"

// ---------------------------------------------------------------- versions
#define DDI_DRIVER_VERSION_NT4 0x00020000
#define DDI_DRIVER_VERSION_NT5 0x00030000

// ---------------------------------------------------------------- functions
typedef LONG_PTR(APIENTRY* PFN)();

// One entry of a driver's function table. pfn has the generic PFN type, so a function must be cast
// back to its own signature, as given by the PFN_Drv* types, before it is called.
typedef struct _DRVFN {
    ULONG iFunc;
    PFN pfn;
} DRVFN, *PDRVFN;

// Describes the driver's table: c is the number of DRVFN entries at pdrvfn. The asserted 16 bytes
// are two ULONGs followed by an 8-byte pointer.
typedef struct tagDRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN* pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;
static_assert(sizeof(DRVENABLEDATA) == 16);

// The indexes have gaps, and a driver lists just the functions it implements. An entry is
// therefore found by its iFunc value, not by its place in the table.
#define INDEX_DrvEnablePDEV 0L
#define INDEX_DrvCompletePDEV 1L
#define INDEX_DrvDisablePDEV 2L
#define INDEX_DrvEnableSurface 3L
#define INDEX_DrvDisableSurface 4L
#define INDEX_DrvResetPDEV 7L
#define INDEX_DrvStrokePath 14L
#define INDEX_DrvFillPath 15L
#define INDEX_DrvStrokeAndFillPath 16L
#define INDEX_DrvPaint 17L
#define INDEX_DrvBitBlt 18L
#define INDEX_DrvCopyBits 19L
#define INDEX_DrvStretchBlt 20L
#define INDEX_DrvTextOut 23L
#define INDEX_DrvEscape 24L
#define INDEX_DrvLineTo 31L
#define INDEX_DrvSendPage 32L
#define INDEX_DrvStartPage 33L
#define INDEX_DrvEndDoc 34L
#define INDEX_DrvStartDoc 35L
#define INDEX_DrvQuerySpoolType 62L
#define INDEX_LAST 89L

// ---------------------------------------------------------------- device caps
typedef struct _CIECHROMA {
    LONG x;
    LONG y;
    LONG Y;
} CIECHROMA;

typedef struct _COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LONG RedGamma;
    LONG GreenGamma;
    LONG BlueGamma;
    LONG MagentaInCyanDye;
    LONG YellowInCyanDye;
    LONG CyanInMagentaDye;
    LONG YellowInMagentaDye;
    LONG CyanInYellowDye;
    LONG MagentaInYellowDye;
} COLORINFO;
// Seven chromaticities of 12 bytes make 84, and nine LONGs add 36, giving 120. GDIINFO embeds this
// record, so a change here moves the fields behind ciDevice.
static_assert(sizeof(COLORINFO) == 120);

typedef struct _GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
    ULONG xPanningAlignment;
    ULONG yPanningAlignment;
    ULONG cxHTPat;
    ULONG cyHTPat;
    LPBYTE pHTPatA;
    LPBYTE pHTPatB;
    LPBYTE pHTPatC;
    ULONG flShadeBlend;
    ULONG ulPhysicalPixelCharacteristics;
    ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;
// The 22 four-byte fields take 88 bytes, the point and the size 8 each, and ulNumPalReg 4, which
// puts ciDevice at 108. It ends at 228, and 13 more ULONGs reach 280, already aligned for the
// first pattern pointer.
static_assert(offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, pHTPatA) == 280);
// The three pointers end at 304 and the last three ULONGs at 316. Four bytes of tail padding round
// the record up to its 8-byte alignment.
static_assert(sizeof(GDIINFO) == 320);

typedef struct tagDEVINFO {
    FLONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
    FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;
// The flags, three 92-byte LOGFONTW records, two ULONGs and two USHORTs end at 292, so the
// compiler inserts 4 bytes before the 8-byte handle. Tail padding after flGraphicsCaps2 likewise
// brings 308 up to 312.
static_assert(offsetof(DEVINFO, hpalDefault) == 296);
static_assert(sizeof(DEVINFO) == 312);

#define DT_RASPRINTER 2
#define TC_SCROLLBLT 0x00010000
#define PRIMARY_ORDER_CBA 4
#define HT_PATSIZE_6x6_M 5
#define HT_FORMAT_24BPP 6
#define GDI_INFO_VERSION_310 0x310

// ---------------------------------------------------------------- memory
#define FL_ZERO_MEMORY 0x00000001
#define FL_NONPAGED_MEMORY 0x00000002

// ---------------------------------------------------------------- surfaces
#define BMF_1BPP 1L
// Format codes are consecutive numbers, neither bits nor pixel depths: 24 bits per pixel is 5 and
// 32 is 6. Compare them for equality.
#define BMF_4BPP 2L
#define BMF_8BPP 3L
#define BMF_16BPP 4L
#define BMF_24BPP 5L
#define BMF_32BPP 6L
#define BMF_4RLE 7L
#define BMF_8RLE 8L

// Unlike the formats above, these are flags that combine, in fjBitmap of a SURFOBJ and in the fl
// argument of EngCreateBitmap.
#define BMF_TOPDOWN 0x0001
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008
#define BMF_KMSECTION 0x0010
#define BMF_NOTSYSMEM 0x0020

#define STYPE_BITMAP 0
#define STYPE_DEVICE 1
#define STYPE_DEVBITMAP 3

// The bits a driver passes as flHooks to EngAssociateSurface, naming the drawing calls on that
// surface it wants to receive. A hooked call also needs its function in the driver's table. The
// values skip 0x200, so they cannot be derived by counting.
#define HOOK_BITBLT 0x00000001
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400

// Row y starts at pvScan0 + y * lDelta, and lDelta is negative for a bottom-up bitmap. With 10
// rows of 300 bytes stored bottom-up, pvScan0 is pvBits + 2700 and lDelta is -300. Stepping from
// pvBits with a positive stride would read such a bitmap upside down.
typedef struct _SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    PVOID pvBits;
    PVOID pvScan0;
    LONG lDelta;
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
} SURFOBJ, *PSURFOBJ;

// ---------------------------------------------------------------- palettes
#define PAL_INDEXED 0x00000001
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008
#define PAL_CMYK 0x00000010

// ---------------------------------------------------------------- clipping
typedef struct _CLIPOBJ {
    // iDComplexity tells how to use the region: DC_TRIVIAL needs no clipping, DC_RECT is fully
    // described by rclBounds, and DC_COMPLEX has to be enumerated. For a complex region rclBounds
    // is just the enclosing box, so drawing to it would spill outside the region.
    ULONG iUniq;
    RECTL rclBounds;
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
} CLIPOBJ, *PCLIPOBJ;

// A variable-length record: arcl is declared with one element, but c rectangles follow. Room for n
// rectangles takes 4 + 16n bytes, so a buffer for 8 needs 132, while sizeof gives 20.
typedef struct _ENUMRECTS {
    ULONG c;
    RECTL arcl[1];
} ENUMRECTS;

#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3
#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3
#define TC_RECTANGLES 0
#define TC_PATHOBJ 2
#define OC_BANK_CLIP 1
#define CT_RECTANGLES 0L
#define CD_RIGHTDOWN 0x00000000
#define CD_LEFTDOWN 0x00000001
#define CD_RIGHTUP 0x00000002
#define CD_LEFTUP 0x00000003
#define CD_ANY 0x00000004

// ---------------------------------------------------------------- brushes
typedef struct _BRUSHOBJ {
    // The value 0xFFFFFFFF marks a brush that is not solid, such as a pattern, and is not a
    // colour. Code that wants a single pixel value has to check for it first.
    ULONG iSolidColor;
    PVOID pvRbrush;
    FLONG flColorType;
} BRUSHOBJ, *PBRUSHOBJ;

// ---------------------------------------------------------------- colour translation
typedef struct _XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;
    USHORT iSrcType;
    USHORT iDstType;
    ULONG cEntries;
    ULONG* pulXlate;
} XLATEOBJ, *PXLATEOBJ;

// The flXlate bits pick the cheapest way to convert: with XO_TRIVIAL pixels can be copied
// unchanged, and with XO_TABLE pulXlate is indexed by the source value, which must stay below
// cEntries. Otherwise colours go through XLATEOBJ_iXlate.
#define XO_TRIVIAL 0x00000001
#define XO_TABLE 0x00000002
#define XO_TO_MONO 0x00000004
#define XO_FROM_CMYK 0x00000008
#define XO_SRCPALETTE 1
#define XO_DESTPALETTE 2
#define XO_DESTDCPALETTE 3

// ---------------------------------------------------------------- paths
typedef LONG FIX;
// Coordinates are 28.4 fixed point, 16 units to a pixel: 2.5 pixels is stored as 40. Shifting
// right by 4 gives the floor, for negative values too where the shift is arithmetic.
typedef struct _POINTFIX {
    FIX x;
    FIX y;
} POINTFIX, *PPOINTFIX;

typedef struct _PATHOBJ {
    FLONG fl;
    ULONG cCurves;
} PATHOBJ, *PPATHOBJ;

// One batch of a path's points. With PD_BEZIERS the points come in groups of three, two control
// points and an end point, starting from the last point of what went before. A subpath may span
// several batches, so begin and end are told by the flags and not by batch limits.
typedef struct _PATHDATA {
    FLONG flags;
    ULONG count;
    POINTFIX* pptfx;
} PATHDATA, *PPATHDATA;

#define PD_BEGINSUBPATH 0x00000001
#define PD_ENDSUBPATH 0x00000002
#define PD_RESETSTYLE 0x00000004
#define PD_CLOSEFIGURE 0x00000008
#define PD_BEZIERS 0x00000010
#define PD_ALL (PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_RESETSTYLE | PD_CLOSEFIGURE | PD_BEZIERS)
#define PO_BEZIERS 0x00000001
#define PO_ELLIPSE 0x00000002

// Selects the fill rule: alternate fills areas crossed an odd number of times, winding fills where
// the winding count is nonzero. Two nested squares drawn in the same direction leave a hole under
// the first rule and none under the second.
#define FP_ALTERNATEMODE 1L
#define FP_WINDINGMODE 2L

typedef float FLOATL;
// Both members share the same four bytes, and nothing in the union says which is in use. For a
// line, LA_GEOMETRIC in LINEATTRS means the float e; a cosmetic line uses the integer l. Reading
// the wrong one yields a meaningless number, not a conversion.
typedef union _FLOAT_LONG {
    FLOATL e;
    LONG l;
} FLOAT_LONG, *PFLOAT_LONG;

// elWidth, elStyleState and the entries of pstyle are read as floats or integers according to fl.
// cstyle counts the entries of pstyle and is 0 for a solid line. Joins, end caps and the miter
// limit matter for geometric lines.
typedef struct _LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;
    FLOATL eMiterLimit;
    ULONG cstyle;
    PFLOAT_LONG pstyle;
    FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;

#define LA_GEOMETRIC 0x00000001
#define LA_ALTERNATE 0x00000002
#define LA_STARTGAP 0x00000004
#define LA_STYLED 0x00000008
#define JOIN_ROUND 0L
#define JOIN_BEVEL 1L
#define JOIN_MITER 2L
#define ENDCAP_ROUND 0L
#define ENDCAP_SQUARE 1L
#define ENDCAP_BUTT 2L

typedef struct _XFORMOBJ {
    ULONG ulReserved;
} XFORMOBJ, *PXFORMOBJ;

// ---------------------------------------------------------------- text
typedef ULONG HGLYPH;

// aj is the start of the image, which runs on past the declared single byte. Rows are (cx + 7) / 8
// bytes, so a glyph 10 wide and 12 high takes 2 bytes a row and 24 in total. ptlOrigin is the
// offset from the glyph's position to the image's top left corner and is often negative
// vertically.
typedef struct _GLYPHBITS {
    POINTL ptlOrigin;
    SIZEL sizlBitmap;
    BYTE aj[1];
} GLYPHBITS;

// The union does not record which pointer is valid; that depends on whether the font was realized
// as bitmaps or as outlines. EngTextOut reads pgb, so it must be given bitmap glyphs, and it skips
// an entry whose pgb is null.
typedef union _GLYPHDEF {
    GLYPHBITS* pgb;
    PATHOBJ* ppo;
} GLYPHDEF;

typedef struct _GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF* pgdf;
    POINTL ptl;
} GLYPHPOS, *PGLYPHPOS;

// pgp may be null when the glyphs have to be fetched in batches through STROBJ_bEnum. EngTextOut
// reads the array directly and fails with ERROR_INVALID_PARAMETER when cGlyphs is nonzero and pgp
// is null.
typedef struct _STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    ULONG ulCharInc;
    RECTL rclBkGround;
    GLYPHPOS* pgp;
    LPWSTR pwszOrg;
} STROBJ, *PSTROBJ;

typedef struct _FONTOBJ {
    ULONG iUniq;
    ULONG iFace;
    ULONG cxMax;
    FLONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZE sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer;
    PVOID pvProducer;
} FONTOBJ, *PFONTOBJ;

// ---------------------------------------------------------------- stretching
typedef struct tagCOLORADJUSTMENT {
    // The size of this record in bytes: twelve 16-bit fields, so 24.
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
} COLORADJUSTMENT, *PCOLORADJUSTMENT;

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

// ---------------------------------------------------------------- mixes and rops
#define R2_BLACK 1
// A mix minus one is the truth table of the result, with the pen as 1100 and the destination as
// 1010 in binary. R2_COPYPEN is 13 - 1 = 12, or 1100, the pen itself; R2_MASKPEN is 8, or 1000,
// pen AND destination. Numbering starts at 1, and EngTextOut treats a low byte of 0 as a plain
// copy.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Ternary raster operations (the low byte of a rop4 is the foreground rop3).
#define ROP3_SRCCOPY 0xCC
// Each code is the result of its operation on the pattern 0xF0, the source 0xCC and the
// destination 0xAA. Here 0xCC | 0xAA gives 0xEE; ROP3_SRCINVERT is their XOR, 0x66, and
// ROP3_MERGECOPY is 0xF0 & 0xCC, 0xC0. A code that does not depend on the source needs no source
// surface.
#define ROP3_SRCPAINT 0xEE
#define ROP3_SRCAND 0x88
#define ROP3_SRCINVERT 0x66
#define ROP3_NOTSRCCOPY 0x33
#define ROP3_MERGECOPY 0xC0
#define ROP3_PATCOPY 0xF0
#define ROP3_BLACKNESS 0x00
#define ROP3_WHITENESS 0xFF
#define ROP3_DSTCOPY 0xAA

// ---------------------------------------------------------------- escapes
#define QUERYESCSUPPORT 8
#define SETCOPYCOUNT 17
#define PASSTHROUGH 19

// ---------------------------------------------------------------- services
extern "C" {
// Returns null on failure. The block is zeroed when Flags has FL_ZERO_MEMORY and otherwise holds
// arbitrary bytes. Release it with EngFreeMem, not with another allocator.
PVOID APIENTRY EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag);
void APIENTRY EngFreeMem(PVOID Mem);
void APIENTRY EngSetLastError(ULONG iError);
ULONG APIENTRY EngGetLastError();

// iMode decides which arguments count: PAL_INDEXED uses cColors entries of pulColors, while
// PAL_BITFIELDS uses the three channel masks. The caller owns the palette and releases it with
// EngDeletePalette.
HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                   FLONG flGreen, FLONG flBlue);
BOOL APIENTRY EngDeletePalette(HPALETTE hpal);

// Returns an error code, so 0 means success, the opposite of the BOOL services around it. When the
// buffer is too small, pcbNeeded tells the size to allocate for a second call.
DWORD APIENTRY EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                 DWORD cSize, LPDWORD pcbNeeded);
BOOL APIENTRY EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
LPWSTR APIENTRY EngGetPrinterDataFileName(HDEV hdev);
LPWSTR APIENTRY EngGetDriverName(HDEV hdev);

HANDLE APIENTRY EngLoadImage(LPWSTR pwszDriver);
PVOID APIENTRY EngFindImageProcAddress(HANDLE hModule, LPSTR lpProcName);
void APIENTRY EngUnloadImage(HANDLE hModule);

// Lengths on both sides are bytes, not characters: five UTF-16 units including the terminator are
// 10 bytes. No terminator is added, so it must be part of the counted input if the result needs
// one.
void APIENTRY EngUnicodeToMultiByteN(LPSTR MultiByteString, ULONG MaxBytesInMultiByteString,
                                     PULONG BytesInMultiByteString, PWSTR UnicodeString,
                                     ULONG BytesInUnicodeString);
void APIENTRY EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString,
                                     PULONG BytesInUnicodeString, LPSTR MultiByteString,
                                     ULONG BytesInMultiByteString);

// lWidth is the length of a row in bytes, not a width in pixels; that one is sizl.cx. With a null
// pvBits the engine allocates the pixel memory, otherwise the caller's buffer must outlive the
// bitmap.
HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
// Turns a handle into the SURFOBJ the drawing calls take. Pair it with EngUnlockSurface, and do
// not use the pointer after the unlock or delete the surface while it is locked.
SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf);
void APIENTRY EngUnlockSurface(SURFOBJ* pso);
BOOL APIENTRY EngDeleteSurface(HSURF hsurf);
BOOL APIENTRY EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);

// rop4 holds two rop3 codes, the low byte for pixels where the mask is 1 and the next byte for
// those where it is 0. Without a mask both are normally equal, so a plain source copy is 0xCCCC
// and a brush fill 0xF0F0.
BOOL APIENTRY EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                        XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                        BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL APIENTRY EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          RECTL* prclDest, POINTL* pptlSrc);
BOOL APIENTRY EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                            XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                            RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
BOOL APIENTRY EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
BOOL APIENTRY EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                          POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
BOOL APIENTRY EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
BOOL APIENTRY EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                   BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                   POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
BOOL APIENTRY EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2,
                        LONG y2, RECTL* prclBounds, MIX mix);
// prclOpaque may be null, and pboOpaque is then not looked at. The opaque rectangle is painted as
// a plain copy whatever the mix, while glyphs and extra rectangles follow it. prclExtra is an
// array closed by an empty rectangle; leaving that out makes the loop run past its end.
BOOL APIENTRY EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                         RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                         MIX mix);

ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection,
                                  ULONG cLimit);
// cj is the size of the buffer in bytes, and pul receives an ENUMRECTS. TRUE means more rectangles
// remain, but the batch returned with FALSE can still hold some, so process c rectangles before
// testing the result. CLIPOBJ_cEnumStart has to come first.
BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
ULONG APIENTRY BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);
ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
ULONG* APIENTRY XLATEOBJ_piVector(XLATEOBJ* pxlo);
ULONG APIENTRY XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);
void APIENTRY PATHOBJ_vEnumStart(PATHOBJ* ppo);
// Fills in one PATHDATA and returns TRUE while more follow, so the record must be handled before
// the loop ends on FALSE. Call PATHOBJ_vEnumStart to begin again from the first point. The points
// belong to the engine, not the caller.
BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
void APIENTRY STROBJ_vEnumStart(STROBJ* pstro);
BOOL APIENTRY STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);
}

// ---------------------------------------------------------------- driver entry points
// The signatures the engine calls a driver's functions with.
typedef BOOL(APIENTRY* PFN_DrvEnableDriver)(ULONG, ULONG, DRVENABLEDATA*);
typedef DHPDEV(APIENTRY* PFN_DrvEnablePDEV)(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG,
                                            DEVINFO*, HDEV, LPWSTR, HANDLE);
typedef void(APIENTRY* PFN_DrvCompletePDEV)(DHPDEV, HDEV);
// The arguments are the old device and then the new one, so state that must survive a mode change
// in the middle of a document is carried from the first to the second.
typedef BOOL(APIENTRY* PFN_DrvResetPDEV)(DHPDEV, DHPDEV);
typedef void(APIENTRY* PFN_DrvDisablePDEV)(DHPDEV);
typedef HSURF(APIENTRY* PFN_DrvEnableSurface)(DHPDEV);
typedef void(APIENTRY* PFN_DrvDisableSurface)(DHPDEV);
// Has the same parameters as EngTextOut, so a driver can pass a hooked call straight on to the
// engine with a bitmap surface in place of its own.
typedef BOOL(APIENTRY* PFN_DrvTextOut)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*,
                                       BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX);
typedef BOOL(APIENTRY* PFN_DrvPaint)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX);
typedef BOOL(APIENTRY* PFN_DrvStrokePath)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*,
                                          POINTL*, LINEATTRS*, MIX);
typedef BOOL(APIENTRY* PFN_DrvFillPath)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX,
                                        FLONG);
typedef BOOL(APIENTRY* PFN_DrvStrokeAndFillPath)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*,
                                                 LINEATTRS*, BRUSHOBJ*, POINTL*, MIX, FLONG);
typedef BOOL(APIENTRY* PFN_DrvLineTo)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*,
                                      MIX);
typedef BOOL(APIENTRY* PFN_DrvBitBlt)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*,
                                      POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ROP4);
typedef BOOL(APIENTRY* PFN_DrvStretchBlt)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                                          COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*,
                                          ULONG);
typedef BOOL(APIENTRY* PFN_DrvCopyBits)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
// After the surface come the escape number, the input size and buffer, then the output size and
// buffer. For QUERYESCSUPPORT the input holds the number of the escape being asked about, and 0
// means it is not supported.
typedef ULONG(APIENTRY* PFN_DrvEscape)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
typedef BOOL(APIENTRY* PFN_DrvSendPage)(SURFOBJ*);
typedef BOOL(APIENTRY* PFN_DrvStartPage)(SURFOBJ*);
typedef BOOL(APIENTRY* PFN_DrvEndDoc)(SURFOBJ*, FLONG);
typedef BOOL(APIENTRY* PFN_DrvStartDoc)(SURFOBJ*, LPWSTR, DWORD);
typedef BOOL(APIENTRY* PFN_DrvQuerySpoolType)(DHPDEV, LPWSTR);

// A bit in the FLONG argument of PFN_DrvEndDoc: the document is being cancelled rather than
// finished normally.
#define ED_ABORTDOC 1
