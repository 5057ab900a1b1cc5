/*
 * Checks how a module's file name is cut down to its base name, and how AfxWinInit fills the
 * application object and the framework's shared handles. The name cases run in the test process,
 * while the other tests build their CWinApp in a child and return the number of the first failed
 * check. There the object must exist before AfxWinInit, and AfxWinTerm comes last because it
 * resets the handles read before it.
 */
#include "framework/framework.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <string>

TEST(WinApp, ModuleBaseNames) {
    struct Case {
        const char* file;
        const char* base;
    };
    // Either slash ends the folder part, and just the last extension goes, so "tool.v2.exe" keeps
    // ".v2". The "lib" prefix is dropped for a real ".so" name, with or without version numbers,
    // but stays in "library" and "libsound.sonic". A leading dot does not start an extension.
    const Case cases[] = {
        {"/usr/lib/libMarvane_Dravon.so.6", "Marvane_Dravon"},
        {"libMarvane_Dravon.so.6.0.4.4", "Marvane_Dravon"},
        {"libMarvane_Dravon.so", "Marvane_Dravon"},
        {"C:\\Program Files\\Marvane_Dravon.dll", "Marvane_Dravon"},
        {"Res040C.dll", "Res040C"},
        {"/opt/app/bin/viewer", "viewer"},
        {"/opt/app/bin/library", "library"},
        {"tool.v2.exe", "tool.v2"},
        {"/srv/libsound.sonic", "libsound"},
        {"/srv/.hidden", ".hidden"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(AfxGetModuleBaseName(c.file), c.base) << c.file;
    EXPECT_STREQ(AfxGetModuleBaseName(nullptr), "");
}

namespace {
std::string g_caption;
int Capture(HWND, LPCSTR, LPCSTR caption, UINT, void*) {
    g_caption = caption ? caption : "";
    return IDOK;
}
} // namespace

// A second application object in a child takes over the framework's state there.
TEST(WinApp, InitSetsNamesHandlesAndCaption) {
    int r = marvane_test::RunInChild([] {
        CWinApp app("Demo App");
        if (AfxGetApp() != &app || AfxGetThread() != &app)
            return 1;
        HINSTANCE exe = GetModuleHandleA(nullptr);
        if (!AfxWinInit(exe, nullptr, const_cast<LPSTR>(""), 0))
            return 2;
        if (AfxGetInstanceHandle() != exe || AfxGetResourceHandle() != exe ||
            app.m_hInstance != exe)
            return 3;
        if (std::string(app.m_pszExeName) != "test_framework" ||
            std::string(app.m_pszProfileName) != "test_framework.INI" ||
            std::string(AfxGetAppName()) != "Demo App")
            return 4;
        std::string help = app.m_pszHelpFilePath;
        if (help.size() < 18 || help.compare(help.size() - 19, 19, "/test_framework.HLP") != 0)
            return 5;
        MarvaneSetMessageBoxHandler(Capture, nullptr);
        // No title is passed, so the caption that Capture stores has to come from the
        // application's name.
        AfxMessageBox("hello");
        if (g_caption != "Demo App")
            return 6;
        app.SetRegistryKey("Tolvek");
        if (std::string(app.m_pszRegistryKey) != "Tolvek")
            return 7;
        // This made-up handle is compared and never used to load anything.
        HINSTANCE other = reinterpret_cast<HINSTANCE>(0x1000);
        AfxSetResourceHandle(other);
        if (AfxGetResourceHandle() != other)
            return 8;
        AfxWinTerm();
        if (AfxGetInstanceHandle() != nullptr ||
            AfxGetResourceHandle() != GetModuleHandleA("kernel32"))
            return 9;
        return 0;
    });
    EXPECT_EQ(r, 0);
}

TEST(WinApp, InitRefusesUnknownModule) {
    int r = marvane_test::RunInChild([] {
        CWinApp app;
        if (AfxWinInit(reinterpret_cast<HINSTANCE>(0x10), nullptr, nullptr, 0))
            return 1;
        // A refused start must leave the names unset, not half filled.
        return app.m_pszProfileName == nullptr && app.m_pszAppName == nullptr ? 0 : 2;
    });
    EXPECT_EQ(r, 0);
}
