// SHOpenFolderAndSelectItems with programs on a PATH of the test's own that write down their
// arguments.
#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using marvane_test::ReadFile;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

// A program that writes its arguments, one a line, into <its name>.args and exits with code.
void FakeProgram(const TempDir& bin, const std::string& name, int code) {
    std::string path = bin / name;
    // the PATH holds only the fakes: the shell's own printf, then a rename, so that a reader
    // never sees half a file
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\"\n"
                        << "/bin/mv \"$0.args.tmp\" \"$0.args\"\nexit " << code << "\n";
    chmod(path.c_str(), 0755);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// The arguments a program was started with; waits for a program started in the background.
std::vector<std::string> ArgsOf(const TempDir& bin, const std::string& name, bool wait) {
    std::string file = bin / (name + ".args");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (wait && !std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!std::filesystem::exists(file))
        return {"(not run)"};
    return Lines(ReadFile(file));
}

struct Case {
    const char* name;
    bool bus;
    int gdbus;            // exit code, or -1: none on PATH
    int dbusSend;         // the same
    const char* expected; // the program that shows the items
};

} // namespace

TEST(OpenFolder, ShowsItemsThroughTheFileManagerOrOpensTheFolder) {
    TempDir files;
    std::string folder = files / "a b,c";
    std::string odd = files.Write("a b,c/it's #1 100%.txt", "x");
    std::string other = files.Write("a b,c/caf\xc3\xa9", "y");
    std::string uriFolder = "file://" + files.path() + "/a%20b%2Cc";
    std::string uri1 = uriFolder + "/it%27s%20%231%20100%25.txt";
    std::string uri2 = uriFolder + "/caf%C3%A9";
    const Case cases[] = {
        {"gdbus on a session bus", true, 0, 0, "gdbus"},
        {"dbus-send when there is no gdbus", true, -1, 0, "dbus-send"},
        {"the folder opened when the call fails", true, 1, 0, "xdg-open"},
        {"the folder opened without a bus", false, 0, 0, "xdg-open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir bin;
        if (c.gdbus >= 0)
            FakeProgram(bin, "gdbus", c.gdbus);
        if (c.dbusSend >= 0)
            FakeProgram(bin, "dbus-send", c.dbusSend);
        FakeProgram(bin, "xdg-open", 0);
        ScopedEnv path("PATH", bin.path());
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.bus ? "unix:path=/nonexistent" : "");
        ScopedEnv runtime("XDG_RUNTIME_DIR", files.path()); // no bus socket there
        PIDLIST_ABSOLUTE pidl = ILCreateFromPathA(folder.c_str());
        ASSERT_NE(pidl, nullptr);
        PIDLIST_ABSOLUTE full1 = ILCreateFromPathA(odd.c_str());
        PIDLIST_ABSOLUTE full2 = ILCreateFromPathA(other.c_str());
        PCUITEMID_CHILD children[] = {ILFindLastID(full1), ILFindLastID(full2)};
        EXPECT_EQ(SHOpenFolderAndSelectItems(pidl, 2, children, 0), S_OK);
        ILFree(full1);
        ILFree(full2);
        ILFree(pidl);
        std::string want = c.expected;
        if (want == "gdbus") {
            EXPECT_EQ(ArgsOf(bin, "gdbus", false),
                      (std::vector<std::string>{"call", "--session", "--timeout", "5", "--dest",
                                                "org.freedesktop.FileManager1", "--object-path",
                                                "/org/freedesktop/FileManager1", "--method",
                                                "org.freedesktop.FileManager1.ShowItems",
                                                "['" + uri1 + "', '" + uri2 + "']", ""}));
        } else if (want == "dbus-send") {
            EXPECT_EQ(ArgsOf(bin, "dbus-send", false),
                      (std::vector<std::string>{
                          "--session", "--print-reply", "--reply-timeout=5000",
                          "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                          "org.freedesktop.FileManager1.ShowItems",
                          "array:string:" + uri1 + "," + uri2, "string:"}));
        } else {
            EXPECT_EQ(ArgsOf(bin, "xdg-open", true), (std::vector<std::string>{folder}));
        }
        if (want != "xdg-open") { // nothing else opened
            EXPECT_EQ(ArgsOf(bin, "xdg-open", false), (std::vector<std::string>{"(not run)"}));
        }
        if (!c.bus) {
            EXPECT_EQ(ArgsOf(bin, "gdbus", false), (std::vector<std::string>{"(not run)"}));
        }
    }
}

TEST(OpenFolder, AListAloneIsTheItemInItsParent) {
    TempDir files, bin;
    std::string item = files.Write("docs/report.txt", "r");
    FakeProgram(bin, "gdbus", 0);
    ScopedEnv path("PATH", bin.path());
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    PIDLIST_ABSOLUTE pidl = ILCreateFromPathA(item.c_str());
    EXPECT_EQ(SHOpenFolderAndSelectItems(pidl, 0, nullptr, 0), S_OK);
    ILFree(pidl);
    std::vector<std::string> args = ArgsOf(bin, "gdbus", false);
    ASSERT_EQ(args.size(), 12u);
    EXPECT_EQ(args[10], "['file://" + files.path() + "/docs/report.txt']");
}

TEST(OpenFolder, NothingToOpen) {
    TempDir bin;
    ScopedEnv path("PATH", bin.path()); // no program at all
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "");
    ScopedEnv runtime("XDG_RUNTIME_DIR", bin.path());
    EXPECT_EQ(SHOpenFolderAndSelectItems(nullptr, 0, nullptr, 0), E_INVALIDARG);
    PIDLIST_ABSOLUTE pidl = ILCreateFromPathA(bin.path().c_str());
    EXPECT_EQ(SHOpenFolderAndSelectItems(pidl, 1, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(SHOpenFolderAndSelectItems(pidl, 0, nullptr, 0),
              HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION));
    ILFree(pidl);
}
