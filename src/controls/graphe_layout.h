#pragma once
// Geometry of the graph window: vertical range, rows of values, ticks and graduations, kept
// apart from the painting so that every loop is known to end.
#include "framework/Gdi.h"

#include <vector>

class CCourbe1D;

namespace marvane::controls {

// Pixel coordinates are held within ±2^24 so that the drawing engine never sees an overflow.
constexpr int kCoordLimit = 1 << 24;
int ToCoord(double v);

// Common vertical range of the curves: the forced one, or the union of the curves' transformed
// minimum and maximum (starting from the first curve). Null curves are skipped.
struct Plage {
    double low = 0.0;
    double high = 0.0;
};
Plage CalculePlage(CCourbe1D* const* courbes, int n, bool forcee, double low, double high);

// Pixels per unit: plot height / (high - low); infinite when high equals low.
double Echelle(const CRect& plot, const Plage& plage);

// Row of a curve value: held at the top edge when above the range (and for every value when the
// scale is infinite); values below the range fall below the plot area.
int LigneCourbe(const CRect& plot, double v, double low, double scale);

// Points of a curve, newest at plot.right - 1, one every step pixels to the left while they
// stay at or right of plot.left. Returns the number of points written to out.
int PointsCourbe(const CCourbe1D& c, const CRect& plot, double low, double scale, int step,
                 std::vector<POINT>& out);

// X positions of the ticks of the horizontal axis, from plot.right - 1 leftwards.
std::vector<int> GraduationsX(const CRect& plot, int step);

struct Graduation {
    double v;
    int y;
};
// Graduations of the vertical axis from low at plot.bottom upwards while their row is not above
// plot.top; with a zero step only low and high. Graduations closer than a pixel keep one per
// row (the values in between are skipped by whole steps). The list ends as well when the rows
// run below the plot (reversed range), when the value stops growing, or, on a zero scale, past
// high.
std::vector<Graduation> GraduationsY(const CRect& plot, const Plage& plage, double scale,
                                     double step);

// A step below one pixel is one pixel; a negative graduation step is 0.
inline int PasValide(int step) {
    return step < 1 ? 1 : step;
}
inline double DeltaValide(double step) {
    return step > 0.0 ? step : 0.0;
}

} // namespace marvane::controls
