// Paths: flattening of Béziers, filling by the alternate and the winding
// rule, cosmetic lines, geometric wide lines with their caps and joins, and
// EngLineTo. Pixel (x, y) is the unit square from (x, y) to (x+1, y+1); a
// fill covers the pixels whose centres are inside the shape, and a cosmetic
// line lights the pixels its end points fall in, leaving out its last pixel
// as lines are drawn here.
#include "platform/engine/objects.h"
#include "platform/engine/raster.h"
#include "win_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

using namespace zephra::engine;
using namespace zephra::engine::raster;

namespace {

struct Pt {
    double x, y;
};
struct Figure {
    std::vector<Pt> Points;
    bool Closed;
};

Pt FromFix(POINTFIX p) {
    return Pt{p.x / 16.0, p.y / 16.0};
}

double Dist(Pt a, Pt b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

void FlattenBezier(Pt p0, Pt p1, Pt p2, Pt p3, std::vector<Pt>* out) {
    const double len = Dist(p0, p1) + Dist(p1, p2) + Dist(p2, p3);
    int n = static_cast<int>(std::ceil(std::sqrt(len) * 2));
    n = std::clamp(n, 2, 256);
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out->push_back(Pt{a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                          a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
}

// The figures of a path with Béziers flattened to lines. False and
// ERROR_INVALID_PARAMETER for a path object the engine does not know or
// malformed records.
bool Flatten(PATHOBJ* ppo, std::vector<Figure>* out) {
    out->clear();
    const Path* path = FindPath(ppo);
    if (path == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    Figure* fig = nullptr;
    for (const Path::Record& r : path->Records()) {
        size_t i = 0;
        if ((r.Flags & PD_BEGINSUBPATH) || fig == nullptr) {
            if (r.Points.empty()) {
                continue;
            }
            out->push_back(Figure{{FromFix(r.Points[0])}, false});
            fig = &out->back();
            i = 1;
        }
        if (r.Flags & PD_BEZIERS) {
            if ((r.Points.size() - i) % 3 != 0) {
                EngSetLastError(ERROR_INVALID_PARAMETER);
                return false;
            }
            for (; i + 2 < r.Points.size(); i += 3) {
                FlattenBezier(fig->Points.back(), FromFix(r.Points[i]), FromFix(r.Points[i + 1]),
                              FromFix(r.Points[i + 2]), &fig->Points);
            }
        } else {
            for (; i < r.Points.size(); ++i) {
                fig->Points.push_back(FromFix(r.Points[i]));
            }
        }
        if (r.Flags & PD_CLOSEFIGURE) {
            fig->Closed = true;
        }
        if (r.Flags & PD_ENDSUBPATH) {
            fig = nullptr;
        }
    }
    return true;
}

struct Edge {
    double X0, Y0, X1, Y1;
    int Dir;
};

void AddEdges(const std::vector<Pt>& pts, std::vector<Edge>* edges) {
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        Pt a = pts[i], b = pts[(i + 1) % n];
        if (a.y == b.y) {
            continue;
        }
        const int dir = b.y > a.y ? 1 : -1;
        if (dir < 0) {
            std::swap(a, b);
        }
        edges->push_back(Edge{a.x, a.y, b.x, b.y, dir});
    }
}

// The working lists of a scan, kept between the scans of a wide line's
// many pieces so that each does not allocate its own.
struct ScanLists {
    std::vector<Edge> Edges;
    std::vector<std::pair<double, int>> Xs;
    std::vector<const Edge*> Active;
};

// Calls span(y, x0, x1) for each run of pixel centres inside the polygons
// (each closed implicitly), within bounds.
template <typename F>
void ScanPolygons(std::span<const std::vector<Pt>> polys, bool winding, const RECTL& bounds,
                  ScanLists& lists, F span) {
    std::vector<Edge>& edges = lists.Edges;
    edges.clear();
    for (const auto& p : polys) {
        AddEdges(p, &edges);
    }
    if (edges.empty()) {
        return;
    }
    double minY = edges[0].Y0, maxY = edges[0].Y1;
    for (const Edge& e : edges) {
        minY = std::min(minY, e.Y0);
        maxY = std::max(maxY, e.Y1);
    }
    const LONG yStart = std::max<LONG>(bounds.top, static_cast<LONG>(std::floor(minY)));
    const LONG yEnd = std::min<LONG>(bounds.bottom, static_cast<LONG>(std::ceil(maxY)) + 1);
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.Y0 < b.Y0; });
    std::vector<std::pair<double, int>>& xs = lists.Xs;
    // The edges a row's centre line crosses: those begun above it (taken in
    // as the rows pass their tops) and not yet ended (dropped once passed,
    // as rows only go down). The crossings are sorted, so the order in which
    // the edges are kept does not matter.
    std::vector<const Edge*>& active = lists.Active;
    active.clear();
    size_t next = 0;
    for (LONG y = yStart; y < yEnd; ++y) {
        const double yc = y + 0.5;
        while (next < edges.size() && edges[next].Y0 <= yc) {
            active.push_back(&edges[next++]);
        }
        std::erase_if(active, [yc](const Edge* e) { return yc >= e->Y1; });
        xs.clear();
        for (const Edge* e : active) {
            xs.emplace_back(e->X0 + (yc - e->Y0) * (e->X1 - e->X0) / (e->Y1 - e->Y0), e->Dir);
        }
        std::sort(xs.begin(), xs.end());
        int w = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            w = winding ? w + xs[i].second : (w ^ 1);
            if (w == 0) {
                continue;
            }
            LONG x0 = static_cast<LONG>(std::ceil(xs[i].first - 0.5));
            LONG x1 = static_cast<LONG>(std::ceil(xs[i + 1].first - 0.5));
            x0 = std::max(x0, bounds.left);
            x1 = std::min(x1, bounds.right);
            if (x0 < x1) {
                span(y, x0, x1);
            }
        }
    }
}

// What a call paints with: the surface, its clip rectangles, the pixel and
// the rop3 of the mix.
struct Painter {
    SURFOBJ* Pso;
    std::vector<RECTL> Clip;
    RECTL Bounds; // the clip's bounding box within the surface
    uint32_t Pixel;
    uint32_t Rop3;

    bool Init(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, MIX mix) {
        if (!UsableSurface(pso)) {
            return false;
        }
        const int rop3 = MixToRop3(mix);
        if (rop3 < 0) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        Pso = pso;
        Rop3 = static_cast<uint32_t>(rop3);
        Pixel = 0;
        if (RopUsesPattern(Rop3) && !BrushPixel(pbo, pso->iBitmapFormat, &Pixel)) {
            return false;
        }
        if (!ClipRects(pco, SurfaceRect(pso), &Clip)) {
            return false;
        }
        Bounds = RECTL{0, 0, 0, 0};
        for (size_t i = 0; i < Clip.size(); ++i) {
            const RECTL& c = Clip[i];
            if (i == 0) {
                Bounds = c;
            } else {
                Bounds = RECTL{std::min(Bounds.left, c.left), std::min(Bounds.top, c.top),
                               std::max(Bounds.right, c.right), std::max(Bounds.bottom, c.bottom)};
            }
        }
        return true;
    }
    void Span(LONG y, LONG x0, LONG x1) const {
        ClippedSolidSpan(Pso, Clip, y, x0, x1, Pixel, Rop3);
    }
};

bool FillFigures(const Painter& p, const std::vector<Figure>& figs, FLONG flOptions) {
    std::vector<std::vector<Pt>> polys;
    for (const Figure& f : figs) {
        if (f.Points.size() >= 3) {
            polys.push_back(f.Points);
        }
    }
    const bool winding = (flOptions & FP_WINDINGMODE) != 0;
    ScanLists lists;
    ScanPolygons(polys, winding, p.Bounds, lists,
                 [&](LONG y, LONG x0, LONG x1) { p.Span(y, x0, x1); });
    return true;
}

// Cuts the line to the rectangle (Liang-Barsky); false when it misses it.
bool ClipLine(const RECTL& r, double* x0, double* y0, double* x1, double* y1) {
    double t0 = 0, t1 = 1;
    const double dx = *x1 - *x0, dy = *y1 - *y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x0 - r.left, r.right - *x0, *y0 - r.top, r.bottom - *y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    if (t0 > t1) {
        return false;
    }
    const double ax = *x0 + t0 * dx, ay = *y0 + t0 * dy;
    *x1 = *x0 + t1 * dx;
    *y1 = *y0 + t1 * dy;
    *x0 = ax;
    *y0 = ay;
    return true;
}

// A cosmetic line from pixel (x0, y0) towards (x1, y1), the last pixel left
// out. A line reaching far outside the clip is first cut to it, so that its
// length costs nothing outside.
void CosmeticLine(const Painter& p, LONG x0, LONG y0, LONG x1, LONG y1) {
    const RECTL& b = p.Bounds;
    if (b.left >= b.right || b.top >= b.bottom) {
        return;
    }
    const bool inside = [&](LONG x, LONG y) {
        return x >= b.left - 1 && x <= b.right && y >= b.top - 1 && y <= b.bottom;
    }(x0, y0);
    const bool inside1 = x1 >= b.left - 1 && x1 <= b.right && y1 >= b.top - 1 && y1 <= b.bottom;
    if (!inside || !inside1) {
        const RECTL wide{b.left - 2, b.top - 2, b.right + 2, b.bottom + 2};
        double ax = x0, ay = y0, bx = x1, by = y1;
        if (!ClipLine(wide, &ax, &ay, &bx, &by)) {
            return;
        }
        // The far end stays excluded only when it was the real end.
        const LONG ex = inside1 ? x1 : static_cast<LONG>(std::lround(bx));
        const LONG ey = inside1 ? y1 : static_cast<LONG>(std::lround(by));
        x0 = inside ? x0 : static_cast<LONG>(std::lround(ax));
        y0 = inside ? y0 : static_cast<LONG>(std::lround(ay));
        x1 = ex;
        y1 = ey;
    }
    const LONG dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const LONG sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    LONG err = dx - dy;
    LONG x = x0, y = y0;
    while (x != x1 || y != y1) {
        p.Span(y, x, x + 1);
        const LONG e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

LONG PixelOf(double v) {
    return static_cast<LONG>(std::floor(v));
}

void StrokeCosmetic(const Painter& p, const std::vector<Figure>& figs) {
    for (const Figure& f : figs) {
        const size_t n = f.Points.size();
        for (size_t i = 0; i + 1 < n; ++i) {
            CosmeticLine(p, PixelOf(f.Points[i].x), PixelOf(f.Points[i].y),
                         PixelOf(f.Points[i + 1].x), PixelOf(f.Points[i + 1].y));
        }
        if (f.Closed && n > 1) {
            CosmeticLine(p, PixelOf(f.Points[n - 1].x), PixelOf(f.Points[n - 1].y),
                         PixelOf(f.Points[0].x), PixelOf(f.Points[0].y));
        }
        if (n == 1) {
            p.Span(PixelOf(f.Points[0].y), PixelOf(f.Points[0].x), PixelOf(f.Points[0].x) + 1);
        }
    }
}

// The points of a disc of radius r around the origin, as a polygon. A wide
// line places one at every join and cap, all of its half width, so the
// circle is worked out once and moved to each centre.
struct Circle {
    double R;
    std::vector<Pt> Unit; // cosine and sine of each point's angle
    explicit Circle(double r) : R(r) {
        int n = static_cast<int>(std::ceil(r * 4));
        n = std::clamp(n, 8, 128);
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            Unit.push_back(Pt{std::cos(a), std::sin(a)});
        }
    }
};

std::vector<Pt> Disc(Pt c, const Circle& circle) {
    std::vector<Pt> pts;
    pts.reserve(circle.Unit.size());
    for (const Pt& u : circle.Unit) {
        pts.push_back(Pt{c.x + circle.R * u.x, c.y + circle.R * u.y});
    }
    return pts;
}

// The pieces of a wide line: one quadrilateral per segment, the joins and
// the caps. Each piece is convex; their union is the stroke.
void WidePieces(const Figure& f, double hw, ULONG join, ULONG cap, double miterLimit,
                const Circle& circle, std::vector<std::vector<Pt>>* pieces) {
    std::vector<Pt> pts;
    for (const Pt& q : f.Points) {
        if (pts.empty() || Dist(pts.back(), q) > 1e-9) {
            pts.push_back(q);
        }
    }
    const bool closed = f.Closed && pts.size() > 2;
    if (closed && Dist(pts.front(), pts.back()) <= 1e-9) {
        pts.pop_back();
    }
    if (pts.size() == 1) {
        const Pt c = pts[0];
        if (cap == ENDCAP_ROUND) {
            pieces->push_back(Disc(c, circle));
        } else if (cap == ENDCAP_SQUARE) {
            pieces->push_back({{c.x - hw, c.y - hw},
                               {c.x + hw, c.y - hw},
                               {c.x + hw, c.y + hw},
                               {c.x - hw, c.y + hw}});
        }
        return;
    }
    const size_t n = pts.size();
    const size_t segs = closed ? n : n - 1;
    auto dirOf = [&](size_t i) {
        const Pt a = pts[i], b = pts[(i + 1) % n];
        const double l = Dist(a, b);
        return Pt{(b.x - a.x) / l, (b.y - a.y) / l};
    };
    for (size_t i = 0; i < segs; ++i) {
        Pt a = pts[i], b = pts[(i + 1) % n];
        const Pt d = dirOf(i);
        const Pt nn{-d.y * hw, d.x * hw};
        if (!closed && cap == ENDCAP_SQUARE) {
            if (i == 0) {
                a = Pt{a.x - d.x * hw, a.y - d.y * hw};
            }
            if (i == segs - 1) {
                b = Pt{b.x + d.x * hw, b.y + d.y * hw};
            }
        }
        pieces->push_back({{a.x + nn.x, a.y + nn.y},
                           {b.x + nn.x, b.y + nn.y},
                           {b.x - nn.x, b.y - nn.y},
                           {a.x - nn.x, a.y - nn.y}});
    }
    // Joins at every vertex between two segments.
    const size_t firstJoin = closed ? 0 : 1;
    const size_t lastJoin = closed ? n : n - 1;
    for (size_t v = firstJoin; v < lastJoin; ++v) {
        const Pt c = pts[v];
        const Pt d1 = dirOf((v + n - 1) % n), d2 = dirOf(v % n);
        const double z = d1.x * d2.y - d1.y * d2.x;
        if (std::fabs(z) < 1e-12 && d1.x * d2.x + d1.y * d2.y > 0) {
            continue; // straight on
        }
        if (join == JOIN_ROUND) {
            pieces->push_back(Disc(c, circle));
            continue;
        }
        const double s = z > 0 ? -1.0 : 1.0; // the outer side of the turn
        const Pt n1{-d1.y * s, d1.x * s}, n2{-d2.y * s, d2.x * s};
        const Pt o1{c.x + n1.x * hw, c.y + n1.y * hw}, o2{c.x + n2.x * hw, c.y + n2.y * hw};
        const double dot = n1.x * n2.x + n1.y * n2.y;
        if (join == JOIN_MITER && 1 + dot > 1e-9) {
            const double ratio = std::sqrt(2 / (1 + dot)); // miter length / half width
            if (ratio <= miterLimit) {
                const Pt m{c.x + (n1.x + n2.x) * hw / (1 + dot),
                           c.y + (n1.y + n2.y) * hw / (1 + dot)};
                pieces->push_back({c, o1, m, o2});
                continue;
            }
        }
        pieces->push_back({c, o1, o2});
    }
    if (!closed && cap == ENDCAP_ROUND) {
        pieces->push_back(Disc(pts.front(), circle));
        pieces->push_back(Disc(pts.back(), circle));
    }
}

bool StrokeWide(const Painter& p, const std::vector<Figure>& figs, const LINEATTRS* la) {
    const double width = la->elWidth.e;
    if (!(width > 0) || !std::isfinite(width)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const double hw = width / 2;
    const double limit = la->eMiterLimit >= 1 ? la->eMiterLimit : 10.0;
    std::vector<std::vector<Pt>> pieces;
    const Circle circle(hw);
    for (const Figure& f : figs) {
        if (!f.Points.empty()) {
            WidePieces(f, hw, la->iJoin, la->iEndCap, limit, circle, &pieces);
        }
    }
    // The mask covers only where the pieces can reach within the clip.
    double minX = 0, minY = 0, maxX = -1, maxY = -1;
    for (const auto& piece : pieces) {
        for (const Pt& q : piece) {
            if (maxX < minX) {
                minX = maxX = q.x;
                minY = maxY = q.y;
            }
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
    }
    if (maxX < minX) {
        return true;
    }
    const RECTL reach{static_cast<LONG>(std::max(std::floor(minX), -1e9)),
                      static_cast<LONG>(std::max(std::floor(minY), -1e9)),
                      static_cast<LONG>(std::min(std::ceil(maxX) + 1, 1e9)),
                      static_cast<LONG>(std::min(std::ceil(maxY) + 1, 1e9))};
    RECTL b;
    if (!Intersect(p.Bounds, reach, &b)) {
        return true;
    }
    // The pieces overlap: they are gathered in a coverage mask first so that
    // each pixel is painted once, whatever the mix.
    const size_t w = static_cast<size_t>(b.right - b.left);
    const size_t h = static_cast<size_t>(b.bottom - b.top);
    std::vector<uint8_t> mask(w * h, 0);
    // The columns each row's pieces reach: a stroke covers little of its
    // bounding box, so only that part of a row is looked at.
    std::vector<size_t> rowFirst(h, w), rowEnd(h, 0);
    ScanLists lists;
    for (const auto& piece : pieces) {
        ScanPolygons(std::span(&piece, 1), true, b, lists, [&](LONG y, LONG x0, LONG x1) {
            const size_t r = static_cast<size_t>(y - b.top);
            const size_t a = static_cast<size_t>(x0 - b.left), e = static_cast<size_t>(x1 - b.left);
            std::fill_n(mask.begin() + static_cast<ptrdiff_t>(r * w + a), e - a, uint8_t{1});
            rowFirst[r] = std::min(rowFirst[r], a);
            rowEnd[r] = std::max(rowEnd[r], e);
        });
    }
    // Runs of covered pixels, found eight mask bytes at a time where the
    // row is all covered or all clear.
    constexpr uint64_t kAllCovered = 0x0101010101010101ull;
    const auto word = [](const uint8_t* q) {
        uint64_t v;
        std::memcpy(&v, q, sizeof v);
        return v;
    };
    for (size_t r = 0; r < h; ++r) {
        const uint8_t* row = mask.data() + r * w;
        const size_t end = rowEnd[r];
        for (size_t x = rowFirst[r]; x < end;) {
            if (!row[x]) {
                while (x + 8 <= end && word(row + x) == 0) {
                    x += 8;
                }
                for (; x < end && !row[x]; ++x) {
                }
                continue;
            }
            size_t e = x;
            while (e + 8 <= end && word(row + e) == kAllCovered) {
                e += 8;
            }
            for (; e < end && row[e]; ++e) {
            }
            const LONG y = b.top + static_cast<LONG>(r);
            p.Span(y, b.left + static_cast<LONG>(x), b.left + static_cast<LONG>(e));
            x = e;
        }
    }
    return true;
}

bool Stroke(const Painter& p, const std::vector<Figure>& figs, const LINEATTRS* la) {
    if (la != nullptr && (la->fl & LA_GEOMETRIC)) {
        return StrokeWide(p, figs, la);
    }
    StrokeCosmetic(p, figs);
    return true;
}

} // namespace

extern "C" BOOL APIENTRY EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                                     POINTL* pptlBrushOrg, MIX mix, FLONG flOptions) {
    (void)pptlBrushOrg;
    Painter p;
    if (!p.Init(pso, pco, pbo, mix)) {
        return FALSE;
    }
    std::vector<Figure> figs;
    if (!Flatten(ppo, &figs)) {
        return FALSE;
    }
    return FillFigures(p, figs, flOptions) ? TRUE : FALSE;
}

extern "C" BOOL APIENTRY EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                       BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs,
                                       MIX mix) {
    (void)pxo;
    (void)pptlBrushOrg;
    Painter p;
    if (!p.Init(pso, pco, pbo, mix)) {
        return FALSE;
    }
    std::vector<Figure> figs;
    if (!Flatten(ppo, &figs)) {
        return FALSE;
    }
    return Stroke(p, figs, plineattrs) ? TRUE : FALSE;
}

extern "C" BOOL APIENTRY EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco,
                                              XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                              LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                              POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
    (void)pxo;
    (void)pptlBrushOrg;
    Painter fill, stroke;
    if (!fill.Init(pso, pco, pboFill, mixFill) || !stroke.Init(pso, pco, pboStroke, mixFill)) {
        return FALSE;
    }
    std::vector<Figure> figs;
    if (!Flatten(ppo, &figs)) {
        return FALSE;
    }
    // The outline is drawn over the interior.
    FillFigures(fill, figs, flOptions);
    return Stroke(stroke, figs, plineattrs) ? TRUE : FALSE;
}

extern "C" BOOL APIENTRY EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1,
                                   LONG x2, LONG y2, RECTL* prclBounds, MIX mix) {
    (void)prclBounds;
    Painter p;
    if (!p.Init(pso, pco, pbo, mix)) {
        return FALSE;
    }
    CosmeticLine(p, x1, y1, x2, y2);
    return TRUE;
}
