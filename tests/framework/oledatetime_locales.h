#pragma once
// Locales for date tests, compiled once with localedef into the build folder and found through
// LOCPATH, so that tests need no locale installed on the system. The C library keeps a little
// memory for good each time it opens a locale through LOCPATH, so such tests run their checks in
// RunWithTestLocale's child process, which ends without a leak check.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marvane_test {

// The folder for LOCPATH that holds the compiled locale name (for example "fr_FR.UTF-8"); empty
// when the locale cannot be built.
inline std::string TestLocaleDir(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(MARVANE_BINARY_DIR) / "test-locales";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (fs::exists(dir / name / "LC_TIME"))
        return dir.string();
    std::string source = name.substr(0, name.find('.'));
    fs::path tmp = dir / (name + ".tmp" + std::to_string(getpid()));
    std::string cmd =
        "localedef -c -i " + source + " -f UTF-8 '" + tmp.string() + "' >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
    if (!fs::exists(tmp / "LC_TIME"))
        return {};
    fs::rename(tmp, dir / name, ec);
    if (ec) // another test built it first
        fs::remove_all(tmp, ec);
    return fs::exists(dir / name / "LC_TIME") ? dir.string() : std::string();
}

// Runs checks (gtest assertions) in a child process with LC_ALL set to the compiled locale;
// returns true when the locale was built and no check failed.
template <class Fn> bool RunWithTestLocale(const std::string& name, Fn checks) {
    std::string dir = TestLocaleDir(name);
    if (dir.empty())
        return false;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("LOCPATH", dir.c_str(), 1);
        setenv("LC_ALL", name.c_str(), 1);
        checks();
        fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace marvane_test
