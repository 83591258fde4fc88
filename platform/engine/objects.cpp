// The registries behind clip regions, colour translations and paths, and
// the DDI enumeration services that read them (CLIPOBJ_*, XLATEOBJ_*,
// PATHOBJ_*, STROBJ_*, BRUSHOBJ_*).
#include "platform/engine/objects.h"

#include "platform/engine/raster.h"
#include "win_error.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace zephra::engine {

namespace {

// One mutex guards the maps of all type pairs. Registry itself takes no lock, so it is called with
// the mutex held, as Add, Remove and Find do.
std::mutex g_mutex;
template <typename K, typename V> std::unordered_map<const K*, V*>& Registry() {
    static std::unordered_map<const K*, V*> map;
    return map;
}
template <typename K, typename V> void Add(const K* k, V* v) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Registry<K, V>()[k] = v;
}
template <typename K, typename V> void Remove(const K* k) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Registry<K, V>().erase(k);
}
// The lock covers the lookup, not the object returned: the caller needs the owner to stay alive
// while it uses the pointer.
template <typename K, typename V> V* Find(const K* k) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& map = Registry<K, V>();
    auto it = map.find(k);
    return it == map.end() ? nullptr : it->second;
}

// Overlapping rectangles as disjoint bands: each band is a row range in
// which the same columns are covered.
std::vector<RECTL> Disjoint(const std::vector<RECTL>& in) {
    // Each distinct top or bottom edge starts or ends a band. For (0,0)-(10,10) and (5,5)-(15,15)
    // the edges are 0, 5, 10, 15, which gives columns 0-10 in rows 0-5, 0-15 in rows 5-10 and 5-15
    // in rows 10-15. Empty rectangles add no edges.
    std::vector<LONG> ys;
    for (const RECTL& r : in) {
        if (r.left < r.right && r.top < r.bottom) {
            ys.push_back(r.top);
            ys.push_back(r.bottom);
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<RECTL> out;
    std::vector<std::pair<LONG, LONG>> spans;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const LONG top = ys[i], bottom = ys[i + 1];
        spans.clear();
        for (const RECTL& r : in) {
            // No edge lies inside a band, so a rectangle covers the band's full height or none of
            // it.
            if (r.left < r.right && r.top <= top && r.bottom >= bottom) {
                spans.emplace_back(r.left, r.right);
            }
        }
        std::sort(spans.begin(), spans.end());
        for (size_t j = 0; j < spans.size();) {
            LONG l = spans[j].first, rgt = spans[j].second;
            // With the spans sorted by left edge one pass is enough. The <= also joins spans that
            // only touch: 0-5 and 5-9 become 0-9.
            for (++j; j < spans.size() && spans[j].first <= rgt; ++j) {
                rgt = std::max(rgt, spans[j].second);
            }
            out.push_back(RECTL{l, top, rgt, bottom});
        }
    }
    return out;
}

RECTL Bounds(const std::vector<RECTL>& rects) {
    if (rects.empty()) {
        return RECTL{0, 0, 0, 0};
    }
    RECTL b = rects[0];
    for (const RECTL& r : rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

// One clip enumeration in progress per thread, as a driver runs one
// enumeration at a time.
struct ClipEnum {
    const CLIPOBJ* Who = nullptr;
    std::vector<RECTL> Rects;
    size_t Pos = 0;
};
thread_local ClipEnum t_clipEnum;

} // namespace

// ---------------------------------------------------------------- ClipRegion
ClipRegion::ClipRegion() {
    obj_.iDComplexity = DC_TRIVIAL;
    obj_.iFComplexity = FC_RECT;
    // Halving the limits keeps the width and height within a signed 32-bit value: 1073741823 -
    // (-1073741824) is exactly INT32_MAX. No rectangle is stored, since a trivial clip restricts
    // nothing.
    obj_.rclBounds = RECTL{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
    Register();
}

ClipRegion::ClipRegion(const RECTL& rect) {
    obj_.iDComplexity = DC_RECT;
    obj_.iFComplexity = FC_RECT;
    obj_.rclBounds = rect;
    if (rect.left < rect.right && rect.top < rect.bottom) {
        rects_.push_back(rect);
    }
    Register();
}

ClipRegion::ClipRegion(const std::vector<RECTL>& rects) {
    rects_ = Disjoint(rects);
    obj_.rclBounds = Bounds(rects_);
    // The count is taken after the split, so two identical rectangles end as DC_RECT. Two stacked
    // ones with the same columns stay two bands and are DC_COMPLEX, as is an empty list, which
    // clips everything away.
    obj_.iDComplexity = rects_.size() == 1 ? DC_RECT : DC_COMPLEX;
    obj_.iFComplexity = rects_.size() == 1 ? FC_RECT : FC_COMPLEX;
    Register();
}

void ClipRegion::Register() {
    obj_.iMode = TC_RECTANGLES;
    Add<CLIPOBJ, ClipRegion>(&obj_, this);
}

ClipRegion::~ClipRegion() {
    Remove<CLIPOBJ, ClipRegion>(&obj_);
    // A later clip object may be given the same address; without this, CLIPOBJ_bEnum on this
    // thread would take the old enumeration for its own.
    if (t_clipEnum.Who == &obj_) {
        t_clipEnum = ClipEnum{};
    }
}

ClipRegion* FindClip(const CLIPOBJ* pco) {
    return Find<CLIPOBJ, ClipRegion>(pco);
}

// ---------------------------------------------------------------- ColourXlate
ColourXlate ColourXlate::Trivial(USHORT srcType, USHORT dstType) {
    ColourXlate x;
    x.obj_.flXlate = XO_TRIVIAL;
    x.obj_.iSrcType = srcType;
    x.obj_.iDstType = dstType;
    x.Register();
    return x;
}

ColourXlate ColourXlate::Table(std::vector<ULONG> vector, USHORT dstType) {
    ColourXlate x;
    x.vector_ = std::move(vector);
    x.obj_.flXlate = XO_TABLE;
    x.obj_.iSrcType = PAL_INDEXED;
    x.obj_.iDstType = dstType;
    x.obj_.cEntries = static_cast<ULONG>(x.vector_.size());
    // The pointer is taken after the vector has its final buffer, and vector_ owns the table for
    // as long as the object lives.
    x.obj_.pulXlate = x.vector_.data();
    x.Register();
    return x;
}

ColourXlate ColourXlate::Types(USHORT srcType, USHORT dstType, FLONG extra) {
    ColourXlate x;
    // Unless extra holds XO_TRIVIAL or XO_TABLE, XLATEOBJ_iXlate converts each colour by way of
    // the two types.
    x.obj_.flXlate = extra;
    x.obj_.iSrcType = srcType;
    x.obj_.iDstType = dstType;
    x.Register();
    return x;
}

ColourXlate::ColourXlate(ColourXlate&& other) noexcept
    : obj_(other.obj_), vector_(std::move(other.vector_)), srcPal_(std::move(other.srcPal_)),
      dstPal_(std::move(other.dstPal_)) {
    if (other.registered_) {
        // The registry key is the address of obj_, so a move has to drop the old key and add a new
        // one. Clearing registered_ keeps the moved-from object's destructor from removing a key
        // it no longer holds.
        Remove<XLATEOBJ, ColourXlate>(&other.obj_);
        other.registered_ = false;
    }
    if (obj_.pulXlate != nullptr) {
        obj_.pulXlate = vector_.data();
    }
    Register();
}

void ColourXlate::Register() {
    Add<XLATEOBJ, ColourXlate>(&obj_, this);
    registered_ = true;
}

ColourXlate::~ColourXlate() {
    if (registered_) {
        Remove<XLATEOBJ, ColourXlate>(&obj_);
    }
}

void ColourXlate::SetPalettes(std::vector<ULONG> src, std::vector<ULONG> dst) {
    srcPal_ = std::move(src);
    dstPal_ = std::move(dst);
}

ColourXlate* FindXlate(const XLATEOBJ* pxlo) {
    return Find<XLATEOBJ, ColourXlate>(pxlo);
}

// ---------------------------------------------------------------- Path
Path::Path() {
    Add<PATHOBJ, Path>(&obj_, this);
}
Path::~Path() {
    Remove<PATHOBJ, Path>(&obj_);
}

void Path::EndOpenFigure() {
    if (open_ && !records_.empty()) {
        records_.back().Flags |= PD_ENDSUBPATH;
    }
    open_ = false;
    lastIsLines_ = false;
}

void Path::MoveTo(FIX x, FIX y) {
    EndOpenFigure();
    // The start point opens a record of points that following LineTo calls extend, so a figure of
    // straight lines is a single record.
    records_.push_back(Record{PD_BEGINSUBPATH | PD_RESETSTYLE, {POINTFIX{x, y}}});
    open_ = true;
    lastIsLines_ = true;
    ++obj_.cCurves;
}

void Path::LineTo(FIX x, FIX y) {
    if (!open_) {
        // Without an open figure the first point becomes the start point and no line is added.
        MoveTo(x, y);
        return;
    }
    if (!lastIsLines_) {
        records_.push_back(Record{0, {}});
        lastIsLines_ = true;
    }
    records_.back().Points.push_back(POINTFIX{x, y});
    ++obj_.cCurves;
}

void Path::BezierTo(POINTFIX c1, POINTFIX c2, POINTFIX end) {
    if (!open_) {
        MoveTo(c1.x, c1.y);
    }
    // Curves in a row share one PD_BEZIERS record, three points each; the start of a curve is the
    // last point before it. A line after a curve starts a record without flags.
    if (lastIsLines_ || (records_.back().Flags & PD_BEZIERS) == 0) {
        records_.push_back(Record{PD_BEZIERS, {}});
    }
    records_.back().Points.push_back(c1);
    records_.back().Points.push_back(c2);
    records_.back().Points.push_back(end);
    lastIsLines_ = false;
    obj_.fl |= PO_BEZIERS;
    ++obj_.cCurves;
}

void Path::Close() {
    if (open_ && !records_.empty()) {
        records_.back().Flags |= PD_CLOSEFIGURE;
    }
    EndOpenFigure();
}

void Path::AddRect(double left, double top, double right, double bottom) {
    // Gives one record of four points with the begin, reset, close and end flags. The closing edge
    // comes from PD_CLOSEFIGURE, so the first corner is not repeated.
    MoveTo(ToFix(left), ToFix(top));
    LineTo(ToFix(right), ToFix(top));
    LineTo(ToFix(right), ToFix(bottom));
    LineTo(ToFix(left), ToFix(bottom));
    Close();
}

void Path::AddPolygon(const std::vector<POINTL>& points) {
    if (points.empty()) {
        return;
    }
    // Whole pixels become 28.4 fixed point: 3 is stored as 48.
    MoveTo(points[0].x * 16, points[0].y * 16);
    for (size_t i = 1; i < points.size(); ++i) {
        LineTo(points[i].x * 16, points[i].y * 16);
    }
    Close();
}

void Path::AddEllipse(double left, double top, double right, double bottom) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double rx = (right - left) / 2, ry = (bottom - top) / 2;
    // For a box from 0 to 10, centre and radius are 5 and the control points lie about 2.76 from
    // the centre line, at 7.76 and 2.24. The figure is one record with the start point and one
    // with twelve curve points.
    const double k = 0.5522847498; // control distance of a quarter circle
    auto P = [](double x, double y) { return POINTFIX{ToFix(x), ToFix(y)}; };
    MoveTo(ToFix(cx + rx), ToFix(cy));
    BezierTo(P(cx + rx, cy + k * ry), P(cx + k * rx, cy + ry), P(cx, cy + ry));
    BezierTo(P(cx - k * rx, cy + ry), P(cx - rx, cy + k * ry), P(cx - rx, cy));
    BezierTo(P(cx - rx, cy - k * ry), P(cx - k * rx, cy - ry), P(cx, cy - ry));
    BezierTo(P(cx + k * rx, cy - ry), P(cx + rx, cy - k * ry), P(cx + rx, cy));
    obj_.fl |= PO_ELLIPSE;
    Close();
}

Path* FindPath(const PATHOBJ* ppo) {
    return Find<PATHOBJ, Path>(ppo);
}

// ---------------------------------------------------------------- clip rects
namespace raster {

bool ClipRects(CLIPOBJ* pco, const RECTL& bounds, std::vector<RECTL>* out) {
    // An empty list with true means there is nothing to draw; false means the clip could not be
    // read, and the list is empty then too.
    out->clear();
    RECTL r;
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) {
        if (bounds.left < bounds.right && bounds.top < bounds.bottom) {
            out->push_back(bounds);
        }
        return true;
    }
    if (pco->iDComplexity == DC_RECT) {
        if (Intersect(pco->rclBounds, bounds, &r)) {
            out->push_back(r);
        }
        return true;
    }
    if (pco->iDComplexity != DC_COMPLEX) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    ClipRegion* region = FindClip(pco);
    if (region == nullptr) {
        // A complex clip whose rectangles the engine cannot reach: drawing
        // through its bounds would paint outside the region.
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    for (const RECTL& c : region->Rects()) {
        if (Intersect(c, bounds, &r)) {
            out->push_back(r);
        }
    }
    return true;
}

} // namespace raster

} // namespace zephra::engine

using namespace zephra::engine;

// ---------------------------------------------------------------- CLIPOBJ
extern "C" ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection,
                                             ULONG cLimit) {
    (void)bAll;
    // Dropping the previous enumeration first means that a failed start leaves nothing for
    // CLIPOBJ_bEnum to return.
    t_clipEnum = ClipEnum{};
    if (pco == nullptr || iType != CT_RECTANGLES) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ClipEnum e;
    e.Who = pco;
    if (pco->iDComplexity == DC_COMPLEX) {
        if (ClipRegion* region = FindClip(pco)) {
            // The rectangles are copied, so the sort below leaves the region's own order alone.
            e.Rects = region->Rects();
        }
    } else if (pco->rclBounds.left < pco->rclBounds.right &&
               pco->rclBounds.top < pco->rclBounds.bottom) {
        e.Rects.push_back(pco->rclBounds);
    }
    // A direction that is neither up nor left falls back to top to bottom and left to right.
    const bool up = iDirection == CD_RIGHTUP || iDirection == CD_LEFTUP;
    const bool left = iDirection == CD_LEFTDOWN || iDirection == CD_LEFTUP;
    std::sort(e.Rects.begin(), e.Rects.end(), [&](const RECTL& a, const RECTL& b) {
        if (a.top != b.top) {
            return up ? a.top > b.top : a.top < b.top;
        }
        return left ? a.left > b.left : a.left < b.left;
    });
    const ULONG n = static_cast<ULONG>(e.Rects.size());
    t_clipEnum = std::move(e);
    // The limit affects only the count returned: five rectangles with a limit of 3 give
    // 0xFFFFFFFF, yet CLIPOBJ_bEnum still delivers all five. A limit of 0 means no limit.
    return (cLimit != 0 && n > cLimit) ? 0xFFFFFFFF : n;
}

extern "C" BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
    if (pul == nullptr || cj < sizeof(ENUMRECTS)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* er = reinterpret_cast<ENUMRECTS*>(pul);
    er->c = 0;
    if (pco == nullptr || t_clipEnum.Who != pco) {
        return FALSE;
    }
    // A buffer of 100 bytes holds (100 - 4) / 16 = 6 rectangles. The size check above guarantees
    // room for at least one, so each call makes progress.
    const size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
    ClipEnum& e = t_clipEnum;
    while (er->c < room && e.Pos < e.Rects.size()) {
        er->arcl[er->c++] = e.Rects[e.Pos++];
    }
    // TRUE means more are waiting, so the last batch comes with FALSE and the caller must still
    // use it. Seven rectangles with room for three arrive as 3, 3 and 1.
    return e.Pos < e.Rects.size() ? TRUE : FALSE;
}

// ---------------------------------------------------------------- XLATEOBJ
extern "C" ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
    if (pxlo == nullptr || (pxlo->flXlate & XO_TRIVIAL)) {
        return iColor;
    }
    if (pxlo->flXlate & XO_TABLE) {
        const ULONG* table = XLATEOBJ_piVector(pxlo);
        // An index past the table gives 0xFFFFFFFF instead of reading beyond its end.
        if (table == nullptr || iColor >= pxlo->cEntries) {
            return 0xFFFFFFFF;
        }
        return table[iColor];
    }
    // Without a table the colour is a 24-bit value of the source's type.
    return raster::EncodeColour(raster::DecodeColour(iColor, BMF_24BPP, pxlo->iSrcType), BMF_24BPP,
                                pxlo->iDstType);
}

extern "C" ULONG* APIENTRY XLATEOBJ_piVector(XLATEOBJ* pxlo) {
    if (pxlo == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (pxlo->pulXlate != nullptr) {
        return pxlo->pulXlate;
    }
    ColourXlate* x = FindXlate(pxlo);
    if (x == nullptr || x->Vector().empty()) {
        return nullptr;
    }
    return const_cast<ULONG*>(x->Vector().data());
}

extern "C" ULONG APIENTRY XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal,
                                               ULONG* pPal) {
    ColourXlate* x = pxlo ? FindXlate(pxlo) : nullptr;
    if (x == nullptr || (iPal != XO_SRCPALETTE && iPal != XO_DESTPALETTE)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::vector<ULONG>& pal = iPal == XO_SRCPALETTE ? x->SourcePalette() : x->TargetPalette();
    // A null pPal asks for the number of entries; otherwise at most cPal are copied and the number
    // copied is returned.
    if (pPal == nullptr) {
        return static_cast<ULONG>(pal.size());
    }
    const ULONG n = std::min<ULONG>(cPal, static_cast<ULONG>(pal.size()));
    std::copy(pal.begin(), pal.begin() + n, pPal);
    return n;
}

// ---------------------------------------------------------------- PATHOBJ
extern "C" void APIENTRY PATHOBJ_vEnumStart(PATHOBJ* ppo) {
    if (Path* p = FindPath(ppo)) {
        // The position is kept in the Path itself, so two enumerations of one path would advance
        // each other.
        p->Next = 0;
    }
}

extern "C" BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
    if (ppd == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *ppd = PATHDATA{0, 0, nullptr};
    Path* p = FindPath(ppo);
    if (p == nullptr || p->Next >= p->Records().size()) {
        return FALSE;
    }
    const Path::Record& r = p->Records()[p->Next++];
    ppd->flags = r.Flags;
    ppd->count = static_cast<ULONG>(r.Points.size());
    // The points are not copied: they stay owned by the path and are valid only while its records
    // are unchanged.
    ppd->pptfx = const_cast<POINTFIX*>(r.Points.data());
    // As with clips, the last record is delivered together with FALSE; a count of 0 marks a path
    // with nothing left.
    return p->Next < p->Records().size() ? TRUE : FALSE;
}

// ---------------------------------------------------------------- STROBJ
// Every string object this engine hands out carries its glyph positions in
// pgp, so one enumeration returns them all.
extern "C" void APIENTRY STROBJ_vEnumStart(STROBJ* pstro) {
    (void)pstro;
}

extern "C" BOOL APIENTRY STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
    if (pstro == nullptr || pc == nullptr || ppgpos == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pc = pstro->pgp ? pstro->cGlyphs : 0;
    *ppgpos = pstro->pgp;
    // FALSE says that no further batch follows, not that the call failed; the positions are
    // already in *ppgpos.
    return FALSE;
}

// ---------------------------------------------------------------- BRUSHOBJ
extern "C" PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
    return pbo ? pbo->pvRbrush : nullptr;
}

extern "C" ULONG APIENTRY BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
    // A null brush gives the same value that iSolidColor holds for a brush without a solid colour.
    return pbo ? pbo->iSolidColor : 0xFFFFFFFF;
}
