// MulDiv: a * b / c with a 64-bit intermediate, rounded half away from zero.
#include "win32/kernel.h"

#include <cstdint>
#include <limits>

extern "C" int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0)
        return -1;
    int64_t p = int64_t(nNumber) * nNumerator;
    int64_t d = nDenominator;
    if (d < 0) {
        p = -p;
        d = -d;
    }
    int64_t q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
    if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(q);
}
