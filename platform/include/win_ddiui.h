// What the platform hands a printer interface module and expects back: the
// property sheet headers, the job query block, the capability indexes and
// conversion modes, printer events, and the types of the exported entry
// points (hosts reach them by name through GetProcAddress).
#pragma once

#include "win_cpsui.h"
#include "win_gdi.h"
#include "win_kernel.h"
#include "win_types.h"

// ---------------------------------------------------------------- document properties
// fMode bits of a document-properties call.
#define DM_UPDATE 1
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
// The four buffer names are second names for the bits above, not further bits. A call with fMode
// 14 (8 + 4 + 2) therefore reads pdmIn, shows the dialog and writes pdmOut.
#define DM_IN_BUFFER DM_MODIFY
#define DM_IN_PROMPT DM_PROMPT
#define DM_OUT_BUFFER DM_COPY
#define DM_OUT_DEFAULT DM_UPDATE
// Belongs to fMode only. Several DM_ names in win_gdi.h reuse these values for dmFields,
// DM_POSITION being 0x20 as well, so the two kinds of mask must never be mixed.
#define DM_NOPERMISSION 0x20

typedef struct _DOCUMENTPROPERTYHEADER {
    WORD cbSize;
    WORD Reserved;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
    PDEVMODEW pdmIn;
    PDEVMODEW pdmOut;
    // Size in bytes of the buffer behind pdmOut, which must hold the private driver data as well
    // as the public DEVMODEW.
    DWORD cbOut;
    DWORD fMode;
} DOCUMENTPROPERTYHEADER, *PDOCUMENTPROPERTYHEADER;
// Two WORDs, 4 bytes of padding, four 8-byte pointers and two DWORDs give 4 + 4 + 32 + 8 = 48. The
// guard holds only with 8-byte pointers, so a 32-bit build stops here.
static_assert(sizeof(DOCUMENTPROPERTYHEADER) == 48);

#define DPS_NOPERMISSION 0x0001

typedef struct _DEVICEPROPERTYHEADER {
    WORD cbSize;
    WORD Flags;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
} DEVICEPROPERTYHEADER, *PDEVICEPROPERTYHEADER;
static_assert(sizeof(DEVICEPROPERTYHEADER) == 24);

// ---------------------------------------------------------------- job query and upgrade
typedef struct _DEVQUERYPRINT_INFO {
    WORD cbSize;
    WORD Level;
    HANDLE hPrinter;
    DEVMODEW* pDevMode;
    LPWSTR pszErrorStr;
    // Both counts are in characters, not bytes: a buffer of 256 characters takes 512 bytes.
    // cchNeeded carries the required length back to the caller.
    DWORD cchErrorStr;
    DWORD cchNeeded;
} DEVQUERYPRINT_INFO, *PDEVQUERYPRINT_INFO;
static_assert(sizeof(DEVQUERYPRINT_INFO) == 40);

// Travels through the untyped pDriverUpgradeInfo pointer of PFN_DrvUpgradePrinter, so Level must
// be 1 before the bytes are read as this record.
typedef struct _DRIVER_UPGRADE_INFO_1 {
    LPWSTR pPrinterName;
    LPWSTR pOldDriverDirectory;
} DRIVER_UPGRADE_INFO_1, *PDRIVER_UPGRADE_INFO_1;

// ---------------------------------------------------------------- capabilities
#define DC_FIELDS 1
// These are consecutive indexes for iDevCap, not bits, so each query asks for exactly one of them.
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20
#define DC_DATATYPE_PRODUCED 21
#define DC_COLLATE 22
#define DC_MANUFACTURER 23
#define DC_MODEL 24
#define DC_PERSONALITY 25
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_PRINTERMEM 28
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32
#define DC_NUP 33
#define DC_MEDIATYPENAMES 34
#define DC_MEDIATYPES 35

#define DCTT_BITMAP 0x0000001L
// All 32 bits set, which is -1 seen as a DWORD. Test for it before using a capability result as a
// count, or a failed query looks like 4294967295 entries.
#define GDI_ERROR 0xFFFFFFFFL

// Slot widths, in characters, of the name lists a capability query writes.
#define CCHBINNAME 24
// Slots have a fixed width, so name i starts at character i * 64. Ten paper names need 640
// characters, or 1280 bytes. A name that fills its slot has no terminator, so readers must limit
// the length themselves.
#define CCHPAPERNAME 64
#define CCHFILEDEPENDENCY 64

// ---------------------------------------------------------------- conversion
#define CDM_CONVERT 0x01
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04

// ---------------------------------------------------------------- printer events
#define PRINTER_EVENT_CONFIGURATION_CHANGE 0
// Event codes are plain numbers and 0 is a real event, so zero cannot stand for "no event".
#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_CACHE_REFRESH 5

// ---------------------------------------------------------------- entry points
typedef LONG(APIENTRY* PFN_DrvDocumentPropertySheets)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
// Has the same signature as the document variant, so the compiler cannot notice when the pointer
// fetched for one is stored as the other.
typedef LONG(APIENTRY* PFN_DrvDevicePropertySheets)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
// No buffer size is passed. The caller has to size pvOutput beforehand, normally by asking for the
// same index with a null pvOutput and multiplying the returned count by the entry size.
typedef DWORD(APIENTRY* PFN_DrvDeviceCapabilities)(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap,
                                                   PVOID pvOutput, PDEVMODEW pDevMode);
// pcbNeeded works both ways: it brings in the size of the pdmOut buffer in bytes and takes back
// the size needed or written.
typedef BOOL(APIENTRY* PFN_DrvConvertDevMode)(LPWSTR pPrinterName, PDEVMODEW pdmIn,
                                              PDEVMODEW pdmOut, PLONG pcbNeeded, DWORD fMode);
typedef BOOL(APIENTRY* PFN_DrvPrinterEvent)(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags,
                                            LPARAM lParam);
typedef BOOL(APIENTRY* PFN_DevQueryPrintEx)(PDEVQUERYPRINT_INFO pDQPInfo);
typedef BOOL(APIENTRY* PFN_DrvUpgradePrinter)(DWORD Level, LPBYTE pDriverUpgradeInfo);
