// Demo: a worker thread cycling, a single-instance check, a shortcut written and read back.
#include "demo_sections.h"

#include "CCycleThread.h"
#include "CLien.h"
#include "CMultipleInstanceApp.h"
#include "CTaskbarApp.h"
#include "CWorkingThread.h"
#include "framework/CWinThread.h"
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

class Ticker : public CWorkingThread {
public:
    std::atomic<int> cycles{0};

protected:
    void Cycle() override { ++cycles; }
};

// Sums the squares of 1..n per cycle, as fast as it can.
class Summer : public CCycleThread {
public:
    std::atomic<long> cycles{0};
    std::atomic<unsigned long long> total{0};
    void Cycle() override {
        unsigned long long sum = 0;
        for (unsigned long long i = 1; i <= 1000; ++i)
            sum += i * i;
        total += sum;
        ++cycles;
    }
};

UINT Checksum(LPVOID param) {
    auto* text = static_cast<const char*>(param);
    UINT h = 2166136261u;
    for (; *text; ++text)
        h = (h ^ static_cast<unsigned char>(*text)) * 16777619u;
    return h;
}

void ShowCycleThreads() {
    while (WaitForSingleObject(CCycleThread::m_hAnotherDead, 0) == WAIT_OBJECT_0) {
    }
    auto* summer = new Summer;
    if (!summer->DemarreThread(THREAD_PRIORITY_BELOW_NORMAL))
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    long before = summer->cycles.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    long after = summer->cycles.load();
    unsigned long long total = summer->total.load();
    summer->KillThread(); // waits for the end and deletes the object
    std::printf("cycle thread (below normal priority): %ld cycles after 50 ms, %ld after 100 ms, "
                "sum of squares so far %llu; killed\n",
                before, after, total);
    std::printf("  another cycle thread ended: %s\n",
                WaitForSingleObject(CCycleThread::m_hAnotherDead, 0) == WAIT_OBJECT_0 ? "yes"
                                                                                      : "no");

    // A worker started through the framework, kept after its end to read its exit code.
    static const char text[] = "Marvane worker thread";
    CWinThread* worker = AfxBeginThread(Checksum, const_cast<char*>(text), THREAD_PRIORITY_NORMAL,
                                        0, CREATE_SUSPENDED);
    if (!worker)
        return;
    worker->m_bAutoDelete = FALSE;
    worker->ResumeThread();
    WaitForSingleObject(worker->m_hThread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(worker->m_hThread, &code);
    std::printf("framework worker: FNV-1a of \"%s\" = 0x%08X (its exit code)\n", text,
                static_cast<unsigned>(code));
    delete worker;
}

void ShowNotificationArea() {
    HWND window = reinterpret_cast<HWND>(0x4D41); // the notification area only keeps it
    NOTIFYICONDATAA icon = {};
    icon.cbSize = 488;
    icon.hWnd = window;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = 0x8000 + 1;
    icon.hIcon = reinterpret_cast<HICON>(0x1C0);
    std::snprintf(icon.szTip, sizeof icon.szTip, "%s - %d images", "Marvane viewer", 12);
    Shell_NotifyIconA(NIM_ADD, &icon);
    std::snprintf(icon.szTip, sizeof icon.szTip, "%s - %d images", "Marvane viewer", 13);
    icon.uFlags = NIF_TIP;
    Shell_NotifyIconA(NIM_MODIFY, &icon);
    std::printf("notification area: %u icon(s)\n", MarvaneNotifyIconCount());
    for (UINT i = 0; i < MarvaneNotifyIconCount(); ++i) {
        NOTIFYICONDATAA shown;
        if (MarvaneNotifyIconGet(i, &shown))
            std::printf("  icon %u of window %p: tip \"%s\", callback message 0x%X\n", shown.uID,
                        static_cast<void*>(shown.hWnd), shown.szTip, shown.uCallbackMessage);
    }
    Shell_NotifyIconA(NIM_DELETE, &icon);
    std::printf("  after NIM_DELETE: %u icon(s)\n", MarvaneNotifyIconCount());

    // The same through CTaskbarApp, with a real window that receives a click on the icon.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_APP + 7)
            std::printf("  window got the icon's callback message: icon %u, mouse message 0x%X\n",
                        static_cast<unsigned>(wp), static_cast<unsigned>(lp));
        return DefWindowProcA(w, msg, wp, lp);
    };
    wc.lpszClassName = "MarvaneDemoTrayOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, wc.lpszClassName, "Marvane viewer", WS_OVERLAPPEDWINDOW, 0, 0,
                                 200, 100, nullptr, nullptr, nullptr, nullptr);
    if (!owner)
        return;
    {
        CTaskbarApp tray;
        tray.Cree_Icone(owner, reinterpret_cast<HICON>(0x1C0), WM_APP + 7, "%s: %d%%", "Scan", 40);
        tray.Affecte_Tooltip("%s: %d%%", "Scan", 85);
        NOTIFYICONDATAA shown;
        if (MarvaneNotifyIconFind(owner, 0, &shown))
            std::printf("CTaskbarApp icon shown: %s, tip \"%s\"\n",
                        tray.Donne_bVisible() ? "yes" : "no", shown.szTip);
        MarvaneNotifyIconInput(owner, 0, WM_LBUTTONDBLCLK, 0, 0); // what a tray reports
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        tray.Cache_Icone();
        std::printf("  hidden: %u icon(s) in the area\n", MarvaneNotifyIconCount());
    }
    DestroyWindow(owner);
}

void ShowThreads() {
    ShowCycleThreads();
    ShowNotificationArea();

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

    std::string name = "Marvane.Demo." + std::to_string(getpid());
    CMultipleInstanceApp first, second;
    bool a = first.VerifiePremierLancement(name.c_str());
    bool b = second.VerifiePremierLancement(name.c_str());
    std::printf("single instance \"%s\": first check %s, second check %s\n", name.c_str(),
                a ? "true (first instance)" : "false", b ? "true" : "false (already running)");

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
        link.Affecte_Accelerateur(MAKEWORD('V', HOTKEYF_CONTROL | HOTKEYF_ALT));
        link.Affecte_CommandeShow(SW_SHOWMAXIMIZED);
        link.SauvegarderVers(lnk.c_str());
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
    while (std::getline(in, line))
        if (line.rfind("Exec=", 0) == 0 || line.rfind("Name=", 0) == 0)
            std::printf("  %s\n", line.c_str());
    std::error_code ec;
    std::filesystem::remove_all(templ, ec);
}

} // namespace

MARVANE_DEMO_SECTION(70, "Threads, single instance and shortcuts", ShowThreads);
