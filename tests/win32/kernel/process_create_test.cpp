#include "win32/windows.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct TempDir {
    TempDir() {
        char tmpl[] = "/tmp/marvane_proc_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string path;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a command line to its end with its standard output in a file; returns the exit code.
DWORD RunToEnd(std::string commandLine, const std::string& outFile, const char* cwd = nullptr,
               const char* env = nullptr) {
    HANDLE out = CreateFileA(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                             const_cast<char*>(env), cwd, &si, &pi);
    CloseHandle(out);
    EXPECT_TRUE(ok) << commandLine << " error " << GetLastError();
    if (!ok)
        return 0xFFFFFFFF;
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

std::vector<std::string> Split(const wchar_t* line) {
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW(line, &n);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        std::wstring w = argv[i];
        out.emplace_back(w.begin(), w.end());
    }
    LocalFree(argv);
    return out;
}

} // namespace

TEST(CommandLine, WindowsQuotingRules) {
    using V = std::vector<std::string>;
    struct Case {
        const wchar_t* line;
        V want;
    } cases[] = {
        {L"prog a b", V{"prog", "a", "b"}},
        {L"\"C:\\Program Files\\x.exe\" \"a b\"  c", V{"C:\\Program Files\\x.exe", "a b", "c"}},
        {L"p a\\\\b \\\"q\\\" \"x\\\\\" y", V{"p", "a\\\\b", "\"q\"", "x\\", "y"}},
        {L"p \"a\"\"b\" \"\"", V{"p", "a\"b", ""}},
        {L"p\\\\x a\\\\\\\"b", V{"p\\\\x", "a\\\"b"}},
        {L"p \t tab\tsep ", V{"p", "tab", "sep"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.line), c.want);
    EXPECT_EQ(Split(L"").size(), 1u); // this program's path
}

TEST(CommandLine, OwnCommandLineNamesThisProgram) {
    std::string line = GetCommandLineA();
    EXPECT_NE(line.find("test_win32_kernel"), std::string::npos) << line;
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &n);
    ASSERT_GE(n, 1);
    LocalFree(argv);
}

TEST(CreateProcess, ExitCodesArgumentsFoldersAndEnvironment) {
    TempDir dir;
    std::string out = dir.path + "/out.txt";
    EXPECT_EQ(RunToEnd("sh -c \"exit 3\"", out), 3u);
    EXPECT_EQ(
        RunToEnd("sh -c \"printf '[%s]' \\\"$@\\\"\" _ \"a b\" c\\\"d \"e\\\\\\\"\" \"\"", out),
        0u);
    EXPECT_EQ(ReadAll(out), "[a b][c\"d][e\\\"][]");
    EXPECT_EQ(RunToEnd("sh -c pwd", out, dir.path.c_str()), 0u);
    EXPECT_EQ(ReadAll(out), fs::canonical(dir.path).string() + "\n");
    EXPECT_EQ(RunToEnd("/bin/sh -c \"echo $MARVANE_X\"", out, nullptr, "MARVANE_X=given\0\0"), 0u);
    EXPECT_EQ(ReadAll(out), "given\n");
    EXPECT_EQ(RunToEnd("sh -c \"kill -9 $$\"", out), 128u + 9u);
}

TEST(CreateProcess, RunningTerminatedAndRefused) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    char line[] = "sleep 30";
    ASSERT_TRUE(
        CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 77));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 77u);
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    TempDir dir;
    std::string text = dir.path + "/text", plain = dir.path + "/plain";
    std::ofstream(text) << "not a program\n";
    std::ofstream(plain) << "not a program\n";
    fs::permissions(text, fs::perms::owner_all);
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        const char* app;
        std::string line;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {nullptr, "no_such_program_marvane", 0, ERROR_FILE_NOT_FOUND},
        {"/no/such/file", "x", 0, ERROR_FILE_NOT_FOUND},
        {nullptr, "sleep 1", CREATE_SUSPENDED, ERROR_NOT_SUPPORTED},
        {nullptr, text, 0, ERROR_BAD_EXE_FORMAT},
        {nullptr, plain, 0, ERROR_ACCESS_DENIED},
    };
    for (auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(CreateProcessA(c.app, c.line.data(), nullptr, nullptr, FALSE, c.flags, nullptr,
                                    nullptr, &si, &pi))
            << c.line;
        EXPECT_EQ(GetLastError(), c.error) << c.line;
    }
}

TEST(CreateProcess, ExeSuffixIsOptional) {
    TempDir dir;
    std::string out = dir.path + "/o";
    EXPECT_EQ(RunToEnd("sh.exe -c \"echo ok\"", out), 0u);
    EXPECT_EQ(ReadAll(out), "ok\n");
}

TEST(OpenProcess, WaitsForAProcessItDidNotStart) {
    pid_t pid = fork();
    if (pid == 0) {
        pause();
        _exit(0);
    }
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, (DWORD)pid);
    ASSERT_NE(h, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(h, 0), (DWORD)WAIT_TIMEOUT);
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForSingleObject(h, 20000), WAIT_OBJECT_0);
    EXPECT_FALSE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    CloseHandle(h);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0), nullptr);
}

TEST(Environment, ExpandStrings) {
    SetEnvironmentVariableA("MARVANE_EXP", "val");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a%MARVANE_EXP%b", "avalb"},
        {"%marvane_exp%", "val"},
        {"%NO_SUCH_MARVANE%x", "%NO_SUCH_MARVANE%x"},
        {"100%", "100%"},
        {"%%MARVANE_EXP%", "%val"},
        {"%NO_SUCH_MARVANE%MARVANE_EXP%", "%NO_SUCH_MARVANEval"},
    };
    char buf[64];
    for (const auto& c : cases) {
        EXPECT_EQ(ExpandEnvironmentStringsA(c.in, buf, sizeof buf), strlen(c.out) + 1) << c.in;
        EXPECT_STREQ(buf, c.out);
    }
    EXPECT_EQ(ExpandEnvironmentStringsA("%MARVANE_EXP%", buf, 2), 4u);
}

TEST(Version, ReportsWindows10) {
    OSVERSIONINFOA v{};
    EXPECT_FALSE(GetVersionExA(&v));
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(v.dwMajorVersion, 10u);
    EXPECT_EQ(v.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_NT);
    OSVERSIONINFOEXA x{};
    x.dwOSVersionInfoSize = sizeof x;
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&x)));
    EXPECT_EQ(x.wProductType, VER_NT_WORKSTATION);
}
