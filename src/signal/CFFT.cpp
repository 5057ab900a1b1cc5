// Radix-2 decimation-in-time FFT.
//
// The arithmetic of every butterfly is fixed: the twiddle factors of a stage come from a
// trigonometric recurrence that restarts at every block from four sines and cosines, and each
// product is formed in double precision and stored into the sample type. Because the recurrence
// yields the same values in every block of a stage, it is evaluated once per stage into a table
// (kept per thread between calls). The butterflies of one stage are independent, and a block
// depends only on the earlier stages of that block, so blocks small enough for the cache are
// taken through all their stages before the larger stages run; every butterfly still sees exactly
// the operands of the plain stage-by-stage order, so results are identical to the bit. Float and
// double samples run vector code (AVX-512 or AVX2, chosen at run time) that computes each lane
// with the scalar operations; this file is compiled without floating-point contraction.
#include "CFFT.h"

#include "signal/fft_paths.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Truncates toward zero and keeps the low 64 bits of the integer (modulo 2^64 for values beyond
// that range); not-a-number and the infinities give 0. Callers keep the low 16 or 32 bits.
inline std::uint64_t TruncWrap(double x) {
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0)
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(x));
    if (std::isnan(x) || std::isinf(x))
        return 0;
    // |x| >= 2^63 is an integer; fmod by 2^32 is exact and keeps the low 32 bits.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(std::fmod(x, 4294967296.0)));
}

// How each sample type is read for the products, stored, added and divided.
struct PolDouble {
    using E = double;
    static E In(E x) { return x; }
    static double R(E x) { return x; }
    static E St(double x) { return x; }
    static E Add(E a, E b) { return a + b; }
    static E Sub(E a, E b) { return a - b; }
    static E Div(E a, unsigned int n) { return a / static_cast<double>(n); }
};

struct PolFloat {
    using E = float;
    static E In(E x) { return x; }
    static double R(E x) { return x; }
    static E St(double x) { return static_cast<float>(x); }
    static E Add(E a, E b) { return a + b; }
    static E Sub(E a, E b) { return a - b; }
    static E Div(E a, unsigned int n) { return a / static_cast<float>(n); }
};

// long double follows the double rules: every stored value is a double held in a long double.
struct PolLongDouble {
    using E = long double;
    static E In(E x) { return static_cast<double>(x); }
    static double R(E x) { return static_cast<double>(x); }
    static E St(double x) { return x; }
    static E Add(E a, E b) { return static_cast<double>(a) + static_cast<double>(b); }
    static E Sub(E a, E b) { return static_cast<double>(a) - static_cast<double>(b); }
    static E Div(E a, unsigned int n) { return static_cast<double>(a) / static_cast<double>(n); }
};

// Integer samples of element type Elem computed in the width and signedness of A: products are
// truncated toward zero and keep their low bits, sums wrap around, every stored value is A's
// value sign- or zero-extended into Elem.
template <class Elem, class A> struct PolInt {
    using E = Elem;
    static E In(E x) { return static_cast<E>(static_cast<A>(x)); }
    static double R(E x) { return static_cast<double>(static_cast<A>(x)); }
    static E St(double x) { return static_cast<E>(static_cast<A>(TruncWrap(x))); }
    static E Add(E a, E b) {
        return static_cast<E>(
            static_cast<A>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b)));
    }
    static E Sub(E a, E b) {
        return static_cast<E>(
            static_cast<A>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)));
    }
    // Division by the sample count, truncating (signed or unsigned as A).
    static E Div(E a, unsigned int n) {
        if constexpr (static_cast<A>(-1) < 0)
            return static_cast<E>(static_cast<A>(static_cast<std::int64_t>(static_cast<A>(a)) /
                                                 static_cast<std::int64_t>(n)));
        else
            return static_cast<E>(static_cast<A>(static_cast<std::uint64_t>(static_cast<A>(a)) /
                                                 static_cast<std::uint64_t>(n)));
    }
};

template <class T> struct PolicyOf;
template <> struct PolicyOf<short> { using P = PolInt<short, std::int16_t>; };
template <> struct PolicyOf<unsigned short> { using P = PolInt<unsigned short, std::uint16_t>; };
template <> struct PolicyOf<int> { using P = PolInt<int, std::int32_t>; };
template <> struct PolicyOf<unsigned int> { using P = PolInt<unsigned int, std::uint32_t>; };
template <> struct PolicyOf<long> { using P = PolInt<long, std::int32_t>; };
template <> struct PolicyOf<unsigned long> { using P = PolInt<unsigned long, std::uint32_t>; };
template <> struct PolicyOf<float> { using P = PolFloat; };
template <> struct PolicyOf<double> { using P = PolDouble; };
template <> struct PolicyOf<long double> { using P = PolLongDouble; };

// The factors of one stage (BlockEnd B) by the trigonometric recurrence, one after the other:
// factor n is what the n-th call gives.
struct Recurrence {
    double w, ar2, ar1, ai2, ai1;
    Recurrence(double numerator, std::size_t blockEnd) {
        const double delta = numerator / static_cast<double>(blockEnd * 2);
        const double sm2 = std::sin(-2 * delta);
        const double sm1 = std::sin(-delta);
        const double cm2 = std::cos(-2 * delta);
        const double cm1 = std::cos(-delta);
        w = 2 * cm1;
        ar2 = cm2;
        ar1 = cm1;
        ai2 = sm2;
        ai1 = sm1;
    }
    void Next(double& wr, double& wi) {
        const double ar0 = w * ar1 - ar2;
        ar2 = ar1;
        ar1 = ar0;
        const double ai0 = w * ai1 - ai2;
        ai2 = ai1;
        ai1 = ai0;
        wr = ar0;
        wi = ai0;
    }
};

double Numerator(bool inverse) {
    return inverse ? -kTwoPi : kTwoPi;
}

// Twiddle tables of every stage, forward or inverse: the factors of BlockEnd = B (BlockSize 2B)
// are entries B ... 2B - 1 (entry 0 is unused), so that the rows of vector loads stay aligned.
// Each thread keeps the stages it has computed.
struct Twiddles {
    std::vector<double> reStore, imStore;
    double* re = nullptr;
    double* im = nullptr;
    std::size_t upTo = 0; // tables cover every BlockEnd < upTo (a power of two, 0 or >= 1)
};

constexpr std::size_t kTableAlign = 64;

double* Aligned(std::vector<double>& v) {
    const auto p = reinterpret_cast<std::uintptr_t>(v.data());
    return v.data() + ((kTableAlign - p % kTableAlign) % kTableAlign) / sizeof(double);
}

// The tables for numSamples, or null when the memory for them cannot be had.
const Twiddles* TablesFor(bool inverse, std::size_t numSamples) {
    thread_local Twiddles tables[2];
    Twiddles& t = tables[inverse ? 1 : 0];
    if (t.upTo >= numSamples)
        return &t;
    std::vector<double> re, im;
    try {
        re.resize(numSamples + kTableAlign / sizeof(double));
        im.resize(numSamples + kTableAlign / sizeof(double));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    double* wr = Aligned(re);
    double* wi = Aligned(im);
    if (t.upTo > 1) {
        std::memcpy(wr, t.re, t.upTo * sizeof(double));
        std::memcpy(wi, t.im, t.upTo * sizeof(double));
    }
    for (std::size_t blockEnd = t.upTo == 0 ? 1 : t.upTo; blockEnd < numSamples; blockEnd <<= 1) {
        Recurrence r(Numerator(inverse), blockEnd);
        for (std::size_t n = 0; n < blockEnd; ++n)
            r.Next(wr[blockEnd + n], wi[blockEnd + n]);
    }
    t.reStore.swap(re);
    t.imStore.swap(im);
    t.re = wr;
    t.im = wi;
    t.upTo = numSamples;
    return &t;
}

template <class P>
__attribute__((always_inline)) inline void
ButterflyBody(typename P::E* __restrict rj, typename P::E* __restrict ij,
              typename P::E* __restrict rk, typename P::E* __restrict ik,
              const double* __restrict wr, const double* __restrict wi, std::size_t b) {
    using E = typename P::E;
    for (std::size_t n = 0; n < b; ++n) {
        const double xr = P::R(rk[n]);
        const double xi = P::R(ik[n]);
        const E tr = P::St(wr[n] * xr - wi[n] * xi);
        const E ti = P::St(wr[n] * xi + wi[n] * xr);
        const E yr = rj[n];
        const E yi = ij[n];
        rk[n] = P::Sub(yr, tr);
        ik[n] = P::Sub(yi, ti);
        rj[n] = P::Add(yr, tr);
        ij[n] = P::Add(yi, ti);
    }
}

// One butterfly on values held in registers.
template <class P>
__attribute__((always_inline)) inline void Butterfly(typename P::E& jr, typename P::E& ji,
                                                     typename P::E& kr, typename P::E& ki,
                                                     double wr, double wi) {
    using E = typename P::E;
    const double xr = P::R(kr), xi = P::R(ki);
    const E tr = P::St(wr * xr - wi * xi);
    const E ti = P::St(wr * xi + wi * xr);
    kr = P::Sub(jr, tr);
    ki = P::Sub(ji, ti);
    jr = P::Add(jr, tr);
    ji = P::Add(ji, ti);
}

// Two stages (BlockEnd B, then 2B) of one block of 4B elements in one pass: elements a, b, c, d
// = n, n + B, n + 2B, n + 3B. The first stage pairs (a, b) and (c, d) with factor n of its
// table; the second pairs (a, c) with factor n and (b, d) with factor n + B of its table. Each
// butterfly sees the same operands as in two separate passes.
template <class P>
__attribute__((always_inline)) inline void TwoStageBody(
    typename P::E* __restrict ar, typename P::E* __restrict ai, typename P::E* __restrict br,
    typename P::E* __restrict bi, typename P::E* __restrict cr, typename P::E* __restrict ci,
    typename P::E* __restrict dr, typename P::E* __restrict di, const double* __restrict w1r,
    const double* __restrict w1i, const double* __restrict w2r, const double* __restrict w2i,
    const double* __restrict w3r, const double* __restrict w3i, std::size_t b) {
    using E = typename P::E;
    for (std::size_t n = 0; n < b; ++n) {
        E xa = ar[n], ya = ai[n], xb = br[n], yb = bi[n];
        E xc = cr[n], yc = ci[n], xd = dr[n], yd = di[n];
        Butterfly<P>(xa, ya, xb, yb, w1r[n], w1i[n]);
        Butterfly<P>(xc, yc, xd, yd, w1r[n], w1i[n]);
        Butterfly<P>(xa, ya, xc, yc, w2r[n], w2i[n]);
        Butterfly<P>(xb, yb, xd, yd, w3r[n], w3i[n]);
        ar[n] = xa;
        ai[n] = ya;
        br[n] = xb;
        bi[n] = yb;
        cr[n] = xc;
        ci[n] = yc;
        dr[n] = xd;
        di[n] = yd;
    }
}

template <class P>
__attribute__((always_inline)) inline void
TwoStageBlocks(typename P::E* re, typename P::E* im, std::size_t start, std::size_t end,
               std::size_t b, const double* w1r, const double* w1i, const double* w2r,
               const double* w2i) {
    for (std::size_t i = start; i < end; i += 4 * b)
        TwoStageBody<P>(re + i, im + i, re + i + b, im + i + b, re + i + 2 * b, im + i + 2 * b,
                        re + i + 3 * b, im + i + 3 * b, w1r, w1i, w2r, w2i, w2r + b, w2i + b, b);
}

// Every block of one stage (or of two stages) within [start, start + size); wr and wi are the
// whole tables. Small blocks get a fixed trip count so that the compiler unrolls and vectorises
// them.
template <class P>
__attribute__((always_inline)) inline void
StageBody(typename P::E* re, typename P::E* im, std::size_t start, std::size_t size, std::size_t b,
          bool two, const double* wr, const double* wi) {
    const std::size_t end = start + size;
    const double* w1r = wr + b;
    const double* w1i = wi + b;
    if (!two) {
        for (std::size_t i = start; i < end; i += 2 * b)
            ButterflyBody<P>(re + i, im + i, re + i + b, im + i + b, w1r, w1i, b);
        return;
    }
    const double* w2r = wr + 2 * b;
    const double* w2i = wi + 2 * b;
    switch (b) {
    case 4:
        TwoStageBlocks<P>(re, im, start, end, 4, w1r, w1i, w2r, w2i);
        break;
    case 8:
        TwoStageBlocks<P>(re, im, start, end, 8, w1r, w1i, w2r, w2i);
        break;
    default:
        TwoStageBlocks<P>(re, im, start, end, b, w1r, w1i, w2r, w2i);
        break;
    }
}

// The scalar butterflies of every type (and of float and double without vector code).
template <class P> struct Butterflies {
    using E = typename P::E;
    static constexpr std::size_t kLeaf = 4096;

    E* re;
    E* im;
    const double* wr;
    const double* wi;

    void kernel(E* r, E* m, std::size_t start, std::size_t size, std::size_t b, bool two,
                const double* fr, const double* fi) {
        StageBody<P>(r, m, start, size, b, two, fr, fi);
    }

    // Runs the stages from BlockSize `first` on of the block [start, start + size), two at a
    // time where it can.
    void Run(std::size_t start, std::size_t size, std::size_t first) {
        if (size <= kLeaf) {
            std::size_t b = first / 2;
            for (; 4 * b <= size; b *= 4)
                kernel(re, im, start, size, b, true, wr, wi);
            if (2 * b <= size)
                kernel(re, im, start, size, b, false, wr, wi);
            return;
        }
        Run(start, size / 2, first);
        Run(start + size / 2, size / 2, first);
        kernel(re, im, start, size, size / 2, false, wr, wi);
    }
};

inline unsigned int Reverse32(unsigned int x) {
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
    x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
    return (x >> 16) | (x << 16);
}

// The bit-reversed copy and the first two stages (BlockSize 2 and 4) in one pass: output
// elements j ... j + 3 come from inputs rev(j) + 0, N/2, N/4, 3N/4.
template <class P>
void CopyAndFirstStages(std::size_t n, unsigned int bits, const typename P::E* ri,
                        const typename P::E* ii, typename P::E* ro, typename P::E* io,
                        const double* wr, const double* wi) {
    using E = typename P::E;
    const unsigned int shift = 32 - bits;
    const std::size_t h = n / 2, q = n / 4;
    const double w1r = wr[1], w1i = wi[1], w2r = wr[2], w2i = wi[2], w3r = wr[3], w3i = wi[3];
    for (std::size_t j = 0; j < n; j += 4) {
        const std::size_t i0 = Reverse32(static_cast<unsigned int>(j)) >> shift;
        E r0 = P::In(ri[i0]), r1 = P::In(ri[i0 + h]), r2 = P::In(ri[i0 + q]),
          r3 = P::In(ri[i0 + h + q]);
        E m0 = E(0), m1 = E(0), m2 = E(0), m3 = E(0);
        if (ii) {
            m0 = P::In(ii[i0]);
            m1 = P::In(ii[i0 + h]);
            m2 = P::In(ii[i0 + q]);
            m3 = P::In(ii[i0 + h + q]);
        }
        Butterfly<P>(r0, m0, r1, m1, w1r, w1i);
        Butterfly<P>(r2, m2, r3, m3, w1r, w1i);
        Butterfly<P>(r0, m0, r2, m2, w2r, w2i);
        Butterfly<P>(r1, m1, r3, m3, w3r, w3i);
        ro[j] = r0;
        ro[j + 1] = r1;
        ro[j + 2] = r2;
        ro[j + 3] = r3;
        io[j] = m0;
        io[j + 1] = m1;
        io[j + 2] = m2;
        io[j + 3] = m3;
    }
}

#if defined(__x86_64__)
// The same vector code for two widths: 8 doubles (AVX-512) and 4 doubles (AVX2).
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512dq,avx512bw,avx2,avx")
namespace lanes8 {
#define MARVANE_FFT_LANES 8
#include "CFFT_vector.inc"
#undef MARVANE_FFT_LANES
} // namespace lanes8
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2,avx")
namespace lanes4 {
#define MARVANE_FFT_LANES 4
#include "CFFT_vector.inc"
#undef MARVANE_FFT_LANES
} // namespace lanes4
#pragma GCC pop_options

int WidestOfProcessor() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw"))
        return static_cast<int>(marvane_fft::VectorPath::Avx512);
    if (__builtin_cpu_supports("avx2"))
        return static_cast<int>(marvane_fft::VectorPath::Avx2);
    return static_cast<int>(marvane_fft::VectorPath::Scalar);
}
#else
int WidestOfProcessor() {
    return static_cast<int>(marvane_fft::VectorPath::Scalar);
}
#endif

std::atomic<int> g_widestAllowed{static_cast<int>(marvane_fft::VectorPath::Avx512)};

int VectorLevel() {
    static const int widest = WidestOfProcessor();
    return std::min(widest, g_widestAllowed.load(std::memory_order_relaxed));
}

// Division by the count; for the floating types a power of two divides exactly as its
// reciprocal multiplies (both round the same exact quotient).
template <class P> void DivideByCount(typename P::E* a, std::size_t n, unsigned int count) {
    if constexpr (std::is_same_v<P, PolDouble>) {
        const double r = 1.0 / static_cast<double>(count);
        for (std::size_t i = 0; i < n; ++i)
            a[i] *= r;
    } else if constexpr (std::is_same_v<P, PolFloat>) {
        const float r = 1.0f / static_cast<float>(count);
        for (std::size_t i = 0; i < n; ++i)
            a[i] *= r;
    } else {
        for (std::size_t i = 0; i < n; ++i)
            a[i] = P::Div(a[i], count);
    }
}

template <class P>
void Transform(unsigned int numSamples, unsigned int bits, bool inverse, const void* realIn,
               const void* imagIn, void* realOut, void* imagOut) {
    using E = typename P::E;
    const E* ri = static_cast<const E*>(realIn);
    const E* ii = static_cast<const E*>(imagIn);
    E* ro = static_cast<E*>(realOut);
    E* io = static_cast<E*>(imagOut);
    const std::size_t n = numSamples;

    const Twiddles* t = TablesFor(inverse, n);
    const bool overlap = ro < io + n && io < ro + n;
    if (overlap || !t) {
        // Aliased outputs, or no memory for the tables: the plain order, element by element,
        // without the vector kernel; without tables each block takes its factors from the
        // recurrence that fills them, so the results are the same.
        const unsigned int shift = 32 - bits;
        for (std::size_t j = 0; j < n; ++j) {
            const unsigned int i = Reverse32(static_cast<unsigned int>(j)) >> shift;
            ro[j] = P::In(ri[i]);
            io[j] = ii ? P::In(ii[i]) : E(0);
        }
        for (std::size_t blockEnd = 1; blockEnd < n; blockEnd <<= 1)
            for (std::size_t i = 0; i < n; i += 2 * blockEnd) {
                Recurrence factors(Numerator(inverse), blockEnd);
                for (std::size_t m = 0; m < blockEnd; ++m) {
                    const std::size_t j = i + m, k = j + blockEnd;
                    double wr, wi;
                    if (t) {
                        wr = t->re[blockEnd + m];
                        wi = t->im[blockEnd + m];
                    } else {
                        factors.Next(wr, wi);
                    }
                    const E tr = P::St(wr * P::R(ro[k]) - wi * P::R(io[k]));
                    const E ti = P::St(wr * P::R(io[k]) + wi * P::R(ro[k]));
                    ro[k] = P::Sub(ro[j], tr);
                    io[k] = P::Sub(io[j], ti);
                    ro[j] = P::Add(ro[j], tr);
                    io[j] = P::Add(io[j], ti);
                }
            }
    } else if (n == 2) {
        E r0 = P::In(ri[0]), r1 = P::In(ri[1]);
        E m0 = ii ? P::In(ii[0]) : E(0), m1 = ii ? P::In(ii[1]) : E(0);
        Butterfly<P>(r0, m0, r1, m1, t->re[1], t->im[1]);
        ro[0] = r0;
        ro[1] = r1;
        io[0] = m0;
        io[1] = m1;
    } else {
#if defined(__x86_64__)
        if constexpr (std::is_same_v<P, PolDouble> || std::is_same_v<P, PolFloat>) {
            const int level = VectorLevel();
            if (level >= static_cast<int>(marvane_fft::VectorPath::Avx512) && n >= 64) {
                lanes8::Transform<E>(n, bits, inverse, ri, ii, ro, io, t->re, t->im);
                return;
            }
            if (level >= static_cast<int>(marvane_fft::VectorPath::Avx2) && n >= 16) {
                lanes4::Transform<E>(n, bits, inverse, ri, ii, ro, io, t->re, t->im);
                return;
            }
        }
#endif
        CopyAndFirstStages<P>(n, bits, ri, ii, ro, io, t->re, t->im);
        Butterflies<P>{ro, io, t->re, t->im}.Run(0, n, 8);
    }

    if (inverse) {
        DivideByCount<P>(ro, n, numSamples);
        DivideByCount<P>(io, n, numSamples);
    }
}

} // namespace

namespace marvane_fft {

void LimitVectorPath(VectorPath widest) {
    g_widestAllowed.store(static_cast<int>(widest), std::memory_order_relaxed);
}

VectorPath CurrentVectorPath() {
    return static_cast<VectorPath>(VectorLevel());
}

} // namespace marvane_fft

template <class T>
void CFFT<T>::fft(unsigned int NumSamples, int InverseTransform, void* RealIn, void* ImagIn,
                  void* RealOut, void* ImagOut) {
    if (!IsPowerOfTwo(NumSamples)) {
        std::fprintf(stderr, "Erreur dans fft():  NumSamples=%u n'est pas une puissance de deux\n",
                     NumSamples);
        std::exit(1);
    }
    CheckPointer(RealIn, "RealIn");
    CheckPointer(RealOut, "RealOut");
    CheckPointer(ImagOut, "ImagOut");
    const unsigned int bits = NumberOfBitsNeeded(NumSamples);
    Transform<typename PolicyOf<T>::P>(NumSamples, bits, InverseTransform != 0, RealIn, ImagIn,
                                       RealOut, ImagOut);
}

template <class T> int CFFT<T>::IsPowerOfTwo(unsigned int nX) {
    if (nX < 2)
        return 0;
    return (nX & (nX - 1)) == 0 ? 1 : 0;
}

template <class T> unsigned int CFFT<T>::NumberOfBitsNeeded(unsigned int PowerOfTwo) {
    if (PowerOfTwo < 2) {
        std::fprintf(stderr,
                     ">>> Erreur dans fftmisc.c: argument %d de NumberOfBitsNeeded est trop "
                     "petit.\n",
                     static_cast<int>(PowerOfTwo));
        std::exit(1);
    }
    unsigned int i = 0;
    while ((PowerOfTwo & (1u << i)) == 0)
        ++i;
    return i;
}

template <class T> unsigned int CFFT<T>::ReverseBits(unsigned int nIndex, unsigned int NumBits) {
    unsigned int rev = 0;
    for (unsigned int i = 0; i < NumBits && i < 32; ++i) {
        rev = (rev << 1) | (nIndex & 1);
        nIndex >>= 1;
    }
    return rev;
}

template <class T> void CFFT<T>::CheckPointer(void* p, const char* name) {
    if (p == nullptr) {
        std::fprintf(stderr, "Erreur dans fft_float():  %s == NULL\n", name);
        std::exit(1);
    }
}

template class CFFT<short>;
template class CFFT<unsigned short>;
template class CFFT<int>;
template class CFFT<unsigned int>;
template class CFFT<long>;
template class CFFT<unsigned long>;
template class CFFT<float>;
template class CFFT<double>;
template class CFFT<long double>;
