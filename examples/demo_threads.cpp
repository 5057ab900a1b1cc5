// Demo: a worker thread cycling, a single-instance check, a shortcut written and read back.
#include "demo_sections.h"

#include "CLien.h"
#include "CMultipleInstanceApp.h"
#include "CWorkingThread.h"
#include "win32/windows.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Runs three small demonstrations in turn: a worker thread counting its cycles, two instance
// checks on one name, and shortcuts saved to files and loaded again. The worker calls Cycle on its
// own thread while the demo sleeps, and the counter is read once cycling has been stopped. The
// shortcut part works in a temporary folder that is removed at the end.
class Ticker : public CWorkingThread {
public:
    // Atomic because the worker increments it while another thread may read it.
    std::atomic<int> cycles{0};

protected:
    void Cycle() override { ++cycles; }
};

void ShowThreads() {
    Ticker ticker;
    ticker.SetTimeout(10);
    auto t0 = std::chrono::steady_clock::now();
    ticker.StartCycling();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ticker.StopCycling();
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    std::printf("worker with a 10 ms time-out: %d cycles in %lld ms, stopped\n",
                ticker.cycles.load(), static_cast<long long>(ms));

    // The process id keeps two demos running at once from sharing a name, which would make the
    // first check depend on the other process.
    std::string name = "Marvane.Demo." + std::to_string(getpid());
    // Both objects live to the end of the function, so the first still exists when the second
    // checks the same name.
    CMultipleInstanceApp first, second;
    bool a = first.VerifiePremierLancement(name.c_str());
    bool b = second.VerifiePremierLancement(name.c_str());
    std::printf("single instance \"%s\": first check %s, second check %s\n", name.c_str(),
                a ? "true (first instance)" : "false", b ? "true" : "false (already running)");

    // mkdtemp replaces the six X characters in place, hence the writable string and data().
    std::string templ = (std::filesystem::temp_directory_path() / "marvane-demo-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        return;
    std::string lnk = templ + "/Marvane demo.lnk";
    std::string desktop = templ + "/marvane-demo.desktop";
    {
        CLien link("C:\\Program Files\\Tolvek\\Marvane\\viewer.exe");
        link.Affecte_Arguments("/open \"C:\\Images\\scan 01.bmp\"");
        link.Affecte_Description("Marvane image viewer");
        link.Affecte_CheminTravail("C:\\Images");
        link.Affecte_Icone("C:\\Program Files\\Tolvek\\Marvane\\viewer.exe", 0);
        // The key goes in the low byte and the modifiers in the high byte: 'V' is 0x56 and Control
        // with Alt is 6, giving 0x0656.
        link.Affecte_Accelerateur(MAKEWORD('V', HOTKEYF_CONTROL | HOTKEYF_ALT));
        link.Affecte_CommandeShow(SW_SHOWMAXIMIZED);
        link.SauvegarderVers(lnk.c_str());
        // Only the path and the arguments are set again before the second save.
        link.Affecte_Chemin("/usr/bin/env");
        link.Affecte_Arguments("echo hello");
        link.SauvegarderVers(desktop.c_str());
    }
    CLien back;
    back.ChargerDepuis(lnk.c_str());
    std::printf("shortcut %s: %ju bytes, target read back: %s\n", lnk.c_str(),
                static_cast<uintmax_t>(std::filesystem::file_size(lnk)), back.Donne_Chemin());
    back.ChargerDepuis(desktop.c_str());
    std::printf("desktop entry read back: %s\n", back.Donne_Chemin());
    std::ifstream in(desktop);
    std::string line;
    // rfind with position 0 can match only at the start of the line, so it works as a prefix test.
    while (std::getline(in, line))
        if (line.rfind("Exec=", 0) == 0 || line.rfind("Name=", 0) == 0)
            std::printf("  %s\n", line.c_str());
    // With an error code, remove_all reports a failure here instead of throwing.
    std::error_code ec;
    std::filesystem::remove_all(templ, ec);
}

} // namespace

MARVANE_DEMO_SECTION(70, "Threads, single instance and shortcuts", ShowThreads);
