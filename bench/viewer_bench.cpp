// The viewer on a folder of 10,000 pictures: the time from the pick of the folder to the first
// picture shown (scan on the worker thread, list filled, first pictures decoded), next to the
// library's bare RechercheFichiers of the same folder in the same run.
#include "Tour.h"
#include "ViewerApp.h"
#include "ViewerDlg.h"

#include "CRepertoire.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string g_root, g_folder;
constexpr int kPictures = 10000;

void MakeFolder() {
    namespace fs = std::filesystem;
    std::string base = (fs::temp_directory_path() / "marvane-bench-viewer-XXXXXX").string();
    if (!mkdtemp(base.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_root = base;
    fs::create_directories(g_root + "/config");
    setenv("MARVANE_WINDOWS_DIR", (g_root + "/config").c_str(), 1);
    g_folder = g_root + "/pictures";
    fs::create_directories(g_folder);
    // One drawn picture, copied under 10,000 names.
    WriteTourPictures(g_root + "/source");
    std::string png;
    {
        std::ifstream in(g_root + "/source/c_orchard.png", std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (int i = 0; i < kPictures; i++) {
        char name[64];
        std::snprintf(name, sizeof name, "/picture%05d.png", (i * 7919) % kPictures);
        std::ofstream(g_folder + name, std::ios::binary) << png;
    }
}

void BM_BareSearch(benchmark::State& state) {
    for (auto _ : state) {
        CRepertoire folder(g_folder.c_str());
        folder.RechercheFichiers("*.*", false, Tri_Nom);
        if (folder.Donne_NbElementsTrouves() != kPictures)
            state.SkipWithError("wrong count");
    }
}

// The viewer's own search (the image extension list) without the dialog around it.
void BM_ImageSearch(benchmark::State& state) {
    for (auto _ : state) {
        CRepertoire folder(g_folder.c_str());
        folder.RechercheImages(false, Tri_Nom);
        if (folder.Donne_NbElementsTrouves() != kPictures)
            state.SkipWithError("wrong count");
    }
}

void BM_PickToFirstPicture(benchmark::State& state) {
    CViewerDlg dlg;
    if (!dlg.Create(IDD_VIEWER)) {
        state.SkipWithError("no dialog");
        return;
    }
    char shell[MAX_PATH] = "";
    MarvaneShellPathFromHostA(g_folder.c_str(), shell, sizeof shell);
    for (auto _ : state) {
        dlg.StartScan(shell);
        while (dlg.Scanning() || dlg.Current() != 0) {
            WaitMessage();
            MarvanePumpMessages();
        }
        if (dlg.FoundCount() != kPictures || !dlg.Shown().IsValid())
            state.SkipWithError("wrong count or no picture");
    }
    dlg.DestroyWindow();
}

BENCHMARK(BM_BareSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ImageSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PickToFirstPicture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    AfxWinInit(GetModuleHandleA(nullptr), nullptr, nullptr, 10);
    theApp.InitSettings();
    MakeFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_root);
    return 0;
}
