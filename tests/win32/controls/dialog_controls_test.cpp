// A dialog built from a template holding every standard control, worked by keyboard and mouse
// through the dialog manager.
#include "controls_test_util.h"
#include "win32/dlgtemplate.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ctltest;

namespace {

// Builds a modeless dialog for each test from an in-memory template, drives it with injected keys
// and clicks, and checks focus, control state and the commands the dialog receives. The fixture
// points g_commands at its own vector before creating the window, DlgProc appends the wParam of
// each WM_COMMAND to it, and Commanded searches it. Pump passes queued messages through
// IsDialogMessageA, which turns Tab, arrows, Enter and Escape into focus moves and button
// commands.
std::vector<WPARAM>* g_commands = nullptr;

// TRUE for WM_INITDIALOG leaves the first focus to the dialog manager. Commands are noted but not
// acted on, so OK and Cancel leave the dialog open and a test can go on pressing keys.
INT_PTR CALLBACK DlgProc(HWND, UINT m, WPARAM wp, LPARAM) {
    if (m == WM_INITDIALOG)
        return TRUE;
    if (m == WM_COMMAND && g_commands)
        g_commands->push_back(wp);
    return FALSE;
}

enum : WORD { kGroup = 10, kRadio1, kRadio2, kCheck, kCombo, kEdit, kTree };

struct DialogControlsTest : ::testing::Test {
    DialogControlsTest() : tpl(WS_POPUP | WS_CAPTION | WS_VISIBLE, 67, 62, 267, 148, "Controls") {
        g_commands = &commands;
        // The order of the Add calls is the tab order. WS_GROUP on the first radio button and
        // again on the check box confines the arrow keys to the two radio buttons.
        tpl.Add(MARVANE_DLG_BUTTON, "Group", kGroup, BS_GROUPBOX, 3, 3, 120, 49)
            .Add(MARVANE_DLG_BUTTON, "One", kRadio1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 10,
                 15, 100, 12)
            .Add(MARVANE_DLG_BUTTON, "Two", kRadio2, BS_AUTORADIOBUTTON, 10, 31, 100, 12)
            .Add(MARVANE_DLG_BUTTON, "Check", kCheck, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 3,
                 58, 100, 12)
            .Add(MARVANE_DLG_COMBOBOX, "", kCombo, CBS_DROPDOWNLIST | WS_TABSTOP, 3, 77, 100, 74)
            .Add(MARVANE_DLG_EDIT, "", kEdit, WS_TABSTOP, 3, 98, 100, 14, WS_EX_CLIENTEDGE)
            .Add(WC_TREEVIEWA, "", kTree, TVS_HASBUTTONS | TVS_HASLINES | WS_TABSTOP, 133, 3, 127,
                 111)
            .Add(MARVANE_DLG_BUTTON, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 133, 123, 60, 16)
            .Add(MARVANE_DLG_BUTTON, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 200, 123, 60,
                 16);
        dlg = CreateDialogIndirectParamA(nullptr, tpl.Get(), nullptr, DlgProc, 0);
        for (const char* s : {"Red", "Green", "Blue"})
            SendDlgItemMessageA(dlg, kCombo, CB_ADDSTRING, 0, (LPARAM)s);
        Pump();
    }
    ~DialogControlsTest() override {
        // The vector is still alive here, so commands sent during destruction can be recorded; the
        // pointer is cleared only after the last pump.
        DestroyWindow(dlg);
        Pump();
        g_commands = nullptr;
    }
    void Pump() {
        MSG m;
        // A message that IsDialogMessageA accepts has already been dispatched; dispatching it
        // again would handle the key twice.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
    }
    void Press(UINT vk) {
        MarvaneInjectKey(vk, TRUE);
        Pump();
        MarvaneInjectKey(vk, FALSE);
        Pump();
    }
    HWND Item(int id) const { return GetDlgItem(dlg, id); }
    // Searches all commands since the fixture was built, so it tells that one arrived, not when or
    // how often.
    bool Commanded(WORD id, WORD code) const {
        for (WPARAM w : commands)
            if (LOWORD(w) == id && HIWORD(w) == code)
                return true;
        return false;
    }
    MarvaneDialogTemplate tpl;
    HWND dlg = nullptr;
    std::vector<WPARAM> commands;
};

TEST_F(DialogControlsTest, TabVisitsTheControlsInOrder) {
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(GetFocus(), Item(kRadio1));
    // The second radio button is left out because it has no WS_TABSTOP; the last entry checks the
    // wrap from Cancel to the start.
    int order[] = {kCheck, kCombo, kEdit, kTree, IDOK, IDCANCEL, kRadio1};
    for (int id : order) {
        Press(VK_TAB);
        EXPECT_EQ(GetFocus(), Item(id)) << id;
    }
}

TEST_F(DialogControlsTest, KeyboardWorksEachControl) {
    // Arrows move within the radio group.
    Press(VK_DOWN);
    EXPECT_EQ(GetFocus(), Item(kRadio2));
    Press(VK_SPACE);
    EXPECT_EQ(SendMessageA(Item(kRadio2), BM_GETCHECK, 0, 0), BST_CHECKED);
    Press(VK_TAB);
    Press(VK_SPACE);
    EXPECT_EQ(SendMessageA(Item(kCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(Commanded(kCheck, BN_CLICKED));
    // The combo box keeps its arrows.
    Press(VK_TAB);
    Press(VK_DOWN);
    // With nothing selected at first, one Down picks item 0 and the next item 1.
    Press(VK_DOWN);
    EXPECT_EQ(GetFocus(), Item(kCombo));
    EXPECT_EQ(SendMessageA(Item(kCombo), CB_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(Commanded(kCombo, CBN_SELCHANGE));
    // Enter with the list open picks, and does not reach the dialog.
    Press(VK_F4);
    Press(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_FALSE(SendMessageA(Item(kCombo), CB_GETDROPPEDSTATE, 0, 0));
    // This has to come before Enter is pressed in the edit box, because recorded commands are not
    // cleared in between.
    EXPECT_FALSE(Commanded(IDOK, BN_CLICKED));
    EXPECT_EQ(SendMessageA(Item(kCombo), CB_GETCURSEL, 0, 0), 2);
    // The edit box takes characters.
    Press(VK_TAB);
    // A virtual key code, not a character: without Shift it arrives as a lower-case letter.
    Press('A');
    Press('B');
    char buf[16];
    GetWindowTextA(Item(kEdit), buf, sizeof buf);
    EXPECT_STREQ(buf, "ab");
    EXPECT_TRUE(Commanded(kEdit, EN_CHANGE));
    // Enter in the edit box is the default button's.
    Press(VK_RETURN);
    EXPECT_TRUE(Commanded(IDOK, BN_CLICKED));
    Press(VK_ESCAPE);
    EXPECT_TRUE(Commanded(IDCANCEL, BN_CLICKED));
}

TEST_F(DialogControlsTest, MouseWorksEachControlAndThePictureIsPlain) {
    Click(Item(kCheck), 5, 10);
    EXPECT_EQ(SendMessageA(Item(kCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
    Pump();
    Click(Item(kRadio2), 5, 10); // inside the group box
    Pump();
    EXPECT_EQ(SendMessageA(Item(kRadio2), BM_GETCHECK, 0, 0), BST_CHECKED);
    Click(Item(IDCANCEL), 40, 12);
    Pump();
    EXPECT_TRUE(Commanded(IDCANCEL, BN_CLICKED));
    // The dialog face shows between the controls; the tree and the edit box are white.
    MarvaneSaveWindowAsPngA(dlg, "/dev/null");
    RECT cr;
    GetClientRect(dlg, &cr);
    POINT o{0, 0};
    ClientToScreen(dlg, &o);
    RECT wr;
    GetWindowRect(dlg, &wr);
    // The points below are client pixels, while Pixel is given positions from the window's corner,
    // so the frame and caption are added. They are not template units either: the tree ends at 133
    // + 127 = 260 units, yet is sampled at x 300.
    int dx = o.x - wr.left, dy = o.y - wr.top;
    EXPECT_EQ(Pixel(dlg, dx + 190, dy + 150), kFace);
    EXPECT_EQ(Pixel(dlg, dx + 300, dy + 100), kWhite);
    EXPECT_EQ(Pixel(dlg, dx + 140, dy + 171), kWhite);
}

} // namespace
