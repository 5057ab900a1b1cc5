/*
 * Converts curve values into pixel positions for the graph window, without drawing or keeping
 * state. CalculePlage gives the value range, Echelle turns it into pixels per unit, and
 * PointsCourbe and GraduationsY use both to place samples and labels. A flat range produces an
 * infinite scale, which the functions that follow test for explicitly. Rows pass through ToCoord,
 * which bounds them before they become integers.
 */
#include "controls/graphe_layout.h"

#include "CCourbe1D.h"

#include <algorithm>
#include <cmath>

namespace marvane::controls {

int ToCoord(double v) {
    // NaN fails every comparison below and would reach the cast, whose result is then undefined.
    if (std::isnan(v))
        return 0;
    if (v >= kCoordLimit)
        return kCoordLimit;
    if (v <= -kCoordLimit)
        return -kCoordLimit;
    return (int)v; // truncation toward zero
}

Plage CalculePlage(CCourbe1D* const* courbes, int n, bool forcee, double low, double high) {
    Plage p;
    // A forced range is taken as given, even when high is below low.
    if (forcee) {
        p.low = low;
        p.high = high;
        return p;
    }
    // The first non-null curve sets both ends, so the initial 0 does not widen the range. With no
    // such curve the range stays 0 to 0.
    bool first = true;
    for (int i = 0; i < n; i++) {
        const CCourbe1D* c = courbes[i];
        if (!c)
            continue;
        double lo = c->Donne_ValMinTransforme(), hi = c->Donne_ValMaxTransforme();
        if (first) {
            p.low = lo;
            p.high = hi;
            first = false;
            continue;
        }
        if (lo < p.low)
            p.low = lo;
        if (hi > p.high)
            p.high = hi;
    }
    return p;
}

double Echelle(const CRect& plot, const Plage& plage) {
    double range = plage.high - plage.low;
    double height = (double)plot.bottom - plot.top;
    if (range == 0.0)
        return INFINITY;
    return height / range;
}

int LigneCourbe(const CRect& plot, double v, double low, double scale) {
    // Tested first, since zero times infinity would give NaN. Otherwise, with bottom 190, low 0
    // and 20 pixels per unit, the value 3 falls on row 130.
    if (std::isinf(scale))
        return plot.top;
    double y = (double)plot.bottom - (v - low) * scale;
    if (std::isnan(y))
        return plot.top;
    int row = ToCoord(y);
    return row < plot.top ? plot.top : row;
}

int PointsCourbe(const CCourbe1D& c, const CRect& plot, double low, double scale, int step,
                 std::vector<POINT>& out) {
    step = PasValide(step);
    out.clear();
    int n = c.Donne_NbEchantillons();
    // Held in 64 bits so that subtracting a large step cannot wrap round.
    long long x = (long long)plot.right - 1;
    if (x >= plot.left)
        out.reserve((size_t)std::min<long long>(n, (x - plot.left) / step + 1));
    for (int j = n - 1; j >= 0 && x >= plot.left; j--, x -= step)
        out.push_back(POINT{(LONG)x, LigneCourbe(plot, c.Donne_ValTransforme(j), low, scale)});
    return (int)out.size();
}

std::vector<int> GraduationsX(const CRect& plot, int step) {
    step = PasValide(step);
    std::vector<int> xs;
    for (long long x = (long long)plot.right - 1; x >= plot.left; x -= step)
        xs.push_back((int)x);
    return xs;
}

std::vector<Graduation> GraduationsY(const CRect& plot, const Plage& plage, double scale,
                                     double step) {
    step = DeltaValide(step);
    std::vector<Graduation> g;
    double v = plage.low;
    int y = plot.bottom;
    bool finite = scale > 0.0 && std::isfinite(scale);
    while (y >= plot.top) {
        if (g.empty() || y != g.back().y) // graduations closer than a pixel: one per row
            g.push_back({v, y});
        // With a zero step the first pass records low and the second high; equal ends stop after
        // the first.
        if (step == 0.0) {
            if (v == plage.high)
                break;
            v = plage.high;
        } else {
            double next = v + step;
            // A step lost in rounding, such as 1e17 + 1, would otherwise loop forever.
            if (!(next > v)) // the step no longer changes the value
                break;
            if (finite && ToCoord((double)plot.bottom - (next - plage.low) * scale) == g.back().y) {
                // Skip, by whole steps, to the first value whose row is above this one.
                double m = std::floor(((plot.bottom - g.back().y) / scale + plage.low - v) / step);
                if (!std::isfinite(m))
                    break;
                double jumped = v + (m + 1.0) * step;
                if (jumped > next)
                    next = jumped;
            }
            v = next;
        }
        // On a zero scale the row never moves, so only the value can end the loop.
        if (scale == 0.0 && v > plage.high)
            break;
        // On an infinite scale the next value is sent far above the plot, leaving one graduation.
        double yd = std::isinf(scale) ? -INFINITY : (double)plot.bottom - (v - plage.low) * scale;
        if (std::isnan(yd))
            break;
        y = ToCoord(yd);
        if (y > plot.bottom) // a reversed range runs downwards
            break;
    }
    return g;
}

} // namespace marvane::controls
