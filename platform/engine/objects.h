// Host-side builders of the drawing objects whose contents the DDI records
// do not carry: a complex clip region (its rectangles), a colour
// translation with its palettes (for XLATEOBJ_piVector and
// XLATEOBJ_cGetPalette) and a path (its records for PATHOBJ_bEnum). Each
// object registers its record with the engine while it lives, so that the
// engine's services can find the contents behind a CLIPOBJ, XLATEOBJ or
// PATHOBJ pointer; a record the engine does not know is treated by its
// visible fields only.
#pragma once

#include "win_ddi.h"

#include <cstdint>
#include <vector>

namespace zephra::engine {

// A clip region as a set of rectangles. No rectangles and no bound gives a
// trivial clip; one rectangle a DC_RECT clip; more a DC_COMPLEX clip whose
// rectangles are made disjoint (overlaps are merged into bands).
class ClipRegion {
  public:
    ClipRegion();                                         // DC_TRIVIAL
    explicit ClipRegion(const RECTL& rect);               // DC_RECT
    explicit ClipRegion(const std::vector<RECTL>& rects); // DC_COMPLEX (or DC_RECT for one)
    ~ClipRegion();
    ClipRegion(const ClipRegion&) = delete;
    ClipRegion& operator=(const ClipRegion&) = delete;

    CLIPOBJ* Get() { return &obj_; }
    const std::vector<RECTL>& Rects() const { return rects_; }

  private:
    void Register();
    CLIPOBJ obj_{};
    std::vector<RECTL> rects_;
};

// A colour translation. A table translation keeps its vector (pulXlate
// points at it); the palettes, when given, are what XLATEOBJ_cGetPalette
// reports.
class ColourXlate {
  public:
    // XO_TRIVIAL between two palette types.
    static ColourXlate Trivial(USHORT srcType = PAL_BGR, USHORT dstType = PAL_BGR);
    // XO_TABLE from an indexed source: entry i is the target value of index i.
    static ColourXlate Table(std::vector<ULONG> vector, USHORT dstType = PAL_BGR);
    // Conversion by palette types, no table.
    static ColourXlate Types(USHORT srcType, USHORT dstType, FLONG extra = 0);
    ~ColourXlate();
    ColourXlate(ColourXlate&& other) noexcept;
    ColourXlate& operator=(ColourXlate&&) = delete;
    ColourXlate(const ColourXlate&) = delete;

    XLATEOBJ* Get() { return &obj_; }
    // Keeps the vector for XLATEOBJ_piVector but clears pulXlate, as an
    // engine that hands its vector out only on request does.
    void HideTable() { obj_.pulXlate = nullptr; }
    void SetPalettes(std::vector<ULONG> src, std::vector<ULONG> dst);

    const std::vector<ULONG>& Vector() const { return vector_; }
    const std::vector<ULONG>& SourcePalette() const { return srcPal_; }
    const std::vector<ULONG>& TargetPalette() const { return dstPal_; }

  private:
    ColourXlate() = default;
    void Register();
    XLATEOBJ obj_{};
    std::vector<ULONG> vector_;
    std::vector<ULONG> srcPal_;
    std::vector<ULONG> dstPal_;
    bool registered_ = false;
};

// A path in 28.4 fixed point device coordinates.
class Path {
  public:
    Path();
    ~Path();
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;

    void MoveTo(FIX x, FIX y);
    void LineTo(FIX x, FIX y);
    // A cubic Bézier from the current point through two control points.
    void BezierTo(POINTFIX c1, POINTFIX c2, POINTFIX end);
    // Closes the current figure back to its first point.
    void Close();
    // Convenience figures in pixel units (converted to fixed point).
    void AddRect(double left, double top, double right, double bottom);
    void AddPolygon(const std::vector<POINTL>& points);
    // An ellipse inscribed in the rectangle, as four Béziers.
    void AddEllipse(double left, double top, double right, double bottom);

    PATHOBJ* Get() { return &obj_; }

    struct Record {
        FLONG Flags;
        std::vector<POINTFIX> Points;
    };
    const std::vector<Record>& Records() const { return records_; }
    // Enumeration state for PATHOBJ_bEnum.
    size_t Next = 0;

  private:
    void EndOpenFigure();
    PATHOBJ obj_{};
    std::vector<Record> records_;
    bool open_ = false;        // a figure is being built
    bool lastIsLines_ = false; // the last record takes more line points
};

// The path registered for a PATHOBJ, or NULL.
Path* FindPath(const PATHOBJ* ppo);
// The colour translation registered for an XLATEOBJ, or NULL.
ColourXlate* FindXlate(const XLATEOBJ* pxlo);
// The region registered for a CLIPOBJ, or NULL.
ClipRegion* FindClip(const CLIPOBJ* pco);

constexpr FIX ToFix(double pixels) {
    return static_cast<FIX>(pixels * 16.0 + (pixels < 0 ? -0.5 : 0.5));
}

} // namespace zephra::engine
