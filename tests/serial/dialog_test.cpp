// The port-settings dialog, driven through the window system with injected input, and
// CCom::DoModal around it: the record, the port and the INI section change only on OK.
#include "CCom.h"
#include "framework/CWnd.h"
#include "pty_device.h"
#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using marvane_test::ReadFile;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

// Runs steps against a dialog from inside its modal loop: a thread timer fires every 10 ms, and
// each tick that finds the dialog shown performs the next step. Input goes to the window that has
// the focus when it is injected, so the input a step asks for is queued and injected one key or
// click per tick: the modal loop handles each one (timers come after input) before the next. A
// dialog still open long after the last step is cancelled, so that a fault cannot hang the test.
class DialogDriver {
public:
    using Step = std::function<void(HWND dlg)>;

    // Must be created on the thread that will run the dialog, and before the modal call: the timer
    // belongs to the creating thread, and its message loop delivers the ticks. One driver at a
    // time, since s_current holds a single pointer.
    DialogDriver(std::string title, std::vector<Step> steps)
        : m_title(std::move(title)), m_steps(std::move(steps)) {
        s_current = this;
        // Without a window, SetTimer ignores the id passed in and returns a new one, which has to
        // be kept for KillTimer.
        m_timer = SetTimer(nullptr, 0, 10, Tick);
    }
    // Once s_current is null, Input injects directly again, and a late tick finds no driver and
    // returns.
    ~DialogDriver() {
        KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }

    bool SawDialog() const { return m_saw; }
    // Counts the steps started, since the index moves on before a step runs.
    size_t StepsDone() const { return m_next; }

    // Injects at once without a driver, else on a later tick.
    static void Input(std::function<void()> inject) {
        // The closure runs on a later tick, so whatever it uses has to be captured by value or
        // outlive the dialog.
        if (s_current)
            s_current->m_input.push_back(std::move(inject));
        else
            inject();
    }

private:
    // A timer callback receives no user pointer, hence the static s_current. One tick does one
    // thing: queued input first, then the next step, then the idle count. So a step begins after
    // all the input of the step before it has been injected.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        DialogDriver* d = s_current;
        if (!d)
            return;
        // #32770 is the window class of standard dialogs; the title tells the expected one apart,
        // so it has to match exactly, as in "COM5 Settings".
        HWND dlg = FindWindowA("#32770", d->m_title.c_str());
        if (!dlg || !IsWindowVisible(dlg))
            return;
        d->m_saw = true;
        if (!d->m_input.empty()) {
            // Taken off the queue before it runs, so a tick that comes in during the injection
            // cannot repeat it.
            std::function<void()> inject = std::move(d->m_input.front());
            d->m_input.pop_front();
            inject();
        } else if (d->m_next < d->m_steps.size()) {
            // The index is raised before the call, so a step that lets messages through cannot be
            // entered twice.
            d->m_steps[d->m_next++](dlg);
        } else if (++d->m_idle > 300) {
            // Reached after more than 300 ticks without work, about 3 seconds at 10 ms each.
            ADD_FAILURE() << "the dialog stayed open after the last step";
            EndDialog(dlg, IDCANCEL);
        }
    }

    static inline DialogDriver* s_current = nullptr;
    // Compared with the window title on each tick, so the driver stays idle until a dialog of that
    // name is visible.
    std::string m_title;
    std::vector<Step> m_steps;
    std::deque<std::function<void()>> m_input;
    size_t m_next = 0;
    int m_idle = 0;
    bool m_saw = false;
    UINT_PTR m_timer = 0;
};

// Press and release form one queue entry, so a keystroke takes one tick. vk is captured by value
// because the function has returned by the time the entry runs.
void Key(UINT vk) {
    DialogDriver::Input([vk] {
        MarvaneInjectKey(vk, TRUE);
        MarvaneInjectKey(vk, FALSE);
    });
}

void ClickScreen(POINT p) {
    DialogDriver::Input([p] {
        // The button events carry no position and act where the pointer is, so the move has to
        // come first.
        MarvaneInjectMouseMove(p.x, p.y);
        MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
        MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    });
}

// The centre is worked out now but clicked on a later tick, so the item must not move in between.
void ClickItem(HWND dlg, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    ClickScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// Clicks the row showing text in the dropped list of a combo box.
void ClickListRow(HWND dlg, int id, const char* text) {
    HWND combo = GetDlgItem(dlg, id);
    // A failed ASSERT leaves this helper but not the step that called it; no click is queued then.
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) << "the list is not dropped";
    // Starting at -1 searches the list from its first row.
    int row = (int)SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text);
    ASSERT_GE(row, 0) << text;
    int h = (int)SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0);
    RECT r;
    GetWindowRect(combo, &r);
    // The list begins right below the box, after a border of one pixel, and the click aims at the
    // middle of the row. For "19200", row 8, with rows 16 pixels high, that is 1 + 128 + 8 = 137
    // pixels below the box. The sum holds while the first row is at the top of the list.
    POINT p{r.left + 20, r.bottom + 1 + row * h + h / 2};
    char cls[32] = "";
    // Checks that the point really lies on the dropped list, so a wrong position fails here and
    // not as a stray click on another control.
    GetClassNameA(WindowFromPoint(p), cls, sizeof cls);
    ASSERT_STREQ(cls, "ComboLBox");
    ClickScreen(p);
}

std::string SelText(HWND dlg, int id) {
    HWND combo = GetDlgItem(dlg, id);
    int i = (int)SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (i < 0)
        return "<none>";
    char buf[64] = "";
    SendMessageA(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)buf);
    return buf;
}

// Returns the entries in the order shown, so comparing the result checks the sorting as well as
// the contents.
std::vector<std::string> Items(HWND dlg, int id) {
    HWND combo = GetDlgItem(dlg, id);
    std::vector<std::string> out;
    int n = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char buf[64] = "";
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)buf);
        out.push_back(buf);
    }
    return out;
}

LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(h, m, wp, lp);
}

// The base record shows as 9600, 8, None, 1 and None in the dialog. The fields the dialog does not
// edit hold non-zero values, so a test would notice if they were cleared.
COMMCONFIG Record() {
    COMMCONFIG cc{};
    cc.dwSize = sizeof cc;
    cc.wVersion = 1;
    cc.dwProviderSubType = PST_RS232;
    DCB& d = cc.dcb;
    // Win32 expects the structure size here, as it does in dwSize of the enclosing record.
    d.DCBlength = sizeof d;
    d.BaudRate = 9600;
    d.fBinary = 1;
    d.fParity = 1;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fRtsControl = RTS_CONTROL_ENABLE;
    d.XonLim = 2048;
    d.XoffLim = 512;
    d.ByteSize = 8;
    d.Parity = NOPARITY;
    d.StopBits = ONESTOPBIT;
    d.XonChar = 0x11;
    d.XoffChar = 0x13;
    d.ErrorChar = '?';
    return cc;
}

class Dialog : public ::testing::Test {
protected:
    // The class has to be registered before the window is created from it. The owner is a real,
    // visible window, so tests can watch the dialog disable it and enable it again.
    Dialog() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "MvCommOwner";
        RegisterClassA(&wc);
        m_owner = CreateWindowExA(0, "MvCommOwner", "owner", WS_POPUP | WS_VISIBLE, 100, 100, 640,
                                  480, nullptr, nullptr, nullptr, nullptr);
    }
    ~Dialog() override {
        // The window goes first, because a class cannot be unregistered while a window of it
        // exists.
        DestroyWindow(m_owner);
        UnregisterClassA("MvCommOwner", nullptr);
    }
    HWND m_owner = nullptr;
};

} // namespace

TEST_F(Dialog, OkStoresEveryChoiceAndKeepsTheRestOfTheRecord) {
    TempDir dir;
    COMMCONFIG cc = Record();
    const COMMCONFIG before = cc;
    std::vector<std::string> shown;
    bool ownerDisabled = false;
    HWND ownerSeen = nullptr;
    std::string png = dir / "comm-dialog.png";
    // Set up before the modal call, which does not return until the dialog closes; the steps run
    // inside it.
    DialogDriver drive("COM5 Settings",
                       {[&](HWND dlg) {
                            for (int id : {MARVANE_IDC_COMM_BAUD, MARVANE_IDC_COMM_DATABITS,
                                           MARVANE_IDC_COMM_PARITY, MARVANE_IDC_COMM_STOPBITS,
                                           MARVANE_IDC_COMM_FLOW})
                                shown.push_back(SelText(dlg, id));
                            ownerDisabled = !IsWindowEnabled(m_owner);
                            ownerSeen = GetWindow(dlg, GW_OWNER);
                            EXPECT_TRUE(MarvaneSaveWindowAsPngA(dlg, png.c_str()));
                            // The click is queued, so the list drops on a later tick. The next
                            // step is not reached until then, which is why choosing the row is a
                            // step of its own.
                            ClickItem(dlg, MARVANE_IDC_COMM_BAUD); // drops the list
                        },
                        [&](HWND dlg) { ClickListRow(dlg, MARVANE_IDC_COMM_BAUD, "19200"); },
                        [&](HWND) {
                            // The tabs start from the baud list, which the clicks left with the
                            // focus, and visit the lists in dialog order.
                            Key(VK_TAB); // data bits: 8 -> 7
                            Key(VK_UP);
                            Key(VK_TAB); // parity: the first one after None starting with E
                            Key('E');
                            Key(VK_TAB); // stop bits: 1 -> 2
                            Key(VK_DOWN);
                            Key(VK_TAB); // flow control: the last one
                            Key(VK_END);
                        },
                        [&](HWND dlg) {
                            // A separate step, so the queued keys have been handled by the time
                            // the selections are read.
                            EXPECT_EQ(SelText(dlg, MARVANE_IDC_COMM_BAUD), "19200");
                            EXPECT_EQ(SelText(dlg, MARVANE_IDC_COMM_DATABITS), "7");
                            EXPECT_EQ(SelText(dlg, MARVANE_IDC_COMM_PARITY), "Even");
                            EXPECT_EQ(SelText(dlg, MARVANE_IDC_COMM_STOPBITS), "2");
                            EXPECT_EQ(SelText(dlg, MARVANE_IDC_COMM_FLOW), "Hardware");
                            ClickItem(dlg, IDOK);
                        }});
    // A leftover error value, to show that success resets the last error instead of leaving it
    // alone.
    SetLastError(12345);
    ASSERT_TRUE(CommConfigDialogA("COM5", m_owner, &cc));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(drive.StepsDone(), 4u);
    EXPECT_EQ(shown, (std::vector<std::string>{"9600", "8", "None", "1", "None"}));
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(ownerSeen, m_owner);
    // The owner must be usable again after the call, or the application would stay locked.
    EXPECT_TRUE(IsWindowEnabled(m_owner));
    EXPECT_EQ(FindWindowA("#32770", "COM5 Settings"), nullptr);

    const DCB& d = cc.dcb;
    EXPECT_EQ(d.BaudRate, 19200u);
    EXPECT_EQ(d.ByteSize, 7);
    EXPECT_EQ(d.Parity, EVENPARITY);
    EXPECT_EQ(d.StopBits, TWOSTOPBITS);
    // Hardware flow control clears both software flags, watches CTS and DSR, and sets RTS and DTR
    // to handshake; all six fields have to change together.
    EXPECT_EQ(d.fOutX, 0u);
    EXPECT_EQ(d.fInX, 0u);
    EXPECT_EQ(d.fOutxCtsFlow, 1u);
    EXPECT_EQ(d.fOutxDsrFlow, 1u);
    EXPECT_EQ(d.fRtsControl, (DWORD)RTS_CONTROL_HANDSHAKE);
    EXPECT_EQ(d.fDtrControl, (DWORD)DTR_CONTROL_HANDSHAKE);
    // Everything the dialog does not edit is as it was.
    EXPECT_EQ(cc.dwSize, before.dwSize);
    EXPECT_EQ(cc.wVersion, before.wVersion);
    EXPECT_EQ(cc.dwProviderSubType, before.dwProviderSubType);
    EXPECT_EQ(d.DCBlength, before.dcb.DCBlength);
    EXPECT_EQ(d.fBinary, 1u);
    EXPECT_EQ(d.fParity, 1u);
    EXPECT_EQ(d.XonLim, 2048);
    EXPECT_EQ(d.XoffLim, 512);
    EXPECT_EQ(d.XonChar, 0x11);
    EXPECT_EQ(d.XoffChar, 0x13);
    EXPECT_EQ(d.ErrorChar, '?');

    std::string pic = ReadFile(png);
    ASSERT_GT(pic.size(), 8u);
    // The eight bytes that open a PNG file; the size check before it makes sure that something
    // follows them.
    EXPECT_EQ(pic.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
}

TEST_F(Dialog, EveryWayOfCancellingLeavesTheRecordAlone) {
    struct Case {
        const char* name;
        std::function<void(HWND)> cancel;
    };
    const Case cases[] = {
        {"Cancel button", [](HWND dlg) { ClickItem(dlg, IDCANCEL); }},
        {"Escape key", [](HWND) { Key(VK_ESCAPE); }},
        {"closing the window", [](HWND dlg) { PostMessageA(dlg, WM_CLOSE, 0, 0); }},
        {"the application quitting", [](HWND) { PostQuitMessage(3); }},
    };
    for (const Case& c : cases) {
        COMMCONFIG cc = Record();
        const COMMCONFIG before = cc;
        std::string changed;
        // Real edits are made first, so that cancelling has something to discard. "14400/5" proves
        // that they reached the lists.
        DialogDriver drive("COM2 Settings", {[&](HWND) {
                                                 Key(VK_DOWN); // baud rate: 9600 -> 14400
                                                 Key(VK_TAB);
                                                 Key(VK_HOME); // data bits: 5
                                             },
                                             [&](HWND dlg) {
                                                 changed = SelText(dlg, MARVANE_IDC_COMM_BAUD) +
                                                           "/" +
                                                           SelText(dlg, MARVANE_IDC_COMM_DATABITS);
                                             },
                                             c.cancel});
        SetLastError(0);
        // Cancelling counts as failure, and ERROR_CANCELLED is what tells it apart from real
        // errors.
        EXPECT_FALSE(CommConfigDialogA("COM2", m_owner, &cc)) << c.name;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANCELLED) << c.name;
        // The cancel action is the third step, so a count of 3 shows that the dialog did not close
        // earlier.
        EXPECT_EQ(drive.StepsDone(), 3u) << c.name;
        EXPECT_EQ(changed, "14400/5") << c.name;
        // Compares the whole record byte by byte, including the fields the dialog does not show.
        EXPECT_EQ(std::memcmp(&cc, &before, sizeof cc), 0) << c.name;
        EXPECT_TRUE(IsWindowEnabled(m_owner)) << c.name;
        // A quit request that ended the dialog waits in the queue again, for the caller's loop.
        MSG m;
        // Removing the message matters: left in the queue, it would end the next modal loop on
        // this thread. In the other three cases none may be there.
        bool quit = PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        EXPECT_EQ(quit, std::string(c.name) == "the application quitting") << c.name;
        if (quit) {
            // The exit code given to PostQuitMessage must survive being taken out and posted
            // again.
            EXPECT_EQ(m.wParam, 3u);
        }
    }
}

TEST_F(Dialog, OkWithoutChangesKeepsUnusualSettingsAsTheyAre) {
    COMMCONFIG cc = Record();
    cc.dcb.BaudRate = 31250; // not a standard rate: offered in its place among them
    cc.dcb.fOutxCtsFlow = 1; // CTS watched, RTS held up: no flow control of the list
    cc.dcb.fDtrControl = DTR_CONTROL_DISABLE;
    cc.dcb.ByteSize = 4; // not offered: nothing selected, kept
    const COMMCONFIG before = cc;
    std::vector<std::string> rates;
    std::string data, flow;
    DialogDriver drive("COM1 Settings", {[&](HWND dlg) {
                           rates = Items(dlg, MARVANE_IDC_COMM_BAUD);
                           data = SelText(dlg, MARVANE_IDC_COMM_DATABITS);
                           flow = SelText(dlg, MARVANE_IDC_COMM_FLOW);
                           Key(VK_RETURN); // the default button
                       }});
    ASSERT_TRUE(CommConfigDialogA("COM1", nullptr, &cc));
    // The list shows "Hardware" for these settings, but storing that choice would turn RTS from
    // enabled into handshake. Identical bytes show that OK leaves a field alone when its list was
    // not changed.
    EXPECT_EQ(std::memcmp(&cc, &before, sizeof cc), 0);
    // 31250 appears between 19200 and 38400, so the extra rate is sorted in by value and not added
    // at the end.
    EXPECT_EQ(rates, (std::vector<std::string>{"110", "300", "600", "1200", "2400", "4800", "9600",
                                               "14400", "19200", "31250", "38400", "56000", "57600",
                                               "115200", "128000", "256000"}));
    EXPECT_EQ(data, "<none>");
    EXPECT_EQ(flow, "Hardware");
}

TEST_F(Dialog, StopBitsFollowTheDataBitsAndXonXoffGetsDistinctCharacters) {
    COMMCONFIG cc = Record();
    cc.dcb.StopBits = TWOSTOPBITS;
    // Two equal characters could not tell stop from go, so choosing Xon / Xoff has to replace
    // them.
    cc.dcb.XonChar = cc.dcb.XoffChar = 0;
    std::vector<std::string> stopsAt8, stopsAt5;
    std::string stopAfter;
    DialogDriver drive("COM7 Settings", {[&](HWND dlg) {
                                             stopsAt8 = Items(dlg, MARVANE_IDC_COMM_STOPBITS);
                                             // One tab leads from the baud list, which has the
                                             // focus at the start, to the data bits.
                                             Key(VK_TAB);
                                             Key(VK_HOME); // 5 data bits: 2 stop bits no longer fit
                                         },
                                         [&](HWND dlg) {
                                             stopsAt5 = Items(dlg, MARVANE_IDC_COMM_STOPBITS);
                                             stopAfter = SelText(dlg, MARVANE_IDC_COMM_STOPBITS);
                                             // Two tabs skip the parity and reach the stop bits.
                                             Key(VK_TAB);
                                             Key(VK_TAB);
                                             Key(VK_END); // 1.5
                                             Key(VK_TAB);
                                             Key('X'); // Xon / Xoff
                                         },
                                         [&](HWND dlg) { ClickItem(dlg, IDOK); }});
    ASSERT_TRUE(CommConfigDialogA("COM7", m_owner, &cc));
    // The offer depends on the data bits: 1 and 2 with 8 bits, 1 and 1.5 with 5. The stored choice
    // of 2 drops out of the list and the selection falls back to 1.
    EXPECT_EQ(stopsAt8, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(stopsAt5, (std::vector<std::string>{"1", "1.5"}));
    EXPECT_EQ(stopAfter, "1");
    EXPECT_EQ(cc.dcb.ByteSize, 5);
    EXPECT_EQ(cc.dcb.StopBits, ONE5STOPBITS);
    EXPECT_EQ(cc.dcb.fOutX, 1u);
    EXPECT_EQ(cc.dcb.fInX, 1u);
    EXPECT_EQ(cc.dcb.fOutxCtsFlow, 0u);
    // Software flow control leaves RTS enabled, as it was in the record.
    EXPECT_EQ(cc.dcb.fRtsControl, (DWORD)RTS_CONTROL_ENABLE);
    EXPECT_EQ(cc.dcb.XonChar, 0x11);
    EXPECT_EQ(cc.dcb.XoffChar, 0x13);
}

TEST_F(Dialog, BadArgumentsFailWithoutADialog) {
    COMMCONFIG good = Record();
    COMMCONFIG small = Record();
    // One byte too short to hold the whole DCB, so the smallest miss is already refused.
    small.dwSize = offsetof(COMMCONFIG, dcb) + sizeof(DCB) - 1;
    // Destroyed right away, which leaves a handle that is not null but no longer names a window.
    HWND gone = CreateWindowExA(0, "MvCommOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    DestroyWindow(gone);
    struct Case {
        LPCSTR name;
        HWND owner;
        COMMCONFIG* cc;
        DWORD error;
    };
    const Case cases[] = {
        {nullptr, nullptr, &good, ERROR_INVALID_PARAMETER},
        {"", nullptr, &good, ERROR_INVALID_PARAMETER},
        {"COM1", nullptr, nullptr, ERROR_INVALID_PARAMETER},
        {"COM1", nullptr, &small, ERROR_INSUFFICIENT_BUFFER},
        {"COM1", gone, &good, ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : cases) {
        // The call works on a copy, so the original stays available for comparison; a null record
        // is passed on as null.
        COMMCONFIG copy = c.cc ? *c.cc : COMMCONFIG{};
        SetLastError(0);
        EXPECT_FALSE(CommConfigDialogA(c.name, c.owner, c.cc ? &copy : nullptr));
        EXPECT_EQ(GetLastError(), c.error) << (c.name ? c.name : "(null)");
        if (c.cc) {
            EXPECT_EQ(std::memcmp(&copy, c.cc, sizeof copy), 0);
        }
    }
    // No title is given, so this finds any standard dialog left open by one of the cases.
    EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);
}

TEST_F(Dialog, RunsOnAThreadOfItsOwnDrivenFromAnother) {
    COMMCONFIG cc = Record();
    // Both start as failure values, so the results at the end must come from the call.
    BOOL ok = FALSE;
    DWORD error = 1;
    std::thread ui([&] {
        ok = CommConfigDialogA("COM9", nullptr, &cc);
        // The last error belongs to the thread, so it has to be read here, right after the call,
        // and not by the test thread.
        error = GetLastError();
    });
    // The test thread's window (the fixture's owner) loses the activation to the dialog: the
    // messages that the dialog's thread sends it are handled while waiting.
    auto waitFor = [](const std::function<bool()>& cond) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!cond() && std::chrono::steady_clock::now() < until) {
            MarvanePumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return cond();
    };
    HWND dlg = nullptr;
    // The search stores the handle in dlg even before the window is visible, so a failed wait can
    // still leave a dialog to close.
    EXPECT_TRUE(waitFor([&] {
        dlg = FindWindowA("#32770", "COM9 Settings");
        return dlg && IsWindowVisible(dlg);
    }));
    if (dlg) {
        // The dialog must belong to the thread that called for it, not to the one that drives it.
        EXPECT_NE(GetWindowThreadProcessId(dlg, nullptr), GetCurrentThreadId());
        // A click on an empty spot activates the dialog, which focuses its first list; keys go
        // to the focus, on the dialog's thread.
        POINT p{10, 210};
        ClientToScreen(dlg, &p);
        // No driver exists in this test, so clicks and keys are injected at once.
        ClickScreen(p);
        // Activation happens on the other thread; keys injected before the list has the focus
        // could go elsewhere.
        bool focused =
            waitFor([&] { return GetFocus() == GetDlgItem(dlg, MARVANE_IDC_COMM_BAUD); });
        EXPECT_TRUE(focused);
        if (focused) {
            Key(VK_UP); // 9600 -> 4800
            Key(VK_RETURN);
        } else {
            // Closes the dialog in any case, since the join below waits until the modal call
            // returns.
            PostMessageA(dlg, WM_CLOSE, 0, 0);
        }
    }
    if (!waitFor([&] { return !IsWindow(dlg); })) {
        // A second attempt to close, so that a stuck dialog becomes a failed test and not a join
        // without end.
        ADD_FAILURE() << "the dialog did not close";
        PostMessageA(dlg, WM_CLOSE, 0, 0);
        waitFor([&] { return !IsWindow(dlg); });
    }
    // The join comes before the results are read, because the other thread writes ok, error and
    // cc.
    ui.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(error, (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(cc.dcb.BaudRate, 4800u);
}

// ---- CCom::DoModal ------------------------------------------------------------------------------

namespace {

class Port : public CCom {
public:
    using CCom::CCom;
    const DCB& Dcb() const { return m_Dcb; }
    // Asks the port itself, while Dcb gives the object's copy; the tests compare both to show that
    // a change reached the line.
    DCB PortState() const {
        DCB d{};
        EXPECT_TRUE(GetCommState(m_hCom, &d));
        return d;
    }
};

// Records the last message box and the number of boxes shown, so a test can also prove that none
// appeared.
struct Box {
    int count = 0;
    std::string text;
    UINT type = 0;
};

// Stands in for the message box and answers OK at once, so an error report cannot block the test.
// ctx is the Box registered with the handler.
int Capture(HWND, LPCSTR text, LPCSTR, UINT type, void* ctx) {
    auto* b = static_cast<Box*>(ctx);
    b->count++;
    b->text = text ? text : "";
    b->type = type;
    return IDOK;
}

class DoModal : public Dialog {
protected:
    // m_pty has to stay declared before m_env, which takes its path.
    DoModal() : m_env("MARVANE_COM5", m_pty.path()) {
        m_ini = m_dir.Write("port.ini", "[LINE]\nPORT=COM5\nBAUD_RATE=9600\nBYTE_SIZE=8\n");
        MarvaneSetMessageBoxHandler(Capture, &m_box);
    }
    // The handler holds a pointer to m_box, so it is removed before that member is destroyed.
    ~DoModal() override { MarvaneSetMessageBoxHandler(nullptr, nullptr); }

    // Chooses 19200 baud and 7 data bits, then presses OK.
    static std::vector<DialogDriver::Step> Choose19200And7() {
        // From the INI values the keys go 9600, 14400, 19200 and 8 to 7. OK is a step of its own,
        // so it is clicked after all four keys have been handled.
        return {[](HWND) {
                    Key(VK_DOWN); // 14400
                    Key(VK_DOWN); // 19200
                    Key(VK_TAB);
                    Key(VK_UP); // 7 data bits
                },
                [](HWND dlg) { ClickItem(dlg, IDOK); }};
    }

    serial_test::Pty m_pty;
    ScopedEnv m_env;
    TempDir m_dir;
    std::string m_ini;
    Box m_box;
};

} // namespace

TEST_F(DoModal, OkAppliesTheSettingsToThePortAndSavesOnlyWhenAsked) {
    for (bool save : {false, true}) {
        // Both rounds start from the same file, so the result of one does not depend on the other.
        m_dir.Write("port.ini", "[LINE]\nPORT=COM5\nBAUD_RATE=9600\nBYTE_SIZE=8\n");
        const std::string before = ReadFile(m_ini);
        {
            // The inner block closes the port at its end; otherwise the object that reads the
            // saved settings back could not open it.
            Port com(m_ini.c_str(), "LINE");
            ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
            DCB old = com.Dcb();
            DialogDriver drive("COM5 Settings", Choose19200And7());
            com.DoModal(m_owner, save);
            EXPECT_EQ(drive.StepsDone(), 2u);
            EXPECT_EQ(com.Dcb().BaudRate, 19200u);
            EXPECT_EQ(com.Dcb().ByteSize, 7);
            // Fields the user did not touch have to come through the dialog as they were.
            EXPECT_EQ(com.Dcb().fParity, old.fParity);
            EXPECT_EQ(com.Dcb().fOutxCtsFlow, old.fOutxCtsFlow);
            DCB applied = com.PortState();
            EXPECT_EQ(applied.BaudRate, 19200u);
            EXPECT_EQ(applied.ByteSize, 7);
            EXPECT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
        }
        EXPECT_EQ(m_box.count, 0);
        if (!save) {
            EXPECT_EQ(ReadFile(m_ini), before); // never written
            continue;
        }
        // The default of 0 cannot be mistaken for a saved value, so a missing key would fail the
        // test.
        EXPECT_EQ(GetPrivateProfileIntA("LINE", "BAUD_RATE", 0, m_ini.c_str()), 19200u);
        EXPECT_EQ(GetPrivateProfileIntA("LINE", "BYTE_SIZE", 0, m_ini.c_str()), 7u);
        char port[16] = "";
        GetPrivateProfileStringA("LINE", "PORT", "", port, sizeof port, m_ini.c_str());
        EXPECT_STREQ(port, "COM5");
        // A new object reads the saved settings back.
        Port again(m_ini.c_str(), "LINE");
        // The saved section is complete enough to open the port and set it up again.
        ASSERT_EQ(again.Donne_ErrCom(), CCom::ErrCom_Ok);
        EXPECT_EQ(again.Dcb().BaudRate, 19200u);
        EXPECT_EQ(again.Dcb().ByteSize, 7);
        EXPECT_EQ(again.PortState().BaudRate, 19200u);
    }
}

TEST_F(DoModal, CancelShowsNothingAndChangesNothing) {
    const std::string before = ReadFile(m_ini);
    Port com(m_ini.c_str(), "LINE");
    ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
    const DCB old = com.Dcb();
    DialogDriver drive("COM5 Settings", {[](HWND) {
                           // The edit before Escape gives the cancel something to throw away.
                           Key(VK_DOWN);
                           Key(VK_ESCAPE);
                       }});
    // Saving is asked for, yet a cancelled dialog must not write the file.
    com.DoModal(m_owner, true);
    EXPECT_TRUE(drive.SawDialog());
    // Cancelling is a user's choice, not an error, so no message box may appear.
    EXPECT_EQ(m_box.count, 0);
    EXPECT_EQ(std::memcmp(&com.Dcb(), &old, sizeof old), 0);
    EXPECT_EQ(com.PortState().BaudRate, 9600u);
    EXPECT_EQ(ReadFile(m_ini), before);
    EXPECT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
}

TEST_F(DoModal, AFailureOtherThanCancelIsReportedInAMessageBox) {
    HWND gone = CreateWindowExA(0, "MvCommOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    DestroyWindow(gone);
    {
        // A port without a name: the dialog refuses it.
        Port nameless(nullptr, 9600, 8, 0, 0);
        ASSERT_EQ(nameless.Donne_ErrCom(), CCom::ErrCom_Ouverture);
        nameless.DoModal(m_owner, true);
        EXPECT_EQ(m_box.count, 1);
        // 87 is ERROR_INVALID_PARAMETER, the code the dialog gives for a missing port name.
        EXPECT_EQ(m_box.text, "Echec appel CommConfigDialog dans CCom::DoModal\nErreur 87");
        // The mask keeps the button part of the type, so an icon flag would not disturb the
        // comparison.
        EXPECT_EQ(m_box.type & MB_TYPEMASK, (UINT)MB_OK);
        EXPECT_EQ(nameless.Donne_ErrCom(), CCom::ErrCom_Ouverture); // nothing recorded
    }
    const std::string before = ReadFile(m_ini);
    Port com(m_ini.c_str(), "LINE");
    ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
    // No driver is needed, because the call fails before a dialog opens. The valid port shows that
    // the dead owner alone is enough to cause the failure.
    com.DoModal(gone, true);
    // The box keeps counting through the test: one report from the nameless port and one from this
    // call.
    EXPECT_EQ(m_box.count, 2);
    // 1400 is ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(m_box.text, "Echec appel CommConfigDialog dans CCom::DoModal\nErreur 1400");
    EXPECT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
    EXPECT_EQ(ReadFile(m_ini), before);
}

TEST_F(DoModal, WindowObjectGivesItsHandleAsOwner) {
    Port com(m_ini.c_str(), "LINE");
    ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
    CWnd wnd;
    ASSERT_TRUE(wnd.Attach(m_owner));
    HWND owners[2] = {};
    int run = 0;
    // The cast gives both list entries the same type, and keeps the null a window object pointer
    // instead of a plain null handle.
    for (CWnd* parent : {&wnd, static_cast<CWnd*>(nullptr)}) {
        DialogDriver drive("COM5 Settings", {[&](HWND dlg) {
                               // Read while the dialog is open, since its handle is of no use
                               // after the call.
                               owners[run] = GetWindow(dlg, GW_OWNER);
                               Key(VK_DOWN);
                               Key(VK_RETURN);
                           }});
        com.DoModal(parent, false);
        EXPECT_TRUE(drive.SawDialog());
        run++;
    }
    // Gives the handle back, because the fixture destroys the window itself.
    wnd.Detach();
    EXPECT_EQ(owners[0], m_owner);
    // A null window object gives a dialog without an owner, and the call still works.
    EXPECT_EQ(owners[1], nullptr);
    // The first run goes from 9600 to 14400 and the second on to 19200, so each dialog opens with
    // the settings the object has at that moment.
    EXPECT_EQ(com.Dcb().BaudRate, 19200u); // two steps up from 9600
    EXPECT_EQ(m_box.count, 0);
}
