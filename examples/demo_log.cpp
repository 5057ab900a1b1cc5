// Logging and tracing: a numbered channel with a prefix, the trace file in a TRACE folder, and
// bounded history files.
#include "demo_sections.h"

#include "CFileFIFO.h"
#include "CFileFIFO_Date.h"
#include "CLog.h"
#include "TraceManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Prints a file's lines, showing where the carriage returns are.
void Show(const char* title, const fs::path& path) {
    const std::string content = Read(path);
    std::printf("%s (%zu bytes):\n", title, content.size());
    std::string line;
    for (char c : content) {
        if (c == '\r')
            line += "\\r";
        else if (c == '\n') {
            std::printf("  | %s\\n\n", line.c_str());
            line.clear();
        } else
            line += c;
    }
    if (!line.empty())
        std::printf("  | %s\n", line.c_str());
}

void DemoLog() {
    std::string templ = (fs::temp_directory_path() / "marvane-demo-log-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        return;
    const fs::path root = templ;

    // A channel registered as number 3; any code can write to it by number.
    const std::string channel = (root / "acquisition.log").string();
    CLog::Nouveau(3, channel.c_str(), 0x01 | 0x02);
    CLog::Affecte_szPrefixe(3, "ACQ");
    for (int images = 1; images <= 3; ++images)
        CLog::AjouteChaine(3, "%d images, file img%%d_%03d.bmp\n", images, images);
    CLog::Affecte_bValide(3, false);
    CLog::AjouteChaine(3, "this one is dropped\n");
    CLog::Affecte_bValide(3, true);
    CLog::Affecte_szPrefixe(3, nullptr);
    CLog::AjouteChaine(3, "done\n");
    CLog::AjouteChaine(4, "no channel 4: nothing happens\n");
    CLog::Destruction();
    Show("channel 3", channel);

    // The trace switches itself on by a TRACE folder in the current folder.
    const fs::path cwd = fs::current_path();
    fs::current_path(root);
    TraceManager::Trace("no TRACE folder yet: not written");
    fs::create_directory(root / "TRACE");
    TraceManager::Trace("Acquisition started", true, true);
    TraceManager::Trace("Acquisition stopped");
    std::printf("trace: %u characters counted\n", TraceManager::g_file_size);
    TraceManager::Release();
    fs::current_path(cwd);
    for (const auto& e : fs::directory_iterator(root / "TRACE"))
        Show(("TRACE/" + e.path().filename().string()).c_str(), e.path());

    // A dated history of the last three events, newest first.
    const std::string history = (root / "history.txt").string();
    CFileFIFO_Date dated(history.c_str(), 3, "%Y-%m-%d %H:%M:%S", " ; ", nullptr);
    int minute = 5;
    for (const char* event : {"Start", "Calibration", "Image 1", "Image 2", "Stop"}) {
        COleDateTime when(2014, 12, 18, 10, minute++, 0);
        dated.Ajoute(event, &when);
    }
    dated.Ajoute("Restart"); // no date given: the current local time
    std::printf("(5 events dated 18 December 2014, then one stamped now)\n");
    Show("history, top mode, at most 3 lines", history);

    // Last files opened, newest last, with a separator of our own.
    const std::string recent = (root / "recent.txt").string();
    CFileFIFO fifo(recent.c_str(), 4, const_cast<char*>(";"));
    fifo.Affecte_bAjouteDebut(false);
    for (const char* f : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp"})
        fifo.Ajoute(f);
    Show("recent files, bottom mode, at most 4", recent);

    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace

MARVANE_DEMO_SECTION(50, "Log channels, trace file, bounded text files", DemoLog);
