// CFourier::ComputeDFT on 32 x 32 and 64 x 64 images, on one core and on every core; the rate
// of the all-core run over the one-core run is the speed-up (its target: 0.8 x the cores).
#include "CFourier.h"
#include "ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

unsigned int Cores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void Run(benchmark::State& state, unsigned int threads) {
    const unsigned int side = static_cast<unsigned int>(state.range(0));
    setenv("MARVANE_DFT_THREADS", std::to_string(threads).c_str(), 1);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(0, 255);
    std::vector<CComplex> image;
    for (unsigned int i = 0; i < side * side; ++i)
        image.emplace_back(d(rng), 0.0f);
    CFourier f(side, side);
    f.ComputeDFT(image.data(), true); // starts the pool outside the timing
    for (auto _ : state) {
        f.ComputeDFT(image.data(), true);
        benchmark::DoNotOptimize(f.GetDFTPtr(0, 0));
    }
    state.counters["threads"] = threads;
    unsetenv("MARVANE_DFT_THREADS");
}

void BM_DftOneCore(benchmark::State& state) {
    Run(state, 1);
}

void BM_DftAllCores(benchmark::State& state) {
    Run(state, Cores());
}

void Sides(benchmark::internal::Benchmark* b) {
    b->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_DftOneCore)->Apply(Sides);
BENCHMARK(BM_DftAllCores)->Apply(Sides);

} // namespace

int main(int argc, char** argv) {
    std::printf("cores: %u (speed-up target %.1f)\n", Cores(), 0.8 * Cores());
    return bench_ratios::Main(argc, argv, {{"BM_DftAllCores", "BM_DftOneCore"}});
}
