// The window trees as the page's JSON, and the page's actions as host-API
// input. Only control kinds are known here, never a dialog.
#include "platform/user/web/source.h"

#include "platform/user/host.h"
#include "platform/user/web/png.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace zephra::user::web {

namespace {

using nlohmann::json;

// Turns described window trees into JSON and PNG surfaces for the browser, and the browser's
// actions back into input calls. Snapshot lists the visible windows and flattens the controls of
// each with AddControls, while Surface sends the pixels painted beneath them with the areas of
// page-drawn controls made transparent. Both go through PageKind, so a kind mapped differently
// there changes the JSON and the cut-outs together. Post describes the window afresh for each
// action and carries nothing over from an earlier snapshot. The state kept between calls is
// finished_ and help_, which feed the version the page compares.
std::uint64_t HandleNumber(HWND window) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
}

// The page's kinds are the host API's, with the names the page's elements
// have; container windows (property pages) are flattened into their
// top-level window.
std::string PageKind(const WindowInfo& info) {
    static const std::map<std::string, std::string> kinds = {
        {"button", "push"},       {"default-button", "defpush"},
        {"checkbox", "checkbox"}, {"radio", "radio"},
        {"groupbox", "groupbox"}, {"text", "text"},
        {"icon", "icon"},         {"frame", "frame"},
        {"rect", "frame"},        {"edit", "edit"},
        {"updown", "updown"},     {"trackbar", "trackbar"},
        {"listbox", "list"},      {"combobox", "combo"},
        {"treeview", "tree"},     {"tab", "tabs"},
        {"dialog", "container"},  {"window", "container"},
    };
    // Kinds may share a name (rect and frame both become frame). A kind missing from the table
    // becomes custom, which CutOutControls leaves as painted.
    auto found = kinds.find(info.Kind);
    return found == kinds.end() ? "custom" : found->second;
}

// Returns the first value stored under the name, or an empty string when there is none, so callers
// treat a property that is present but empty as missing.
std::string Property(const WindowInfo& info, const std::string& name) {
    for (const auto& [key, value] : info.Properties) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// A tree view's entries arrive flat with their levels; the page nests them.
// A class that knows more about its entries (an option tree's item ids,
// kinds and values) adds them as properties "item.N.<name>".
json TreeItems(const WindowInfo& info) {
    json root = json::array();
    // Holds the chain from the root to the newest item, one entry per depth. The pointers reach
    // into the JSON tree itself and stay valid because an array grows only after the pointers to
    // its own elements have been cut from the chain.
    std::vector<json*> parents;
    for (std::size_t i = 0; i < info.Items.size(); ++i) {
        const ItemInfo& entry = info.Items[i];
        std::string prefix = "item." + std::to_string(i) + ".";
        // These defaults stand unless a property overrides them, so a plain tree view gives
        // enabled, shown header entries numbered by position.
        json item = {{"item", static_cast<long>(i)},
                     {"text", entry.Text},
                     {"level", entry.Level},
                     {"selected", entry.Selected},
                     {"enabled", true},
                     {"hidden", false},
                     {"changed", false},
                     {"kind", "header"},
                     {"children", json::array()}};
        if (std::string id = Property(info, prefix + "id"); !id.empty()) {
            item["item"] = std::strtol(id.c_str(), nullptr, 10);
        }
        if (std::string kind = Property(info, prefix + "kind"); !kind.empty()) {
            item["kind"] = kind;
        }
        for (const char* number : {"value", "min", "max"}) {
            if (std::string v = Property(info, prefix + number); !v.empty()) {
                item[number] = std::strtol(v.c_str(), nullptr, 10);
            }
        }
        for (const char* flag : {"enabled", "hidden", "changed"}) {
            if (std::string v = Property(info, prefix + flag); !v.empty()) {
                // Other non-empty text than these two words sets the flag to false, which is how
                // enabled, true by default, is switched off.
                item[flag] = v == "1" || v == "true";
            }
        }
        if (std::string options = Property(info, prefix + "options"); !options.empty()) {
            json list = json::array();
            std::size_t start = 0;
            // For "a\nb" the loop takes "a", moves start to 2, takes "b" and ends with start at 4.
            // Because start may equal the size, a trailing newline adds an empty last option.
            while (start <= options.size()) {
                std::size_t end = options.find('\n', start);
                if (end == std::string::npos) {
                    end = options.size();
                }
                list.push_back(options.substr(start, end - start));
                start = end + 1;
            }
            item["options"] = list;
        }
        // For levels 0, 1, 1, 0 the chain is cut to 0, 1, 1 and 0 entries before the insertions,
        // so the two middle items become children of the first. A level deeper than the chain is
        // held to its length, so an entry that skips a level hangs under the item before it.
        parents.resize(std::min<std::size_t>(parents.size(), entry.Level));
        json& siblings = parents.empty() ? root : (*parents.back())["children"];
        siblings.push_back(std::move(item));
        // The address is taken after the insertion, because the item was moved into the array and
        // the local object no longer holds it.
        parents.push_back(&siblings.back());
    }
    return root;
}

// Appends the controls below parent to one flat list. The offsets add up the positions of the
// ancestors, and a hidden or disabled ancestor makes everything beneath it hidden or disabled too.
void AddControls(const WindowInfo& parent, int dx, int dy, bool visible, bool enabled, json& out) {
    for (const WindowInfo& child : parent.Children) {
        int x = dx + child.Rect.left;
        int y = dy + child.Rect.top;
        bool shown = visible && child.Visible;
        bool usable = enabled && child.Enabled;
        std::string kind = PageKind(child);
        if (kind == "container") {
            // A page inside a sheet: its controls belong to the top-level
            // window, where they are drawn and addressed.
            AddControls(child, x, y, shown, usable, out);
            continue;
        }
        json c = {{"hwnd", HandleNumber(child.Handle)},
                  {"id", child.Id},
                  {"kind", kind},
                  {"class", child.Class},
                  {"style", child.Style},
                  {"text", child.Text},
                  {"x", x},
                  {"y", y},
                  {"width", child.Rect.right - child.Rect.left},
                  {"height", child.Rect.bottom - child.Rect.top},
                  {"enabled", usable},
                  {"visible", shown},
                  {"focus", child.Focused}};
        // A negative value marks a control without a check state, and the page then gets no
        // "checked" key at all.
        if (child.Checked >= 0) {
            c["checked"] = child.Checked;
        }
        // The property holds the item id plus one, so that id 0 is stored as 1 and can be told
        // from a missing property, which reads as null.
        if (HANDLE tag = GetPropW(child.Handle, kItemIdProperty); tag != nullptr) {
            c["item"] = static_cast<long>(reinterpret_cast<INT_PTR>(tag)) - 1;
        }
        if (kind == "edit") {
            c["number"] = (child.Style & ES_NUMBER) != 0;
        }
        if (child.HasValue) {
            c["value"] = child.Value;
            c["min"] = child.Min;
            c["max"] = child.Max;
        }
        if (kind == "list" || kind == "combo" || kind == "tabs") {
            json items = json::array();
            for (const ItemInfo& entry : child.Items) {
                items.push_back(entry.Text);
            }
            c["items"] = items;
            c["selected"] = child.Selected;
        }
        if (kind == "tree") {
            c["tree"] = TreeItems(child);
        }
        out.push_back(std::move(c));
        // Controls nested in another control follow it in the same list. A tree is the exception:
        // its content goes out as items, and its child windows are not listed.
        if (kind != "tree" && !child.Children.empty()) {
            AddControls(child, x, y, shown, usable, out);
        }
    }
}

// The top-level windows bottom to top: creation order, the active one last.
std::vector<HWND> StackingOrder() {
    std::vector<HWND> windows = TopLevelWindows(false);
    HWND active = ActiveWindow();
    // TopLevelWindows puts the active window first, so it is moved to the end here. Without an
    // active window the null handle is not found and the creation order stands.
    auto found = std::find(windows.begin(), windows.end(), active);
    if (found != windows.end()) {
        windows.erase(found);
        windows.push_back(active);
    }
    return windows;
}

// Compares the handle by value with the visible top-level windows, so a number sent by the page
// must match one of them before it is used; hidden windows do not count.
bool IsTopLevel(HWND window) {
    std::vector<HWND> windows = TopLevelWindows(false);
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// The described control with `id` inside a top-level window, with its
// enabled and visible state as a user sees it (ancestors included).
struct Target {
    const WindowInfo* info = nullptr;
    bool usable = false;
};

void FindTarget(const WindowInfo& parent, int id, bool visible, bool enabled, Target& target) {
    for (const WindowInfo& child : parent.Children) {
        bool shown = visible && child.Visible;
        bool usable = enabled && child.Enabled;
        // Ids can repeat, for example on several pages of a sheet. The first match is kept until a
        // visible one turns up while the kept one is unusable, so a control on the shown page wins
        // over its namesake on a hidden page, and a usable match is never replaced.
        if (child.Id == id && (target.info == nullptr || (shown && !target.usable))) {
            target.info = &child;
            target.usable = shown && usable;
        }
        FindTarget(child, id, shown, usable, target);
    }
}

UINT KeyCode(const std::string& name) {
    if (name == "tab") {
        return VK_TAB;
    }
    if (name == "enter") {
        return VK_RETURN;
    }
    if (name == "escape") {
        return VK_ESCAPE;
    }
    // Zero stands for an unknown name, and Post answers it with status 400.
    return 0;
}

bool ParseInt(const std::string& text, long& out) {
    if (text.empty() || text.size() > 11) {
        return false;
    }
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    // The whole text must be consumed, so "12x" is refused although strtol reads 12 from it.
    return end != nullptr && *end == '\0';
}

InputResult Refused(int status, std::string message) {
    return InputResult{status, std::move(message)};
}

} // namespace

// Adds up the host's change count, the end flag and the help count, so a step in one of them alone
// gives a new number. The page needs only to see that the version differs.
std::uint64_t HostWindowSource::VersionAt(std::uint64_t changes) const {
    return changes + (finished_ ? 1 : 0) + help_;
}

std::uint64_t HostWindowSource::Version() {
    return VersionAt(ChangeCount());
}

std::uint64_t HostWindowSource::WaitForChange(std::uint64_t seen,
                                              std::chrono::milliseconds timeout) {
    // One reading of the counter serves both the comparison and the wait, so the wait starts from
    // the very state that was found unchanged.
    const std::uint64_t changes = ChangeCount();
    if (VersionAt(changes) != seen) {
        return VersionAt(changes);
    }
    // The end of the session and a help request are seen at the next turn
    // of the event stream; the window system's changes wake it at once.
    zephra::user::WaitForChange(changes, static_cast<int>(timeout.count()));
    return Version();
}

std::string HostWindowSource::Snapshot() {
    // Read before the windows are described. A change during the walk then leaves the snapshot
    // with an older number than the current version, and the page's next comparison notices it.
    std::uint64_t version = Version();
    json windows = json::array();
    for (HWND window : StackingOrder()) {
        WindowInfo info;
        if (!Describe(window, &info)) {
            continue;
        }
        RECT outer = info.ScreenRect;
        json w = {{"hwnd", HandleNumber(window)},
                  {"title", info.Text},
                  {"class", info.Class},
                  {"x", outer.left},
                  {"y", outer.top},
                  {"width", outer.right - outer.left},
                  {"height", outer.bottom - outer.top},
                  {"enabled", info.Enabled},
                  {"visible", info.Visible},
                  {"active", info.Active},
                  {"painted", version},
                  {"children", json::array()}};
        RECT client{};
        GetClientRect(window, &client);
        w["client"] = {{"width", client.right - client.left},
                       {"height", client.bottom - client.top}};
        // Starts with true for both states, so the controls do not inherit the window's own flags;
        // the page gets those separately as "enabled" and "visible" of the window.
        AddControls(info, 0, 0, true, true, w["children"]);
        windows.push_back(std::move(w));
    }
    const DWORD face = GetSysColor(COLOR_BTNFACE);
    char faceText[8];
    // The system colour keeps red in its lowest byte, so 0x00C8D0D4 becomes "#d4d0c8". With the
    // terminator that fills the eight characters exactly.
    std::snprintf(faceText, sizeof faceText, "#%02x%02x%02x", face & 0xFF, (face >> 8) & 0xFF,
                  (face >> 16) & 0xFF);
    return json{{"version", version},
                {"finished", finished_.load()},
                {"face", faceText},
                {"help", help_.load()},
                {"windows", windows}}
        .dump();
}

namespace {

// The page draws every control but frames, icons and windows of other
// classes as HTML elements over the window's surface; where the window
// system painted such a control, the surface is left transparent, so the
// page shows what the window's own painting drew and the control once.
void CutOutControls(const WindowInfo& parent, int dx, int dy, bool visible, int width, int height,
                    std::vector<std::uint8_t>& alpha) {
    // Makes a rectangle transparent, with right and bottom exclusive. Clamping to the surface
    // keeps the writes inside the alpha buffer when a control reaches past the client area.
    auto clear = [&](int left, int top, int right, int bottom) {
        left = std::clamp(left, 0, width);
        right = std::clamp(right, 0, width);
        top = std::clamp(top, 0, height);
        bottom = std::clamp(bottom, 0, height);
        for (int y = top; y < bottom; ++y) {
            std::fill(alpha.begin() + static_cast<std::ptrdiff_t>(y) * width + left,
                      alpha.begin() + static_cast<std::ptrdiff_t>(y) * width + right, 0);
        }
    };
    for (const WindowInfo& child : parent.Children) {
        const int left = dx + child.Rect.left;
        const int top = dy + child.Rect.top;
        const int right = dx + child.Rect.right;
        const int bottom = dy + child.Rect.bottom;
        const bool shown = visible && child.Visible;
        const std::string kind = PageKind(child);
        if (kind == "container") {
            CutOutControls(child, left, top, shown, width, height, alpha);
            continue;
        }
        if (!shown || kind == "frame" || kind == "icon" || kind == "custom") {
            continue;
        }
        if (kind == "groupbox") {
            // Its caption band and its edges; inside, the window's own
            // painting (a preview in a group) stays.
            constexpr int kCaption = 16;
            constexpr int kEdge = 3;
            // A group box from (10,10) to (110,90) loses rows 10 to 25 for the caption, rows 87 to
            // 89 at the bottom, and columns 10 to 12 and 107 to 109 at the sides.
            clear(left, top, right, top + kCaption);
            clear(left, bottom - kEdge, right, bottom);
            clear(left, top, left + kEdge, bottom);
            clear(right - kEdge, top, right, bottom);
            continue;
        }
        clear(left, top, right, bottom);
    }
}

} // namespace

bool HostWindowSource::Surface(std::uint64_t window, std::string& png) {
    HWND handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    if (!IsTopLevel(handle)) {
        return false;
    }
    // The page lays its own controls over the client area, so it gets the
    // client part of the window's surface: what its painting drew.
    Image image;
    if (!Capture(handle, &image) || image.Width <= 0 || image.Height <= 0) {
        return false;
    }
    RECT client{};
    GetClientRect(handle, &client);
    POINT origin{0, 0};
    ClientToScreen(handle, &origin);
    RECT outer{};
    GetWindowRect(handle, &outer);
    // The client origin minus the outer corner gives the frame's size, for example 3 and 23 for a
    // dialog frame with a caption. The clamps and minimums keep the cut-out within the captured
    // image.
    int left = std::clamp<int>(origin.x - outer.left, 0, image.Width);
    int top = std::clamp<int>(origin.y - outer.top, 0, image.Height);
    int width = std::min<int>(client.right - client.left, image.Width - left);
    int height = std::min<int>(client.bottom - client.top, image.Height - top);
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Points at the first client pixel, three bytes per pixel. With an image 200 wide and an
    // offset of 3 and 23 that is (23 * 200 + 3) * 3 = 13809 bytes in.
    const std::uint8_t* first =
        image.Bgr.data() + (static_cast<std::size_t>(top) * image.Width + left) * 3;
    WindowInfo info;
    if (!Describe(handle, &info)) {
        return false;
    }
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(width) * height, 255);
    CutOutControls(info, 0, 0, true, width, height, alpha);
    // The row step stays that of the full image, since the client rows are read in place and not
    // copied out.
    return EncodePng(first, alpha.data(), width, height, image.Width * 3, png);
}

InputResult HostWindowSource::Post(const Input& input) {
    HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(input.window));
    if (!IsTopLevel(window)) {
        return Refused(404, "there is no such window");
    }
    WindowInfo info;
    if (!Describe(window, &info)) {
        return Refused(404, "there is no such window");
    }
    // A window disabled by a modal one is refused before any action is looked at, so this also
    // covers close, keys and double clicks, which need no control.
    if (!info.Enabled) {
        return Refused(409, "the window waits for the window in front of it");
    }
    const std::string& action = input.action;
    if (action == "close") {
        return Close(window) ? InputResult{} : Refused(409, "the window cannot be closed now");
    }
    if (action == "key") {
        UINT key = KeyCode(input.value);
        if (key == 0) {
            return Refused(400, "the keys are tab, enter and escape");
        }
        return Key(window, key) ? InputResult{} : Refused(409, "the key was not taken");
    }
    if (action == "dblclick") {
        return DoubleClickAt(window, POINT{static_cast<LONG>(input.x), static_cast<LONG>(input.y)})
                   ? InputResult{}
                   : Refused(409, "nothing is there");
    }

    Target target;
    // The actions above concern the window or a point in it; from here on the action needs a
    // control, and a missing one (404) is told apart from an unusable one (409).
    FindTarget(info, static_cast<int>(input.control), true, true, target);
    if (target.info == nullptr) {
        return Refused(404, "the window has no control " + std::to_string(input.control));
    }
    if (!target.usable) {
        return Refused(409, "control " + std::to_string(input.control) + " is disabled or hidden");
    }
    HWND control = target.info->Handle;
    long number = 0;
    bool numeric = ParseInt(input.value, number);
    bool done = false;
    // Must come before the numeric branch, which also handles "spin" and would refuse "up" and
    // "down" as not being numbers.
    if (action == "spin" && (input.value == "up" || input.value == "down")) {
        // An arrow of an up-down clicked as a user clicks it: the control
        // itself reads its buddy and steps from there.
        RECT r = target.info->Rect;
        LONG height = r.bottom - r.top;
        // Aims at the middle of one half: for a control 20 high, up clicks at y 5 and down at y
        // 15.
        POINT at{(r.right - r.left) / 2, input.value == "up" ? height / 4 : height * 3 / 4};
        return ClickAt(control, at) ? InputResult{} : Refused(409, "the arrow was not taken");
    }
    if (action == "click") {
        done = Click(control);
    } else if (action == "type") {
        if (target.info->Kind != "edit") {
            return Refused(409, "only an edit takes text");
        }
        // The edit is left only when the typing succeeded, and both must succeed for the action to
        // count as done.
        done = Type(control, Utf16(input.value)) && Leave(control);
    } else if (action == "spin" || action == "slide" || action == "select" || action == "tab") {
        if (!numeric) {
            return Refused(400, action + " takes a whole number");
        }
        int value = static_cast<int>(number);
        if (action == "spin") {
            done = Spin(control, value);
        } else if (action == "slide") {
            done = Slide(control, value);
        } else {
            done = Select(control, value);
        }
    } else {
        return Refused(400, "unknown action \"" + action + "\"");
    }
    return done ? InputResult{} : Refused(409, "the control did not take that input");
}

} // namespace zephra::user::web
