// CFFT<double> and CFFT<float>, forward and inverse, against FFTW (estimated plans, out of place)
// and a textbook radix-2 transform, at every power of two from 2^6 to 2^22 samples (the textbook
// one at 2^10, 2^14, 2^18 and 2^20).
#include "CFFT.h"
#include "ratios.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

// A fixed seed gives the same samples on every run. Values are drawn as double and then converted,
// so the float and double benchmarks get the same signal up to rounding.
template <class T> std::vector<T> Random(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1, 1);
    std::vector<T> v(n);
    for (T& x : v)
        x = static_cast<T>(d(rng));
    return v;
}

// Real and imaginary parts live in separate arrays, with separate outputs, so every iteration
// transforms the same unchanged input.
template <class T> void BM_CFFT(benchmark::State& state, int inverse) {
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    std::vector<T> re = Random<T>(n, 1), im = Random<T>(n, 2), ro(n), io(n);
    CFFT<T> fft;
    fft.fft(n, inverse, re.data(), im.data(), ro.data(), io.data()); // warm the twiddle tables
    for (auto _ : state) {
        fft.fft(n, inverse, re.data(), im.data(), ro.data(), io.data());
        benchmark::DoNotOptimize(ro.data());
        // Makes the compiler treat the results in memory as observed, so it cannot drop the stores
        // of an iteration whose output nobody reads.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_FFTW_double(benchmark::State& state, int inverse) {
    const int n = static_cast<int>(state.range(0));
    // FFTW's allocator gives the alignment its vector code wants; such memory must go back through
    // fftw_free, not free or delete.
    fftw_complex* in = fftw_alloc_complex(n);
    fftw_complex* out = fftw_alloc_complex(n);
    // The plan is tied to these two arrays, and making it is not timed. FFTW leaves its backward
    // transform unscaled, so the inverse figure includes no division by n.
    fftw_plan p =
        fftw_plan_dft_1d(n, in, out, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
    std::vector<double> r = Random<double>(n, 1), i = Random<double>(n, 2);
    for (int k = 0; k < n; ++k) {
        in[k][0] = r[k];
        in[k][1] = i[k];
    }
    for (auto _ : state) {
        fftw_execute(p);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftw_destroy_plan(p);
    fftw_free(in);
    fftw_free(out);
}

// The same steps as the double version, through FFTW's separate single-precision interface; fftw_
// and fftwf_ plans and buffers cannot be mixed.
void BM_FFTW_float(benchmark::State& state, int inverse) {
    const int n = static_cast<int>(state.range(0));
    fftwf_complex* in = fftwf_alloc_complex(n);
    fftwf_complex* out = fftwf_alloc_complex(n);
    fftwf_plan p =
        fftwf_plan_dft_1d(n, in, out, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
    std::vector<float> r = Random<float>(n, 1), i = Random<float>(n, 2);
    for (int k = 0; k < n; ++k) {
        in[k][0] = r[k];
        in[k][1] = i[k];
    }
    for (auto _ : state) {
        fftwf_execute(p);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftwf_destroy_plan(p);
    fftwf_free(in);
    fftwf_free(out);
}

// Textbook iterative radix-2: bit-reversed copy, then each stage walks its twiddle by repeated
// complex multiplication.
template <class T>
void NaiveRadix2(const std::vector<std::complex<T>>& in, std::vector<std::complex<T>>& out,
                 bool inverse) {
    // n must be a power of two and out must already hold n elements. bits becomes log2(n), for
    // example 10 for 1024; for other sizes the reversed index could fall outside out.
    const std::size_t n = in.size();
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < n)
        ++bits;
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t r = 0;
        // Mirrors the index over its low bits: with n = 8, i = 3 (011) gives r = 6 (110). This
        // order lets the stages below work in place on out.
        for (unsigned b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        out[r] = in[i];
    }
    // The forward transform turns by a positive angle here and the inverse by a negative one; the
    // amount of work is the same for both.
    const T sign = inverse ? -1 : 1;
    // Each stage joins pairs of finished transforms of length m / 2 into one of length m. For n =
    // 1024 that is ten stages of 512 butterflies each.
    for (std::size_t m = 2; m <= n; m <<= 1) {
        const std::complex<T> wm = std::polar<T>(1, sign * T(2 * M_PI) / static_cast<T>(m));
        for (std::size_t k = 0; k < n; k += m) {
            std::complex<T> w = 1;
            for (std::size_t j = 0; j < m / 2; ++j) {
                // Both old values have to be read before either is overwritten, since the sum and
                // the difference go back into the same two places.
                const std::complex<T> t = w * out[k + j + m / 2];
                const std::complex<T> u = out[k + j];
                out[k + j] = u + t;
                out[k + j + m / 2] = u - t;
                w *= wm;
            }
        }
    }
    // The division makes a forward transform followed by an inverse return the original samples,
    // up to rounding.
    if (inverse)
        for (auto& x : out)
            x /= static_cast<T>(n);
}

template <class T> void BM_Naive(benchmark::State& state, int inverse) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<T> r = Random<T>(n, 1), i = Random<T>(n, 2);
    std::vector<std::complex<T>> in(n), out(n);
    for (std::size_t k = 0; k < n; ++k)
        in[k] = {r[k], i[k]};
    for (auto _ : state) {
        NaiveRadix2(in, out, inverse != 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// These plain wrappers give each precision its own name for BENCHMARK_CAPTURE, which builds
// "BM_CFFT_double/forward/1024" from the function, the case and the size. The prefixes in main
// depend on these names.
void BM_CFFT_double(benchmark::State& s, int inverse) {
    BM_CFFT<double>(s, inverse);
}
void BM_CFFT_float(benchmark::State& s, int inverse) {
    BM_CFFT<float>(s, inverse);
}
void BM_Naive_double(benchmark::State& s, int inverse) {
    BM_Naive<double>(s, inverse);
}
void BM_Naive_float(benchmark::State& s, int inverse) {
    BM_Naive<float>(s, inverse);
}

// With repetitions, the fastest one too: on a machine shared with other work it is the steadiest
// figure.
double Fastest(const std::vector<double>& v) {
    // v must not be empty, since the result of min_element is dereferenced.
    return *std::min_element(v.begin(), v.end());
}

// Seventeen sizes, from 64 to 4194304 samples. The statistic has to be called "min", the name the
// reporter looks for when it collects aggregates.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int log2 = 6; log2 <= 22; ++log2)
        b->Arg(1 << log2);
    b->Unit(benchmark::kMicrosecond);
    b->ComputeStatistics("min", Fastest);
}

void NaiveSizes(benchmark::internal::Benchmark* b) {
    for (int log2 : {10, 14, 18, 20})
        b->Arg(1 << log2);
    b->Unit(benchmark::kMicrosecond);
}

// The last macro argument is passed on as inverse. CFFT and FFTW share Sizes, so each size of one
// has a counterpart in the other.
BENCHMARK_CAPTURE(BM_CFFT_double, forward, 0)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_FFTW_double, forward, 0)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Naive_double, forward, 0)->Apply(NaiveSizes);
BENCHMARK_CAPTURE(BM_CFFT_double, inverse, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_FFTW_double, inverse, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Naive_double, inverse, 1)->Apply(NaiveSizes);
BENCHMARK_CAPTURE(BM_CFFT_float, forward, 0)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_FFTW_float, forward, 0)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Naive_float, forward, 0)->Apply(NaiveSizes);
BENCHMARK_CAPTURE(BM_CFFT_float, inverse, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_FFTW_float, inverse, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Naive_float, inverse, 1)->Apply(NaiveSizes);

} // namespace

// Removing "BM_CFFT_double/forward" from a run's name leaves a suffix such as "/1024", which is
// then looked up behind the FFTW prefix. The textbook transform is in no pair, so only its table
// rows appear.
int main(int argc, char** argv) {
    return bench_ratios::Main(argc, argv,
                              {{"BM_CFFT_double/forward", "BM_FFTW_double/forward"},
                               {"BM_CFFT_double/inverse", "BM_FFTW_double/inverse"},
                               {"BM_CFFT_float/forward", "BM_FFTW_float/forward"},
                               {"BM_CFFT_float/inverse", "BM_FFTW_float/inverse"}});
}
