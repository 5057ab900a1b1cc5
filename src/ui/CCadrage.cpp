// Framing rectangle: double-precision arithmetic on normalised edges.
#include "CCadrage.h"

#include <cmath>

// Every product is rounded on its own: no fused multiply-add, whatever the target.
#if defined(__FMA__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#endif
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace {

// Inclusive test against [0, 1]; not-a-number fails.
inline bool Inside(double x) {
    return x >= 0.0 && x <= 1.0;
}

// Truncation toward zero into a 32-bit coordinate; out-of-range products saturate and
// not-a-number gives 0.
inline LONG Trunc(double x) {
    if (std::isnan(x))
        return 0;
    // The limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined in C++.
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<LONG>(x);
}

} // namespace

// The default frame is the whole unit square, with edges held as fractions of width and height.
// The ratio is width over height of those fractions; Inflate and InflateMax derive the shape from
// it, so code that changes the shape must refresh it.
CCadrage::CCadrage() : m_dLeft(0.0), m_dTop(0.0), m_dRight(1.0), m_dBottom(1.0), m_dRatio(1.0) {}

CCadrage::CCadrage(const CCadrage& c)
    : CObject(), m_dLeft(c.m_dLeft), m_dTop(c.m_dTop), m_dRight(c.m_dRight), m_dBottom(c.m_dBottom),
      m_dRatio(c.m_dRatio) {}

void CCadrage::operator=(const CCadrage& c) {
    CopyCadrage(c);
}

CCadrage::~CCadrage() = default;

void CCadrage::CopyCadrage(const CCadrage& c) {
    m_dLeft = c.m_dLeft;
    m_dTop = c.m_dTop;
    m_dRight = c.m_dRight;
    m_dBottom = c.m_dBottom;
    m_dRatio = c.m_dRatio;
}

// Edges are stored as given, without a range or order check; bottom must differ from top for the
// ratio to be finite.
void CCadrage::Affecte(double left, double top, double right, double bottom) {
    m_dLeft = left;
    m_dTop = top;
    m_dRight = right;
    m_dBottom = bottom;
    m_dRatio = (right - left) / (bottom - top);
}

void CCadrage::Donne(double& left, double& top, double& right, double& bottom) const {
    left = m_dLeft;
    top = m_dTop;
    right = m_dRight;
    bottom = m_dBottom;
}

// Widens the frame by d on each side (a negative d narrows it), then rebuilds the height from the
// ratio around the vertical middle. The work is done on locals, so a refusal leaves the frame
// unchanged.
bool CCadrage::Inflate(double d) {
    double a = m_dLeft - d;
    double b = m_dRight + d;
    // A frame that crosses an edge is slid back at full width, not clipped: -0.1 to 0.5 becomes 0
    // to 0.6. One wider than 1 cannot slide and fails the final test.
    if (a < 0.0 && b - a <= 1.0) {
        b = b - a;
        a = 0.0;
    }
    if (b > 1.0 && a - (b - 1.0) >= 0.0) {
        a = a - (b - 1.0);
        b = 1.0;
    }
    const double m = (m_dTop + m_dBottom) * 0.5;
    // Half the new height: a width of 0.6 at ratio 1.5 gives a height of 0.4, so 0.2 on each side
    // of the middle.
    const double h = (b - a) / m_dRatio * 0.5;
    double e = m - h;
    double c = m + h;
    if (e < 0.0 && c - e <= 1.0) {
        c = c - e;
        e = 0.0;
    }
    if (c > 1.0 && e - (c - 1.0) >= 0.0) {
        e = e - (c - 1.0);
        c = 1.0;
    }
    if (!Inside(a) || !Inside(b) || !Inside(e) || !Inside(c))
        return false;
    m_dLeft = a;
    m_dTop = e;
    m_dRight = b;
    m_dBottom = c;
    return true;
}

// Unlike Inflate, a move past an edge is refused whole, not slid back; the size and so the ratio
// stay the same.
bool CCadrage::Offset(double dx, double dy) {
    const double l = m_dLeft + dx, r = m_dRight + dx;
    const double t = m_dTop + dy, b = m_dBottom + dy;
    if (!Inside(l) || !Inside(r) || !Inside(t) || !Inside(b))
        return false;
    m_dLeft = l;
    m_dRight = r;
    m_dTop = t;
    m_dBottom = b;
    return true;
}

void CCadrage::Rotation(e_Angle angle) {
    // The old edges are saved first, since each new edge comes from a different old one.
    const double L = m_dLeft, T = m_dTop, R = m_dRight, B = m_dBottom;
    switch (static_cast<int>(angle)) {
    // Point (x, y) goes to (y, 1 - x): edges 0.1, 0.2, 0.5, 0.4 (left, top, right, bottom) become
    // 0.2, 0.5, 0.4, 0.9.
    case 90:
        m_dLeft = T;
        m_dTop = 1.0 - R;
        m_dRight = B;
        m_dBottom = 1.0 - L;
        break;
    case 180:
        m_dLeft = 1.0 - R;
        m_dTop = 1.0 - B;
        m_dRight = 1.0 - L;
        m_dBottom = 1.0 - T;
        break;
    // Point (x, y) goes to (1 - y, x), which undoes the 90 case.
    case 270:
        m_dLeft = 1.0 - B;
        m_dTop = L;
        m_dRight = 1.0 - T;
        m_dBottom = R;
        break;
    default:
        return;
    }
    // A quarter turn swaps width and height, so a ratio of 2 becomes 0.5.
    m_dRatio = (m_dRight - m_dLeft) / (m_dBottom - m_dTop);
}

void CCadrage::Inverse() {
    Rotation(Angle_180);
}

void CCadrage::Miroir() {
    // Both new edges are computed before either is stored, as each needs the other's old value:
    // 0.1 to 0.4 becomes 0.6 to 0.9.
    const double l = 1.0 - m_dRight;
    const double r = 1.0 - m_dLeft;
    m_dLeft = l;
    m_dRight = r;
}

// Takes the largest frame of the current ratio, placed at the top left: ratio 2 gives 1 by 0.5,
// ratio 0.5 gives 0.5 by 1.
void CCadrage::InflateMax() {
    m_dLeft = 0.0;
    m_dTop = 0.0;
    if (m_dRatio > 1.0) {
        m_dRight = 1.0;
        m_dBottom = 1.0 / m_dRatio;
    } else {
        m_dRight = m_dRatio;
        m_dBottom = 1.0;
    }
}

void CCadrage::CadrageMaximum(int nWidth, int nHeight, double dRatio) {
    m_dLeft = 0.0;
    m_dTop = 0.0;
    const double w = nWidth, h = nHeight;
    // dRatio is in the units of nWidth and nHeight. For 200 by 100, a ratio of 1 gives a right
    // edge of 0.5 (100 by 100), and a ratio of 4 gives a bottom edge of 0.5 (200 by 50).
    if (dRatio < w / h) {
        m_dBottom = 1.0;
        m_dRight = dRatio * h / w;
    } else {
        m_dRight = 1.0;
        m_dBottom = w / (dRatio * h);
    }
    // The stored ratio is that of the fractions, not dRatio: 0.5 in the first case above.
    m_dRatio = (m_dRight - m_dLeft) / (m_dBottom - m_dTop);
}

void CCadrage::Centre() {
    const double w = m_dRight - m_dLeft;
    const double h = m_dBottom - m_dTop;
    m_dLeft = (1.0 - w) * 0.5;
    m_dTop = (1.0 - h) * 0.5;
    m_dRight = m_dLeft + w;
    m_dBottom = m_dTop + h;
}

CRect CCadrage::DonneRect(const CRect& rc) const {
    // The subtraction is done in 64 bits because the span of two 32-bit coordinates can exceed 32
    // bits.
    const double w = static_cast<double>(static_cast<long long>(rc.right) - rc.left);
    const double h = static_cast<double>(static_cast<long long>(rc.bottom) - rc.top);
    CRect r;
    // Each edge is truncated as an offset from the origin of rc: a left of 0.25 on 10 to 110 gives
    // 10 + 25 = 35.
    r.left = static_cast<LONG>(rc.left + static_cast<long long>(Trunc(w * m_dLeft)));
    r.top = static_cast<LONG>(rc.top + static_cast<long long>(Trunc(h * m_dTop)));
    r.right = static_cast<LONG>(rc.left + static_cast<long long>(Trunc(w * m_dRight)));
    r.bottom = static_cast<LONG>(rc.top + static_cast<long long>(Trunc(h * m_dBottom)));
    return r;
}
