// Folder searches on a generated tree of 100,000 files in 1,000 folders, timed next to GNU find
// walking the same tree (listings alone, and reading every file's status), with the statuses
// read through io_uring (the default) and one by one.
#include "CRepertoire.h"
#include "ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string g_root;
constexpr int kGroups = 10, kFoldersPerGroup = 100, kFilesPerFolder = 100;
constexpr int kFiles = kGroups * kFoldersPerGroup * kFilesPerFolder;

void MakeTree() {
    std::string base = (std::filesystem::temp_directory_path() / "marvane-bench-XXXXXX").string();
    if (!mkdtemp(base.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_root = base;
    std::string content(512, 'x');
    int n = 0;
    for (int g = 0; g < kGroups; ++g)
        for (int f = 0; f < kFoldersPerGroup; ++f) {
            std::string dir = g_root + "/group" + std::to_string(g) + "/folder" + std::to_string(f);
            std::filesystem::create_directories(dir);
            for (int i = 0; i < kFilesPerFolder; ++i, ++n) {
                std::string p = dir + "/file" + std::to_string((n * 7919) % kFiles) + ".dat";
                int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || ::write(fd, content.data(), static_cast<size_t>(n % 512)) < 0) {
                    std::perror(p.c_str());
                    std::exit(1);
                }
                ::close(fd);
            }
        }
}

void RunFind(benchmark::State& state, std::vector<const char*> argv) {
    argv.push_back(nullptr);
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv.data()),
                         environ) != 0) {
            state.SkipWithError("find could not be started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
    }
}

void BM_GnuFind(benchmark::State& state) {
    RunFind(state, {"find", g_root.c_str(), "-type", "f"});
}

// find reading each file's status, as a search must.
void BM_FindWithStatus(benchmark::State& state) {
    RunFind(state, {"find", g_root.c_str(), "-type", "f", "-printf", "%s %T@\\n"});
}

void Search(benchmark::State& state, const char* uring) {
    if (uring)
        setenv("MARVANE_IO_URING", uring, 1);
    e_Masque_Tri tri = static_cast<e_Masque_Tri>(state.range(0));
    int found = 0;
    for (auto _ : state) {
        CRepertoire r(g_root.c_str());
        r.RechercheFichiers("*.*", true, tri);
        found = r.Donne_NbElementsTrouves();
    }
    state.counters["files"] = found;
    if (found != kFiles)
        state.SkipWithError("not every file was found");
    unsetenv("MARVANE_IO_URING");
}

void BM_RechercheFichiers(benchmark::State& state) {
    Search(state, nullptr);
}

void BM_RechercheUnParUn(benchmark::State& state) {
    Search(state, "0");
}

void BM_DonneTailleTotale(benchmark::State& state) {
    long total = 0;
    for (auto _ : state) {
        CRepertoire r(g_root.c_str());
        total = r.Donne_TailleTotale(true);
    }
    state.counters["bytes"] = static_cast<double>(total);
}

} // namespace

void Sorts(benchmark::internal::Benchmark* b) {
    b->ArgName("tri")->Arg(Tri_Aucun)->Arg(Tri_Nom)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// find runs once per sort order, so that each search has its peer measured beside it.
BENCHMARK(BM_GnuFind)->Apply(Sorts);
BENCHMARK(BM_FindWithStatus)->Apply(Sorts);
BENCHMARK(BM_RechercheFichiers)->Apply(Sorts);
BENCHMARK(BM_RechercheUnParUn)->Apply(Sorts);
BENCHMARK(BM_DonneTailleTotale)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    MakeTree();
    // The new files are written out first, so that no run is timed while the system writes them.
    sync();
    const int rc = bench_ratios::Main(argc, argv,
                                      {{"BM_RechercheFichiers", "BM_GnuFind"},
                                       {"BM_RechercheFichiers", "BM_FindWithStatus"},
                                       {"BM_RechercheUnParUn", "BM_GnuFind"},
                                       {"BM_RechercheUnParUn", "BM_FindWithStatus"}});
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
    return rc;
}
