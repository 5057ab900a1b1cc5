// Reads per second of CIni::Donne(int*) and of the text read on files of 10, 1,000 and 100,000
// keys, writes per second, and the baseline: a reader that opens and parses the file for every
// read, as a service without a cache does.
#include "CIni.h"
#include "win32/windows.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>

namespace {

std::string Folder() {
    static std::string dir = [] {
        char templ[] = "/tmp/marvane-bench-config-XXXXXX";
        return std::string(mkdtemp(templ));
    }();
    return dir;
}

// A file of n keys K0..K(n-1) in section S (value of Ki: i), written once per size.
std::string FileOf(int n) {
    std::string path = Folder() + "/keys" + std::to_string(n) + ".ini";
    if (access(path.c_str(), F_OK) != 0) {
        std::ofstream out(path, std::ios::binary);
        out << "; generated\r\n[Other]\r\nx=1\r\n\r\n[S]\r\n";
        for (int i = 0; i < n; ++i)
            out << 'K' << i << '=' << i << "\r\n";
    }
    return path;
}

std::string Key(int i) {
    std::string key(1, 'K');
    key += std::to_string(i);
    return key;
}

// The naive service: read the file, parse every line into a map, look the key up.
std::string NaiveRead(const std::string& path, const std::string& section, const std::string& key) {
    std::ifstream in(path, std::ios::binary);
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            current = line.substr(1, line.find(']') - 1);
            continue;
        }
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            sections[current].emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    auto s = sections.find(section);
    if (s == sections.end())
        return {};
    auto k = s->second.find(key);
    return k == s->second.end() ? std::string() : k->second;
}

void BM_CIniDonneInt(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    std::string f = FileOf(n);
    CIni ini(f.c_str(), "S");
    std::mt19937 rng(1);
    for (auto _ : state) {
        int i = static_cast<int>(rng() % n);
        int v = 0;
        // The default equals the stored value, so the trace only looks for its marker.
        ini.Donne(&v, Key(i).c_str(), i);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CIniTextRead(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    std::string f = FileOf(n);
    CIni ini;
    std::mt19937 rng(1);
    char buf[260];
    for (auto _ : state) {
        int i = static_cast<int>(rng() % n);
        std::string def = std::to_string(i);
        ini.Donne(buf, Key(i).c_str(), def.c_str(), "S", f.c_str());
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ProfileRead(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    std::string f = FileOf(n);
    std::mt19937 rng(1);
    char buf[260];
    for (auto _ : state) {
        int i = static_cast<int>(rng() % n);
        GetPrivateProfileStringA("S", Key(i).c_str(), "", buf, sizeof buf, f.c_str());
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NaiveReparseRead(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    std::string f = FileOf(n);
    std::mt19937 rng(1);
    for (auto _ : state) {
        int i = static_cast<int>(rng() % n);
        std::string v = NaiveRead(f, "S", Key(i));
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CIniWrite(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    std::string f = Folder() + "/write" + std::to_string(n) + ".ini";
    std::rename(FileOf(n).c_str(), f.c_str());
    CIni ini(f.c_str(), "S");
    std::mt19937 rng(1);
    int round = 0;
    for (auto _ : state) {
        int i = static_cast<int>(rng() % n);
        ini.Affecte(++round, Key(i).c_str());
    }
    std::remove(f.c_str());
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_CIniDonneInt)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_CIniTextRead)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ProfileRead)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_NaiveReparseRead)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_CIniWrite)->Arg(10)->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
