// The --web form of a settings session.
#include "platform/user/web/session.h"

#include "platform/user/host.h"
#include "platform/user/web/source.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace zephra::user::web {

namespace {

// The address goes to xdg-open as an argument, never through a shell.
void OpenInBrowser(const std::string& address, std::ostream& err) {
    const char* argv[] = {"xdg-open", address.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0) {
        err << "zephra: cannot start xdg-open; open the address yourself\n";
        return;
    }
    // xdg-open hands over to the browser and returns; do not leave a zombie.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
}

} // namespace

int RunInBrowser(const std::function<int()>& session, const SessionOptions& options,
                 std::ostream& out, std::ostream& err) {
    HostWindowSource source;
    FrontOptions front_options;
    front_options.port = options.port;
    std::string error;
    std::unique_ptr<WebFront> front = WebFront::Start(source, front_options, error);
    if (!front) {
        err << "zephra: " << error << "\n";
        return -1;
    }
    out << "Open the settings in a browser: " << front->Address() << std::endl;
    if (options.open) {
        OpenInBrowser(front->Address(), err);
    }
    // A dialog's help command shows our help page in the browser.
    SetHelpHook([&source](HWND, const std::u16string&, UINT, ULONG_PTR) {
        source.NoteHelp();
        return true;
    });
    int result = session();
    SetHelpHook(nullptr);
    source.SetFinished();
    // Give a connected page the moment it needs to hear that the session
    // is over before the server goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    front->Stop();
    return result;
}

} // namespace zephra::user::web
