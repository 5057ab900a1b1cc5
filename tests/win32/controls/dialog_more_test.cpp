// A dialog template holding every list, bar and common control class: it opens, modal and
// modeless, and the dialog manager hands the keys to the controls.
#include "controls_test_util.h"
#include "win32/dlgtemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ctltest;

namespace {

// Opens one template in two ways: as a modal dialog whose procedure records the class name of each
// listed control and ends with result 7, and as a modeless dialog worked by injected keys. The
// order of the controls in Template decides the tab order and also the up-down's buddy, since
// UDS_AUTOBUDDY takes the control created before it. g_found is filled in the order of kClasses,
// so equal positions are compared. The modeless test pumps messages through IsDialogMessageA
// itself, as no modal loop does it.
enum : WORD { kList = 20, kScroll, kProgress, kTrack, kEdit, kSpin, kView, kTabs };

struct Classes {
    WORD id;
    const char* cls;
} const kClasses[] = {
    {kList, WC_LISTBOXA},      {kScroll, WC_SCROLLBARA}, {kProgress, PROGRESS_CLASSA},
    {kTrack, TRACKBAR_CLASSA}, {kEdit, WC_EDITA},        {kSpin, UPDOWN_CLASSA},
    {kView, WC_LISTVIEWA},     {kTabs, WC_TABCONTROLA},
};

MarvaneDialogTemplate Template() {
    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 420, 300, "More");
    // The list box comes first and so gets the initial focus. The progress bar and the up-down
    // lack WS_TABSTOP, so Tab goes from scroll bar to trackbar to edit box.
    tpl.Add(MARVANE_DLG_LISTBOX, "", kList, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 5, 5,
            120, 100)
        .Add(MARVANE_DLG_SCROLLBAR, "", kScroll, SBS_HORZ | WS_TABSTOP, 5, 115, 120, 16)
        .Add(PROGRESS_CLASSA, "", kProgress, 0, 5, 140, 120, 16)
        .Add(TRACKBAR_CLASSA, "", kTrack, TBS_AUTOTICKS | WS_TABSTOP, 5, 165, 120, 30)
        .Add(MARVANE_DLG_EDIT, "", kEdit, WS_TABSTOP, 5, 205, 80, 22, WS_EX_CLIENTEDGE)
        .Add(UPDOWN_CLASSA, "", kSpin, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 16,
             22)
        .Add(WC_LISTVIEWA, "", kView, LVS_REPORT | WS_BORDER | WS_TABSTOP, 140, 5, 270, 120)
        .Add(WC_TABCONTROLA, "", kTabs, WS_TABSTOP, 140, 135, 270, 120)
        .Add(MARVANE_DLG_BUTTON, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 320, 265, 90, 26);
    return tpl;
}

std::vector<std::string> g_found;

INT_PTR CALLBACK CheckAndClose(HWND dlg, UINT m, WPARAM, LPARAM) {
    if (m != WM_INITDIALOG)
        return FALSE;
    for (const Classes& c : kClasses) {
        // Zeroed, so a failed lookup is recorded as an empty string and the later entries keep
        // their positions.
        char name[64] = {};
        GetClassNameA(GetDlgItem(dlg, c.id), name, sizeof name);
        g_found.push_back(name);
    }
    // Ends the dialog while it is still being initialised; the 7 becomes the return value of
    // DialogBoxIndirectParamA.
    EndDialog(dlg, 7);
    return TRUE;
}

TEST(DialogWithEveryClass, OpensModal) {
    g_found.clear();
    MarvaneDialogTemplate tpl = Template();
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, tpl.Get(), nullptr, CheckAndClose, 0), 7);
    // Stops the test on a wrong count, since the loop below indexes kClasses by the size of
    // g_found.
    ASSERT_EQ(g_found.size(), std::size(kClasses));
    for (size_t i = 0; i < g_found.size(); i++)
        EXPECT_STREQ(g_found[i].c_str(), kClasses[i].cls);
}

INT_PTR CALLBACK Quiet(HWND, UINT m, WPARAM, LPARAM) {
    return m == WM_INITDIALOG;
}

TEST(DialogWithEveryClass, KeysReachTheControls) {
    MarvaneDialogTemplate tpl = Template();
    HWND dlg = CreateDialogIndirectParamA(nullptr, tpl.Get(), nullptr, Quiet, 0);
    ASSERT_NE(dlg, nullptr);
    auto pump = [&] {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
    };
    auto press = [&](UINT vk) {
        MarvaneInjectKey(vk, TRUE);
        pump();
        MarvaneInjectKey(vk, FALSE);
        pump();
    };
    HWND list = GetDlgItem(dlg, kList);
    for (const char* s : {"Red", "Green", "Blue"})
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)s);
    // An up-down starts with the range 100 down to 0, in which its up arrow would lower the value;
    // 0 to 20 makes up mean more.
    SendDlgItemMessageA(dlg, kSpin, UDM_SETRANGE32, 0, 20);
    pump();
    EXPECT_EQ(GetFocus(), list); // the first tab stop
    press(VK_DOWN);
    press(VK_DOWN);
    EXPECT_EQ(GetFocus(), list);
    // The first Down selects item 0, the second item 1.
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    press(VK_TAB); // the scroll bar
    press(VK_TAB); // the trackbar
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kTrack));
    press(VK_RIGHT);
    // A new trackbar stands at 0 and an arrow key moves it by one.
    EXPECT_EQ(SendDlgItemMessageA(dlg, kTrack, TBM_GETPOS, 0, 0), 1);
    press(VK_TAB); // the edit box, buddy of the up-down
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kEdit));
    SendDlgItemMessageA(dlg, kSpin, UDM_SETPOS32, 0, 3);
    HWND spin = GetDlgItem(dlg, kSpin);
    // Near the top of the control, so on its up arrow: 3 becomes 4, and UDS_SETBUDDYINT writes the
    // new number into the edit box.
    Click(spin, 8, 3);
    pump();
    char buf[16] = {};
    GetDlgItemTextA(dlg, kEdit, buf, sizeof buf);
    EXPECT_STREQ(buf, "4");
    SavePicture(dlg, "dialog-more");
    DestroyWindow(dlg);
    pump();
}

} // namespace
