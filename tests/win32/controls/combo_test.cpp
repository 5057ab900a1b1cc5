// Combo boxes: strings, selection, the drop-down list by mouse and keys, owner drawing.
#include "controls_test_util.h"

#include <gtest/gtest.h>

using namespace ctltest;

namespace {

struct ComboTest : ::testing::Test {
    ComboTest() {
        combo = parent.Child(WC_COMBOBOXA, "", CBS_DROPDOWNLIST | WS_TABSTOP, 10, 10, 150, 200, 21);
        for (const char* s : {"Apple", "Banana", "Cherry", "Date", "Elder"})
            SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)s);
        parent.records.clear();
    }
    // The pop-up list shown under the combo box.
    HWND List() const {
        RECT r;
        GetWindowRect(combo, &r);
        return WindowFromPoint(POINT{r.left + 20, r.bottom + 3});
    }
    int ItemHeight() const { return (int)SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0); }
    Parent parent;
    HWND combo;
};

TEST_F(ComboTest, StringsAndSelectionByMessages) {
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    char buf[32];
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 2, (LPARAM)buf), 6);
    EXPECT_STREQ(buf, "Cherry");
    GetWindowTextA(combo, buf, sizeof buf);
    EXPECT_STREQ(buf, "Cherry");
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 9, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "date"), 3);
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRING, (WPARAM)-1, (LPARAM) "B"), 1);
    SendMessageA(combo, CB_SETITEMDATA, 4, 77);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 4, 0), 77);
    EXPECT_EQ(SendMessageA(combo, CB_DELETESTRING, 0, 0), 4);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 3, 0), 77);
    EXPECT_EQ(parent.Commands(CBN_SELCHANGE), 0); // messages never notify
    RECT wr;
    GetWindowRect(combo, &wr);
    EXPECT_LT(wr.bottom - wr.top, 40); // the field only; the rest is for the list
}

TEST_F(ComboTest, SortedComboInsertsInOrder) {
    HWND sorted = parent.Child(WC_COMBOBOXA, "", CBS_DROPDOWNLIST | CBS_SORT, 10, 60, 100, 100, 2);
    EXPECT_EQ(SendMessageA(sorted, CB_ADDSTRING, 0, (LPARAM) "m"), 0);
    EXPECT_EQ(SendMessageA(sorted, CB_ADDSTRING, 0, (LPARAM) "c"), 0);
    EXPECT_EQ(SendMessageA(sorted, CB_ADDSTRING, 0, (LPARAM) "x"), 2);
}

TEST_F(ComboTest, ClickDropsTheListAndAClickOnAnItemSelectsIt) {
    Click(combo, 140, 8);
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(parent.Commands(CBN_DROPDOWN, 21), 1);
    HWND list = List();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list, combo);
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(GetFocus(), combo);
    int ih = ItemHeight();
    // Moving over the rows moves the highlight without selecting.
    MoveTo(list, 20, ih * 2 + ih / 2);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    Click(list, 20, ih * 2 + ih / 2);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(parent.Commands(CBN_SELCHANGE, 21), 1);
    EXPECT_EQ(parent.Commands(CBN_SELENDOK, 21), 1);
    EXPECT_EQ(parent.Commands(CBN_CLOSEUP, 21), 1);
}

TEST_F(ComboTest, ClickOutsideClosesWithoutChange) {
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    Click(combo, 50, 8);
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    Click(parent.hwnd, 350, 250);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(parent.Commands(CBN_SELCHANGE), 0);
    EXPECT_EQ(parent.Commands(CBN_SELENDCANCEL), 1);
    // A second click on the combo box closes the list it opened.
    Click(combo, 50, 8);
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    Click(combo, 50, 8);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
}

TEST_F(ComboTest, KeyboardSelection) {
    SetFocus(combo);
    Key(VK_DOWN);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    Key(VK_UP);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    Key(VK_END);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 4);
    Key(VK_DOWN); // already last: nothing changes
    Key(VK_HOME);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    Type("d");
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(parent.Commands(CBN_SELCHANGE, 21), 7);
    // F4 drops the list, arrows move in it, Enter picks, Escape cancels.
    Key(VK_F4);
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    Key(VK_UP);
    Key(VK_RETURN);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    MarvaneInjectKey(VK_MENU, TRUE);
    Key(VK_DOWN);
    MarvaneInjectKey(VK_MENU, FALSE);
    MarvanePumpMessages();
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    Key(VK_ESCAPE);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
}

TEST_F(ComboTest, ShowDropDownMessageAndFocusLoss) {
    HWND other = parent.Child(WC_BUTTONA, "x", BS_PUSHBUTTON, 200, 10, 50, 20, 3);
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    SetFocus(combo);
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    SetFocus(other);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
}

TEST_F(ComboTest, InfoNamesItsParts) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    RECT rc;
    GetClientRect(combo, &rc);
    EXPECT_EQ(info.hwndCombo, combo);
    EXPECT_EQ(info.hwndItem, combo);
    ASSERT_NE(info.hwndList, nullptr); // the list window lives as long as the combo box
    char cls[32] = "";
    GetClassNameA(info.hwndList, cls, sizeof cls);
    EXPECT_STREQ(cls, WC_COMBOLBOXA);
    EXPECT_EQ(info.stateButton, 0u);
    // the button at the right inside the sunken edge, the field left of it
    EXPECT_EQ(info.rcButton.right, rc.right - 2);
    EXPECT_EQ(info.rcButton.right - info.rcButton.left, 16);
    EXPECT_LT(info.rcItem.right, info.rcButton.left);
    EXPECT_GT(info.rcItem.bottom, info.rcItem.top);
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    EXPECT_EQ(info.stateButton, DWORD(STATE_SYSTEM_PRESSED));
    EXPECT_EQ(info.hwndList, List());
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    // refusals: a wrong size, a window of another class
    info.cbSize = sizeof info - 4;
    EXPECT_FALSE(GetComboBoxInfo(combo, &info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    info.cbSize = sizeof info;
    EXPECT_FALSE(GetComboBoxInfo(GetParent(combo), &info));
}

TEST_F(ComboTest, ClosedPictureShowsTheSelectionAndTheButton) {
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    RECT cr;
    GetClientRect(combo, &cr);
    EXPECT_EQ(Pixel(combo, 0, 0), kShadow); // sunken edge
    EXPECT_EQ(Pixel(combo, 1, 1), kBlack);
    RECT text{3, 3, 60, cr.bottom - 3};
    EXPECT_GT(CountOther(combo, text, kWhite), 10);
    EXPECT_EQ(Pixel(combo, 100, cr.bottom / 2), kWhite);
    // Focused: the field is highlighted.
    SetFocus(combo);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    EXPECT_EQ(Pixel(combo, 100, cr.bottom / 2), kNavy);
    // The drop button on the right, a raised square with an arrow.
    EXPECT_EQ(Pixel(combo, cr.right - 3, cr.bottom / 2), kBlack);
    EXPECT_EQ(Pixel(combo, cr.right - 4, cr.bottom / 2), kShadow);
    RECT arrow{cr.right - 2 - 16, 2, cr.right - 2, cr.bottom - 2};
    EXPECT_GT(CountOther(combo, arrow, kFace), 16);
}

TEST(ComboOwnerDrawTest, MeasureAndDrawGoToTheParent) {
    Parent parent;
    parent.measureHeight = 20;
    HWND combo =
        parent.Child(WC_COMBOBOXA, "", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 10, 10, 150, 200, 5);
    auto measures = parent.Of(WM_MEASUREITEM);
    ASSERT_EQ(measures.size(), 2u);
    EXPECT_EQ(measures[0].mis.CtlType, (UINT)ODT_COMBOBOX);
    EXPECT_EQ(measures[0].mis.itemID, (UINT)-1);
    EXPECT_EQ(measures[1].mis.itemID, 0u);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0), 20);
    RECT cr;
    GetClientRect(combo, &cr);
    EXPECT_EQ(cr.bottom, 26);
    // Without CBS_HASSTRINGS the added value is the item's data.
    SendMessageA(combo, CB_ADDSTRING, 0, 1111);
    SendMessageA(combo, CB_ADDSTRING, 0, 2222);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 1, 0), 2222);
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    parent.records.clear();
    InvalidateRect(combo, nullptr, TRUE);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    auto draws = parent.Of(WM_DRAWITEM);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().dis.CtlType, (UINT)ODT_COMBOBOX);
    EXPECT_EQ(draws.back().dis.itemID, 1u);
    EXPECT_EQ(draws.back().dis.itemData, 2222u);
    EXPECT_TRUE(draws.back().dis.itemState & ODS_COMBOBOXEDIT);
    EXPECT_FALSE(draws.back().dis.itemState & ODS_SELECTED);
    SetFocus(combo);
    parent.records.clear();
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    MarvanePumpMessages();
    draws = parent.Of(WM_DRAWITEM);
    int rows = 0;
    bool hotRow = false;
    for (auto& d : draws) {
        if (d.dis.itemState & ODS_COMBOBOXEDIT)
            continue;
        rows++;
        EXPECT_EQ(d.dis.rcItem.bottom - d.dis.rcItem.top, 20);
        if (d.dis.itemID == 1)
            hotRow = (d.dis.itemState & ODS_SELECTED) != 0;
    }
    EXPECT_GE(rows, 2);
    EXPECT_TRUE(hotRow);
}

} // namespace
