/*
 * Checks the helper calls that act on a parent's children: button states by control id, searches
 * by class and title, and batched moves. Each test gets a fresh parent window from the fixture,
 * with three radio buttons, a check box and a static label. The ids, titles and positions given
 * there are the values the tests expect, so changing one in the fixture means changing the tests
 * too.
 */
#include "win32/windows.h"

#include "user_test_util.h"

#include <gtest/gtest.h>

namespace {

LRESULT CALLBACK Plain(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

class Helpers : public ::testing::Test {
protected:
    Helpers() {
        parent = CreateWindowA("HelpersParent", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
        // Gives ids 100 to 102 and tops of 10, 35 and 60. The middle button shares the title "Two"
        // with the label, which lets FindChildren continue a search past its first match.
        for (int i = 0; i < 3; ++i)
            radios[i] = CreateWindowA("Button", i == 1 ? "Two" : "Radio",
                                      WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 10, 10 + 25 * i,
                                      100, 20, parent, (HMENU)(INT_PTR)(100 + i), nullptr, nullptr);
        check = CreateWindowA("Button", "Check", WS_CHILD | BS_AUTOCHECKBOX, 10, 100, 100, 20,
                              parent, (HMENU)200, nullptr, nullptr);
        label = CreateWindowA("Static", "Two", WS_CHILD, 150, 10, 100, 20, parent, (HMENU)300,
                              nullptr, nullptr);
    }
    // Takes the children down as well, and runs before cls is destroyed, so the class has no
    // window left when it is unregistered.
    ~Helpers() override { DestroyWindow(parent); }
    // Being a member with an initializer, it registers the class before the constructor body
    // creates the parent.
    mvtest::Class cls{"HelpersParent", Plain};
    HWND parent, radios[3], check, label;
};

} // namespace

TEST_F(Helpers, DialogButtons) {
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(CheckRadioButton(parent, 100, 102, 101));
    EXPECT_EQ(IsDlgButtonChecked(parent, 100), (UINT)BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(parent, 101), (UINT)BST_CHECKED);
    EXPECT_TRUE(CheckRadioButton(parent, 100, 102, 102));
    EXPECT_EQ(IsDlgButtonChecked(parent, 101), (UINT)BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(parent, 102), (UINT)BST_CHECKED);
    EXPECT_TRUE(CheckDlgButton(parent, 200, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(parent, 200), (UINT)BST_CHECKED);
    EXPECT_FALSE(CheckDlgButton(parent, 999, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(parent, 999), 0u);
    EXPECT_FALSE(CheckRadioButton(nullptr, 1, 2, 1));
}

TEST_F(Helpers, FindChildren) {
    EXPECT_EQ(FindWindowExA(parent, nullptr, "button", nullptr), radios[0]);
    EXPECT_EQ(FindWindowExA(parent, radios[0], "Button", nullptr), radios[1]);
    EXPECT_EQ(FindWindowExA(parent, nullptr, nullptr, "Two"), radios[1]);
    // The search starts behind the given sibling, so radios[1] is not found again and the label is
    // next with that title.
    EXPECT_EQ(FindWindowExA(parent, radios[1], nullptr, "Two"), label);
    EXPECT_EQ(FindWindowExA(parent, label, nullptr, "Two"), nullptr);
    // Class and title must match on the same window; "Radio" exists only on buttons.
    EXPECT_EQ(FindWindowExA(parent, nullptr, "Static", "Radio"), nullptr);
    EXPECT_EQ(FindWindowExA(nullptr, nullptr, "HelpersParent", "parent"), parent);
    // The label is a child of parent, not of radios[0], so it can't be a starting point here.
    EXPECT_EQ(FindWindowExA(radios[0], label, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Helpers, DeferredPositionsApplyAtTheEnd) {
    HDWP d = BeginDeferWindowPos(2);
    ASSERT_NE(d, nullptr);
    // Each call may return a different handle, so the result replaces d.
    d = DeferWindowPos(d, radios[0], nullptr, 50, 60, 70, 30, SWP_NOZORDER);
    d = DeferWindowPos(d, label, nullptr, 5, 6, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    ASSERT_NE(d, nullptr);
    RECT r;
    GetWindowRect(radios[0], &r);
    // Treats the rectangle as two points and converts them from screen to parent client
    // coordinates, the ones used for placing the children.
    MapWindowPoints(nullptr, parent, (POINT*)&r, 2);
    EXPECT_EQ(r.left, 10); // nothing moved yet
    EXPECT_TRUE(EndDeferWindowPos(d));
    GetWindowRect(radios[0], &r);
    MapWindowPoints(nullptr, parent, (POINT*)&r, 2);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.right - r.left, 70);
    GetWindowRect(label, &r);
    MapWindowPoints(nullptr, parent, (POINT*)&r, 2);
    EXPECT_EQ(r.left, 5);
    // SWP_NOSIZE ignores the zero size passed above, so the width of 100 remains.
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_FALSE(EndDeferWindowPos(d));
    d = BeginDeferWindowPos(1);
    EXPECT_EQ(DeferWindowPos(d, (HWND)0x1234, nullptr, 0, 0, 0, 0, 0), nullptr);
    EXPECT_FALSE(EndDeferWindowPos(d)); // freed by the failure
}
