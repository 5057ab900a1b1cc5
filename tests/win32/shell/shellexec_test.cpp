/*
 * Launches files, folders, addresses and programs through the ShellExecute calls while a small
 * script stands in for the desktop's xdg-open. The script writes its arguments to a file, and Run
 * waits for the launched process before it reads that file back, or returns the error code as
 * text. Executables are expected to start directly, with their parameters split into words.
 */
#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

using marvane_test::ReadFile;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

// A desktop opener that records what it was given, first on PATH.
class ShellExec : public ::testing::Test {
protected:
    ShellExec() {
        std::string bin = dir / "bin";
        std::filesystem::create_directories(bin);
        // A bar ends each argument, so a path with a space that was wrongly split would show as
        // two pieces.
        std::string opener = dir.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > \"" +
                                                           (dir / "opened") + "\"\n");
        chmod(opener.c_str(), 0755);
        // The variable can be set only once the script's folder is known, hence the optional. It
        // is declared after dir and so destroyed before it.
        path.emplace("PATH", bin + ":" + std::getenv("PATH"));
    }
    // Runs and waits; returns the code and what the opener received.
    std::string Run(const char* verb, const std::string& file, const char* params = nullptr,
                    const char* folder = nullptr) {
        // An old record would otherwise be returned when the opener is not called at all, as with
        // a program started directly.
        std::filesystem::remove(dir / "opened");
        SHELLEXECUTEINFOA info{};
        info.cbSize = sizeof info;
        // Without this flag no process handle comes back, and there would be nothing to wait on.
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = verb;
        info.lpFile = file.c_str();
        info.lpParameters = params;
        info.lpDirectory = folder;
        BOOL ok = ShellExecuteExA(&info);
        INT_PTR code = reinterpret_cast<INT_PTR>(info.hInstApp);
        // By the Win32 convention, hInstApp above 32 means success and lower values are error
        // codes.
        EXPECT_EQ(ok != FALSE, code > 32);
        if (!ok)
            return "error " + std::to_string(code);
        EXPECT_NE(info.hProcess, nullptr);
        EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
        CloseHandle(info.hProcess);
        return ReadFile(dir / "opened");
    }
    TempDir dir;
    std::optional<ScopedEnv> path;
};

} // namespace

TEST_F(ShellExec, DocumentsFoldersAndAddressesGoToTheOpener) {
    std::string doc = dir.Write("pictures/a b.png", "png");
    EXPECT_EQ(Run("open", doc), doc + "|");
    EXPECT_EQ(Run(nullptr, "https://example.org/?q=a;b&c"), "https://example.org/?q=a;b&c|");
    EXPECT_EQ(Run("explore", dir / "pictures"), dir / "pictures" + "|");
    // A relative name is taken from the given folder and reaches the opener as a full path.
    dir.Write("pictures/-x.txt", "t");
    EXPECT_EQ(Run("open", "-x.txt", nullptr, (dir / "pictures").c_str()),
              dir / "pictures" + "/-x.txt|");
}

TEST_F(ShellExec, ProgramsRunWithTheirParameters) {
    std::string out = dir / "out";
    std::string tool = dir.Write("tool", "#!/bin/sh\nprintf '[%s]' \"$@\" > \"" + out + "\"\n");
    chmod(tool.c_str(), 0755);
    // No shell expands the parameters: quotes group words, but $HOME and the semicolon arrive as
    // written.
    EXPECT_EQ(Run("open", tool, "one \"two words\" $HOME;x"), "");
    EXPECT_EQ(ReadFile(out), "[one][two words][$HOME;x]");
}

TEST_F(ShellExec, Failures) {
    struct Case {
        const char* verb;
        std::string file;
        std::string want;
    } cases[] = {
        {"open", dir / "missing.png", "error 2"},
        {"open", dir / "none/missing.png", "error 2"},
        {"print", dir.Write("d.txt", "x"), "error 31"},
        {"explore", dir / "d.txt", "error 31"},
        {"open", "no_such_program_marvane", "error 2"},
    };
    // Code 2 stands for a file or folder that is not there, 31 for a target that exists but has no
    // handler for the verb.
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.verb, c.file), c.want) << c.file;
    EXPECT_EQ(
        reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", nullptr, nullptr, nullptr, 1)), 0);
    // The file d.txt still exists from the table above, so only the absent opener can cause error
    // 31.
    ScopedEnv noOpener("PATH", "/nonexistent");
    EXPECT_EQ(Run("open", dir / "d.txt"), "error 31");
    // A zeroed structure has cbSize 0, which must be rejected.
    SHELLEXECUTEINFOA bad{};
    EXPECT_FALSE(ShellExecuteExA(&bad));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}
