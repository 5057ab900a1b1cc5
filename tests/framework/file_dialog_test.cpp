// The framework's file dialog headless: filters in the framework's form, the chosen paths.
#include "framework/CFileDialog.h"
#include "popup_window.h"
#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const UINT kRun = WM_APP + 11;
std::function<void(HWND)> g_step;

LRESULT CALLBACK Driver(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kRun) {
        HWND dlg = FindWindowA("#32770", nullptr);
        if (dlg && g_step)
            g_step(dlg);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

// The name typed, then Enter (or Escape for a null name), handled as the dialog's loop does.
void Answer(HWND dlg, const char* name) {
    if (name)
        SetDlgItemTextA(dlg, MARVANE_OFN_NAME, name);
    SetFocus(GetDlgItem(dlg, MARVANE_OFN_NAME));
    UINT vk = name ? VK_RETURN : VK_ESCAPE;
    MarvaneInjectKey(vk, TRUE);
    MarvaneInjectKey(vk, FALSE);
    MSG m;
    while (IsWindow(dlg) && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
}

class FrameworkFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        driver = marvane_test::PopupWindow("MvCfdDriver", Driver);
        tmp.Write("photo.bmp", "x");
        tmp.Write("notes.txt", "x");
    }
    void TearDown() override {
        DestroyWindow(driver);
        UnregisterClassA("MvCfdDriver", nullptr);
        g_step = nullptr;
    }
    INT_PTR Run(CFileDialog& d, const char* name) {
        d.m_ofn.lpstrInitialDir = dir.c_str();
        d.m_ofn.Flags |= OFN_NOCHANGEDIR;
        g_step = [name](HWND dlg) { Answer(dlg, name); };
        PostMessageA(driver, kRun, 0, 0);
        return d.DoModal();
    }
    marvane_test::TempDir tmp;
    std::string dir = tmp.path();
    HWND driver = nullptr;
};

TEST_F(FrameworkFileDialog, OneFile) {
    CFileDialog d(TRUE, "bmp", nullptr, OFN_FILEMUSTEXIST,
                  "Pictures (*.bmp)|*.bmp|All files|*.*||");
    ASSERT_EQ(Run(d, "photo"), IDOK); // the default extension completes the name
    EXPECT_STREQ(d.GetPathName().GetString(), (dir + "/photo.bmp").c_str());
    EXPECT_STREQ(d.GetFileName().GetString(), "photo.bmp");
    EXPECT_STREQ(d.GetFileExt().GetString(), "bmp");
    EXPECT_STREQ(d.GetFileTitle().GetString(), "photo");
    EXPECT_STREQ(d.GetFolderPath().GetString(), dir.c_str());
    POSITION pos = d.GetStartPosition();
    EXPECT_STREQ(d.GetNextPathName(pos).GetString(), (dir + "/photo.bmp").c_str());
    EXPECT_EQ(pos, nullptr);
}

TEST_F(FrameworkFileDialog, SeveralFilesAndCancel) {
    CFileDialog d(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                  "All files|*.*||");
    ASSERT_EQ(Run(d, "\"photo.bmp\" \"notes.txt\""), IDOK);
    POSITION pos = d.GetStartPosition();
    std::vector<std::string> got;
    while (pos)
        got.push_back(d.GetNextPathName(pos).GetString());
    EXPECT_EQ(got, (std::vector<std::string>{dir + "/photo.bmp", dir + "/notes.txt"}));
    EXPECT_STREQ(d.GetFolderPath().GetString(), dir.c_str());
    CFileDialog save(FALSE);
    EXPECT_EQ(Run(save, nullptr), IDCANCEL);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

} // namespace
