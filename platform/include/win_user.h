// User-mode window system services the interface module needs before it
// has windows: string resources of a module, and the graphics objects its
// pages will use (fonts). Declared by us with the platform's names.
#pragma once

#include "win_gdi.h"
#include "win_types.h"

// ---------------------------------------------------------------- string resources
// A module's string table is data compiled into the module: an exported
// ZephraResources record (the name below) that the loader finds when it maps
// the module. Ids need not be dense; texts are terminated.
typedef struct _ZEPHRA_STRING_RESOURCE {
    UINT Id;
    const WCHAR* Text;
} ZEPHRA_STRING_RESOURCE;

typedef struct _ZEPHRA_RESOURCES {
    UINT StringCount;
    const ZEPHRA_STRING_RESOURCE* Strings;
} ZEPHRA_RESOURCES;

#define ZEPHRA_RESOURCES_EXPORT "ZephraResources"

// Copies string id of the module into the buffer (at most cchBufferMax - 1
// characters and a terminator) and returns the characters copied; 0 when
// the module has no such string. With cchBufferMax 0, LoadStringW stores a
// pointer to the read-only text in the buffer and returns its length.
extern "C" int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
extern "C" int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// ---------------------------------------------------------------- graphics objects
typedef void* HGDIOBJ;

extern "C" HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
extern "C" BOOL WINAPI DeleteObject(HGDIOBJ ho);
// Copies the object's description (a LOGFONTW for a font); returns the
// bytes copied, or the size needed when pv is NULL; 0 for a bad handle.
extern "C" int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv);

#define FW_NORMAL 400
#define FF_SWISS 0x20
