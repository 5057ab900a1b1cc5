// CTaskbarApp over the notification area, watched through its query interface and listener.
#include "CTaskbarApp.h"

#include "win32/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The number is only turned into a distinct non-null handle value. No window is created, and the
// tests use it as the key under which an icon is found.
HWND Window(uintptr_t n) {
    return reinterpret_cast<HWND>(0x30000 + n);
}
HICON IconHandle(uintptr_t n) {
    return reinterpret_cast<HICON>(0x40000 + n);
}

// Records the messages of the area's changes while it lives.
struct Watch {
    std::vector<DWORD> messages;
    // The listener gets this object's address as its context, so a Watch must stay where it was
    // built until its destructor runs.
    Watch() { MarvaneSetNotifyIconListener(Listen, this); }
    // Unregisters with null so that no later change calls Listen on an object that is gone.
    ~Watch() { MarvaneSetNotifyIconListener(nullptr, nullptr); }
    // The context pointer comes back as self. Only the message code is kept, which is enough to
    // check how many calls were made and in what order.
    static void Listen(void* self, DWORD message, const NOTIFYICONDATAA*) {
        static_cast<Watch*>(self)->messages.push_back(message);
    }
};

// Looks the icon up by window and id 0, the id these icons are created with. The record is filled
// for the checks that follow a true result.
bool Shown(HWND hWnd, NOTIFYICONDATAA* icon) {
    return MarvaneNotifyIconFind(hWnd, 0, icon) != FALSE;
}

TEST(TaskbarApp, CreateShowsTheIconWithItsFormattedTooltip) {
    NOTIFYICONDATAA icon;
    {
        CTaskbarApp app;
        EXPECT_FALSE(app.Donne_bVisible());
        // The tooltip is built printf-style from the last arguments: "%s: %d images" with
        // "Scanner" and 12 gives "Scanner: 12 images".
        app.Cree_Icone(Window(1), IconHandle(1), 0x8005, "%s: %d images", "Scanner", 12);
        EXPECT_TRUE(app.Donne_bVisible());
        ASSERT_TRUE(Shown(Window(1), &icon));
        EXPECT_STREQ(icon.szTip, "Scanner: 12 images");
        EXPECT_EQ(icon.hIcon, IconHandle(1));
        EXPECT_EQ(icon.uCallbackMessage, 0x8005u);
        EXPECT_EQ(icon.uID, 0u);

        // While the icon is shown, a change reaches the area at once, so the lookup right after it
        // must already see the new handle.
        app.Affecte_Icone(IconHandle(2));
        ASSERT_TRUE(Shown(Window(1), &icon));
        EXPECT_EQ(icon.hIcon, IconHandle(2));
        app.Affecte_Tooltip("%s", "idle");
        ASSERT_TRUE(Shown(Window(1), &icon));
        EXPECT_STREQ(icon.szTip, "idle");
    }
    EXPECT_FALSE(Shown(Window(1), &icon)); // the destructor removed it
}

TEST(TaskbarApp, HideShowAndChangesWhileHidden) {
    CTaskbarApp app;
    app.Cree_Icone(Window(2), IconHandle(1), 0x8001, "first");
    // Created after the icon, so the NIM_ADD of the creation is not among the recorded messages.
    Watch watch;
    app.Montre_Icone(); // shown already: nothing
    app.Cache_Icone();
    app.Cache_Icone(); // hidden already: nothing
    EXPECT_FALSE(app.Donne_bVisible());
    NOTIFYICONDATAA icon;
    EXPECT_FALSE(Shown(Window(2), &icon));
    // While hidden, the new text and icon are kept in the object alone. The next show has to send
    // them.
    app.Affecte_Tooltip("second %d", 2);
    app.Affecte_Icone(IconHandle(3));
    EXPECT_EQ(watch.messages, std::vector<DWORD>({NIM_DELETE})); // nothing on screen changed
    app.Montre_Icone();
    EXPECT_TRUE(app.Donne_bVisible());
    ASSERT_TRUE(Shown(Window(2), &icon));
    EXPECT_STREQ(icon.szTip, "second 2");
    EXPECT_EQ(icon.hIcon, IconHandle(3));
    // One NIM_ADD carries both changes. A NIM_MODIFY after it would show up here as a third entry.
    EXPECT_EQ(watch.messages, std::vector<DWORD>({NIM_DELETE, NIM_ADD}));
    app.Cache_Icone();
}

TEST(TaskbarApp, NothingBeforeCreationAndRefusedCreation) {
    Watch watch;
    CTaskbarApp app;
    // Before any creation, each of these four calls must leave the area alone, whether it shows,
    // changes or hides.
    app.Montre_Icone();
    app.Affecte_Tooltip("x");
    app.Affecte_Icone(IconHandle(1));
    app.Cache_Icone();
    EXPECT_TRUE(watch.messages.empty());
    app.Cree_Icone(nullptr, IconHandle(1), 0x8001, "no window"); // refused by the shell
    EXPECT_FALSE(app.Donne_bVisible());
    // The refused creation must not count as created, otherwise this call would send a NIM_ADD for
    // a null window.
    app.Montre_Icone(); // still not created
    EXPECT_TRUE(watch.messages.empty());

    // A second creation refused while the first icon is shown keeps that icon in hand.
    app.Cree_Icone(Window(3), IconHandle(1), 0x8001, "one");
    CTaskbarApp other;
    // The area tells icons apart by window and id. Both objects use id 0, so the second one on
    // window 3 cannot be added.
    other.Cree_Icone(Window(3), IconHandle(2), 0x8002, "clash"); // same window and id
    EXPECT_FALSE(other.Donne_bVisible());
    // Whatever becomes of this second creation, the object must go on holding an icon that it can
    // hide. The lookup after the hide proves that none was left behind.
    app.Cree_Icone(Window(3), IconHandle(2), 0x8002, "again");
    EXPECT_TRUE(app.Donne_bVisible());
    app.Cache_Icone();
    NOTIFYICONDATAA icon;
    EXPECT_FALSE(Shown(Window(3), &icon));
}

TEST(TaskbarApp, CreatingAgainMovesTheIcon) {
    NOTIFYICONDATAA icon;
    CTaskbarApp app;
    app.Cree_Icone(Window(6), IconHandle(1), 0x8001, "first");
    // Creating on another window must take the first icon away, since the object keeps one record
    // and could no longer reach the old one.
    app.Cree_Icone(Window(7), IconHandle(2), 0x8002, "second");
    EXPECT_TRUE(app.Donne_bVisible());
    EXPECT_FALSE(Shown(Window(6), &icon)); // the first window's icon is gone
    ASSERT_TRUE(Shown(Window(7), &icon));
    EXPECT_STREQ(icon.szTip, "second");

    // Refused because another object holds that window's icon: the shown one stays.
    CTaskbarApp other;
    other.Cree_Icone(Window(8), IconHandle(3), 0x8003, "other");
    // Window 8 already has an icon with id 0, so the move fails. The old icon must survive the
    // failure, which means it cannot be given up for good before the new one is accepted.
    app.Cree_Icone(Window(8), IconHandle(4), 0x8004, "clash");
    EXPECT_TRUE(app.Donne_bVisible());
    ASSERT_TRUE(Shown(Window(7), &icon));
    EXPECT_STREQ(icon.szTip, "second");
    ASSERT_TRUE(Shown(Window(8), &icon));
    EXPECT_STREQ(icon.szTip, "other");
    // Hiding removes the icon of window 7, which shows that the refused move left the object's
    // record on that window and not on window 8.
    app.Cache_Icone();
    EXPECT_FALSE(Shown(Window(7), &icon));
}

TEST(TaskbarApp, LongTooltipsAreCut) {
    struct Case {
        std::string text, kept;
    };
    // A tooltip holds 127 bytes and its terminator. With 126 letters and a two-byte character the
    // text is 128 bytes, and a plain cut at 127 would split the character, so only the 126 letters
    // stay. With 125 letters the same character ends exactly at 127 and is kept. In the last case
    // 124 plus a three-byte character makes 127, and the "!" is dropped.
    const std::string e(126, 'e');
    const Case cases[] = {
        {std::string(300, 'a'), std::string(127, 'a')},
        {e + "\xC3\xA9", e}, // no half character
        {std::string(125, 'e') + "\xC3\xA9", std::string(125, 'e') + "\xC3\xA9"},
        {std::string(124, 'e') + "\xE2\x82\xAC!", std::string(124, 'e') + "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        CTaskbarApp app;
        // The text goes through "%s", so it is data and never read as a format.
        app.Cree_Icone(Window(4), IconHandle(1), 0x8001, "%s", c.text.c_str());
        NOTIFYICONDATAA icon;
        ASSERT_TRUE(Shown(Window(4), &icon));
        EXPECT_EQ(std::string(icon.szTip), c.kept) << c.text.size();
    }
}

// Filled by the window procedure. It is global and outlives one run of the test, hence the clear
// before use.
std::vector<MSG> g_received;

// Records messages from WM_APP upwards only, so that the system messages of creating and
// destroying the window do not disturb the count.
LRESULT CALLBACK Receiver(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= WM_APP)
        g_received.push_back(MSG{hWnd, msg, wParam, lParam, 0, {}});
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

TEST(TaskbarApp, ClicksOnTheIconReachItsWindow) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Receiver;
    wc.lpszClassName = "MarvaneTaskbarTestWindow";
    // Registered once per process: a repeated run finds the class in place.
    ASSERT_TRUE(RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
    HWND w = CreateWindowExA(0, wc.lpszClassName, "application", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                             100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    g_received.clear();
    {
        CTaskbarApp app;
        app.Cree_Icone(w, IconHandle(1), WM_APP + 1, "Viewer %d", 1);
        ASSERT_TRUE(MarvaneNotifyIconInput(w, 0, WM_LBUTTONDBLCLK, 10, 10));
        MSG m;
        // Drains the queue so that a posted callback message reaches Receiver before the count is
        // checked.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        ASSERT_EQ(g_received.size(), 1u);
        EXPECT_EQ(g_received[0].message, static_cast<UINT>(WM_APP + 1));
        // The callback carries the icon's id in wParam, here 0, and the mouse message in lParam.
        EXPECT_EQ(g_received[0].wParam, 0u);
        EXPECT_EQ(g_received[0].lParam, WM_LBUTTONDBLCLK);
        app.Cache_Icone();
        EXPECT_FALSE(MarvaneNotifyIconInput(w, 0, WM_LBUTTONDBLCLK, 10, 10)); // not shown
    }
    // The window is destroyed after the inner scope, so the taskbar object is gone while its
    // window still exists.
    DestroyWindow(w);
}

TEST(TaskbarApp, AssignmentCopiesRecordAndFlags) {
    CTaskbarApp app;
    app.Cree_Icone(Window(5), IconHandle(1), 0x8001, "copied");
    CTaskbarApp copy;
    // Both objects now hold a record for the same window and id, but there is still a single icon
    // in the area.
    copy = app;
    EXPECT_TRUE(copy.Donne_bVisible());
    app.Cache_Icone();
    EXPECT_TRUE(copy.Donne_bVisible()); // the copy's flag is its own
    copy.Montre_Icone();                // believes it is shown: nothing
    NOTIFYICONDATAA icon;
    EXPECT_FALSE(Shown(Window(5), &icon));
    // Clears the copy's flag before the original shows the icon again. Done after that, this hide
    // would remove the original's icon, because both records name the same one.
    copy.Cache_Icone();
    app.Montre_Icone();
    ASSERT_TRUE(Shown(Window(5), &icon));
    EXPECT_STREQ(icon.szTip, "copied");
}

} // namespace
