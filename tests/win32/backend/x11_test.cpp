// The X11 display against a virtual X server: windows show their pictures and X input comes
// back as window messages.
#include "testing_support.h"
#include "xserver.h"
#include "win32/windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using xtest::VirtualServer;

int g_downs = 0;
POINT g_down{};
LRESULT CALLBACK RedProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &ps.rcPaint, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    if (m == WM_LBUTTONDOWN) {
        g_downs++;
        g_down = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

// In the child: the library opens its windows on the server's display.
void UseServer(const VirtualServer& server) {
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("MARVANE_DISPLAY", "x11", 1);
}

// A window class that paints its client area red.
void RegisterRed(const char* name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RedProc;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

// Pumps until cond holds or two seconds pass.
template <class F> bool PumpUntil(F cond) {
    for (int i = 0; i < 2000; i++) {
        MarvanePumpMessages();
        if (cond())
            return true;
        usleep(10000);
    }
    return false;
}

TEST(X11Display, WindowsShowAndTakeInput) {
    VirtualServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    int r = marvane_test::RunInChild([&] {
        UseServer(server);
        RegisterRed("MvX11");
        HWND h = CreateWindowExA(0, "MvX11", "", WS_POPUP | WS_VISIBLE, 50, 60, 120, 80, nullptr,
                                 nullptr, nullptr, nullptr);
        if (!h)
            return 2;
        if (std::string(MarvaneDisplayBackendName()) != "x11")
            return 3;
        Display* d = XOpenDisplay(server.display().c_str());
        if (!d)
            return 4;
        // the window's picture reaches the server
        bool red = PumpUntil([&] {
            XImage* img = XGetImage(d, DefaultRootWindow(d), 100, 100, 1, 1, AllPlanes, ZPixmap);
            if (!img)
                return false;
            unsigned long px = XGetPixel(img, 0, 0);
            XDestroyImage(img);
            return (px & 0xFFFFFF) == 0xFF0000;
        });
        if (!red)
            return 5;
        // a click on the X window comes back as a window message at the same place
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n);
        if (n == 0)
            return 6;
        XEvent e{};
        e.type = ButtonPress;
        e.xbutton.window = kids[n - 1];
        e.xbutton.button = 1;
        e.xbutton.x = 7;
        e.xbutton.y = 9;
        e.xbutton.same_screen = True;
        XSendEvent(d, kids[n - 1], True, ButtonPressMask, &e);
        XFlush(d);
        XFree(kids);
        if (!PumpUntil([] { return g_downs == 1; }))
            return 7;
        if (g_down.x != 7 || g_down.y != 9)
            return 8;
        XCloseDisplay(d);
        DestroyWindow(h);
        return 0;
    });
    EXPECT_EQ(r, 0);
}

void CALLBACK ClickNo(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = FindWindowA("MarvaneMessageBox", "Question");
    if (!box)
        return; // not up yet: the timer comes again
    KillTimer(nullptr, id);
    RECT r;
    GetWindowRect(GetDlgItem(box, IDNO), &r);
    MarvaneInjectMouseMove(r.left + 5, r.top + 5);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
}

void CALLBACK PressEnter(HWND, UINT, UINT_PTR id, DWORD) {
    if (!FindWindowA("MarvaneMessageBox", "Question"))
        return;
    KillTimer(nullptr, id);
    MarvaneInjectKey(VK_RETURN, TRUE);
    MarvaneInjectKey(VK_RETURN, FALSE);
}

TEST(X11Display, MessageBoxIsARealModalBox) {
    VirtualServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    int r = marvane_test::RunInChild([&] {
        UseServer(server);
        SetTimer(nullptr, 0, 20, ClickNo);
        if (MessageBoxA(nullptr, "Save the changes?", "Question", MB_YESNO) != IDNO)
            return 2;
        if (FindWindowA("MarvaneMessageBox", nullptr))
            return 3; // the box is gone
        // Enter answers with the default button (the second one here)
        SetTimer(nullptr, 0, 20, PressEnter);
        if (MessageBoxA(nullptr, "Retry?", "Question", MB_RETRYCANCEL | MB_DEFBUTTON2) != IDCANCEL)
            return 4;
        return 0;
    });
    EXPECT_EQ(r, 0);
}

// The top-level X window named title, or 0.
Window ByName(Display* d, const char* title) {
    Window root, parent, *kids = nullptr, found = 0;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n && !found; i++) {
        char* name = nullptr;
        if (XFetchName(d, kids[i], &name) && name) {
            if (std::string(name) == title)
                found = kids[i];
            XFree(name);
        }
    }
    if (kids)
        XFree(kids);
    return found;
}

bool Urgent(Display* d, Window w) {
    XWMHints* wm = XGetWMHints(d, w);
    bool urgent = wm && (wm->flags & XUrgencyHint);
    if (wm)
        XFree(wm);
    return urgent;
}

// _NET_WM_WINDOW_OPACITY, or -1 without it.
long long Opacity(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    long long v = -1;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data && n == 1)
        v = (long long)(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul);
    if (data)
        XFree(data);
    return v;
}

TEST(X11Display, UrgencyAndOpacityReachTheWindowManager) {
    VirtualServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    int r = marvane_test::RunInChild([&] {
        UseServer(server);
        RegisterRed("MvX11Attention");
        HWND h = CreateWindowExA(0, "MvX11Attention", "Attention", WS_OVERLAPPEDWINDOW, 20, 20, 200,
                                 120, nullptr, nullptr, nullptr, nullptr);
        HWND l = CreateWindowExA(WS_EX_LAYERED, "MvX11Attention", "Layered", WS_POPUP, 300, 20, 100,
                                 100, nullptr, nullptr, nullptr, nullptr);
        if (!h || !l)
            return 2;
        ShowWindow(h, SW_SHOW);
        ShowWindow(l, SW_SHOWNOACTIVATE);
        Display* d = XOpenDisplay(server.display().c_str());
        if (!d)
            return 3;
        Window xh = 0, xl = 0;
        if (!PumpUntil(
                [&] { return (xh = ByName(d, "Attention")) && (xl = ByName(d, "Layered")); }))
            return 4;
        if (Urgent(d, xh))
            return 5;
        // a layered window shows nothing until it is given its layering
        if (!PumpUntil([&] { return Opacity(d, xl) == 0; }))
            return 12;
        SetLayeredWindowAttributes(l, 0, 128, LWA_ALPHA);
        FLASHWINFO fi{sizeof fi, h, FLASHW_TRAY | FLASHW_TIMER, 0, 50};
        FlashWindowEx(&fi);
        if (!PumpUntil([&] { return Urgent(d, xh); }) || !MarvaneDisplayWindowUrgent(h))
            return 6;
        fi.dwFlags = FLASHW_STOP;
        FlashWindowEx(&fi);
        if (!PumpUntil([&] { return !Urgent(d, xh); }) || MarvaneDisplayWindowUrgent(h))
            return 7;
        if (!PumpUntil([&] { return Opacity(d, xl) == 0x80808080ll; }))
            return 8;
        SetLayeredWindowAttributes(l, 0, 255, LWA_ALPHA);
        if (!PumpUntil([&] { return Opacity(d, xl) == 0xFFFFFFFFll; }))
            return 9;
        // a colour key alone sets no opacity; a window no longer layered has none
        SetLayeredWindowAttributes(l, RGB(255, 0, 0), 0, LWA_COLORKEY);
        if (!PumpUntil([&] { return Opacity(d, xl) == -1; }))
            return 10;
        SetLayeredWindowAttributes(l, 0, 64, LWA_ALPHA);
        SetWindowLongPtrA(l, GWL_EXSTYLE, 0);
        if (!PumpUntil([&] { return Opacity(d, xl) == -1; }))
            return 11;
        XCloseDisplay(d);
        DestroyWindow(l);
        DestroyWindow(h);
        return 0;
    });
    EXPECT_EQ(r, 0);
}

} // namespace

namespace {

int ScreenSaverTimeout(Display* d) {
    int timeout = -1, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
    return timeout;
}

} // namespace

TEST(X11Display, DisplayRequiredHoldsOffTheScreenSaver) {
    VirtualServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    int r = marvane_test::RunInChild([&] {
        UseServer(server);
        Display* d = XOpenDisplay(server.display().c_str());
        if (!d)
            return 2;
        XSetScreenSaver(d, 600, 30, DefaultBlanking, DefaultExposures);
        XSync(d, False);
        if (std::string(MarvaneDisplayBackendName()) != "x11")
            return 3;
        if (ScreenSaverTimeout(d) != 600)
            return 4;
        SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
        if (ScreenSaverTimeout(d) != 0)
            return 5;
        // Another thread letting go leaves it off while this one holds it.
        bool held = false;
        std::thread([&] {
            SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
            SetThreadExecutionState(ES_CONTINUOUS);
            held = ScreenSaverTimeout(d) == 0;
        }).join();
        if (!held)
            return 6;
        SetThreadExecutionState(ES_CONTINUOUS);
        if (ScreenSaverTimeout(d) != 600)
            return 7;
        // A thread's end gives up what it held.
        std::thread([&] {
            SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
            held = ScreenSaverTimeout(d) == 0;
        }).join();
        if (!held || ScreenSaverTimeout(d) != 600)
            return 8;
        // The system's own requirement does not touch the display.
        SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
        if (ScreenSaverTimeout(d) != 600)
            return 9;
        XCloseDisplay(d);
        return 0;
    });
    EXPECT_EQ(r, 0);
}
