// Consoles on pseudo-terminals: modes, writes, attachment and the title. Cases that need a
// controlling terminal run in a child that starts a session of its own.
#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using marvane_test::RunInChild;
using marvane_test::TempDir;

namespace {

constexpr int kReportFd = 100;

// In the child: reports a failed check on the test's standard error and fails the child.
#define REQUIRE(cond)                                                                              \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            dprintf(kReportFd, "%s:%d: %s (last error %u)\n", __FILE__, __LINE__, #cond,           \
                    static_cast<unsigned>(GetLastError()));                                        \
            return 1;                                                                              \
        }                                                                                          \
    } while (0)

struct Terminal {
    int master = -1;
    int slave = -1;
};

// Runs fn in a child whose controlling terminal and standard descriptors are a new
// pseudo-terminal (or, without `controlling`, that has no terminal at all).
int RunOnTerminal(const std::function<int(Terminal&)>& fn, bool controlling = true) {
    return RunInChild([&] {
        dup2(2, kReportFd);
        if (setsid() < 0)
            return 90;
        Terminal t;
        if (controlling) {
            t.master = posix_openpt(O_RDWR | O_NOCTTY);
            if (t.master < 0 || grantpt(t.master) != 0 || unlockpt(t.master) != 0)
                return 91;
            t.slave = open(ptsname(t.master), O_RDWR); // becomes the controlling terminal
            if (t.slave < 0)
                return 92;
            for (int fd = 0; fd < 3; ++fd)
                dup2(t.slave, fd);
        }
        // The standard handles are made anew over the descriptors as they are now.
        SetStdHandle(STD_INPUT_HANDLE, nullptr);
        SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
        SetStdHandle(STD_ERROR_HANDLE, nullptr);
        return fn(t);
    });
}

// What the terminal shows, read until `want` bytes have arrived or nothing more comes.
std::string ReadMaster(int master, size_t want) {
    std::string out;
    char buf[256];
    while (out.size() < want) {
        pollfd pf{master, POLLIN, 0};
        if (poll(&pf, 1, 5000) <= 0)
            break;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

} // namespace

TEST(Console, InputModesAreTheTerminalsFlags) {
    int status = RunOnTerminal([](Terminal& t) {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        REQUIRE(GetConsoleMode(in, &mode));
        REQUIRE(mode == (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
        struct Case {
            DWORD mode;
            bool isig, icanon, echo;
        } cases[] = {
            {0, false, false, false},
            {ENABLE_PROCESSED_INPUT, true, false, false},
            {ENABLE_LINE_INPUT, false, true, false},
            {ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT, false, true, true},
            {ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_INSERT_MODE |
                 ENABLE_EXTENDED_FLAGS,
             true, true, true},
        };
        for (const auto& c : cases) {
            REQUIRE(SetConsoleMode(in, c.mode));
            termios tio{};
            REQUIRE(tcgetattr(t.slave, &tio) == 0);
            REQUIRE(((tio.c_lflag & ISIG) != 0) == c.isig);
            REQUIRE(((tio.c_lflag & ICANON) != 0) == c.icanon);
            REQUIRE(((tio.c_lflag & ECHO) != 0) == c.echo);
            REQUIRE(GetConsoleMode(in, &mode));
            REQUIRE(mode == c.mode);
        }
        // Without line input a read returns the first key at once.
        REQUIRE(SetConsoleMode(in, 0));
        REQUIRE(write(t.master, "k", 1) == 1);
        char c = 0;
        DWORD got = 0;
        REQUIRE(ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c == 'k');
        // Echo needs line input.
        SetLastError(0);
        REQUIRE(!SetConsoleMode(in, ENABLE_ECHO_INPUT));
        REQUIRE(GetLastError() == ERROR_INVALID_PARAMETER);
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(Console, OutputModesAndWrites) {
    int status = RunOnTerminal([](Terminal& t) {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        REQUIRE(GetConsoleMode(out, &mode));
        REQUIRE(mode & ENABLE_PROCESSED_OUTPUT);
        REQUIRE(!(mode & DISABLE_NEWLINE_AUTO_RETURN));
        DWORD written = 0;
        REQUIRE(WriteConsoleA(out, "ab\n", 3, &written, nullptr) && written == 3);
        REQUIRE(ReadMaster(t.master, 4) == "ab\r\n");
        const wchar_t wide[] = L"\u00e9\u20ac\n";
        REQUIRE(WriteConsoleW(out, wide, 3, &written, nullptr) && written == 3);
        REQUIRE(ReadMaster(t.master, 7) == "\xc3\xa9\xe2\x82\xac\r\n");
        // Newlines stay bare without the automatic return.
        REQUIRE(SetConsoleMode(out, mode | DISABLE_NEWLINE_AUTO_RETURN));
        REQUIRE(GetConsoleMode(out, &mode) && (mode & DISABLE_NEWLINE_AUTO_RETURN));
        REQUIRE(WriteConsoleA(GetStdHandle(STD_ERROR_HANDLE), "c\n", 2, &written, nullptr));
        REQUIRE(ReadMaster(t.master, 2) == "c\n");
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(Console, HandlesThatAreNoTerminalFail) {
    TempDir dir;
    HANDLE r = nullptr, w = nullptr;
    ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
    HANDLE file = CreateFileA((dir / "f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    for (HANDLE h : {r, w, file, ev}) {
        DWORD mode = 0, written = 0;
        SetLastError(0);
        EXPECT_FALSE(GetConsoleMode(h, &mode));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(SetConsoleMode(h, ENABLE_LINE_INPUT));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(WriteConsoleA(h, "x", 1, &written, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(WriteConsoleW(h, L"x", 1, &written, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_EQ(marvane_test::ReadFile(dir / "f"), "");
    for (HANDLE h : {r, w, file, ev})
        CloseHandle(h);
}

TEST(Console, AttachmentFollowsTheControllingTerminal) {
    int status = RunOnTerminal([](Terminal& t) {
        REQUIRE(GetConsoleWindow() == nullptr);
        SetLastError(0);
        REQUIRE(!AllocConsole() && GetLastError() == ERROR_ACCESS_DENIED);
        // Started on its terminal, the process is attached already and attaching again works.
        REQUIRE(AttachConsole(ATTACH_PARENT_PROCESS));
        REQUIRE(SetConsoleTitleA("Build \x1b 7"));
        REQUIRE(ReadMaster(t.master, 13) == "\x1b]0;Build  7\a");
        REQUIRE(FreeConsole());
        SetLastError(0);
        REQUIRE(!SetConsoleTitleA("gone") && GetLastError() == ERROR_INVALID_HANDLE);
        REQUIRE(AllocConsole());
        REQUIRE(SetConsoleTitleA("back"));
        REQUIRE(ReadMaster(t.master, 9) == "\x1b]0;back\a");
        REQUIRE(FreeConsole());
        // A child of this process shares its terminal and may attach to it, by its parent's id
        // too; a process on no terminal has none to share.
        pid_t self = getpid();
        int child = RunInChild([self] {
            if (!AttachConsole(ATTACH_PARENT_PROCESS))
                return 1;
            FreeConsole();
            if (!AttachConsole(static_cast<DWORD>(self)))
                return 2;
            return AttachConsole(1) || GetLastError() != ERROR_INVALID_HANDLE ? 3 : 0;
        });
        REQUIRE(child == 0);
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(Console, WithoutATerminalThereIsNoConsole) {
    int status = RunOnTerminal(
        [](Terminal&) {
            SetLastError(0);
            REQUIRE(!AllocConsole() && GetLastError() == ERROR_NOT_SUPPORTED);
            SetLastError(0);
            REQUIRE(!AttachConsole(ATTACH_PARENT_PROCESS) &&
                    GetLastError() == ERROR_INVALID_HANDLE);
            SetLastError(0);
            REQUIRE(!AttachConsole(0x7FFFFFF0) && GetLastError() == ERROR_INVALID_PARAMETER);
            SetLastError(0);
            REQUIRE(!AttachConsole(static_cast<DWORD>(getppid())) &&
                    GetLastError() == ERROR_INVALID_HANDLE);
            SetLastError(0);
            REQUIRE(!SetConsoleTitleA("none") && GetLastError() == ERROR_INVALID_HANDLE);
            REQUIRE(GetConsoleWindow() == nullptr);
            SetLastError(0);
            REQUIRE(CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr) == INVALID_HANDLE_VALUE);
            REQUIRE(GetLastError() == ERROR_INVALID_HANDLE);
            return 0;
        },
        false);
    EXPECT_EQ(status, 0);
}

TEST(Console, ConsoleDevicesOpenTheTerminal) {
    TempDir dir;
    std::string cwd = dir.path();
    int status = RunOnTerminal([&](Terminal& t) {
        REQUIRE(SetCurrentDirectoryA(cwd.c_str()));
        const DWORD rw = GENERIC_READ | GENERIC_WRITE;
        HANDLE out =
            CreateFileA("CONOUT$", rw, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        HANDLE in = CreateFileA("conin$", rw, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        REQUIRE(out != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE);
        DWORD mode = 0, n = 0;
        REQUIRE(GetConsoleMode(out, &mode) && (mode & ENABLE_PROCESSED_OUTPUT) &&
                (mode & ENABLE_WRAP_AT_EOL_OUTPUT));
        REQUIRE(GetConsoleMode(in, &mode) &&
                mode == (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
        REQUIRE(WriteFile(out, "to tty", 6, &n, nullptr) && n == 6);
        REQUIRE(ReadMaster(t.master, 6) == "to tty");
        REQUIRE(write(t.master, "line\n", 5) == 5);
        char buf[16] = {};
        REQUIRE(ReadFile(in, buf, sizeof buf, &n, nullptr) && std::string(buf, n) == "line\n");
        CloseHandle(out);
        CloseHandle(in);
        // No file of that name was made.
        REQUIRE(GetFileAttributesA("CONOUT$") == INVALID_FILE_ATTRIBUTES);
        REQUIRE(FreeConsole());
        SetLastError(0);
        REQUIRE(CreateFileA("CONOUT$", rw, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
                INVALID_HANDLE_VALUE);
        REQUIRE(GetLastError() == ERROR_INVALID_HANDLE);
        return 0;
    });
    EXPECT_EQ(status, 0);
}
