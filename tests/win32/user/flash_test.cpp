// Flashing windows on the test clock: the caption's look read from its pixels, the task bar's
// part from the display's urgency; and the foreground lock.
#include "user_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Flashing : ::testing::Test {
    Flashing() : cls("MvFlash", DefWindowProcA, 0, 0, (HBRUSH)(COLOR_WINDOW + 1)) {
        MarvaneTestClockEnable(TRUE);
        target = CreateWindowExA(0, "MvFlash", "Flash", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                 300, 200, nullptr, nullptr, nullptr, nullptr);
        other = CreateWindowExA(0, "MvFlash", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 40,
                                300, 200, nullptr, nullptr, nullptr, nullptr);
        MarvanePumpMessages(); // the other window is the active one
    }
    ~Flashing() override {
        DestroyWindow(other);
        DestroyWindow(target);
        MarvanePumpMessages();
        LockSetForegroundWindow(LSFW_UNLOCK);
        MarvaneTestClockEnable(FALSE);
    }
    // 'A' when the caption looks active, 'I' inactive, '?' neither.
    char Look(HWND h) const {
        MarvanePumpMessages();
        int frame = GetSystemMetrics(SM_CXFRAME);
        COLORREF c = mvtest::PixelOf(h, 200, frame + 2);
        return c == GetSysColor(COLOR_ACTIVECAPTION)     ? 'A'
               : c == GetSysColor(COLOR_INACTIVECAPTION) ? 'I'
                                                         : '?';
    }
    char Urgent(HWND h) const { return MarvaneDisplayWindowUrgent(h) ? 'U' : '-'; }
    mvtest::Class cls;
    HWND target = nullptr, other = nullptr;
};

TEST_F(Flashing, CaptionLooksChangeWithoutActivation) {
    ASSERT_EQ(GetActiveWindow(), other);
    ASSERT_EQ(Look(target), 'I');
    ASSERT_EQ(Look(other), 'A');
    // returns the look before; an inactive window also asks for attention while inverted
    EXPECT_FALSE(FlashWindow(target, TRUE));
    EXPECT_EQ(Look(target), 'A');
    EXPECT_EQ(Urgent(target), 'U');
    EXPECT_EQ(GetActiveWindow(), other);
    MarvaneSaveWindowAsPngA(target, MARVANE_BINARY_DIR "/flash_inverted.png");
    EXPECT_TRUE(FlashWindow(target, TRUE));
    EXPECT_EQ(Look(target), 'I');
    EXPECT_EQ(Urgent(target), '-');
    EXPECT_FALSE(FlashWindow(target, TRUE));
    EXPECT_TRUE(FlashWindow(target, FALSE)); // FALSE gives the own look back
    EXPECT_EQ(Look(target), 'I');
    MarvaneSaveWindowAsPngA(target, MARVANE_BINARY_DIR "/flash_normal.png");
    // the active window's caption goes inactive, and asks for nothing
    EXPECT_TRUE(FlashWindow(other, TRUE));
    EXPECT_EQ(Look(other), 'I');
    EXPECT_EQ(Urgent(other), '-');
    EXPECT_FALSE(FlashWindow(other, FALSE));
    EXPECT_EQ(Look(other), 'A');
    EXPECT_FALSE(FlashWindow((HWND)(UINT_PTR)0x7654321, TRUE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

struct TimedCase {
    const char* name;
    DWORD flags;
    UINT count;
    DWORD timeout;       // 0: the caret's blink time
    const char* looks;   // the caption after the call, then after each period
    const char* urgency; // the display's urgency at the same times
};

TEST_F(Flashing, FlashesOnTheTestClock) {
    const TimedCase cases[] = {
        {"caption twice", FLASHW_CAPTION, 2, 100, "AIAIIII", "-------"},
        {"tray once", FLASHW_TRAY, 1, 100, "IIIII", "UUUUU"},
        {"both", FLASHW_ALL, 1, 250, "AIII", "UUUU"},
        {"timer", FLASHW_CAPTION | FLASHW_TIMER, 1, 0, "AIAIAIAI", "--------"},
        {"no count", FLASHW_CAPTION, 0, 100, "III", "---"},
    };
    for (const TimedCase& c : cases) {
        SCOPED_TRACE(c.name);
        FLASHWINFO fi{sizeof fi, target, c.flags, c.count, c.timeout};
        DWORD period = c.timeout ? c.timeout : GetCaretBlinkTime();
        EXPECT_FALSE(FlashWindowEx(&fi));
        std::string looks, urgency;
        for (size_t i = 0; i < std::strlen(c.looks); i++) {
            if (i)
                MarvaneTestClockAdvance(period);
            looks += Look(target);
            urgency += Urgent(target);
        }
        EXPECT_EQ(looks, c.looks);
        EXPECT_EQ(urgency, c.urgency);
        // half a period does not change the look
        char before = Look(target);
        MarvaneTestClockAdvance(period / 2);
        EXPECT_EQ(Look(target), before);
        FLASHWINFO stop{sizeof stop, target, FLASHW_STOP, 0, 0};
        EXPECT_EQ(FlashWindowEx(&stop), before == 'A');
        EXPECT_EQ(Look(target), 'I');
        EXPECT_EQ(Urgent(target), '-');
        MarvaneTestClockAdvance(period * 3);
        EXPECT_EQ(Look(target), 'I');
    }
}

TEST_F(Flashing, StopsWhenTheWindowComesToTheFront) {
    // FLASHW_TIMERNOFG: until the window is the foreground one
    FLASHWINFO fi{sizeof fi, target, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 100};
    FlashWindowEx(&fi);
    std::string looks;
    for (int i = 0; i < 5; i++, MarvaneTestClockAdvance(100))
        looks += Look(target);
    EXPECT_EQ(looks, "AIAIA");
    EXPECT_EQ(Urgent(target), 'U');
    SetForegroundWindow(target);
    EXPECT_EQ(Look(target), 'A');
    EXPECT_EQ(Urgent(target), '-');
    SetForegroundWindow(other);
    MarvaneTestClockAdvance(100);
    EXPECT_EQ(Look(target), 'I');
    MarvaneTestClockAdvance(100);
    EXPECT_EQ(Look(target), 'I');
    // a counted tray flash goes on asking after its count, until the window is in front
    FLASHWINFO tray{sizeof tray, target, FLASHW_TRAY, 1, 100};
    FlashWindowEx(&tray);
    MarvaneTestClockAdvance(1000);
    Look(target);
    EXPECT_EQ(Urgent(target), 'U');
    mvtest::Click(target, 10, 10);
    EXPECT_EQ(GetActiveWindow(), target);
    MarvaneTestClockAdvance(100);
    Look(target);
    EXPECT_EQ(Urgent(target), '-');
}

TEST_F(Flashing, FlashWindowExRefusesBadArguments) {
    FLASHWINFO fi{sizeof fi - 1, target, FLASHW_ALL, 1, 0};
    EXPECT_FALSE(FlashWindowEx(&fi));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(FlashWindowEx(nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    fi.cbSize = sizeof fi;
    fi.hwnd = (HWND)(UINT_PTR)0x7654321;
    EXPECT_FALSE(FlashWindowEx(&fi));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    // a flashing window that goes takes its flashing with it
    HWND gone = CreateWindowExA(0, "MvFlash", "Gone", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                                100, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    FLASHWINFO g{sizeof g, gone, FLASHW_ALL | FLASHW_TIMER, 0, 50};
    FlashWindowEx(&g);
    DestroyWindow(gone);
    MarvaneTestClockAdvance(200);
    EXPECT_GE(MarvanePumpMessages(), 0);
}

TEST_F(Flashing, ForegroundLock) {
    EXPECT_TRUE(AllowSetForegroundWindow(ASFW_ANY));
    EXPECT_TRUE(AllowSetForegroundWindow(GetCurrentProcessId()));
    EXPECT_FALSE(AllowSetForegroundWindow(0x7FFFFFF0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(LockSetForegroundWindow(3));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(LockSetForegroundWindow(LSFW_LOCK));
    EXPECT_FALSE(SetForegroundWindow(target));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetForegroundWindow(), other);
    EXPECT_FALSE(AllowSetForegroundWindow(ASFW_ANY));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    ASSERT_TRUE(LockSetForegroundWindow(LSFW_UNLOCK));
    EXPECT_TRUE(SetForegroundWindow(target));
    EXPECT_EQ(GetForegroundWindow(), target);
    // the user's click lifts the lock
    LockSetForegroundWindow(LSFW_LOCK);
    mvtest::Click(other, 10, 10);
    EXPECT_EQ(GetForegroundWindow(), other);
    EXPECT_TRUE(SetForegroundWindow(target));
}

} // namespace
