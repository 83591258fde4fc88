// The user-mode module loader and string resources. A module is mapped with
// dlopen; its string table is the exported ZephraResources record and its
// entry is the exported DllMain, which the loader runs with
// DLL_PROCESS_ATTACH when the module is first loaded and with
// DLL_PROCESS_DETACH when the last FreeLibrary unmaps it, as the platform's
// loader does. Loading the same file again counts a reference.
//
// A module handle is the loader's record of the module (checked on every
// use), so HINSTANCE values handed to a module's DllMain can be given back
// to LoadStringW.
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "win_error.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Keeps a registry of modules and serves the platform's loader, string and resource calls from it.
// A handle is the address of a Module record, and Find accepts it only while that record is
// registered. LoadLibraryW turns a name into a host path, by search or by mapping, and Load opens
// it, registers it and runs its entry; FreeLibrary undoes this at the last reference. Strings are
// looked up by FindString and typed resources by FindModuleResource. One recursive mutex guards
// the registry and the folder list, and stays held while a module's entry runs.
struct Module {
    void* Library; // NULL for code linked into the host
    const ZEPHRA_RESOURCES* Resources;
    PFN_DLLMAIN Main;
    unsigned References;
    bool ThreadCallsDisabled;
    std::string File; // the host path it was loaded from
};

// Recursive because DllMain is called with it held and may itself call LoadStringW or LoadLibraryW
// on the same thread; a plain mutex would deadlock there.
std::recursive_mutex g_mutex;
std::unordered_set<Module*>& Modules() {
    static std::unordered_set<Module*> modules;
    return modules;
}

// The caller holds g_mutex. The pointer is only compared with the registered ones and not
// dereferenced, so a null or stale handle simply gives null.
Module* Find(HMODULE handle) {
    auto* m = reinterpret_cast<Module*>(handle);
    return Modules().count(m) ? m : nullptr;
}

HMODULE Load(const std::string& file) {
    std::lock_guard lock(g_mutex);
    // RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL keeps
    // the module's symbols from satisfying references in libraries loaded afterwards.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // dlopen returns the same handle for a file that is already mapped, so a match means the
    // module is loaded, however its path was spelled. DllMain does not run again.
    for (Module* m : Modules()) {
        if (m->Library == library) {
            // dlopen counted a reference of its own; one is enough.
            dlclose(library);
            ++m->References;
            return reinterpret_cast<HMODULE>(m);
        }
    }
    // Either lookup may give null: the module then has no resources, or no entry to run.
    auto* m =
        new Module{library,
                   static_cast<const ZEPHRA_RESOURCES*>(dlsym(library, ZEPHRA_RESOURCES_EXPORT)),
                   reinterpret_cast<PFN_DLLMAIN>(dlsym(library, "DllMain")),
                   1,
                   false,
                   file};
    // Registered before DllMain runs, so the handle it receives already works in calls such as
    // LoadStringW. If the entry returns FALSE, the record is taken out again and the library
    // closed.
    Modules().insert(m);
    auto* handle = reinterpret_cast<HMODULE>(m);
    if (m->Main != nullptr && !m->Main(handle, DLL_PROCESS_ATTACH, nullptr)) {
        Modules().erase(m);
        dlclose(library);
        delete m;
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return handle;
}

// The first entry with the id wins. The result points into the module's own table, so it is good
// only while that table exists. The last error tells an unknown module from a missing string.
const ZEPHRA_STRING_RESOURCE* FindString(HINSTANCE instance, UINT id) {
    std::lock_guard lock(g_mutex);
    Module* m = Find(instance);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (m->Resources != nullptr) {
        for (UINT i = 0; i < m->Resources->StringCount; ++i) {
            if (m->Resources->Strings[i].Id == id) {
                return &m->Resources->Strings[i];
            }
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

} // namespace

namespace zephra::kernel {

// The null Library marks linked code: FreeLibrary refuses such a handle and GetProcAddress finds
// nothing in it. The table is kept by pointer, so it must outlive the handle.
HMODULE RegisterLinkedModule(const ZEPHRA_RESOURCES* resources) {
    std::lock_guard lock(g_mutex);
    auto* m = new Module{nullptr, resources, nullptr, 1, false, {}};
    Modules().insert(m);
    return reinterpret_cast<HMODULE>(m);
}

// Ignores handles that came from LoadLibraryW; those must go through FreeLibrary so that the
// detach call and dlclose happen.
void ReleaseLinkedModule(HMODULE module) {
    std::lock_guard lock(g_mutex);
    Module* m = Find(module);
    if (m != nullptr && m->Library == nullptr) {
        Modules().erase(m);
        delete m;
    }
}

bool ThreadCallsDisabled(HMODULE module) {
    std::lock_guard lock(g_mutex);
    Module* m = Find(module);
    return m != nullptr && m->ThreadCallsDisabled;
}

} // namespace zephra::kernel

namespace {

std::vector<std::filesystem::path>& LibraryDirectories() {
    static std::vector<std::filesystem::path> d;
    return d;
}

// A bare library name: the folders a host named, then the system folder of
// the installation, then the folder of the program.
std::optional<std::filesystem::path> SearchLibrary(std::u16string_view name) {
    std::vector<std::filesystem::path> dirs;
    {
        // Copied under the lock so that the folder walk below runs without holding it.
        std::lock_guard lock(g_mutex);
        dirs = LibraryDirectories();
    }
    if (auto sys = zephra::base::MapWindowsPath(u"C:\\Windows\\System32")) {
        dirs.push_back(*sys);
    }
    std::error_code ec;
    dirs.push_back(std::filesystem::read_symlink("/proc/self/exe", ec).parent_path());
    const std::string want = zephra::base::ToUtf8(name);
    for (const auto& d : dirs) {
        // With an error code passed in, a folder that cannot be opened gives an empty walk, and
        // the search goes on to the next one.
        for (const auto& e : std::filesystem::directory_iterator(d, ec)) {
            const std::string n = e.path().filename().string();
            // The whole name must match, extension included, but not its case: "Foo.DLL" finds
            // "foo.dll" on a case-sensitive host. The sizes are compared first because std::equal
            // reads as many characters from the second name as the first one has.
            if (n.size() == want.size() &&
                std::equal(n.begin(), n.end(), want.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                })) {
                return e.path();
            }
        }
    }
    return std::nullopt;
}

} // namespace

namespace zephra::kernel {

void AddLibraryDirectory(const std::filesystem::path& dir) {
    std::lock_guard lock(g_mutex);
    LibraryDirectories().push_back(dir);
}

// Gives null for an unknown handle and for a missing resource alike, and sets no error;
// FindResourceW checks the handle beforehand to tell the two apart.
const ZEPHRA_RESOURCE* FindModuleResource(HMODULE module, UINT type, UINT id) {
    std::lock_guard lock(g_mutex);
    Module* m = Find(module);
    if (m == nullptr || m->Resources == nullptr) {
        return nullptr;
    }
    for (UINT i = 0; i < m->Resources->ResourceCount; ++i) {
        const ZEPHRA_RESOURCE& r = m->Resources->Resources[i];
        if (r.Type == type && r.Id == id) {
            return &r;
        }
    }
    return nullptr;
}

} // namespace zephra::kernel

extern "C" HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    if (lpLibFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::u16string_view name = zephra::base::WideView(lpLibFileName);
    std::optional<std::filesystem::path> path;
    // Any separator or colon makes the name a path to be mapped, as in "sub\a.dll"; a plain
    // "a.dll" is searched for.
    if (name.find(u'\\') == std::u16string_view::npos &&
        name.find(u'/') == std::u16string_view::npos &&
        name.find(u':') == std::u16string_view::npos) {
        path = SearchLibrary(name);
    } else {
        path = zephra::base::MapWindowsPath(name);
    }
    if (!path) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return Load(path->string());
}

extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    if (lpLibFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string w;
    for (const char* p = lpLibFileName; *p; ++p) {
        // The cast keeps bytes above 0x7F from turning negative where char is signed.
        w.push_back(zephra::base::AnsiToWide(static_cast<uint8_t>(*p)));
    }
    return LoadLibraryW(w.c_str());
}

extern "C" DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    if (lpFilename == nullptr || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::string file;
    {
        std::lock_guard lock(g_mutex);
        // A null handle stands for the running program, whose path Linux gives through this link.
        if (hModule == nullptr) {
            std::error_code ec;
            file = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        } else {
            Module* m = Find(hModule);
            if (m == nullptr || m->File.empty()) {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return 0;
            }
            file = m->File;
        }
    }
    // A file under the installation root has its Windows path; any other
    // is named by its host path, which module code cannot open.
    std::u16string path = zephra::base::ToWindowsPath(file);
    if (path.empty()) {
        path = zephra::base::ToUtf16(file);
    }
    // Leaves room for the terminator. With nSize 10, a path of 9 characters is copied whole and
    // returns 9; one of 10 is cut to 9 and returns 10 with ERROR_INSUFFICIENT_BUFFER.
    const DWORD n =
        static_cast<DWORD>(path.size()) < nSize ? static_cast<DWORD>(path.size()) : nSize - 1;
    for (DWORD i = 0; i < n; ++i) {
        lpFilename[i] = path[i];
    }
    lpFilename[n] = 0;
    if (n < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    return n;
}

extern "C" HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    // Only integer names and types are supported, carried in the pointer value itself; a pointer
    // to real text is reported as not found.
    if (!IS_INTRESOURCE(lpName) || !IS_INTRESOURCE(lpType)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    {
        std::lock_guard lock(g_mutex);
        if (Find(hModule) == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    const ZEPHRA_RESOURCE* r = zephra::kernel::FindModuleResource(
        hModule, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpType)),
        static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpName)));
    if (r == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(const_cast<ZEPHRA_RESOURCE*>(r));
}

// An HRSRC is the address of a resource record in the module's table, so no module lookup is
// needed. The result is the resource data itself and not a block from GlobalAlloc, which is why
// LockResource can hand it back unchanged.
extern "C" HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
    if (hResInfo == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<BYTE*>(reinterpret_cast<const ZEPHRA_RESOURCE*>(hResInfo)->Data);
}

extern "C" LPVOID WINAPI LockResource(HGLOBAL hResData) {
    return hResData;
}

extern "C" DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
    return hResInfo ? reinterpret_cast<const ZEPHRA_RESOURCE*>(hResInfo)->Size : 0;
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    std::lock_guard lock(g_mutex);
    Module* m = Find(hLibModule);
    if (m == nullptr || m->Library == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Two loads of a module need two FreeLibrary calls; the first only lowers the count.
    if (--m->References != 0) {
        return TRUE;
    }
    // The entry runs while the record is still registered and the library still mapped, so it can
    // use its own handle. After dlclose, Main could point at unmapped code.
    if (m->Main != nullptr) {
        m->Main(hLibModule, DLL_PROCESS_DETACH, nullptr);
    }
    Modules().erase(m);
    dlclose(m->Library);
    delete m;
    return TRUE;
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    std::lock_guard lock(g_mutex);
    Module* m = Find(hModule);
    if (m == nullptr || lpProcName == nullptr) {
        SetLastError(m == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // On Linux a null handle makes dlsym search the whole program, so a linked module is answered
    // with null instead.
    void* symbol = m->Library ? dlsym(m->Library, lpProcName) : nullptr;
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

extern "C" BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
    std::lock_guard lock(g_mutex);
    Module* m = Find(hLibModule);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The loader sends no thread notifications at all; the flag is kept so
    // that a caller can see the module asked for it.
    m->ThreadCallsDisabled = true;
    return TRUE;
}

extern "C" int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer,
                                  int cchBufferMax) {
    if (lpBuffer == nullptr || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const ZEPHRA_STRING_RESOURCE* s = FindString(hInstance, uID);
    // A missing string counts as empty: the buffer gets just a terminator, the result is 0, and
    // the error set by FindString remains.
    const size_t length = s ? zephra::base::WideLength(s->Text) : 0;
    if (cchBufferMax == 0) {
        // The platform's read-only form: the text's address goes into the
        // buffer, which the caller passed as a pointer to a pointer.
        *reinterpret_cast<const WCHAR**>(lpBuffer) = s ? s->Text : nullptr;
        return static_cast<int>(length);
    }
    // With room for 5, a text of 8 is cut to 4 characters plus the terminator and returns 4. Zero
    // was handled above, so the subtraction cannot go below 0.
    const size_t n = length < static_cast<size_t>(cchBufferMax - 1)
                         ? length
                         : static_cast<size_t>(cchBufferMax - 1);
    for (size_t i = 0; i < n; ++i) {
        lpBuffer[i] = s->Text[i];
    }
    lpBuffer[n] = 0;
    return static_cast<int>(n);
}

// Unlike LoadStringW this refuses a zero size, as the stored text is wide and has no narrow form
// to point at. One UTF-16 unit becomes one byte, so lengths and cutting work as they do there.
extern "C" int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (lpBuffer == nullptr || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const ZEPHRA_STRING_RESOURCE* s = FindString(hInstance, uID);
    const size_t length = s ? zephra::base::WideLength(s->Text) : 0;
    const size_t n = length < static_cast<size_t>(cchBufferMax - 1)
                         ? length
                         : static_cast<size_t>(cchBufferMax - 1);
    for (size_t i = 0; i < n; ++i) {
        lpBuffer[i] = static_cast<char>(zephra::base::WideToAnsi(s->Text[i]));
    }
    lpBuffer[n] = 0;
    return static_cast<int>(n);
}
