// Consoles over terminals: modes as termios flags, writes, the process's attachment to its
// controlling terminal, the title through the terminal's escape sequence.
#include "win32/console.h"

#include "win32/errors.h"
#include "win32/kernel/console_internal.h"
#include "win32/kernel/file_common.h"
#include "win32/text.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <strings.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr DWORD kInputTermiosModes = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
constexpr DWORD kOutputTermiosModes = ENABLE_PROCESSED_OUTPUT | DISABLE_NEWLINE_AUTO_RETURN;
// What a terminal always does.
constexpr DWORD kOutputAlways = ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;

std::atomic<bool> g_freed{false};

// The bits that have no termios flag, kept per terminal and direction.
std::mutex g_keptLock;
std::map<std::pair<dev_t, bool>, DWORD>& Kept() {
    static auto* kept = new std::map<std::pair<dev_t, bool>, DWORD>;
    return *kept;
}

// Handles of CONIN$: input handles whatever access they were opened with.
std::set<HANDLE>& InputHandles() {
    static auto* handles = new std::set<HANDLE>;
    return *handles;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The terminal descriptor behind a console handle, or -1 (last error set).
int TerminalOf(HANDLE h, bool* input = nullptr, dev_t* device = nullptr) {
    int fd = marvane::files::DescriptorOf(h);
    if (fd < 0 || !isatty(fd)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (input) {
        std::lock_guard<std::mutex> g(g_keptLock);
        *input = InputHandles().count(h) || (marvane::files::AccessOf(h) & GENERIC_WRITE) == 0;
    }
    if (device) {
        struct stat st;
        *device = fstat(fd, &st) == 0 ? st.st_rdev : 0;
    }
    return fd;
}

// The controlling terminal, opened for this call; -1 without one.
int OpenControllingTerminal() {
    return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

bool HasControllingTerminal() {
    int fd = OpenControllingTerminal();
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool HasConsole() {
    return !g_freed.load() && HasControllingTerminal();
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The terminal that WriteConsole writes to, or -1 with the error set.
int WritableTerminal(HANDLE h, const void* buffer, DWORD chars) {
    int fd = TerminalOf(h);
    if (fd >= 0 && !buffer && chars) {
        Fail(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return fd;
}

// Writes a console's text; chars is what WriteConsole reports written.
BOOL WriteText(int fd, const char* data, size_t size, DWORD chars, LPDWORD written) {
    if (!WriteAll(fd, data, size))
        return Fail(ERROR_WRITE_FAULT);
    if (written)
        *written = chars;
    return TRUE;
}

// The controlling terminal's device number of a process (0 when it has none); false when the
// process does not exist.
bool TerminalOfProcess(pid_t pid, unsigned long* tty) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')'); // the command name may hold blanks and parentheses
    if (close == std::string::npos)
        return false;
    // After the name: state, ppid, pgrp, session, tty_nr.
    char state = 0;
    long ppid = 0, pgrp = 0, session = 0;
    unsigned long ttyNr = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld %ld %ld %lu", &state, &ppid, &pgrp, &session,
                    &ttyNr) != 5)
        return false;
    *tty = ttyNr;
    return true;
}

} // namespace

namespace marvane::console {

bool OpenIfConsole(const char* name, DWORD access, HANDLE* handle) {
    if (!name)
        return false;
    bool in = strcasecmp(name, "CONIN$") == 0, out = strcasecmp(name, "CONOUT$") == 0;
    if (!in && !out && strcasecmp(name, "CON") != 0)
        return false;
    *handle = INVALID_HANDLE_VALUE;
    int fd = HasConsole() ? OpenControllingTerminal() : -1;
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return true;
    }
    DWORD rights = 0;
    if (access & (GENERIC_READ | GENERIC_ALL))
        rights |= GENERIC_READ;
    if (access & (GENERIC_WRITE | GENERIC_ALL))
        rights |= GENERIC_WRITE;
    *handle = files::HandleForDescriptor(fd, rights);
    if (in) {
        std::lock_guard<std::mutex> g(g_keptLock);
        InputHandles().insert(*handle);
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

} // namespace marvane::console

extern "C" {

MARVANE_API BOOL WINAPI GetConsoleMode(HANDLE hConsoleHandle, LPDWORD lpMode) {
    bool input = false;
    dev_t device = 0;
    int fd = TerminalOf(hConsoleHandle, &input, &device);
    if (fd < 0)
        return FALSE;
    if (!lpMode)
        return Fail(ERROR_INVALID_PARAMETER);
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return Fail(ERROR_INVALID_HANDLE);
    DWORD mode = 0;
    if (input) {
        if (t.c_lflag & ISIG)
            mode |= ENABLE_PROCESSED_INPUT;
        if (t.c_lflag & ICANON)
            mode |= ENABLE_LINE_INPUT;
        if (t.c_lflag & ECHO)
            mode |= ENABLE_ECHO_INPUT;
    } else {
        mode = kOutputAlways;
        if (t.c_oflag & OPOST)
            mode |= ENABLE_PROCESSED_OUTPUT;
        if (!(t.c_oflag & ONLCR))
            mode |= DISABLE_NEWLINE_AUTO_RETURN;
    }
    std::lock_guard<std::mutex> g(g_keptLock);
    auto it = Kept().find({device, input});
    if (it != Kept().end())
        mode |= it->second;
    *lpMode = mode;
    return TRUE;
}

MARVANE_API BOOL WINAPI SetConsoleMode(HANDLE hConsoleHandle, DWORD dwMode) {
    bool input = false;
    dev_t device = 0;
    int fd = TerminalOf(hConsoleHandle, &input, &device);
    if (fd < 0)
        return FALSE;
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return Fail(ERROR_INVALID_HANDLE);
    DWORD kept;
    if (input) {
        if ((dwMode & ENABLE_ECHO_INPUT) && !(dwMode & ENABLE_LINE_INPUT))
            return Fail(ERROR_INVALID_PARAMETER);
        auto set = [&](DWORD bit, tcflag_t flag) {
            t.c_lflag = dwMode & bit ? t.c_lflag | flag : t.c_lflag & ~flag;
        };
        set(ENABLE_PROCESSED_INPUT, ISIG);
        set(ENABLE_LINE_INPUT, ICANON);
        set(ENABLE_ECHO_INPUT, ECHO);
        if (!(dwMode & ENABLE_LINE_INPUT)) {
            // Reads return as soon as one character has arrived.
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
        }
        kept = dwMode & ~kInputTermiosModes;
    } else {
        t.c_oflag = dwMode & ENABLE_PROCESSED_OUTPUT ? t.c_oflag | OPOST : t.c_oflag & ~OPOST;
        t.c_oflag = dwMode & DISABLE_NEWLINE_AUTO_RETURN ? t.c_oflag & ~ONLCR : t.c_oflag | ONLCR;
        kept = dwMode & ~(kOutputTermiosModes | kOutputAlways);
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> g(g_keptLock);
    if (kept)
        Kept()[{device, input}] = kept;
    else
        Kept().erase({device, input});
    return TRUE;
}

MARVANE_API BOOL WINAPI WriteConsoleA(HANDLE hConsoleOutput, const VOID* lpBuffer,
                                      DWORD nNumberOfCharsToWrite, LPDWORD lpNumberOfCharsWritten,
                                      LPVOID) {
    int fd = WritableTerminal(hConsoleOutput, lpBuffer, nNumberOfCharsToWrite);
    if (fd < 0)
        return FALSE;
    return WriteText(fd, static_cast<const char*>(lpBuffer), nNumberOfCharsToWrite,
                     nNumberOfCharsToWrite, lpNumberOfCharsWritten);
}

MARVANE_API BOOL WINAPI WriteConsoleW(HANDLE hConsoleOutput, const VOID* lpBuffer,
                                      DWORD nNumberOfCharsToWrite, LPDWORD lpNumberOfCharsWritten,
                                      LPVOID) {
    int fd = WritableTerminal(hConsoleOutput, lpBuffer, nNumberOfCharsToWrite);
    if (fd < 0)
        return FALSE;
    std::string text;
    if (nNumberOfCharsToWrite) {
        auto* wide = static_cast<LPCWSTR>(lpBuffer);
        int count = static_cast<int>(nNumberOfCharsToWrite);
        int n = WideCharToMultiByte(CP_UTF8, 0, wide, count, nullptr, 0, nullptr, nullptr);
        if (n <= 0)
            return Fail(ERROR_INVALID_PARAMETER);
        text.resize(static_cast<size_t>(n));
        WideCharToMultiByte(CP_UTF8, 0, wide, count, text.data(), n, nullptr, nullptr);
    }
    return WriteText(fd, text.data(), text.size(), nNumberOfCharsToWrite, lpNumberOfCharsWritten);
}

MARVANE_API BOOL WINAPI AllocConsole(void) {
    if (HasConsole())
        return Fail(ERROR_ACCESS_DENIED);
    if (!HasControllingTerminal())
        return Fail(ERROR_NOT_SUPPORTED);
    g_freed.store(false);
    return TRUE;
}

MARVANE_API BOOL WINAPI AttachConsole(DWORD dwProcessId) {
    // Every process started from a terminal has one already; attaching to it again succeeds.
    bool ours = HasControllingTerminal();
    if (dwProcessId != ATTACH_PARENT_PROCESS) {
        unsigned long theirs = 0, mine = 0;
        if (!TerminalOfProcess(static_cast<pid_t>(dwProcessId), &theirs))
            return Fail(ERROR_INVALID_PARAMETER);
        if (theirs == 0 || !ours || !TerminalOfProcess(getpid(), &mine) || mine != theirs)
            return Fail(ERROR_INVALID_HANDLE); // a terminal this process cannot make its own
    } else if (!ours) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    g_freed.store(false);
    return TRUE;
}

MARVANE_API BOOL WINAPI FreeConsole(void) {
    g_freed.store(true);
    return TRUE;
}

MARVANE_API HWND WINAPI GetConsoleWindow(void) {
    return nullptr;
}

MARVANE_API BOOL WINAPI SetConsoleTitleA(LPCSTR lpConsoleTitle) {
    if (!lpConsoleTitle)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!HasConsole())
        return Fail(ERROR_INVALID_HANDLE);
    int fd = OpenControllingTerminal();
    if (fd < 0)
        return Fail(ERROR_INVALID_HANDLE);
    std::string seq = "\033]0;";
    for (const char* p = lpConsoleTitle; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F)
            seq += *p; // control characters would end the sequence early
    seq += '\a';
    bool ok = WriteAll(fd, seq.data(), seq.size());
    ::close(fd);
    return ok ? TRUE : Fail(ERROR_WRITE_FAULT);
}

} // extern "C"
