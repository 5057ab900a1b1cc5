// The colour dialog headless: the initial colour, keys and clicks in the grids, a colour added to
// the custom ones, cancel.
#include "framework/CFileDialog.h"
#include "win32/windows.h"

#include "modal_step.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using marvane_test::Keys;

class ColourDialog : public ::testing::Test {
protected:
    void SetUp() override {
        for (COLORREF& c : custom)
            c = RGB(255, 255, 255);
        cc.lStructSize = sizeof cc;
        cc.lpCustColors = custom;
    }
    BOOL Run(std::function<void(HWND)> step) {
        driver.Post(std::move(step));
        return ChooseColorA(&cc);
    }
    marvane_test::ModalStep driver{"Color"};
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
    driver.Post([](HWND d) { Keys(d, {VK_LEFT, VK_RETURN}); });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetColor(), RGB(0xFF, 0x80, 0x40)); // the cell left of green
}

} // namespace
