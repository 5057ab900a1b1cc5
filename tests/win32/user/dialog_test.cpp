// Dialogs from templates built in code: modal and modeless, keyboard navigation, items.
#include "user_test_util.h"
#include "win32/dlgtemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A minimal push button of the tests: clicks released inside notify the parent.
LRESULT CALLBACK TestButtonProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_LBUTTONDOWN:
        SetCapture(h);
        return 0;
    case WM_LBUTTONUP: {
        bool had = GetCapture() == h;
        ReleaseCapture();
        RECT rc;
        GetClientRect(h, &rc);
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (had && PtInRect(&rc, p))
            SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED),
                         (LPARAM)h);
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_BUTTON;
    }
    return DefWindowProcA(h, m, wp, lp);
}

struct Record {
    HWND focusAtCommand = nullptr;
    int focusIdAtCommand = 0;
    int focusIdAtApp = 0;
    std::vector<int> commands;
    bool initSeen = false;
    LPARAM initParam = 0;
    bool clickOk = false;
};
Record* g_rec = nullptr;

INT_PTR CALLBACK TestDlgProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_INITDIALOG:
        g_rec->initSeen = true;
        g_rec->initParam = lp;
        SetDlgItemTextA(h, 100, "hello");
        PostMessageA(h, WM_APP, 0, 0);
        return TRUE;
    case WM_APP:
        if (g_rec->clickOk) {
            mvtest::Click(GetDlgItem(h, IDOK), 3, 3);
        } else {
            // Tab moves the focus, Escape cancels
            g_rec->focusIdAtApp = GetDlgCtrlID(GetFocus());
            MarvaneInjectKey(VK_TAB, TRUE);
            MarvaneInjectKey(VK_TAB, FALSE);
            MarvaneInjectKey(VK_ESCAPE, TRUE);
            MarvaneInjectKey(VK_ESCAPE, FALSE);
        }
        return TRUE;
    case WM_COMMAND:
        g_rec->commands.push_back(LOWORD(wp));
        g_rec->focusAtCommand = GetFocus();
        g_rec->focusIdAtCommand = GetDlgCtrlID(GetFocus());
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)
            EndDialog(h, LOWORD(wp) == IDOK ? 11 : 22);
        return TRUE;
    }
    return FALSE;
}

struct Dialogs : ::testing::Test {
    Dialogs()
        : button("MvTestButton", TestButtonProc), text("MvTestText", DefWindowProcA),
          tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 6, 6, 114, 57, "Test", 0, "Arial",
              9) {
        tpl.Add("MvTestText", "", 100, WS_TABSTOP, 6, 6, 57, 11)
            .Add("MvTestButton", "OK", IDOK, WS_TABSTOP | WS_GROUP, 6, 34, 34, 14)
            .Add("MvTestButton", "Cancel", IDCANCEL, WS_TABSTOP, 46, 34, 34, 14);
        g_rec = &rec;
        owner = CreateWindowExA(0, "MvTestText", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
    }
    ~Dialogs() override {
        DestroyWindow(owner);
        g_rec = nullptr;
    }
    mvtest::Class button, text;
    MarvaneDialogTemplate tpl;
    Record rec;
    HWND owner;
};

TEST_F(Dialogs, ModalEndedByEscapeAfterTab) {
    INT_PTR r = DialogBoxIndirectParamA(nullptr, tpl.Get(), owner, TestDlgProc, 1234);
    EXPECT_EQ(r, 22);
    EXPECT_TRUE(rec.initSeen);
    EXPECT_EQ(rec.initParam, 1234);
    ASSERT_EQ(rec.commands, (std::vector<int>{IDCANCEL}));
    // the first tab stop had the focus; Tab moved it to the OK button
    EXPECT_EQ(rec.focusIdAtApp, 100);
    EXPECT_EQ(rec.focusIdAtCommand, IDOK);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(rec.focusAtCommand));
}

TEST_F(Dialogs, ModalEndedByClickWhileOwnerDisabled) {
    rec.clickOk = true;
    INT_PTR r = DialogBoxIndirectParamA(nullptr, tpl.Get(), owner, TestDlgProc, 0);
    EXPECT_EQ(r, 11);
    EXPECT_EQ(rec.commands, (std::vector<int>{IDOK}));
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(Dialogs, OwnerActiveAgainAfterModal) {
    SetActiveWindow(owner);
    ASSERT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, tpl.Get(), owner, TestDlgProc, 0), 22);
    // The dialog was hidden by EndDialog while its owner was still disabled.
    EXPECT_EQ(GetActiveWindow(), owner);
}

INT_PTR CALLBACK QuietDlgProc(HWND h, UINT m, WPARAM wp, LPARAM) {
    if (m == WM_INITDIALOG)
        return TRUE;
    if (m == WM_COMMAND && g_rec) {
        g_rec->commands.push_back(LOWORD(wp));
        return TRUE;
    }
    (void)h;
    return FALSE;
}

TEST_F(Dialogs, ModelessItemsAndKeyboard) {
    MarvaneDialogTemplate t(WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 133, 62, "Modeless");
    t.Add("MvTestText", "caf\xc3\xa9", 100, WS_TABSTOP, 7, 6, 67, 12)
        .Add("MvTestButton", "OK", IDOK, WS_TABSTOP, 7, 37, 40, 15);
    HWND dlg = CreateDialogIndirectParamA(nullptr, t.Get(), owner, QuietDlgProc, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(GetWindow(dlg, GW_OWNER), owner);
    char buf[32];
    EXPECT_EQ(GetDlgItemTextA(dlg, 100, buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "caf\xc3\xa9"); // UTF-8 text survives the UTF-16 template
    EXPECT_TRUE(SetDlgItemInt(dlg, 100, (UINT)-42, TRUE));
    BOOL ok = FALSE;
    EXPECT_EQ((int)GetDlgItemInt(dlg, 100, &ok, TRUE), -42);
    EXPECT_TRUE(ok);
    EXPECT_EQ(GetDlgItemInt(dlg, 100, &ok, FALSE), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 100));
    // the client area is the template's size in dialog units, 6 x 13 base units for 4 x 8
    RECT rc;
    GetClientRect(dlg, &rc);
    EXPECT_EQ(rc.right, 200);  // 133 * 6 / 4, rounded
    EXPECT_EQ(rc.bottom, 101); // 62 * 13 / 8, rounded
    RECT item;
    GetWindowRect(GetDlgItem(dlg, IDOK), &item);
    POINT o{0, 0};
    ClientToScreen(dlg, &o);
    EXPECT_EQ(item.left - o.x, 11);
    EXPECT_EQ(item.top - o.y, 60);
    RECT mapped{7, 37, 40, 15}; // the button's position and size
    ASSERT_TRUE(MapDialogRect(dlg, &mapped));
    EXPECT_EQ(mapped.left, item.left - o.x);
    EXPECT_EQ(mapped.top, item.top - o.y);
    EXPECT_EQ(mapped.right, item.right - item.left);
    EXPECT_EQ(mapped.bottom, item.bottom - item.top);

    // Enter gives the default button's command through IsDialogMessage
    MarvaneInjectKey(VK_RETURN, TRUE);
    MarvaneInjectKey(VK_RETURN, FALSE);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    EXPECT_EQ(rec.commands, (std::vector<int>{IDOK}));
    // the dialog background is the button face
    RECT wr;
    GetWindowRect(dlg, &wr);
    EXPECT_EQ(mvtest::PixelOf(dlg, o.x - wr.left + 150, o.y - wr.top + 80),
              GetSysColor(COLOR_BTNFACE));
    EXPECT_TRUE(DestroyWindow(dlg));
}

TEST_F(Dialogs, MissingControlClassFailsCreation) {
    MarvaneDialogTemplate t(WS_POPUP, 0, 0, 33, 31, "bad");
    t.Add("NoSuchClass", "", 1, 0, 0, 0, 7, 6);
    EXPECT_EQ(CreateDialogIndirectParamA(nullptr, t.Get(), nullptr, QuietDlgProc, 0), nullptr);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.Get(), owner, QuietDlgProc, 0), -1);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

} // namespace

namespace {

int g_arrowKeys = 0;
LRESULT CALLBACK WantArrowsProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_GETDLGCODE)
        return DLGC_WANTARROWS;
    if (m == WM_KEYDOWN && wp == VK_DOWN)
        g_arrowKeys++;
    return DefWindowProcA(h, m, wp, lp);
}

void PumpDialog(HWND dlg) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
}

void Press(HWND dlg, UINT vk) {
    MarvaneInjectKey(vk, TRUE);
    MarvaneInjectKey(vk, FALSE);
    PumpDialog(dlg);
}

TEST(DialogKeys, ArrowsMoveWithinAGroupUnlessTheControlWantsThem) {
    g_arrowKeys = 0;
    mvtest::Class plain("MvPlain", DefWindowProcA);
    mvtest::Class arrows("MvArrows", WantArrowsProc);
    MarvaneDialogTemplate t(WS_POPUP | WS_VISIBLE, 0, 0, 133, 123, "groups");
    t.Add("MvPlain", "", 1, WS_TABSTOP | WS_GROUP, 0, 0, 7, 6)
        .Add("MvPlain", "", 2, 0, 0, 12, 7, 6)
        .Add("MvPlain", "", 3, 0, 0, 25, 7, 6)
        .Add("MvArrows", "", 4, WS_TABSTOP | WS_GROUP, 0, 37, 7, 6);
    HWND dlg = CreateDialogIndirectParamA(nullptr, t.Get(), nullptr, QuietDlgProc, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 1);
    Press(dlg, VK_DOWN);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 2);
    Press(dlg, VK_DOWN);
    Press(dlg, VK_DOWN);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 1); // wraps within the group
    Press(dlg, VK_UP);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 3);
    Press(dlg, VK_TAB);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 4);
    Press(dlg, VK_DOWN);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 4);
    EXPECT_EQ(g_arrowKeys, 1);
    MarvaneInjectKey(VK_SHIFT, TRUE);
    Press(dlg, VK_TAB);
    MarvaneInjectKey(VK_SHIFT, FALSE);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 1);
    DestroyWindow(dlg);
}

} // namespace
