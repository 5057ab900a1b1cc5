// CFourier::ComputeDFT on 32 x 32 and 64 x 64 images, on one core and on every core.
#include "CFourier.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

void BM_ComputeDFT(benchmark::State& state) {
    const unsigned int side = static_cast<unsigned int>(state.range(0));
    const unsigned int threads = static_cast<unsigned int>(state.range(1));
    setenv("MARVANE_DFT_THREADS", std::to_string(threads).c_str(), 1);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(0, 255);
    std::vector<CComplex> image;
    for (unsigned int i = 0; i < side * side; ++i)
        image.emplace_back(d(rng), 0.0f);
    CFourier f(side, side);
    for (auto _ : state) {
        f.ComputeDFT(image.data(), true);
        benchmark::DoNotOptimize(f.GetDFTPtr(0, 0));
    }
    state.counters["threads"] = threads;
    unsetenv("MARVANE_DFT_THREADS");
}

void Args(benchmark::internal::Benchmark* b) {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int side : {32, 64})
        for (int t : {1, all})
            b->Args({side, t});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ComputeDFT)->Apply(Args);

} // namespace

BENCHMARK_MAIN();
