/*
 * Checks how the folder calls turn a CSIDL number into a path. A variable such as MARVANE_DESKTOP
 * can name the folder outright; with these unset, the desktop and documents folders come from
 * user-dirs.dirs under XDG_CONFIG_HOME, and local application data from XDG_DATA_HOME. Each test
 * points the variables into a temporary directory before it asks, since the calls read the
 * environment.
 */
#include "testing_support.h"

#include "win32/shell.h"

#include <sys/stat.h>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;

TEST(SpecialFolders, EnvironmentOverrides) {
    TempDir dir;
    struct Case {
        int csidl;
        const char* var;
    } cases[] = {
        {CSIDL_DESKTOP, "MARVANE_DESKTOP"},
        {CSIDL_PERSONAL, "MARVANE_PERSONAL"},
        {CSIDL_LOCAL_APPDATA, "MARVANE_LOCAL_APPDATA"},
        {CSIDL_COMMON_APPDATA, "MARVANE_COMMON_APPDATA"},
        {CSIDL_PROGRAM_FILES, "MARVANE_PROGRAM_FILES"},
        {CSIDL_PROGRAM_FILESX86, "MARVANE_PROGRAM_FILESX86"},
    };
    for (const Case& c : cases) {
        std::string folder = dir / c.var;
        ScopedEnv env(c.var, folder);
        char buf[MAX_PATH] = "x";
        // The folder does not exist yet and creation is off, so the lookup fails. The same call
        // with TRUE has to make the folder, which the stat below confirms.
        EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, buf, c.csidl, FALSE)) << c.var;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, buf, c.csidl, TRUE)) << c.var;
        EXPECT_EQ(std::string(buf), folder);
        struct stat st;
        EXPECT_EQ(stat(folder.c_str(), &st), 0);
        char buf2[MAX_PATH];
        EXPECT_EQ(SHGetFolderPathA(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, buf2), S_OK);
        EXPECT_EQ(std::string(buf2), folder);
    }
    char buf[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x77, nullptr, 0, buf), E_INVALIDARG);
    // MAX_PATH letters after the directory cannot fit a MAX_PATH buffer, so the call must fail
    // with its own error instead of returning a shortened path.
    std::string longFolder = dir.path() + "/" + std::string(MAX_PATH, 'l');
    ScopedEnv env("MARVANE_PERSONAL", longFolder);
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, buf, CSIDL_PERSONAL, FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
}

TEST(SpecialFolders, XdgUserDirsAndFallbacks) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path());
    ScopedEnv config("XDG_CONFIG_HOME", dir / "cfg");
    ScopedEnv data("XDG_DATA_HOME", dir / "data");
    unsetenv("MARVANE_DESKTOP");
    unsetenv("MARVANE_PERSONAL");
    unsetenv("MARVANE_LOCAL_APPDATA");
    // Two lines name the documents folder; the one under $HOME must be the result.
    dir.Write("cfg/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                                    "XDG_DOCUMENTS_DIR=\"/abs/ignored\"\n"
                                    "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    char buf[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, buf, CSIDL_DESKTOP, TRUE));
    EXPECT_EQ(std::string(buf), dir / "Bureau");
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, buf, CSIDL_PERSONAL, TRUE));
    EXPECT_EQ(std::string(buf), dir / "Docs");
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, buf, CSIDL_LOCAL_APPDATA, TRUE));
    EXPECT_EQ(std::string(buf), dir / "data");
    // With no entry left, the answer falls back to Documents under HOME. The flag inside the CSIDL
    // asks for creation, although the last argument is FALSE.
    dir.Write("cfg/user-dirs.dirs", "");
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, buf, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, FALSE));
    EXPECT_EQ(std::string(buf), dir / "Documents");
}

TEST(SpecialFolders, NeverWow64) {
    BOOL wow = TRUE;
    EXPECT_TRUE(IsWow64Process(nullptr, &wow));
    EXPECT_FALSE(wow);
    EXPECT_FALSE(IsWow64Process(nullptr, nullptr));
}
