/*
 * Runs a modal dialog on its own thread while the test thread plays the user: it finds the window
 * that takes input, performs text actions on it and reads back its controls or pixels. The fixture
 * around it carries a device mode record from one dialog to the next: Open hands record_ to the
 * dialog host and starts the session, and Finish joins the thread and then copies the edited
 * settings back into record_. Field checks therefore see a dialog's edits only after Finish, and
 * Finish returns only once some action has ended the dialog.
 */
#include "tests/ui/settings/dialogs/dialog_harness.h"

#include "platform/base/text.h"
#include "win_kernel.h"

#include <chrono>
#include <cstring>
#include <sstream>

namespace zephra::test {

namespace {

constexpr int kTimeoutMs = 10000;
constexpr char16_t kModulePath[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zephr7ui.dll";

// Depth-first search below info; info itself is not tested. The first match in that order wins,
// and found is left untouched when there is none.
bool FindInTree(const user::WindowInfo& info, int id, user::WindowInfo* found) {
    for (const user::WindowInfo& child : info.Children) {
        if (child.Id == id) {
            *found = child;
            return true;
        }
        if (FindInTree(child, id, found)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines are dropped, so an empty action text gives an empty list and Do performs
        // nothing.
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

ModalDialog::ModalDialog(HINSTANCE instance, WORD templateId, DLGPROC proc, LPARAM param) {
    std::atomic<DWORD> id{0};
    thread_ = std::thread([this, instance, templateId, proc, param, &id] {
        // Zero means "not started yet" to the constructor's wait loop, which works because no
        // Windows thread has the id 0.
        id = GetCurrentThreadId();
        result_ = DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId), nullptr, proc, param);
        ended_ = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (id == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // Must be set before WaitForWindow, because Active picks out the dialog's windows by this
    // thread id.
    threadId_ = id;
    EXPECT_TRUE(WaitForWindow()) << "the dialog did not open";
}

ModalDialog::~ModalDialog() {
    // A session a test left open is cancelled window by window (the
    // encoder dialog has no Cancel: its close button ends it).
    for (int i = 0; i < 16 && !ended_; ++i) {
        if (HWND w = Active()) {
            if (i % 2 == 0) {
                user::Escape(w);
            } else {
                // Alternating with Escape gets past a window that ignores one of the two. Nested
                // windows go innermost first, as Active is asked again each round.
                user::Close(w);
            }
            user::WaitThreadIdle(threadId_, kTimeoutMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (!joined_ && thread_.joinable()) {
        // Destroying a std::thread that is still joinable would terminate the whole test program.
        thread_.join();
    }
}

HWND ModalDialog::Active() const {
    if (ended_) {
        return nullptr;
    }
    for (HWND w : user::TopLevelWindows()) {
        // A modal child disables its owner, so of the thread's top-level windows the enabled one
        // is the innermost.
        if (GetWindowThreadProcessId(w, nullptr) == threadId_ && IsWindowEnabled(w)) {
            return w;
        }
    }
    return nullptr;
}

bool ModalDialog::WaitForWindow() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ended_) {
            // A dialog that could not be created, or that closed at once, also stops the wait;
            // otherwise the caller would sit here until the deadline.
            return true;
        }
        if (HWND w = Active()) {
            return user::WaitIdle(w, kTimeoutMs);
        }
        user::WaitForChange(user::ChangeCount(), 50);
    }
    return false;
}

void ModalDialog::Do(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // Looked up anew for each line, since the previous one may have opened or closed a nested
        // dialog: after "click 1200" opens one, "type 1043 100" goes to that dialog.
        HWND window = Active();
        // A failed ASSERT leaves Do only: the remaining lines are skipped, but the calling test
        // carries on.
        ASSERT_NE(window, nullptr) << "no window is open for: " << line;
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        bool done = false;
        if (verb == "close") {
            done = user::Close(window);
        } else if (verb == "ok" || verb == "cancel") {
            done = user::Click(user::FindControl(window, verb == "ok" ? IDOK : IDCANCEL));
        } else {
            int id = 0;
            in >> id;
            HWND control = user::FindControl(window, id);
            ASSERT_NE(control, nullptr) << "no control " << id << " in the active window";
            if (verb == "click") {
                done = user::Click(control);
            } else if (verb == "type") {
                std::string text;
                // Skips the blanks after the id and takes the rest of the line, so the typed text
                // may itself contain spaces.
                std::getline(in >> std::ws, text);
                done = user::Type(control, base::ToUtf16(text));
            } else if (verb == "leave") {
                done = user::Leave(control);
            } else if (verb == "clear") {
                // The key goes to the focus, which the click gives the edit.
                done = user::Type(control, u"") && user::WaitThreadIdle(threadId_, kTimeoutMs) &&
                       user::Key(control, VK_DELETE);
            } else if (verb == "slide" || verb == "spin") {
                int pos = 0;
                in >> pos;
                done = verb == "slide" ? user::Slide(control, pos) : user::Spin(control, pos);
            } else {
                FAIL() << "unknown action: " << line;
            }
        }
        ASSERT_TRUE(done) << "could not: " << line;
        user::WaitThreadIdle(threadId_, kTimeoutMs);
    }
}

user::WindowInfo ModalDialog::Control(int id) const {
    user::WindowInfo tree;
    user::WindowInfo found;
    HWND w = Active();
    if (w != nullptr && user::Describe(w, &tree)) {
        // With no match the default WindowInfo is returned; ExpectStates notices this by comparing
        // the Id.
        FindInTree(tree, id, &found);
    }
    return found;
}

void ModalDialog::ExpectStates(const std::string& words) const {
    std::istringstream in(words);
    std::string word;
    // Words are split at white space, so an expected text cannot contain a space. In
    // "1022:text=${" the first colon separates id 1022 from the state "text=${".
    while (in >> word) {
        SCOPED_TRACE(word);
        const size_t colon = word.find(':');
        ASSERT_NE(colon, std::string::npos);
        const int id = std::stoi(word.substr(0, colon));
        const std::string state = word.substr(colon + 1);
        const user::WindowInfo c = Control(id);
        ASSERT_EQ(c.Id, id) << "no control " << id;
        if (state == "checked" || state == "unchecked") {
            EXPECT_EQ(c.Checked, state == "checked" ? BST_CHECKED : BST_UNCHECKED);
        } else if (state == "enabled" || state == "disabled") {
            EXPECT_EQ(c.Enabled, state == "enabled");
        } else if (state.rfind("text=", 0) == 0) {
            EXPECT_EQ(c.Text, state.substr(5));
        } else if (state.rfind("value=", 0) == 0) {
            EXPECT_TRUE(c.HasValue);
            EXPECT_EQ(c.Value, std::stoi(state.substr(6)));
        } else {
            ADD_FAILURE() << "unknown state word";
        }
    }
}

user::Image ModalDialog::ClientImage() const {
    HWND w = Active();
    user::WindowInfo info;
    user::Image whole;
    user::Image client;
    if (w == nullptr || !user::Describe(w, &info) || !user::Capture(w, &whole)) {
        return client;
    }
    RECT r{};
    GetClientRect(w, &r);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    // The capture covers the whole window, so the client area starts at an offset in it: a window
    // at screen x 100 whose client origin is at 108 gives dx = 8.
    const int dx = origin.x - info.ScreenRect.left;
    const int dy = origin.y - info.ScreenRect.top;
    // A client rectangle starts at (0, 0), so its right and bottom are the size.
    client.Width = r.right;
    client.Height = r.bottom;
    // Three bytes per pixel; pixels the capture does not reach stay 0, and the loop bounds keep
    // reads inside it.
    client.Bgr.assign(static_cast<size_t>(client.Width) * client.Height * 3, 0);
    for (int y = 0; y < client.Height && dy + y < whole.Height; ++y) {
        for (int x = 0; x < client.Width && dx + x < whole.Width; ++x) {
            const uint8_t* from =
                &whole.Bgr[(static_cast<size_t>(dy + y) * whole.Width + dx + x) * 3];
            std::memcpy(&client.Bgr[(static_cast<size_t>(y) * client.Width + x) * 3], from, 3);
        }
    }
    return client;
}

INT_PTR ModalDialog::Finish() {
    if (!joined_ && thread_.joinable()) {
        thread_.join();
        // Lets a second call, or the destructor, skip the join; the result stays readable.
        joined_ = true;
    }
    return result_;
}

void DialogTest::SetUp() {
    root_.InstallPrinter("Zephra");
    module_ = LoadLibraryW(kModulePath);
    ASSERT_NE(module_, nullptr) << "error " << GetLastError();
    record_ = DefaultDevmode();
}

void DialogTest::TearDown() {
    // The dialog must end before the module is freed, because its procedure is code in that
    // module.
    dialog_.reset();
    tools::CloseDialogHost(&host_);
    // TearDown also runs after SetUp has failed, when the module may not have loaded.
    if (module_ != nullptr) {
        FreeLibrary(module_);
    }
}

DLGPROC DialogTest::Proc(const char* name) const {
    return reinterpret_cast<DLGPROC>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
}

void DialogTest::Set(const std::vector<std::string>& assignments) {
    for (const std::string& a : assignments) {
        std::string error;
        ASSERT_TRUE(tools::SetDevmodeField(record_, a, &error)) << error;
    }
}

ModalDialog& DialogTest::Open(const char* name) {
    const tools::HostedDialog* d = tools::FindHostedDialog(name);
    EXPECT_NE(d, nullptr) << name;
    // The previous session still works on host_, so it is ended before the host is closed and
    // refilled.
    dialog_.reset();
    tools::CloseDialogHost(&host_);
    tools::OpenDialogHost(&host_, record_, module_, nullptr);
    dialog_ =
        std::make_unique<ModalDialog>(module_, d->Template, Proc(d->Procedure), d->Param(host_));
    return *dialog_;
}

INT_PTR DialogTest::Finish() {
    // Joining first ensures the dialog thread no longer changes the settings while they are
    // stored.
    const INT_PTR result = dialog_->Finish();
    tools::StoreDialogSettings(&host_);
    record_ = host_.Record;
    return result;
}

std::string DialogTest::Field(const std::string& name) const {
    const std::string shown = tools::ShowDevmode(record_);
    const std::string key = name + " = ";
    const size_t at = shown.find(key);
    // The match must start a line: a search for "Left" that hits "CoatArea1.Left = " is refused
    // because a dot precedes it. The returned marker then fails the comparison and names the
    // field.
    if (at == std::string::npos || (at != 0 && shown[at - 1] != '\n')) {
        return "<no field " + name + ">";
    }
    const size_t end = shown.find('\n', at);
    // On a last line without a newline, end is npos; the count is then huge and substr stops at
    // the end of the text.
    return shown.substr(at + key.size(), end - at - key.size());
}

void DialogTest::ExpectFields(const std::string& words) const {
    std::istringstream in(words);
    std::string word;
    while (in >> word) {
        // Splits at the first equals sign, so the value may contain others. Text values are
        // written with their quotes, as in MacroStart="ab".
        const size_t eq = word.find('=');
        ASSERT_NE(eq, std::string::npos) << word;
        EXPECT_EQ(Field(word.substr(0, eq)), word.substr(eq + 1)) << word.substr(0, eq);
    }
}

} // namespace zephra::test
