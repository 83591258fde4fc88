// zephra-monitor: the status monitor application of the Zephra driver. It
// watches one printer (the default one unless named), owns a top-level
// window of class "Tovalen Monitor Status" titled with the printer's port
// name exactly as stored, and answers the registered message
// "Tovalen_Q7_Monitor_Message" (first parameter 1: show its window, 0: hide
// it). While shown it reports the printer's state as the spooler knows it
// (the last jobs: waiting, delivered, kept or failed and why; the port and
// whether it answers), in its window and on standard output, and renews
// the report every two seconds. It runs until it is stopped (SIGINT or
// SIGTERM) and removes its window on the way out.
//
//   zephra-monitor [--root DIR] [--web [--open]] [PRINTER]
//
// With --web its window is shown in a browser (the address is printed).
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/spooler/job_history.h"
#include "platform/spooler/port.h"
#include "platform/spooler/store.h"
#include "platform/user/web/session.h"
#include "win_user.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace zephra;

// Watches one printer through a window that starts hidden and is driven entirely by messages and
// two timers. main settles the printer, registers the message and the window class, creates the
// window and runs the loop; MonitorProc then shows or hides the window. While it is visible,
// Refresh has Report build the text from the store and from PortState's probe, and passes it on
// when it differs from g_report. Signals only set g_stop, which the stop timer polls, so the
// window is destroyed from the message loop and not from a handler.
constexpr WCHAR kClass[] = u"Tovalen Monitor Status";
constexpr WCHAR kMessageName[] = u"Tovalen_Q7_Monitor_Message";
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT_PTR kStopTimer = 2;
constexpr int kReportId = 100;

// Written by the signal handler and read by the stop timer, hence atomic.
std::atomic<bool> g_stop{false};
std::string g_printer;
// The text last put out, kept so that a timer tick with nothing new stays silent.
std::string g_report;
// The number is assigned at run time, so MonitorProc compares it with an if and not as a case
// label.
UINT g_message = 0;

void OnSignal(int) {
    g_stop = true;
}

// Whether the port takes a connection (a raw TCP printer) or a file (a
// path whose folder can be written).
std::string PortState(const std::string& port) {
    if (port.empty()) {
        return "no port: jobs are kept in the spool folder";
    }
    std::string error;
    const auto address = spooler::ParseSocketPort(port, &error);
    // No address and an error means a malformed socket port; no address and no error means the
    // port is a file path.
    if (!address) {
        if (!error.empty()) {
            return "not a usable port: " + error;
        }
        // A file port answers when its folder can be written, or made.
        fs::path dir = fs::path(port).parent_path();
        std::error_code ec;
        // Climbs to the nearest folder that exists: for /srv/cards/out/job.prn with only /srv
        // present it tries out, then cards, and stops at /srv. The comparison with parent_path
        // ends the climb at the root, which is its own parent. With ec passed, an unreadable
        // folder counts as absent instead of throwing.
        while (!dir.empty() && !fs::exists(dir, ec) && dir != dir.parent_path()) {
            dir = dir.parent_path();
        }
        // A bare file name has an empty parent path, which stands for the current folder.
        const std::string shown = dir.empty() ? std::string(".") : dir.string();
        if (access(shown.c_str(), W_OK) == 0) {
            return "answers (a file)";
        }
        return "does not answer: " + shown + ": " + std::string(std::strerror(errno));
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(address->Port);
    if (getaddrinfo(address->Host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        return "does not answer: the host " + address->Host + " is unknown";
    }
    std::string state = "does not answer";
    for (addrinfo* a = found; a; a = a->ai_next) {
        // Non-blocking, so that connect returns at once and the poll below sets the limit: this
        // runs inside the window procedure, and a silent host would otherwise hold up the message
        // loop.
        const int fd = socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int soError = 0;
            socklen_t len = sizeof soError;
            // A socket also turns writable when its connection fails, so SO_ERROR has to tell the
            // two apart. On a timeout getsockopt is skipped, soError stays 0 and the state carries
            // no reason; a refused connection adds its error text.
            if (poll(&p, 1, 500) == 1 &&
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) {
                state = "answers";
            } else {
                state = "does not answer" +
                        (soError ? ": " + std::string(std::strerror(soError)) : std::string());
            }
        }
        close(fd);
        // The first address that answers settles it; after a failure the next one is tried, and
        // its result may replace the text.
        if (state == "answers") {
            break;
        }
    }
    freeaddrinfo(found);
    return state;
}

std::string Report() {
    spooler::Store* store = spooler::Store::Shared();
    if (store == nullptr) {
        return "the spooler's store cannot be opened\n";
    }
    // Looked up afresh for each report, so a changed port shows up and a deleted printer becomes a
    // line of text, not an end of the program.
    const auto printer = store->GetPrinter(g_printer);
    if (!printer) {
        return "printer \"" + g_printer + "\" no longer exists\n";
    }
    std::string r = "printer \"" + printer->Name + "\"\nport \"" + printer->Port +
                    "\": " + PortState(printer->Port) + "\n";
    const auto jobs = spooler::RecentJobs(*store, printer->Name, 5);
    if (jobs.empty()) {
        r += "no jobs\n";
    }
    for (const auto& j : jobs) {
        r += "job " + std::to_string(j.Id) +
             (j.Document.empty() ? std::string() : " \"" + j.Document + "\"") + ": " + j.State;
        if (j.State == "delivered" || j.State == "kept") {
            r += ", " + std::to_string(j.Bytes) + " bytes";
        } else if (j.State == "failed") {
            r += ": " + j.Message;
        }
        r += "\n";
    }
    return r;
}

void Say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// Showing the window passes always as true, so each show message prints a report even if nothing
// changed; the timer passes false.
void Refresh(HWND hwnd, bool always) {
    const std::string r = Report();
    if (!always && r == g_report) {
        return;
    }
    g_report = r;
    SetDlgItemTextW(hwnd, kReportId, base::ToUtf16(r).c_str());
    Say(r);
}

LRESULT CALLBACK MonitorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Until registration g_message is 0, which is also the value of WM_NULL, hence the first test.
    if (g_message != 0 && msg == g_message) {
        if (wParam == 1) {
            ShowWindow(hwnd, SW_SHOW);
            Say("shown\n");
            Refresh(hwnd, true);
            // A second show message reuses the same timer id, which replaces the running timer
            // instead of adding another.
            SetTimer(hwnd, kRefreshTimer, 2000, nullptr);
        } else if (wParam == 0) {
            KillTimer(hwnd, kRefreshTimer);
            ShowWindow(hwnd, SW_HIDE);
            Say("hidden\n");
        }
        return 0;
    }
    switch (msg) {
    case WM_CREATE:
        // Made during WM_CREATE so that the control exists before Refresh addresses it by
        // kReportId. SS_NOPREFIX keeps an ampersand in a document name as it is.
        CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 8, 8, 464,
                        300, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kReportId)),
                        nullptr, nullptr);
        return 0;
    case WM_TIMER:
        if (wParam == kStopTimer && g_stop) {
            DestroyWindow(hwnd);
        } else if (wParam == kRefreshTimer && IsWindowVisible(hwnd)) {
            Refresh(hwnd, false);
        }
        return 0;
    case WM_CLOSE:
        // The close button hides the monitor; it keeps watching.
        KillTimer(hwnd, kRefreshTimer);
        ShowWindow(hwnd, SW_HIDE);
        Say("hidden\n");
        // Returning here keeps WM_CLOSE from DefWindowProcW, which would destroy the window and so
        // end the loop.
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string root;
    bool web = false;
    bool openBrowser = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--root" && i + 1 < argc) {
            root = argv[++i];
        } else if (a == "--web") {
            web = true;
        } else if (a == "--open") {
            openBrowser = true;
        } else if (a == "--help" || a == "-h") {
            std::printf("usage: zephra-monitor [--root DIR] [--web [--open]] [PRINTER]\n");
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "zephra-monitor: unknown option %s\n", a.c_str());
            return 2;
        } else if (g_printer.empty()) {
            g_printer = a;
        } else {
            std::fprintf(stderr, "zephra-monitor: one printer only\n");
            return 2;
        }
    }
    if (!root.empty()) {
        // Has to come before the first Store::Shared call, which opens the store under this root.
        base::SetInstallRoot(root);
    }
    spooler::Store* store = spooler::Store::Shared();
    if (store == nullptr) {
        std::fprintf(stderr, "zephra-monitor: the spooler's store under %s cannot be opened\n",
                     base::InstallRoot().c_str());
        return 1;
    }
    if (g_printer.empty()) {
        const auto def = store->DefaultPrinter();
        if (!def) {
            std::fprintf(stderr, "zephra-monitor: there is no default printer\n");
            return 1;
        }
        g_printer = *def;
    }
    const auto printer = store->GetPrinter(g_printer);
    if (!printer) {
        std::fprintf(stderr, "zephra-monitor: there is no printer \"%s\"\n", g_printer.c_str());
        return 1;
    }
    g_message = RegisterWindowMessageW(kMessageName);
    if (g_message == 0) {
        std::fprintf(stderr, "zephra-monitor: the message cannot be registered under %s\n",
                     base::InstallRoot().c_str());
        return 1;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = MonitorProc;
    wc.lpszClassName = kClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
    if (!RegisterClassW(&wc)) {
        std::fprintf(stderr, "zephra-monitor: the window class cannot be registered\n");
        return 1;
    }
    const std::u16string title = base::ToUtf16(printer->Port);
    // Without WS_VISIBLE the window stays hidden until the registered message arrives with 1. The
    // title is the port as read here and is not renewed later.
    HWND hwnd = CreateWindowExW(0, kClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 480, 320, nullptr, nullptr, nullptr, nullptr);
    if (hwnd == nullptr) {
        std::fprintf(stderr, "zephra-monitor: the window cannot be created\n");
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Wakes the loop ten times a second, since a signal that merely sets g_stop would not make
    // GetMessageW return.
    SetTimer(hwnd, kStopTimer, 100, nullptr);
    Say("watching printer \"" + printer->Name + "\" on port \"" + printer->Port + "\"\n");
    const auto loop = [] {
        MSG m;
        // Ends on WM_QUIT, which gives 0, and on an error, which gives -1.
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            DispatchMessageW(&m);
        }
        return 0;
    };
    if (web) {
        std::fflush(stdout);
        user::web::SessionOptions options;
        options.open = openBrowser;
        if (user::web::RunInBrowser(loop, options, std::cout, std::cerr) < 0) {
            return 1;
        }
    } else {
        loop();
    }
    Say("stopped\n");
    return 0;
}
