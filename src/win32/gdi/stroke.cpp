// Polygon scan conversion in exact fixed point, and geometric (wide) lines built on it.
#include "gdi_internal.h"

#include <cmath>

namespace marvane::gdi {

namespace {

using Int128 = __int128;

int64_t FloorDiv(Int128 a, Int128 b) { // b > 0
    Int128 q = a / b;
    if (a % b != 0 && a < 0)
        --q;
    return int64_t(q);
}

int64_t CeilDiv(int64_t a, int64_t b) { // b > 0
    return -FloorDiv(-Int128(a), b);
}

int64_t ISqrt(int64_t v) {
    int64_t s = int64_t(std::sqrt(double(v)));
    while (s > 0 && s * s > v)
        --s;
    while ((s + 1) * (s + 1) <= v)
        ++s;
    return s;
}

// Rows whose centres lie in [y0, y1), limited to the mask.
void RowRange(const Mask& mk, int64_t y0, int64_t y1, int64_t& r0, int64_t& r1) {
    r0 = std::max<int64_t>(CeilDiv(y0 - kFix / 2, kFix), mk.box.top);
    r1 = std::min<int64_t>(CeilDiv(y1 - kFix / 2, kFix), mk.box.bottom);
}

// A disc of radius rad around c, with the polygon rule's treatment of centres on its boundary.
void FillDisc(Mask& mk, FixPoint c, int64_t rad, uint8_t v) {
    int64_t r0, r1;
    RowRange(mk, c.y - rad, c.y + rad, r0, r1);
    for (int64_t y = r0; y < r1; ++y) {
        int64_t dy = y * kFix + kFix / 2 - c.y;
        int64_t hh = rad * rad - dy * dy;
        int64_t s = ISqrt(hh);
        int64_t lo = s * s == hh ? 1 - s : -s; // the left end itself is outside
        int64_t x0 = CeilDiv(lo + c.x - kFix / 2, kFix);
        int64_t x1 = FloorDiv(Int128(s + c.x - kFix / 2), kFix) + 1;
        mk.Span(int(y), x0, x1, v);
    }
}

struct Vec {
    double x, y;
};

FixPoint Round(double x, double y) {
    return FixPoint{std::llround(x), std::llround(y)};
}

class Stroker {
public:
    Stroker(Mask& mk, const Pen& pen, float miterLimit) : m_mk(mk) {
        int w = std::min(pen.width, kCoordLimit);
        m_rad = int64_t(w) * kFix / 2;
        m_cap = pen.style & PS_ENDCAP_MASK;
        m_join = pen.style & PS_JOIN_MASK;
        m_limit = std::min(double(miterLimit), double(1 << 20)); // keeps miter points in range
    }

    // One figure without style; pts without repeated neighbours.
    void Figure(const std::vector<FixPoint>& pts, bool closed, uint8_t v) {
        size_t n = pts.size();
        if (n == 0)
            return;
        if (n == 1) {
            if (m_cap == PS_ENDCAP_ROUND || closed)
                FillDisc(m_mk, pts[0], m_rad, v);
            else if (m_cap == PS_ENDCAP_SQUARE) {
                FixPoint q[4] = {{pts[0].x - m_rad, pts[0].y - m_rad},
                                 {pts[0].x + m_rad, pts[0].y - m_rad},
                                 {pts[0].x + m_rad, pts[0].y + m_rad},
                                 {pts[0].x - m_rad, pts[0].y + m_rad}};
                FillFixPolygon(m_mk, q, 4, WINDING, v);
            }
            return;
        }
        if (closed && n == 2)
            closed = false; // there and back: a segment with its two ends
        size_t segs = closed ? n : n - 1;
        for (size_t i = 0; i < segs; ++i) {
            bool first = !closed && i == 0, last = !closed && i + 1 == segs;
            Band(pts[i], pts[(i + 1) % n], first && m_cap == PS_ENDCAP_SQUARE,
                 last && m_cap == PS_ENDCAP_SQUARE, v);
        }
        if (!closed && m_cap == PS_ENDCAP_ROUND) {
            FillDisc(m_mk, pts.front(), m_rad, v);
            FillDisc(m_mk, pts.back(), m_rad, v);
        }
        for (size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i)
            Join(pts[(i + n - 1) % n], pts[i], pts[(i + 1) % n], v);
    }

private:
    Vec Dir(FixPoint a, FixPoint b) const {
        double dx = double(b.x - a.x), dy = double(b.y - a.y);
        double len = std::hypot(dx, dy);
        return Vec{dx / len, dy / len};
    }

    // The band of a segment, extended by half the width at square ends.
    void Band(FixPoint a, FixPoint b, bool extendA, bool extendB, uint8_t v) {
        Vec d = Dir(a, b);
        double r = double(m_rad);
        double nx = -d.y * r, ny = d.x * r;
        double ax = double(a.x), ay = double(a.y), bx = double(b.x), by = double(b.y);
        if (extendA) {
            ax -= d.x * r;
            ay -= d.y * r;
        }
        if (extendB) {
            bx += d.x * r;
            by += d.y * r;
        }
        FixPoint q[4] = {Round(ax + nx, ay + ny), Round(bx + nx, by + ny), Round(bx - nx, by - ny),
                         Round(ax - nx, ay - ny)};
        FillFixPolygon(m_mk, q, 4, WINDING, v);
    }

    // The join at p between the segments a-p and p-b.
    void Join(FixPoint a, FixPoint p, FixPoint b, uint8_t v) {
        if (m_join == PS_JOIN_ROUND) {
            FillDisc(m_mk, p, m_rad, v);
            return;
        }
        Vec d1 = Dir(a, p), d2 = Dir(p, b);
        double cross = d1.x * d2.y - d1.y * d2.x, dot = d1.x * d2.x + d1.y * d2.y;
        if (cross == 0 && dot > 0)
            return;                    // straight on
        double s = cross > 0 ? -1 : 1; // the outer side of the turn
        double r = double(m_rad);
        double px = double(p.x), py = double(p.y);
        FixPoint o1 = Round(px - s * d1.y * r, py + s * d1.x * r);
        FixPoint o2 = Round(px - s * d2.y * r, py + s * d2.x * r);
        if (m_join == PS_JOIN_MITER && 1 + dot > 0) {
            // miter length over width = 1 / cos(half the angle between the walls)
            double ratio = std::sqrt(2 / (1 + dot));
            if (ratio <= m_limit) {
                double k = r / (1 + dot);
                FixPoint m = Round(px + s * (-d1.y - d2.y) * k, py + s * (d1.x + d2.x) * k);
                FixPoint q[4] = {p, o1, m, o2};
                FillFixPolygon(m_mk, q, 4, WINDING, v);
                return;
            }
        }
        FixPoint t[3] = {p, o1, o2};
        FillFixPolygon(m_mk, t, 3, WINDING, v);
    }

    Mask& m_mk;
    int64_t m_rad;
    UINT m_cap, m_join;
    double m_limit;
};

std::vector<FixPoint> WithoutRepeats(const FixPoint* pts, size_t n, bool closed) {
    std::vector<FixPoint> v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (v.empty() || v.back().x != pts[i].x || v.back().y != pts[i].y)
            v.push_back(pts[i]);
    while (closed && v.size() > 1 && v.back().x == v.front().x && v.back().y == v.front().y)
        v.pop_back();
    return v;
}

} // namespace

void FillFixPolygon(Mask& mk, const FixPoint* pts, size_t n, int mode, uint8_t v) {
    if (mk.Empty() || n < 3)
        return;
    struct Edge {
        FixPoint t, u; // top and bottom end
        int dir;       // +1 downwards
    };
    std::vector<Edge> edges;
    edges.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const FixPoint& a = pts[i];
        const FixPoint& b = pts[i + 1 == n ? 0 : i + 1];
        if (a.y < b.y)
            edges.push_back(Edge{a, b, 1});
        else if (a.y > b.y)
            edges.push_back(Edge{b, a, -1});
    }
    if (edges.empty())
        return;
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b) { return a.t.y < b.t.y; });
    int64_t yhi = edges[0].u.y;
    for (const Edge& e : edges)
        yhi = std::max(yhi, e.u.y);
    int64_t r0, r1;
    RowRange(mk, edges[0].t.y, yhi, r0, r1);
    // per row: the pixel left of each crossing (the last whose centre is not beyond it)
    std::vector<std::pair<int64_t, int>> xs;
    std::vector<const Edge*> active;
    size_t next = 0;
    for (int64_t y = r0; y < r1; ++y) {
        int64_t cy = y * kFix + kFix / 2;
        while (next < edges.size() && edges[next].t.y <= cy)
            active.push_back(&edges[next++]);
        std::erase_if(active, [cy](const Edge* e) { return e->u.y <= cy; });
        xs.clear();
        for (const Edge* e : active) {
            int64_t dy = e->u.y - e->t.y;
            Int128 num = Int128(e->t.x) * dy + Int128(cy - e->t.y) * (e->u.x - e->t.x) -
                         Int128(kFix / 2) * dy;
            xs.emplace_back(FloorDiv(num, Int128(kFix) * dy), e->dir);
        }
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (size_t k = 0; k + 1 < xs.size(); ++k) {
            wind += xs[k].second;
            bool in = mode == WINDING ? wind != 0 : (k % 2) == 0;
            if (in)
                mk.Span(int(y), xs[k].first + 1, xs[k + 1].first + 1, v);
        }
    }
}

void StrokePath(Mask& mk, const DCState& st, const std::vector<int>* dashes, const FixPoint* pts,
                size_t n, bool closed, double phase) {
    if (!st.pen || mk.Empty() || n == 0)
        return;
    const Pen& pen = *st.pen;
    Stroker sk(mk, pen, st.miterLimit);
    std::vector<FixPoint> path = WithoutRepeats(pts, n, closed);
    if (path.empty())
        return;
    if (!dashes) {
        sk.Figure(path, closed, 2);
        return;
    }
    if (st.bkMode == OPAQUE)
        sk.Figure(path, closed, 3); // the gaps; the dashes come over it
    // walk the path, cutting it where the pattern changes between dash and gap
    const std::vector<int>& d = *dashes;
    double unit = double(std::min(pen.width, kCoordLimit)) * kFix, period = 0;
    for (int len : d)
        period += len * unit;
    double pos = std::fmod(std::max(0.0, phase) * kFix, period);
    size_t el = 0;
    while (pos >= d[el] * unit) {
        pos -= d[el] * unit;
        el = (el + 1) % d.size();
    }
    double left = d[el] * unit - pos; // of the current element
    std::vector<FixPoint> dash;
    if (el % 2 == 0)
        dash.push_back(path[0]);
    size_t segs = closed && path.size() > 2 ? path.size() : path.size() - 1;
    for (size_t i = 0; i < segs; ++i) {
        FixPoint a = path[i], b = path[(i + 1) % path.size()];
        double dx = double(b.x - a.x), dy = double(b.y - a.y), len = std::hypot(dx, dy), t = 0;
        while (len - t > left) {
            t += left;
            FixPoint c = Round(double(a.x) + dx * t / len, double(a.y) + dy * t / len);
            if (el % 2 == 0) {
                dash.push_back(c);
                sk.Figure(WithoutRepeats(dash.data(), dash.size(), false), false, 2);
                dash.clear();
            } else
                dash.push_back(c);
            el = (el + 1) % d.size();
            left = d[el] * unit;
        }
        left -= len - t;
        if (el % 2 == 0)
            dash.push_back(b);
    }
    if (el % 2 == 0 && !dash.empty())
        sk.Figure(WithoutRepeats(dash.data(), dash.size(), false), false, 2);
}

int StrokePad(const DCState& st) {
    if (!st.pen)
        return 2;
    int w = std::min(st.pen->width, kCoordLimit);
    double reach = w; // square caps reach half the width times the square root of two
    if ((st.pen->style & PS_JOIN_MASK) == PS_JOIN_MITER)
        reach = std::max(reach, double(st.miterLimit) * w / 2);
    return int(std::min(std::ceil(reach), double(kCoordLimit))) + 2;
}

} // namespace marvane::gdi
