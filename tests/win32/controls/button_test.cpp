// Buttons driven by injected mouse and keyboard input and by their messages.
#include "controls_test_util.h"

#include <gtest/gtest.h>

using namespace ctltest;

namespace {

struct ButtonTest : ::testing::Test {
    Parent parent;
};

TEST_F(ButtonTest, ClassesExistAtLoad) {
    WNDCLASSA wc{};
    EXPECT_TRUE(GetClassInfoA(nullptr, "button", &wc));
    EXPECT_TRUE(GetClassInfoA(nullptr, WC_STATICA, &wc));
    EXPECT_TRUE(MarvaneRegisterControlClasses());
}

TEST_F(ButtonTest, ReleaseInsideClicksAndReleaseOutsideDoesNot) {
    HWND b = parent.Child(WC_BUTTONA, "OK", BS_PUSHBUTTON, 10, 10, 80, 24, 7);
    Press(b, 40, 12);
    EXPECT_EQ(GetCapture(), b);
    EXPECT_EQ(GetFocus(), b);
    EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // Dragging out shows the button raised again, dragging back shows it pushed.
    MoveTo(b, 150, 12);
    EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    MoveTo(b, 40, 12);
    EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    Release();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    ASSERT_EQ(parent.Commands(BN_CLICKED, 7), 1);
    EXPECT_EQ((HWND)parent.Of(WM_COMMAND)[0].lp, b);

    parent.records.clear();
    Press(b, 40, 12);
    MoveTo(b, 150, 60);
    Release();
    EXPECT_EQ(parent.Commands(BN_CLICKED), 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ButtonTest, DisabledButtonIgnoresClicks) {
    HWND b = parent.Child(WC_BUTTONA, "OK", BS_PUSHBUTTON | WS_DISABLED, 10, 10, 80, 24, 7);
    Click(b, 40, 12);
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_EQ(parent.Commands(BN_CLICKED), 0);
}

TEST_F(ButtonTest, AutomaticButtonsChangeTheirCheckOnClick) {
    struct Case {
        DWORD style;
        UINT after[3];
    } cases[] = {
        {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
        {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
        {BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
        {BS_AUTORADIOBUTTON, {BST_CHECKED, BST_CHECKED, BST_CHECKED}},
        {BS_PUSHBUTTON, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
    };
    for (const Case& c : cases) {
        HWND b = parent.Child(WC_BUTTONA, "Option", c.style, 10, 10, 120, 20, 3);
        parent.records.clear();
        for (int i = 0; i < 3; i++) {
            Click(b, 5, 10);
            EXPECT_EQ((UINT)SendMessageA(b, BM_GETCHECK, 0, 0), c.after[i])
                << "style " << c.style << " click " << i;
        }
        EXPECT_EQ(parent.Commands(BN_CLICKED, 3), 3) << "style " << c.style;
        DestroyWindow(b);
    }
}

TEST_F(ButtonTest, AutomaticRadioButtonsOfAGroupExcludeEachOther) {
    HWND r1 = parent.Child(WC_BUTTONA, "One", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 100, 20, 1);
    HWND r2 = parent.Child(WC_BUTTONA, "Two", BS_AUTORADIOBUTTON, 10, 35, 100, 20, 2);
    HWND r3 = parent.Child(WC_BUTTONA, "Three", BS_AUTORADIOBUTTON, 10, 60, 100, 20, 3);
    HWND other =
        parent.Child(WC_BUTTONA, "Other", BS_AUTORADIOBUTTON | WS_GROUP, 10, 85, 100, 20, 4);
    SendMessageA(other, BM_SETCHECK, BST_CHECKED, 0);
    Click(r1, 5, 10);
    Click(r3, 5, 10);
    EXPECT_EQ(SendMessageA(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(r2, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(r3, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(other, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(r1, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON, DLGC_RADIOBUTTON);
}

TEST_F(ButtonTest, SpaceBarPushesAndClicks) {
    HWND b = parent.Child(WC_BUTTONA, "Go", BS_PUSHBUTTON, 10, 10, 80, 24, 5);
    SetFocus(b);
    MarvaneInjectKey(VK_SPACE, TRUE);
    MarvanePumpMessages();
    EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_EQ(parent.Commands(BN_CLICKED), 0);
    MarvaneInjectKey(VK_SPACE, FALSE);
    MarvanePumpMessages();
    EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_EQ(parent.Commands(BN_CLICKED, 5), 1);
}

TEST_F(ButtonTest, MessagesSetCheckStateAndStyleAndClick) {
    HWND b = parent.Child(WC_BUTTONA, "Box", BS_AUTOCHECKBOX, 10, 10, 100, 20, 9);
    SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    // A two-state box takes an indeterminate request as checked.
    SendMessageA(b, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageA(b, BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0), BST_CHECKED | BST_PUSHED);
    SendMessageA(b, BM_SETSTATE, FALSE, 0);
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(parent.Commands(BN_CLICKED, 9), 1);
    SendMessageA(b, BM_SETSTYLE, BS_OWNERDRAW, FALSE);
    EXPECT_EQ(GetWindowLongA(b, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_TRUE(GetWindowLongA(b, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(ButtonTest, OwnerDrawnButtonAsksItsParentWithTheRightStates) {
    HWND b = parent.Child(WC_BUTTONA, "", BS_OWNERDRAW, 10, 10, 60, 30, 12);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null"); // paints what is pending
    auto draws = parent.Of(WM_DRAWITEM);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().dis.CtlType, (UINT)ODT_BUTTON);
    EXPECT_EQ(draws.back().dis.CtlID, 12u);
    EXPECT_EQ(draws.back().dis.itemAction, (UINT)ODA_DRAWENTIRE);
    EXPECT_EQ(draws.back().dis.hwndItem, b);
    EXPECT_EQ(draws.back().dis.rcItem.right, 60);
    EXPECT_EQ(draws.back().dis.rcItem.bottom, 30);
    EXPECT_EQ(draws.back().dis.itemState, 0u);

    parent.records.clear();
    Press(b, 20, 10);
    draws = parent.Of(WM_DRAWITEM);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().dis.itemAction, (UINT)ODA_SELECT);
    EXPECT_EQ(draws.back().dis.itemState, (UINT)(ODS_SELECTED | ODS_FOCUS));
    bool focusCall = false;
    for (auto& r : draws)
        focusCall = focusCall || r.dis.itemAction == ODA_FOCUS;
    EXPECT_TRUE(focusCall);
    parent.records.clear();
    Release();
    draws = parent.Of(WM_DRAWITEM);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().dis.itemAction, (UINT)ODA_SELECT);
    EXPECT_EQ(draws.back().dis.itemState, (UINT)ODS_FOCUS);
    EXPECT_EQ(parent.Commands(BN_CLICKED, 12), 1);

    parent.records.clear();
    EnableWindow(b, FALSE);
    SetFocus(parent.hwnd);
    InvalidateRect(b, nullptr, TRUE);
    UpdateWindow(b);
    draws = parent.Of(WM_DRAWITEM);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().dis.itemState, (UINT)ODS_DISABLED);
}

TEST_F(ButtonTest, PushButtonLooks) {
    HWND plain = parent.Child(WC_BUTTONA, "", BS_PUSHBUTTON, 10, 10, 60, 24, 1);
    HWND def = parent.Child(WC_BUTTONA, "", BS_DEFPUSHBUTTON, 100, 10, 60, 24, 2);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    EXPECT_EQ(Pixel(plain, 0, 0), kLight);
    EXPECT_EQ(Pixel(plain, 1, 1), kWhite);
    EXPECT_EQ(Pixel(plain, 59, 23), kBlack);
    EXPECT_EQ(Pixel(plain, 58, 22), kShadow);
    EXPECT_EQ(Pixel(plain, 30, 12), kFace);
    EXPECT_EQ(Pixel(def, 0, 0), kBlack);
    EXPECT_EQ(Pixel(def, 1, 1), kLight);
    // Pushed: a dark frame and a shadow line inside it.
    Press(plain, 30, 12);
    EXPECT_EQ(Pixel(plain, 0, 0), kBlack);
    EXPECT_EQ(Pixel(plain, 1, 1), kShadow);
    EXPECT_EQ(Pixel(plain, 2, 2), kFace);
    Release();
    EXPECT_EQ(Pixel(plain, 1, 1), kWhite);
}

TEST_F(ButtonTest, CheckBoxPicture) {
    HWND b = parent.Child(WC_BUTTONA, "", BS_AUTOCHECKBOX, 10, 10, 100, 21, 1);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    // 13-pixel box centred vertically: top at 4, sunken edge, white inside.
    EXPECT_EQ(Pixel(b, 0, 4), kShadow);
    EXPECT_EQ(Pixel(b, 1, 5), kBlack);
    EXPECT_EQ(Pixel(b, 12, 16), kWhite);
    RECT inside{2, 6, 11, 15};
    EXPECT_EQ(CountOther(b, inside, kWhite), 0);
    EXPECT_EQ(Pixel(b, 50, 2), kFace);
    SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_GT(CountOther(b, inside, kWhite), 10);
}

TEST_F(ButtonTest, GroupBoxPictureAndClicksThroughIt) {
    parent.staticText = RGB(255, 0, 0);
    HWND g = parent.Child(WC_BUTTONA, "Group", BS_GROUPBOX, 10, 10, 200, 120, 30);
    HWND inner = parent.Child(WC_BUTTONA, "Inner", BS_PUSHBUTTON, 30, 50, 80, 24, 31);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    HDC dc = GetDC(g);
    SelectObject(dc, (HFONT)SendMessageA(g, WM_GETFONT, 0, 0)
                         ? (HFONT)SendMessageA(g, WM_GETFONT, 0, 0)
                         : (HFONT)GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SIZE ext{};
    GetTextExtentPoint32A(dc, "Group", 5, &ext);
    ReleaseDC(g, dc);
    int line = tm.tmHeight / 2;
    // Etched frame: a shadow line with a highlight line below it, left of the caption.
    EXPECT_EQ(Pixel(g, 4, line), kShadow);
    EXPECT_EQ(Pixel(g, 4, line + 1), kWhite);
    EXPECT_EQ(Pixel(g, 0, 60), kShadow);
    EXPECT_EQ(Pixel(g, 1, 60), kWhite);
    EXPECT_EQ(Pixel(g, 198, 60), kShadow);
    EXPECT_EQ(Pixel(g, 100, 118), kShadow);
    EXPECT_EQ(Pixel(g, 100, 119), kWhite);
    // The caption interrupts the top line; its text is drawn in the parent's colour.
    EXPECT_EQ(Pixel(g, 9, line), kFace);
    RECT caption{10, 0, 10 + ext.cx, tm.tmHeight};
    EXPECT_GT(CountOther(g, caption, kFace), 10);
    EXPECT_EQ(Pixel(g, 12 + ext.cx + 6, line), kShadow);
    EXPECT_FALSE(parent.Of(WM_CTLCOLORSTATIC).empty());
    // Interior untouched by the group box.
    EXPECT_EQ(Pixel(g, 150, 90), kFace);
    Click(inner, 40, 12);
    EXPECT_EQ(parent.Commands(BN_CLICKED, 31), 1);
    EXPECT_EQ(parent.Commands(BN_CLICKED, 30), 0);
    EXPECT_EQ(SendMessageA(g, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(ButtonTest, FontIsKept) {
    HWND b = parent.Child(WC_BUTTONA, "A", BS_PUSHBUTTON, 10, 10, 60, 24, 1);
    HFONT f = CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    EXPECT_EQ(SendMessageA(b, WM_GETFONT, 0, 0), 0);
    SendMessageA(b, WM_SETFONT, (WPARAM)f, TRUE);
    EXPECT_EQ((HFONT)SendMessageA(b, WM_GETFONT, 0, 0), f);
    DestroyWindow(b);
    DeleteObject(f);
}

} // namespace
