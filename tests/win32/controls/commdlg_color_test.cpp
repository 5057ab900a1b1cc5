// The colour dialog headless: the initial colour, keys and clicks in the grids, a colour added to
// the custom ones, cancel.
#include "framework/CFileDialog.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const UINT kRun = WM_APP + 12;
std::function<void(HWND)> g_step;

LRESULT CALLBACK Driver(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kRun) {
        if (HWND dlg = FindWindowA("#32770", "Color"); dlg && g_step)
            g_step(dlg);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

void Keys(HWND dlg, std::initializer_list<UINT> vks) {
    for (UINT vk : vks) {
        MarvaneInjectKey(vk, TRUE);
        MarvaneInjectKey(vk, FALSE);
        MSG m;
        while (IsWindow(dlg) && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
    }
}

class ColourDialog : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Driver;
        wc.lpszClassName = "MvCcDriver";
        RegisterClassA(&wc);
        driver = CreateWindowExA(0, "MvCcDriver", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 nullptr, nullptr);
        for (COLORREF& c : custom)
            c = RGB(255, 255, 255);
        cc.lStructSize = sizeof cc;
        cc.lpCustColors = custom;
    }
    void TearDown() override {
        DestroyWindow(driver);
        UnregisterClassA("MvCcDriver", nullptr);
        g_step = nullptr;
    }
    BOOL Run(std::function<void(HWND)> step) {
        g_step = std::move(step);
        PostMessageA(driver, kRun, 0, 0);
        return ChooseColorA(&cc);
    }
    HWND driver = nullptr;
    COLORREF custom[16];
    CHOOSECOLORA cc{};
};

TEST_F(ColourDialog, KeysMoveFromTheInitialColour) {
    cc.Flags = CC_RGBINIT;
    cc.rgbResult = RGB(255, 0, 0); // second row, first column
    ASSERT_TRUE(Run([](HWND d) {
        char red[8];
        GetDlgItemTextA(d, MARVANE_CC_RED, red, sizeof red);
        EXPECT_STREQ(red, "255");
        MarvanePumpMessages();
        MarvaneSaveWindowAsPngA(d,
                                (std::string(MARVANE_BINARY_DIR) + "/commdlg_color.png").c_str());
        Keys(d, {VK_RIGHT, VK_DOWN, VK_RETURN}); // yellow, then the row below
    }));
    EXPECT_EQ(cc.rgbResult, RGB(0xFF, 0x80, 0x40));
}

TEST_F(ColourDialog, ClickAndCustomColours) {
    ASSERT_TRUE(Run([](HWND d) {
        HWND grid = GetDlgItem(d, MARVANE_CC_BASIC);
        RECT r;
        GetWindowRect(grid, &r);
        MarvaneInjectMouseMove(r.left + 7 * 22 + 10, r.top + 5 * 22 + 10); // white
        MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
        MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
        MarvanePumpMessages();
        char blue[8];
        GetDlgItemTextA(d, MARVANE_CC_BLUE, blue, sizeof blue);
        EXPECT_STREQ(blue, "255");
        SetDlgItemTextA(d, MARVANE_CC_RED, "10");
        SetDlgItemTextA(d, MARVANE_CC_GREEN, "20");
        SetDlgItemTextA(d, MARVANE_CC_BLUE, "300"); // kept to 255
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(MARVANE_CC_ADD, BN_CLICKED), 0);
        SetFocus(GetDlgItem(d, IDOK));
        Keys(d, {VK_RETURN});
    }));
    EXPECT_EQ(cc.rgbResult, RGB(10, 20, 255));
    EXPECT_EQ(custom[0], RGB(10, 20, 255));
    EXPECT_EQ(custom[1], RGB(255, 255, 255));
}

TEST_F(ColourDialog, CancelAndBadRecords) {
    cc.Flags = CC_RGBINIT;
    cc.rgbResult = RGB(1, 2, 3);
    EXPECT_FALSE(Run([](HWND d) { Keys(d, {VK_ESCAPE}); }));
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    cc.lStructSize = 4;
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_STRUCTSIZE);
}

TEST_F(ColourDialog, FrameworkDialog) {
    CColorDialog dlg(RGB(0, 255, 0));
    g_step = [](HWND d) { Keys(d, {VK_LEFT, VK_RETURN}); };
    PostMessageA(driver, kRun, 0, 0);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetColor(), RGB(0xFF, 0x80, 0x40)); // the cell left of green
}

} // namespace
