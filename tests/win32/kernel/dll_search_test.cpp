#include "win32/windows.h"

#include <gtest/gtest.h>

#include "testing_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Works in a folder for the life of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir) : m_old(fs::current_path()) {
        fs::current_path(dir);
    }
    ~ScopedCwd() {
        std::error_code ec;
        fs::current_path(m_old, ec);
    }

private:
    fs::path m_old;
};

// A copy of the probe module at path (its folders made).
std::string PlaceProbe(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(MARVANE_TEST_DLL_PROBE, path, fs::copy_options::overwrite_existing);
    return path;
}

std::string ModulePath(HMODULE h) {
    char buf[4096];
    DWORD n = GetModuleFileNameA(h, buf, sizeof buf);
    return n ? fs::weakly_canonical(std::string(buf, n)).string() : std::string();
}

std::string Canon(const std::string& p) {
    return fs::weakly_canonical(p).string();
}

// Loads name with the flags and gives the file loaded ("" and the error code otherwise), freeing
// the module again.
std::string Found(const std::string& name, DWORD flags = 0, DWORD* error = nullptr) {
    HMODULE h = flags ? LoadLibraryExA(name.c_str(), nullptr, flags) : LoadLibraryA(name.c_str());
    if (error)
        *error = h ? ERROR_SUCCESS : GetLastError();
    if (!h)
        return {};
    std::string path = ModulePath(h);
    using Probe = int (*)();
    auto probe = reinterpret_cast<Probe>(GetProcAddress(h, "DllProbeValue"));
    if (probe && probe() != 42)
        path += " (wrong probe)";
    FreeLibrary(h);
    return path;
}

// The folder of the test program, where a probe placed for a test is removed again.
class ProgramFolderFile {
public:
    explicit ProgramFolderFile(const std::string& name) {
        char exe[4096];
        DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
        m_path = (fs::path(std::string(exe, n)).parent_path() / name).string();
        PlaceProbe(m_path);
    }
    ~ProgramFolderFile() {
        std::error_code ec;
        fs::remove(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Runs checks that change the process for good (SetDefaultDllDirectories) in a child; the
// child's report of what failed comes back through a pipe.
std::string InChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        std::string report = body();
        ssize_t ignored = write(fds[1], report.data(), report.size());
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        report.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += " child ended abnormally";
    return report;
}

class DllSearch : public ::testing::Test {
protected:
    void TearDown() override { SetDllDirectoryA(nullptr); }
    marvane_test::TempDir root;
};

} // namespace

TEST_F(DllSearch, DllDirectoryIsKeptAsGiven) {
    char buf[64] = "untouched";
    EXPECT_EQ(GetDllDirectoryA(sizeof buf, buf), 0u);
    EXPECT_STREQ(buf, "");
    const std::string dir = root.path() + "/libs";
    ASSERT_TRUE(SetDllDirectoryA(dir.c_str()));
    std::vector<char> out(dir.size() + 1);
    EXPECT_EQ(GetDllDirectoryA(static_cast<DWORD>(dir.size()), out.data()), dir.size() + 1);
    EXPECT_EQ(GetDllDirectoryA(0, nullptr), dir.size() + 1);
    EXPECT_EQ(GetDllDirectoryA(static_cast<DWORD>(out.size()), out.data()), dir.size());
    EXPECT_EQ(std::string(out.data()), dir);
    ASSERT_TRUE(SetDllDirectoryA(""));
    EXPECT_EQ(GetDllDirectoryA(sizeof buf, buf), 0u);
    ASSERT_TRUE(SetDllDirectoryA(nullptr));
    EXPECT_EQ(GetDllDirectoryA(sizeof buf, buf), 0u);
}

// The standard order: the program's folder, the DLL directory, the system, the current folder.
TEST_F(DllSearch, StandardOrder) {
    const std::string name = "dllsearch-" + std::to_string(getpid()) + ".dll";
    const std::string libs = root.path() + "/libs", work = root.path() + "/work";
    PlaceProbe(libs + "/" + name);
    PlaceProbe(work + "/" + name);
    ScopedCwd cwd(work);

    EXPECT_EQ(Found(name), Canon(work + "/" + name)) << "the current folder";
    ASSERT_TRUE(SetDllDirectoryA(libs.c_str()));
    EXPECT_EQ(Found(name), Canon(libs + "/" + name)) << "the DLL directory, not the current one";
    {
        ProgramFolderFile app(name);
        EXPECT_EQ(Found(name), Canon(app.path())) << "the program's folder first";
    }
    // A DLL directory, even an empty one, takes the current folder out of the search.
    ASSERT_TRUE(SetDllDirectoryA(""));
    DWORD error = 0;
    EXPECT_EQ(Found(name, 0, &error), "");
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    fs::remove(libs + "/" + name);
    ASSERT_TRUE(SetDllDirectoryA(libs.c_str()));
    EXPECT_EQ(Found(name, 0, &error), "");
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    ASSERT_TRUE(SetDllDirectoryA(nullptr));
    EXPECT_EQ(Found(name), Canon(work + "/" + name));
}

TEST_F(DllSearch, NamesAndExtensions) {
    const std::string stem = "dllsearch-ext-" + std::to_string(getpid());
    const std::string work = root.path() + "/work";
    PlaceProbe(work + "/" + stem + ".dll");
    PlaceProbe(work + "/sub/" + stem + ".dll");
    ScopedCwd cwd(work);
    struct Case {
        std::string name;
        std::string file; // "" when nothing loads
    };
    const Case cases[] = {
        {stem, work + "/" + stem + ".dll"},
        {stem + ".dll", work + "/" + stem + ".dll"},
        {stem + ".", ""}, // a trailing point: no extension added
        {stem + ".DLL", ""},
        {"sub\\" + stem + ".dll", work + "/sub/" + stem + ".dll"},
        {"sub/../" + stem + ".dll", work + "/" + stem + ".dll"},
        {"nosuch/" + stem + ".dll", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD error = 0;
        std::string found = Found(c.name, 0, &error);
        EXPECT_EQ(found, c.file.empty() ? "" : Canon(c.file));
        if (c.file.empty()) {
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
        }
    }
    // A file that is no module.
    root.Write("work/" + stem + "-text.dll", "not a module");
    DWORD error = 0;
    EXPECT_EQ(Found(stem + "-text.dll", 0, &error), "");
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

// A relative folder is taken where the program was when it set it.
TEST_F(DllSearch, RelativeDllDirectoryIsFixedWhenSet) {
    const std::string name = "dllsearch-rel-" + std::to_string(getpid()) + ".dll";
    PlaceProbe(root.path() + "/a/libs/" + name);
    fs::create_directories(root.path() + "/b/libs");
    {
        ScopedCwd in(root.path() + "/a");
        ASSERT_TRUE(SetDllDirectoryA("libs"));
    }
    ScopedCwd in(root.path() + "/b");
    char buf[16];
    EXPECT_EQ(GetDllDirectoryA(sizeof buf, buf), 4u);
    EXPECT_STREQ(buf, "libs");
    EXPECT_EQ(Found(name), Canon(root.path() + "/a/libs/" + name));
}

TEST_F(DllSearch, UserFoldersWithSearchFlags) {
    const std::string name = "dllsearch-user-" + std::to_string(getpid()) + ".dll";
    const std::string work = root.path() + "/work";
    PlaceProbe(root.path() + "/one/" + name);
    PlaceProbe(root.path() + "/two/" + name);
    PlaceProbe(work + "/" + name);
    ScopedCwd cwd(work);
    const DWORD user = LOAD_LIBRARY_SEARCH_USER_DIRS;

    const std::wstring one = fs::path(root.path() + "/x/../one/.").wstring();
    DLL_DIRECTORY_COOKIE c1 = AddDllDirectory(one.c_str());
    ASSERT_NE(c1, nullptr) << GetLastError();
    DLL_DIRECTORY_COOKIE c2 = AddDllDirectory(fs::path(root.path() + "/two").wstring().c_str());
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(Found(name, user), Canon(root.path() + "/one/" + name));
    EXPECT_TRUE(RemoveDllDirectory(c1));
    EXPECT_EQ(Found(name, user), Canon(root.path() + "/two/" + name));
    EXPECT_FALSE(RemoveDllDirectory(c1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(RemoveDllDirectory(c2));
    // The current folder is never searched with search flags.
    DWORD error = 0;
    EXPECT_EQ(Found(name, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS, &error), "");
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // SetDllDirectoryA's folder is one of the user folders.
    ASSERT_TRUE(SetDllDirectoryA((root.path() + "/two").c_str()));
    EXPECT_EQ(Found(name, user), Canon(root.path() + "/two/" + name));
    EXPECT_EQ(Found(name, LOAD_LIBRARY_SEARCH_APPLICATION_DIR, &error), "");
    // The system interface is found whatever the flags.
    HMODULE k = LoadLibraryExA("kernel32.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    EXPECT_EQ(k, GetModuleHandleA("kernel32"));
    EXPECT_TRUE(FreeLibrary(k));
    // A full path needs no search folder.
    EXPECT_EQ(Found(work + "/" + name, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR), Canon(work + "/" + name));
}

TEST_F(DllSearch, RefusedArguments) {
    for (const wchar_t* folder : {L"", L"relative/libs", L"..\\libs", L"./libs"}) {
        SCOPED_TRACE(fs::path(folder).string());
        EXPECT_EQ(AddDllDirectory(folder), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(AddDllDirectory(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    for (DWORD flags : {DWORD{0}, DWORD{LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR}, DWORD{0x1},
                        DWORD{LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_WITH_ALTERED_SEARCH_PATH}}) {
        SCOPED_TRACE(flags);
        EXPECT_FALSE(SetDefaultDllDirectories(flags));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }

    struct LoadCase {
        const char* what;
        std::string name;
        DWORD flags;
    };
    const LoadCase loads[] = {
        {"altered path with a search flag", "x.dll",
         LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_SEARCH_SYSTEM32},
        {"the module's folder for a bare name", "x.dll", LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR},
        {"a relative folder with search flags", "sub/x.dll", LOAD_LIBRARY_SEARCH_DEFAULT_DIRS},
        {"a parent folder with search flags", "..\\x.dll", LOAD_LIBRARY_SEARCH_USER_DIRS},
    };
    for (const auto& c : loads) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadLibraryExA(c.name.c_str(), nullptr, c.flags), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

// Default folders hold for every load of the process, so they are set in a child.
TEST_F(DllSearch, DefaultDirectoriesReplaceTheStandardOrder) {
    const std::string name = "dllsearch-default-" + std::to_string(getpid()) + ".dll";
    const std::string work = root.path() + "/work", libs = root.path() + "/libs";
    PlaceProbe(work + "/" + name);
    PlaceProbe(libs + "/" + name);
    std::string report = InChild([&]() -> std::string {
        std::string fails;
        auto check = [&](bool ok, const char* what) {
            if (!ok)
                fails += std::string(what) + "; ";
        };
        ScopedCwd cwd(work);
        check(Found(name) == Canon(work + "/" + name), "standard order before");
        check(SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS), "set defaults");
        DWORD error = 0;
        check(Found(name, 0, &error).empty() && error == ERROR_MOD_NOT_FOUND,
              "current folder not searched");
        DLL_DIRECTORY_COOKIE c = AddDllDirectory(fs::path(libs).wstring().c_str());
        check(c != nullptr, "add folder");
        check(Found(name) == Canon(libs + "/" + name), "user folder searched");
        check(LoadLibraryA("sub/x.dll") == nullptr && GetLastError() == ERROR_INVALID_PARAMETER,
              "relative folder refused");
        check(SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR), "set application");
        check(Found(name, 0, &error).empty(), "user folder left out");
        check(Found(name, LOAD_LIBRARY_SEARCH_USER_DIRS) == Canon(libs + "/" + name),
              "flags of the call win");
        check(GetModuleHandleA("kernel32") == LoadLibraryA("kernel32"), "system interface");
        return fails;
    });
    EXPECT_EQ(report, "");
}

// A module the user may not read is refused as such, found by name or by its full path.
TEST_F(DllSearch, UnreadableModuleIsDenied) {
    const std::string name = "dllsearch-denied-" + std::to_string(getpid()) + ".dll";
    const std::string dir = root.path() + "/libs";
    const std::string file = PlaceProbe(dir + "/" + name);
    fs::permissions(root.path(), fs::perms(0755));
    fs::permissions(dir, fs::perms(0755));
    fs::permissions(file, fs::perms::none);
    int rc = marvane_test::RunUnprivileged([&] {
        if (LoadLibraryA(file.c_str()) || GetLastError() != ERROR_ACCESS_DENIED)
            return 1;
        if (!SetDllDirectoryA(dir.c_str()))
            return 2;
        if (LoadLibraryA(name.c_str()) || GetLastError() != ERROR_ACCESS_DENIED)
            return 3;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}
