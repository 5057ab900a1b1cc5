// A simulated instrument on a pseudo-terminal answering framed requests through CCom, with the
// traffic shown by an Ajoute override and the port settings kept in an INI file.
#include "CCom.h"
#include "demo_sections.h"
#include "win32/windows.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The instrument: reads frames "[...]" on the master side and answers the ones it knows.
class Instrument {
public:
    Instrument() {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the demo process.
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(m_master);
        // The slave side cannot be opened until the master has been unlocked, so this precedes
        // publishing the path.
        unlockpt(m_master);
        char name[128] = {};
        ptsname_r(m_master, name, sizeof name);
        m_path = name;
        // Started last, because Run uses the descriptor at once from the other thread.
        m_thread = std::thread([this] { Run(); });
    }
    // The order matters: raise the flag, wait for the thread, then close. Closing earlier would
    // pull the descriptor from under a running poll or read.
    ~Instrument() {
        m_stop = true;
        m_thread.join();
        close(m_master);
    }
    const std::string& path() const { return m_path; }

private:
    // Takes a request with its brackets and returns the bytes to send, or an empty string for no
    // reply.
    std::string Answer(const std::string& request) {
        if (request == "[ID?]")
            return "noise[MARVANE-METER 2.1]";
        if (request == "[MEAS?]") {
            char text[32];
            // The counter rises before use, so the first two answers are [+12.125 V] and [+12.250
            // V].
            std::snprintf(text, sizeof text, "[%+.3f V]", 12.0 + 0.125 * ++m_count);
            return text;
        }
        if (request == "[RAW?]")
            return std::string("[\x01\0\x02\0]", 6); // binary payload with NUL bytes
        return {};                                   // unknown: stays silent
    }
    void Run() {
        // Keeps incomplete input between reads, since a request may arrive in several pieces.
        std::string pending;
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            // The 20 ms limit lets the loop look at m_stop regularly even when nothing arrives.
            if (poll(&p, 1, 20) <= 0)
                continue;
            char buf[256];
            ssize_t n = read(m_master, buf, sizeof buf);
            if (n <= 0) {
                // While no one has the slave side open, poll can return at once and read fail. The
                // pause avoids a busy loop, and carrying on lets the port be opened again later.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            pending.append(buf, static_cast<size_t>(n));
            size_t end;
            // One read may hold several requests, so complete frames are answered in turn and an
            // unfinished tail stays in pending.
            while ((end = pending.find(']')) != std::string::npos) {
                std::string reply = Answer(pending.substr(0, end + 1));
                pending.erase(0, end + 1);
                if (!reply.empty() && write(m_master, reply.data(), reply.size()) < 0)
                    return;
            }
        }
    }

    int m_master = -1;
    int m_count = 0;
    std::string m_path;
    // Written by the destructor and read by the worker thread, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Shows every block sent and every reply received.
class TracedCom : public CCom {
public:
    using CCom::CCom;
    void Ajoute(char* p, int n, e_Flux f) override {
        std::string shown;
        for (int i = 0; i < n; ++i) {
            // Made unsigned so that bytes from 0x80 up print as two hex digits instead of a
            // sign-extended value.
            unsigned char c = static_cast<unsigned char>(p[i]);
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : hex;
        }
        std::printf("  %s %s\n", f == Flux_Emission ? "->" : "<-", shown.c_str());
    }
};

void Ask(TracedCom& com, const char* payload) {
    char request[64];
    // The call takes a writable buffer and its capacity, so the literal is copied first. Payloads
    // are given without brackets, which come from DefinitionTrame.
    std::strcpy(request, payload);
    unsigned int len = static_cast<unsigned int>(std::strlen(payload));
    char reply[64];
    unsigned int got = 0;
    CCom::e_ErrCom code = com.EmissionReceptionTramesReperees(request, &len, sizeof request, reply,
                                                              sizeof reply, &got, 300);
    std::printf("  %-7s outcome %d, %u bytes\n", payload, static_cast<int>(code), got);
}

void Run() {
    Instrument instrument;
    char folder[] = "/tmp/marvane-demo-serial-XXXXXX";
    if (!mkdtemp(folder))
        return;
    std::string ini = std::string(folder) + "/instrument.ini";
    // Must be set before the first TracedCom is built, because that is when COM3 is opened.
    setenv("MARVANE_COM3", instrument.path().c_str(), 1);

    {
        // The inner block ends this object before com opens the same port from the saved settings.
        TracedCom setup("COM3", 57600, 8, NOPARITY, ONESTOPBIT);
        std::printf("COM3 -> %s, open outcome %d\n", instrument.path().c_str(),
                    static_cast<int>(setup.Donne_ErrCom()));
        setup.Sauvegarde_Ini(ini.c_str());
    }
    FILE* f = std::fopen(ini.c_str(), "rb");
    if (f) {
        char line[128];
        std::printf("Saved section:\n");
        while (std::fgets(line, sizeof line, f))
            std::printf("  %s", line);
        std::fclose(f);
    }

    TracedCom com(ini.c_str(), "COM");
    std::printf("Reopened from the INI file: outcome %d\n", static_cast<int>(com.Donne_ErrCom()));
    // Needed before the first Ask, as the instrument recognises a request by its closing bracket.
    com.DefinitionTrame('[', ']', 0);
    Ask(com, "ID?");
    Ask(com, "MEAS?");
    Ask(com, "MEAS?");
    Ask(com, "RAW?");
    Ask(com, "HELP?"); // the instrument stays silent: a time-out (4)

    std::error_code ec;
    // Passing ec makes a failed removal return quietly instead of throwing.
    std::filesystem::remove_all(folder, ec);
    unsetenv("MARVANE_COM3");
}

} // namespace

MARVANE_DEMO_SECTION(45, "Serial port: framed exchange with a simulated instrument", Run);
