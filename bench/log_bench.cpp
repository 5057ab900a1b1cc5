// Messages per second of CLog::AjouteChaine (options 0 and 0x02), lines per second of
// TraceManager::Trace with and without the date, and fprintf + fflush per line as a baseline.
#include "CLog.h"
#include "TraceManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A temporary folder for the files of one benchmark.
struct Scratch {
    Scratch() {
        std::string templ = (fs::temp_directory_path() / "marvane-bench-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        path = templ;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void BM_fprintf_fflush(benchmark::State& state) {
    Scratch scratch;
    FILE* f = std::fopen((scratch.path / "baseline.txt").c_str(), "a");
    int i = 0;
    for (auto _ : state) {
        std::fprintf(f, "frame %d acquired in %d ms\n", i, i % 40);
        std::fflush(f);
        ++i;
    }
    std::fclose(f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_fprintf_fflush);

void AjouteChaine(benchmark::State& state, unsigned long options) {
    Scratch scratch;
    CLog log((scratch.path / "channel.txt").c_str(), options);
    log.Affecte_szPrefixe("ACQ");
    int i = 0;
    for (auto _ : state) {
        log.AjouteChaine("frame %d acquired in %d ms\n", i, i % 40);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_AjouteChaine_Options0(benchmark::State& state) {
    AjouteChaine(state, 0);
}
void BM_AjouteChaine_Options02(benchmark::State& state) {
    AjouteChaine(state, 0x02);
}
BENCHMARK(BM_AjouteChaine_Options0);
BENCHMARK(BM_AjouteChaine_Options02);

void Trace(benchmark::State& state, bool date) {
    Scratch scratch;
    fs::create_directory(scratch.path / "TRACE");
    const fs::path cwd = fs::current_path();
    fs::current_path(scratch.path);
    const std::string text = "frame acquired, exposure 40 ms";
    for (auto _ : state)
        TraceManager::Trace(text, false, date);
    TraceManager::Release();
    fs::current_path(cwd);
    state.SetItemsProcessed(state.iterations());
}
void BM_Trace_WithDate(benchmark::State& state) {
    Trace(state, true);
}
void BM_Trace_WithoutDate(benchmark::State& state) {
    Trace(state, false);
}
BENCHMARK(BM_Trace_WithDate);
BENCHMARK(BM_Trace_WithoutDate);

void BM_Trace_MemorySurvey(benchmark::State& state) {
    Scratch scratch;
    fs::create_directory(scratch.path / "TRACE");
    const fs::path cwd = fs::current_path();
    fs::current_path(scratch.path);
    for (auto _ : state)
        TraceManager::Trace("survey", true, true);
    TraceManager::Release();
    fs::current_path(cwd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Trace_MemorySurvey);

} // namespace

BENCHMARK_MAIN();
