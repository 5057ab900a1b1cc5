/*
 * Exercises the shell link object: settings go in through IShellLinkA, and files are written and
 * read through IPersistFile on the same object. Saved shortcuts are checked three ways, by the
 * external lnkinfo tool, by raw header bytes and by loading them into a fresh object. Other tests
 * cover buffer limits, the dirty state, the .desktop text format and damaged files, where a failed
 * load has to leave the earlier settings alone. The fixture starts COM before it creates a link
 * and releases that link before COM ends.
 */
#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>

namespace {

using marvane_test::ReadFile;
using marvane_test::TempDir;

// Widens byte by byte without decoding UTF-8, so it is right only for ASCII file names, which is
// what the tests use for the files themselves. Accented text appears in the link's settings, not
// in names passed here.
std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// What lnkinfo reports: "Key : value" lines, keys trimmed.
std::map<std::string, std::string> LnkInfo(const std::string& file, int* status = nullptr) {
    std::map<std::string, std::string> out;
    // The quotes keep names with spaces, such as "target only.lnk", in one argument. The file name
    // must not contain a single quote itself.
    std::string cmd = "lnkinfo '" + file + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    // If the tool cannot be started, the map is empty and the caller's status keeps its initial
    // value, which is why callers start it at -1.
    if (!p)
        return out;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        // Splits at the first colon followed by a space, so a later one stays in the value, and
        // the colon of a drive letter followed by a backslash is no separator. Lines without the
        // separator are skipped.
        size_t colon = s.find(": ");
        if (colon == std::string::npos)
            continue;
        std::string key = s.substr(0, colon), value = s.substr(colon + 2);
        size_t a = key.find_first_not_of("\t ");
        size_t b = key.find_last_not_of("\t ");
        if (a == std::string::npos)
            continue;
        // A key that is reported twice keeps its last value.
        out[key.substr(a, b - a + 1)] = value;
    }
    // The exit code is passed on, or -1 when the tool did not end normally.
    int st = pclose(p);
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// Gives each test a fresh temporary directory and one link object, owned by the fixture. Links a
// test makes with NewLink are released by the test, before TearDown closes COM.
class ShellLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        link = NewLink();
    }
    void TearDown() override {
        if (link)
            link->Release();
        CoUninitialize();
    }
    // Hands the caller a reference that it must release.
    static IShellLinkA* NewLink() {
        IShellLinkA* l = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&l)),
                  S_OK);
        return l;
    }
    // Borrows the link's IPersistFile interface for one save and releases it again, so the
    // caller's reference count is unchanged. TRUE makes the file the link's current file.
    static HRESULT Save(IShellLinkA* l, const std::string& file) {
        IPersistFile* pf = nullptr;
        l->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf));
        HRESULT hr = pf->Save(Wide(file).c_str(), TRUE);
        pf->Release();
        return hr;
    }
    static HRESULT Load(IShellLinkA* l, const std::string& file) {
        IPersistFile* pf = nullptr;
        l->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf));
        HRESULT hr = pf->Load(Wide(file).c_str(), STGM_READ);
        pf->Release();
        return hr;
    }
    // Drops the result code and relies on GetPath to terminate the buffer even when no path is
    // set.
    static std::string Path(IShellLinkA* l) {
        char buf[MAX_PATH];
        l->GetPath(buf, MAX_PATH, nullptr, SLGP_UNCPRIORITY);
        return buf;
    }
    static std::string Args(IShellLinkA* l) {
        char buf[1024];
        l->GetArguments(buf, sizeof buf);
        return buf;
    }

    TempDir dir;
    IShellLinkA* link = nullptr;
};

// One shortcut to write and read back. An empty string means that lnkinfo must not report the part
// at all.
struct LinkCase {
    const char* name;
    std::string path, arguments, description, workdir, icon, relative;
    int iconIndex;
    // The key is in the low byte and the modifiers are in the high byte, as MAKEWORD('K', ...)
    // builds it.
    WORD hotkey;
    int show;
};

TEST_F(ShellLinkTest, RoundTripsAgreeWithAnIndependentReader) {
    const LinkCase cases[] = {
        {"full", "C:\\Program Files\\App\\app.exe", "--fast \"x y\"", "Start the app", "C:\\Work",
         "C:\\icons\\app.ico", ".\\app.exe", 3, MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT),
         SW_SHOWMAXIMIZED},
        {"target only", "C:\\tools\\run.bat", "", "", "", "", "", 0, 0, SW_SHOWNORMAL},
        {"non-ascii", "C:\\Données\\écran café.exe", "-t «ü»", "Démo ☃ ü", "C:\\Données", "", "", 0,
         0, SW_SHOWMINNOACTIVE},
        {"beyond the basic plane", "C:\\a\\𝄞.exe", "𝄞", "𝄞 music", "", "", "", 0, 0, SW_SHOWNORMAL},
        {"network share", "\\\\server\\share\\tools\\run.exe", "-n", "On the share", "", "", "", 0, 0,
         SW_SHOWNORMAL},
        {"native path", "/usr/bin/env", "bash -c 'echo $HOME'", "A native target", "/tmp",
         "/usr/share/icons/x.png", "", -7, MAKEWORD(0x70, HOTKEYF_SHIFT), SW_SHOWNORMAL},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        IShellLinkA* l = NewLink();
        ASSERT_EQ(l->SetPath(c.path.c_str()), S_OK);
        l->SetArguments(c.arguments.c_str());
        l->SetDescription(c.description.c_str());
        l->SetWorkingDirectory(c.workdir.c_str());
        l->SetIconLocation(c.icon.c_str(), c.iconIndex);
        l->SetRelativePath(c.relative.c_str(), 0);
        l->SetHotkey(c.hotkey);
        l->SetShowCmd(c.show);
        std::string file = dir / (std::string(c.name) + ".lnk");
        ASSERT_EQ(Save(l, file), S_OK);
        l->Release();

        int status = -1;
        auto info = LnkInfo(file, &status);
        EXPECT_EQ(status, 0);
        // The reader installed here decodes UTF-16 surrogate pairs wrongly: its view of texts
        // that need them is not compared; the file holds the pair itself.
        bool pairs = std::string(c.name) == "beyond the basic plane";
        // A target that starts with two backslashes is a share, which the tool lists under another
        // key than a local path. For the musical clef U+1D11E the bytes are checked directly: its
        // pair D834 DD1E is stored low byte first as 34 D8 1E DD.
        bool network = c.path.rfind("\\\\", 0) == 0;
        if (network)
            EXPECT_EQ(info["Network path"], c.path);
        else if (!pairs)
            EXPECT_EQ(info["Local path"], c.path);
        else
            EXPECT_NE(ReadFile(file).find("\x34\xD8\x1E\xDD"), std::string::npos);
        // Compares one reported text with the value that was set. Absence is tested with count,
        // because info[key] would insert an empty entry and so hide the difference between missing
        // and empty.
        auto expectString = [&](const char* key, const std::string& value) {
            // The icon location is still compared in the surrogate pair case, since it is empty
            // there and needs no decoding.
            if (pairs && key != std::string("Icon location"))
                return;
            if (value.empty())
                EXPECT_EQ(info.count(key), 0u) << key;
            else
                EXPECT_EQ(info[key], value) << key;
        };
        expectString("Description", c.description);
        expectString("Working directory", c.workdir);
        expectString("Command line arguments", c.arguments);
        expectString("Icon location", c.icon);
        expectString("Relative path", c.relative);
        EXPECT_EQ(info["Icon index"], std::to_string(c.iconIndex));

        // Show command and hot key sit at their documented header offsets.
        std::string bytes = ReadFile(file);
        // The header is 0x4C (76) bytes long; the check keeps the reads below inside the string.
        ASSERT_GE(bytes.size(), 0x4Cu);
        // Copies four bytes, so the offset needs no alignment. The value is taken in host order,
        // which matches the file on a little-endian machine.
        auto u32 = [&](size_t at) {
            uint32_t v;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        EXPECT_EQ(u32(0), 0x4Cu);
        EXPECT_EQ(u32(0x3C), static_cast<uint32_t>(c.show));
        // The hot key fills only the low 16 bits; the rest of the four bytes is masked off.
        EXPECT_EQ(static_cast<WORD>(u32(0x40) & 0xFFFF), c.hotkey);

        // A new object proves that the values come from the file and not from the setters called
        // above.
        IShellLinkA* r = NewLink();
        ASSERT_EQ(Load(r, file), S_OK);
        EXPECT_EQ(Path(r), c.path);
        EXPECT_EQ(Args(r), c.arguments);
        char buf[1024];
        r->GetDescription(buf, sizeof buf);
        EXPECT_EQ(std::string(buf), c.description);
        r->GetWorkingDirectory(buf, sizeof buf);
        EXPECT_EQ(std::string(buf), c.workdir);
        // Starts at a value no case uses, so an index of 0 passes only if the getter really wrote
        // it.
        int index = 99;
        r->GetIconLocation(buf, sizeof buf, &index);
        EXPECT_EQ(std::string(buf), c.icon);
        EXPECT_EQ(index, c.iconIndex);
        WORD hk = 0;
        r->GetHotkey(&hk);
        EXPECT_EQ(hk, c.hotkey);
        int show = 0;
        r->GetShowCmd(&show);
        EXPECT_EQ(show, c.show);
        r->Release();
    }
}

TEST_F(ShellLinkTest, ExistingTargetIsDescribed) {
    // The target really exists here, with 1234 bytes, so the saved shortcut can describe its size,
    // drive and time.
    std::string target = dir.Write("bin/tool.sh", std::string(1234, 'x'));
    link->SetPath(target.c_str());
    std::string file = dir / "tool.lnk";
    ASSERT_EQ(Save(link, file), S_OK);
    auto info = LnkInfo(file);
    EXPECT_EQ(info["File size"], "1234 bytes");
    EXPECT_EQ(info["Drive type"], "Fixed (3)");
    EXPECT_NE(info["Modification time"], "Not set (0)");

    IShellLinkA* r = NewLink();
    ASSERT_EQ(Load(r, file), S_OK);
    WIN32_FIND_DATAA fd;
    char buf[MAX_PATH];
    EXPECT_EQ(r->GetPath(buf, MAX_PATH, &fd, 0), S_OK);
    EXPECT_EQ(fd.nFileSizeLow, 1234u);
    EXPECT_EQ(std::string(fd.cFileName), "tool.sh");
    // 0x10 is the directory attribute, which a plain file must not have.
    EXPECT_EQ(fd.dwFileAttributes & 0x10u, 0u);
    EXPECT_NE(fd.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_EQ(r->Resolve(nullptr, SLR_NO_UI), S_OK);
    // Changing the target in memory is enough for Resolve to look for the new path and report it
    // missing.
    r->SetPath((dir / "missing").c_str());
    EXPECT_EQ(r->Resolve(nullptr, SLR_NO_UI), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    r->Release();
}

TEST_F(ShellLinkTest, GettersCutAtTheBufferAndCheckArguments) {
    link->SetPath("C:\\abcdefgh.exe");
    char buf[6];
    std::memset(buf, 'Z', sizeof buf);
    // The size counts the terminator: 5 leaves room for the four characters "C:\a" and a zero. The
    // sixth byte still holds its Z, which shows that nothing was written past the given size.
    EXPECT_EQ(link->GetPath(buf, 5, nullptr, 0), S_OK);
    EXPECT_STREQ(buf, "C:\\a");
    EXPECT_EQ(buf[5], 'Z');
    // With size 0 not even the terminator fits, so this is an argument error and not an empty
    // result.
    EXPECT_EQ(link->GetPath(buf, 0, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(link->SetPath(nullptr), E_INVALIDARG);
    // The shortcut format counts the characters of a text in 16 bits, at most 65535, so 70000 must
    // be refused.
    EXPECT_EQ(link->SetDescription(std::string(70000, 'd').c_str()),
              HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    IShellLinkA* empty = NewLink();
    buf[0] = 'Z';
    // No target set is reported as S_FALSE, which is a success code, and the buffer is emptied so
    // the earlier Z does not remain.
    EXPECT_EQ(empty->GetPath(buf, sizeof buf, nullptr, 0), S_FALSE);
    EXPECT_STREQ(buf, "");
    PIDLIST_ABSOLUTE pidl;
    EXPECT_EQ(empty->GetIDList(&pidl), E_NOTIMPL);
    empty->Release();
}

TEST_F(ShellLinkTest, CurrentFileAndDirtyState) {
    IPersistFile* pf = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf));
    // A pointer value other than null, so the check below fails if GetCurFile leaves it untouched.
    LPOLESTR cur = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(pf->GetCurFile(&cur), S_FALSE);
    EXPECT_EQ(cur, nullptr);
    EXPECT_EQ(pf->IsDirty(), S_FALSE);
    link->SetPath("C:\\a.exe");
    // A setter marks the link as changed, and saving it as the current file clears the mark again.
    EXPECT_EQ(pf->IsDirty(), S_OK);
    std::string file = dir / "a.lnk";
    EXPECT_EQ(pf->Save(Wide(file).c_str(), TRUE), S_OK);
    EXPECT_EQ(pf->IsDirty(), S_FALSE);
    ASSERT_EQ(pf->GetCurFile(&cur), S_OK);
    EXPECT_EQ(std::wstring(cur), Wide(file));
    // The returned name was allocated for the caller, who frees it with the COM allocator.
    CoTaskMemFree(cur);
    link->SetArguments("-x");
    EXPECT_EQ(pf->Save(nullptr, FALSE), S_OK); // to the current file
    // Loading into a second object shows that the save without a name really reached a.lnk.
    IShellLinkA* r = NewLink();
    Load(r, file);
    EXPECT_EQ(Args(r), "-x");
    r->Release();
    // A save that fails writes nothing and reports why.
    EXPECT_EQ(pf->Save(Wide(dir / "no/such/folder/x.lnk").c_str(), TRUE), STG_E_FILENOTFOUND);
    EXPECT_EQ(pf->Load(Wide(dir / "absent.lnk").c_str(), STGM_READ), STG_E_FILENOTFOUND);
    pf->Release();
}

TEST_F(ShellLinkTest, DesktopEntries) {
    link->SetPath("/opt/My App/bin/app");
    link->SetArguments("--open %f");
    // The line break has to be written as a backslash and an n, or it would end the Name line
    // early. Loading turns it back into a real break.
    link->SetDescription("My App\nsecond line");
    link->SetWorkingDirectory("C:\\srv\\data");
    link->SetIconLocation("/opt/My App/app.png", 2);
    link->SetHotkey(0x0241);
    link->SetShowCmd(SW_SHOWMAXIMIZED);
    // The file extension selects the text format; capitals check that its case does not matter.
    std::string file = dir / "app.DESKTOP";
    ASSERT_EQ(Save(link, file), S_OK);
    std::string text = ReadFile(file);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    // The program is quoted because of the space in its path, while the arguments follow as they
    // were given.
    EXPECT_NE(text.find("\nExec=\"/opt/My App/bin/app\" --open %f\n"), std::string::npos);
    EXPECT_NE(text.find("\nName=My App\\nsecond line\n"), std::string::npos);
    // The entry holds the native form of the folder, yet the getter below returns the original
    // C:\srv\data.
    EXPECT_NE(text.find("\nPath=/srv/data\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=/opt/My App/app.png\n"), std::string::npos);

    IShellLinkA* r = NewLink();
    ASSERT_EQ(Load(r, file), S_OK);
    EXPECT_EQ(Path(r), "/opt/My App/bin/app");
    EXPECT_EQ(Args(r), "--open %f");
    char buf[256];
    r->GetDescription(buf, sizeof buf);
    EXPECT_STREQ(buf, "My App\nsecond line");
    r->GetWorkingDirectory(buf, sizeof buf);
    EXPECT_STREQ(buf, "C:\\srv\\data");
    // Desktop entries have no standard key for a hot key or a show command, so these checks show
    // that the file carries them all the same.
    WORD hk;
    r->GetHotkey(&hk);
    EXPECT_EQ(hk, 0x0241);
    int show;
    r->GetShowCmd(&show);
    EXPECT_EQ(show, SW_SHOWMAXIMIZED);
    r->Release();

    // An entry written by other tools is read from its standard keys.
    std::string foreign = dir.Write("foreign.desktop", "# comment\n[Desktop Entry]\nName=Editor\n"
                                                       "Comment=Edit text\nExec=\"/usr/bin/my "
                                                       "editor\" --new %U\nPath=/home\nIcon=ed\n"
                                                       "[Desktop Action x]\nExec=other\n");
    r = NewLink();
    ASSERT_EQ(Load(r, foreign), S_OK);
    // The quoted first word of Exec becomes the path and the rest the arguments. The Exec line in
    // the later action group must not replace it.
    EXPECT_EQ(Path(r), "/usr/bin/my editor");
    EXPECT_EQ(Args(r), "--new %U");
    r->GetDescription(buf, sizeof buf);
    // For the description, Comment is used here although Name is present too.
    EXPECT_STREQ(buf, "Edit text");
    r->Release();
}

// Bytes of a complete shortcut with every part present.
std::string SampleShortcut(IShellLinkA* l, const std::string& file) {
    l->SetPath("C:\\Données\\app.exe");
    l->SetArguments("-a -b");
    l->SetDescription("sample");
    l->SetWorkingDirectory("C:\\w");
    l->SetIconLocation("C:\\i.ico", 1);
    l->SetRelativePath("..\\app.exe", 0);
    IPersistFile* pf = nullptr;
    l->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf));
    pf->Save(std::wstring(file.begin(), file.end()).c_str(), TRUE);
    pf->Release();
    return ReadFile(file);
}

TEST_F(ShellLinkTest, BadFilesFailAndKeepThePreviousSettings) {
    std::string good = SampleShortcut(link, dir / "good.lnk");
    ASSERT_GT(good.size(), 0x4Cu);
    // These values differ from those in the good file, so a load that fails halfway and has
    // already changed something is noticed.
    link->SetPath("C:\\previous.exe");
    link->SetArguments("previous");

    // Takes the string by value and returns a damaged copy, so good stays intact and calls can be
    // nested to change two fields.
    auto put32 = [](std::string s, size_t at, uint32_t v) {
        std::memcpy(&s[at], &v, 4);
        return s;
    };
    const size_t info = 0x4C; // no identifier list: the link information follows the header
    // Each entry breaks one rule of the format. Link information offsets count from its start:
    // size at 0, header size at 4, volume at 12, local path at 16 and its Unicode form at 0x1C.
    // The identifier list case sets flag 0x01 at 0x14 and then leaves only FF FF, a length of
    // 65535 with no data behind it.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only half", good.substr(0, 40)},
        {"wrong header size", put32(good, 0, 0x4D)},
        {"wrong class", put32(good, 4, 0x12345678)},
        {"link info size huge", put32(good, info, 0xFFFFFFF0u)},
        {"link info size tiny", put32(good, info, 8)},
        {"link info header size huge", put32(good, info + 4, 0x7FFFFFFF)},
        {"volume offset outside", put32(good, info + 12, 0x10000)},
        {"path offsets outside", put32(put32(good, info + 16, 0xFFFF), info + 0x1C, 0xFFFF)},
        {"unterminated unicode path", put32(good, info + 0x1C, static_cast<uint32_t>(good.size()))},
        {"identifier list past the end",
         put32(good, 0x14, 0x01 | 0x80).substr(0, 0x4C) + "\xFF\xFF"},
        {"text", "[Desktop Entry]\nExec=/bin/sh\n"},
        {"garbage", std::string(4096, '\xA5')},
    };
    for (const Case& c : cases) {
        std::string file = dir.Write(std::string("bad-") + c.name + ".lnk", c.bytes);
        EXPECT_TRUE(FAILED(Load(link, file))) << c.name;
        EXPECT_EQ(Path(link), "C:\\previous.exe") << c.name;
        EXPECT_EQ(Args(link), "previous") << c.name;
    }
    // Every cut of a good file either fails or reads what it holds; none reads past its end.
    for (size_t n = 0; n < good.size(); ++n) {
        // Covers every length from 0 to one byte short of the whole file.
        std::string file = dir.Write("cut.lnk", good.substr(0, n));
        if (FAILED(Load(link, file))) {
            EXPECT_EQ(Path(link), "C:\\previous.exe") << n;
        } else {
            // The terminal block is the last four bytes, so cutting inside it may still leave a
            // readable shortcut.
            EXPECT_GE(n, good.size() - 4) << n; // only the terminal block may be missing
            // A successful load has replaced the settings; they are put back for the comparison in
            // the next round.
            link->SetPath("C:\\previous.exe");
            link->SetArguments("previous");
        }
    }
    // Random damage to a good file (local or network target) never crashes or overruns.
    IShellLinkA* net = NewLink();
    std::string goodNet = SampleShortcut(net, dir / "net.lnk");
    // The first bytes stored in goodNet describe a local target. The link is now pointed at a
    // share and saved again, and only that second version is kept.
    net->SetPath("\\\\sérveur\\pârt\\dossier\\app.exe");
    ASSERT_EQ(Save(net, dir / "net.lnk"), S_OK);
    goodNet = ReadFile(dir / "net.lnk");
    IShellLinkA* check = NewLink();
    ASSERT_EQ(Load(check, dir / "net.lnk"), S_OK);
    EXPECT_EQ(Path(check), "\\\\sérveur\\pârt\\dossier\\app.exe");
    check->Release();
    net->Release();
    // The fixed seed repeats the same damage in every run, so a failing round can be reproduced.
    std::mt19937 rng(1234);
    // Odd rounds damage the local shortcut and even rounds the network one, with 1 to 8 bytes
    // overwritten in each.
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = round % 2 ? good : goodNet;
        int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips; ++i)
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        // The result is ignored on purpose, since damaged bytes may still form a valid file. What
        // counts is that the loader returns.
        Load(link, dir.Write("fuzz.lnk", bytes));
    }
    // Oversized: more than any shortcut holds.
    std::string big = good + std::string(5u << 20, '\0');
    // The random rounds may have loaded anything, so a known path is set before the next check.
    link->SetPath("C:\\previous.exe");
    EXPECT_TRUE(FAILED(Load(link, dir.Write("big.lnk", big))));
    EXPECT_EQ(Path(link), "C:\\previous.exe");
    // A folder is no shortcut.
    EXPECT_TRUE(FAILED(Load(link, dir.path())));
}

} // namespace
