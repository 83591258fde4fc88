// Icons and message boxes.
//
// A module's icon is a packed bitmap among its resources (RT_ICON) drawn
// at its own size, pure magenta pixels left out. The system icons of the
// message boxes (information, exclamation, stop, question) are drawn by the
// window system itself. A message box is a modal dialog built from a
// template in memory: its icon, its text, its buttons.
#include "platform/base/byte_writer.h"
#include "platform/base/text.h"
#include "platform/user/internal.h"
#include "win_error.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace zephra::user::detail {

namespace {

// An HICON handed out by LoadIconW is the address of one of these, cast. Pixels holds Width *
// Height entries, so pixel (x, y) is at y * Width + x.
struct Icon {
    std::vector<uint32_t> Pixels; // 0x00RRGGBB, top row first; kTransparent is no pixel
    int Width = 0, Height = 0;
    bool Shared = false; // a system icon or a module's: DestroyIcon keeps it
};

// Decoded pixels have a zero top byte, so a plain comparison finds this value. A bitmap pixel that
// is itself pure magenta therefore also counts as left out.
constexpr uint32_t kTransparent = 0xFF00FF;

// The live icons. A handle is looked up here before it is dereferenced, so a stale or foreign one
// is refused. Callers hold Lock(), since the set has no locking of its own. It is never freed and
// so stays usable during static destruction.
std::unordered_set<Icon*>& Icons() {
    static auto* s = new std::unordered_set<Icon*>;
    return *s;
}

// One pixel of a packed bitmap, or kTransparent for a pixel that cannot be
// read.
bool DecodeDib(const uint8_t* data, size_t size, Icon* out) {
    if (size < sizeof(BITMAPINFOHEADER)) {
        return false;
    }
    BITMAPINFOHEADER h;
    // Copied rather than cast, because the bytes need not be aligned for the header's type.
    std::memcpy(&h, data, sizeof h);
    const LONG w = h.biWidth, hgt = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const int bits = h.biBitCount;
    // A header larger than BITMAPINFOHEADER is accepted, and the colour table is then found at
    // biSize. The 1024 limits keep the arithmetic below small: at 32 bits a row is at most 4096
    // bytes and the whole image 4 MiB.
    if (h.biSize < sizeof h || h.biSize > size || w <= 0 || w > 1024 || hgt <= 0 || hgt > 1024 ||
        h.biCompression != BI_RGB ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
        return false;
    }
    // A biClrUsed of zero means the full palette, for instance 16 entries at 4 bits. At 24 and 32
    // bits no table is expected.
    const size_t colours = bits <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << bits)) : 0;
    const size_t table = h.biSize;
    const size_t pixels = table + colours * 4;
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
    // so 16 bytes.
    const size_t stride = ((static_cast<size_t>(bits) * static_cast<size_t>(w) + 31) / 32) * 4;
    // The loops below read without further bounds checks and rely on this test for the table and
    // for every row. Failures up to here leave the output icon untouched.
    if (colours > 256 || pixels + stride * static_cast<size_t>(hgt) > size) {
        return false;
    }
    out->Width = w, out->Height = hgt;
    out->Pixels.assign(static_cast<size_t>(w) * hgt, kTransparent);
    for (LONG y = 0; y < hgt; ++y) {
        // A positive height means the bottom row is stored first: with 32 rows, output row 0 comes
        // from stored row 31. A negative height is stored top row first.
        const LONG row = h.biHeight < 0 ? y : hgt - 1 - y;
        const uint8_t* r = data + pixels + stride * static_cast<size_t>(row);
        for (LONG x = 0; x < w; ++x) {
            uint32_t v;
            if (bits <= 8) {
                size_t index;
                if (bits == 8) {
                    index = r[x];
                } else if (bits == 4) {
                    // The left pixel of each pair is in the high four bits.
                    index = (x & 1) ? (r[x / 2] & 0xF) : (r[x / 2] >> 4);
                } else {
                    // The leftmost pixel is the highest bit: x = 10 reads byte 1, bit 5.
                    index = (r[x / 8] >> (7 - (x & 7))) & 1;
                }
                // A palette may be shorter than the bit depth allows. An index past its end leaves
                // the pixel at the transparent value set by assign.
                if (index >= colours) {
                    continue;
                }
                const uint8_t* q = data + table + index * 4;
                // Colours are stored blue, green, red, and are turned round here into 0x00RRGGBB.
                v = (static_cast<uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
            } else {
                // Steps three or four bytes per pixel. The fourth byte of a 32-bit pixel is
                // ignored, so it has no say in transparency.
                const uint8_t* q = r + x * (bits / 8);
                v = (static_cast<uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
            }
            out->Pixels[static_cast<size_t>(y) * w + x] = v;
        }
    }
    return true;
}

// The system icons, 32 x 32: a disc or a triangle with its sign.
Icon* SystemIcon(int id) {
    // Icons are drawn on first request and kept for good. The caller must hold Lock(), which
    // guards this array as well as Icons().
    static Icon* made[5] = {};
    // Ids 32512 to 32516 map to slots 0 to 4; any other id gives null.
    const int k = id - 32512;
    if (k < 0 || k > 4) {
        return nullptr;
    }
    if (made[k] != nullptr) {
        return made[k];
    }
    auto* icon = new Icon;
    icon->Width = icon->Height = 32;
    icon->Shared = true;
    icon->Pixels.assign(32 * 32, kTransparent);
    auto set = [&](int x, int y, uint32_t c) {
        if (x >= 0 && x < 32 && y >= 0 && y < 32) {
            icon->Pixels[static_cast<size_t>(y) * 32 + x] = c;
        }
    };
    // The right and bottom edges are exclusive, and set() drops whatever falls outside the 32 x 32
    // square.
    auto box = [&](int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                set(x, y, c);
            }
        }
    };
    auto disc = [&](uint32_t c) {
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // The centre lies between pixels 15 and 16, which keeps the disc symmetric. Pixel
                // (0, 15) gives 240.25 + 0.25, just over the limit of 240.25, so the disc spans
                // columns 1 to 30.
                const double dx = x - 15.5, dy = y - 15.5;
                if (dx * dx + dy * dy <= 15.5 * 15.5) {
                    set(x, y, c);
                }
            }
        }
    };
    switch (id) {
    case 32513: // stop: a red disc with a white cross
        disc(0xD0021B);
        // Two diagonals of 3 x 3 squares, the second mirroring the first: at i = 9 they cover
        // columns 8 to 10 and 21 to 23.
        for (int i = 9; i < 23; ++i) {
            box(i - 1, i - 1, i + 2, i + 2, 0xFFFFFF);
            box(30 - i, i - 1, 33 - i, i + 2, 0xFFFFFF);
        }
        break;
    case 32514: // question: a blue disc with a question mark
        disc(0x1C62B9);
        box(11, 7, 21, 10, 0xFFFFFF);
        box(18, 9, 21, 16, 0xFFFFFF);
        box(14, 14, 19, 17, 0xFFFFFF);
        box(14, 16, 17, 20, 0xFFFFFF);
        box(14, 22, 17, 25, 0xFFFFFF);
        break;
    case 32515: // exclamation: a yellow triangle with a black bar and dot
        for (int y = 2; y < 30; ++y) {
            // The triangle widens downwards: row 2 has half = 0 and is 2 pixels wide, row 29 has
            // half = 27 * 15 / 28 = 14 and is 30 wide.
            const int half = (y - 2) * 15 / 28;
            box(16 - half - 1, y, 16 + half + 1, y + 1, 0xF8C300);
        }
        box(14, 10, 18, 22, 0x000000);
        box(14, 24, 18, 27, 0x000000);
        break;
    case 32516: // information: a blue disc with a white i
        disc(0x1C62B9);
        box(14, 7, 18, 11, 0xFFFFFF);
        box(14, 13, 18, 25, 0xFFFFFF);
        box(12, 23, 20, 25, 0xFFFFFF);
        break;
    // The range check above leaves 32512 as the one id that gets here.
    default: // the application: a small window
        box(3, 5, 29, 27, 0xFFFFFF);
        box(3, 5, 29, 9, 0x1C62B9);
        break;
    }
    Icons().insert(icon);
    made[k] = icon;
    return icon;
}

} // namespace

} // namespace zephra::user::detail

using namespace zephra::user::detail;

// A null instance selects a system icon; otherwise the module's RT_ICON resource is decoded and
// shared through a table keyed by module and id.
extern "C" HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    if (!IS_INTRESOURCE(lpIconName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto id = static_cast<int>(reinterpret_cast<ULONG_PTR>(lpIconName));
    Guard g(Lock());
    if (hInstance == nullptr) {
        return reinterpret_cast<HICON>(SystemIcon(id));
    }
    // The lock is dropped while the resource is found and decoded, and taken again for the table.
    g.unlock();
    HRSRC r = FindResourceW(hInstance, lpIconName, MAKEINTRESOURCEW(RT_ICON));
    if (r == nullptr) {
        return nullptr;
    }
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(hInstance, r)));
    auto icon = std::make_unique<Icon>();
    if (!DecodeDib(data, SizeofResource(hInstance, r), icon.get())) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    g.lock();
    // A module's icon is loaded once per module and id, as the platform
    // shares it.
    static std::map<std::pair<HINSTANCE, int>, Icon*> loaded;
    auto& slot = loaded[{hInstance, id}];
    // Another thread may have filled the slot while the lock was released. The first icon stays,
    // and the duplicate is freed by its unique_ptr.
    if (slot == nullptr) {
        icon->Shared = true;
        slot = icon.release();
        Icons().insert(slot);
    }
    return reinterpret_cast<HICON>(slot);
}

// Shared icons report success but stay allocated, because SystemIcon and LoadIconW keep their
// pointers and hand them out again.
extern "C" BOOL WINAPI DestroyIcon(HICON hIcon) {
    Guard g(Lock());
    auto* icon = reinterpret_cast<Icon*>(hIcon);
    if (!Icons().count(icon)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!icon->Shared) {
        Icons().erase(icon);
        delete icon;
    }
    return TRUE;
}

// Cursors come from the icon loader, so the handle returned is an Icon in the same registry.
extern "C" HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    return LoadIconW(hInstance == nullptr ? nullptr : hInstance, lpCursorName);
}

extern "C" BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
    std::vector<uint32_t> pixels;
    int w, h;
    {
        Guard g(Lock());
        auto* icon = reinterpret_cast<Icon*>(hIcon);
        if (!Icons().count(icon)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Drawing works on a copy, so the lock need not be held during StretchDIBits and the icon
        // may go away meanwhile.
        pixels = icon->Pixels;
        w = icon->Width, h = icon->Height;
    }
    // Runs of opaque pixels become one-line bitmaps drawn by StretchDIBits.
    for (int y = 0; y < h; ++y) {
        int x = 0;
        while (x < w) {
            while (x < w && pixels[static_cast<size_t>(y) * w + x] == kTransparent) {
                ++x;
            }
            const int start = x;
            while (x < w && pixels[static_cast<size_t>(y) * w + x] != kTransparent) {
                ++x;
            }
            // A row ending in transparent pixels leaves start equal to w, an empty run with
            // nothing to draw.
            if (x > start) {
                BITMAPINFO bi{};
                bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
                bi.bmiHeader.biWidth = x - start;
                // The run is a single top-down row. At 32 bits a row needs no padding, so the
                // copied pixels serve as the bitmap unchanged.
                bi.bmiHeader.biHeight = -1;
                bi.bmiHeader.biPlanes = 1;
                bi.bmiHeader.biBitCount = 32;
                std::vector<uint32_t> row(pixels.begin() + static_cast<ptrdiff_t>(y) * w + start,
                                          pixels.begin() + static_cast<ptrdiff_t>(y) * w + x);
                StretchDIBits(hDC, X + start, Y + y, x - start, 1, 0, 0, x - start, 1, row.data(),
                              &bi, DIB_RGB_COLORS, SRCCOPY);
            }
        }
    }
    return TRUE;
}

// ---------------------------------------------------------------- message boxes

namespace {

// Writes a dialog template in the platform's layout.
struct TemplateWriter : zephra::base::ByteWriter {
    // Must come before any Item call: it lays down the header whose bytes 8 and 9 Item later
    // updates as the control count.
    void Dialog(DWORD style, short cx, short cy, const std::u16string& title) {
        // DS_SETFONT announces the point size and face name that follow the title.
        Dword(style | DS_SETFONT);
        Dword(0);
        Word(0); // the count, filled in by each item
        for (short v : {short(0), short(0), cx, cy}) {
            Word(static_cast<uint16_t>(v));
        }
        // Two zero words: no menu, and the standard dialog class.
        Word(0);
        Word(0);
        Text(title);
        Word(8);
        Text(u"MS Shell Dlg");
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
              const std::u16string& text) {
        // Each item must start on a four-byte boundary, and the text before it can end anywhere.
        AlignDword();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        for (short v : {x, y, cx, cy}) {
            Word(static_cast<uint16_t>(v));
        }
        Word(id);
        // 0xFFFF says that the class is given as an atom, not as a string.
        Word(0xFFFF);
        Word(atom);
        Text(text);
        Word(0);
        // Adds one to the little-endian count in the header: 0x00FF becomes the bytes 00 01.
        const uint16_t n = static_cast<uint16_t>(B[8] | (B[9] << 8)) + 1;
        B[8] = static_cast<uint8_t>(n), B[9] = static_cast<uint8_t>(n >> 8);
    }
};

// Lives on MessageBoxW's stack and is reached through lParam at WM_INITDIALOG, where Type is
// copied into the dialog for later messages.
struct BoxSetup {
    HICON Icon;
    UINT Type;
};

INT_PTR CALLBACK MessageBoxProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        const auto* setup = reinterpret_cast<const BoxSetup*>(lParam);
        SetWindowLongPtrW(hDlg, DWLP_USER, static_cast<LONG_PTR>(setup->Type));
        if (setup->Icon != nullptr) {
            // 20 is the id MessageBoxW gives the icon control, which exists just when there is an
            // icon.
            SendDlgItemMessageW(hDlg, 20, STM_SETICON, reinterpret_cast<WPARAM>(setup->Icon), 0);
        }
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const UINT type = static_cast<UINT>(GetWindowLongPtrW(hDlg, DWLP_USER)) & MB_TYPEMASK;
        // A cancel request without a Cancel button: an OK box answers IDOK, while the other kinds,
        // such as Yes/No, swallow it and stay open.
        if (id == IDCANCEL && GetDlgItem(hDlg, IDCANCEL) == nullptr) {
            // Escape ends a box with one button (or Cancel) only.
            if (type == MB_OK) {
                EndDialog(hDlg, IDOK);
            }
            return TRUE;
        }
        // The lookup makes sure that the box can end only with the id of a button it really has.
        if (id >= IDOK && id <= IDNO && GetDlgItem(hDlg, id) != nullptr) {
            EndDialog(hDlg, id);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

} // namespace

// Measures the text, lays out a template in dialog units, and runs it modally. Returns the id of
// the chosen button, or 0 if the dialog fails. A null caption becomes "Error", whereas an empty
// one stays empty.
extern "C" int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    const std::u16string text = FromWide(lpText);
    const std::u16string caption = lpCaption ? FromWide(lpCaption) : std::u16string(u"Error");
    struct Button {
        int Id;
        const char16_t* Text;
    };
    std::vector<Button> buttons;
    switch (uType & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
        break;
    case MB_YESNO:
        buttons = {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
        break;
    default:
        buttons = {{IDOK, u"OK"}};
        break;
    }
    // MB_DEFBUTTON2 is 0x100 and gives index 1. An index past the last button is pulled back to
    // the last.
    const size_t def = std::min<size_t>((uType & MB_DEFMASK) >> 8, buttons.size() - 1);
    HICON icon = nullptr;
    switch (uType & MB_ICONMASK) {
    case MB_ICONHAND:
        icon = LoadIconW(nullptr, IDI_HAND);
        break;
    case MB_ICONQUESTION:
        icon = LoadIconW(nullptr, IDI_QUESTION);
        break;
    case MB_ICONEXCLAMATION:
        icon = LoadIconW(nullptr, IDI_EXCLAMATION);
        break;
    case MB_ICONASTERISK:
        icon = LoadIconW(nullptr, IDI_ASTERISK);
        break;
    default:
        break;
    }
    // The text's size in dialog units of the box's font, lines at most
    // about 300 pixels wide.
    LONG bx, by;
    BaseUnitsOf(nullptr, &bx, &by);
    const FontSpec font = FontOf(nullptr);
    LONG widest = 0, lines = 0;
    size_t start = 0;
    // The comparison includes the end, so an empty text or one ending in a newline still counts
    // its last, empty line. Without a newline, find gives npos, which min turns into the text's
    // end.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(u'\n', start), text.size());
        const LONG w = TextWidth(font, text.substr(start, end - start));
        widest = std::max(widest, std::min<LONG>(w, 300));
        // Estimates the wrapped lines: a width of 650 counts as 1 + 650 / 301 = 3 lines and widens
        // the box by no more than 300.
        lines += 1 + w / 301;
        start = end + 1;
    }
    // A horizontal dialog unit is a quarter of the base width. The division rounds up so the text
    // is not cut: 300 pixels at a base of 6 give 200, plus 4 to spare.
    const short textW = static_cast<short>((widest * 4 + bx - 1) / bx + 4);
    const short textH = static_cast<short>(std::max<LONG>(1, lines) * 8 + 2);
    const short iconW = icon ? 32 : 0;
    // Each button takes 54 units: 50 for itself and 4 for the gap.
    const short buttonsW = static_cast<short>(buttons.size() * 54);
    const short contentW = static_cast<short>(7 + iconW + textW + 7);
    const short cx =
        std::max<short>(std::max<short>(contentW, static_cast<short>(buttonsW + 14)), 120);
    const short bodyH = std::max<short>(textH, icon ? 21 : 0);
    // From the top: margin 7, body, gap 10, buttons 14, margin 7.
    const short cy = static_cast<short>(7 + bodyH + 10 + 14 + 7);
    TemplateWriter t;
    t.Dialog(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, cx, cy, caption);
    if (icon) {
        t.Item(SS_ICON, 7, 7, 21, 20, 20, DLGITEM_STATIC, u"");
    }
    // SS_NOPREFIX shows an ampersand in the message as it is. A text shorter than the icon is
    // centred beside it: height 10 in a body of 21 starts at 7 + 5 = 12.
    t.Item(SS_LEFT | SS_NOPREFIX, static_cast<short>(7 + iconW),
           static_cast<short>(7 + (bodyH - textH) / 2), textW, textH, 0xFFFF, DLGITEM_STATIC, text);
    // Right-aligns the row; the 4 takes back the gap after the last button. With two buttons and
    // cx = 122, x starts at 11 and the last button ends at 115, 7 short of the edge.
    short x = static_cast<short>(cx - 7 - buttonsW + 4);
    for (size_t i = 0; i < buttons.size(); ++i) {
        // WS_GROUP on the first button makes the row one group for the arrow keys.
        t.Item((i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | (i == 0 ? WS_GROUP : 0),
               x, static_cast<short>(cy - 7 - 14), 50, 14, static_cast<WORD>(buttons[i].Id),
               DLGITEM_BUTTON, buttons[i].Text);
        x = static_cast<short>(x + 54);
    }
    BoxSetup setup{icon, uType};
    // The call returns after the box has closed, so the template and setup can stay local.
    const INT_PTR r =
        DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(t.B.data()), hWnd,
                                MessageBoxProc, reinterpret_cast<LPARAM>(&setup));
    return r < 0 ? 0 : static_cast<int>(r);
}

// Converts one byte to one character and leaves the rest to MessageBoxW. A null text becomes
// empty, but a null caption is passed on as null to keep the "Error" default.
extern "C" int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    auto wide = [](LPCSTR s) {
        std::u16string w;
        for (const char* p = s ? s : ""; *p; ++p) {
            w.push_back(zephra::base::AnsiToWide(static_cast<uint8_t>(*p)));
        }
        return w;
    };
    const std::u16string text = wide(lpText), caption = wide(lpCaption);
    return MessageBoxW(hWnd, text.c_str(), lpCaption ? caption.c_str() : nullptr, uType);
}
