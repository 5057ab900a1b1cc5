#pragma once
// Geometry of the progress bar and of the tool marker's moves.
#include "framework/Gdi.h"

namespace marvane::controls {

inline int LimitePourcentage(int p) {
    return p >= 100 ? 100 : p <= 0 ? 0 : p;
}

// Left edge of the part still to do: left + width × p / 100 (toward zero); a zero or negative
// width puts it at left.
inline int BordBarre(const RECT& rc, int p) {
    long long w = (long long)rc.right - rc.left;
    if (w <= 0)
        return rc.left;
    return (int)(rc.left + w * LimitePourcentage(p) / 100);
}

// Character height of the bar's font: half the control's height, at least 16.
inline int HauteurPoliceBarre(int hauteur) {
    int h = hauteur / 2;
    return h < 16 ? 16 : h;
}

// A tool's rectangle fits when its top-left and its bottom-right (exclusive) corners are both
// inside the bounds (left and top included, right and bottom excluded).
inline bool DansBornes(const RECT& r, const RECT& bornes) {
    auto in = [&](LONG x, LONG y) {
        return x >= bornes.left && x < bornes.right && y >= bornes.top && y < bornes.bottom;
    };
    return in(r.left, r.top) && in(r.right, r.bottom);
}

} // namespace marvane::controls
