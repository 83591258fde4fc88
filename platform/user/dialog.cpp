// The dialog manager: templates (DLGTEMPLATE and DLGTEMPLATEEX, read with
// every length checked, so a damaged template fails the dialog instead of
// being followed), dialog units of the template's font, the dialog window
// and its default procedure, the modal loop with its owner disabled,
// EndDialog, the dialog keyboard (Tab, arrows within a group, Enter for the
// default button, Escape for Cancel) and the dialog item helpers.
#include "platform/base/text.h"
#include "platform/user/internal.h"
#include "win_error.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace zephra::user::detail {

namespace {

// ---------------------------------------------------------------- template reading
struct Reader {
    // Borrowed from the caller: the reader neither copies nor frees the bytes, and Parse copies
    // out whatever has to outlive it.
    const uint8_t* Base;
    size_t Size;
    // Offset from the start of the template. AlignDword rounds this offset, not the memory
    // address, so alignment holds wherever the template lies.
    size_t Pos = 0;
    // Sticky: once set, later reads give 0 and do not advance, so a caller can read a run of
    // fields and test this once at the end.
    bool Bad = false;

    // Checks that n more bytes exist without consuming them. With Size 10 and Pos 9, Need(2) finds
    // 11 > 10, sets Bad and fails.
    bool Need(size_t n) {
        if (Bad || Pos + n > Size) {
            Bad = true;
            return false;
        }
        return true;
    }
    uint16_t Word() {
        if (!Need(2)) {
            return 0;
        }
        // Built from single bytes, low byte first, so the template needs no memory alignment:
        // bytes 34 12 give 0x1234.
        const uint16_t v = static_cast<uint16_t>(Base[Pos] | (Base[Pos + 1] << 8));
        Pos += 2;
        return v;
    }
    uint32_t Dword() {
        // The low word is read in its own statement because the order in which the operands of |
        // are evaluated is not fixed; two Word() calls in one expression could swap the halves.
        const uint32_t lo = Word();
        return lo | (static_cast<uint32_t>(Word()) << 16);
    }
    int16_t Short() { return static_cast<int16_t>(Word()); }
    // Offset 5 becomes 8 and 8 stays 8. The result can lie past the end; the next Need catches
    // that.
    void AlignDword() { Pos = (Pos + 3) & ~static_cast<size_t>(3); }
    // Reads up to and including the terminating zero. When the data runs out first, the part read
    // so far is returned and Bad tells the caller not to use it.
    std::u16string Text() {
        std::u16string s;
        for (;;) {
            const uint16_t c = Word();
            if (Bad || c == 0) {
                return s;
            }
            // Bounds the memory a single text can claim when its terminator is far away.
            if (s.size() > 4096) {
                Bad = true;
                return s;
            }
            s.push_back(static_cast<char16_t>(c));
        }
    }
    // A name or an ordinal: 0x0000 none, 0xFFFF and a number, or a text.
    void NameOrOrdinal(std::u16string* text, int* ordinal) {
        // The first word is only peeked at, because for a text it is already the first character
        // and Text() has to read it again.
        if (!Need(2)) {
            return;
        }
        const uint16_t first = static_cast<uint16_t>(Base[Pos] | (Base[Pos + 1] << 8));
        // With no name, both outputs keep the caller's defaults: an empty text and -1.
        if (first == 0) {
            Pos += 2;
            return;
        }
        if (first == 0xFFFF) {
            Pos += 2;
            *ordinal = Word();
            return;
        }
        *text = Text();
    }
};

// One control as the template describes it, positions still in dialog units. ClassAtom and
// TitleOrdinal stay -1 unless the template gave a number instead of a text.
struct ItemTemplate {
    DWORD Style, ExStyle;
    short X, Y, Cx, Cy;
    DWORD Id;
    std::u16string Class;
    int ClassAtom = -1;
    std::u16string Title;
    int TitleOrdinal = -1;
    // A copy of the item's creation data, handed to the control as its creation parameter. It
    // stays alive as long as the parsed template does, which covers the creation loop.
    std::vector<uint8_t> Data;
};

struct DialogTemplate {
    DWORD Style, ExStyle;
    short X, Y, Cx, Cy;
    std::u16string Menu, Class, Title, Face;
    int MenuOrdinal = -1, ClassOrdinal = -1;
    // The font fields carry meaning only when the style has the font flag; otherwise the template
    // holds no such fields and these defaults stand.
    WORD Points = 0;
    WORD Weight = FW_NORMAL;
    BYTE Italic = 0;
    std::vector<ItemTemplate> Items;
};

// Turns the raw bytes into a DialogTemplate, or nothing if they are damaged. Fields have no tags,
// so each must be read in exact order and width; one skipped or extra read shifts everything
// behind it.
std::optional<DialogTemplate> Parse(const void* data, size_t size) {
    Reader r{static_cast<const uint8_t*>(data), size};
    DialogTemplate t{};
    // The extended layout is known by its first two words, 1 and 0xFFFF. These bytes are read
    // directly rather than through the reader, so the size test has to come first.
    const bool ex =
        size >= 4 && r.Base[0] == 1 && r.Base[1] == 0 && r.Base[2] == 0xFF && r.Base[3] == 0xFF;
    WORD count;
    if (ex) {
        // The comma operator runs left to right, so this steps over exactly 8 bytes. The extended
        // layout then has the extended style before the style, the plain one the other way round.
        r.Word(), r.Word(), r.Dword(); // version, signature, help id
        t.ExStyle = r.Dword();
        t.Style = r.Dword();
    } else {
        t.Style = r.Dword();
        t.ExStyle = r.Dword();
    }
    count = r.Word();
    t.X = r.Short(), t.Y = r.Short(), t.Cx = r.Short(), t.Cy = r.Short();
    r.NameOrOrdinal(&t.Menu, &t.MenuOrdinal);
    r.NameOrOrdinal(&t.Class, &t.ClassOrdinal);
    t.Title = r.Text();
    // The font fields are present only with this flag. Reading them without it would take bytes
    // that belong to the first item.
    if (t.Style & (DS_SETFONT | DS_SHELLFONT)) {
        t.Points = r.Word();
        if (ex) {
            t.Weight = r.Word();
            t.Italic = static_cast<BYTE>(r.Word() & 0xFF); // italic, charset
        }
        t.Face = r.Text();
    }
    // One test covers all header reads because Bad is sticky. It has to precede the loop, since a
    // count from a failed read means nothing.
    if (r.Bad || count > 1024 || t.Cx < 0 || t.Cy < 0) {
        return std::nullopt;
    }
    for (WORD i = 0; i < count; ++i) {
        // Each item starts at a multiple of 4 from the template start, while the texts and data
        // before it can end at any offset.
        r.AlignDword();
        ItemTemplate it{};
        if (ex) {
            r.Dword(); // help id
            it.ExStyle = r.Dword();
            it.Style = r.Dword();
        } else {
            it.Style = r.Dword();
            it.ExStyle = r.Dword();
        }
        it.X = r.Short(), it.Y = r.Short(), it.Cx = r.Short(), it.Cy = r.Short();
        // The id is 32 bits wide in the extended layout and 16 in the plain one; taking the wrong
        // width would misplace the class name that follows.
        it.Id = ex ? r.Dword() : r.Word();
        r.NameOrOrdinal(&it.Class, &it.ClassAtom);
        r.NameOrOrdinal(&it.Title, &it.TitleOrdinal);
        const WORD extra = r.Word();
        // Need proves that all the bytes are there before the copy. If they are not, Data stays
        // empty and Bad makes the test below reject the template.
        if (extra > 0 && r.Need(extra)) {
            it.Data.assign(r.Base + r.Pos, r.Base + r.Pos + extra);
            r.Pos += extra;
        }
        // An item must name its class by text or by number, as there is nothing to create
        // otherwise.
        if (r.Bad || (it.Class.empty() && it.ClassAtom < 0)) {
            return std::nullopt;
        }
        t.Items.push_back(std::move(it));
    }
    return t;
}

// Maps the predefined class numbers to class names. An unknown number gives null, on which
// CreateDialogInternal gives up the whole dialog.
const char16_t* AtomClass(int atom) {
    switch (atom) {
    case DLGITEM_BUTTON:
        return u"Button";
    case DLGITEM_EDIT:
        return u"Edit";
    case DLGITEM_STATIC:
        return u"Static";
    case DLGITEM_LISTBOX:
        return u"ListBox";
    case DLGITEM_SCROLLBAR:
        return u"ScrollBar";
    case DLGITEM_COMBOBOX:
        return u"ComboBox";
    default:
        return nullptr;
    }
}

LONG Mul(LONG v, LONG num, LONG den) {
    // MulDiv: rounded to the nearest.
    const int64_t p = static_cast<int64_t>(v) * num;
    // Halves round away from zero, alike on both sides: Mul(7, 6, 4) is (42 + 2) / 4 = 11 and
    // Mul(-7, 6, 4) is -11. The 64-bit product cannot overflow; den must be positive.
    return static_cast<LONG>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

// The caller holds Lock() and uses the pointer only while holding it. Null means the window is
// gone or has no dialog state, so each caller tests it.
DialogState* StateLocked(HWND hDlg) {
    Window* w = FindLocked(hDlg);
    return w ? w->Dlg.get() : nullptr;
}

// Looks at the control's own style bits only: a tab stop that is hidden or disabled is passed
// over.
bool IsTabStop(HWND h) {
    const LONG s = static_cast<LONG>(GetWindowLongPtrW(h, GWL_STYLE));
    return (s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

HWND FirstTabStop(HWND hDlg) {
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (IsTabStop(c)) {
            return c;
        }
    }
    return nullptr;
}

// Gives a control the focus as the dialog manager does: an edit gets its
// whole text selected.
void FocusControl(HWND hDlg, HWND ctl) {
    // Without a target, both the focus and the remembered control stay as they are.
    if (ctl == nullptr) {
        return;
    }
    SetFocus(ctl);
    // Only a control that says it understands EM_SETSEL is sent it; 0 to -1 selects the whole
    // text.
    if (SendMessageW(ctl, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
        SendMessageW(ctl, EM_SETSEL, 0, -1);
    }
    // The lock is taken only now, after the messages, so that no window procedure is run from here
    // while it is held. The control is remembered for WM_ACTIVATE to restore.
    Guard g(Lock());
    if (DialogState* d = StateLocked(hDlg)) {
        d->SavedFocus = ctl;
    }
}

} // namespace

// Finds a dialog resource and its byte count, which Parse uses as its limit. The size is written
// only when the resource is found, and the returned memory is not the caller's to free.
const DLGTEMPLATE* FindTemplate(HINSTANCE instance, LPCWSTR name, DWORD* size) {
    HRSRC r = FindResourceW(instance, name, MAKEINTRESOURCEW(RT_DIALOG));
    if (r == nullptr) {
        return nullptr;
    }
    *size = SizeofResource(instance, r);
    return static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(instance, r)));
}

// Builds the dialog in a fixed order: parse, font, pixel size, window, dialog state, controls,
// WM_INITDIALOG, then showing if modeless. Null means failure or that the dialog was destroyed
// during WM_INITDIALOG. A modal dialog is returned hidden for RunModal to show.
HWND CreateDialogInternal(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, DWORD size, HWND owner,
                          DLGPROC proc, LPARAM param, bool modal) {
    if (tmpl == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A template handed over in memory has no size of its own; it is read
    // no further than its items reach.
    const std::optional<DialogTemplate> t = Parse(tmpl, size == kSizeUnknown ? 1u << 20 : size);
    if (!t) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    HFONT font = nullptr;
    bool ownsFont = false;
    if (t->Style & DS_SETFONT) {
        LOGFONTW lf{};
        // Points become pixels at 96 per inch: 9 points give 12 and 8 give 10.67, rounded to 11.
        // The minus sign asks for character height instead of cell height.
        lf.lfHeight = -Mul(t->Points, 96, 72);
        lf.lfWeight = t->Weight;
        lf.lfItalic = t->Italic;
        // Keeps the last element free for the terminator, which the zeroed structure already
        // supplies.
        const size_t n = std::min<size_t>(t->Face.size(), LF_FACESIZE - 1);
        std::copy_n(t->Face.begin(), n, lf.lfFaceName);
        font = CreateFontIndirectW(&lf);
        ownsFont = font != nullptr;
    }
    // Reached without a template font or when creating it failed. The default font is shared, so
    // ownsFont stays false and the dialog will not delete it.
    if (font == nullptr) {
        font = DefaultGuiFont();
    }
    LONG bx, by;
    BaseUnitsOf(font, &bx, &by);
    // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base
    // height. With a 6 by 13 base, X = 7 gives 42 / 4 = 10.5, so 11 pixels, and Cy = 14 gives 182
    // / 8 = 22.75, so 23.
    const LONG px = Mul(t->X, bx, 4), py = Mul(t->Y, by, 8);
    const LONG cw = Mul(t->Cx, bx, 4), ch = Mul(t->Cy, by, 8);
    // The window starts hidden even if the template says visible, so the controls and
    // WM_INITDIALOG are done before anything shows. The template's own flag is looked at again at
    // the end.
    DWORD style = t->Style & ~WS_VISIBLE;
    const bool child = (style & WS_CHILD) != 0;
    // The window rectangle around a client area of the template's size.
    RECT frame{0, 0, 0, 0};
    {
        // A temporary Window that is never registered, filled with just enough to ask for the
        // frame thickness before the real window exists. The outer size must be known when the
        // window is created.
        Window probe;
        probe.Style = style;
        probe.ExStyle = t->ExStyle;
        Guard g(Lock());
        probe.Cls = FindClassLocked(WC_DIALOG, nullptr);
        probe.Parent = child ? FindLocked(owner) : nullptr;
        frame = FrameInsetsLocked(&probe);
    }
    LONG x = px, y = py;
    if (!child) {
        // A dialog sits relative to its owner's client area, or centred on
        // it (or on the screen) with DS_CENTER.
        POINT base{0, 0};
        RECT ownerRect{0, 0, kScreenWidth, kScreenHeight};
        if (owner != nullptr) {
            ClientToScreen(owner, &base);
            GetWindowRect(owner, &ownerRect);
        }
        // The frame members are thicknesses, not coordinates, so left and right are added to the
        // client width, and top and bottom to its height.
        const LONG ww = cw + frame.left + frame.right, wh = ch + frame.top + frame.bottom;
        if ((t->Style & DS_CENTER) || owner == nullptr) {
            // For an owner spanning 100 to 500 and a dialog 200 wide this gives (600 - 200) / 2 =
            // 200, leaving 100 on either side.
            x = (ownerRect.left + ownerRect.right - ww) / 2;
            y = (ownerRect.top + ownerRect.bottom - wh) / 2;
            if (owner == nullptr) {
                // A dialog larger than the screen would get a negative origin; this keeps its top
                // left corner and caption on screen.
                x = std::max<LONG>(x, 0), y = std::max<LONG>(y, 0);
            }
        } else {
            x = base.x + px, y = base.y + py;
        }
    }
    LPCWSTR cls = WC_DIALOG;
    std::u16string clsText = t->Class;
    // A class text wins over a class number, and with neither the standard dialog class stays. The
    // local clsText has to live until the window is created, since cls points into it.
    if (!clsText.empty()) {
        cls = clsText.c_str();
    } else if (t->ClassOrdinal > 0) {
        cls = MAKEINTATOM(t->ClassOrdinal);
    }
    // The dialog procedure is stored only after this returns, so it is not there for messages sent
    // during creation. It gets param through WM_INITDIALOG below instead.
    HWND hDlg = CreateWindowExW(t->ExStyle, cls, t->Title.c_str(), style, x, y,
                                cw + frame.left + frame.right, ch + frame.top + frame.bottom, owner,
                                nullptr, instance, nullptr);
    if (hDlg == nullptr) {
        // No window holds the font yet, so it must be deleted here. Once the state below is
        // attached, WM_NCDESTROY does it, which is why later failures only destroy the window.
        if (ownsFont) {
            DeleteObject(font);
        }
        return nullptr;
    }
    {
        Guard g(Lock());
        Window* w = FindLocked(hDlg);
        w->Dlg = std::make_unique<DialogState>();
        w->Dlg->Proc = proc;
        w->Dlg->Font = font;
        w->Dlg->OwnsFont = ownsFont;
        w->Dlg->BaseX = bx;
        w->Dlg->BaseY = by;
        w->Dlg->Modal = modal;
        // The rectangle in dialog units is kept beside the pixel one, for the dialog here and for
        // each control below.
        w->Units = RECT{t->X, t->Y, t->X + t->Cx, t->Y + t->Cy};
        w->HasUnits = true;
        w->Font = font;
        // A template can name a class that reserved too few extra bytes. Growing them gives the
        // message result and procedure slots room; DefDlgProcW checks the same size before it
        // reads them.
        if (w->Extra.size() < static_cast<size_t>(DLGWINDOWEXTRA)) {
            w->Extra.resize(DLGWINDOWEXTRA, 0);
        }
        // DefDlgProcW takes the procedure from these bytes, not from Dlg->Proc. They are raw
        // storage, hence memcpy instead of a typed write.
        std::memcpy(w->Extra.data() + DWLP_DLGPROC, &proc, sizeof proc);
    }
    // 0 stands for no default button, and DM_GETDEFID reports it that way.
    int defId = 0;
    for (const ItemTemplate& it : t->Items) {
        std::u16string cname = it.Class;
        if (it.ClassAtom >= 0) {
            const char16_t* a = AtomClass(it.ClassAtom);
            if (a == nullptr) {
                // Destroying the dialog also removes the controls made so far. The error is set
                // afterwards because the destruction could overwrite it.
                DestroyWindow(hDlg);
                SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
                return nullptr;
            }
            cname = a;
        }
        // An ordinal title (an icon's resource id) reaches the control as
        // the platform passes it: 0xFFFF and the number.
        WCHAR ordinal[3] = {0xFFFF, static_cast<WCHAR>(it.TitleOrdinal), 0};
        LPCWSTR title = it.TitleOrdinal >= 0 ? ordinal : it.Title.c_str();
        // Mapping edges keeps controls that touch in dialog units touching in pixels. With a base
        // width of 6, X = 1 and Cx = 1 map to edges 2 and 3, a width of 1; mapping Cx alone would
        // round 1.5 up to 2 and overlap the neighbour.
        const LONG ix = Mul(it.X, bx, 4), iy = Mul(it.Y, by, 8);
        // The right and bottom edges map as coordinates, as MapDialogRect
        // maps them.
        const LONG iw = Mul(it.X + it.Cx, bx, 4) - ix, ih = Mul(it.Y + it.Cy, by, 8) - iy;
        // The item is forced to be a child whatever its style says. Its id is cut to 16 bits, so
        // -1 is stored as 0xFFFF; GetDlgItem compares low words and still finds it.
        HWND c = CreateWindowExW(it.ExStyle | WS_EX_NOPARENTNOTIFY, cname.c_str(), title,
                                 (it.Style | WS_CHILD) & ~WS_POPUP, ix, iy, iw, ih, hDlg,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(it.Id & 0xFFFF)),
                                 instance, it.Data.empty() ? nullptr : (LPVOID)it.Data.data());
        if (c == nullptr) {
            // With DS_NOFAILCREATE a control that cannot be made is left out and the rest go on;
            // without it one failure takes down the dialog.
            if (!(t->Style & DS_NOFAILCREATE)) {
                // Saved first, since DestroyWindow runs procedures that can change the last error.
                const DWORD err = GetLastError();
                DestroyWindow(hDlg);
                SetLastError(err ? err : ERROR_CANNOT_FIND_WND_CLASS);
                return nullptr;
            }
            continue;
        }
        {
            Guard g(Lock());
            if (Window* cw2 = FindLocked(c)) {
                cw2->Units = RECT{it.X, it.Y, it.X + it.Cx, it.Y + it.Cy};
                cw2->HasUnits = true;
            }
        }
        // The control needs the same font its size was computed from. FALSE skips the redraw.
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The button type is a number in the low style bits, not a flag, so it is masked and
        // compared. Only the first default push button counts.
        if (defId == 0 && cname == u"Button" && (it.Style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            defId = static_cast<int>(it.Id & 0xFFFF);
        }
    }
    {
        Guard g(Lock());
        if (DialogState* d = StateLocked(hDlg)) {
            d->DefId = defId;
        }
    }
    // Worked out before WM_INITDIALOG because the procedure receives it in wParam and may decide
    // to set another focus.
    HWND first = FirstTabStop(hDlg);
    if (SendMessageW(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param)) {
        // TRUE: the dialog manager gives the focus to the first tab stop.
        Guard g(Lock());
        if (DialogState* d = StateLocked(hDlg)) {
            d->SavedFocus = first;
        }
    } else {
        Guard g(Lock());
        if (DialogState* d = StateLocked(hDlg)) {
            Queue* q = QueueOfLocked(CurrentThread(), false);
            // FALSE means the procedure placed the focus itself. It is remembered if it really
            // lies inside this dialog; otherwise the first tab stop is used.
            d->SavedFocus = q && q->Focus && IsChild(hDlg, q->Focus) ? q->Focus : first;
        }
    }
    // The procedure may have destroyed the dialog while handling WM_INITDIALOG, so the handle is
    // tested before it is used again.
    if (!IsWindow(hDlg)) {
        return nullptr;
    }
    // A modal dialog is left to RunModal, which does not show it at all if WM_INITDIALOG already
    // ended it.
    if ((t->Style & WS_VISIBLE) && !modal) {
        ShowWindow(hDlg, SW_SHOWNORMAL);
    }
    return hDlg;
}

// Runs messages until EndDialog sets the flag, the dialog vanishes or the thread is told to quit,
// then destroys the dialog. The owner is passed only if it has to be enabled again. The result is
// 0 when EndDialog was never called.
INT_PTR RunModal(HWND hDlg, HWND owner) {
    bool ended;
    {
        Guard g(Lock());
        DialogState* d = StateLocked(hDlg);
        // A procedure may call EndDialog in WM_INITDIALOG. Such a dialog is never shown, and the
        // loop below stops before its first message.
        ended = d == nullptr || d->Ended;
    }
    if (!ended) {
        ShowWindow(hDlg, SW_SHOWNORMAL);
    }
    MSG msg;
    for (;;) {
        {
            Guard g(Lock());
            // Looked up afresh each round, because a dispatched message can destroy the dialog.
            // The lock is released before GetMessageW, which may wait for a long time.
            DialogState* d = StateLocked(hDlg);
            if (d == nullptr || d->Ended) {
                break;
            }
        }
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // 0 is WM_QUIT and -1 an error; both end the loop, but only a quit is posted again.
        if (got <= 0) {
            if (got == 0) {
                // The loop outside has to see the quit too.
                PostQuitMessage(static_cast<int>(msg.wParam));
            }
            break;
        }
        // Messages for the thread's other windows are refused by IsDialogMessageW and go the
        // ordinary way, so those windows keep working while the dialog is open.
        if (!IsDialogMessageW(hDlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    INT_PTR result = 0;
    {
        Guard g(Lock());
        // Has to be read before DestroyWindow below, as the state belongs to the window.
        if (DialogState* d = StateLocked(hDlg)) {
            result = d->Result;
        }
    }
    // The owner comes back before the dialog goes, so that it is the one
    // activated.
    if (owner != nullptr) {
        EnableWindow(owner, TRUE);
        // Enabling sends messages, so the owner is tested again before it is activated.
        if (IsWindow(owner)) {
            SetActiveWindow(owner);
        }
    }
    if (IsWindow(hDlg)) {
        DestroyWindow(hDlg);
    }
    return result;
}

// Handles what the dialog procedure declined. Messages not listed here fall through to
// DefWindowProcW.
LRESULT DialogDefault(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The dialog asks itself for a background brush, which gives its procedure the chance to
        // choose one; an answer of 0 means the system's button face colour.
        LRESULT brush = SendMessageW(hDlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hDlg));
        RECT c;
        GetClientRect(hDlg, &c);
        FillRect(dc, &c, brush ? reinterpret_cast<HBRUSH>(brush) : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_CLOSE: {
        // Closing a dialog is its Cancel: IDCANCEL, when that button is not
        // greyed.
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        // A dialog without a Cancel button still gets the IDCANCEL command, with a null control
        // handle; only a disabled button blocks it.
        if (cancel != nullptr && !IsWindowEnabled(cancel)) {
            MessageBeep(0);
            return 0;
        }
        // Posted, not sent, so the procedure acts on it after WM_CLOSE handling has returned.
        PostMessageW(hDlg, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_SETFONT: {
        Guard g(Lock());
        if (Window* w = FindLocked(hDlg)) {
            // Only the window's current font changes. Dlg->Font keeps the font made from the
            // template, so WM_NCDESTROY still deletes the right one.
            w->Font = reinterpret_cast<HFONT>(wParam);
        }
        return 0;
    }
    case DM_GETDEFID: {
        Guard g(Lock());
        DialogState* d = StateLocked(hDlg);
        // The low word is the id and the high word the mark that there is one. A plain 0 makes
        // IsDialogMessageW fall back to IDOK.
        return d && d->DefId ? MAKELONG(d->DefId, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
        int old;
        {
            Guard g(Lock());
            DialogState* d = StateLocked(hDlg);
            if (d == nullptr) {
                return FALSE;
            }
            old = d->DefId;
            d->DefId = static_cast<int>(wParam);
        }
        // The old button is reset before the new one is marked. If both ids are the same, the
        // button therefore ends up as the default.
        if (HWND o = GetDlgItem(hDlg, old)) {
            SendMessageW(o, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        }
        if (HWND n = GetDlgItem(hDlg, static_cast<int>(wParam))) {
            SendMessageW(n, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        }
        return TRUE;
    }
    case WM_NEXTDLGCTL: {
        HWND target;
        // A nonzero low word of lParam means wParam is the control itself; otherwise wParam is a
        // direction, nonzero for backwards.
        if (LOWORD(lParam)) {
            target = reinterpret_cast<HWND>(wParam);
        } else {
            target = GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
        }
        FocusControl(hDlg, target);
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != 0) {
            HWND saved;
            {
                Guard g(Lock());
                DialogState* d = StateLocked(hDlg);
                saved = d ? d->SavedFocus : nullptr;
            }
            // While the dialog was inactive the remembered control may have been destroyed or
            // disabled, so the first tab stop takes its place.
            if (saved == nullptr || !IsWindow(saved) || !IsWindowEnabled(saved)) {
                saved = FirstTabStop(hDlg);
            }
            HWND focus = GetFocus();
            // A focus that already lies within the dialog is left alone; moving it would undo a
            // choice made by the procedure or a mouse click.
            if (saved != nullptr && focus != saved && !IsChild(hDlg, focus)) {
                FocusControl(hDlg, saved);
            }
        } else {
            // On deactivation the control with the focus is remembered for the next activation,
            // but only if it belongs to this dialog.
            HWND focus = GetFocus();
            if (focus && IsChild(hDlg, focus)) {
                Guard g(Lock());
                if (DialogState* d = StateLocked(hDlg)) {
                    d->SavedFocus = focus;
                }
            }
        }
        return 0;
    case WM_NCDESTROY: {
        HFONT font = nullptr;
        {
            Guard g(Lock());
            // The ownership flag is cleared under the lock and the font deleted outside it, so the
            // font is deleted once at most. WM_NCDESTROY comes after the child windows are gone,
            // when no control uses it any more.
            if (Window* w = FindLocked(hDlg); w && w->Dlg && w->Dlg->OwnsFont) {
                font = w->Dlg->Font;
                w->Dlg->OwnsFont = false;
            }
        }
        if (font) {
            DeleteObject(font);
        }
        return 0;
    }
    default:
        return DefWindowProcW(hDlg, msg, wParam, lParam);
    }
}

// The dialog class's procedure: the dialog procedure first; what it does
// not handle gets the default handling.
LRESULT CALLBACK DialogClassProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefDlgProcW(hDlg, msg, wParam, lParam);
}

} // namespace zephra::user::detail

using namespace zephra::user::detail;

// Offers each message to the dialog procedure and falls back to DialogDefault when that returns 0.
// A nonzero return means only "handled"; the real result lies in DWLP_MSGRESULT, except for the
// messages listed below.
extern "C" LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    DLGPROC proc = nullptr;
    {
        Guard g(Lock());
        // A window with too few extra bytes has no slot for a procedure; proc stays null and the
        // message goes to the default handling.
        if (Window* w = FindLocked(hDlg); w && w->Extra.size() >= DWLP_DLGPROC + sizeof(DLGPROC)) {
            std::memcpy(&proc, w->Extra.data() + DWLP_DLGPROC, sizeof proc);
            // The message result starts at 0 for every message.
            const LRESULT zero = 0;
            // Clearing keeps an earlier message's result from being returned for this one. A
            // message sent to the dialog from inside the procedure clears it too, so a procedure
            // should set its result just before returning.
            std::memcpy(w->Extra.data() + DWLP_MSGRESULT, &zero, sizeof zero);
        }
    }
    // Called through a local copy with the lock released, since the procedure may do anything,
    // including destroying the dialog.
    if (proc != nullptr) {
        const INT_PTR r = proc(hDlg, Msg, wParam, lParam);
        if (r) {
            switch (Msg) {
            // These answer with the procedure's own result.
            case WM_CTLCOLORMSGBOX:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSCROLLBAR:
            case WM_CTLCOLORSTATIC:
            case WM_INITDIALOG:
                return r;
            default:
                return GetWindowLongPtrW(hDlg, DWLP_MSGRESULT);
            }
        }
    }
    // If the procedure destroyed the dialog, there is nothing left for the default handling to act
    // on.
    if (!IsWindow(hDlg)) {
        return 0;
    }
    return DialogDefault(hDlg, Msg, wParam, lParam);
}

// Makes a modeless dialog: it returns at once and the caller's own message loop runs it. That loop
// has to call IsDialogMessageW for the dialog keys to work.
extern "C" HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate,
                                                  HWND hWndParent, DLGPROC lpDialogFunc,
                                                  LPARAM dwInitParam) {
    return CreateDialogInternal(hInstance, lpTemplate, kSizeUnknown, hWndParent, lpDialogFunc,
                                dwInitParam, false);
}

extern "C" HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName,
                                          HWND hWndParent, DLGPROC lpDialogFunc,
                                          LPARAM dwInitParam) {
    DWORD size = 0;
    const DLGTEMPLATE* t = FindTemplate(hInstance, lpTemplateName, &size);
    if (t == nullptr) {
        return nullptr;
    }
    return CreateDialogInternal(hInstance, t, size, hWndParent, lpDialogFunc, dwInitParam, false);
}

namespace {

// Common path of the modal forms. It returns 0 for an invalid parent, -1 when the dialog could not
// be created, and otherwise what RunModal gives.
INT_PTR DialogBox(HINSTANCE instance, const DLGTEMPLATE* t, DWORD size, HWND parent, DLGPROC proc,
                  LPARAM param) {
    if (parent != nullptr && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The parent may be a control deep inside a window. Disabling just that would leave the rest
    // of the window usable, so its top-level window is taken.
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    // The owner takes no input while its modal dialog is open.
    const bool disable = owner != nullptr && IsWindowEnabled(owner);
    if (disable) {
        EnableWindow(owner, FALSE);
    }
    HWND hDlg = CreateDialogInternal(instance, t, size, owner, proc, param, true);
    if (hDlg == nullptr) {
        // Enabling the owner can change the last error, so it is saved and put back for the
        // caller.
        const DWORD err = GetLastError();
        if (disable) {
            EnableWindow(owner, TRUE);
        }
        SetLastError(err);
        return -1;
    }
    // The owner goes along only if it was disabled here. One that was already disabled, say by
    // another modal dialog, must stay so when this one closes.
    return RunModal(hDlg, disable ? owner : nullptr);
}

} // namespace

extern "C" INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance,
                                                  LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                                  DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return DialogBox(hInstance, hDialogTemplate, kSizeUnknown, hWndParent, lpDialogFunc,
                     dwInitParam);
}

extern "C" INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName,
                                          HWND hWndParent, DLGPROC lpDialogFunc,
                                          LPARAM dwInitParam) {
    DWORD size = 0;
    const DLGTEMPLATE* t = FindTemplate(hInstance, lpTemplateName, &size);
    if (t == nullptr) {
        return -1;
    }
    return DialogBox(hInstance, t, size, hWndParent, lpDialogFunc, dwInitParam);
}

// The dialog is the same Unicode dialog: this system's templates and
// controls hold UTF-16 text, and the procedure reaches them through the
// item functions, which convert where the A forms are called.
extern "C" INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName,
                                          HWND hWndParent, DLGPROC lpDialogFunc,
                                          LPARAM dwInitParam) {
    // A numeric id sits in the pointer value itself and involves no characters, so the cast below
    // is right for it. A text name is refused.
    if (!IS_INTRESOURCE(lpTemplateName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    return DialogBoxParamW(hInstance, reinterpret_cast<LPCWSTR>(lpTemplateName), hWndParent,
                           lpDialogFunc, dwInitParam);
}

// Only records the result; it destroys nothing. RunModal destroys a modal dialog, while a modeless
// one is hidden and remains until its creator destroys it.
extern "C" BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
    bool modal;
    {
        Guard g(Lock());
        Window* w = FindLocked(hDlg);
        if (w == nullptr || !w->Dlg) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->Dlg->Ended) {
            return TRUE; // the first result stands
        }
        w->Dlg->Ended = true;
        w->Dlg->Result = nResult;
        modal = w->Dlg->Modal;
        // The queue is that of the dialog's own thread, which need not be the calling one, so a
        // waiting modal loop is woken either way.
        if (Queue* q = QueueOfLocked(w->Thread, false)) {
            WakeLocked(q);
        }
        ChangedLocked();
    }
    if (!modal) {
        ShowWindow(hDlg, SW_HIDE);
    } else {
        // The modal loop looks at the flag when it next has a message.
        PostMessageW(hDlg, WM_NULL, 0, 0);
    }
    return TRUE;
}

// ---------------------------------------------------------------- keyboard

extern "C" HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> kids;
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        kids.push_back(c);
    }
    // Without this the modulo below would divide by zero.
    if (kids.empty()) {
        return nullptr;
    }
    const auto at = std::find(kids.begin(), kids.end(), hCtl);
    const size_t n = kids.size();
    // A control that is not a direct child starts one step outside the range, so the first step
    // lands on an end. With 3 children, forwards goes from 2 to 0 and backwards from 0 to 2.
    size_t i = at == kids.end() ? (bPrevious ? 0 : n - 1) : static_cast<size_t>(at - kids.begin());
    // n steps go once round and finish on the starting control, so the search ends even when
    // nothing can take the focus; then hCtl itself is returned.
    for (size_t k = 0; k < n; ++k) {
        i = bPrevious ? (i + n - 1) % n : (i + 1) % n;
        if (IsTabStop(kids[i])) {
            // In a group of radio buttons the tab stop is the checked one.
            return kids[i];
        }
    }
    return hCtl;
}

extern "C" HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> kids;
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        kids.push_back(c);
    }
    const auto at = std::find(kids.begin(), kids.end(), hCtl);
    // Unlike the Tab search there is no fallback: without a place among the children there is no
    // group to move in.
    if (at == kids.end()) {
        return nullptr;
    }
    // The group: from the nearest control at or before hCtl that starts a
    // group to the control before the next one that does.
    auto style = [](HWND h) { return static_cast<LONG>(GetWindowLongPtrW(h, GWL_STYLE)); };
    size_t first = static_cast<size_t>(at - kids.begin());
    // The first child starts a group even without WS_GROUP, because the walk cannot go further
    // back.
    while (first > 0 && !(style(kids[first]) & WS_GROUP)) {
        --first;
    }
    size_t last = first + 1;
    while (last < kids.size() && !(style(kids[last]) & WS_GROUP)) {
        ++last;
    }
    const size_t n = last - first;
    // Counts within the group so that it wraps there. With groups starting at children 1 and 4 and
    // hCtl at 3, first is 1, n is 3 and i is 2; the next step gives 0, which is child 1.
    size_t i = static_cast<size_t>(at - kids.begin()) - first;
    for (size_t k = 0; k < n; ++k) {
        i = bPrevious ? (i + n - 1) % n : (i + 1) % n;
        HWND c = kids[first + i];
        const LONG s = style(c);
        // WS_TABSTOP is not asked for: the arrows are the way to reach group members that Tab
        // skips.
        if ((s & WS_VISIBLE) && !(s & WS_DISABLED)) {
            return c;
        }
    }
    return hCtl;
}

// TRUE means the message is finished, whether it became a dialog action or was dispatched at the
// end, so the caller must not dispatch it again.
extern "C" BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
    if (lpMsg == nullptr || hDlg == nullptr) {
        return FALSE;
    }
    if (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd)) {
        return FALSE;
    }
    // Keys used up here skip TranslateMessage, so no WM_CHAR follows and, for example, Tab is not
    // typed into an edit.
    if (lpMsg->message == WM_KEYDOWN) {
        // The control is asked first and given the message, so it can claim a key for itself. A
        // claimed key leaves the switch and is dispatched normally.
        const LRESULT code = SendMessageW(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam,
                                          reinterpret_cast<LPARAM>(lpMsg));
        const bool all = (code & DLGC_WANTALLKEYS) != 0;
        switch (lpMsg->wParam) {
        case VK_TAB:
            if (!all && !(code & DLGC_WANTTAB)) {
                // The high bit tells that Shift is down.
                const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
                FocusControl(hDlg, GetNextDlgTabItem(hDlg, GetFocus(), back));
                return TRUE;
            }
            break;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if (!all && !(code & DLGC_WANTARROWS)) {
                const bool back = lpMsg->wParam == VK_LEFT || lpMsg->wParam == VK_UP;
                HWND next = GetNextDlgGroupItem(hDlg, GetFocus(), back);
                // A group with a single usable control returns the same one; the key is still used
                // up, but nothing is clicked.
                if (next != nullptr && next != GetFocus()) {
                    FocusControl(hDlg, next);
                    // For radio buttons the selection follows the focus: an arrow key clicks the
                    // button it reaches.
                    if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
                        SendMessageW(next, BM_CLICK, 0, 0);
                    }
                }
                return TRUE;
            }
            break;
        case VK_RETURN:
            if (!all) {
                HWND focus = GetFocus();
                const LRESULT fc = focus ? SendMessageW(focus, WM_GETDLGCODE, 0, 0) : 0;
                int id;
                // A push button with the focus is pressed by Enter itself; from any other control
                // Enter goes to the default button, or to IDOK if there is none.
                if (fc & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                    id = GetDlgCtrlID(focus);
                } else {
                    const LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
                    id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                }
                HWND ctl = GetDlgItem(hDlg, id);
                // A disabled button must not be triggered from the keyboard, so the key is used up
                // with a beep.
                if (ctl != nullptr && !IsWindowEnabled(ctl)) {
                    MessageBeep(0);
                    return TRUE;
                }
                // Sent even if no control has the id, with a null handle, so a dialog without an
                // OK button can still react to Enter.
                SendMessageW(hDlg, WM_COMMAND, MAKELONG(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(ctl));
                return TRUE;
            }
            break;
        case VK_ESCAPE:
            if (!all) {
                HWND ctl = GetDlgItem(hDlg, IDCANCEL);
                if (ctl != nullptr && !IsWindowEnabled(ctl)) {
                    MessageBeep(0);
                    return TRUE;
                }
                // As with Enter, the command is sent even when the dialog has no Cancel button.
                SendMessageW(hDlg, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(ctl));
                return TRUE;
            }
            break;
        default:
            break;
        }
    }
    // Reached by every message that was not turned into a dialog action, including keys that the
    // control wanted.
    TranslateMessage(lpMsg);
    DispatchMessageW(lpMsg);
    return TRUE;
}

// ---------------------------------------------------------------- items

extern "C" HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
    Guard g(Lock());
    Window* w = FindLocked(hDlg);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Only direct children are searched, and the first match wins when ids repeat.
    for (Window* c : w->Children) {
        // The low word comparison finds controls whose id was cut to 16 bits: a search for -1
        // matches a stored 0xFFFF.
        if (static_cast<int>(c->Id) == nIDDlgItem ||
            static_cast<WORD>(c->Id) == static_cast<WORD>(nIDDlgItem)) {
            return c->Handle;
        }
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

extern "C" int WINAPI GetDlgCtrlID(HWND hWnd) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr || w->Parent == nullptr) {
        // A top-level window has no control id, so it is an error of its own kind, apart from an
        // unknown handle.
        SetLastError(w ? ERROR_NOT_CHILD_WINDOW : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(w->Id);
}

extern "C" LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                              LPARAM lParam) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    // A missing control gives 0, which a message may also return; the last error set by GetDlgItem
    // tells them apart.
    return c ? SendMessageW(c, Msg, wParam, lParam) : 0;
}

extern "C" BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND c = GetDlgItem(hDlg, nIDButton);
    if (c == nullptr) {
        return FALSE;
    }
    SendMessageW(c, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

extern "C" UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND c = GetDlgItem(hDlg, nIDButton);
    // 0 is also the unchecked state, so a missing button looks like an unchecked one to the
    // caller.
    return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

extern "C" BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton,
                                        int nIDCheckButton) {
    bool any = false;
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(c);
        // Both ends belong to the range. With 101 to 103 and 102 to check, 101 and 103 are
        // cleared; an id to check outside the range clears them all.
        if (id >= nIDFirstButton && id <= nIDLastButton) {
            SendMessageW(c, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
            any = true;
        }
    }
    return any ? TRUE : FALSE;
}

extern "C" BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? SetWindowTextW(c, lpString) : FALSE;
}

extern "C" BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? SetWindowTextA(c, lpString) : FALSE;
}

extern "C" UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
    // Done before the lookup, so the caller has an empty string even when the control does not
    // exist.
    if (lpString != nullptr && cchMax > 0) {
        lpString[0] = 0;
    }
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? static_cast<UINT>(GetWindowTextW(c, lpString, cchMax)) : 0;
}

extern "C" UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
    // As in the W form, the buffer is emptied first so that a failed lookup leaves a terminated
    // string.
    if (lpString != nullptr && cchMax > 0) {
        lpString[0] = 0;
    }
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? static_cast<UINT>(GetWindowTextA(c, lpString, cchMax)) : 0;
}

extern "C" BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    // The same bits read two ways: 0xFFFFFFFF is shown as -1 when signed and as 4294967295 when
    // not.
    const std::string s =
        bSigned ? std::to_string(static_cast<int>(uValue)) : std::to_string(uValue);
    // The text holds only digits and perhaps a minus, so widening each char gives correct UTF-16.
    const std::u16string w(s.begin(), s.end());
    return SetDlgItemTextW(hDlg, nIDDlgItem, w.c_str());
}

// Leading blanks are skipped, then an optional minus (signed only) and
// digits; anything after them but blanks, no digits at all, or a value
// out of range is not a number.
extern "C" UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    // Set to FALSE up front so that every early return reports failure. Since 0 is also a valid
    // number, this is how a caller tells the two apart.
    if (lpTranslated) {
        *lpTranslated = FALSE;
    }
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    if (c == nullptr) {
        return 0;
    }
    // The buffer is zeroed and always ends in 0, and each scan below stops at that 0, so none runs
    // past the end.
    WCHAR buf[64] = {};
    GetWindowTextW(c, buf, 64);
    size_t i = 0;
    while (buf[i] == u' ' || buf[i] == u'\t') {
        ++i;
    }
    bool negative = false;
    if (bSigned && buf[i] == u'-') {
        negative = true;
        ++i;
    }
    const size_t digits = i;
    uint64_t v = 0;
    while (buf[i] >= u'0' && buf[i] <= u'9') {
        v = v * 10 + static_cast<uint64_t>(buf[i] - u'0');
        // Tested after every digit, so v never exceeds 32 bits before the next multiplication and
        // cannot overflow its 64. 4294967295 passes, 4294967296 does not.
        if (v > 0xFFFFFFFFull) {
            return 0;
        }
        ++i;
    }
    // No digit was read, as in an empty text or a lone minus.
    if (i == digits) {
        return 0;
    }
    while (buf[i] == u' ' || buf[i] == u'\t') {
        ++i;
    }
    if (buf[i] != 0) {
        return 0;
    }
    // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not. Without
    // bSigned the full 32 bits are allowed.
    if (bSigned && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) {
        return 0;
    }
    if (lpTranslated) {
        *lpTranslated = TRUE;
    }
    // Negating as unsigned is defined for every value, even 0x80000000. For -5 it gives
    // 0xFFFFFFFB, which the caller reads back as a signed number.
    return negative ? static_cast<UINT>(0u - static_cast<uint32_t>(v)) : static_cast<UINT>(v);
}

// Converts a rectangle from this dialog's units to pixels in place, rounding as creation does, so
// the result matches where a control with those units would sit.
extern "C" BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
    LONG bx, by;
    {
        Guard g(Lock());
        DialogState* d = StateLocked(hDlg);
        if (d == nullptr || lpRect == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Copied so that the lock is released before the caller's rectangle is touched.
        bx = d->BaseX, by = d->BaseY;
    }
    // With base units of 8 by 16, the rectangle 4, 8, 54, 22 becomes 8, 16, 108, 44.
    lpRect->left = Mul(lpRect->left, bx, 4);
    lpRect->right = Mul(lpRect->right, bx, 4);
    lpRect->top = Mul(lpRect->top, by, 8);
    lpRect->bottom = Mul(lpRect->bottom, by, 8);
    return TRUE;
}

extern "C" LONG WINAPI GetDialogBaseUnits() {
    LONG bx, by;
    // No font is passed, so the answer does not depend on any dialog; one with its own font should
    // use MapDialogRect. The horizontal unit is returned in the low word, the vertical in the high
    // word.
    BaseUnitsOf(nullptr, &bx, &by);
    return MAKELONG(bx, by);
}
