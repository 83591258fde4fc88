// The drawing front's device context: the objects each hook receives, built
// per call, and the choice between the driver's hook and the engine's
// service.
#include "platform/engine/front/dc.h"

#include "platform/engine/front/text.h"

#include "platform/engine/surface.h"

#include <cmath>
#include <cstring>

namespace zephra::front {

namespace {

// A MIX holds two raster operations, the foreground mix in the low byte and the background mix in
// the next. Both are R2_COPYPEN (13), which gives 0x0D0D, so the pen or brush colour replaces what
// is there whichever mix a driver looks at.
constexpr MIX kCopyPen = R2_COPYPEN | (R2_COPYPEN << 8);

// An image as a source surface: a bitmap over the image's own pixels
// (sources are only read), so that drawing an image takes no memory and
// copies nothing, however many pages draw it.
struct SourceBitmap {
    HSURF Handle = nullptr;
    SURFOBJ* Obj = nullptr;
    ~SourceBitmap() {
        // The lock is released before the bitmap is deleted, as a surface must not be deleted
        // while it is still locked. Each step has its own test because Make can stop after
        // creating the handle but before getting a lock.
        if (Obj) {
            EngUnlockSurface(Obj);
        }
        if (Handle) {
            EngDeleteSurface(Handle);
        }
    }
    // Checks that the buffer really covers the claimed size before any surface is laid over it: a
    // stride of 40 and a height of 4 need at least 160 bytes. When the lock fails, Handle stays
    // set and the destructor deletes it.
    bool Make(const Image& image) {
        if (image.Width <= 0 || image.Height <= 0 ||
            image.Stride < static_cast<LONG>(engine::RowBytes(image.Format, image.Width)) ||
            image.Bits.size() < static_cast<size_t>(image.Stride) * image.Height) {
            return false;
        }
        // The bitmap borrows the vector's memory, so the image must outlive this object and must
        // not be resized meanwhile. The cast is there because the parameter is not const.
        Handle = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{image.Width, image.Height},
                                                         image.Stride, image.Format, BMF_TOPDOWN,
                                                         const_cast<uint8_t*>(image.Bits.data())));
        Obj = Handle ? EngLockSurface(Handle) : nullptr;
        return Obj != nullptr;
    }
};

// The translation of an image's pixels to the device's colours.
engine::ColourXlate XlateFor(const Image& image) {
    const uint32_t bits = engine::BitsPerPixel(image.Format);
    if (bits <= 8) {
        std::vector<ULONG> table = image.Palette;
        // A 1-bit image without a palette gets black for 0 and white for 1. At 4 or 8 bits an
        // empty palette gets no such default and is filled with zeros below.
        if (table.empty() && bits == 1) {
            table = {0x000000, 0xFFFFFF};
        }
        // One entry for each value a pixel can hold, 16 at 4 bits and 256 at 8. A short palette is
        // padded with 0 and a longer one is cut.
        table.resize(size_t{1} << bits, 0);
        auto x = engine::ColourXlate::Table(table, PAL_BGR);
        x.SetPalettes(image.Palette, {});
        return x;
    }
    if (bits == 16) {
        return engine::ColourXlate::Types(PAL_BITFIELDS, PAL_BGR);
    }
    return engine::ColourXlate::Trivial(PAL_BGR, PAL_BGR);
}

} // namespace

// Returns null with a reason in *error on failure, so error must point to a string. On success the
// context holds a lock on the driver's surface until it is destroyed.
std::unique_ptr<DeviceContext> DeviceContext::Create(engine::Device& device, std::string* error) {
    HSURF hs = device.EnableSurface();
    if (hs == nullptr) {
        *error = "the driver gave no surface (error " + std::to_string(EngGetLastError()) + ")";
        return nullptr;
    }
    std::unique_ptr<DeviceContext> dc(new DeviceContext(device));
    dc->surface_ = EngLockSurface(hs);
    if (dc->surface_ == nullptr) {
        *error = "the driver's surface cannot be locked";
        return nullptr;
    }
    // The hook flags are copied once, here. Hooked() tests this copy, so flags changed on the
    // surface later are not noticed.
    if (const engine::Surface* s = engine::FindSurface(hs)) {
        dc->hooks_ = s->Hooks;
    }
    return dc;
}

DeviceContext::~DeviceContext() {
    // The device may have dropped the surface already (a reset).
    if (surface_ != nullptr && engine::SurfaceOfObj(surface_) != nullptr) {
        EngUnlockSurface(surface_);
    }
}

// A driver's function is used only if the surface asks for that hook and the driver also supplies
// the function; otherwise the caller goes to the matching Eng service. What the hook returns is
// final: a failed hook is not retried through the engine.
bool DeviceContext::Hooked(FLONG hook, ULONG index) const {
    return (hooks_ & hook) != 0 && device_.Driver().Function(index) != nullptr;
}

// The document and page calls have no engine service to fall back on, so a driver without the
// function makes them return false. The name is copied because the driver takes a pointer it may
// write through.
bool DeviceContext::StartDoc(const std::u16string& docName, DWORD jobId) {
    auto f = Fn<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
    std::u16string name = docName;
    return f && f(surface_, name.data(), jobId);
}

bool DeviceContext::StartPage() {
    auto f = Fn<PFN_DrvStartPage>(INDEX_DrvStartPage);
    return f && f(surface_);
}

bool DeviceContext::SendPage() {
    auto f = Fn<PFN_DrvSendPage>(INDEX_DrvSendPage);
    return f && f(surface_);
}

bool DeviceContext::EndDoc(FLONG flags) {
    auto f = Fn<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
    return f && f(surface_, flags);
}

// Returns 0 when the driver has no escape function. The driver's parameters put each size before
// its buffer, the reverse of the order here.
ULONG DeviceContext::Escape(ULONG code, const void* in, ULONG inSize, void* out, ULONG outSize) {
    auto f = Fn<PFN_DrvEscape>(INDEX_DrvEscape);
    return f ? f(surface_, code, inSize, const_cast<void*>(in), outSize, out) : 0;
}

// The list replaces the earlier one and applies to every later drawing call until it is set again.
void DeviceContext::SetClip(std::vector<RECTL> rects) {
    clip_ = std::move(rects);
}

namespace {
std::unique_ptr<engine::ClipRegion> MakeClip(const std::vector<RECTL>& rects) {
    return rects.empty() ? std::make_unique<engine::ClipRegion>()
                         : std::make_unique<engine::ClipRegion>(rects);
}
} // namespace

// In 0xF0F0 both rop3 bytes are 0xF0, the plain pattern copy. EngBitBlt therefore needs neither a
// mask nor a source, and the nulls passed for them are accepted.
bool DeviceContext::FillRect(const RECTL& rect, ULONG colour) {
    auto clip = MakeClip(clip_);
    BRUSHOBJ brush{colour, nullptr, 0};
    POINTL org{0, 0};
    RECTL r = rect;
    if (Hooked(HOOK_BITBLT, INDEX_DrvBitBlt)) {
        return Fn<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(surface_, nullptr, nullptr, clip->Get(), nullptr,
                                                  &r, nullptr, nullptr, &brush, &org, 0xF0F0);
    }
    return EngBitBlt(surface_, nullptr, nullptr, clip->Get(), nullptr, &r, nullptr, nullptr, &brush,
                     &org, 0xF0F0);
}

// Shared by the shapes and by wide lines. With neither Fill nor Stroke set it draws nothing and
// still returns true.
bool DeviceContext::PathCall(engine::Path& path, const ShapeStyle& style) {
    auto clip = MakeClip(clip_);
    BRUSHOBJ fill{style.FillColour, nullptr, 0};
    BRUSHOBJ stroke{style.StrokeColour, nullptr, 0};
    POINTL org{0, 0};
    XFORMOBJ xo{};
    LINEATTRS la{};
    // elWidth is a union, and LA_GEOMETRIC says which member is valid. A pen of 3.5 is stored as
    // the float 3.5 with round joins and caps; one of 1 or less becomes a cosmetic line with the
    // integer width 1.
    if (style.PenWidth > 1) {
        la.fl = LA_GEOMETRIC;
        la.iJoin = JOIN_ROUND;
        la.iEndCap = ENDCAP_ROUND;
        la.elWidth.e = static_cast<FLOATL>(style.PenWidth);
        la.eMiterLimit = 10.0f;
    } else {
        la.elWidth.l = 1;
    }
    PATHOBJ* ppo = path.Get();
    // Both parts go out in a single call. If the combined hook is absent the engine's combined
    // service is called, without trying the driver's separate fill and stroke hooks from here.
    if (style.Fill && style.Stroke) {
        if (Hooked(HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath)) {
            return Fn<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath)(
                surface_, ppo, clip->Get(), &xo, &stroke, &la, &fill, &org, kCopyPen,
                style.FillMode);
        }
        return EngStrokeAndFillPath(surface_, ppo, clip->Get(), &xo, &stroke, &la, &fill, &org,
                                    kCopyPen, style.FillMode);
    }
    if (style.Fill) {
        if (Hooked(HOOK_FILLPATH, INDEX_DrvFillPath)) {
            return Fn<PFN_DrvFillPath>(INDEX_DrvFillPath)(surface_, ppo, clip->Get(), &fill, &org,
                                                          kCopyPen, style.FillMode);
        }
        return EngFillPath(surface_, ppo, clip->Get(), &fill, &org, kCopyPen, style.FillMode);
    }
    if (style.Stroke) {
        if (Hooked(HOOK_STROKEPATH, INDEX_DrvStrokePath)) {
            return Fn<PFN_DrvStrokePath>(INDEX_DrvStrokePath)(surface_, ppo, clip->Get(), &xo,
                                                              &stroke, &org, &la, kCopyPen);
        }
        return EngStrokePath(surface_, ppo, clip->Get(), &xo, &stroke, &org, &la, kCopyPen);
    }
    return true;
}

bool DeviceContext::Ellipse(const RECTL& box, const ShapeStyle& style) {
    engine::Path path;
    path.AddEllipse(box.left, box.top, box.right, box.bottom);
    return PathCall(path, style);
}

bool DeviceContext::Polygon(const std::vector<POINTL>& points, const ShapeStyle& style) {
    engine::Path path;
    path.AddPolygon(points);
    return PathCall(path, style);
}

bool DeviceContext::Line(LONG x1, LONG y1, LONG x2, LONG y2, ULONG colour, double width) {
    if (width > 1) {
        engine::Path path;
        // Path coordinates are 28.4 fixed point, so pixel 10 is passed as 160.
        path.MoveTo(x1 * 16, y1 * 16);
        path.LineTo(x2 * 16, y2 * 16);
        ShapeStyle style;
        style.Fill = false;
        style.Stroke = true;
        style.StrokeColour = colour;
        style.PenWidth = width;
        return PathCall(path, style);
    }
    auto clip = MakeClip(clip_);
    BRUSHOBJ brush{colour, nullptr, 0};
    // The right and bottom edges are exclusive, hence the added 1: a line from (20,5) to (5,5)
    // gives {5,5,21,6}, where without it the rectangle would have no height.
    RECTL bounds{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
    if (Hooked(HOOK_LINETO, INDEX_DrvLineTo)) {
        return Fn<PFN_DrvLineTo>(INDEX_DrvLineTo)(surface_, clip->Get(), &brush, x1, y1, x2, y2,
                                                  &bounds, kCopyPen);
    }
    return EngLineTo(surface_, clip->Get(), &brush, x1, y1, x2, y2, &bounds, kCopyPen);
}

bool DeviceContext::Text(LONG x, LONG y, const std::string& utf8, const std::string& family,
                         double pixelSize, ULONG colour) {
    TextRun run;
    std::string error;
    // Only what can land on the page is rasterised.
    const RECTL page{0, 0, surface_->sizlBitmap.cx, surface_->sizlBitmap.cy};
    // The reason for a failure stays in the local string; the caller sees only false.
    if (!ShapeText(x, y, utf8, family, pixelSize, &run, &error, &page)) {
        return false;
    }
    // Set after ShapeText, which fills in the run.
    run.Font.sizLogResPpi = SIZE{static_cast<LONG>(device_.Caps().ulLogPixelsX),
                                 static_cast<LONG>(device_.Caps().ulLogPixelsY)};
    BRUSHOBJ fore{colour, nullptr, 0};
    POINTL org{x, run.Baseline};
    auto clip = MakeClip(clip_);
    // The null rectangles and null opaque brush mean that only the glyphs are painted, with no
    // background box.
    if (Hooked(HOOK_TEXTOUT, INDEX_DrvTextOut)) {
        return Fn<PFN_DrvTextOut>(INDEX_DrvTextOut)(surface_, &run.Str, &run.Font, clip->Get(),
                                                    nullptr, nullptr, &fore, nullptr, &org,
                                                    kCopyPen);
    }
    return EngTextOut(surface_, &run.Str, &run.Font, clip->Get(), nullptr, nullptr, &fore, nullptr,
                      &org, kCopyPen);
}

bool DeviceContext::DrawImage(LONG x, LONG y, const Image& image) {
    SourceBitmap src;
    // The same error code is set whether the image was malformed or its bitmap could not be
    // created or locked.
    if (!src.Make(image)) {
        EngSetLastError(87);
        return false;
    }
    engine::ColourXlate xlate = XlateFor(image);
    auto clip = MakeClip(clip_);
    // The target has exactly the image's size, so pixels map one to one: a 50 pixel wide image at
    // x 100 ends at the exclusive edge 150.
    RECTL dest{x, y, x + image.Width, y + image.Height};
    POINTL from{0, 0};
    if (Hooked(HOOK_COPYBITS, INDEX_DrvCopyBits)) {
        return Fn<PFN_DrvCopyBits>(INDEX_DrvCopyBits)(surface_, src.Obj, clip->Get(), xlate.Get(),
                                                      &dest, &from);
    }
    return EngCopyBits(surface_, src.Obj, clip->Get(), xlate.Get(), &dest, &from);
}

bool DeviceContext::StretchImage(const RECTL& dest, const RECTL& source, const Image& image,
                                 ULONG mode) {
    SourceBitmap src;
    if (!src.Make(image)) {
        EngSetLastError(87);
        return false;
    }
    engine::ColourXlate xlate = XlateFor(image);
    auto clip = MakeClip(clip_);
    // The hooks take pointers that are not const, so they get copies and the caller's rectangles
    // stay unchanged.
    RECTL d = dest, s = source;
    POINTL htOrg{0, 0};
    COLORADJUSTMENT ca{};
    ca.caSize = sizeof ca;
    if (Hooked(HOOK_STRETCHBLT, INDEX_DrvStretchBlt)) {
        return Fn<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt)(surface_, src.Obj, nullptr, clip->Get(),
                                                          xlate.Get(), &ca, &htOrg, &d, &s, nullptr,
                                                          mode);
    }
    return EngStretchBlt(surface_, src.Obj, nullptr, clip->Get(), xlate.Get(), &ca, &htOrg, &d, &s,
                         nullptr, mode);
}

// The source may be null for operations that do not read one, such as 0xF0F0. No mask is ever
// passed, and EngBitBlt requires one when the two low bytes of rop4 differ, so the value must
// repeat one rop3, as 0xCCCC does.
bool DeviceContext::BitBlt(const RECTL& dest, const Image* source, POINTL sourceOrigin,
                           ULONG brushColour, ROP4 rop4) {
    SourceBitmap src;
    if (source != nullptr && !src.Make(*source)) {
        EngSetLastError(87);
        return false;
    }
    std::unique_ptr<engine::ColourXlate> xlate;
    if (source != nullptr) {
        xlate = std::make_unique<engine::ColourXlate>(XlateFor(*source));
    }
    auto clip = MakeClip(clip_);
    BRUSHOBJ brush{brushColour, nullptr, 0};
    POINTL org{0, 0};
    RECTL d = dest;
    // Surface, translation and origin are either all present or all null. EngBitBlt refuses an
    // operation that reads a source when the origin is missing.
    XLATEOBJ* xo = xlate ? xlate->Get() : nullptr;
    POINTL* from = source ? &sourceOrigin : nullptr;
    if (Hooked(HOOK_BITBLT, INDEX_DrvBitBlt)) {
        return Fn<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(surface_, src.Obj, nullptr, clip->Get(), xo, &d,
                                                  from, nullptr, &brush, &org, rop4);
    }
    return EngBitBlt(surface_, src.Obj, nullptr, clip->Get(), xo, &d, from, nullptr, &brush, &org,
                     rop4);
}

bool DeviceContext::SavePage(const std::string& path, std::string* error) const {
    return WritePng(surface_, path, error);
}

} // namespace zephra::front
