// Colour curve tables: the built-in sets and the curve sections of the
// printer's data file, read through the file-access module. The tables are
// rebuilt at every start of document into the record's own block, from a
// clean state, so a document never prints with another document's curves.
#include "render/device/pool.h"
#include "render/imaging/imaging_ops.h"

#include <cstring>

namespace {

void ResetCurves(ImagingTables* tables) {
    std::memset(&tables->Curves, 0, sizeof tables->Curves);
    std::memset(tables->Curve, 0, sizeof tables->Curve);
    std::memset(tables->LevelBuiltFor, 0, sizeof tables->LevelBuiltFor);
}

} // namespace

ImagingTables* EnsureImagingTables(CardPdev* pdev) {
    if (pdev->Tables != nullptr) {
        return pdev->Tables;
    }
    auto* tables = static_cast<ImagingTables*>(PoolAlloc(sizeof(ImagingTables)));
    if (tables == nullptr) {
        return nullptr;
    }
    // A new block already holds usable tables (built-in set 1 and the dot
    // map), so that nothing reads an empty table before a start of
    // document has built them.
    SetBuiltinCurveSet(1, &tables->Curves);
    tables->CurveSelector = 1;
    for (int c = 0; c < kCurveColours; ++c) {
        BuildCurveTable(1, tables->Curves.Colour[c].Count, tables->Curves.Colour[c].Lines,
                        tables->Curve[c]);
    }
    for (int i = 0; i < kCurveEntries; ++i) {
        tables->Identity[i] = static_cast<BYTE>(i);
    }
    FillDotMap(tables);
    pdev->Tables = tables;
    return tables;
}

BOOL ReadWholeFile(CardPdev* pdev, const WCHAR* path, BYTE* buffer, DWORD* size) {
    if (pdev == nullptr || path == nullptr || size == nullptr || pdev->OpenFile == nullptr ||
        pdev->ReadFile == nullptr || pdev->CloseFile == nullptr) {
        return FALSE;
    }
    if (buffer != nullptr) {
        std::memset(buffer, 0, *size);
    }
    HANDLE file = nullptr;
    DWORD fileSize = 0;
    if (pdev->OpenFile(path, &file, &fileSize) != 0) {
        return FALSE;
    }
    BOOL ok = FALSE;
    if (buffer == nullptr || *size < fileSize) {
        *size = fileSize;
        ok = fileSize != 0;
    } else {
        DWORD read = 0;
        ok = pdev->ReadFile(file, buffer, fileSize, &read) == 0 && read == fileSize;
        *size = fileSize;
    }
    pdev->CloseFile(file);
    return ok;
}

BOOL ReadCurveSection(DWORD selector, CardPdev* pdev) {
    ImagingTables* tables = pdev->Tables;
    if (tables == nullptr || pdev->DataFileName == nullptr) {
        return FALSE;
    }
    auto* path = static_cast<WCHAR*>(PoolAlloc(kDataFilePathBytes));
    if (path == nullptr) {
        return FALSE;
    }
    for (ULONG i = 0; i < kDataFilePathChars && pdev->DataFileName[i] != 0; ++i) {
        path[i] = pdev->DataFileName[i];
    }
    BOOL found = FALSE;
    DWORD size = 0;
    if (ReadWholeFile(pdev, path, nullptr, &size) && size != 0) {
        auto* image = static_cast<BYTE*>(PoolAlloc(size));
        DWORD read = size;
        // A file that grew between the two calls was not read; it counts
        // as unreadable rather than as an empty image.
        if (image != nullptr && ReadWholeFile(pdev, path, image, &read) && read == size) {
            found = ParseCurveSection(selector, reinterpret_cast<const char*>(image), size,
                                      &tables->Curves);
        }
        PoolFree(image);
    }
    PoolFree(path);
    return found;
}

void BuildCurveTable(DWORD selector, LONG count, const CurveLine* lines, CurveTable table) {
    // p counts places from the light end: table index 127 - p.
    LONG p = 0;
    for (LONG l = 0; l < count && l < kCurveLinesPerColour; ++l) {
        const CurveLine& line = lines[l];
        if (line.NumPoints <= 0) {
            continue;
        }
        const LONG k = line.C / 10;
        // Points beyond the table's 128 places have nowhere to go.
        for (LONG j = 0; j < line.NumPoints && p + j < kCurveEntries; ++j) {
            const LONG x = selector == 1 ? p + j + 128 : p + j;
            // The product wraps at 32 bits, as the tables were always made.
            const LONG product =
                static_cast<LONG>(static_cast<ULONG>(line.M) * static_cast<ULONG>(x));
            table[127 - (p + j)] = static_cast<BYTE>((product / 1000000 + k) & 0xFF);
        }
        if (line.NumPoints >= kCurveEntries - p) {
            p = kCurveEntries;
        } else {
            p += line.NumPoints;
        }
    }
    table[127] = 0;
    table[0] = 127;
}

void LoadCurves(BYTE selector, CardPdev* pdev) {
    ImagingTables* tables = EnsureImagingTables(pdev);
    if (tables == nullptr) {
        return;
    }
    ResetCurves(tables);
    DWORD buildAs = selector;
    if (!SetBuiltinCurveSet(selector, &tables->Curves) && !ReadCurveSection(selector, pdev)) {
        // No usable section: the document prints with built-in set 1, for
        // all three colours, as if it had asked for it.
        SetBuiltinCurveSet(1, &tables->Curves);
        buildAs = 1;
    }
    tables->CurveSelector = buildAs;
    for (int c = 0; c < kCurveColours; ++c) {
        CurveColour& colour = tables->Curves.Colour[c];
        if (colour.Count > kCurveLinesPerColour) {
            colour.Count = kCurveLinesPerColour;
        }
        BuildCurveTable(buildAs, colour.Count, colour.Lines, tables->Curve[c]);
    }
    for (int i = 0; i < kCurveEntries; ++i) {
        tables->Identity[i] = static_cast<BYTE>(i);
    }
}
