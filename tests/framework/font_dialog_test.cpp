// The framework's font dialog headless: the choice read back through its accessors.
#include "framework/CFontDialog.h"
#include "win32/windows.h"

#include "modal_step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using marvane_test::Keys;

TEST(FrameworkFontDialog, StartsAtTheGivenFontAndReportsTheChoice) {
    LOGFONTA start{};
    start.lfHeight = -16; // 12 points
    start.lfItalic = 1;
    std::strcpy(start.lfFaceName, "Liberation Sans");
    CFontDialog dlg(&start);
    dlg.m_cf.rgbColors = RGB(128, 0, 0);
    marvane_test::ModalStep driver("Font");
    driver.Post([](HWND d) {
        EXPECT_NE(GetDlgItem(d, MARVANE_CF_UNDERLINE), nullptr); // effects by default
        SendDlgItemMessageA(d, MARVANE_CF_UNDERLINE, BM_SETCHECK, BST_CHECKED, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(MARVANE_CF_UNDERLINE, BN_CLICKED),
                     (LPARAM)GetDlgItem(d, MARVANE_CF_UNDERLINE));
        // Two styles down the list from Italic: Bold, then Bold Italic.
        SetFocus(GetDlgItem(d, MARVANE_CF_STYLE));
        Keys(d, {VK_DOWN, VK_DOWN, VK_RETURN});
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(dlg.GetFaceName()), "Liberation Sans");
    EXPECT_EQ(std::string(dlg.GetStyleName()), "Bold Italic");
    EXPECT_EQ(dlg.GetSize(), 120);
    EXPECT_EQ(dlg.GetColor(), RGB(128, 0, 0));
    EXPECT_EQ(dlg.GetWeight(), FW_BOLD);
    EXPECT_TRUE(dlg.IsBold());
    EXPECT_TRUE(dlg.IsItalic());
    EXPECT_TRUE(dlg.IsUnderline());
    EXPECT_FALSE(dlg.IsStrikeOut());
    LOGFONTA got{};
    dlg.GetCurrentFont(&got);
    EXPECT_STREQ(got.lfFaceName, "Liberation Sans");
    EXPECT_EQ(got.lfHeight, -16);
}

TEST(FrameworkFontDialog, CancelKeepsTheStartingFont) {
    LOGFONTA start{};
    start.lfHeight = -16;
    std::strcpy(start.lfFaceName, "Liberation Mono");
    CFontDialog dlg(&start, CF_SCREENFONTS);
    marvane_test::ModalStep driver("Font");
    driver.Post([](HWND d) {
        EXPECT_EQ(GetDlgItem(d, MARVANE_CF_UNDERLINE), nullptr);
        SetDlgItemTextA(d, MARVANE_CF_FACE_EDIT, "Liberation Serif");
        Keys(d, {VK_ESCAPE});
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(std::string(dlg.GetFaceName()), "Liberation Mono");
    EXPECT_FALSE(dlg.IsBold());
}

} // namespace
