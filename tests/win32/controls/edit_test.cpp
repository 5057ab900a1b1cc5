// Single-line edit boxes: typing, caret and selection by keys and mouse, limits, notifications.
#include "controls_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace ctltest;

namespace {

// Works a single-line edit box inside a parent that records notifications, and reads the outcome
// from the window text, EM_GETSEL and those records. The constructor focuses the box, because
// injected keys go to the focused window, and clears the records last, so that a test's counts
// start at zero. Text and Sel ask the live control at each call, so they show the state after the
// latest input.
struct EditTest : ::testing::Test {
    EditTest() {
        edit = CreateWindowExA(WS_EX_CLIENTEDGE, WC_EDITA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                               10, 10, 200, 24, parent.hwnd, (HMENU)50, nullptr, nullptr);
        MarvanePumpMessages();
        SetFocus(edit);
        parent.records.clear();
    }
    std::string Text() const {
        char buf[256];
        GetWindowTextA(edit, buf, sizeof buf);
        return buf;
    }
    // Start and end of the selection as byte offsets; equal values mean a bare caret.
    std::pair<DWORD, DWORD> Sel() const {
        DWORD a = 0, b = 0;
        SendMessageA(edit, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
        return {a, b};
    }
    Parent parent;
    HWND edit;
};

TEST_F(EditTest, TypingInsertsAtTheCaretAndNotifies) {
    Type("hello");
    EXPECT_EQ(Text(), "hello");
    // One notification for each of the five letters.
    EXPECT_EQ(parent.Commands(EN_CHANGE, 50), 5);
    EXPECT_TRUE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
    Key(VK_HOME);
    Key(VK_RIGHT);
    Type("x");
    EXPECT_EQ(Text(), "hxello");
    Key(VK_END);
    Key(VK_BACK);
    // Backspace at the end removes the "o"; Delete at the start then removes the "h", which leaves
    // "xell".
    EXPECT_EQ(Text(), "hxell");
    Key(VK_HOME);
    Key(VK_DELETE);
    EXPECT_EQ(Text(), "xell");
    EXPECT_EQ(Sel(), std::make_pair(0u, 0u));
    Key(VK_LEFT); // at the start already
    Key(VK_BACK);
    EXPECT_EQ(Text(), "xell");
}

TEST_F(EditTest, ShiftArrowsSelectAndTypingReplacesTheSelection) {
    SetWindowTextA(edit, "abcdef");
    EXPECT_EQ(parent.Commands(EN_CHANGE, 50), 1);
    // Setting the text from the program sends EN_CHANGE but leaves the modified flag clear.
    EXPECT_FALSE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
    Key(VK_RIGHT);
    // Shift stays down over both arrows, so the selection grows from its anchor at 1 to 3. Typing
    // then replaces "bc", giving "azdef".
    MarvaneInjectKey(VK_SHIFT, TRUE);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    MarvaneInjectKey(VK_SHIFT, FALSE);
    MarvanePumpMessages();
    EXPECT_EQ(Sel(), std::make_pair(1u, 3u));
    Type("z");
    EXPECT_EQ(Text(), "azdef");
    // From 0 to -1 means the whole text, here five characters.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    EXPECT_EQ(Sel(), std::make_pair(0u, 5u));
    SendMessageA(edit, EM_REPLACESEL, 0, (LPARAM) "new");
    EXPECT_EQ(Text(), "new");
}

TEST_F(EditTest, LimitAndFilters) {
    SendMessageA(edit, EM_LIMITTEXT, 4, 0);
    Type("abcdef");
    EXPECT_EQ(Text(), "abcd");
    EXPECT_GE(parent.Commands(EN_MAXTEXT, 50), 1);
    HWND num = parent.Child(WC_EDITA, "", ES_NUMBER | ES_UPPERCASE, 10, 50, 100, 24, 51);
    SetFocus(num);
    // ES_NUMBER drops the letter and keeps the digits around it.
    Type("1a2");
    char buf[16];
    GetWindowTextA(num, buf, sizeof buf);
    EXPECT_STREQ(buf, "12");
    HWND ro = parent.Child(WC_EDITA, "fixed", ES_READONLY, 10, 80, 100, 24, 52);
    SetFocus(ro);
    Type("q");
    Key(VK_BACK);
    GetWindowTextA(ro, buf, sizeof buf);
    EXPECT_STREQ(buf, "fixed");
}

TEST_F(EditTest, MouseClickPlacesTheCaretAndDragSelects) {
    SetWindowTextA(edit, "abcdefghij");
    HDC dc = GetDC(edit);
    // The click positions come from these widths, so they hit the intended letters only if this is
    // the font the box draws with.
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE three{};
    GetTextExtentPoint32A(dc, "abc", 3, &three);
    SIZE six{};
    GetTextExtentPoint32A(dc, "abcdef", 6, &six);
    ReleaseDC(edit, dc);
    Click(edit, 2 + six.cx, 10);
    EXPECT_EQ(Sel(), std::make_pair(6u, 6u));
    Press(edit, 2 + three.cx, 10);
    MoveTo(edit, 2 + six.cx, 10);
    Release();
    EXPECT_EQ(Sel(), std::make_pair(3u, 6u));
    EXPECT_EQ(GetCapture(), nullptr);
    // The selection is drawn highlighted while the box has the focus.
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    RECT cr;
    GetClientRect(edit, &cr);
    // Halfway between the ends of the third and sixth letters, so inside the selection.
    int x = 2 + (three.cx + six.cx) / 2 + 2; // frame of 2 pixels
    int navy = 0;
    // Counts navy along a whole column, since a letter may cover some of its pixels.
    for (int y = 2; y < cr.bottom + 2; y++)
        if (Pixel(edit, x, y) == kNavy)
            navy++;
    EXPECT_GT(navy, 5);
}

TEST_F(EditTest, PasswordCharacterAndUtf8) {
    SendMessageA(edit, EM_SETPASSWORDCHAR, '*', 0);
    EXPECT_EQ(SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0), '*');
    SetWindowTextA(edit, "h\xC3\xA9llo");
    Key(VK_HOME);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    // The first Right passes "h" to offset 1, the second passes both bytes of the accented letter
    // to 3. Backspace then removes those two bytes together.
    EXPECT_EQ(Sel(), std::make_pair(3u, 3u)); // past the two-byte character
    Key(VK_BACK);
    EXPECT_EQ(Text(), "hllo");
    EXPECT_EQ(SendMessageA(edit, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS, DLGC_WANTCHARS);
}

} // namespace
