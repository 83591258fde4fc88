// The graphics objects a module may hold before any window exists: fonts
// described by a LOGFONTW. Rendering with them belongs to the window system;
// here a font is its description, kept until DeleteObject.
#include "platform/kernel/kernel.h"
#include "win_error.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

struct Font {
    LOGFONTW Description;
};

std::mutex g_mutex;
std::unordered_set<Font*>& Fonts() {
    static std::unordered_set<Font*> fonts;
    return fonts;
}

} // namespace

namespace zephra::kernel {
size_t LiveFonts() {
    std::lock_guard lock(g_mutex);
    return Fonts().size();
}
} // namespace zephra::kernel

extern "C" HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
    if (lplf == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* f = new Font{*lplf};
    std::lock_guard lock(g_mutex);
    Fonts().insert(f);
    return reinterpret_cast<HFONT>(f);
}

extern "C" BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    auto* f = static_cast<Font*>(ho);
    {
        std::lock_guard lock(g_mutex);
        if (!Fonts().erase(f)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete f;
    return TRUE;
}

extern "C" int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
    std::lock_guard lock(g_mutex);
    auto* f = static_cast<Font*>(h);
    if (!Fonts().count(f)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (pv == nullptr) {
        return static_cast<int>(sizeof(LOGFONTW));
    }
    const int n = c < static_cast<int>(sizeof(LOGFONTW)) ? c : static_cast<int>(sizeof(LOGFONTW));
    if (n <= 0) {
        return 0;
    }
    std::memcpy(pv, &f->Description, static_cast<size_t>(n));
    return n;
}
