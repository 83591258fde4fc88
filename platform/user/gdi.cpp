// The graphics interface of the window system: fonts, brushes, pens and
// device contexts, and the drawing calls. A device context draws into its
// window's part of the top-level window's own 24-bit surface; every pixel
// is set by the engine's rasteriser (EngBitBlt, EngLineTo, EngStretchBlt,
// EngTextOut) on a SURFOBJ over that surface, clipped to the window's
// visible client area (and to the update area inside a paint).
//
// Colours: a COLORREF is 0x00BBGGRR; the surface holds 0x00RRGGBB.
#include "platform/base/text.h"
#include "platform/engine/front/text.h"
#include "platform/engine/objects.h"
#include "platform/engine/surface.h"
#include "platform/user/internal.h"
#include "win_ddi.h"
#include "win_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace zephra::user::detail {
namespace engine = zephra::engine;
namespace front = zephra::front;
namespace base = zephra::base;

namespace {

// Tags every object with its concrete type. Get compares it before a downcast, and DeleteObject
// switches on it to pick the right delete.
enum class Kind { Font, Brush, Pen, Dc };

// Common head of everything a handle can point to. There is no virtual destructor, so an object
// must be deleted through its concrete type. K has no default, so each creator sets it straight
// after Add.
struct Obj {
    Kind K;
    // Stock objects are shared: DeleteObject reports success on them but leaves them alive, and
    // LiveGdiObjects and LiveFonts leave them out of their counts.
    bool Stock = false;
    // DeleteObject refuses while this is above zero. NewDcLocked and SelectObject raise it, and
    // SelectObject and ReleaseDcLocked lower it, so a new path that changes a DC's pen, brush or
    // font must keep the two sides balanced.
    int Selected = 0; // device contexts it is selected into
};

struct FontObj : Obj {
    LOGFONTW Log{};
};

struct BrushObj : Obj {
    LOGBRUSH Log{};
};

struct PenObj : Obj {
    LOGPEN Log{};
};

// Drawing state of one device context. It keeps the window's handle and not a pointer, so
// TargetLocked can find out on each call whether the window still exists. Origin and Clip are
// worked out once, when the DC is made, and do not follow a later move or resize.
struct DcObj : Obj {
    HWND Window = nullptr;
    // For a DC from WindowDcLocked this is the outer corner of the window instead, so that the
    // frame can be drawn from (0, 0).
    POINT Origin{}; // the window's client (0, 0) in surface coordinates
    RECT Clip{};    // surface coordinates
    // Each of these holds one count in the selected object's Selected.
    HGDIOBJ Pen = nullptr, Brush = nullptr, Font = nullptr;
    COLORREF TextColour = 0, BkColour = 0xFFFFFF;
    int BkMode = OPAQUE;
    int StretchMode = BLACKONWHITE;
    // Current position in the DC's own coordinates, before Origin is added. MoveToEx and LineTo
    // set it.
    POINT Pos{};
};

// Registry of all live objects, which decides whether a handle is valid. The set is allocated once
// and not freed, so it can still be used while static objects are being destroyed at exit. Access
// it with the lock held.
std::unordered_set<Obj*>& Objects() {
    static auto* s = new std::unordered_set<Obj*>;
    return *s;
}

// Turns a handle into a typed object, or null if it is null, unknown or of another kind.
// Membership is tested before K is read, because a handle to a deleted object must not be
// dereferenced. The caller has to pass the Kind that belongs to T, since the cast itself checks
// nothing.
template <class T> T* Get(HGDIOBJ h, Kind k) {
    auto* o = static_cast<Obj*>(h);
    if (o == nullptr || !Objects().count(o) || o->K != k) {
        return nullptr;
    }
    return static_cast<T*>(o);
}

// The same check without a kind, for callers that accept several kinds or may hold a handle whose
// object is gone.
Obj* GetAny(HGDIOBJ h) {
    auto* o = static_cast<Obj*>(h);
    return o != nullptr && Objects().count(o) ? o : nullptr;
}

// Registers a new object, which from then on is owned by the registry until DeleteObject or
// ReleaseDcLocked removes it.
template <class T> T* Add(T* o) {
    Objects().insert(o);
    return o;
}

// The stock objects, made once and never deleted.
HGDIOBJ StockLocked(int i) {
    static HGDIOBJ stock[20] = {};
    // The index is the platform's stock number and also the slot in the array, so it is
    // range-checked before use.
    if (i < 0 || i >= 20) {
        return nullptr;
    }
    // Each object is made on first request. Later calls return the same handle, which callers may
    // compare.
    if (stock[i] == nullptr) {
        auto brush = [](COLORREF c, UINT style) {
            auto* b = Add(new BrushObj{});
            b->K = Kind::Brush, b->Stock = true, b->Log = LOGBRUSH{style, c, 0};
            return static_cast<HGDIOBJ>(b);
        };
        auto pen = [](COLORREF c, UINT style) {
            auto* p = Add(new PenObj{});
            p->K = Kind::Pen, p->Stock = true, p->Log = LOGPEN{style, POINT{1, 0}, c};
            return static_cast<HGDIOBJ>(p);
        };
        auto font = [](LONG height, const char16_t* face) {
            auto* f = Add(new FontObj{});
            f->K = Kind::Font, f->Stock = true;
            f->Log.lfHeight = height;
            f->Log.lfWeight = FW_NORMAL;
            // Stops one short of LF_FACESIZE so that the name keeps its terminating zero, which is
            // already there because Log is zeroed.
            for (int k = 0; face[k] && k < LF_FACESIZE - 1; ++k) {
                f->Log.lfFaceName[k] = face[k];
            }
            return static_cast<HGDIOBJ>(f);
        };
        switch (i) {
        case WHITE_BRUSH:
            stock[i] = brush(0xFFFFFF, BS_SOLID);
            break;
        case LTGRAY_BRUSH:
            stock[i] = brush(0xC0C0C0, BS_SOLID);
            break;
        case GRAY_BRUSH:
            stock[i] = brush(0x808080, BS_SOLID);
            break;
        case DKGRAY_BRUSH:
            stock[i] = brush(0x404040, BS_SOLID);
            break;
        case BLACK_BRUSH:
            stock[i] = brush(0x000000, BS_SOLID);
            break;
        case NULL_BRUSH:
            stock[i] = brush(0, BS_NULL);
            break;
        case WHITE_PEN:
            stock[i] = pen(0xFFFFFF, PS_SOLID);
            break;
        case BLACK_PEN:
            stock[i] = pen(0x000000, PS_SOLID);
            break;
        case NULL_PEN:
            stock[i] = pen(0, PS_NULL);
            break;
        case SYSTEM_FONT:
        case DEFAULT_GUI_FONT:
        case ANSI_VAR_FONT:
        case DEVICE_DEFAULT_FONT:
            stock[i] = font(-11, u"MS Shell Dlg");
            break;
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            stock[i] = font(-11, u"Courier New");
            break;
        // A number inside the range but without an object here leaves its slot null, so asking
        // again gives null again.
        default:
            return nullptr;
        }
    }
    return stock[i];
}

// System colour brushes, one per index.
HBRUSH SysBrushLocked(int index) {
    // One brush per index, kept for the life of the process. Being marked Stock, it survives a
    // caller that passes it to DeleteObject.
    static std::unordered_map<int, HBRUSH> brushes;
    auto it = brushes.find(index);
    if (it != brushes.end()) {
        return it->second;
    }
    auto* b = Add(new BrushObj{});
    b->K = Kind::Brush, b->Stock = true, b->Log = LOGBRUSH{BS_SOLID, SysColour(index), 0};
    brushes[index] = reinterpret_cast<HBRUSH>(static_cast<Obj*>(b));
    return brushes[index];
}

// A brush handle, or a system colour index + 1 as the platform allows
// wherever a brush is taken.
BrushObj* BrushLocked(HBRUSH h) {
    const auto v = reinterpret_cast<uintptr_t>(h);
    // Small values cannot be object addresses, so 1 to 31 are read as colour index + 1. For
    // example (HBRUSH)(COLOR_WINDOW + 1) is 6 and gives the brush for index 5. Null falls through
    // to Get, which returns null.
    if (v >= 1 && v <= 31) {
        return Get<BrushObj>(SysBrushLocked(static_cast<int>(v - 1)), Kind::Brush);
    }
    return Get<BrushObj>(h, Kind::Brush);
}

// Swaps the red and blue bytes and drops the top byte. RGB(0, 120, 215) is 0x00D77800 as a
// COLORREF and becomes 0x000078D7 here.
ULONG Surface(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The same swap in the other direction; applying both gives back the lower 24 bits unchanged.
COLORREF FromSurface(ULONG v) {
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// The engine's bitmap over each top-level window's surface.
struct Bound {
    HSURF Handle = nullptr;
    SURFOBJ* Obj = nullptr;
};
// Keyed by top-level window and filled on demand by SurfaceOfLocked. An entry has to go, through
// DestroyWindowObjectsLocked, before its Window or that window's pixel storage does, since the
// bitmap points into that storage.
std::unordered_map<Window*, Bound>& BoundSurfaces() {
    static auto* m = new std::unordered_map<Window*, Bound>;
    return *m;
}

// Gives the engine's view of a top-level window's pixels, or null while the window has none. The
// bitmap is made once over Pixels.data() with the size and stride of that moment and stays locked
// between calls, so drawing does not pay for a lock each time.
SURFOBJ* SurfaceOfLocked(Window* top) {
    if (top->Pixels.empty() || top->SurfaceWidth == 0 || top->SurfaceHeight == 0) {
        return nullptr;
    }
    Bound& b = BoundSurfaces()[top];
    // A failed attempt leaves Obj null in the map, so the next drawing call tries again.
    if (b.Obj == nullptr) {
        b.Handle = reinterpret_cast<HSURF>(
            EngCreateBitmap(SIZEL{top->SurfaceWidth, top->SurfaceHeight}, top->Stride, BMF_24BPP,
                            BMF_TOPDOWN, top->Pixels.data()));
        b.Obj = b.Handle ? EngLockSurface(b.Handle) : nullptr;
    }
    return b.Obj;
}

// The surface and clip a DC draws into, or NULL when it draws nothing.
struct Target {
    SURFOBJ* Surface = nullptr;
    RECTL Clip{};
    POINT Origin{};
};

// Works out where a DC may draw at this moment. The drawing calls go through here each time, and a
// null Surface tells them to draw nothing: the window is gone, is remote, has no pixels, or the
// DC's clip is empty.
Target TargetLocked(DcObj* dc) {
    Target t;
    Window* w = FindLocked(dc->Window);
    if (w == nullptr || w->Remote) {
        return t;
    }
    // Children have no surface of their own; they draw into that of their root window, which is
    // why Origin and Clip are in the root's surface coordinates.
    Window* top = RootLocked(w);
    const RECT c = dc->Clip;
    // BeginPaint without a pending update produces such an empty clip, so painting then succeeds
    // without touching a pixel.
    if (c.right <= c.left || c.bottom <= c.top) {
        return t;
    }
    t.Surface = SurfaceOfLocked(top);
    t.Clip = RECTL{c.left, c.top, c.right, c.bottom};
    t.Origin = dc->Origin;
    return t;
}

// Right and bottom are exclusive, so rectangles that only touch do not overlap. *r is written even
// when the result is false, and is then not a usable rectangle.
bool Intersect(const RECTL& a, const RECTL& b, RECTL* r) {
    *r = RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    return r->left < r->right && r->top < r->bottom;
}

// Every solid fill ends here: frames, FillRect, PatBlt, text backgrounds. r is in surface
// coordinates and may lie partly or wholly outside the clip. An inverted r fails Intersect and
// draws nothing. The default operation 0xF0 is PATCOPY, which just stores the brush colour.
void FillSurfaceLocked(const Target& t, RECTL r, COLORREF colour, ULONG rop3 = 0xF0) {
    RECTL d;
    if (t.Surface == nullptr || !Intersect(r, t.Clip, &d)) {
        return;
    }
    engine::ClipRegion clip(t.Clip);
    BRUSHOBJ brush{Surface(colour), nullptr, 0};
    // EngBitBlt takes a four-way operation, with one byte for the mask's set bits and one for its
    // clear bits. There is no mask, so both bytes are the same: 0xF0 becomes 0xF0F0.
    POINTL org{0, 0};
    EngBitBlt(t.Surface, nullptr, nullptr, clip.Get(), nullptr, &d, nullptr, nullptr, &brush, &org,
              (rop3 << 8) | rop3);
}

void LineSurfaceLocked(const Target& t, LONG x1, LONG y1, LONG x2, LONG y2, COLORREF colour) {
    if (t.Surface == nullptr) {
        return;
    }
    engine::ClipRegion clip(t.Clip);
    BRUSHOBJ brush{Surface(colour), nullptr, 0};
    // The bounding box must contain both end points and has exclusive right and bottom edges,
    // hence the + 1. A line from x = 10 to x = 4 gives left 4 and right 11. The ends may come in
    // either order.
    RECTL bounds{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
    EngLineTo(t.Surface, clip.Get(), &brush, x1, y1, x2, y2, &bounds,
              R2_COPYPEN | (R2_COPYPEN << 8));
}

// Maps common Windows face names to the DejaVu fonts, comparing in lower case so that "Tahoma" and
// "TAHOMA" match. A name not listed is passed on as UTF-8 for the shaper to look up.
std::string Family(const std::u16string& face) {
    static const char16_t* const sans[] = {
        u"ms shell dlg",  u"ms shell dlg 2", u"microsoft sans serif",
        u"ms sans serif", u"tahoma",         u"segoe ui",
        u"arial",         u"system",         u""};
    const std::u16string l = Lower(face);
    for (const char16_t* s : sans) {
        if (l == s) {
            return "DejaVu Sans";
        }
    }
    if (l == u"courier new" || l == u"courier") {
        return "DejaVu Sans Mono";
    }
    if (l == u"times new roman") {
        return "DejaVu Serif";
    }
    return base::ToUtf8(face);
}

// Reduces a LOGFONTW to what the text code uses. A handle that is not a live font gives an 11
// pixel sans face, so text is still drawn for a DC or window without a usable font.
FontSpec SpecOfLocked(HGDIOBJ font) {
    FontObj* f = Get<FontObj>(font, Kind::Font);
    FontSpec s;
    if (f == nullptr) {
        s.Family = "DejaVu Sans";
        s.Pixels = 11;
        return s;
    }
    size_t n = 0;
    // The name may fill the whole array without a terminating zero, so the scan is bounded by
    // LF_FACESIZE.
    while (n < LF_FACESIZE && f->Log.lfFaceName[n] != 0) {
        ++n;
    }
    s.Family = Family(std::u16string(f->Log.lfFaceName, n));
    const LONG h = f->Log.lfHeight;
    // A negative height is the character size in pixels and is used as it is: -11 gives 11. A
    // positive one is the height of the whole line cell, so it is scaled down: 20 gives 16.4. Zero
    // asks for the default size.
    s.Pixels = h < 0 ? -h : h > 0 ? h * 0.82 : 11;
    s.Bold = f->Log.lfWeight >= FW_BOLD;
    s.Underline = f->Log.lfUnderline != 0;
    return s;
}

// Draws one line of text with its top at (x, y), in surface coordinates.
void TextLineLocked(const Target& t, LONG x, LONG y, const std::u16string& text,
                    const FontSpec& font, COLORREF colour, const COLORREF* background) {
    if (t.Surface == nullptr || text.empty()) {
        return;
    }
    front::TextRun run;
    std::string error;
    // The shaper is given the top of the line and returns glyphs, advance and baseline. If it
    // fails, nothing is drawn, not even the background.
    if (!front::ShapeText(x, y, base::ToUtf8(text), font.Family, font.Pixels, &run, &error)) {
        return;
    }
    const Metrics m = MetricsOf(font);
    // The background has to be filled before the glyphs or it would cover them. It is as wide as
    // the advance and one line high.
    if (background != nullptr) {
        FillSurfaceLocked(t, RECTL{x, y, x + run.Advance, y + m.Height}, *background);
    }
    engine::ClipRegion clip(t.Clip);
    BRUSHOBJ fore{Surface(colour), nullptr, 0};
    POINTL org{x, run.Baseline};
    EngTextOut(t.Surface, &run.Str, &run.Font, clip.Get(), nullptr, nullptr, &fore, nullptr, &org,
               R2_COPYPEN | (R2_COPYPEN << 8));
    if (font.Bold) { // a second pass one pixel on stands in for a bold face
        front::TextRun bold;
        // The text is shaped again at x + 1 because the run is built for a given position.
        // TextWidth adds one pixel for bold to match.
        if (front::ShapeText(x + 1, y, base::ToUtf8(text), font.Family, font.Pixels, &bold,
                             &error)) {
            POINTL o2{x + 1, bold.Baseline};
            EngTextOut(t.Surface, &bold.Str, &bold.Font, clip.Get(), nullptr, nullptr, &fore,
                       nullptr, &o2, R2_COPYPEN | (R2_COPYPEN << 8));
        }
    }
    if (font.Underline) {
        LineSurfaceLocked(t, x, run.Baseline + 1, x + run.Advance, run.Baseline + 1, colour);
    }
}

// Builds a DC with the platform's defaults: black pen, white brush and the window's own font if it
// has one. origin and clip are in surface coordinates. The caller has to end the DC with
// ReleaseDcLocked, or its objects stay counted as selected.
DcObj* NewDcLocked(Window* w, POINT origin, RECT clip) {
    auto* dc = Add(new DcObj{});
    dc->K = Kind::Dc;
    dc->Window = w->Handle;
    dc->Origin = origin;
    dc->Clip = clip;
    dc->Pen = StockLocked(BLACK_PEN);
    dc->Brush = StockLocked(WHITE_BRUSH);
    dc->Font = w->Font ? static_cast<HGDIOBJ>(w->Font) : StockLocked(SYSTEM_FONT);
    // Takes the counts that ReleaseDcLocked gives back. GetAny skips a window font whose object no
    // longer exists.
    for (HGDIOBJ o : {dc->Pen, dc->Brush, dc->Font}) {
        if (Obj* x = GetAny(o)) {
            ++x->Selected;
        }
    }
    return dc;
}

} // namespace

// Fixed colour scheme, as COLORREFs. It reads no shared state and so needs no lock. An index
// without a case of its own gets the same light grey as COLOR_BTNFACE.
COLORREF SysColour(int index) {
    switch (index) {
    case COLOR_WINDOW:
        return 0xFFFFFF;
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_WINDOWFRAME:
        return 0x000000;
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_BTNHIGHLIGHT:
        return 0xFFFFFF;
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
        return 0xFFFFFF;
    case COLOR_BACKGROUND:
        return RGB(0, 99, 177);
    default:
        return RGB(240, 240, 240);
    }
}

// The result is a copy, so it stays valid for measuring after the lock is released and even if the
// font is deleted.
FontSpec FontOf(HFONT font) {
    Guard g(Lock());
    return SpecOfLocked(font);
}

// Line height and average width of a font, cached because each first lookup shapes a 52-letter
// string. It has its own mutex, as it is called both with the window lock held (PaintFrame,
// TextLineLocked) and without it (GetTextMetricsW).
Metrics MetricsOf(const FontSpec& font) {
    static std::mutex m;
    static std::map<std::pair<std::string, long>, Metrics> cache;
    // The size is keyed in sixteenths of a pixel, so that nearly equal sizes share an entry: 9.02
    // and 9.0 both give 144.
    const auto key = std::make_pair(font.Family, std::lround(font.Pixels * 16));
    {
        // The mutex is held only around the map and not while measuring. Two threads may therefore
        // measure the same font at once; the later one simply stores over the earlier.
        std::lock_guard<std::mutex> l(m);
        auto it = cache.find(key);
        if (it != cache.end()) {
            return it->second;
        }
    }
    Metrics r;
    std::string error;
    // Without face metrics the heights are estimated from the size: 12 pixels give ascent 11,
    // descent 3 and so height 14.
    if (!front::FaceMetrics(font.Family, font.Pixels, &r.Ascent, &r.Descent, &error)) {
        r.Ascent = static_cast<LONG>(std::lround(font.Pixels * 0.9));
        r.Descent = static_cast<LONG>(std::lround(font.Pixels * 0.25));
    }
    r.Height = r.Ascent + r.Descent;
    const LONG letters = TextWidth(font, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Adding half of 52 first rounds to the nearest pixel instead of down: 370 pixels of letters
    // give 396 / 52 = 7.
    r.AveCharWidth = (letters + 26) / 52;
    std::lock_guard<std::mutex> l(m);
    cache[key] = r;
    return r;
}

// Width in pixels of one line, measured by the same shaper that draws it, so that layout and
// drawing agree. Text that cannot be shaped counts as 0 wide. It takes no lock.
LONG TextWidth(const FontSpec& font, const std::u16string& text) {
    if (text.empty()) {
        return 0;
    }
    front::TextRun run;
    std::string error;
    if (!front::ShapeText(0, 0, base::ToUtf8(text), font.Family, font.Pixels, &run, &error)) {
        return 0;
    }
    return run.Advance + (font.Bold ? 1 : 0);
}

// Both results are at least 1, even when the font could not be measured, so a caller can divide by
// them. FontOf takes the lock itself.
void BaseUnitsOf(HFONT font, LONG* x, LONG* y) {
    const Metrics m = MetricsOf(FontOf(font));
    *x = m.AveCharWidth > 0 ? m.AveCharWidth : 1;
    *y = m.Height > 0 ? m.Height : 1;
}

// DC for the whole window, frame included. SurfaceOriginLocked gives the client corner, so the
// frame's left and top insets are subtracted to reach the outer corner: client at (3, 26) with
// insets 3 and 26 gives (0, 0).
HDC WindowDcLocked(Window* w) {
    const POINT so = SurfaceOriginLocked(w);
    const RECT in = FrameInsetsLocked(w);
    const POINT origin{so.x - in.left, so.y - in.top};
    RECT clip{origin.x, origin.y, origin.x + (w->Rect.right - w->Rect.left),
              origin.y + (w->Rect.bottom - w->Rect.top)};
    // A child's frame must not spill over the edge of its parent's visible client area. A
    // top-level window has the surface to itself and is limited only by its own size.
    if (w->Parent != nullptr) {
        const RECT pv = VisibleClientLocked(w->Parent);
        clip = RECT{std::max(clip.left, pv.left), std::max(clip.top, pv.top),
                    std::min(clip.right, pv.right), std::min(clip.bottom, pv.bottom)};
    }
    return reinterpret_cast<HDC>(static_cast<Obj*>(NewDcLocked(w, origin, clip)));
}

// DC for the client area. clipClient, if given, is in client coordinates; it is moved to surface
// coordinates and can only narrow the visible area, not widen it. An empty clipClient gives a DC
// that draws nothing.
HDC ClientDcLocked(Window* w, const RECT* clipClient) {
    const POINT o = SurfaceOriginLocked(w);
    RECT clip = VisibleClientLocked(w);
    if (clipClient != nullptr) {
        const RECT c{o.x + clipClient->left, o.y + clipClient->top, o.x + clipClient->right,
                     o.y + clipClient->bottom};
        clip = RECT{std::max(clip.left, c.left), std::max(clip.top, c.top),
                    std::min(clip.right, c.right), std::min(clip.bottom, c.bottom)};
    }
    return reinterpret_cast<HDC>(static_cast<Obj*>(NewDcLocked(w, o, clip)));
}

// Ends a DC and gives back its three selection counts, after which the objects can be deleted.
// Anything that is not a live DC is ignored, so releasing twice does no harm while the address is
// not in use again.
void ReleaseDcLocked(HDC hdc) {
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    if (dc == nullptr) {
        return;
    }
    for (HGDIOBJ o : {dc->Pen, dc->Brush, dc->Font}) {
        if (Obj* x = GetAny(o)) {
            --x->Selected;
        }
    }
    Objects().erase(dc);
    delete dc;
}

// Drops the engine's bitmap over a window's pixels. The surface is unlocked before it is deleted,
// and the map entry goes last because both handles are read from it. If the window is drawn to
// again, SurfaceOfLocked makes a new bitmap.
void DestroyWindowObjectsLocked(Window* w) {
    auto& b = BoundSurfaces();
    auto it = b.find(w);
    if (it != b.end()) {
        if (it->second.Obj) {
            EngUnlockSurface(it->second.Obj);
        }
        if (it->second.Handle) {
            EngDeleteSurface(it->second.Handle);
        }
        b.erase(it);
    }
}

HFONT DefaultGuiFont() {
    Guard g(Lock());
    return reinterpret_cast<HFONT>(StockLocked(DEFAULT_GUI_FONT));
}

// The frame of a top-level window (border, caption bar, title, close box)
// or the border of a child.
void PaintFrame(HWND hwnd) {
    Guard g(Lock());
    Window* w = FindLocked(hwnd);
    if (w == nullptr || w->Remote || !VisibleLocked(w)) {
        return;
    }
    const RECT in = FrameInsetsLocked(w);
    // No insets means no frame, so there is nothing to draw.
    if (in.left == 0 && in.top == 0 && in.right == 0 && in.bottom == 0) {
        return;
    }
    // The frame lies outside the client area, which a client DC would clip away. Every path from
    // here on must reach ReleaseDcLocked.
    HDC hdc = WindowDcLocked(w);
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    const Target t = TargetLocked(dc);
    const LONG W = w->Rect.right - w->Rect.left, H = w->Rect.bottom - w->Rect.top;
    const LONG x0 = t.Origin.x, y0 = t.Origin.y;
    // Takes coordinates relative to the window's outer corner, with right and bottom exclusive.
    auto fill = [&](LONG l, LONG tp, LONG r, LONG b, COLORREF c) {
        FillSurfaceLocked(t, RECTL{x0 + l, y0 + tp, x0 + r, y0 + b}, c);
    };
    // A one-pixel ring just inside the given rectangle, drawn as four fills.
    auto frame = [&](LONG l, LONG tp, LONG r, LONG b, COLORREF c) {
        fill(l, tp, r, tp + 1, c);
        fill(l, b - 1, r, b, c);
        fill(l, tp, l + 1, b, c);
        fill(r - 1, tp, r, b, c);
    };
    if (w->Parent == nullptr) {
        const bool active = [&] {
            // The active window is kept per thread queue. With false, presumably a queue that does
            // not exist is not relied on: a null result counts as inactive.
            Queue* q = QueueOfLocked(w->Thread, false);
            return q && q->Active == w->Handle;
        }();
        const LONG b = in.left;
        // Covers the whole window, client area included, so the client has to be painted after the
        // frame and not before it. The ring and the caption bar go on top, in this order.
        fill(0, 0, W, H, SysColour(COLOR_BTNFACE));
        frame(0, 0, W, H, RGB(100, 100, 100));
        // WS_CAPTION consists of two bits, one of which is WS_BORDER, so a plain non-zero test
        // would also match a window that has only a border.
        if ((w->Style & WS_CAPTION) == WS_CAPTION) {
            const COLORREF bar = active ? RGB(0, 84, 166) : RGB(150, 160, 176);
            fill(b, b, W - b, in.top, bar);
            FontSpec f{"DejaVu Sans", 12, true, false};
            const Metrics m = MetricsOf(f);
            // Centres the title in the bar, which runs from b to in.top. With b = 3, in.top = 26
            // and a line height of 14 the offset is (23 - 14) / 2 = 4.
            TextLineLocked(t, x0 + b + 6, y0 + b + (in.top - b - m.Height) / 2, w->Text, f,
                           0xFFFFFF, nullptr);
            if (w->Style & WS_SYSMENU) {
                // The close box is a square with a two-pixel margin inside the bar. For W = 200, b
                // = 3 and in.top = 26 its side is 19 and it spans x 176 to 195, while the bar ends
                // at 197.
                const LONG s = in.top - b - 4, cx = W - b - 2 - s, cy = b + 2;
                fill(cx, cy, cx + s, cy + s, RGB(196, 43, 28));
                // Draws both diagonals of the cross pixel by pixel, three pixels in from the
                // edges. With s = 19 the first row sets columns 3 and 15.
                for (LONG k = 3; k < s - 3; ++k) {
                    fill(cx + k, cy + k, cx + k + 1, cy + k + 1, 0xFFFFFF);
                    fill(cx + s - 1 - k, cy + k, cx + s - k, cy + k + 1, 0xFFFFFF);
                }
            }
        }
    } else {
        if (w->ExStyle & WS_EX_CLIENTEDGE) {
            frame(0, 0, W, H, SysColour(COLOR_BTNSHADOW));
            frame(1, 1, W - 1, H - 1, SysColour(COLOR_3DDKSHADOW));
        }
        if (w->Style & WS_BORDER) {
            // Puts the border on the innermost ring of the inset, next to the client area, so it
            // does not cover a client edge outside it: an inset of 3 gives k = 2.
            const LONG k = in.left - 1;
            frame(k, k, W - k, H - k, 0x000000);
        }
    }
    ReleaseDcLocked(hdc);
    ChangedLocked();
}

} // namespace zephra::user::detail

using namespace zephra::user::detail;
namespace engine = zephra::engine;

// ---------------------------------------------------------------- objects

extern "C" HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
    if (lplf == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Guard g(Lock());
    auto* f = Add(new FontObj{});
    f->K = Kind::Font;
    f->Log = *lplf;
    return reinterpret_cast<HFONT>(static_cast<Obj*>(f));
}

extern "C" HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush) {
    // Only solid and null brushes exist here, since every fill uses a single colour. Other styles
    // are refused instead of being drawn wrongly.
    if (plbrush == nullptr || (plbrush->lbStyle != BS_SOLID && plbrush->lbStyle != BS_NULL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Guard g(Lock());
    auto* b = Add(new BrushObj{});
    b->K = Kind::Brush;
    b->Log = *plbrush;
    // Keeps the three colour bytes only; the top byte of a COLORREF is not part of the colour.
    b->Log.lbColor &= 0xFFFFFF;
    return reinterpret_cast<HBRUSH>(static_cast<Obj*>(b));
}

extern "C" HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    const LOGBRUSH lb{BS_SOLID, color, 0};
    return CreateBrushIndirect(&lb);
}

extern "C" HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    if (iStyle != PS_SOLID && iStyle != PS_NULL && iStyle != PS_DASH && iStyle != PS_DOT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Guard g(Lock());
    auto* p = Add(new PenObj{});
    p->K = Kind::Pen;
    // A width of 0 or less becomes 1, so that Rectangle, which uses it as the border's thickness,
    // still draws one.
    p->Log = LOGPEN{static_cast<UINT>(iStyle), POINT{std::max(1, cWidth), 0}, color & 0xFFFFFF};
    return reinterpret_cast<HPEN>(static_cast<Obj*>(p));
}

extern "C" HGDIOBJ WINAPI GetStockObject(int i) {
    Guard g(Lock());
    return StockLocked(i);
}

// Deletes a font, brush or pen. A DC is refused because it must end through ReleaseDC or EndPaint,
// which also give back its selection counts. A selected object is kept and FALSE returned; the
// caller has to select something else first.
extern "C" BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    Guard g(Lock());
    Obj* o = GetAny(ho);
    if (o == nullptr || o->K == Kind::Dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (o->Stock) {
        return TRUE;
    }
    if (o->Selected > 0) {
        return FALSE;
    }
    // Unregistered first, so that from here on the handle is invalid for every lookup.
    Objects().erase(o);
    switch (o->K) {
    case Kind::Font:
        delete static_cast<FontObj*>(o);
        break;
    case Kind::Brush:
        delete static_cast<BrushObj*>(o);
        break;
    case Kind::Pen:
        delete static_cast<PenObj*>(o);
        break;
    case Kind::Dc:
        break;
    }
    return TRUE;
}

// Copies out the description the object was made from. With a null buffer it returns the size
// needed. A buffer that is too small gets just the first c bytes, and the return value says how
// many were copied.
extern "C" int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
    Guard g(Lock());
    Obj* o = GetAny(h);
    if (o == nullptr || o->K == Kind::Dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const void* src = nullptr;
    int size = 0;
    switch (o->K) {
    case Kind::Font:
        src = &static_cast<FontObj*>(o)->Log, size = sizeof(LOGFONTW);
        break;
    case Kind::Brush:
        src = &static_cast<BrushObj*>(o)->Log, size = sizeof(LOGBRUSH);
        break;
    case Kind::Pen:
        src = &static_cast<PenObj*>(o)->Log, size = sizeof(LOGPEN);
        break;
    case Kind::Dc:
        break;
    }
    if (pv == nullptr) {
        return size;
    }
    const int n = std::min(c, size);
    if (n <= 0) {
        return 0;
    }
    std::memcpy(pv, src, static_cast<size_t>(n));
    return n;
}

// Puts an object into the DC's slot for its kind and returns the one it replaces, which callers
// normally select back later. The replaced object loses its count and may then be deleted.
extern "C" HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    Obj* o = GetAny(h);
    if (dc == nullptr || o == nullptr || o->K == Kind::Dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ* slot = o->K == Kind::Pen ? &dc->Pen : o->K == Kind::Brush ? &dc->Brush : &dc->Font;
    HGDIOBJ old = *slot;
    // Selecting the object that is already there lowers and raises the same count, so it ends
    // unchanged.
    if (Obj* x = GetAny(old)) {
        --x->Selected;
    }
    *slot = h;
    ++o->Selected;
    return old;
}

// ---------------------------------------------------------------- device contexts

extern "C" HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    bool erase;
    RECT update;
    HDC hdc;
    {
        // The lock is held for this block only. The erase message below runs the window procedure,
        // which can call back into these functions.
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        if (w == nullptr || w->Remote || lpPaint == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        update = w->HasUpdate ? w->Update : RECT{0, 0, 0, 0};
        erase = w->HasUpdate && w->Erase;
        // The update is marked as done at the start, so an area invalidated while painting counts
        // as a new update and is not lost.
        w->HasUpdate = false;
        w->Erase = false;
        hdc = ClientDcLocked(w, &update);
    }
    *lpPaint = PAINTSTRUCT{};
    lpPaint->hdc = hdc;
    lpPaint->rcPaint = update;
    lpPaint->fErase = FALSE;
    // The structure is complete before the message is sent. A non-zero answer means that the
    // window erased its background, so fErase becomes FALSE; zero leaves the erasing to the
    // caller.
    if (erase) {
        lpPaint->fErase =
            SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    }
    return hdc;
}

// Ends the DC from BeginPaint. The window argument is not looked at, because the DC knows its own
// window.
extern "C" BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* lpPaint) {
    if (lpPaint == nullptr) {
        return FALSE;
    }
    Guard g(Lock());
    ReleaseDcLocked(lpPaint->hdc);
    // Reported once here for the whole paint; calls such as FillRect and LineTo do not report
    // their changes themselves.
    ChangedLocked();
    return TRUE;
}

// Clipped to the visible client area only, whatever update is pending.
extern "C" HDC WINAPI GetDC(HWND hWnd) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr || w->Remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return ClientDcLocked(w, nullptr);
}

extern "C" int WINAPI ReleaseDC(HWND, HDC hDC) {
    Guard g(Lock());
    if (Get<DcObj>(hDC, Kind::Dc) == nullptr) {
        return 0;
    }
    ReleaseDcLocked(hDC);
    ChangedLocked();
    return 1;
}

// Returns the stored handle without testing whether that window still exists.
extern "C" HWND WINAPI WindowFromDC(HDC hDC) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hDC, Kind::Dc);
    return dc ? dc->Window : nullptr;
}

extern "C" int WINAPI GetDeviceCaps(HDC hdc, int index) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    if (dc == nullptr) {
        return 0;
    }
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case BITSPIXEL:
        return 24;
    case HORZRES:
        return kScreenWidth;
    case VERTRES:
        return kScreenHeight;
    default:
        return 0;
    }
}

// Defines a setter and getter pair for one field of a DC. The setter returns the previous value so
// that a caller can restore it, and both return bad for an invalid DC.
#define ZEPHRA_DC_ATTRIBUTE(SetName, GetName, Type, field, bad)                                    \
    extern "C" Type WINAPI SetName(HDC hdc, Type v) {                                              \
        Guard g(Lock());                                                                           \
        DcObj* dc = zephra::user::detail::Get<DcObj>(hdc, Kind::Dc);                               \
        if (dc == nullptr) {                                                                       \
            return bad;                                                                            \
        }                                                                                          \
        Type old = dc->field;                                                                      \
        dc->field = v;                                                                             \
        return old;                                                                                \
    }                                                                                              \
    extern "C" Type WINAPI GetName(HDC hdc) {                                                      \
        Guard g(Lock());                                                                           \
        DcObj* dc = zephra::user::detail::Get<DcObj>(hdc, Kind::Dc);                               \
        return dc ? dc->field : bad;                                                               \
    }

// Values are stored as given. An unknown stretch mode does no harm, as StretchDIBits checks the
// range when it uses it.
ZEPHRA_DC_ATTRIBUTE(SetTextColor, GetTextColor, COLORREF, TextColour, CLR_INVALID)
ZEPHRA_DC_ATTRIBUTE(SetBkColor, GetBkColor, COLORREF, BkColour, CLR_INVALID)
ZEPHRA_DC_ATTRIBUTE(SetStretchBltMode, GetStretchBltMode, int, StretchMode, 0)
#undef ZEPHRA_DC_ATTRIBUTE

extern "C" int WINAPI SetBkMode(HDC hdc, int mode) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    // 0 is neither OPAQUE nor TRANSPARENT, so as a return value it clearly means failure.
    if (dc == nullptr || (mode != OPAQUE && mode != TRANSPARENT)) {
        return 0;
    }
    const int old = dc->BkMode;
    dc->BkMode = mode;
    return old;
}

// ---------------------------------------------------------------- drawing

extern "C" COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    if (dc == nullptr) {
        return CLR_INVALID;
    }
    const Target t = TargetLocked(dc);
    const LONG sx = t.Origin.x + x, sy = t.Origin.y + y;
    // Pixels outside the clip may belong to another window on the same surface, or lie outside the
    // buffer, so the test has to come before the address is computed.
    if (t.Surface == nullptr || sx < t.Clip.left || sx >= t.Clip.right || sy < t.Clip.top ||
        sy >= t.Clip.bottom) {
        return CLR_INVALID;
    }
    // Three bytes per pixel, rows lDelta bytes apart. The bytes lie in the order blue, green, red,
    // so they are put together as 0x00RRGGBB and then swapped to a COLORREF.
    const auto* p = static_cast<const uint8_t*>(t.Surface->pvScan0) +
                    static_cast<ptrdiff_t>(sy) * t.Surface->lDelta + sx * 3;
    return FromSurface(static_cast<ULONG>(p[0] | (p[1] << 8) | (p[2] << 16)));
}

extern "C" COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    if (dc == nullptr) {
        return CLR_INVALID;
    }
    const Target t = TargetLocked(dc);
    // A one-pixel fill, which brings the clipping with it. The colour is returned even if the
    // pixel was clipped away.
    FillSurfaceLocked(
        t, RECTL{t.Origin.x + x, t.Origin.y + y, t.Origin.x + x + 1, t.Origin.y + y + 1}, color);
    return color & 0xFFFFFF;
}

extern "C" int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hDC, Kind::Dc);
    // Accepts a system colour index + 1 as well as a brush handle.
    BrushObj* b = BrushLocked(hbr);
    if (dc == nullptr || lprc == nullptr || b == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A null brush paints nothing, which counts as success.
    if (b->Log.lbStyle == BS_NULL) {
        return 1;
    }
    const Target t = TargetLocked(dc);
    FillSurfaceLocked(t,
                      RECTL{t.Origin.x + lprc->left, t.Origin.y + lprc->top,
                            t.Origin.x + lprc->right, t.Origin.y + lprc->bottom},
                      b->Log.lbColor);
    return 1;
}

// Draws a one-pixel border inside the rectangle as four calls to FillRect, which also take the
// lock and check the handles. The corners are filled twice, with no effect since the colour is
// simply stored.
extern "C" int WINAPI FrameRect(HDC hDC, const RECT* r, HBRUSH hbr) {
    if (r == nullptr || r->right <= r->left || r->bottom <= r->top) {
        return 0;
    }
    const RECT sides[4] = {{r->left, r->top, r->right, r->top + 1},
                           {r->left, r->bottom - 1, r->right, r->bottom},
                           {r->left, r->top, r->left + 1, r->bottom},
                           {r->right - 1, r->top, r->right, r->bottom}};
    for (const RECT& s : sides) {
        if (!FillRect(hDC, &s, hbr)) {
            return 0;
        }
    }
    return 1;
}

// Fills with the brush inside a border drawn with the pen. right and bottom are exclusive: (0, 0,
// 10, 10) with a one-pixel pen has its border on rows and columns 0 and 9 and its interior from 1
// to 8.
extern "C" BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    const Target t = TargetLocked(dc);
    const LONG ox = t.Origin.x, oy = t.Origin.y;
    PenObj* pen = Get<PenObj>(dc->Pen, Kind::Pen);
    BrushObj* brush = Get<BrushObj>(dc->Brush, Kind::Brush);
    // A null pen has no thickness, so the brush then covers the full rectangle. Above 0 it also
    // guarantees that pen is not null further down.
    const LONG pw = pen && pen->Log.lopnStyle != PS_NULL ? pen->Log.lopnWidth.x : 0;
    if (brush && brush->Log.lbStyle != BS_NULL) {
        // With a pen wider than half the rectangle these edges cross over and the fill draws
        // nothing.
        FillSurfaceLocked(t,
                          RECTL{ox + left + pw, oy + top + pw, ox + right - pw, oy + bottom - pw},
                          brush->Log.lbColor);
    }
    if (pw > 0) {
        const COLORREF c = pen->Log.lopnColor;
        FillSurfaceLocked(t, RECTL{ox + left, oy + top, ox + right, oy + top + pw}, c);
        FillSurfaceLocked(t, RECTL{ox + left, oy + bottom - pw, ox + right, oy + bottom}, c);
        FillSurfaceLocked(t, RECTL{ox + left, oy + top, ox + left + pw, oy + bottom}, c);
        FillSurfaceLocked(t, RECTL{ox + right - pw, oy + top, ox + right, oy + bottom}, c);
    }
    return TRUE;
}

extern "C" BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    if (dc == nullptr) {
        return FALSE;
    }
    if (lppt) {
        *lppt = dc->Pos;
    }
    dc->Pos = POINT{x, y};
    return TRUE;
}

// Draws from the current position to (x, y) and moves the position there. It moves even with a
// null pen or when everything is clipped, so a chain of calls stays connected.
extern "C" BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    if (dc == nullptr) {
        return FALSE;
    }
    const Target t = TargetLocked(dc);
    PenObj* pen = Get<PenObj>(dc->Pen, Kind::Pen);
    if (pen && pen->Log.lopnStyle != PS_NULL) {
        LineSurfaceLocked(t, t.Origin.x + dc->Pos.x, t.Origin.y + dc->Pos.y, t.Origin.x + x,
                          t.Origin.y + y, pen->Log.lopnColor);
    }
    dc->Pos = POINT{x, y};
    return TRUE;
}

extern "C" BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    // Bits 16 to 23 of the code are a truth table indexed by pattern (4), source (2) and
    // destination (1). The source has no effect if the entries with and without its bit are equal,
    // which the test below checks. PATCOPY 0xF0 gives 0x30 on both sides and passes; SRCCOPY 0xCC
    // gives 0x33 against 0 and is refused.
    const ULONG rop3 = (rop >> 16) & 0xFF;
    // PatBlt has no source: an operation that reads one is refused.
    if (dc == nullptr || ((rop3 >> 2) & 0x33u) != (rop3 & 0x33u)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A negative size extends to the left or upwards: x = 10 with w = -4 becomes x = 6 with w = 4.
    if (w < 0) {
        x += w, w = -w;
    }
    if (h < 0) {
        y += h, h = -h;
    }
    BrushObj* brush = Get<BrushObj>(dc->Brush, Kind::Brush);
    const Target t = TargetLocked(dc);
    FillSurfaceLocked(t,
                      RECTL{t.Origin.x + x, t.Origin.y + y, t.Origin.x + x + w, t.Origin.y + y + h},
                      brush ? brush->Log.lbColor : 0xFFFFFF, rop3);
    return TRUE;
}

// Copies between two DCs, which may belong to different windows. No colour translation is passed,
// as both surfaces are in the same 24-bit format.
extern "C" BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                              DWORD rop) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    DcObj* src = Get<DcObj>(hdcSrc, Kind::Dc);
    const ULONG rop3 = (rop >> 16) & 0xFF;
    // A missing source is accepted only for operations that do not read one, by the same truth
    // table test as in PatBlt.
    if (dc == nullptr || (src == nullptr && ((rop3 >> 2) & 0x33u) != (rop3 & 0x33u))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Target t = TargetLocked(dc);
    if (t.Surface == nullptr) {
        return TRUE;
    }
    const Target s = src ? TargetLocked(src) : Target{};
    engine::ClipRegion clip(t.Clip);
    RECTL d{t.Origin.x + x, t.Origin.y + y, t.Origin.x + x + cx, t.Origin.y + y + cy};
    POINTL sp{s.Origin.x + x1, s.Origin.y + y1};
    BrushObj* brush = Get<BrushObj>(dc->Brush, Kind::Brush);
    BRUSHOBJ bo{Surface(brush ? brush->Log.lbColor : 0xFFFFFF), nullptr, 0};
    POINTL org{0, 0};
    return EngBitBlt(t.Surface, s.Surface, nullptr, clip.Get(), nullptr, &d,
                     s.Surface ? &sp : nullptr, nullptr, &bo, &org, (rop3 << 8) | rop3);
}

// Draws a caller's bitmap, scaled, by wrapping its bits in a temporary engine surface. Returns
// SrcHeight on success, also if nothing of the window shows, and 0 on failure.
extern "C" int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight,
                                    int xSrc, int ySrc, int SrcWidth, int SrcHeight,
                                    const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                                    DWORD rop) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    if (dc == nullptr || lpBits == nullptr || lpbmi == nullptr || iUsage != DIB_RGB_COLORS ||
        lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || SrcWidth <= 0 || SrcHeight <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    const LONG width = h.biWidth;
    const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const ULONG format = engine::FormatOfBitCount(h.biBitCount);
    if (format == 0 || h.biCompression != BI_RGB || width <= 0 || height == 0 || width > 65536 ||
        height > 65536) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Rows of a DIB are padded to four bytes: 5 pixels at 24 bits are 120 bits, rounded up to 128,
    // so 16 bytes.
    const LONG stride =
        static_cast<LONG>(((h.biBitCount * static_cast<int64_t>(width) + 31) / 32) * 4);
    // The source rectangle counts rows from the bottom of a bottom-up
    // bitmap, as the platform's does; the engine's surface is top row first.
    const LONG top = h.biHeight > 0 ? height - (ySrc + SrcHeight) : ySrc;
    RECTL srcRect{xSrc, top, xSrc + SrcWidth, top + SrcHeight};
    const Target t = TargetLocked(dc);
    if (t.Surface == nullptr) {
        return SrcHeight; // nothing of the window shows: nothing to draw
    }
    // The surface is laid over the caller's bits, which are only read here. The const_cast is
    // needed because the engine's function takes a writable pointer.
    auto bm = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{width, height}, stride, format,
                                                      h.biHeight < 0 ? BMF_TOPDOWN : 0,
                                                      const_cast<void*>(lpBits)));
    SURFOBJ* so = bm ? EngLockSurface(bm) : nullptr;
    if (so == nullptr) {
        if (bm) {
            EngDeleteSurface(bm);
        }
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    std::unique_ptr<engine::ColourXlate> xlate;
    // Up to 8 bits the pixels are indexes into a colour table, which has to be turned into surface
    // colours first.
    if (h.biBitCount <= 8) {
        // biClrUsed = 0 means a full table, and a larger number than the depth can index is cut
        // down: with 4 bits at most 16 entries are read.
        const DWORD count =
            h.biClrUsed ? std::min<DWORD>(h.biClrUsed, 1u << h.biBitCount) : (1u << h.biBitCount);
        // The table starts after the header's stated size and not after sizeof(BITMAPINFOHEADER),
        // so longer headers work too.
        const auto* table =
            reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(lpbmi) + h.biSize);
        // Always has an entry for every possible index. Those beyond the supplied table stay
        // black, so a pixel that uses one is still a valid lookup.
        std::vector<ULONG> v(1u << h.biBitCount, 0);
        for (DWORD i = 0; i < count; ++i) {
            v[i] = (static_cast<ULONG>(table[i].rgbRed) << 16) |
                   (static_cast<ULONG>(table[i].rgbGreen) << 8) | table[i].rgbBlue;
        }
        xlate = std::make_unique<engine::ColourXlate>(engine::ColourXlate::Table(v, PAL_BGR));
    } else if (h.biBitCount == 16) {
        xlate = std::make_unique<engine::ColourXlate>(
            engine::ColourXlate::Types(PAL_BITFIELDS, PAL_BGR));
    } else {
        xlate =
            std::make_unique<engine::ColourXlate>(engine::ColourXlate::Trivial(PAL_BGR, PAL_BGR));
    }
    engine::ClipRegion clip(t.Clip);
    // Left as the caller gave it: a negative width or height puts right before left, or bottom
    // above top, which asks for a mirrored image.
    RECTL destRect{t.Origin.x + xDest, t.Origin.y + yDest, t.Origin.x + xDest + DestWidth,
                   t.Origin.y + yDest + DestHeight};
    const ULONG mode = dc->StretchMode >= BLACKONWHITE && dc->StretchMode <= HALFTONE
                           ? static_cast<ULONG>(dc->StretchMode)
                           : COLORONCOLOR;
    const ULONG rop3 = (rop >> 16) & 0xFF;
    BOOL ok;
    // 0xCC is SRCCOPY, a plain copy that can be stretched straight into the window.
    if (rop3 == 0xCC) {
        POINTL htOrg{0, 0};
        ok = EngStretchBlt(t.Surface, so, nullptr, clip.Get(), xlate->Get(), nullptr, &htOrg,
                           &destRect, &srcRect, nullptr, mode);
    } else {
        // Another operation: stretched into a scratch bitmap first, then
        // combined with the window's pixels.
        const LONG dw = std::abs(DestWidth), dh = std::abs(DestHeight);
        // Without bits of its own from here, the engine allocates them. The stride is rounded up
        // to four bytes: a width of 5 gives 18 & ~3 = 16.
        auto tmp = reinterpret_cast<HSURF>(
            EngCreateBitmap(SIZEL{dw, dh}, (dw * 3 + 3) & ~3, BMF_24BPP, BMF_TOPDOWN, nullptr));
        SURFOBJ* to = tmp ? EngLockSurface(tmp) : nullptr;
        ok = FALSE;
        if (to != nullptr) {
            // The mirroring is done in this step: a width of -8 runs from 8 to 0 in the scratch
            // bitmap.
            RECTL tr{DestWidth < 0 ? dw : 0, DestHeight < 0 ? dh : 0, DestWidth < 0 ? 0 : dw,
                     DestHeight < 0 ? 0 : dh};
            POINTL htOrg{0, 0};
            ok = EngStretchBlt(to, so, nullptr, nullptr, xlate->Get(), nullptr, &htOrg, &tr,
                               &srcRect, nullptr, mode);
            // The scratch image is already mirrored, so the copy to the window uses the same area
            // with its edges in order: xDest = 20 and width -8 become 12 to 20.
            RECTL d{
                std::min(destRect.left, destRect.right), std::min(destRect.top, destRect.bottom),
                std::max(destRect.left, destRect.right), std::max(destRect.top, destRect.bottom)};
            POINTL sp{0, 0};
            BrushObj* brush = Get<BrushObj>(dc->Brush, Kind::Brush);
            BRUSHOBJ bo{Surface(brush ? brush->Log.lbColor : 0xFFFFFF), nullptr, 0};
            POINTL org{0, 0};
            ok = ok && EngBitBlt(t.Surface, to, nullptr, clip.Get(), nullptr, &d, &sp, nullptr, &bo,
                                 &org, (rop3 << 8) | rop3);
            EngUnlockSurface(to);
        }
        if (tmp) {
            EngDeleteSurface(tmp);
        }
    }
    // Unlock, then delete, as for the scratch bitmap. This releases just the wrapper; the caller's
    // bits remain the caller's.
    EngUnlockSurface(so);
    EngDeleteSurface(bm);
    ChangedLocked();
    return ok ? SrcHeight : 0;
}

extern "C" BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    if (dc == nullptr || lpString == nullptr || c < 0) {
        return FALSE;
    }
    const Target t = TargetLocked(dc);
    // A local copy, so that its address can be passed on; a null pointer instead stands for a
    // transparent background.
    const COLORREF bk = dc->BkColour;
    TextLineLocked(t, t.Origin.x + x, t.Origin.y + y,
                   std::u16string(lpString, static_cast<size_t>(c)), SpecOfLocked(dc->Font),
                   dc->TextColour, dc->BkMode == OPAQUE ? &bk : nullptr);
    return TRUE;
}

extern "C" BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl) {
    FontSpec f;
    {
        Guard g(Lock());
        DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
        if (dc == nullptr || psizl == nullptr || c < 0 || (c > 0 && lpString == nullptr)) {
            return FALSE;
        }
        f = SpecOfLocked(dc->Font);
    }
    // Empty text is 0 wide but still one line high.
    psizl->cx = c ? TextWidth(f, std::u16string(lpString, static_cast<size_t>(c))) : 0;
    psizl->cy = MetricsOf(f).Height;
    return TRUE;
}

extern "C" BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
    FontSpec f;
    {
        Guard g(Lock());
        DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
        if (dc == nullptr || lptm == nullptr) {
            return FALSE;
        }
        f = SpecOfLocked(dc->Font);
    }
    const Metrics m = MetricsOf(f);
    *lptm = TEXTMETRICW{};
    lptm->tmHeight = m.Height;
    lptm->tmAscent = m.Ascent;
    lptm->tmDescent = m.Descent;
    lptm->tmAveCharWidth = m.AveCharWidth;
    // An estimate from the average width, not a measured maximum.
    lptm->tmMaxCharWidth = m.AveCharWidth * 2;
    lptm->tmWeight = f.Bold ? FW_BOLD : FW_NORMAL;
    lptm->tmDigitizedAspectX = lptm->tmDigitizedAspectY = 96;
    lptm->tmFirstChar = 0x20;
    lptm->tmLastChar = 0xFFFC;
    lptm->tmDefaultChar = u'?';
    lptm->tmBreakChar = u' ';
    lptm->tmPitchAndFamily = FF_SWISS | 0x06;
    return TRUE;
}

// ---------------------------------------------------------------- text layout

extern "C" int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    if (lpchText == nullptr || lprc == nullptr) {
        return 0;
    }
    // A negative count means that the text ends with a zero. FromWide or the constructor makes a
    // copy, which the layout works on.
    std::u16string text =
        cchText < 0 ? FromWide(lpchText) : std::u16string(lpchText, static_cast<size_t>(cchText));
    FontSpec f;
    COLORREF colour, bk;
    bool opaque;
    {
        Guard g(Lock());
        DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
        if (dc == nullptr) {
            return 0;
        }
        f = SpecOfLocked(dc->Font);
        colour = dc->TextColour;
        bk = dc->BkColour;
        opaque = dc->BkMode == OPAQUE;
    }
    const Metrics m = MetricsOf(f);
    // Mnemonics: '&' marks the next character, "&&" is one '&'.
    struct Line {
        std::u16string Text;
        int Mnemonic = -1;
    };
    // One entry per line of the input, with the '&' signs taken out. marks runs in parallel and
    // holds the index of the marked character, or -1.
    std::vector<std::u16string> paragraphs;
    std::vector<int> marks;
    {
        std::u16string cur;
        int mark = -1;
        for (size_t i = 0; i < text.size(); ++i) {
            char16_t c = text[i];
            if (c == u'&' && !(format & DT_NOPREFIX)) {
                if (i + 1 < text.size() && text[i + 1] == u'&') {
                    cur.push_back(u'&');
                    ++i;
                } else {
                    // The position in the text without the sign: "Sa&ve" becomes "Save" with mark
                    // 2. If a line has several, the last one counts. A single '&' at the very end
                    // gives a mark past the text, which the placing step ignores.
                    mark = static_cast<int>(cur.size());
                }
                continue;
            }
            if ((c == u'\n' || c == u'\r') && !(format & DT_SINGLELINE)) {
                // A carriage return and line feed together are one break, not two.
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                    ++i;
                }
                paragraphs.push_back(cur);
                marks.push_back(mark);
                cur.clear();
                mark = -1;
                continue;
            }
            if (c == u'\t') {
                c = u' ';
            }
            // Break characters get here only with DT_SINGLELINE, where each turns into a space.
            cur.push_back(c == u'\n' || c == u'\r' ? u' ' : c);
        }
        // What follows the last break, even if that is nothing, so text ending in a break has one
        // more, blank line.
        paragraphs.push_back(cur);
        marks.push_back(mark);
    }
    const LONG width = lprc->right - lprc->left;
    std::vector<Line> lines;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        const std::u16string& s = paragraphs[p];
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || TextWidth(f, s) <= width) {
            lines.push_back(Line{s, marks[p]});
            continue;
        }
        // Greedy word wrap: a line takes words while they fit; a word wider
        // than the line stands alone.
        size_t start = 0;
        while (start < s.size()) {
            // end is where the search for the next space begins, and best is the end of the
            // longest piece accepted so far. If one character were one unit and width 5, "aa bb
            // cc" would accept 2, then 5, reject 8, and give "aa bb" and "cc".
            size_t end = start, best = std::u16string::npos;
            while (end <= s.size()) {
                const size_t next = s.find(u' ', end);
                const size_t stop = next == std::u16string::npos ? s.size() : next;
                // While best is unset the first word is taken whatever its width; otherwise a word
                // that is too wide would never be placed.
                if (TextWidth(f, s.substr(start, stop - start)) > width &&
                    best != std::u16string::npos) {
                    break;
                }
                best = stop;
                if (stop == s.size()) {
                    break;
                }
                end = stop + 1;
            }
            const std::u16string piece = s.substr(start, best - start);
            // Moves the mark into the piece that contains it. In "aa bb cc" with mark 6, the first
            // piece (0 to 5) gets -1 and the second, starting at 6, gets 0.
            const int mark =
                marks[p] >= static_cast<int>(start) && marks[p] < static_cast<int>(best)
                    ? marks[p] - static_cast<int>(start)
                    : -1;
            lines.push_back(Line{piece, mark});
            start = best;
            // Spaces at the break are dropped. The piece ended at a space or at the end of the
            // text, so start also moves on here when the piece was empty.
            while (start < s.size() && s[start] == u' ') {
                ++start;
            }
        }
    }
    const LONG total = m.Height * static_cast<LONG>(lines.size());
    if (format & DT_CALCRECT) {
        LONG widest = 0;
        for (const Line& l : lines) {
            widest = std::max(widest, TextWidth(f, l.Text));
        }
        // Without wrapping the right edge is set to the widest line, in either direction. With
        // wrapping it can only move in, since the lines were broken for the given width.
        if (!(format & DT_WORDBREAK) || widest < width) {
            lprc->right = lprc->left + widest;
        }
        lprc->bottom = lprc->top + total;
        return total;
    }
    LONG y = lprc->top;
    // Vertical placement applies to single-line text only. With top 10, bottom 40 and a line
    // height of 14, centring gives y = 18.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) {
        y = (lprc->top + lprc->bottom - m.Height) / 2;
    } else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) {
        y = lprc->bottom - m.Height;
    }
    struct Placed {
        LONG X, Y;
        LONG U0 = 0, U1 = 0; // the mnemonic's underline, when there is one
    };
    std::vector<Placed> placed;
    for (const Line& l : lines) {
        const LONG w = TextWidth(f, l.Text);
        LONG x = lprc->left;
        if (format & DT_CENTER) {
            x = (lprc->left + lprc->right - w) / 2;
        } else if (format & DT_RIGHT) {
            x = lprc->right - w;
        }
        Placed p{x, y};
        // Skips a mark that has no character behind it. Otherwise the underline runs between the
        // widths of the text before and after the marked character.
        if (l.Mnemonic >= 0 && l.Mnemonic < static_cast<int>(l.Text.size())) {
            p.U0 = x + TextWidth(f, l.Text.substr(0, static_cast<size_t>(l.Mnemonic)));
            p.U1 = x + TextWidth(f, l.Text.substr(0, static_cast<size_t>(l.Mnemonic) + 1));
        }
        placed.push_back(p);
        y += m.Height;
    }
    // The DC is looked up again because it may have been released while the lock was not held. The
    // colours and font read at the start are still the ones used.
    Guard g(Lock());
    DcObj* dc = Get<DcObj>(hdc, Kind::Dc);
    if (dc == nullptr) {
        return 0;
    }
    Target t = TargetLocked(dc);
    // Narrows this call's own copy of the clip to the rectangle; the DC keeps its clip. If nothing
    // is left the height is still returned, as the layout is valid.
    if (!(format & DT_NOCLIP)) {
        const RECTL r{t.Origin.x + lprc->left, t.Origin.y + lprc->top, t.Origin.x + lprc->right,
                      t.Origin.y + lprc->bottom};
        RECTL c;
        if (!Intersect(r, t.Clip, &c)) {
            return total;
        }
        t.Clip = c;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const Placed& p = placed[i];
        TextLineLocked(t, t.Origin.x + p.X, t.Origin.y + p.Y, lines[i].Text, f, colour,
                       opaque ? &bk : nullptr);
        // U0 and U1 are both 0 when there is no mnemonic, so nothing is drawn then.
        if (p.U1 > p.U0) {
            const LONG uy = t.Origin.y + p.Y + m.Ascent + 1;
            LineSurfaceLocked(t, t.Origin.x + p.U0, uy, t.Origin.x + p.U1, uy, colour);
        }
    }
    ChangedLocked();
    return total;
}

// ---------------------------------------------------------------- system colours

extern "C" DWORD WINAPI GetSysColor(int nIndex) {
    return SysColour(nIndex);
}

extern "C" HBRUSH WINAPI GetSysColorBrush(int nIndex) {
    // Shared and cached, so repeated calls return the same handle and the caller need not delete
    // it.
    Guard g(Lock());
    return SysBrushLocked(nIndex);
}

// ---------------------------------------------------------------- host

namespace zephra::user {

// Counts everything callers have made and not yet given back, including device contexts that were
// not released.
size_t LiveGdiObjects() {
    Guard g(Lock());
    size_t n = 0;
    for (Obj* o : Objects()) {
        n += !o->Stock;
    }
    return n;
}

size_t LiveFonts() {
    Guard g(Lock());
    size_t n = 0;
    for (Obj* o : Objects()) {
        n += !o->Stock && o->K == Kind::Font;
    }
    return n;
}

// Copies a window, frame included, out of its root's surface into a packed image of three bytes
// per pixel, without row padding. It takes what the surface holds at that place and applies no
// clip, so anything else drawn there shows up too.
bool Capture(HWND window, Image* image) {
    Guard g(Lock());
    Window* w = FindLocked(window);
    if (w == nullptr || w->Remote || image == nullptr) {
        return false;
    }
    Window* top = RootLocked(w);
    const POINT so = SurfaceOriginLocked(w);
    const RECT in = FrameInsetsLocked(w);
    // A top-level window with its frame; a child as its window rectangle.
    const LONG x0 = so.x - in.left, y0 = so.y - in.top;
    const LONG cw = w->Rect.right - w->Rect.left, ch = w->Rect.bottom - w->Rect.top;
    image->Width = static_cast<int>(std::max<LONG>(0, cw));
    image->Height = static_cast<int>(std::max<LONG>(0, ch));
    // Filled with white first, which is what remains for parts of the window outside the surface.
    image->Bgr.assign(static_cast<size_t>(image->Width) * image->Height * 3, 0xFF);
    for (int y = 0; y < image->Height; ++y) {
        const LONG sy = y0 + y;
        if (sy < 0 || sy >= top->SurfaceHeight) {
            continue;
        }
        for (int x = 0; x < image->Width; ++x) {
            const LONG sx = x0 + x;
            if (sx < 0 || sx >= top->SurfaceWidth) {
                continue;
            }
            const uint8_t* p = &top->Pixels[static_cast<size_t>(sy) * top->Stride + sx * 3];
            uint8_t* q = &image->Bgr[(static_cast<size_t>(y) * image->Width + x) * 3];
            q[0] = p[0], q[1] = p[1], q[2] = p[2];
        }
    }
    return true;
}

} // namespace zephra::user
