// Tab controls: items, layout, selection by mouse and keyboard with their notifications, the
// display rectangle, mouse input reaching the page's controls, the picture.
#include "controls_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace ctltest;

namespace {

struct TabTest : ::testing::Test {
    TabTest() {
        tab = parent.Child(WC_TABCONTROLA, "", WS_TABSTOP, 10, 10, 300, 200, 40);
        for (const char* s : {"General", "Colours", "Advanced"}) {
            TCITEMA it{};
            it.mask = TCIF_TEXT | TCIF_PARAM;
            it.pszText = const_cast<char*>(s);
            it.lParam = (LPARAM)std::string(s).size();
            TabCtrl_InsertItem(tab, TabCtrl_GetItemCount(tab), &it);
        }
        MarvanePumpMessages();
        parent.records.clear();
    }
    RECT Item(int i) const {
        RECT r{};
        TabCtrl_GetItemRect(tab, i, &r);
        return r;
    }
    int Codes(UINT code) const {
        int n = 0;
        for (UINT c : parent.NotifyCodes())
            n += c == code;
        return n;
    }
    Parent parent;
    HWND tab;
};

TEST_F(TabTest, LayoutAndDisplayRectangle) {
    EXPECT_EQ(TabCtrl_GetItemCount(tab), 3);
    EXPECT_EQ(TabCtrl_GetCurSel(tab), 0); // the first tab is selected once there is one
    RECT a = Item(0), b = Item(1);
    EXPECT_EQ(a.left, 2);
    EXPECT_EQ(a.top, 2);
    EXPECT_EQ(b.left, a.right);
    EXPECT_EQ(b.top, a.top);
    EXPECT_GT(a.bottom - a.top, 12);
    RECT d{0, 0, 300, 200};
    TabCtrl_AdjustRect(tab, FALSE, &d);
    EXPECT_EQ(d.left, 4);
    EXPECT_EQ(d.top, a.bottom + 4);
    EXPECT_EQ(d.right, 296);
    EXPECT_EQ(d.bottom, 196);
    TabCtrl_AdjustRect(tab, TRUE, &d);
    EXPECT_EQ(d.left, 0);
    EXPECT_EQ(d.top, 0);
    EXPECT_EQ(d.right, 300);
    EXPECT_EQ(d.bottom, 200);
    TCHITTESTINFO ht{};
    ht.pt = POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    EXPECT_EQ(SendMessageA(tab, TCM_HITTEST, 0, (LPARAM)&ht), 1);
    EXPECT_EQ(ht.flags, (UINT)TCHT_ONITEMLABEL);
    char buf[32] = {};
    TCITEMA it{};
    it.mask = TCIF_TEXT | TCIF_PARAM;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMA, 2, (LPARAM)&it));
    EXPECT_STREQ(buf, "Advanced");
    EXPECT_EQ(it.lParam, 8);
    SetFocus(tab);
    SavePicture(parent.hwnd, "tab");
    // The selected tab stands out by two pixels over the panel's top line.
    EXPECT_EQ(Pixel(tab, a.left - 2, a.bottom - 1), kWhite);
    EXPECT_EQ(Pixel(tab, a.left + 10, a.bottom), kFace);  // open into the panel
    EXPECT_EQ(Pixel(tab, b.left + 10, b.bottom), kWhite); // the panel's top under tab 1
    EXPECT_EQ(Pixel(tab, b.left + 10, b.top), kWhite);
    EXPECT_EQ(Pixel(tab, 299, 100), kBlack);
}

TEST_F(TabTest, SelectionByMouseAndKeys) {
    RECT b = Item(1);
    Click(tab, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
    EXPECT_EQ(TabCtrl_GetCurSel(tab), 1);
    EXPECT_EQ(parent.NotifyCodes(), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK}));
    Key(VK_RIGHT);
    EXPECT_EQ(TabCtrl_GetCurSel(tab), 2);
    Key(VK_RIGHT);
    EXPECT_EQ(TabCtrl_GetCurSel(tab), 2);
    Key(VK_HOME);
    EXPECT_EQ(TabCtrl_GetCurSel(tab), 0);
    EXPECT_EQ(Codes(TCN_SELCHANGE), 3);
    EXPECT_EQ(Codes(TCN_KEYDOWN), 3);
    // A refused change; messages never notify.
    parent.notifyHook = [](NMHDR* h) -> LRESULT { return h->code == TCN_SELCHANGING; };
    Key(VK_RIGHT);
    EXPECT_EQ(TabCtrl_GetCurSel(tab), 0);
    parent.notifyHook = nullptr;
    parent.records.clear();
    EXPECT_EQ(TabCtrl_SetCurSel(tab, 2), 0);
    EXPECT_EQ(TabCtrl_GetCurSel(tab), 2);
    EXPECT_TRUE(parent.NotifyCodes().empty());
    EXPECT_EQ(TabCtrl_SetCurSel(tab, 7), -1);
    EXPECT_TRUE(SendMessageA(tab, TCM_DELETEITEM, 2, 0));
    EXPECT_EQ(TabCtrl_GetCurSel(tab), -1);
}

TEST_F(TabTest, PageControlsGetTheirClicks) {
    HWND check = parent.Child(WC_BUTTONA, "Option", BS_AUTOCHECKBOX, 30, 80, 100, 20, 41);
    Click(check, 10, 10);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    EXPECT_NE(CountOther(parent.hwnd, RECT{50, 92, 120, 106}, kFace), 0); // its text shows
}

TEST_F(TabTest, TabsThatDoNotFitScroll) {
    HWND narrow = parent.Child(WC_TABCONTROLA, "", 0, 10, 220, 120, 60, 42);
    for (int i = 0; i < 6; i++) {
        TCITEMA it{};
        it.mask = TCIF_TEXT;
        std::string s = "Page " + std::to_string(i);
        it.pszText = const_cast<char*>(s.c_str());
        TabCtrl_InsertItem(narrow, i, &it);
    }
    TabCtrl_SetCurSel(narrow, 5);
    RECT r;
    TabCtrl_GetItemRect(narrow, 5, &r);
    EXPECT_LE(r.right, 120 - 32);
    EXPECT_GE(r.left, 0);
    SavePicture(parent.hwnd, "tab-scrolled");
}

} // namespace

namespace {

TEST(TabImages, ImageBeforeTheText) {
    Parent parent;
    HWND tab = parent.Child(WC_TABCONTROLA, "", 0, 10, 10, 300, 100, 43);
    HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, 16, 16};
    HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
    FillRect(mem, &all, red);
    DeleteObject(red);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    ImageList_Add(il, bmp, nullptr);
    DeleteObject(bmp);
    TabCtrl_SetImageList(tab, il);
    TCITEMA plain{}, pictured{};
    plain.mask = TCIF_TEXT;
    plain.pszText = const_cast<char*>("Files");
    pictured = plain;
    pictured.mask |= TCIF_IMAGE;
    pictured.iImage = 0;
    TabCtrl_InsertItem(tab, 0, &plain);
    TabCtrl_InsertItem(tab, 1, &pictured);
    RECT a, b;
    TabCtrl_GetItemRect(tab, 0, &a);
    TabCtrl_GetItemRect(tab, 1, &b);
    EXPECT_EQ((b.right - b.left) - (a.right - a.left), 16 + 3);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    EXPECT_EQ(Pixel(tab, b.left + 6 + 8, (b.top + b.bottom) / 2), RGB(220, 0, 0));
    TCHITTESTINFO ht{};
    ht.pt = POINT{b.left + 8, (b.top + b.bottom) / 2};
    EXPECT_EQ(SendMessageA(tab, TCM_HITTEST, 0, (LPARAM)&ht), 1);
    EXPECT_EQ(ht.flags, (UINT)TCHT_ONITEMICON);
    DestroyWindow(tab);
    ImageList_Destroy(il);
}

} // namespace

namespace {

TEST(TabRows, MultilineKeepsTheSelectedRowNextToThePanel) {
    Parent parent;
    HWND tab = parent.Child(WC_TABCONTROLA, "", TCS_MULTILINE, 10, 10, 200, 150, 44);
    for (int i = 0; i < 8; i++) {
        TCITEMA it{};
        it.mask = TCIF_TEXT;
        std::string s = "Page " + std::to_string(i);
        it.pszText = const_cast<char*>(s.c_str());
        TabCtrl_InsertItem(tab, i, &it);
    }
    int rows = (int)SendMessageA(tab, TCM_GETROWCOUNT, 0, 0);
    ASSERT_GT(rows, 1);
    RECT first, last;
    TabCtrl_GetItemRect(tab, 0, &first); // selected: its row is the bottom one
    TabCtrl_GetItemRect(tab, 7, &last);
    EXPECT_GT(first.top, last.top);
    EXPECT_EQ(first.left, 2);
    RECT d{0, 0, 200, 150};
    TabCtrl_AdjustRect(tab, FALSE, &d);
    EXPECT_EQ(d.top, first.bottom + 4); // below every row
    // Picking a tab of the upper row brings that row down.
    Click(tab, (last.left + last.right) / 2, (last.top + last.bottom) / 2);
    EXPECT_EQ(TabCtrl_GetCurSel(tab), 7);
    RECT moved;
    TabCtrl_GetItemRect(tab, 7, &moved);
    EXPECT_EQ(moved.top, first.top);
    SavePicture(parent.hwnd, "tab-multiline");
}

} // namespace
