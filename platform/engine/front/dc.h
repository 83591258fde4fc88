// The drawing front: a device context over an enabled driver device, as an
// application and the graphics interface would be. It starts documents and
// pages and turns "draw this" into the driver's hook calls with real
// SURFOBJ, CLIPOBJ, BRUSHOBJ, XLATEOBJ, STROBJ, FONTOBJ and PATHOBJ objects.
//
// The driver is reached only through its function table. A drawing call
// goes to the driver's hook when the table has it and the device surface
// was associated with the matching HOOK_ flag; otherwise the engine's own
// Eng* service draws, as the engine does.
//
// Coordinates are device pixels; a rectangle is {left, top, right, bottom}
// with right and bottom outside it. Colours are 0x00RRGGBB, which is the
// device's PAL_BGR colour value: a 24-bit surface stores it as the bytes
// blue, green, red, and it is what BRUSHOBJ.iSolidColor carries.
#pragma once

#include "platform/engine/front/image.h"
#include "platform/engine/loader.h"
#include "platform/engine/objects.h"
#include "win_ddi.h"

#include <memory>
#include <string>
#include <vector>

namespace zephra::front {

// How a shape is drawn: filled, outlined or both.
struct ShapeStyle {
    bool Fill = true;
    ULONG FillColour = 0x000000;
    bool Stroke = false;
    ULONG StrokeColour = 0x000000;
    double PenWidth = 0;               // 0: a cosmetic one-pixel line
    FLONG FillMode = FP_ALTERNATEMODE; // or FP_WINDINGMODE
};

class DeviceContext {
  public:
    // Enables the device's surface (DrvEnableSurface) and locks it. NULL and
    // a message when the driver gives no surface.
    static std::unique_ptr<DeviceContext> Create(engine::Device& device, std::string* error);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // The document and its pages (DrvStartDoc, DrvStartPage, DrvSendPage,
    // DrvEndDoc) and escapes (DrvEscape); each returns the driver's result.
    bool StartDoc(const std::u16string& docName, DWORD jobId = 1);
    bool StartPage();
    bool SendPage();
    bool EndDoc(FLONG flags = 0);
    ULONG Escape(ULONG code, const void* in, ULONG inSize, void* out, ULONG outSize);

    // Restricts later drawing to these rectangles (their union); an empty
    // list removes the restriction.
    void SetClip(std::vector<RECTL> rects);

    // Each drawing call returns the hook's (or service's) BOOL.
    bool FillRect(const RECTL& rect, ULONG colour);
    bool Ellipse(const RECTL& box, const ShapeStyle& style);
    bool Polygon(const std::vector<POINTL>& points, const ShapeStyle& style);
    bool Line(LONG x1, LONG y1, LONG x2, LONG y2, ULONG colour, double width = 0);
    // Text of a font family at a pixel size; (x, y) is the left end of the
    // line's top (the font's ascender). The string object carries the UTF-16
    // characters (pwszOrg, cGlyphs = their count), the glyphs 1-bit images
    // placed by GLYPHPOS. False also when the driver kept the text (for
    // example as magnetic track data) instead of drawing it.
    bool Text(LONG x, LONG y, const std::string& utf8, const std::string& family, double pixelSize,
              ULONG colour);
    // An image at its own size through DrvCopyBits, from a bitmap of its own
    // format with its colour table as the translation.
    bool DrawImage(LONG x, LONG y, const Image& image);
    // A scaled image through DrvStretchBlt (a mirrored rectangle flips).
    bool StretchImage(const RECTL& dest, const RECTL& source, const Image& image,
                      ULONG mode = COLORONCOLOR);
    // A raster operation through DrvBitBlt: source image (may be NULL when
    // the rop uses none), solid brush colour, rop4.
    bool BitBlt(const RECTL& dest, const Image* source, POINTL sourceOrigin, ULONG brushColour,
                ROP4 rop4);

    SURFOBJ* Surface() { return surface_; }
    engine::Device& Device() { return device_; }
    // The page as it is now, as PNG.
    bool SavePage(const std::string& path, std::string* error) const;

  private:
    DeviceContext(engine::Device& device) : device_(device) {}
    bool Hooked(FLONG hook, ULONG index) const;
    template <typename F> F Fn(ULONG index) const { return device_.Driver().Get<F>(index); }
    bool PathCall(engine::Path& path, const ShapeStyle& style);

    engine::Device& device_;
    SURFOBJ* surface_ = nullptr;
    FLONG hooks_ = 0;
    std::vector<RECTL> clip_;
};

} // namespace zephra::front
