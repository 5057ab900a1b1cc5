// Configuration path builders over real folders: every place points at a temporary folder.
#include "CSdkUtil.h"
#include "CSdkUtil2.h"
#include "testing_support.h"
#include "win32/windows.h"

#include <cstring>
#include <memory>
#include <regex>

using marvane_test::ReadFile;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

// A temporary world: current folder, system folder and special folders.
class Places {
public:
    // The members are built in the order of their declaration, so the temporary folder exists
    // before the variables that point into it. The body then creates the folders and enters the
    // current one.
    Places()
        : m_sys("MARVANE_SYSTEM_DIR", m_dir / "sys"),
          m_common("MARVANE_COMMON_APPDATA", m_dir / "common"),
          m_local("MARVANE_LOCAL_APPDATA", m_dir / "local"),
          m_pf("MARVANE_PROGRAM_FILES", m_dir / "pf"),
          m_pf86("MARVANE_PROGRAM_FILESX86", m_dir / "pf86") {
        for (const char* d : {"cwd", "sys", "common", "local", "pf", "pf86"})
            std::filesystem::create_directories(m_dir / d);
        // The current folder belongs to the whole process, so the old one is remembered for the
        // destructor.
        m_old = std::filesystem::current_path();
        std::filesystem::current_path(m_dir / "cwd");
    }
    // Leaves the temporary folder before the members are destroyed, because TempDir goes last and
    // should not be the current folder by then.
    ~Places() { std::filesystem::current_path(m_old); }
    std::string operator/(const std::string& rel) const { return m_dir / rel; }
    std::string Write(const std::string& rel) const { return m_dir.Write(rel, "x"); }

private:
    TempDir m_dir;
    ScopedEnv m_sys, m_common, m_local, m_pf, m_pf86;
    std::filesystem::path m_old;
};

std::string Win(const std::string& native) {
    std::string s = native;
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return s;
}

// The result: the host folder with '\' before the name (the system interface's paths are native).
std::string Joined(const std::string& folder, const std::string& rest) {
    return folder + "\\" + rest;
}

// The time of writing varies, so only its shape is matched. The first group captures the path.
const std::regex
    kUseLine(R"(use (.*) - modified [A-Z][a-z]+day, [A-Z][a-z]+ \d\d, \d{4} at \d\d:\d\d:\d\d)");

} // namespace

TEST(SdkUtil, CurrentFolderFirstThenSystemFolder) {
    Places p;
    char buf[600];
    p.Write("cwd/both.ini");
    p.Write("sys/both.ini");
    p.Write("sys/sys.ini");
    EXPECT_TRUE(CSdkUtil::NewConfig());
    // The result buffer is also read on entry, where it may hold the NO ECHO marker, so it has to
    // be a terminated string before the first call.
    strcpy(buf, "");
    // The name exists in both folders and the current one wins.
    EXPECT_TRUE(CSdkUtil::Build_SDK_Filename(buf, const_cast<char*>("both.ini")));
    EXPECT_EQ(std::string(buf), Joined(p / "cwd", "both.ini"));
    EXPECT_TRUE(CSdkUtil::Build_SDK_Filename(buf, const_cast<char*>("sys.ini")));
    EXPECT_EQ(std::string(buf), Joined(p / "sys", "sys.ini"));
    EXPECT_FALSE(CSdkUtil::Build_SDK_Filename(buf, const_cast<char*>("none.ini")));
    EXPECT_EQ(std::string(buf), Joined(p / "sys", "none.ini")); // the last candidate
    // A name that is a file is no folder.
    EXPECT_FALSE(CSdkUtil::Build_SDK_Foldername(buf, const_cast<char*>("both.ini")));
    std::filesystem::create_directories(p / "sys/cfgdir");
    EXPECT_TRUE(CSdkUtil::Build_SDK_Foldername(buf, const_cast<char*>("cfgdir")));

    std::string diag = ReadFile(p / "cwd/config.txt");
    std::vector<std::string> lines;
    // Splits at each CRLF. A last line without one would be left out and make the count wrong.
    for (size_t i = 0, e; (e = diag.find("\r\n", i)) != std::string::npos; i = e + 2)
        lines.push_back(diag.substr(i, e - i));
    // Each of the five builder calls since NewConfig adds one line. A hit gives the full path and
    // its time, a miss only the name that was asked for.
    ASSERT_EQ(lines.size(), 5u) << diag;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kUseLine)) << lines[0];
    EXPECT_EQ(m[1], Joined(p / "cwd", "both.ini"));
    EXPECT_EQ(lines[2], "none.ini not found.");
    EXPECT_EQ(lines[3], "both.ini not found.");
    EXPECT_TRUE(std::regex_match(lines[4], kUseLine));
}

TEST(SdkUtil, NoEchoMarker) {
    Places p;
    CSdkUtil::NewConfig();
    // The marker must be the whole text. A longer word or even one trailing blank makes the call
    // write its line as usual.
    struct Case {
        std::vector<char> start;
        bool echoed;
    } cases[] = {
        {{'N', 'O', ' ', 'E', 'C', 'H', 'O', 0}, false},
        {{'N', 'O', ' ', 'E', 'C', 'H', 'O', 'E', 'S', 0}, true},
        {{'N', 'O', ' ', 'E', 'C', 'H', 'O', ' ', 0}, true},
    };
    for (const auto& c : cases) {
        char buf[600] = {};
        // The call replaces the buffer with its result, so the marker has to be put back before
        // every call that should stay silent.
        std::memcpy(buf, c.start.data(), c.start.size());
        size_t before = ReadFile(p / "cwd/config.txt").size();
        CSdkUtil::Build_SDK_Filename(buf, const_cast<char*>("x.ini"));
        EXPECT_EQ(ReadFile(p / "cwd/config.txt").size() > before, c.echoed);
    }
    // NewConfig empties the file (and creates a missing one).
    CSdkUtil::NewConfig();
    EXPECT_EQ(ReadFile(p / "cwd/config.txt"), "");
}

TEST(SdkUtil, SpecialFolders) {
    Places p;
    p.Write("common/Tolvek/setup.ini");
    p.Write("local/Tolvek/user.ini");
    p.Write("pf/pf.ini");
    p.Write("pf86/pf86.ini");
    std::filesystem::create_directories(p / "common/Tolvek/data");
    char buf[600] = "";
    // The application-data forms put "Tolvek\" in front of the name. The program-files forms give
    // a double separator, since the name given to Joined already begins with one: "pf" and
    // "\pf.ini" make "pf\\pf.ini".
    struct Case {
        bool (*fn)(char*, char*);
        const char* name;
        std::string expected;
        bool found;
    } cases[] = {
        {CSdkUtil::Build_SDK_Filename_App_Data, "setup.ini",
         Joined(p / "common", "Tolvek\\setup.ini"), true},
        {CSdkUtil::Build_SDK_Filename_Local_App_Data, "user.ini",
         Joined(p / "local", "Tolvek\\user.ini"), true},
        {CSdkUtil::Build_SDK_Filename_ProgramFiles, "pf.ini", Joined(p / "pf", "\\pf.ini"), true},
        {CSdkUtil::Build_SDK_Filename_ProgramFilesX86, "pf86.ini", Joined(p / "pf86", "\\pf86.ini"),
         true},
        {CSdkUtil::Build_SDK_Foldername_App_Data, "data", Joined(p / "common", "Tolvek\\data"),
         true},
        {CSdkUtil::Build_SDK_Foldername_ProgramFiles, "nothing", Joined(p / "pf", "\\nothing"),
         false},
        {CSdkUtil::Build_SDK_Filename_App_Data, "none.ini",
         Joined(p / "common", "Tolvek\\none.ini"), false},
    };
    for (const auto& c : cases) {
        // The buffer is shared by all cases and still holds the previous path, which must have no
        // influence on the next one.
        EXPECT_EQ(c.fn(buf, const_cast<char*>(c.name)), c.found) << c.name;
        EXPECT_EQ(std::string(buf), c.expected);
    }
    // Without the special folder, the current-folder candidate stays.
    ScopedEnv broken("MARVANE_PROGRAM_FILES", p / "missing");
    EXPECT_FALSE(CSdkUtil::Build_SDK_Filename_ProgramFiles(buf, const_cast<char*>("pf.ini")));
}

TEST(SdkUtil2, DiagnosticFileOfItsOwn) {
    Places p;
    std::filesystem::create_directories(p / "logs");
    // The final separator matters, because "Config.txt" is simply put after the prefix.
    std::string prefix = p / "logs/";
    p.Write("common/Viewer/setup.ini");
    std::filesystem::path cfg = std::filesystem::path(p / "logs") / "Config.txt";
    { std::ofstream(cfg) << "old line\n"; }
    // With false the existing file is kept. The second object below, built with true, empties the
    // same file.
    CSdkUtil2 keep(const_cast<char*>(Win(prefix).c_str()), false);
    EXPECT_EQ(ReadFile(cfg), "old line\n");
    CSdkUtil2 util(const_cast<char*>(Win(prefix).c_str()), true);
    EXPECT_EQ(ReadFile(cfg), "");
    char buf[600] = "";
    // Here the folder under the application data is an argument, unlike in CSdkUtil.
    EXPECT_TRUE(util.Build_SDK_Filename_App_Data(buf, const_cast<char*>("setup.ini"),
                                                 const_cast<char*>("Viewer")));
    EXPECT_EQ(std::string(buf), Joined(p / "common", "Viewer\\setup.ini"));
    std::string text = ReadFile(cfg);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, kUseLine)) << text;
    EXPECT_EQ(m[1], Joined(p / "common", "Viewer\\setup.ini"));
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // Global checks copy the path.
    std::string missing = p / "nowhere.ini";
    // The path is checked as given, with no folder searched. It is copied to the result even when
    // the file does not exist.
    EXPECT_FALSE(util.Build_SDK_FilenameGlobal(buf, const_cast<char*>(missing.c_str())));
    EXPECT_EQ(std::string(buf), missing);
    EXPECT_NE(ReadFile(cfg).find(missing + " not found.\r\n"), std::string::npos);
    EXPECT_TRUE(util.Build_SDK_FoldernameGlobal(buf, const_cast<char*>((p / "logs").c_str())));

    // A prefix without separator is a prefix of the file name; an empty string gives Config.txt
    // in the current folder.
    CSdkUtil2 glued(const_cast<char*>((p / "logs").c_str()), true);
    EXPECT_TRUE(std::filesystem::exists(p / "logsConfig.txt"));
    CSdkUtil2 here(CString(""), true);
    EXPECT_TRUE(std::filesystem::exists(p / "cwd/Config.txt"));
}

TEST(SdkUtil2, DefaultObjectWritesNothingAndStringFormsMatch) {
    Places p;
    p.Write("cwd/app.ini");
    p.Write("pf/Prod/prod.ini");
    // An object built without a prefix has no diagnostic file, so a successful search must not
    // create one in the current folder.
    CSdkUtil2 quiet;
    char buf[600] = "";
    EXPECT_TRUE(quiet.Build_SDK_Filename(buf, const_cast<char*>("app.ini")));
    EXPECT_FALSE(std::filesystem::exists(p / "cwd/Config.txt"));

    // Two objects with separate diagnostic files run the same searches, one through character
    // buffers and one through strings, so that the results and the files can be compared.
    CSdkUtil2 util(const_cast<char*>((p / "a_").c_str()), true);
    CSdkUtil2 same(const_cast<char*>((p / "b_").c_str()), true);
    // 32-bit program files: this process is never a 32-bit process on a 64-bit system, so the
    // program-files folder is searched.
    EXPECT_TRUE(util.Build_SDK_Filename_ProgramFilesX86(buf, const_cast<char*>("prod.ini"),
                                                        const_cast<char*>("Prod")));
    EXPECT_EQ(std::string(buf), Joined(p / "pf", "Prod\\prod.ini"));
    CString result;
    EXPECT_TRUE(same.Build_SDK_Filename_ProgramFilesX86(result, "prod.ini", "Prod"));
    EXPECT_EQ(std::string(result), std::string(buf));
    // The string's own length must agree with its text, which would not be so if it were filled as
    // a raw buffer and its length never updated.
    EXPECT_EQ(result.GetLength(), static_cast<int>(std::strlen(buf)));
    EXPECT_TRUE(util.Build_SDK_Filename(buf, const_cast<char*>("app.ini")));
    EXPECT_TRUE(same.Build_SDK_Filename(result, "app.ini"));
    EXPECT_EQ(std::string(result), std::string(buf));
    // Removes the time but not the date, since the twin calls may fall on either side of a second.
    auto strip = [](std::string s) {
        return std::regex_replace(s, std::regex(" at \\d\\d:\\d\\d:\\d\\d"), "");
    };
    // This holds only while both objects make the same calls in the same order, so a call added to
    // one above must be added to the other.
    EXPECT_EQ(strip(ReadFile(p / "a_Config.txt")), strip(ReadFile(p / "b_Config.txt")));

    // A result string holding NO ECHO suppresses the line.
    size_t before = ReadFile(p / "b_Config.txt").size();
    // The result string plays the part of the character buffer: its content on entry decides
    // whether a line is written.
    CString marker("NO ECHO");
    same.Build_SDK_Filename(marker, "app.ini");
    EXPECT_EQ(ReadFile(p / "b_Config.txt").size(), before);

    // A path that does not fit the string's 260 characters never overruns it.
    std::string longName(400, 'n');
    CString big;
    // A path of 400 characters cannot be returned whole, so the call must fail and the result stay
    // within the limit.
    EXPECT_FALSE(same.Build_SDK_FilenameGlobal(big, CString(longName.c_str())));
    EXPECT_LE(big.GetLength(), 260);
}
