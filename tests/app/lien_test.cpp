/*
 * Saves links through CLien and checks them in two ways: the external lnkinfo tool reads the .lnk
 * file independently, and a second CLien loads it back. Other tests cover failed loads and saves,
 * copies that share one link object, and the COM initialisation tied to object lifetime. COM state
 * belongs to a thread, so the tests that measure it run on a fresh thread of their own, where
 * nothing has been initialised beforehand.
 */
#include "CLien.h"

#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using marvane_test::TempDir;

// Runs lnkinfo and returns the text after the first ": " on the line naming the key. A missing key
// or a failed command gives an empty string; if several lines match, the last wins.
std::string LnkInfoField(const std::string& file, const std::string& key) {
    std::string cmd = "lnkinfo '" + file + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string value;
    char line[4096];
    while (p && std::fgets(line, sizeof line, p)) {
        std::string s(line);
        size_t k = s.find(key);
        size_t colon = s.find(": ");
        // The key must stand left of the separator, so the same words inside a value do not match.
        // In "Icon index : 2" the key is at 0 and the separator at 11, so the value starts at 13.
        if (k != std::string::npos && colon != std::string::npos && k < colon) {
            value = s.substr(colon + 2);
            while (!value.empty() && value.back() == '\n')
                value.pop_back();
        }
    }
    if (p)
        pclose(p);
    return value;
}

// True while COM is initialised on this thread (a further initialisation says S_FALSE).
bool ComInitialised() {
    // S_FALSE still counts as an initialisation, so the CoUninitialize below is needed to leave
    // the thread's count as it was found.
    HRESULT hr = CoInitialize(nullptr);
    CoUninitialize();
    return hr == S_FALSE;
}

TEST(Lien, SaveAndLoadGiveTheSameTarget) {
    TempDir dir;
    std::string file = dir / "app.lnk";
    {
        CLien l("C:\\Program Files\\Tolvek\\app.exe");
        l.Affecte_Arguments("/config \"a b.ini\"");
        l.Affecte_Description("Tolvek application");
        l.Affecte_CheminTravail("C:\\Program Files\\Tolvek");
        l.Affecte_Icone("C:\\Program Files\\Tolvek\\app.ico", 2);
        // The low byte holds the key and the high byte the modifiers: 'T' is 0x54, Control (2)
        // with Alt (4) is 6, giving 0x0654.
        l.Affecte_Accelerateur(MAKEWORD('T', HOTKEYF_CONTROL | HOTKEYF_ALT));
        l.Affecte_CommandeShow(SW_SHOWMAXIMIZED);
        l.SauvegarderVers(file.c_str());
    }
    EXPECT_EQ(LnkInfoField(file, "Local path"), "C:\\Program Files\\Tolvek\\app.exe");
    EXPECT_EQ(LnkInfoField(file, "Command line arguments"), "/config \"a b.ini\"");
    EXPECT_EQ(LnkInfoField(file, "Description"), "Tolvek application");
    EXPECT_EQ(LnkInfoField(file, "Working directory"), "C:\\Program Files\\Tolvek");
    EXPECT_EQ(LnkInfoField(file, "Icon location"), "C:\\Program Files\\Tolvek\\app.ico");
    EXPECT_EQ(LnkInfoField(file, "Icon index"), "2");

    CLien r;
    // A link without a target yields an empty string, not null.
    EXPECT_STREQ(r.Donne_Chemin(), "");
    r.ChargerDepuis(file.c_str());
    WIN32_FIND_DATAA fd;
    EXPECT_STREQ(r.Donne_Chemin(&fd), "C:\\Program Files\\Tolvek\\app.exe");
    EXPECT_STREQ(fd.cFileName, "app.exe");
}

// The same save and load calls are used as for .lnk; the .desktop file name leads to a text entry
// in which target and arguments are joined on the Exec line.
TEST(Lien, DesktopEntryForADesktopFileName) {
    TempDir dir;
    std::string file = dir / "tool.desktop";
    {
        CLien l("/usr/bin/env");
        l.Affecte_Arguments("true");
        l.SauvegarderVers(file.c_str());
    }
    std::string text = marvane_test::ReadFile(file);
    EXPECT_NE(text.find("Exec=/usr/bin/env true\n"), std::string::npos);
    CLien r;
    r.ChargerDepuis(file.c_str());
    EXPECT_STREQ(r.Donne_Chemin(), "/usr/bin/env");
}

// A null path, a malformed file, a missing file and a null file name must each leave the existing
// target untouched.
TEST(Lien, NullPathAndFailedLoadKeepThePreviousTarget) {
    TempDir dir;
    CLien l("C:\\first.exe");
    l.Affecte_Chemin(nullptr);
    EXPECT_STREQ(l.Donne_Chemin(), "C:\\first.exe");
    l.ChargerDepuis(dir.Write("junk.lnk", "not a shortcut").c_str());
    l.ChargerDepuis((dir / "missing.lnk").c_str());
    l.ChargerDepuis(nullptr);
    EXPECT_STREQ(l.Donne_Chemin(), "C:\\first.exe");
    // A name longer than the conversion buffer saves nothing.
    std::string folder = dir.path();
    // Each pass adds 11 characters, so a 20-character start ends at 262 after 22 passes. Growing
    // by short components keeps each directory name acceptable to the file system.
    while (folder.size() < 260)
        folder += "/abcdefghij";
    // The folder has to exist, otherwise the save could fail for that reason and the length limit
    // would go untested.
    std::filesystem::create_directories(folder);
    std::string longName = folder + "/x.lnk";
    l.SauvegarderVers(longName.c_str());
    EXPECT_FALSE(std::filesystem::exists(longName));
    l.SauvegarderVers(nullptr);
}

TEST(Lien, CopiesShareOneLinkObject) {
    TempDir dir;
    std::string file = dir / "shared.lnk";
    CLien a("C:\\a.exe");
    {
        CLien b(a);
        b.Affecte_Chemin("C:\\b.exe"); // the same link object
        CLien c;
        c = b;
        c.Affecte_Arguments("-c");
        CLien& same = c;
        c = same; // assignment to itself keeps the object
    }
    // The copies that made the changes are destroyed by now, so this also shows that their
    // destructors leave the shared object alive for the remaining holder.
    EXPECT_STREQ(a.Donne_Chemin(), "C:\\b.exe");
    a.SauvegarderVers(file.c_str());
    EXPECT_EQ(LnkInfoField(file, "Command line arguments"), "-c");
}

TEST(Lien, ComStaysInitialisedWhileObjectsLive) {
    std::thread([] {
        EXPECT_FALSE(ComInitialised());
        auto* first = new CLien("C:\\one.exe");
        auto* second = new CLien("C:\\two.exe");
        EXPECT_TRUE(ComInitialised());
        // Each object holds its own initialisation, so deleting the first must not end COM for the
        // second.
        delete first;
        EXPECT_TRUE(ComInitialised());
        EXPECT_STREQ(second->Donne_Chemin(), "C:\\two.exe"); // still usable
        delete second;
        EXPECT_FALSE(ComInitialised());
    }).join();
}

TEST(Lien, WithoutComTheObjectIsInert) {
    std::thread([] {
        // The thread is in the other mode, so the object's initialisation fails.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        TempDir dir;
        {
            CLien l("C:\\x.exe");
            EXPECT_STREQ(l.Donne_Chemin(), "");
            l.Affecte_Description("ignored");
            l.SauvegarderVers((dir / "x.lnk").c_str());
            EXPECT_FALSE(std::filesystem::exists(dir / "x.lnk"));
            // Copying must also cope with an object that never obtained a link.
            CLien copy(l);
            EXPECT_STREQ(copy.Donne_Chemin(), "");
        }
        // Balances only the CoInitializeEx of this test. The check that follows would fail if the
        // inert objects had left an initialisation behind.
        CoUninitialize();
        EXPECT_FALSE(ComInitialised());
    }).join();
}

} // namespace
