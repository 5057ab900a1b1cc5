// The notification area: Shell_NotifyIconA's messages, fields and errors, watched through the
// query interface and the listener.
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Made-up handles: Window(1) is 0x10001 and no such window exists. They serve as identities to
// compare, so tests that need delivered messages create a real window instead.
HWND Window(uintptr_t n) {
    return reinterpret_cast<HWND>(0x10000 + n);
}
// A different base from Window, so a window handle stored in the icon field would not compare
// equal.
HICON IconHandle(uintptr_t n) {
    return reinterpret_cast<HICON>(0x20000 + n);
}

// Zeroing leaves every text empty and every unnamed field null. cbSize is only what the record
// claims: the variable is always a whole NOTIFYICONDATAA, so a test can claim a shorter layout
// without reading past its end.
NOTIFYICONDATAA Record(HWND hWnd, UINT id, UINT flags, DWORD cbSize = 488) {
    NOTIFYICONDATAA d;
    std::memset(&d, 0, sizeof d);
    d.cbSize = cbSize;
    d.hWnd = hWnd;
    d.uID = id;
    d.uFlags = flags;
    return d;
}

// One call of the listener, with its own copy of the icon's record.
struct Change {
    DWORD message;
    NOTIFYICONDATAA icon;
};

// context is the vector given at registration. The record is copied because later steps change the
// icon and the test looks at the earlier states.
void Listen(void* context, DWORD message, const NOTIFYICONDATAA* icon) {
    static_cast<std::vector<Change>*>(context)->push_back({message, *icon});
}

TEST(NotifyIcon, AddModifyDeleteAreObservable) {
    std::vector<Change> changes;
    MarvaneSetNotifyIconListener(Listen, &changes);
    // The icons are shared by the whole process, so counts are compared with what was there at the
    // start.
    UINT before = MarvaneNotifyIconCount();

    NOTIFYICONDATAA d = Record(Window(1), 0, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    d.uCallbackMessage = 0x8001;
    d.hIcon = IconHandle(1);
    std::snprintf(d.szTip, sizeof d.szTip, "%s: %d", "Scanner", 3);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(MarvaneNotifyIconCount(), before + 1);

    NOTIFYICONDATAA got;
    ASSERT_TRUE(MarvaneNotifyIconFind(Window(1), 0, &got));
    // Records come back in the full layout, even though this one was added with 488.
    EXPECT_EQ(got.cbSize, sizeof(NOTIFYICONDATAA));
    EXPECT_EQ(got.hWnd, Window(1));
    EXPECT_EQ(got.uCallbackMessage, 0x8001u);
    EXPECT_EQ(got.hIcon, IconHandle(1));
    EXPECT_STREQ(got.szTip, "Scanner: 3");
    // The mask limits the check to these five flags; others that may be set do not matter.
    EXPECT_EQ(got.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO | NIF_GUID),
              static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    NOTIFYICONDATAA last;
    ASSERT_TRUE(MarvaneNotifyIconGet(MarvaneNotifyIconCount() - 1, &last));
    EXPECT_EQ(last.hWnd, Window(1)); // the newest icon is last

    // Only the fields that uFlags names change.
    NOTIFYICONDATAA tip = Record(Window(1), 0, NIF_TIP);
    std::strcpy(tip.szTip, "Scanner: idle");
    tip.hIcon = IconHandle(99); // not named: ignored
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &tip));
    ASSERT_TRUE(MarvaneNotifyIconFind(Window(1), 0, &got));
    EXPECT_STREQ(got.szTip, "Scanner: idle");
    EXPECT_EQ(got.hIcon, IconHandle(1));
    EXPECT_EQ(got.uCallbackMessage, 0x8001u);

    NOTIFYICONDATAA icon = Record(Window(1), 0, NIF_ICON);
    icon.hIcon = IconHandle(2);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &icon));
    ASSERT_TRUE(MarvaneNotifyIconFind(Window(1), 0, &got));
    EXPECT_EQ(got.hIcon, IconHandle(2));

    // Another identifier on the same window is another icon.
    NOTIFYICONDATAA second = Record(Window(1), 7, NIF_TIP);
    std::strcpy(second.szTip, "second");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &second));
    EXPECT_EQ(MarvaneNotifyIconCount(), before + 2);

    // A deletion needs only the window and the identifier, so no flags are named.
    NOTIFYICONDATAA del = Record(Window(1), 0, 0);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &del));
    EXPECT_FALSE(MarvaneNotifyIconFind(Window(1), 0, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    // The icon with identifier 7 shares the window with the deleted one and must survive it.
    ASSERT_TRUE(MarvaneNotifyIconFind(Window(1), 7, &got));
    EXPECT_STREQ(got.szTip, "second");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &second));
    EXPECT_EQ(MarvaneNotifyIconCount(), before);

    // The listener holds a pointer to the local vector, so it is removed before the vector goes
    // away.
    MarvaneSetNotifyIconListener(nullptr, nullptr);
    ASSERT_EQ(changes.size(), 6u);
    // One entry for each successful call: icon 0 added, its tip changed, its picture changed, icon
    // 7 added, then 0 and 7 deleted. The failed lookup in between adds nothing.
    const DWORD order[] = {NIM_ADD, NIM_MODIFY, NIM_MODIFY, NIM_ADD, NIM_DELETE, NIM_DELETE};
    for (size_t i = 0; i < changes.size(); ++i)
        EXPECT_EQ(changes[i].message, order[i]) << i;
    EXPECT_STREQ(changes[1].icon.szTip, "Scanner: idle");
    // The record passed to NIM_DELETE had a null icon, so this handle can only come from the
    // stored state.
    EXPECT_EQ(changes[4].icon.hIcon, IconHandle(2)); // the state before removal
}

// Each row must fail with its own error and leave the count as it was. One real icon, window 2
// with identifier 1, gives the duplicate and version rows something to hit.
TEST(NotifyIcon, RefusedCalls) {
    NOTIFYICONDATAA exists = Record(Window(2), 1, NIF_TIP);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &exists));
    struct Case {
        const char* what;
        DWORD message;
        NOTIFYICONDATAA record;
        // Passes a null pointer instead of record, which is then unused.
        bool nullRecord;
        DWORD error;
    };
    NOTIFYICONDATAA badVersion = Record(Window(2), 1, 0);
    badVersion.uVersion = 2;
    // The 88-byte layout ends before uVersion, so even a valid version number in it is refused.
    NOTIFYICONDATAA v1Version = Record(Window(2), 1, 0, 88);
    v1Version.uVersion = NOTIFYICON_VERSION;
    const Case cases[] = {
        {"null record", NIM_ADD, {}, true, ERROR_INVALID_PARAMETER},
        {"size 0", NIM_ADD, Record(Window(3), 1, 0, 0), false, ERROR_INVALID_PARAMETER},
        {"size 489", NIM_ADD, Record(Window(3), 1, 0, 489), false, ERROR_INVALID_PARAMETER},
        {"message 5", 5, Record(Window(3), 1, 0), false, ERROR_INVALID_PARAMETER},
        {"no window", NIM_ADD, Record(nullptr, 1, NIF_TIP), false, ERROR_INVALID_WINDOW_HANDLE},
        {"added twice", NIM_ADD, Record(Window(2), 1, NIF_TIP), false, ERROR_ALREADY_EXISTS},
        {"modify missing", NIM_MODIFY, Record(Window(3), 1, NIF_TIP), false, ERROR_NOT_FOUND},
        {"delete missing", NIM_DELETE, Record(Window(2), 2, 0), false, ERROR_NOT_FOUND},
        {"focus missing", NIM_SETFOCUS, Record(Window(3), 1, 0), false, ERROR_NOT_FOUND},
        {"version 2", NIM_SETVERSION, badVersion, false, ERROR_INVALID_PARAMETER},
        {"version in a v1 record", NIM_SETVERSION, v1Version, false, ERROR_INVALID_PARAMETER},
    };
    UINT count = MarvaneNotifyIconCount();
    for (const auto& c : cases) {
        // The table is const and the function takes a writable record, so each call gets a copy.
        NOTIFYICONDATAA r = c.record;
        // Cleared so that the error of the previous row cannot satisfy this one.
        SetLastError(0);
        EXPECT_FALSE(Shell_NotifyIconA(c.message, c.nullRecord ? nullptr : &r)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_EQ(MarvaneNotifyIconCount(), count);
    NOTIFYICONDATAA got;
    // Valid indexes run from 0 to count - 1, so count itself is the first one out of range. Below,
    // index 0 does exist and the call fails for its null output.
    EXPECT_FALSE(MarvaneNotifyIconGet(count, &got));
    EXPECT_FALSE(MarvaneNotifyIconGet(0, nullptr));
    // The refused duplicate and version calls have left the first icon usable.
    EXPECT_TRUE(Shell_NotifyIconA(NIM_SETFOCUS, &exists));
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &exists));
}

// The size claimed in cbSize decides how much of the tip is read, and one byte of the field is
// kept for the terminator: 128 gives 127 characters, 64 gives 63.
TEST(NotifyIcon, TextsAreCutToTheirFields) {
    struct Case {
        DWORD cbSize;
        std::string tip;
        std::string kept;
    };
    // e is 126 bytes and the two-byte character after it makes 128. A plain cut at 127 would keep
    // only its first byte, so the whole character is dropped and 126 bytes remain.
    const std::string a200(200, 'a'), e(126, 'e');
    const Case cases[] = {
        {488, a200, std::string(127, 'a')},
        {sizeof(NOTIFYICONDATAA), a200, std::string(127, 'a')},
        {88, a200, std::string(63, 'a')}, // version 1: a 64-byte tip
        {NOTIFYICONDATAA_V1_SIZE, a200, std::string(63, 'a')},
        {488, e + "\xC3\xA9", e}, // no half character
        {488, "short", "short"},
    };
    for (const auto& c : cases) {
        // The zeroed record ends the short text, as the copy below adds no terminator.
        NOTIFYICONDATAA d = Record(Window(4), 0, NIF_TIP, c.cbSize);
        // Unterminated within the field when the text is long.
        std::memcpy(d.szTip, c.tip.data(), std::min(c.tip.size(), sizeof d.szTip));
        ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d)) << c.cbSize;
        NOTIFYICONDATAA got;
        ASSERT_TRUE(MarvaneNotifyIconFind(Window(4), 0, &got));
        EXPECT_EQ(std::string(got.szTip), c.kept) << c.cbSize << " " << c.tip.size();
        // Every row uses the same window and identifier, so the icon must go before the next
        // NIM_ADD or that would be refused as a duplicate.
        ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &d));
    }
    // Balloon texts too.
    NOTIFYICONDATAA d = Record(Window(4), 0, NIF_INFO);
    // Both fields are filled to the last byte, so the 256 and 64 byte fields keep 255 and 63
    // characters.
    std::memset(d.szInfo, 'i', sizeof d.szInfo);
    std::memset(d.szInfoTitle, 't', sizeof d.szInfoTitle);
    d.dwInfoFlags = NIIF_WARNING;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
    NOTIFYICONDATAA got;
    ASSERT_TRUE(MarvaneNotifyIconFind(Window(4), 0, &got));
    EXPECT_EQ(std::string(got.szInfo), std::string(255, 'i'));
    EXPECT_EQ(std::string(got.szInfoTitle), std::string(63, 't'));
    EXPECT_EQ(got.dwInfoFlags, static_cast<DWORD>(NIIF_WARNING));
    EXPECT_TRUE(got.uFlags & NIF_INFO);
    // An empty balloon text removes the balloon.
    NOTIFYICONDATAA none = Record(Window(4), 0, NIF_INFO);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &none));
    ASSERT_TRUE(MarvaneNotifyIconFind(Window(4), 0, &got));
    EXPECT_FALSE(got.uFlags & NIF_INFO);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &d));
}

TEST(NotifyIcon, StateVersionAndGuidIdentity) {
    NOTIFYICONDATAA d = Record(Window(5), 3, NIF_STATE, sizeof(NOTIFYICONDATAA));
    // NIS_HIDDEN is 1 and NIS_SHAREDICON is 2: state 3 under mask 1 stores 1, so the shared bit is
    // dropped.
    d.dwState = NIS_HIDDEN | NIS_SHAREDICON;
    d.dwStateMask = NIS_HIDDEN; // only the hidden bit changes
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
    NOTIFYICONDATAA got;
    ASSERT_TRUE(MarvaneNotifyIconFind(Window(5), 3, &got));
    EXPECT_EQ(got.dwState, static_cast<DWORD>(NIS_HIDDEN));
    // The mask still names the hidden bit, so a state of 0 clears it rather than leaving it alone.
    d.dwState = 0;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &d));
    ASSERT_TRUE(MarvaneNotifyIconFind(Window(5), 3, &got));
    EXPECT_EQ(got.dwState, 0u);

    d.uVersion = NOTIFYICON_VERSION_4;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_SETVERSION, &d));
    ASSERT_TRUE(MarvaneNotifyIconFind(Window(5), 3, &got));
    EXPECT_EQ(got.uVersion, static_cast<UINT>(NOTIFYICON_VERSION_4));

    // An icon named by a GUID is another icon, found by the GUID whatever the window.
    NOTIFYICONDATAA g = Record(Window(5), 3, NIF_GUID | NIF_TIP, sizeof(NOTIFYICONDATAA));
    g.guidItem = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    std::strcpy(g.szTip, "by guid");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &g));
    NOTIFYICONDATAA again = g;
    // A new window does not make a new icon: the GUID alone decides that this is a duplicate.
    again.hWnd = Window(6);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &again));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // No window and identifier 0, so the GUID is all that can lead to the icon.
    NOTIFYICONDATAA byGuid = Record(nullptr, 0, NIF_GUID | NIF_TIP, sizeof(NOTIFYICONDATAA));
    byGuid.guidItem = g.guidItem;
    std::strcpy(byGuid.szTip, "renamed");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &byGuid));
    ASSERT_TRUE(MarvaneNotifyIconFind(Window(5), 3, &got));
    // Both icons carry window 5 and identifier 3, yet the lookup by that pair gives the one added
    // without a GUID.
    EXPECT_FALSE(got.uFlags & NIF_TIP); // the window's own icon has no tip
    bool found = false;
    // MarvaneNotifyIconFind takes no GUID, so the list is walked to reach the other icon.
    for (UINT i = 0; i < MarvaneNotifyIconCount(); ++i)
        if (MarvaneNotifyIconGet(i, &got) && (got.uFlags & NIF_GUID) &&
            IsEqualGUID(got.guidItem, g.guidItem)) {
            found = true;
            EXPECT_STREQ(got.szTip, "renamed");
        }
    EXPECT_TRUE(found);
    // A version 2 record has no GUID: NIF_GUID is not taken from it.
    NOTIFYICONDATAA v2 = byGuid;
    v2.cbSize = 488;
    // Without the GUID the record is identified by its window, which is null, hence the window
    // error and not ERROR_NOT_FOUND.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &v2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &byGuid));
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &d));
}

// Messages that reach the window procedure of the test windows.
std::vector<MSG> g_received;

// Keeps only messages from WM_APP up, so those that the system sends while the window is created
// or destroyed do not upset the counts.
LRESULT CALLBACK Receiver(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= WM_APP)
        g_received.push_back(MSG{hWnd, msg, wParam, lParam, 0, {}});
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// Empties this thread's queue and returns at once when nothing waits. Posted messages reach
// Receiver only through here, so tests call it before they look at g_received.
void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
}

// Needs a registered class and a real window, since the message has to travel through the queue to
// a window procedure.
TEST(NotifyIcon, MouseActivityReachesTheWindowAsTheCallbackMessage) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Receiver;
    wc.lpszClassName = "MarvaneNotifyTestWindow";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND w = CreateWindowExA(0, wc.lpszClassName, "tray owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    g_received.clear();

    NOTIFYICONDATAA d = Record(w, 9, NIF_MESSAGE, sizeof(NOTIFYICONDATAA));
    d.uCallbackMessage = WM_APP + 5;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
    // The point is given but not delivered yet: before version 4, wParam is the identifier 9 and
    // lParam the bare mouse message.
    ASSERT_TRUE(MarvaneNotifyIconInput(w, 9, WM_LBUTTONDBLCLK, 300, 40));
    Pump();
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].hwnd, w);
    EXPECT_EQ(g_received[0].message, static_cast<UINT>(WM_APP + 5));
    EXPECT_EQ(g_received[0].wParam, 9u);
    EXPECT_EQ(g_received[0].lParam, WM_LBUTTONDBLCLK);

    // Version 4: the anchor point and the icon's identifier beside the mouse message.
    d.uVersion = NOTIFYICON_VERSION_4;
    // The version belongs to the icon, so the same input call now packs its message differently.
    ASSERT_TRUE(Shell_NotifyIconA(NIM_SETVERSION, &d));
    ASSERT_TRUE(MarvaneNotifyIconInput(w, 9, WM_RBUTTONUP, 300, 40));
    Pump();
    ASSERT_EQ(g_received.size(), 2u);
    // wParam holds x in its low word and y in its high word, 40 * 65536 + 300. The identifier
    // moves to the high word of lParam, above the mouse message.
    EXPECT_EQ(g_received[1].wParam, MAKEWPARAM(300, 40));
    EXPECT_EQ(g_received[1].lParam, MAKELPARAM(WM_RBUTTONUP, 9));

    // A hidden icon cannot be clicked; an unknown one neither.
    d.uFlags = NIF_STATE;
    // The mask must name the bit too, or the state would be ignored.
    d.dwState = d.dwStateMask = NIS_HIDDEN;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &d));
    EXPECT_FALSE(MarvaneNotifyIconInput(w, 9, WM_LBUTTONUP, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    EXPECT_FALSE(MarvaneNotifyIconInput(w, 10, WM_LBUTTONUP, 0, 0));
    // Pumped although both calls failed, so that a message posted by mistake would show up in the
    // count.
    Pump();
    EXPECT_EQ(g_received.size(), 2u);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &d));
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    DestroyWindow(w);
    UnregisterClassA(wc.lpszClassName, nullptr);
}

// Eight threads with 100 icons each. Every thread has its own window number, so no two calls name
// the same icon and each must succeed; a lost update would show in the totals.
TEST(NotifyIcon, ThreadsAddAndRemoveAtOnce) {
    UINT before = MarvaneNotifyIconCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (UINT id = 0; id < 100; ++id) {
                NOTIFYICONDATAA d = Record(Window(100 + t), id, NIF_TIP);
                std::snprintf(d.szTip, sizeof d.szTip, "%d/%u", t, id);
                EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
            }
        });
    // The count is exact only when all threads have finished.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(MarvaneNotifyIconCount(), before + 800);
    NOTIFYICONDATAA got;
    // Window 103 belongs to thread 3, so its icon 42 must carry "3/42" and not the text of another
    // thread.
    ASSERT_TRUE(MarvaneNotifyIconFind(Window(103), 42, &got));
    EXPECT_STREQ(got.szTip, "3/42");
    // Drops the joined threads so that the vector can hold the deleting ones.
    threads.clear();
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (UINT id = 0; id < 100; ++id) {
                NOTIFYICONDATAA d = Record(Window(100 + t), id, 0);
                EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &d));
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(MarvaneNotifyIconCount(), before);
}

} // namespace
