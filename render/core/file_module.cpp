// Binding of the outside file-access module, which lives next to this
// module as "zpfile.dll".
#include "render/core/file_module.h"
#include "render/device/pdev.h"
#include "render/device/pool.h"
#include "win_error.h"

#include <cstring>

namespace {

// Loads the file-access module from the driver's own directory and keeps its five functions in the
// device record, all of them or none. FileModule is set last, so a non-null handle means a
// complete binding. Clearing only forgets the pointers; unloading the image is left to the caller.
void ClearEntryPoints(CardPdev* pdev) {
    pdev->FileModule = nullptr;
    pdev->OpenFile = nullptr;
    pdev->CloseFile = nullptr;
    pdev->ReadFile = nullptr;
    pdev->WriteFile = nullptr;
    pdev->CreateFile = nullptr;
}

} // namespace

BOOL BindFileModule(CardPdev* pdev) {
    // A binding left from an earlier document is let go first, so a second
    // document does not load the module twice and leak the first image.
    ReleaseFileModule(pdev);
    static const WCHAR kFileName[] = u"zpfile.dll";
    const WCHAR* self = EngGetDriverName(pdev->Hdev);
    // dir becomes the index just after the last backslash: for "C:\d\z.dll" it ends as 5, keeping
    // "C:\d\". With no path or no backslash it stays 0 and the bare file name is loaded.
    ULONG dir = 0;
    ULONG length = 0;
    if (self != nullptr) {
        for (; self[length] != 0; ++length) {
            if (self[length] == u'\\') {
                dir = length + 1;
            }
        }
    }
    // Counts the terminator too, 11 for this name, so the copy below also ends the path.
    const ULONG nameChars = sizeof kFileName / sizeof kFileName[0];
    auto* path = static_cast<WCHAR*>(PoolAlloc((dir + nameChars) * sizeof(WCHAR)));
    if (path == nullptr) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (dir != 0) {
        std::memcpy(path, self, dir * sizeof(WCHAR));
    }
    std::memcpy(path + dir, kFileName, sizeof kFileName);
    HANDLE image = EngLoadImage(path);
    PoolFree(path);
    if (image == nullptr) {
        EngSetLastError(ERROR_OPEN_FAILED);
        return FALSE;
    }
    char open[] = "OpenFile", close[] = "CloseFile", read[] = "ReadFile", write[] = "WriteFile",
         create[] = "CreateFile";
    pdev->OpenFile = reinterpret_cast<PFN_ZpOpenFile>(EngFindImageProcAddress(image, open));
    pdev->CloseFile = reinterpret_cast<PFN_ZpCloseFile>(EngFindImageProcAddress(image, close));
    pdev->ReadFile = reinterpret_cast<PFN_ZpReadFile>(EngFindImageProcAddress(image, read));
    pdev->WriteFile = reinterpret_cast<PFN_ZpWriteFile>(EngFindImageProcAddress(image, write));
    pdev->CreateFile = reinterpret_cast<PFN_ZpCreateFile>(EngFindImageProcAddress(image, create));
    if (!pdev->OpenFile || !pdev->CloseFile || !pdev->ReadFile || !pdev->WriteFile ||
        !pdev->CreateFile) {
        // The record must not keep pointers into an image about to be unloaded.
        ClearEntryPoints(pdev);
        EngSetLastError(ERROR_OPEN_FAILED);
        // FileModule is not set yet, so ReleaseFileModule would not unload this image later.
        EngUnloadImage(image);
        return FALSE;
    }
    pdev->FileModule = image;
    return TRUE;
}

void ReleaseFileModule(CardPdev* pdev) {
    // A record that was never bound, or was already released, passes through here unharmed.
    if (pdev->FileModule != nullptr) {
        EngUnloadImage(pdev->FileModule);
    }
    ClearEntryPoints(pdev);
}
