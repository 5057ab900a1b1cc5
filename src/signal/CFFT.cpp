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

// Twiddle tables of every stage, forward or inverse: the factors of BlockEnd = B (BlockSize 2B)
// are entries B - 1 ... 2B - 2. Each thread keeps the stages it has computed.
struct Twiddles {
    std::vector<double> re, im;
    std::size_t upTo = 0; // tables cover every BlockEnd < upTo (a power of two, 0 or >= 1)
};

const Twiddles& TablesFor(bool inverse, std::size_t numSamples) {
    thread_local Twiddles tables[2];
    Twiddles& t = tables[inverse ? 1 : 0];
    if (t.upTo >= numSamples)
        return t;
    t.re.resize(numSamples - 1);
    t.im.resize(numSamples - 1);
    const double numerator = inverse ? -kTwoPi : kTwoPi;
    std::size_t blockEnd = t.upTo == 0 ? 1 : t.upTo;
    for (; blockEnd < numSamples; blockEnd <<= 1) {
        const double delta = numerator / static_cast<double>(blockEnd * 2);
        const double sm2 = std::sin(-2 * delta);
        const double sm1 = std::sin(-delta);
        const double cm2 = std::cos(-2 * delta);
        const double cm1 = std::cos(-delta);
        const double w = 2 * cm1;
        double ar2 = cm2, ar1 = cm1, ai2 = sm2, ai1 = sm1;
        double* wr = t.re.data() + (blockEnd - 1);
        double* wi = t.im.data() + (blockEnd - 1);
        for (std::size_t n = 0; n < blockEnd; ++n) {
            const double ar0 = w * ar1 - ar2;
            ar2 = ar1;
            ar1 = ar0;
            const double ai0 = w * ai1 - ai2;
            ai2 = ai1;
            ai1 = ai0;
            wr[n] = ar0;
            wi[n] = ai0;
        }
    }
    t.upTo = numSamples;
    return t;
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

// Wide kernels for the floating types; the vector forms run the same IEEE operations (no fused
// multiply-add), so they give the same values as the scalar ones.
template <class E>
using Kernel = void (*)(E*, E*, E*, E*, const double*, const double*, std::size_t);

template <class P>
void KernelBase(typename P::E* rj, typename P::E* ij, typename P::E* rk, typename P::E* ik,
                const double* wr, const double* wi, std::size_t b) {
    ButterflyBody<P>(rj, ij, rk, ik, wr, wi, b);
}

#if defined(__x86_64__) && !defined(__AVX2__)
template <class P>
__attribute__((target("avx2"))) void KernelAvx2(typename P::E* rj, typename P::E* ij,
                                                typename P::E* rk, typename P::E* ik,
                                                const double* wr, const double* wi, std::size_t b) {
    ButterflyBody<P>(rj, ij, rk, ik, wr, wi, b);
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

    void Block(std::size_t start, std::size_t blockEnd) {
        const double* tr = wr + (blockEnd - 1);
        const double* ti = wi + (blockEnd - 1);
        if (blockEnd < 8)
            ButterflyBody<P>(re + start, im + start, re + start + blockEnd, im + start + blockEnd,
                             tr, ti, blockEnd);
        else
            kernel(re + start, im + start, re + start + blockEnd, im + start + blockEnd, tr, ti,
                   blockEnd);
    }

    // Runs every stage of the block [start, start + size).
    void Run(std::size_t start, std::size_t size) {
        if (size <= kLeaf) {
            for (std::size_t blockSize = 2; blockSize <= size; blockSize <<= 1)
                for (std::size_t i = start; i < start + size; i += blockSize)
                    Block(i, blockSize / 2);
            return;
        }
        Run(start, size / 2);
        Run(start + size / 2, size / 2);
        Block(start, size / 2);
    }
};

inline unsigned int Reverse32(unsigned int x) {
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
    x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
    return (x >> 16) | (x << 16);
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

    // Copy in bit-reversed order (each output element written once).
    const unsigned int shift = 32 - bits;
    for (std::size_t j = 0; j < n; ++j) {
        const unsigned int i = Reverse32(static_cast<unsigned int>(j)) >> shift;
        ro[j] = P::In(ri[i]);
        io[j] = ii ? P::In(ii[i]) : E(0);
    }

    const Twiddles& t = TablesFor(inverse, n);
    static const Kernel<E> kernel = PickKernel<P>();
    const bool overlap = ro < io + n && io < ro + n;
    if (overlap) {
        // Aliased outputs: the plain order, element by element, without the vector kernel.
        for (std::size_t blockEnd = 1; blockEnd < n; blockEnd <<= 1)
            for (std::size_t i = 0; i < n; i += 2 * blockEnd)
                for (std::size_t m = 0; m < blockEnd; ++m) {
                    const std::size_t j = i + m, k = j + blockEnd;
                    const double wr = t.re[blockEnd - 1 + m], wi = t.im[blockEnd - 1 + m];
                    const E tr = P::St(wr * P::R(ro[k]) - wi * P::R(io[k]));
                    const E ti = P::St(wr * P::R(io[k]) + wi * P::R(ro[k]));
                    ro[k] = P::Sub(ro[j], tr);
                    io[k] = P::Sub(io[j], ti);
                    ro[j] = P::Add(ro[j], tr);
                    io[j] = P::Add(io[j], ti);
                }
    } else {
        Butterflies<P> b{ro, io, t.re.data(), t.im.data(), kernel};
        b.Run(0, n);
    }

    if (inverse)
        for (std::size_t i = 0; i < n; ++i) {
            ro[i] = P::Div(ro[i], numSamples);
            io[i] = P::Div(io[i], numSamples);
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
