#include "CMarvaneApp.h"
#include "framework/framework.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

TEST(Module, ApplicationObjectIsInitialisedAtLoad) {
    CWinApp* app = AfxGetApp();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->IsKindOf(RUNTIME_CLASS(CMarvaneApp)));
    EXPECT_STREQ(app->m_pszProfileName, "Marvane_Dravon.INI");
    EXPECT_STREQ(app->m_pszExeName, "Marvane_Dravon");
    EXPECT_STREQ(AfxGetAppName(), "Marvane_Dravon");
    HINSTANCE self = GetModuleHandleA("kernel32");
    EXPECT_EQ(app->m_hInstance, self);
    EXPECT_EQ(AfxGetInstanceHandle(), self);
    EXPECT_EQ(AfxGetResourceHandle(), self);
    EXPECT_EQ(AfxGetThread(), app);
}

namespace {

bool IsEmptyFolder(const std::string& dir) {
    return std::filesystem::is_empty(dir);
}

} // namespace

// A program that is not linked to the library loads and unloads it and reports its threads
// and open descriptors; nothing may appear in any folder the library could write to.
TEST(Module, LoadAndUnloadTouchNoFileAndStartNoThread) {
    marvane_test::TempDir cwd, home, config, windows, data, desktop, personal, common;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        if (chdir(cwd.path().c_str()) != 0)
            _exit(90);
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        setenv("MARVANE_WINDOWS_DIR", windows.path().c_str(), 1);
        setenv("MARVANE_SYSTEM_DIR", windows.path().c_str(), 1);
        setenv("MARVANE_DESKTOP", desktop.path().c_str(), 1);
        setenv("MARVANE_PERSONAL", personal.path().c_str(), 1);
        setenv("MARVANE_LOCAL_APPDATA", data.path().c_str(), 1);
        setenv("MARVANE_COMMON_APPDATA", common.path().c_str(), 1);
        setenv("MARVANE_PROGRAM_FILES", common.path().c_str(), 1);
        setenv("MARVANE_PROGRAM_FILESX86", common.path().c_str(), 1);
        execl(MARVANE_LOAD_PROBE, MARVANE_LOAD_PROBE, MARVANE_LIBRARY_FILE,
              static_cast<char*>(nullptr));
        _exit(91);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << text;

    std::istringstream in(text);
    long tasksBefore = -1, tasksLoaded = -1, tasksAfter = -1;
    long fdsBefore = -1, fdsLoaded = -1, fdsAfter = -1, appFound = -1;
    in >> tasksBefore >> tasksLoaded >> tasksAfter >> fdsBefore >> fdsLoaded >> fdsAfter >>
        appFound;
    ASSERT_FALSE(in.fail()) << text;
    EXPECT_EQ(appFound, 1) << "the library's initialisation did not run";
    EXPECT_EQ(tasksLoaded, tasksBefore);
    EXPECT_EQ(tasksAfter, tasksBefore);
    EXPECT_EQ(fdsLoaded, fdsBefore);
    EXPECT_EQ(fdsAfter, fdsBefore);
    for (const auto* dir : {&cwd, &home, &config, &windows, &data, &desktop, &personal, &common})
        EXPECT_TRUE(IsEmptyFolder(dir->path())) << dir->path();
}

// The library installed in a folder whose path is far longer than MAX_PATH starts as anywhere
// else: its application object takes the module's base name.
TEST(Module, LoadsFromAFolderOfAnyLength) {
    marvane_test::TempDir root;
    std::string deep = root.path();
    while (deep.size() < 600)
        deep += "/" + std::string(50, 'd');
    std::filesystem::create_directories(deep);
    const std::string copy = deep + "/libMarvane_Dravon.so";
    std::filesystem::copy_file(MARVANE_LIBRARY_FILE, copy);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(MARVANE_LOAD_PROBE, MARVANE_LOAD_PROBE, copy.c_str(), static_cast<char*>(nullptr));
        _exit(91);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the library ended its host";
    ASSERT_EQ(WEXITSTATUS(status), 0) << text;
    std::istringstream in(text);
    long counts[6];
    int appFound = -1;
    std::string name;
    for (long& c : counts)
        in >> c;
    in >> appFound >> name;
    ASSERT_FALSE(in.fail()) << text;
    EXPECT_EQ(appFound, 1);
    EXPECT_EQ(name, "Marvane_Dravon");
}
