// Radix-2 decimation-in-time FFT.
//
// The arithmetic of every butterfly is fixed: the twiddle factors of a stage come from a
// trigonometric recurrence that restarts at every block from four sines and cosines, and each
// product is formed in double precision and stored into the sample type. Because the recurrence
// yields the same values in every block of a stage, it is evaluated once per stage into a table
// (kept per thread between calls). The butterflies of one stage are independent, and a block
// depends only on the earlier stages of that block, so blocks small enough for the cache are
// taken through all their stages before the larger stages run; every butterfly still sees exactly
// the operands of the plain stage-by-stage order, so results are identical to the bit.
#include "CFFT.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <type_traits>
#include <new>
#include <vector>

#if defined(__FMA__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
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
// are entries B - 1 ... 2B - 2. Each thread keeps the stages it has computed.
struct Twiddles {
    std::vector<double> re, im;
    std::size_t upTo = 0; // tables cover every BlockEnd < upTo (a power of two, 0 or >= 1)
};

// The tables for numSamples, or null when the memory for them cannot be had.
const Twiddles* TablesFor(bool inverse, std::size_t numSamples) {
    thread_local Twiddles tables[2];
    Twiddles& t = tables[inverse ? 1 : 0];
    if (t.upTo >= numSamples)
        return &t;
    try {
        t.re.resize(numSamples - 1);
        t.im.resize(numSamples - 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::size_t blockEnd = t.upTo == 0 ? 1 : t.upTo;
    for (; blockEnd < numSamples; blockEnd <<= 1) {
        Recurrence r(Numerator(inverse), blockEnd);
        double* wr = t.re.data() + (blockEnd - 1);
        double* wi = t.im.data() + (blockEnd - 1);
        for (std::size_t n = 0; n < blockEnd; ++n)
            r.Next(wr[n], wi[n]);
    }
    t.upTo = numSamples;
    return &t;
}

// One block's butterflies: j = n, k = n + B for n < B.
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
    const double* w1r = wr + (b - 1);
    const double* w1i = wi + (b - 1);
    if (!two) {
        for (std::size_t i = start; i < end; i += 2 * b)
            ButterflyBody<P>(re + i, im + i, re + i + b, im + i + b, w1r, w1i, b);
        return;
    }
    const double* w2r = wr + (2 * b - 1);
    const double* w2i = wi + (2 * b - 1);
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

// Wide kernels for the floating types; the vector forms run the same IEEE operations (no fused
// multiply-add), so they give the same values as the scalar ones.
template <class E>
using Kernel = void (*)(E*, E*, std::size_t, std::size_t, std::size_t, bool, const double*,
                        const double*);

template <class P>
void KernelBase(typename P::E* re, typename P::E* im, std::size_t start, std::size_t size,
                std::size_t b, bool two, const double* wr, const double* wi) {
    StageBody<P>(re, im, start, size, b, two, wr, wi);
}

#if defined(__x86_64__) && !defined(__AVX2__)
template <class P>
__attribute__((target("avx2"))) void KernelAvx2(typename P::E* re, typename P::E* im,
                                                std::size_t start, std::size_t size, std::size_t b,
                                                bool two, const double* wr, const double* wi) {
    StageBody<P>(re, im, start, size, b, two, wr, wi);
}
#endif

template <class P> Kernel<typename P::E> PickKernel() {
#if defined(__x86_64__) && !defined(__AVX2__)
    if constexpr (std::is_same_v<P, PolDouble> || std::is_same_v<P, PolFloat>) {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            return &KernelAvx2<P>;
    }
#endif
    return &KernelBase<P>;
}

template <class P> struct Butterflies {
    using E = typename P::E;
    static constexpr std::size_t kLeaf = 4096;

    E* re;
    E* im;
    const double* wr;
    const double* wi;
    Kernel<E> kernel;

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
    const double w1r = wr[0], w1i = wi[0], w2r = wr[1], w2i = wi[1], w3r = wr[2], w3i = wi[2];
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
// The bit-reversed copy and the first four stages with vectors of four elements: quads Q0 ... Q3
// hold elements j ... j + 15, four at a time. Stage 1 pairs lanes (0, 1) and (2, 3) of a quad,
// stage 2 lanes (0, 2) and (1, 3), stage 3 pairs Q0 with Q1 and Q2 with Q3 lane by lane, stage 4
// Q0 with Q2 and Q1 with Q3. Each lane computes exactly the scalar butterfly.
#define MARVANE_AVX2 __attribute__((target("avx2"), always_inline)) inline

MARVANE_AVX2 void BflyD(__m256d jr, __m256d ji, __m256d kr, __m256d ki, __m256d wr, __m256d wi,
                        __m256d& sr, __m256d& si, __m256d& dr, __m256d& di) {
    const __m256d tr = _mm256_sub_pd(_mm256_mul_pd(wr, kr), _mm256_mul_pd(wi, ki));
    const __m256d ti = _mm256_add_pd(_mm256_mul_pd(wr, ki), _mm256_mul_pd(wi, kr));
    sr = _mm256_add_pd(jr, tr);
    si = _mm256_add_pd(ji, ti);
    dr = _mm256_sub_pd(jr, tr);
    di = _mm256_sub_pd(ji, ti);
}

__attribute__((target("avx2"))) void FirstStagesAvx2(std::size_t n, unsigned int bits,
                                                     const double* ri, const double* ii, double* ro,
                                                     double* io, const double* wr,
                                                     const double* wi) {
    const unsigned int shift = 32 - bits;
    const std::size_t h = n / 2, q = n / 4, off[4] = {0, n / 8, n / 16, n / 16 + n / 8};
    const __m256d w1r = _mm256_set1_pd(wr[0]), w1i = _mm256_set1_pd(wi[0]);
    const __m256d w2r = _mm256_setr_pd(wr[1], wr[2], wr[1], wr[2]);
    const __m256d w2i = _mm256_setr_pd(wi[1], wi[2], wi[1], wi[2]);
    const __m256d w3r = _mm256_loadu_pd(wr + 3), w3i = _mm256_loadu_pd(wi + 3);
    const __m256d w4r[2] = {_mm256_loadu_pd(wr + 7), _mm256_loadu_pd(wr + 11)};
    const __m256d w4i[2] = {_mm256_loadu_pd(wi + 7), _mm256_loadu_pd(wi + 11)};
    for (std::size_t j = 0; j < n; j += 16) {
        const std::size_t a = Reverse32(static_cast<unsigned int>(j)) >> shift;
        __m256d r[4], m[4], sr, si, dr, di;
        for (int k = 0; k < 4; ++k) {
            const std::size_t b = a + off[k];
            r[k] = _mm256_setr_pd(ri[b], ri[b + h], ri[b + q], ri[b + h + q]);
            m[k] = ii ? _mm256_setr_pd(ii[b], ii[b + h], ii[b + q], ii[b + h + q])
                      : _mm256_setzero_pd();
        }
        // Stages 1 and 2 on two quads at once: every lane holds a distinct butterfly.
        for (int k = 0; k < 4; k += 2) {
            BflyD(_mm256_unpacklo_pd(r[k], r[k + 1]), _mm256_unpacklo_pd(m[k], m[k + 1]),
                  _mm256_unpackhi_pd(r[k], r[k + 1]), _mm256_unpackhi_pd(m[k], m[k + 1]), w1r, w1i,
                  sr, si, dr, di);
            r[k] = _mm256_unpacklo_pd(sr, dr);
            r[k + 1] = _mm256_unpackhi_pd(sr, dr);
            m[k] = _mm256_unpacklo_pd(si, di);
            m[k + 1] = _mm256_unpackhi_pd(si, di);
            BflyD(_mm256_permute2f128_pd(r[k], r[k + 1], 0x20),
                  _mm256_permute2f128_pd(m[k], m[k + 1], 0x20),
                  _mm256_permute2f128_pd(r[k], r[k + 1], 0x31),
                  _mm256_permute2f128_pd(m[k], m[k + 1], 0x31), w2r, w2i, sr, si, dr, di);
            r[k] = _mm256_permute2f128_pd(sr, dr, 0x20);
            r[k + 1] = _mm256_permute2f128_pd(sr, dr, 0x31);
            m[k] = _mm256_permute2f128_pd(si, di, 0x20);
            m[k + 1] = _mm256_permute2f128_pd(si, di, 0x31);
        }
        for (int k = 0; k < 4; k += 2)
            BflyD(r[k], m[k], r[k + 1], m[k + 1], w3r, w3i, r[k], m[k], r[k + 1], m[k + 1]);
        for (int k = 0; k < 2; ++k)
            BflyD(r[k], m[k], r[k + 2], m[k + 2], w4r[k], w4i[k], r[k], m[k], r[k + 2], m[k + 2]);
        for (int k = 0; k < 4; ++k) {
            _mm256_storeu_pd(ro + j + 4 * k, r[k]);
            _mm256_storeu_pd(io + j + 4 * k, m[k]);
        }
    }
}

// Float samples: the products in double, each rounded to float before the float sums.
MARVANE_AVX2 void BflyF(__m128 jr, __m128 ji, __m128 kr, __m128 ki, __m256d wr, __m256d wi,
                        __m128& sr, __m128& si, __m128& dr, __m128& di) {
    const __m256d xr = _mm256_cvtps_pd(kr), xi = _mm256_cvtps_pd(ki);
    const __m128 tr = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(wr, xr), _mm256_mul_pd(wi, xi)));
    const __m128 ti = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(wr, xi), _mm256_mul_pd(wi, xr)));
    sr = _mm_add_ps(jr, tr);
    si = _mm_add_ps(ji, ti);
    dr = _mm_sub_ps(jr, tr);
    di = _mm_sub_ps(ji, ti);
}

struct TwiddlesF4 {
    __m256d w1r, w1i, w2r, w2i, w3r, w3i, w4r[2], w4i[2];
};

// Stages 1 to 4 of sixteen elements held as four quads.
MARVANE_AVX2 void FourStagesF(__m128* r, __m128* m, const TwiddlesF4& w) {
    __m128 sr, si, dr, di;
    // Stages 1 and 2 on two quads at once: every lane holds a distinct butterfly.
    for (int k = 0; k < 4; k += 2) {
        BflyF(_mm_shuffle_ps(r[k], r[k + 1], _MM_SHUFFLE(2, 0, 2, 0)),
              _mm_shuffle_ps(m[k], m[k + 1], _MM_SHUFFLE(2, 0, 2, 0)),
              _mm_shuffle_ps(r[k], r[k + 1], _MM_SHUFFLE(3, 1, 3, 1)),
              _mm_shuffle_ps(m[k], m[k + 1], _MM_SHUFFLE(3, 1, 3, 1)), w.w1r, w.w1i, sr, si, dr,
              di);
        r[k] = _mm_unpacklo_ps(sr, dr);
        r[k + 1] = _mm_unpackhi_ps(sr, dr);
        m[k] = _mm_unpacklo_ps(si, di);
        m[k + 1] = _mm_unpackhi_ps(si, di);
        BflyF(_mm_movelh_ps(r[k], r[k + 1]), _mm_movelh_ps(m[k], m[k + 1]),
              _mm_shuffle_ps(r[k], r[k + 1], _MM_SHUFFLE(3, 2, 3, 2)),
              _mm_shuffle_ps(m[k], m[k + 1], _MM_SHUFFLE(3, 2, 3, 2)), w.w2r, w.w2i, sr, si, dr,
              di);
        r[k] = _mm_shuffle_ps(sr, dr, _MM_SHUFFLE(1, 0, 1, 0));
        r[k + 1] = _mm_shuffle_ps(sr, dr, _MM_SHUFFLE(3, 2, 3, 2));
        m[k] = _mm_shuffle_ps(si, di, _MM_SHUFFLE(1, 0, 1, 0));
        m[k + 1] = _mm_shuffle_ps(si, di, _MM_SHUFFLE(3, 2, 3, 2));
    }
    for (int k = 0; k < 4; k += 2)
        BflyF(r[k], m[k], r[k + 1], m[k + 1], w.w3r, w.w3i, r[k], m[k], r[k + 1], m[k + 1]);
    for (int k = 0; k < 2; ++k)
        BflyF(r[k], m[k], r[k + 2], m[k + 2], w.w4r[k], w.w4i[k], r[k], m[k], r[k + 2], m[k + 2]);
}

// Loads for four consecutive bit-reversed bases a0 ... a0 + 3 at once: the element at offset o
// of base a0 + l is lane l of the vector at a0 + o; a 4 x 4 transpose gives each base its quads.
MARVANE_AVX2 void LoadQuads4(const float* src, std::size_t a0, const std::size_t* off,
                             const std::size_t* lane, __m128 (*out)[4]) {
    for (int k = 0; k < 4; ++k) {
        __m128 v0 = _mm_loadu_ps(src + a0 + off[k] + lane[0]);
        __m128 v1 = _mm_loadu_ps(src + a0 + off[k] + lane[1]);
        __m128 v2 = _mm_loadu_ps(src + a0 + off[k] + lane[2]);
        __m128 v3 = _mm_loadu_ps(src + a0 + off[k] + lane[3]);
        _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
        out[0][k] = v0;
        out[1][k] = v1;
        out[2][k] = v2;
        out[3][k] = v3;
    }
}

__attribute__((target("avx2"))) void FirstStagesAvx2(std::size_t n, unsigned int bits,
                                                     const float* ri, const float* ii, float* ro,
                                                     float* io, const double* wr,
                                                     const double* wi) {
    const unsigned int shift = 32 - bits;
    const std::size_t h = n / 2, q = n / 4, off[4] = {0, n / 8, n / 16, n / 16 + n / 8};
    const std::size_t lane[4] = {0, h, q, h + q};
    TwiddlesF4 w;
    w.w1r = _mm256_set1_pd(wr[0]);
    w.w1i = _mm256_set1_pd(wi[0]);
    w.w2r = _mm256_setr_pd(wr[1], wr[2], wr[1], wr[2]);
    w.w2i = _mm256_setr_pd(wi[1], wi[2], wi[1], wi[2]);
    w.w3r = _mm256_loadu_pd(wr + 3);
    w.w3i = _mm256_loadu_pd(wi + 3);
    w.w4r[0] = _mm256_loadu_pd(wr + 7);
    w.w4r[1] = _mm256_loadu_pd(wr + 11);
    w.w4i[0] = _mm256_loadu_pd(wi + 7);
    w.w4i[1] = _mm256_loadu_pd(wi + 11);
    if (n >= 64) {
        // Bases a0 ... a0 + 3 (a0 a multiple of 4 below N/16) write outputs rev(a0 + l).
        for (std::size_t a0 = 0; a0 < n / 16; a0 += 4) {
            __m128 r[4][4], m[4][4];
            LoadQuads4(ri, a0, off, lane, r);
            if (ii)
                LoadQuads4(ii, a0, off, lane, m);
            else
                for (auto& quad : m)
                    for (__m128& v : quad)
                        v = _mm_setzero_ps();
            for (int l = 0; l < 4; ++l) {
                FourStagesF(r[l], m[l], w);
                const std::size_t j = Reverse32(static_cast<unsigned int>(a0 + l)) >> shift;
                for (int k = 0; k < 4; ++k) {
                    _mm_storeu_ps(ro + j + 4 * k, r[l][k]);
                    _mm_storeu_ps(io + j + 4 * k, m[l][k]);
                }
            }
        }
        return;
    }
    for (std::size_t j = 0; j < n; j += 16) {
        const std::size_t a = Reverse32(static_cast<unsigned int>(j)) >> shift;
        __m128 r[4], m[4];
        for (int k = 0; k < 4; ++k) {
            const std::size_t b = a + off[k];
            r[k] = _mm_setr_ps(ri[b], ri[b + h], ri[b + q], ri[b + h + q]);
            m[k] = ii ? _mm_setr_ps(ii[b], ii[b + h], ii[b + q], ii[b + h + q]) : _mm_setzero_ps();
        }
        FourStagesF(r, m, w);
        for (int k = 0; k < 4; ++k) {
            _mm_storeu_ps(ro + j + 4 * k, r[k]);
            _mm_storeu_ps(io + j + 4 * k, m[k]);
        }
    }
}
#undef MARVANE_AVX2

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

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
    static const Kernel<E> kernel = PickKernel<P>();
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
                        wr = t->re[blockEnd - 1 + m];
                        wi = t->im[blockEnd - 1 + m];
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
        Butterfly<P>(r0, m0, r1, m1, t->re[0], t->im[0]);
        ro[0] = r0;
        ro[1] = r1;
        io[0] = m0;
        io[1] = m1;
    } else {
        Butterflies<P> b{ro, io, t->re.data(), t->im.data(), kernel};
        bool vector = false;
#if defined(__x86_64__)
        if constexpr (std::is_same_v<P, PolDouble> || std::is_same_v<P, PolFloat>) {
            if (HasAvx2() && n >= 16) {
                FirstStagesAvx2(n, bits, ri, ii, ro, io, t->re.data(), t->im.data());
                b.Run(0, n, 32);
                vector = true;
            }
        }
#endif
        if (!vector) {
            CopyAndFirstStages<P>(n, bits, ri, ii, ro, io, t->re.data(), t->im.data());
            b.Run(0, n, 8);
        }
    }

    if (inverse) {
        DivideByCount<P>(ro, n, numSamples);
        DivideByCount<P>(io, n, numSamples);
    }
}

} // namespace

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
