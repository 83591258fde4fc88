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

#include <dlfcn.h>
#include <mutex>
#include <string>
#include <unordered_set>

namespace {

struct Module {
    void* Library; // NULL for code linked into the host
    const ZEPHRA_RESOURCES* Resources;
    PFN_DLLMAIN Main;
    unsigned References;
    bool ThreadCallsDisabled;
};

std::recursive_mutex g_mutex;
std::unordered_set<Module*>& Modules() {
    static std::unordered_set<Module*> modules;
    return modules;
}

Module* Find(HMODULE handle) {
    auto* m = reinterpret_cast<Module*>(handle);
    return Modules().count(m) ? m : nullptr;
}

HMODULE Load(const std::string& file) {
    std::lock_guard lock(g_mutex);
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    for (Module* m : Modules()) {
        if (m->Library == library) {
            // dlopen counted a reference of its own; one is enough.
            dlclose(library);
            ++m->References;
            return reinterpret_cast<HMODULE>(m);
        }
    }
    auto* m = new Module{
        library, static_cast<const ZEPHRA_RESOURCES*>(dlsym(library, ZEPHRA_RESOURCES_EXPORT)),
        reinterpret_cast<PFN_DLLMAIN>(dlsym(library, "DllMain")), 1, false};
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

HMODULE RegisterLinkedModule(const ZEPHRA_RESOURCES* resources) {
    std::lock_guard lock(g_mutex);
    auto* m = new Module{nullptr, resources, nullptr, 1, false};
    Modules().insert(m);
    return reinterpret_cast<HMODULE>(m);
}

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

extern "C" HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    if (lpLibFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto path = zephra::base::MapWindowsPath(zephra::base::WideView(lpLibFileName));
    if (!path) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return Load(path->string());
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    std::lock_guard lock(g_mutex);
    Module* m = Find(hLibModule);
    if (m == nullptr || m->Library == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--m->References != 0) {
        return TRUE;
    }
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
    const size_t length = s ? zephra::base::WideLength(s->Text) : 0;
    if (cchBufferMax == 0) {
        // The platform's read-only form: the text's address goes into the
        // buffer, which the caller passed as a pointer to a pointer.
        *reinterpret_cast<const WCHAR**>(lpBuffer) = s ? s->Text : nullptr;
        return static_cast<int>(length);
    }
    const size_t n = length < static_cast<size_t>(cchBufferMax - 1)
                         ? length
                         : static_cast<size_t>(cchBufferMax - 1);
    for (size_t i = 0; i < n; ++i) {
        lpBuffer[i] = s->Text[i];
    }
    lpBuffer[n] = 0;
    return static_cast<int>(n);
}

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
