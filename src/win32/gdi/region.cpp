// Regions: banded rectangle lists, their combinations and the region calls.
#include "gdi_internal.h"

namespace marvane::gdi {

namespace {

// Half-open: l is covered, r is not, so spans [0, 5) and [5, 9) touch without overlapping.
struct Span {
    LONG l, r;
};

// The x-spans of the band of g that covers [y0, y1), given that bands never straddle y0.
void SpansAt(const std::vector<RECT>& g, size_t& cursor, LONG y0, std::vector<Span>& out) {
    out.clear();
    while (cursor < g.size() && g[cursor].bottom <= y0)
        ++cursor;
    // Stops at the first rectangle starting below y0. The bottom test is still needed because the
    // cursor skips finished rectangles only at the front.
    for (size_t i = cursor; i < g.size() && g[i].top <= y0; ++i)
        if (g[i].bottom > y0)
            out.push_back({g[i].left, g[i].right});
}

// Between two neighbouring edges membership in a and b cannot change, so one test at the left edge
// decides the whole interval. For a = [0, 10) and b = [5, 15) the edges are 0, 5, 10, 15; RGN_XOR
// keeps [0, 5) and [10, 15), and RGN_AND keeps [5, 10). Both inputs must be sorted and free of
// overlap.
void CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, int mode,
                  std::vector<Span>& out) {
    out.clear();
    // sweep over the sorted edges of both lists
    std::vector<LONG> xs;
    xs.reserve((a.size() + b.size()) * 2);
    for (auto& s : a) {
        xs.push_back(s.l);
        xs.push_back(s.r);
    }
    for (auto& s : b) {
        xs.push_back(s.l);
        xs.push_back(s.r);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    size_t ia = 0, ib = 0;
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
        LONG x = xs[k];
        // Spans ending at or before x cannot cover this or a later interval, so both indexes
        // advance once through their lists.
        while (ia < a.size() && a[ia].r <= x)
            ++ia;
        while (ib < b.size() && b[ib].r <= x)
            ++ib;
        bool inA = ia < a.size() && a[ia].l <= x;
        bool inB = ib < b.size() && b[ib].l <= x;
        // Stays false for a mode not listed below, which gives an empty result.
        bool in = false;
        switch (mode) {
        case RGN_AND:
            in = inA && inB;
            break;
        case RGN_OR:
            in = inA || inB;
            break;
        case RGN_XOR:
            in = inA != inB;
            break;
        case RGN_DIFF:
            in = inA && !inB;
            break;
        }
        if (!in)
            continue;
        // Joins touching intervals so that equal coverage gives equal span lists; Combine depends
        // on this when it compares bands. RGN_OR of [0, 10) and [5, 15) ends as the single span
        // [0, 15).
        if (!out.empty() && out.back().r == x)
            out.back().r = xs[k + 1];
        else
            out.push_back({x, xs[k + 1]});
    }
}

} // namespace

RECT Rgn::Box() const {
    if (rects.empty())
        return RECT{0, 0, 0, 0};
    // The first rectangle already has the smallest top because of the sort order, so the loop
    // leaves top alone.
    RECT b = rects.front();
    for (auto& r : rects) {
        b.left = std::min(b.left, r.left);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool Rgn::Contains(int x, int y) const {
    for (auto& r : rects) {
        // Rectangles are sorted by top, so none after this one can contain y.
        if (r.top > y)
            break;
        if (y < r.bottom && x >= r.left && x < r.right)
            return true;
    }
    return false;
}

void Rgn::Offset(int dx, int dy) {
    for (auto& r : rects) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

// Accepts corners in either order. Zero width or height yields an empty region rather than a
// degenerate rectangle, which would break the banding.
Rgn Rgn::FromRect(const RECT& r0) {
    RECT r{std::min(r0.left, r0.right), std::min(r0.top, r0.bottom), std::max(r0.left, r0.right),
           std::max(r0.top, r0.bottom)};
    Rgn g;
    if (r.left < r.right && r.top < r.bottom)
        g.rects.push_back(r);
    return g;
}

// Cuts the plane at every top and bottom of both inputs, so coverage is constant within each
// strip, then combines the spans strip by strip. Joining (0,0,10,10) and (5,5,15,15) with RGN_OR
// cuts at 0, 5, 10, 15 and gives three bands: [0, 10), [0, 15) and [5, 15).
Rgn Combine(const Rgn& a, const Rgn& b, int mode) {
    if (mode == RGN_COPY)
        return a;
    std::vector<LONG> ys;
    for (auto& r : a.rects) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    for (auto& r : b.rects) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Rgn out;
    std::vector<Span> sa, sb, sc, prev;
    size_t ca = 0, cb = 0;
    size_t prevStart = 0;
    LONG prevBottom = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        LONG y0 = ys[k], y1 = ys[k + 1];
        SpansAt(a.rects, ca, y0, sa);
        SpansAt(b.rects, cb, y0, sb);
        CombineSpans(sa, sb, mode, sc);
        if (sc.empty())
            continue;
        // A skipped empty strip leaves prev in place, so the prevBottom test is what stops bands
        // from merging across a gap.
        bool same = !prev.empty() && prevBottom == y0 && prev.size() == sc.size();
        for (size_t i = 0; same && i < sc.size(); ++i)
            same = prev[i].l == sc[i].l && prev[i].r == sc[i].r;
        if (same) {
            // Stretches the whole previous band, from prevStart to the end, instead of adding a
            // new one. Stacking (0,0,10,5) on (0,5,10,10) thus gives one rectangle, (0,0,10,10).
            for (size_t i = prevStart; i < out.rects.size(); ++i)
                out.rects[i].bottom = y1;
        } else {
            prevStart = out.rects.size();
            for (auto& s : sc)
                out.rects.push_back(RECT{s.l, y0, s.r, y1});
            prev = sc;
        }
        prevBottom = y1;
    }
    return out;
}

} // namespace marvane::gdi

using namespace marvane::gdi;

namespace {

struct Region : Object {
    Region() : Object(Kind::Region) {}
    Rgn rgn;
};

} // namespace

namespace marvane::gdi {

// Access for the other parts of the engine.
Rgn* RegionData(const void* h) {
    auto o = Find(h);
    if (!o || o->kind != Kind::Region)
        return nullptr;
    return &static_cast<Region&>(*o).rgn;
}

void* NewRegion(const Rgn& g) {
    auto r = std::make_shared<Region>();
    r->rgn = g;
    return Insert(r);
}

} // namespace marvane::gdi

extern "C" {

// An empty rectangle still yields a valid handle, to an empty region; null means that no handle
// could be made.
HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) {
    void* h = NewRegion(Rgn::FromRect(RECT{x1, y1, x2, y2}));
    SetLastError(h ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<HRGN>(h);
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* r) {
    if (!r) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

// Replaces the contents under the existing handle, whatever shape the region had before.
BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
    Guard g(Lock());
    Rgn* r = RegionData(hrgn);
    if (!r) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *r = Rgn::FromRect(RECT{left, top, right, bottom});
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

int WINAPI CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    Guard g(Lock());
    Rgn* d = RegionData(dst);
    Rgn* a = RegionData(src1);
    // RGN_COPY ignores src2, so callers may pass null there; reusing a lets the check below pass.
    Rgn* b = mode == RGN_COPY ? a : RegionData(src2);
    if (!d || !a || !b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    if (mode < RGN_AND || mode > RGN_COPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    // The result is built separately before dst is overwritten, so dst may be the same region as
    // either source.
    Rgn res = Combine(*a, *b, mode);
    *d = std::move(res);
    SetLastError(ERROR_SUCCESS);
    return d->Complexity();
}

BOOL WINAPI EqualRgn(HRGN h1, HRGN h2) {
    Guard g(Lock());
    Rgn* a = RegionData(h1);
    Rgn* b = RegionData(h2);
    if (!a || !b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    // Compares covered area: two regions are equal when no point belongs to just one of them.
    return Combine(*a, *b, RGN_XOR).Empty();
}

int WINAPI OffsetRgn(HRGN hrgn, int x, int y) {
    Guard g(Lock());
    Rgn* r = RegionData(hrgn);
    if (!r) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    r->Offset(x, y);
    SetLastError(ERROR_SUCCESS);
    return r->Complexity();
}

int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc) {
    Guard g(Lock());
    Rgn* r = RegionData(hrgn);
    if (!r || !lprc) {
        // A bad handle is reported ahead of a null rectangle pointer.
        SetLastError(r ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return ERROR;
    }
    *lprc = r->Box();
    SetLastError(ERROR_SUCCESS);
    return r->Complexity();
}

// Points on the right or bottom edge count as outside: (10, 5) is not in (0,0,10,10).
BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y) {
    Guard g(Lock());
    Rgn* r = RegionData(hrgn);
    SetLastError(r ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
    return r && r->Contains(x, y);
}

BOOL WINAPI RectInRegion(HRGN hrgn, const RECT* rc) {
    Guard g(Lock());
    Rgn* r = RegionData(hrgn);
    if (!r || !rc) {
        SetLastError(r ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    // Any shared area is enough, but touching edges are not: (10,0,20,10) against the region
    // (0,0,10,10) returns FALSE. An empty rc never matches.
    return !Combine(*r, Rgn::FromRect(*rc), RGN_AND).Empty();
}

} // extern "C"
