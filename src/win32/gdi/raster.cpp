// Pixels, lines, shapes, rectangle fills, edges and region painting.
#include "gdi_internal.h"

#include <cmath>

namespace marvane::gdi {

namespace {

void ApplyMask(Target& t, Mask& mk, const DCState& st, uint32_t pen) {
    if (mk.Empty())
        return;
    uint32_t bk = t.Color(st.bkColor);
    const Brush* br = st.brush && st.brush->style != BS_NULL ? st.brush.get() : nullptr;
    ForEachClipped(t, mk.box, [&](const RECT& p) {
        for (int y = p.top; y < p.bottom; ++y) {
            uint32_t* row = t.s.Row(y);
            const uint8_t* mrow = &mk.m[size_t(y - mk.box.top) * mk.w];
            for (int x = p.left; x < p.right; ++x) {
                uint8_t v = mrow[x - mk.box.left];
                if (!v)
                    continue;
                uint32_t c;
                if (v == 2)
                    c = pen;
                else if (v == 3)
                    c = bk;
                else if (!br || !BrushPixel(*br, st, t, x, y, &c))
                    continue;
                row[x] = Mix2(st.rop2, c, row[x]);
            }
        }
    });
}

// Dash pattern of a pen, in pixels (scaled by the width for wide pens).
const std::vector<int>* DashOf(int type) {
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6},
        dashdotdot{9, 3, 3, 3, 3, 3};
    switch (type) {
    case PS_DASH:
        return &dash;
    case PS_DOT:
        return &dot;
    case PS_DASHDOT:
        return &dashdot;
    case PS_DASHDOTDOT:
        return &dashdotdot;
    }
    return nullptr;
}

// Walks the line from a towards b, calling plot(x, y) at each of its pixels but b itself.
// Pixels follow the diamond rule: one pixel per step of the major axis, the nearest to the
// ideal line; where the line passes exactly halfway between two pixels the upper one wins
// (x-major lines) or the left one (y-major lines), whichever way the line runs.
template <class Plot> inline void WalkLine(POINT a, POINT b, Plot&& plot) {
    int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    bool xMajor = dx >= dy;
    int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    // a tie rounds the minor offset down when the minor axis runs forward, up when it runs back
    bool forward = (xMajor ? sy : sx) > 0;
    int x = a.x, y = a.y;
    int64_t err = major - (forward ? 1 : 0), step = 2 * int64_t(minor), wrap = 2 * int64_t(major);
    for (int i = 0; i < major; ++i) {
        plot(x, y);
        err += step;
        if (err >= wrap) {
            err -= wrap;
            if (xMajor)
                y += sy;
            else
                x += sx;
        }
        if (xMajor)
            x += sx;
        else
            y += sy;
    }
}

// Draws connected segments with the selected pen; the style runs on across segments.
class LinePainter {
public:
    LinePainter(Target& t, const DCState& st) : m_t(t), m_st(st) {
        const Pen& p = *st.pen;
        m_type = p.Type();
        m_width = p.width;
        m_color = t.Color(PenColor(p, st));
        m_bk = t.Color(st.bkColor);
        m_dash = DashOf(m_type);
        m_opaque = st.bkMode == OPAQUE;
        int pad = m_width + 1;
        m_near = RECT{t.box.left - pad, t.box.top - pad, t.box.right + pad, t.box.bottom + pad};
    }
    bool Null() const { return m_type == PS_NULL; }
    bool Wide() const { return m_width > 1; }

    // Points in surface coordinates. A wide pen takes the whole path here and strokes it as a
    // geometric line in Finish.
    void Begin(const POINT* pts, int n) {
        if (!Wide())
            return;
        RECT b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        m_path.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            b.left = std::min(b.left, pts[i].x);
            b.top = std::min(b.top, pts[i].y);
            b.right = std::max(b.right, pts[i].x + 1);
            b.bottom = std::max(b.bottom, pts[i].y + 1);
            m_path[size_t(i)] = FixCentre(pts[i]);
        }
        int pad = StrokePad(m_st);
        m_mask.Init(RECT{b.left - pad, b.top - pad, b.right + pad, b.bottom + pad}, m_t.box);
    }

    void Segment(POINT a, POINT b, [[maybe_unused]] bool last) {
        if (Wide())
            return; // stroked whole by Finish
        WalkLine(a, b, [this](int x, int y) { Plot(x, y); });
    }

    // A wide pen's outline of a closed path (first point repeated last), collected in the mask.
    Mask& TraceClosed(const POINT* path, size_t n) {
        Begin(path, int(n));
        StrokePath(m_mask, m_st, m_dash, m_path.data(), m_path.size(), true);
        return m_mask;
    }

    void Finish() {
        if (!Wide())
            return;
        StrokePath(m_mask, m_st, m_dash, m_path.data(), m_path.size(), false);
        ApplyMask(m_t, m_mask, m_st, m_color);
    }

private:
    bool On() {
        if (!m_dash)
            return true;
        const std::vector<int>& d = *m_dash;
        int scale = Wide() ? m_width : 1;
        bool on = (m_seg % 2) == 0;
        if (++m_pos >= d[size_t(m_seg)] * scale) {
            m_pos = 0;
            m_seg = (m_seg + 1) % int(d.size());
        }
        return on;
    }

    void Plot(int x, int y) {
        bool on = On();
        if (!on && !m_opaque)
            return;
        if (x < m_near.left || x >= m_near.right || y < m_near.top || y >= m_near.bottom)
            return; // too far from the visible part to touch it
        if (!Wide()) {
            if (m_t.Visible(x, y)) {
                uint32_t* p = m_t.s.Row(y) + x;
                *p = Mix2(m_st.rop2, on ? m_color : m_bk, *p);
            }
            return;
        }
    }

    Target& m_t;
    const DCState& m_st;
    int m_type, m_width;
    uint32_t m_color, m_bk;
    const std::vector<int>* m_dash;
    bool m_opaque;
    int m_seg = 0, m_pos = 0;
    Mask m_mask;
    std::vector<FixPoint> m_path;
    RECT m_near;
};

void DrawPolyline(Target& t, const DCState& st, const std::vector<POINT>& pts) {
    if (!st.pen || pts.size() < 2)
        return;
    LinePainter lp(t, st);
    if (lp.Null())
        return;
    lp.Begin(pts.data(), int(pts.size()));
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        lp.Segment(pts[i], pts[i + 1], i + 2 == pts.size());
    lp.Finish();
}

std::vector<POINT> ToSurface(const Target& t, const POINT* p, int n) {
    std::vector<POINT> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = POINT{Coord(p[i].x) + t.ox, Coord(p[i].y) + t.oy};
    return v;
}

// A rectangle in logical coordinates, on the surface.
RECT SurfaceRect(const Target& t, const RECT& r) {
    return RECT{Coord(r.left) + t.ox, Coord(r.top) + t.oy, Coord(r.right) + t.ox,
                Coord(r.bottom) + t.oy};
}

// Fills the mask with polygon interiors (pixel centres), value v.
void FillPolygonMask(Mask& mk, const std::vector<POINT>& pts, int mode, uint8_t v) {
    std::vector<FixPoint> fx(pts.size());
    for (size_t i = 0; i < pts.size(); ++i)
        fx[i] = FixCorner(pts[i]);
    FillFixPolygon(mk, fx.data(), fx.size(), mode, v);
}

RECT Normalized(const RECT& r) {
    return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
}

// The outline path of Ellipse: the ellipse through the centres of the bounding rectangle's
// outermost pixels (one pixel narrower and lower than the rectangle). Points are in doubled
// pixel-centre coordinates, so that pixel centres and the corners of their diamonds are whole.
class EllipseCurve {
public:
    using Wide = __int128;
    EllipseCurve(const RECT& r)
        : m_a(int64_t(r.right) - r.left - 1), m_b(int64_t(r.bottom) - r.top - 1),
          m_cx(int64_t(r.left) + r.right - 1), m_cy(int64_t(r.top) + r.bottom - 1),
          m_a2(Wide(m_a) * m_a), m_b2(Wide(m_b) * m_b), m_ab2(m_a2 * m_b2) {}

    // A flat rectangle's outline is a line: every pixel of it.
    bool Flat() const { return m_a <= 0 || m_b <= 0; }

    // Negative inside the ellipse, 0 on it, positive outside (doubled coordinates).
    Wide Value(int64_t x2, int64_t y2) const {
        Wide p = x2 - m_cx, q = y2 - m_cy;
        return m_b2 * p * p + m_a2 * q * q - m_ab2;
    }

    bool Inside(int x, int y) const { return Value(2 * int64_t(x), 2 * int64_t(y)) < 0; }

    // The pixels of the outline: those whose diamond the curve passes through; where it only
    // touches the corner between two pixels, the upper one (or the left one) of the pair.
    bool Lit(int x, int y) const {
        int64_t x2 = 2 * int64_t(x), y2 = 2 * int64_t(y);
        if (Crosses(x2, y2))
            return true;
        if (Value(x2, y2 + 1) == 0 && !Crosses(x2, y2 + 2))
            return true;
        return Value(x2 + 1, y2) == 0 && !Crosses(x2 + 2, y2);
    }

    // Half-open pixel columns [lo, hi) near each side of the curve on row y, from a bound of
    // the curve's extent across the row's diamonds; empty when the row misses the curve.
    bool Near(int y, int64_t& l0, int64_t& l1, int64_t& r0, int64_t& r1) const {
        double cx = m_cx / 2.0, cy = m_cy / 2.0, a = m_a / 2.0, b = m_b / 2.0;
        double lo = std::abs(y - cy) - 0.5, hi = std::abs(y - cy) + 0.5;
        lo = std::max(0.0, lo);
        if (lo > b)
            return false;
        auto half = [&](double d) { return d >= b ? 0.0 : a * std::sqrt(1 - (d / b) * (d / b)); };
        double wide = half(lo), narrow = half(hi);
        l0 = int64_t(std::floor(cx - wide - 1.5));
        l1 = int64_t(std::ceil(cx - narrow + 1.5)) + 1;
        r0 = int64_t(std::floor(cx + narrow - 1.5));
        r1 = int64_t(std::ceil(cx + wide + 1.5)) + 1;
        if (l1 >= r0)
            l1 = r0 = r1; // one run across the row
        return true;
    }

    // Position of a pixel along the path, which starts at the rightmost point and runs
    // counterclockwise (up the right side first): an angle in [0, 2 pi).
    double Angle(int x, int y) const {
        double u = (2.0 * x - m_cx) / std::max<int64_t>(m_a, 1),
               v = (m_cy - 2.0 * y) / std::max<int64_t>(m_b, 1);
        double t = std::atan2(v, u);
        return t < 0 ? t + 2 * M_PI : t;
    }

private:
    // Whether the curve passes through the open diamond centred on (x2, y2).
    bool Crosses(int64_t x2, int64_t y2) const {
        const int64_t vx[4] = {x2, x2 + 1, x2, x2 - 1}, vy[4] = {y2 - 1, y2, y2 + 1, y2};
        Wide v[4];
        bool out = false, in = false;
        for (int i = 0; i < 4; ++i) {
            v[i] = Value(vx[i], vy[i]);
            out |= v[i] > 0;
            in |= v[i] < 0;
        }
        if (!out)
            return false; // the diamond lies inside the curve (or on it at corners)
        if (in)
            return true;
        if (std::abs(x2 - m_cx) + std::abs(y2 - m_cy) <= 1)
            return true; // contains the centre
        // no corner inside: the curve enters only if it dips inside across an edge
        for (int i = 0; i < 4; ++i) {
            int j = (i + 1) % 4;
            Wide p = vx[i] - m_cx, q = vy[i] - m_cy, dp = vx[j] - vx[i], dq = vy[j] - vy[i];
            Wide along = -(m_b2 * p * dp + m_a2 * q * dq), len = m_b2 + m_a2;
            Wide cross = p * dq - q * dp;
            if (along > 0 && along < len && cross * cross < len)
                return true; // the edge's nearest point to the centre lies inside
        }
        return false;
    }

    int64_t m_a, m_b, m_cx, m_cy;
    Wide m_a2, m_b2, m_ab2;
};

// The figure of Ellipse for a geometric pen: a closed path of pen positions on the ellipse through
// the centres of the outermost pixels, or inset by half the pen's width from the rectangle. It
// starts at the rightmost point and runs counterclockwise, close enough to the curve (within
// 1/32 pixel) that its flattening never shows.
std::vector<FixPoint> EllipsePath(const RECT& r, int inset) {
    int64_t cx = int64_t(kFix / 2) * (int64_t(r.left) + r.right),
            cy = int64_t(kFix / 2) * (int64_t(r.top) + r.bottom);
    int64_t shrink = inset ? std::min(inset, kCoordLimit) : 1;
    double a = double(std::max<int64_t>(0, (kFix / 2) * (int64_t(r.right) - r.left - shrink))),
           b = double(std::max<int64_t>(0, (kFix / 2) * (int64_t(r.bottom) - r.top - shrink)));
    // a chord of n points lies within radius * (pi / n)^2 / 2 of the curve
    double radius = std::max(a, b) / kFix;
    int n = 4 * int(std::min(16384.0, std::ceil(M_PI * std::sqrt(radius)) + 4));
    std::vector<FixPoint> path(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double ang = 2 * M_PI * i / n;
        path[size_t(i)] =
            FixPoint{cx + std::llround(a * std::cos(ang)), cy - std::llround(b * std::sin(ang))};
    }
    return path;
}

// Ellipse with a one-pixel pen, collected into mk (the bounding rectangle clipped): the outline's
// pixels take the pen, those whose centres lie inside it the brush. A styled pen's pattern starts
// at the rightmost point and runs counterclockwise, one step per outline pixel.
void CosmeticEllipse(const DCState& st, const RECT& r, Mask& mk) {
    EllipseCurve e(r);
    const std::vector<int>* dash = DashOf(st.pen->Type());
    // the pattern's phase needs the whole outline; beyond this size only the visible part counts
    bool whole = dash && int64_t(r.right - r.left) + (r.bottom - r.top) <= (1 << 18);
    const RECT& scan = whole ? r : mk.box;
    std::vector<std::pair<double, POINT>> ring;
    for (int y = scan.top; y < scan.bottom; ++y) {
        int64_t l0 = scan.left, l1 = scan.right, r0 = scan.right, r1 = scan.right;
        if (!e.Flat() && !e.Near(y, l0, l1, r0, r1))
            continue;
        auto visit = [&](int64_t from, int64_t to) {
            for (int64_t x = std::max<int64_t>(from, scan.left);
                 x < std::min<int64_t>(to, scan.right); ++x) {
                if (e.Flat() || e.Lit(int(x), y)) {
                    if (dash)
                        ring.emplace_back(e.Angle(int(x), y), POINT{int(x), y});
                    else
                        mk.Set(int(x), y, 2);
                } else if (e.Inside(int(x), y)) {
                    mk.Set(int(x), y, 1);
                }
            }
        };
        visit(l0, l1);
        visit(r0, r1);
        if (y >= mk.box.top && y < mk.box.bottom) // between the sides: inside
            for (int64_t x = std::max<int64_t>(l1, mk.box.left);
                 x < std::min<int64_t>(r0, mk.box.right); ++x)
                mk.Set(int(x), y, 1);
    }
    if (!dash)
        return;
    std::stable_sort(ring.begin(), ring.end(),
                     [](const auto& p, const auto& q) { return p.first < q.first; });
    bool opaque = st.bkMode == OPAQUE;
    size_t seg = 0;
    int pos = 0;
    for (auto& [angle, p] : ring) {
        bool on = seg % 2 == 0;
        if (++pos >= (*dash)[seg]) {
            pos = 0;
            seg = (seg + 1) % dash->size();
        }
        if (on || opaque)
            mk.Set(p.x, p.y, on ? 2 : 3);
        else if (!e.Flat() && e.Inside(p.x, p.y))
            mk.Set(p.x, p.y, 1);
    }
}

int Ok(int v = TRUE) {
    SetLastError(ERROR_SUCCESS);
    return v;
}

int Bad(DWORD e) {
    SetLastError(e);
    return FALSE;
}

std::shared_ptr<Brush> BrushArg(HBRUSH hbr) {
    uintptr_t v = reinterpret_cast<uintptr_t>(hbr);
    if (v >= 1 && v <= 31) // COLOR_xxx + 1
        return FindAs<Brush>(GetSysColorBrush(int(v - 1)), Kind::Brush);
    return FindAs<Brush>(hbr, Kind::Brush);
}

void EdgeLine(Target& t, int x0, int y0, int x1, int y1, uint32_t c) {
    FillBox(t, RECT{x0, y0, x1, y1}, c, R2_COPYPEN);
}

} // namespace

} // namespace marvane::gdi

using namespace marvane::gdi;

extern "C" {

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return CLR_INVALID;
    Drawing d(*dc);
    int sx = Coord(x) + d.t.ox, sy = Coord(y) + d.t.oy;
    if (!d.t.Visible(sx, sy)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return CLR_INVALID;
    }
    uint32_t c = d.t.Color(color);
    d.t.s.Row(sy)[sx] = c;
    SetLastError(ERROR_SUCCESS);
    return ToColorRef(c);
}

BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color) {
    return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return CLR_INVALID;
    Target t = Begin(*dc); // no drawing: nothing to push back
    int sx = Coord(x) + t.ox, sy = Coord(y) + t.oy;
    if (!t.Visible(sx, sy)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return CLR_INVALID;
    }
    SetLastError(ERROR_SUCCESS);
    return ToColorRef(t.s.Row(sy)[sx] & 0xFFFFFF);
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->st.pos;
    dc->st.pos = POINT{x, y};
    return Ok();
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    {
        Drawing d(*dc);
        POINT p[2] = {dc->st.pos, POINT{x, y}};
        DrawPolyline(d.t, dc->st, ToSurface(d.t, p, 2));
    }
    dc->st.pos = POINT{x, y};
    return Ok();
}

BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if (!apt || cpt < 2)
        return Bad(ERROR_INVALID_PARAMETER);
    Drawing d(*dc);
    DrawPolyline(d.t, dc->st, ToSurface(d.t, apt, cpt));
    return Ok();
}

BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if (!apt || cpt == 0 || cpt > 1u << 24)
        return Bad(ERROR_INVALID_PARAMETER);
    std::vector<POINT> pts{dc->st.pos};
    pts.insert(pts.end(), apt, apt + cpt);
    {
        Drawing d(*dc);
        DrawPolyline(d.t, dc->st, ToSurface(d.t, pts.data(), int(pts.size())));
    }
    dc->st.pos = apt[cpt - 1];
    return Ok();
}

BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if (!apt || cpt < 2)
        return Bad(ERROR_INVALID_PARAMETER);
    Drawing d(*dc);
    Target& t = d.t;
    DCState& st = dc->st;
    std::vector<POINT> pts = ToSurface(t, apt, cpt);
    std::vector<POINT> closed = pts;
    closed.push_back(pts.front());
    LinePainter lp(t, st);
    int pad = std::max(2, st.pen ? st.pen->width + 1 : 2);
    RECT b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (auto& p : pts) {
        b.left = std::min(b.left, p.x - pad);
        b.top = std::min(b.top, p.y - pad);
        b.right = std::max(b.right, p.x + pad);
        b.bottom = std::max(b.bottom, p.y + pad);
    }
    // a one-pixel pen is collected into the same mask so that each pixel is painted once
    Mask mk;
    if (lp.Wide()) {
        Mask& pm = lp.TraceClosed(closed.data(), closed.size());
        FillPolygonMask(pm, pts, st.polyFill, 1);
        ApplyMask(t, pm, st, t.Color(PenColor(*st.pen, st)));
        return Ok();
    }
    mk.Init(b, t.box);
    if (!lp.Null()) {
        // plot the outline into the mask with the pen's style
        const std::vector<int>* dash = DashOf(st.pen->Type());
        int seg = 0, pos = 0;
        for (size_t i = 0; i + 1 < closed.size(); ++i)
            WalkLine(closed[i], closed[i + 1], [&](int x, int y) {
                bool on = true;
                if (dash) {
                    on = seg % 2 == 0;
                    if (++pos >= (*dash)[size_t(seg)]) {
                        pos = 0;
                        seg = (seg + 1) % int(dash->size());
                    }
                }
                if (on || st.bkMode == OPAQUE)
                    mk.Set(x, y, on ? 2 : 3, true); // outside the mask box: ignored
            });
    }
    FillPolygonMask(mk, pts, st.polyFill, 1);
    ApplyMask(t, mk, st, st.pen ? t.Color(PenColor(*st.pen, st)) : 0);
    return Ok();
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    Drawing d(*dc);
    Target& t = d.t;
    DCState& st = dc->st;
    RECT r = Normalized(SurfaceRect(t, RECT{left, top, right, bottom}));
    const Pen* pen = st.pen.get();
    int type = pen ? pen->Type() : PS_NULL;
    if (type == PS_NULL) { // without outline the fill is one pixel smaller
        Mask mk;
        mk.Init(RECT{r.left, r.top, r.right - 1, r.bottom - 1}, t.box);
        std::fill(mk.m.begin(), mk.m.end(), uint8_t(1));
        ApplyMask(t, mk, st, 0);
        return Ok();
    }
    if (pen->width > 1) {
        // a geometric line along the figure, whose inside takes the brush first
        if (r.right <= r.left || r.bottom <= r.top)
            return Ok();
        FixPoint a = FixCentre(POINT{r.left, r.top}),
                 b = FixCentre(POINT{r.right - 1, r.bottom - 1});
        if (type == PS_INSIDEFRAME) { // the figure shrinks so that the stroke stays inside
            int64_t half = int64_t(std::min(pen->width, kCoordLimit)) * kFix / 2;
            a = FixPoint{int64_t(r.left) * kFix + half, int64_t(r.top) * kFix + half};
            b = FixPoint{int64_t(r.right) * kFix - half, int64_t(r.bottom) * kFix - half};
            if (a.x > b.x)
                a.x = b.x = (a.x + b.x) / 2;
            if (a.y > b.y)
                a.y = b.y = (a.y + b.y) / 2;
        }
        FixPoint figure[4] = {a, {b.x, a.y}, b, {a.x, b.y}};
        int pad = StrokePad(st);
        Mask mk;
        mk.Init(RECT{r.left - pad, r.top - pad, r.right + pad, r.bottom + pad}, t.box);
        FillFixPolygon(mk, figure, 4, WINDING, 1);
        StrokePath(mk, st, DashOf(type), figure, 4, true);
        ApplyMask(t, mk, st, t.Color(PenColor(*pen, st)));
        return Ok();
    }
    RECT outer = r;
    RECT inner{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
    Mask mk;
    mk.Init(outer, t.box);
    if (mk.Empty())
        return Ok();
    for (int y = mk.box.top; y < mk.box.bottom; ++y)
        for (int x = mk.box.left; x < mk.box.right; ++x)
            *mk.At(x, y) =
                (x >= inner.left && x < inner.right && y >= inner.top && y < inner.bottom) ? 1 : 0;
    if (DashOf(type)) { // styled outline along the rectangle's path
        POINT path[5] = {{r.left, r.top},
                         {r.right - 1, r.top},
                         {r.right - 1, r.bottom - 1},
                         {r.left, r.bottom - 1},
                         {r.left, r.top}};
        ApplyMask(t, mk, st, 0); // the interior first, then the outline on the border pixels
        std::vector<POINT> pts(path, path + 5);
        DrawPolyline(t, st, pts);
        return Ok();
    }
    for (int y = mk.box.top; y < mk.box.bottom; ++y)
        for (int x = mk.box.left; x < mk.box.right; ++x) {
            uint8_t* m = mk.At(x, y);
            if (!*m)
                *m = 2;
        }
    ApplyMask(t, mk, st, t.Color(PenColor(*pen, st)));
    return Ok();
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    Drawing d(*dc);
    Target& t = d.t;
    DCState& st = dc->st;
    RECT r = Normalized(SurfaceRect(t, RECT{left, top, right, bottom}));
    if (r.right <= r.left || r.bottom <= r.top)
        return Ok();
    const Pen* pen = st.pen.get();
    int type = pen ? pen->Type() : PS_NULL;
    if (type != PS_NULL && pen->width > 1) {
        // a geometric line along the figure, whose inside takes the brush first
        std::vector<FixPoint> path = EllipsePath(r, type == PS_INSIDEFRAME ? pen->width : 0);
        int pad = StrokePad(st);
        Mask mk;
        mk.Init(RECT{r.left - pad, r.top - pad, r.right + pad, r.bottom + pad}, t.box);
        FillFixPolygon(mk, path.data(), path.size(), WINDING, 1);
        StrokePath(mk, st, DashOf(type), path.data(), path.size(), true);
        ApplyMask(t, mk, st, t.Color(PenColor(*pen, st)));
        return Ok();
    }
    Mask mk;
    mk.Init(r, t.box);
    if (mk.Empty())
        return Ok();
    if (type != PS_NULL) {
        CosmeticEllipse(st, r, mk);
        ApplyMask(t, mk, st, t.Color(PenColor(*pen, st)));
        return Ok();
    }
    // Without outline the figure is filled by the polygon rule, so one pixel smaller: the pixels
    // whose centres (x + 0.5, y + 0.5) lie inside it. In doubled coordinates, exact; by parity no
    // centre ever lies on the curve.
    using Wide = __int128;
    int64_t ca = int64_t(r.right) - r.left - 1, cb = int64_t(r.bottom) - r.top - 1;
    int64_t cx2 = int64_t(r.left) + r.right - 2, cy2 = int64_t(r.top) + r.bottom - 2;
    Wide a2 = Wide(ca) * ca, b2 = Wide(cb) * cb;
    for (int y = mk.box.top; y < mk.box.bottom; ++y) {
        Wide q = 2 * int64_t(y) - cy2, rest = a2 * b2 - a2 * q * q;
        if (rest < 0)
            continue;
        auto in = [&](int64_t x) {
            Wide p = 2 * x - cx2, v = b2 * p * p;
            return v < rest;
        };
        // the curve's crossings of the row, then the exact test near them
        double dq = double(q) / double(std::max<int64_t>(cb, 1)), half = 0;
        if (ca > 0 && cb > 0 && std::abs(dq) < 1)
            half = ca / 2.0 * std::sqrt(1 - dq * dq);
        double c = cx2 / 2.0;
        int64_t xl = int64_t(std::floor(c - half)), xr = int64_t(std::ceil(c + half));
        for (int64_t x = std::max<int64_t>(xl - 1, mk.box.left);
             x < std::min<int64_t>(xr + 2, mk.box.right); ++x) {
            if (x >= xl + 2 && x < xr - 2) { // clear of both crossings: inside
                int64_t end = std::min<int64_t>(xr - 2, mk.box.right);
                std::fill(&mk.m[size_t(y - mk.box.top) * mk.w + size_t(x - mk.box.left)],
                          &mk.m[size_t(y - mk.box.top) * mk.w + size_t(end - mk.box.left)], 1);
                x = end - 1;
                continue;
            }
            if (in(x))
                *mk.At(int(x), y) = 1;
        }
    }
    ApplyMask(t, mk, st, 0);
    return Ok();
}

int WINAPI FillRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    auto b = BrushArg(hbr);
    if (!rc || !b)
        return Bad(rc ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    Drawing d(*dc);
    FillBoxBrush(d.t, SurfaceRect(d.t, *rc), *b, dc->st, R2_COPYPEN);
    return Ok();
}

int WINAPI FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    auto b = BrushArg(hbr);
    if (!rc || !b)
        return Bad(rc ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    if (rc->right <= rc->left || rc->bottom <= rc->top)
        return Ok();
    Drawing d(*dc);
    Target& t = d.t;
    RECT r = SurfaceRect(t, *rc);
    FillBoxBrush(t, RECT{r.left, r.top, r.right, r.top + 1}, *b, dc->st, R2_COPYPEN);
    if (r.bottom - r.top > 1)
        FillBoxBrush(t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, *b, dc->st, R2_COPYPEN);
    FillBoxBrush(t, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, *b, dc->st, R2_COPYPEN);
    if (r.right - r.left > 1)
        FillBoxBrush(t, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, *b, dc->st,
                     R2_COPYPEN);
    return Ok();
}

BOOL WINAPI InvertRect(HDC hdc, const RECT* rc) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if (!rc)
        return Bad(ERROR_INVALID_PARAMETER);
    Drawing d(*dc);
    FillBox(d.t, SurfaceRect(d.t, *rc), 0, R2_NOT);
    return Ok();
}

BOOL WINAPI DrawFocusRect(HDC hdc, const RECT* rc) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if (!rc)
        return Bad(ERROR_INVALID_PARAMETER);
    Drawing d(*dc);
    Target& t = d.t;
    RECT r = SurfaceRect(t, *rc);
    if (r.right <= r.left || r.bottom <= r.top)
        return Ok();
    // every other pixel of the one-pixel frame is inverted (XOR): drawing twice erases it
    auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0 && t.Visible(x, y)) {
            uint32_t* p = t.s.Row(y) + x;
            *p = (*p ^ 0xFFFFFF) & 0xFFFFFF;
        }
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        if (r.bottom - 1 > r.top)
            dot(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left)
            dot(r.right - 1, y);
    }
    return Ok();
}

BOOL WINAPI DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT flags) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if (!qrc)
        return Bad(ERROR_INVALID_PARAMETER);
    RECT r = *qrc;
    {
        Drawing d(*dc);
        Target& t = d.t;
        RECT s = SurfaceRect(t, r);
        // (top-left, bottom-right) colours of the outer and inner lines
        int tlOuter = -1, brOuter = -1, tlInner = -1, brInner = -1;
        if (flags & BF_MONO) {
            if (edge & BDR_OUTER)
                tlOuter = brOuter = COLOR_WINDOWFRAME;
            if (edge & BDR_INNER)
                tlInner = brInner = COLOR_WINDOW;
        } else if (flags & BF_FLAT) {
            if (edge & BDR_OUTER)
                tlOuter = brOuter = COLOR_BTNSHADOW;
            if (edge & BDR_INNER)
                tlInner = brInner = COLOR_BTNFACE;
        } else {
            bool soft = flags & BF_SOFT;
            if (edge & BDR_RAISEDOUTER) {
                tlOuter = soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT;
                brOuter = COLOR_3DDKSHADOW;
            } else if (edge & BDR_SUNKENOUTER) {
                tlOuter = soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW;
                brOuter = COLOR_BTNHIGHLIGHT;
            }
            if (edge & BDR_RAISEDINNER) {
                tlInner = soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT;
                brInner = COLOR_BTNSHADOW;
            } else if (edge & BDR_SUNKENINNER) {
                tlInner = soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW;
                brInner = COLOR_3DLIGHT;
            }
        }
        auto ring = [&](int tl, int br) {
            if (tl < 0 && br < 0)
                return;
            if (s.right <= s.left || s.bottom <= s.top)
                return;
            if (tl >= 0) {
                uint32_t c = t.mono ? Quantize(SysPixel(tl)) : SysPixel(tl);
                if (flags & BF_TOP)
                    EdgeLine(t, s.left, s.top, s.right, s.top + 1, c);
                if (flags & BF_LEFT)
                    EdgeLine(t, s.left, s.top, s.left + 1, s.bottom, c);
            }
            if (br >= 0) {
                uint32_t c = t.mono ? Quantize(SysPixel(br)) : SysPixel(br);
                if (flags & BF_BOTTOM)
                    EdgeLine(t, s.left, s.bottom - 1, s.right, s.bottom, c);
                if (flags & BF_RIGHT)
                    EdgeLine(t, s.right - 1, s.top, s.right, s.bottom, c);
            }
            if (flags & BF_LEFT)
                ++s.left;
            if (flags & BF_TOP)
                ++s.top;
            if (flags & BF_RIGHT)
                --s.right;
            if (flags & BF_BOTTOM)
                --s.bottom;
        };
        ring(tlOuter, brOuter);
        ring(tlInner, brInner);
        if ((flags & BF_MIDDLE) && s.left < s.right && s.top < s.bottom)
            FillBox(t, s, t.mono ? Quantize(SysPixel(COLOR_BTNFACE)) : SysPixel(COLOR_BTNFACE),
                    R2_COPYPEN);
        if (flags & BF_ADJUST)
            *qrc = RECT{s.left - t.ox, s.top - t.oy, s.right - t.ox, s.bottom - t.oy};
    }
    return Ok();
}

BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    Rgn* rgn = RegionData(hrgn);
    auto b = BrushArg(hbr);
    if (!rgn || !b)
        return Bad(ERROR_INVALID_HANDLE);
    Drawing d(*dc);
    FillRgnBrush(d.t, *rgn, *b, dc->st, R2_COPYPEN);
    return Ok();
}

BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    Rgn* rgn = RegionData(hrgn);
    if (!rgn)
        return Bad(ERROR_INVALID_HANDLE);
    Drawing d(*dc);
    if (dc->st.brush)
        FillRgnBrush(d.t, *rgn, *dc->st.brush, dc->st, R2_COPYPEN);
    return Ok();
}

BOOL WINAPI InvertRgn(HDC hdc, HRGN hrgn) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    Rgn* rgn = RegionData(hrgn);
    if (!rgn)
        return Bad(ERROR_INVALID_HANDLE);
    Drawing d(*dc);
    for (const RECT& r : rgn->rects)
        FillBox(d.t, RECT{r.left + d.t.ox, r.top + d.t.oy, r.right + d.t.ox, r.bottom + d.t.oy}, 0,
                R2_NOT);
    return Ok();
}

BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    Rgn* rgn = RegionData(hrgn);
    auto b = BrushArg(hbr);
    if (!rgn || !b)
        return Bad(ERROR_INVALID_HANDLE);
    if (w <= 0 || h <= 0)
        return Bad(ERROR_INVALID_PARAMETER);
    // frame = region minus the region eroded by w horizontally and h vertically
    Rgn eroded = *rgn;
    const int shifts[4][2] = {{w, 0}, {-w, 0}, {0, h}, {0, -h}};
    for (auto& s : shifts) {
        Rgn moved = *rgn;
        moved.Offset(s[0], s[1]);
        eroded = Combine(eroded, moved, RGN_AND);
    }
    Rgn frame = Combine(*rgn, eroded, RGN_DIFF);
    Drawing d(*dc);
    FillRgnBrush(d.t, frame, *b, dc->st, R2_COPYPEN);
    return Ok();
}

// ---- Rectangle helpers
// ----------------------------------------------------------------------------
BOOL WINAPI SetRect(LPRECT r, int l, int t, int rr, int b) {
    if (!r)
        return Bad(ERROR_INVALID_PARAMETER);
    *r = RECT{l, t, rr, b};
    return Ok();
}
BOOL WINAPI SetRectEmpty(LPRECT r) {
    return SetRect(r, 0, 0, 0, 0);
}
BOOL WINAPI CopyRect(LPRECT d, const RECT* s) {
    if (!d || !s)
        return Bad(ERROR_INVALID_PARAMETER);
    *d = *s;
    return Ok();
}
BOOL WINAPI InflateRect(LPRECT r, int dx, int dy) {
    if (!r)
        return Bad(ERROR_INVALID_PARAMETER);
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return Ok();
}
BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy) {
    if (!r)
        return Bad(ERROR_INVALID_PARAMETER);
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return Ok();
}
BOOL WINAPI IsRectEmpty(const RECT* r) {
    SetLastError(ERROR_SUCCESS);
    return !r || r->right <= r->left || r->bottom <= r->top;
}
BOOL WINAPI PtInRect(const RECT* r, POINT pt) {
    SetLastError(ERROR_SUCCESS);
    return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}
BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
    SetLastError(ERROR_SUCCESS);
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}
BOOL WINAPI IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b)
        return Bad(ERROR_INVALID_PARAMETER);
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (r.left >= r.right || r.top >= r.bottom) {
        *d = RECT{0, 0, 0, 0};
        return Ok(FALSE);
    }
    *d = r;
    return Ok();
}
BOOL WINAPI UnionRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b)
        return Bad(ERROR_INVALID_PARAMETER);
    bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea && eb) {
        *d = RECT{0, 0, 0, 0};
        return Ok(FALSE);
    }
    if (ea)
        *d = *b;
    else if (eb)
        *d = *a;
    else
        *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                  std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    return Ok();
}
BOOL WINAPI SubtractRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b)
        return Bad(ERROR_INVALID_PARAMETER);
    RECT r = *a;
    if (IsRectEmpty(&r)) {
        *d = RECT{0, 0, 0, 0};
        return Ok(FALSE);
    }
    if (b->top <= r.top && b->bottom >= r.bottom) {
        if (b->left <= r.left && b->right > r.left && b->right < r.right)
            r.left = b->right;
        else if (b->right >= r.right && b->left < r.right && b->left > r.left)
            r.right = b->left;
        else if (b->left <= r.left && b->right >= r.right)
            r = RECT{0, 0, 0, 0};
    } else if (b->left <= r.left && b->right >= r.right) {
        if (b->top <= r.top && b->bottom > r.top && b->bottom < r.bottom)
            r.top = b->bottom;
        else if (b->bottom >= r.bottom && b->top < r.bottom && b->top > r.top)
            r.bottom = b->top;
    }
    *d = r;
    SetLastError(ERROR_SUCCESS);
    return !IsRectEmpty(&r);
}

} // extern "C"
