// Top-level windows seen by other processes of the same installation
// root, and registered messages with one number per name in all of them.
//
// A process that owns a top-level window of a class it registered itself
// listens on a Unix socket of its own (in the abstract namespace, so it
// vanishes with the process, also after kill -9) and lists each such
// window as a file under <root>/run/windows: the socket, the class and the
// title. FindWindowW reads those files, ignores (and removes) the entry of
// a process whose socket no longer answers, and hands out a handle that
// only PostMessageW can use: the message travels over the socket and is
// posted into the owning thread's queue there. Only processes of the same
// user may post.
//
// Registered messages are numbered in <root>/run/messages, one name a line
// under a file lock: 0xC000 + the line's index.
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/user/internal.h"
#include "win_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace zephra::user::detail {

namespace {

struct Wire {
    uint64_t Window;
    uint32_t Message;
    uint32_t Reserved;
    uint64_t WParam;
    int64_t LParam;
};
static_assert(sizeof(Wire) == 32);

fs::path RunDir() {
    return base::InstallRoot() / "run";
}

// One socket serves every root a process uses: the entries under each root
// name it, and it posts to the process's windows by their handles.
struct Listener {
    int Fd = -1;
    std::string Address; // the abstract name without its leading NUL
};

Listener& TheListener() {
    static auto* l = new Listener;
    return *l;
}

sockaddr_un AddressOf(const std::string& name, socklen_t* len) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const size_t n = std::min(name.size(), sizeof(a.sun_path) - 1);
    std::memcpy(a.sun_path + 1, name.data(), n);
    *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

bool SameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

void Serve(int listenFd) {
    for (;;) {
        const int c = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        if (SameUser(c)) {
            Wire w;
            for (;;) {
                size_t got = 0;
                while (got < sizeof w) {
                    const ssize_t n = read(c, reinterpret_cast<char*>(&w) + got, sizeof w - got);
                    if (n <= 0) {
                        break;
                    }
                    got += static_cast<size_t>(n);
                }
                if (got != sizeof w) {
                    break;
                }
                HWND target = reinterpret_cast<HWND>(static_cast<uintptr_t>(w.Window));
                bool ours;
                {
                    Guard g(Lock());
                    Window* win = FindLocked(target);
                    ours = win != nullptr && !win->Remote && win->Parent == nullptr;
                }
                if (ours) {
                    PostMessageW(target, w.Message, static_cast<WPARAM>(w.WParam),
                                 static_cast<LPARAM>(w.LParam));
                }
                const char ack = 1;
                if (write(c, &ack, 1) != 1) {
                    break;
                }
            }
        }
        close(c);
    }
}

// The socket this process listens on, made the first time a window is
// published.
const Listener* ListenLocked() {
    Listener& l = TheListener();
    if (l.Fd >= 0) {
        return &l;
    }
    std::random_device rd;
    char name[96];
    std::snprintf(name, sizeof name, "zephra-windows-%d-%08x", static_cast<int>(getpid()), rd());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    socklen_t len;
    sockaddr_un a = AddressOf(name, &len);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return nullptr;
    }
    l.Fd = fd;
    l.Address = name;
    std::thread(Serve, fd).detach();
    return &l;
}

fs::path EntryPath(const Window* w) {
    return RunDir() / "windows" /
           (std::to_string(getpid()) + "-" +
            std::to_string(reinterpret_cast<uintptr_t>(w->Handle)));
}

std::string Escape(const std::u16string& s) {
    std::string u = base::ToUtf8(s), out;
    for (char c : u) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::u16string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            out.push_back(s[i + 1] == 'n' ? '\n' : s[i + 1]);
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return base::ToUtf16(out);
}

int Connect(const std::string& address) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    socklen_t len;
    sockaddr_un a = AddressOf(address, &len);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool Published(const Window* w) {
    // Windows of classes the program registered itself: those are what
    // other programs look for. The window system's own dialogs are not.
    return w->Parent == nullptr && !w->Remote && w->Cls != nullptr && !w->Cls->System;
}

} // namespace

void PublishLocked(Window* w) {
    if (!Published(w)) {
        return;
    }
    const Listener* l = ListenLocked();
    if (l == nullptr) {
        return;
    }
    std::error_code ec;
    fs::create_directories(RunDir() / "windows", ec);
    if (!w->PublishedAs.empty() && w->PublishedAs != EntryPath(w).string()) {
        fs::remove(w->PublishedAs, ec); // listed under another root before
    }
    const fs::path path = EntryPath(w);
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << l->Address << "\n"
          << reinterpret_cast<uintptr_t>(w->Handle) << "\n"
          << Escape(w->Cls->Name) << "\n"
          << Escape(w->Text) << "\n";
        if (!f) {
            fs::remove(tmp, ec);
            return;
        }
    }
    fs::rename(tmp, path, ec);
    if (!ec) {
        w->PublishedAs = path.string();
    }
}

void WithdrawLocked(Window* w) {
    if (w->PublishedAs.empty()) {
        return;
    }
    std::error_code ec;
    fs::remove(w->PublishedAs, ec);
    w->PublishedAs.clear();
}

HWND FindRemote(LPCWSTR className, LPCWSTR title) {
    const std::u16string cls = className && !IS_INTRESOURCE(className) ? FromWide(className) : u"";
    std::error_code ec;
    const std::string mine = std::to_string(getpid()) + "-";
    for (const auto& e : fs::directory_iterator(RunDir() / "windows", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(mine, 0) == 0 || name.find(".tmp") != std::string::npos) {
            continue;
        }
        std::ifstream f(e.path(), std::ios::binary);
        std::string address, id, c, t;
        if (!std::getline(f, address) || !std::getline(f, id) || !std::getline(f, c) ||
            !std::getline(f, t)) {
            continue;
        }
        if ((!cls.empty() && !SameText(Unescape(c), cls)) ||
            (title != nullptr && Unescape(t) != FromWide(title))) {
            continue;
        }
        const int fd = Connect(address);
        if (fd < 0) {
            // Its process is gone: the entry goes too.
            fs::remove(e.path(), ec);
            continue;
        }
        close(fd);
        Guard g(Lock());
        const uint64_t rid = std::strtoull(id.c_str(), nullptr, 10);
        for (Window* w : WindowsLocked()) {
            if (w->Remote && w->RemoteAddress == address && w->RemoteId == rid) {
                return w->Handle;
            }
        }
        auto* proxy = new Window;
        proxy->RemoteAddress = address;
        proxy->RemoteId = rid;
        proxy->Text = Unescape(t);
        return AddRemoteLocked(proxy);
    }
    return nullptr;
}

bool PostRemote(Window* proxy, UINT msg, WPARAM wParam, LPARAM lParam) {
    const std::string address = proxy->RemoteAddress;
    const Wire w{proxy->RemoteId, msg, 0, static_cast<uint64_t>(wParam),
                 static_cast<int64_t>(lParam)};
    // The lock is not needed for the socket, and the other side may be
    // this process's listener.
    Lock().unlock();
    const int fd = Connect(address);
    bool ok = false;
    if (fd >= 0) {
        char ack = 0;
        ok = write(fd, &w, sizeof w) == static_cast<ssize_t>(sizeof w) && read(fd, &ack, 1) == 1;
        close(fd);
    }
    Lock().lock();
    if (!ok) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return ok;
}

} // namespace zephra::user::detail

using namespace zephra::user::detail;

extern "C" HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    {
        Guard g(Lock());
        Class* c = lpClassName ? FindClassLocked(lpClassName, nullptr) : nullptr;
        const std::u16string cls =
            lpClassName && !IS_INTRESOURCE(lpClassName) ? FromWide(lpClassName) : std::u16string();
        for (Window* w : TopLevelsLocked()) {
            if (w->Remote || w->Destroying) {
                continue;
            }
            if (lpClassName != nullptr && w->Cls != c && !SameText(w->Cls->Name, cls)) {
                continue;
            }
            if (lpWindowName != nullptr && w->Text != FromWide(lpWindowName)) {
                continue;
            }
            return w->Handle;
        }
    }
    return FindRemote(lpClassName, lpWindowName);
}

extern "C" UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString) {
    const std::u16string name = Lower(FromWide(lpString));
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static std::mutex m;
    static std::map<std::pair<std::string, std::u16string>, UINT> known;
    const std::string root = zephra::base::InstallRoot().string();
    std::lock_guard<std::mutex> l(m);
    auto it = known.find({root, name});
    if (it != known.end()) {
        return it->second;
    }
    std::error_code ec;
    fs::create_directories(RunDir(), ec);
    const std::string path = (RunDir() / "messages").string();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    UINT number = 0;
    if (flock(fd, LOCK_EX) == 0) {
        std::string all;
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            all.append(buf, static_cast<size_t>(n));
        }
        std::istringstream lines(all);
        std::string line;
        const std::string want = zephra::base::ToUtf8(name);
        UINT index = 0;
        bool found = false;
        while (std::getline(lines, line)) {
            if (line == want) {
                found = true;
                break;
            }
            ++index;
        }
        if (!found && index < 0x4000 && want.find('\n') == std::string::npos) {
            const std::string add = (all.empty() || all.back() == '\n' ? "" : "\n") + want + "\n";
            found = write(fd, add.data(), add.size()) == static_cast<ssize_t>(add.size());
        }
        if (found) {
            number = 0xC000 + index;
        }
        flock(fd, LOCK_UN);
    }
    close(fd);
    if (number == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    known[{root, name}] = number;
    return number;
}
