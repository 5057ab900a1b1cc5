// The port-settings dialog of CCom, shown headless on a pseudo-terminal and driven by keys that a
// timer injects: once confirmed and saved to the INI file, once cancelled.
#include "CCom.h"
#include "demo_sections.h"
#include "win32/windows.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class SettingsCom : public CCom {
public:
    using CCom::CCom;
    const DCB& Dcb() const { return m_Dcb; }
};

// Keys pressed in the dialog, one per timer tick (a Tab moves the focus before the next key).
std::vector<UINT> g_keys;
size_t g_next = 0;
std::string g_picture;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND dlg = FindWindowA("#32770", "COM4 Settings");
    if (!dlg || !IsWindowVisible(dlg) || g_next >= g_keys.size())
        return;
    if (g_next == 0 && !g_picture.empty())
        MarvaneSaveWindowAsPngA(dlg, g_picture.c_str());
    UINT vk = g_keys[g_next++];
    MarvaneInjectKey(vk, TRUE);
    MarvaneInjectKey(vk, FALSE);
}

void Show(const char* when, const DCB& d) {
    static const char* parities[] = {"none", "odd", "even", "mark", "space"};
    static const char* stops[] = {"1", "1.5", "2"};
    std::printf("  %-22s %lu baud, %d data bits, parity %s, %s stop bit(s), XON/XOFF %s, CTS %s\n",
                when, static_cast<unsigned long>(d.BaudRate), d.ByteSize,
                d.Parity <= 4 ? parities[d.Parity] : "?", d.StopBits <= 2 ? stops[d.StopBits] : "?",
                d.fOutX ? "on" : "off", d.fOutxCtsFlow ? "on" : "off");
}

void Run() {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return;
    char device[128] = {};
    ptsname_r(master, device, sizeof device);
    char folder[] = "/tmp/marvane-demo-serialdlg-XXXXXX";
    if (!mkdtemp(folder)) {
        close(master);
        return;
    }
    setenv("MARVANE_COM4", device, 1);
    std::string ini = std::string(folder) + "/line.ini";
    if (FILE* f = std::fopen(ini.c_str(), "wb")) {
        std::fputs("[COM]\nPORT=COM4\nBAUD_RATE=9600\n", f);
        std::fclose(f);
    }
    {
        SettingsCom com(ini.c_str(), "COM");
        std::printf("COM4 -> %s, open outcome %d\n", device, static_cast<int>(com.Donne_ErrCom()));
        Show("read from the INI file:", com.Dcb());

        // Two steps up the rates, 7 data bits, even parity, Xon / Xoff; Enter confirms.
        g_picture = std::string(folder) + "/settings.png";
        g_keys = {VK_DOWN, VK_DOWN, VK_TAB, VK_UP, VK_TAB, 'E', VK_TAB, VK_TAB, 'X', VK_RETURN};
        g_next = 0;
        UINT_PTR timer = SetTimer(nullptr, 0, 10, Tick);
        com.DoModal(static_cast<HWND>(nullptr), true);
        Show("after OK:", com.Dcb());
        std::printf("  dialog picture: %s (%ju bytes)\n", g_picture.c_str(),
                    static_cast<uintmax_t>(std::filesystem::file_size(g_picture)));

        // Changes, then Escape: nothing happens.
        g_picture.clear();
        g_keys = {VK_END, VK_ESCAPE};
        g_next = 0;
        com.DoModal(static_cast<HWND>(nullptr), true);
        Show("after Escape:", com.Dcb());
        KillTimer(nullptr, timer);
    }
    if (FILE* f = std::fopen(ini.c_str(), "rb")) {
        char line[128];
        std::printf("Saved section:\n");
        while (std::fgets(line, sizeof line, f))
            std::printf("  %s", line);
        std::fclose(f);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    unsetenv("MARVANE_COM4");
    close(master);
}

} // namespace

MARVANE_DEMO_SECTION(46, "Serial port: settings dialog", Run);
