// The application profile (GetProfile*/WriteProfile* on the application's file, and the file of
// the registry key after SetRegistryKey), icons and cursors of the application object.
#include "framework/CWndDC.h"
#include "framework/framework.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using marvane_test::ReadFile;
using marvane_test::RunInChild;
using marvane_test::TempDir;

// Runs fn in a child with the Windows folder at dir and an application object named "Prof"
// started for the test program.
int WithApp(const TempDir& dir, const std::function<int(CWinApp&)>& fn) {
    // Each test numbers its checks, so the child's result names the first one that failed and 0
    // means success; 90 stands apart for a failed start. The variable is set before the
    // application object exists and changes the child's environment alone.
    return RunInChild([&] {
        setenv("MARVANE_WINDOWS_DIR", dir.path().c_str(), 1);
        CWinApp app("Prof");
        if (!AfxWinInit(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), 0))
            return 90;
        return fn(app);
    });
}

TEST(AppProfile, ValuesGoToTheApplicationsFile) {
    TempDir dir;
    int r = WithApp(dir, [&](CWinApp& app) {
        if (std::string(app.GetProfileFilePath()) != dir / "test_framework.INI")
            return 1;
        if (!app.WriteProfileInt("Window", "Width", -640) ||
            !app.WriteProfileString("Window", "Title", "Main view"))
            return 2;
        // GetProfileInt returns an unsigned value, so -640 compares equal once it is cast back to
        // int. An entry that was not written gives the default, here 7.
        if ((int)app.GetProfileInt("Window", "Width", 0) != -640 ||
            app.GetProfileInt("Window", "Missing", 7) != 7)
            return 3;
        if (std::string(app.GetProfileString("Window", "Title")) != "Main view" ||
            std::string(app.GetProfileString("Window", "Missing", "none")) != "none" ||
            !app.GetProfileString("Other", "Title").IsEmpty())
            return 4;
        // A long value comes back whole.
        std::string longText(5000, 'x');
        // A reader with a fixed 4096-byte buffer would return a shortened text and fail here.
        app.WriteProfileString("Window", "Long", longText.c_str());
        if (std::string(app.GetProfileString("Window", "Long")) != longText)
            return 5;
        // A null value removes the entry, a null entry the section.
        app.WriteProfileString("Window", "Title", nullptr);
        if (std::string(app.GetProfileString("Window", "Title", "gone")) != "gone")
            return 6;
        app.WriteProfileString("Window", nullptr, nullptr);
        // The stored width was -640, so getting the default 1 shows that the entry went with its
        // section.
        if (app.GetProfileInt("Window", "Width", 1) != 1)
            return 7;
        return 0;
    });
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "win.ini"));
}

TEST(AppProfile, BinaryValues) {
    TempDir dir;
    int r = WithApp(dir, [&](CWinApp& app) {
        // The letters A to P stand for the nibbles 0 to 15. Thus 0x01 becomes "BA", 0x7F becomes
        // "PH" (15, then 7), 0x80 becomes "AI" and 0xAB becomes "LK", which with "AA" and "PP" at
        // the ends makes the expected text.
        BYTE data[] = {0x00, 0x01, 0x7F, 0x80, 0xAB, 0xFF};
        if (!app.WriteProfileBinary("Data", "Blob", data, sizeof data))
            return 1;
        // Two letters a byte, low nibble first, as Windows' framework writes INI files.
        if (std::string(app.GetProfileString("Data", "Blob")) != "AABAPHAILKPP")
            return 2;
        BYTE* back = nullptr;
        UINT n = 0;
        if (!app.GetProfileBinary("Data", "Blob", &back, &n) || n != sizeof data ||
            std::memcmp(back, data, n) != 0)
            return 3;
        // A successful read hands over an array that the caller must release with delete[].
        delete[] back;
        // Texts that are not binary data give nothing.
        for (const char* bad : {"ABC", "AZ", "ab", ""}) {
            // "ABC" has an odd length, "AZ" holds a letter past P, and "ab" is in lower case.
            app.WriteProfileString("Data", "Bad", bad);
            // Junk goes in first, so a failing call must itself set the pointer to null and the
            // size to 0; leaving them untouched would fail the check.
            back = reinterpret_cast<BYTE*>(1);
            n = 5;
            if (app.GetProfileBinary("Data", "Bad", &back, &n) || back != nullptr || n != 0)
                return 4;
        }
        if (app.GetProfileBinary("Data", "Missing", &back, &n))
            return 5;
        return 0;
    });
    EXPECT_EQ(r, 0);
}

TEST(AppProfile, RegistryKeyFileSurvivesTheProcess) {
    TempDir dir;
    EXPECT_EQ(WithApp(dir,
                      [&](CWinApp& app) {
                          // The key becomes a folder path below the Windows folder, with the
                          // backslash as a separator, and the profile name changes from the
                          // program's file name to the object's name.
                          app.SetRegistryKey("Tolvek\\Suite");
                          if (std::string(app.m_pszProfileName) != "Prof")
                              return 1;
                          if (std::string(app.GetProfileFilePath()) !=
                              dir / "Tolvek/Suite/Prof.ini")
                              return 2;
                          return app.WriteProfileInt("Recent", "Count", 3) &&
                                         app.WriteProfileString("Recent", "File1", "a.bmp")
                                     ? 0
                                     : 3;
                      }),
              0);
    std::string ini = ReadFile(dir / "Tolvek/Suite/Prof.ini");
    EXPECT_NE(ini.find("[Recent]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("File1=a.bmp"), std::string::npos) << ini;
    // The next run of the program reads what the first wrote.
    EXPECT_EQ(WithApp(dir,
                      [&](CWinApp& app) {
                          // This is a new object in a new process, so it must set the same key
                          // before reading; otherwise it would look in the program's own INI file.
                          app.SetRegistryKey("Tolvek\\Suite");
                          return app.GetProfileInt("Recent", "Count", 0) == 3 &&
                                         std::string(app.GetProfileString("Recent", "File1")) ==
                                             "a.bmp"
                                     ? 0
                                     : 1;
                      }),
              0);
}

TEST(AppProfile, RegistryKeyStaysInTheConfigurationFolder) {
    TempDir dir;
    int r = WithApp(dir, [&](CWinApp& app) {
        // Both kinds of slash separate parts, giving "..", "..", "Evil", "." and "Corp". The dot
        // parts are dropped rather than followed, which leaves Evil/Corp; following them would
        // place the file outside dir.
        app.SetRegistryKey("..\\../Evil/./Corp");
        return std::string(app.GetProfileFilePath()) == dir / "Evil/Corp/Prof.ini" ? 0 : 1;
    });
    EXPECT_EQ(r, 0);
}

TEST(AppResources, IconsCursorsAndBitmaps) {
    CWinApp* app = AfxGetApp();
    ASSERT_NE(app, nullptr);
    EXPECT_NE(app->LoadStandardCursor(IDC_ARROW), nullptr);
    EXPECT_EQ(app->LoadStandardCursor(IDC_ARROW), ::LoadCursorA(nullptr, IDC_ARROW));
    // The library's own bitmap 129 is a resource of the current resource module.
    CBitmap strip;
    ASSERT_TRUE(strip.LoadBitmap(129));
    BITMAP bm{};
    ASSERT_TRUE(strip.GetBitmap(&bm));
    EXPECT_EQ(bm.bmWidth, 161);
    EXPECT_EQ(bm.bmHeight, 16);
    EXPECT_FALSE(strip.LoadBitmap(129)) << "a bitmap object holds one bitmap";
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(4242));
    EXPECT_EQ(app->LoadIcon(4242), nullptr);
}

TEST(AppResources, WindowIcons) {
    CWnd w;
    ASSERT_TRUE(
        w.CreateEx(0, AfxRegisterWndClass(0), "icons", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    auto makeIcon = [](int size) {
        HBITMAP mask = ::CreateBitmap(size, size, 1, 1, nullptr);
        HBITMAP color = ::CreateBitmap(size, size, 1, 32, nullptr);
        ICONINFO ii{TRUE, 0, 0, mask, color};
        // CreateIconIndirect copies both bitmaps, so they can be deleted at once. Their pixels are
        // never set, because the test compares handles and not pictures.
        HICON icon = ::CreateIconIndirect(&ii);
        ::DeleteObject(mask);
        ::DeleteObject(color);
        return icon;
    };
    HICON big = makeIcon(32);
    HICON small = makeIcon(16);
    ASSERT_TRUE(big && small);
    EXPECT_EQ(w.SetIcon(big, TRUE), nullptr);
    EXPECT_EQ(w.GetIcon(FALSE), nullptr);
    // With no small icon set, GetIcon(FALSE) reports null, but ICON_SMALL2 asks for the icon to
    // use in its place and so gets the big one.
    EXPECT_EQ(w.SendMessage(WM_GETICON, ICON_SMALL2, 0), (LRESULT)big);
    EXPECT_EQ(w.SetIcon(small, FALSE), nullptr);
    EXPECT_EQ(w.GetIcon(TRUE), big);
    EXPECT_EQ(w.GetIcon(FALSE), small);
    EXPECT_EQ(w.SetIcon(small, TRUE), big);
    // The window does not own icons given to it, so they are destroyed separately, after the
    // window that refers to them.
    w.DestroyWindow();
    ::DestroyIcon(big);
    ::DestroyIcon(small);
}

TEST(AppResources, InitCommonControlsChecksItsRecord) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&icc));
    icc.dwSize = 4;
    // Clearing the last error first makes sure that the code read below was set by the refused
    // call.
    SetLastError(0);
    EXPECT_FALSE(InitCommonControlsEx(&icc));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
}

} // namespace

namespace {

TEST(AppResources, StandardIcons) {
    CWinApp* app = AfxGetApp();
    ASSERT_NE(app, nullptr);
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0, nullptr, (HBRUSH)GetStockObject(WHITE_BRUSH)),
                           "icons", WS_POPUP | WS_VISIBLE, 0, 0, 7 * 40, 40, nullptr, nullptr));
    LPCSTR names[] = {IDI_APPLICATION, IDI_ERROR,   IDI_QUESTION, IDI_WARNING,
                      IDI_INFORMATION, IDI_WINLOGO, IDI_SHIELD};
    // Pending paint messages are handled before the icons are drawn straight onto the window; a
    // background erase that came later would wipe them out.
    MarvanePumpMessages();
    CClientDC dc(&w);
    // Icons 32 pixels wide are placed every 40 pixels, at 4, 44 and so on up to 244, so the
    // seventh ends at 276, inside the window's 280.
    int x = 4;
    for (LPCSTR name : names) {
        HICON icon = app->LoadStandardIcon(name);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon, ::LoadIconA(nullptr, name)) << "standard icons are shared";
        ICONINFO ii{};
        // GetIconInfo makes new bitmaps for the caller, which is why both are deleted in each
        // round.
        ASSERT_TRUE(::GetIconInfo(icon, &ii));
        BITMAP bm{};
        ::GetObjectA(ii.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, 32);
        ::DeleteObject(ii.hbmColor);
        ::DeleteObject(ii.hbmMask);
        dc.DrawIcon(x, 4, icon);
        x += 40;
    }
    if (const char* dir = std::getenv("MARVANE_TEST_PNG_DIR"))
        MarvaneSaveWindowAsPngA(w.m_hWnd, (std::string(dir) + "/standard_icons.png").c_str());
    // The corners of the round icons are transparent.
    EXPECT_EQ(dc.GetPixel(44, 4), RGB(255, 255, 255));
    // The second icon, IDI_ERROR, starts at (44, 4). Its corner pixel keeps the white of the
    // window, while this point, 5 pixels in and halfway down, lies on the red disc.
    EXPECT_EQ(dc.GetPixel(44 + 5, 4 + 16), RGB(224, 0, 0));
    EXPECT_EQ(app->LoadStandardIcon(MAKEINTRESOURCEA(32600)), nullptr);
    EXPECT_EQ(app->LoadStandardIcon("named"), nullptr);
    w.DestroyWindow();
}

} // namespace
