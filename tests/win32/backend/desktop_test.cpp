// The X11 display as a desktop sees it: window properties for the window manager, focus, window
// states both ways, the screen and work area, read back with Xlib from a virtual X server.
#include "testing_support.h"
#include "popup_window.h"
#include "xserver.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <X11/keysym.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using xtest::LongProperty;
using xtest::PumpUntil;
using xtest::StringProperty;
using xtest::VirtualServer;

int g_closes = 0;
LRESULT CALLBACK CountCloses(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CLOSE) {
        g_closes++;
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

void Register(const char* name, HICON icon = nullptr) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountCloses;
    wc.lpszClassName = name;
    wc.hIcon = icon;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassA(&wc);
}

void UseDisplay(const VirtualServer& s) {
    setenv("DISPLAY", s.display().c_str(), 1);
    setenv("MARVANE_DISPLAY", "x11", 1);
}

TEST(Desktop, TitleClassIconAndOwner) {
    VirtualServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    int r = marvane_test::RunInChild([&] {
        UseDisplay(server);
        Register("MvDeskMain", xtest::SquareIcon(RGB(0, 0, 255)));
        HWND main =
            CreateWindowExA(0, "MvDeskMain", "Caf\xc3\xa9 main", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            40, 40, 400, 300, nullptr, nullptr, nullptr, nullptr);
        HWND dlg = CreateWindowExA(WS_EX_DLGMODALFRAME, "MvDeskMain", "Options",
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 100, 200,
                                   120, main, nullptr, nullptr, nullptr);
        if (!main || !dlg)
            return 2;
        Display* d = XOpenDisplay(server.display().c_str());
        if (!d)
            return 3;
        Window xm = 0, xd = 0;
        if (!PumpUntil([&] {
                xm = xtest::FindNamed(d, DefaultRootWindow(d), "Caf\xc3\xa9 main");
                xd = xtest::FindNamed(d, DefaultRootWindow(d), "Options");
                return xm && xd;
            }))
            return 4;
        if (StringProperty(d, xm, "_NET_WM_NAME") != "Caf\xc3\xa9 main")
            return 5;
        // the title follows SetWindowTextA
        SetWindowTextA(main, "Renamed \xe2\x82\xac");
        if (!PumpUntil(
                [&] { return StringProperty(d, xm, "_NET_WM_NAME") == "Renamed \xe2\x82\xac"; }))
            return 6;
        char* name = nullptr;
        XTextProperty tp;
        if (!XGetWMName(d, xm, &tp))
            return 7;
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(d, &tp, &list, &count) < Success || count < 1 ||
            std::string(list[0]) != "Renamed \xe2\x82\xac")
            return 8;
        XFreeStringList(list);
        XFree(tp.value);
        (void)name;
        // the class names the program
        XClassHint ch{};
        if (!XGetClassHint(d, xm, &ch) || std::string(ch.res_name) != "test_win32_backend" ||
            std::string(ch.res_class) != "Test_win32_backend")
            return 9;
        XFree(ch.res_name);
        XFree(ch.res_class);
        // the class icon, 32 and 16 pixels, not all transparent
        std::vector<long> icon = LongProperty(d, xm, "_NET_WM_ICON");
        if (icon.size() != 2 + 32 * 32 + 2 + 16 * 16 || icon[0] != 32 || icon[1] != 32 ||
            icon[2 + 32 * 32] != 16)
            return 10;
        // opaque blue inside, transparent at the border
        auto px = [&](int i) { return (uint32_t)icon[2 + i]; }; // 32 bits each
        if (px(16 * 32 + 16) != 0xFF0000FFu || (px(32 + 1) >> 24) != 0)
            return 11;
        // WM_SETICON replaces it
        HICON other = xtest::SquareIcon(RGB(255, 255, 0));
        SendMessageA(main, WM_SETICON, ICON_BIG, (LPARAM)other);
        if ((HICON)SendMessageA(main, WM_GETICON, ICON_BIG, 0) != other)
            return 12;
        if (!PumpUntil([&] { return LongProperty(d, xm, "_NET_WM_ICON") != icon; }))
            return 13;
        // the owned pop-up is a dialog of its owner, fixed in size
        Window owner = 0;
        if (!XGetTransientForHint(d, xd, &owner) || owner != xm)
            return 14;
        std::vector<long> type = LongProperty(d, xd, "_NET_WM_WINDOW_TYPE");
        if (type.size() != 1 ||
            (Atom)type[0] != XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False))
            return 15;
        type = LongProperty(d, xm, "_NET_WM_WINDOW_TYPE");
        if (type.size() != 1 ||
            (Atom)type[0] != XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False))
            return 16;
        XSizeHints hints{};
        long supplied;
        if (!XGetWMNormalHints(d, xd, &hints, &supplied) || !(hints.flags & PMinSize) ||
            !(hints.flags & PMaxSize) || hints.min_width != 200 || hints.max_width != 200 ||
            hints.min_height != 120 || hints.max_height != 120)
            return 17;
        if (!XGetWMNormalHints(d, xm, &hints, &supplied) || (hints.flags & PMaxSize))
            return 18;
        // the manager's close request is a WM_CLOSE
        Atom* protocols = nullptr;
        int n = 0;
        Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
        bool hasDelete = false;
        if (XGetWMProtocols(d, xm, &protocols, &n)) {
            for (int i = 0; i < n; i++)
                hasDelete |= protocols[i] == del;
            XFree(protocols);
        }
        if (!hasDelete)
            return 19;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xm;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)del;
        XSendEvent(d, xm, False, 0, &e);
        XFlush(d);
        if (!PumpUntil([] { return g_closes == 1; }))
            return 20;
        XCloseDisplay(d);
        return 0;
    });
    EXPECT_EQ(r, 0);
}

TEST(Desktop, ActiveWindowHasTheFocus) {
    VirtualServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    int r = marvane_test::RunInChild([&] {
        UseDisplay(server);
        Register("MvDeskFocus");
        HWND a = CreateWindowExA(0, "MvDeskFocus", "First", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                 10, 200, 150, nullptr, nullptr, nullptr, nullptr);
        HWND b = CreateWindowExA(0, "MvDeskFocus", "Second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300,
                                 10, 200, 150, nullptr, nullptr, nullptr, nullptr);
        Display* d = XOpenDisplay(server.display().c_str());
        if (!a || !b || !d)
            return 2;
        auto focused = [&](const char* name) {
            Window f;
            int revert;
            XGetInputFocus(d, &f, &revert);
            return f != None && f == xtest::FindNamed(d, DefaultRootWindow(d), name);
        };
        // shown last, activated, focused without any click
        if (!PumpUntil([&] { return focused("Second"); }))
            return 3;
        SetActiveWindow(a);
        if (!PumpUntil([&] { return focused("First"); }))
            return 4;
        XCloseDisplay(d);
        return 0;
    });
    EXPECT_EQ(r, 0);
}

TEST(Desktop, ScreenAndWorkArea) {
    VirtualServer server("1280x800x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    int r = marvane_test::RunInChild([&] {
        UseDisplay(server);
        if (GetSystemMetrics(SM_CXSCREEN) != 1280 || GetSystemMetrics(SM_CYSCREEN) != 800)
            return 2;
        if (GetSystemMetrics(SM_CMONITORS) != 1 || GetSystemMetrics(SM_CXVIRTUALSCREEN) != 1280)
            return 3;
        RECT wa{};
        if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0) || wa.right != 1280 ||
            wa.bottom != 800)
            return 4;
        // a panel of 30 pixels at the bottom, as a window manager announces it
        Display* d = XOpenDisplay(server.display().c_str());
        if (!d)
            return 5;
        long area[4] = {0, 0, 1280, 770};
        XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False),
                        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area),
                        4);
        XFlush(d);
        if (!PumpUntil([&] {
                SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
                return wa.bottom == 770;
            }))
            return 6;
        Register("MvDeskScreen");
        HWND h = CreateWindowExA(0, "MvDeskScreen", "Screen", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                 100, 300, 200, nullptr, nullptr, nullptr, nullptr);
        HMONITOR m = MonitorFromWindow(h, MONITOR_DEFAULTTONULL);
        MONITORINFOEXA mi{};
        mi.cbSize = sizeof mi;
        if (!m || !GetMonitorInfoA(m, reinterpret_cast<MONITORINFO*>(&mi)))
            return 7;
        if (mi.rcMonitor.right != 1280 || mi.rcWork.bottom != 770 ||
            !(mi.dwFlags & MONITORINFOF_PRIMARY) || std::strncmp(mi.szDevice, "\\\\.\\", 4) != 0)
            return 8;
        POINT far{5000, 5000};
        if (MonitorFromPoint(far, MONITOR_DEFAULTTONULL) != nullptr ||
            MonitorFromPoint(far, MONITOR_DEFAULTTONEAREST) != m)
            return 9;
        // maximised: the work area, the sizing border outside it
        ShowWindow(h, SW_SHOWMAXIMIZED);
        RECT wr;
        GetWindowRect(h, &wr);
        int f = GetSystemMetrics(SM_CXFRAME);
        if (wr.left != -f || wr.top != -f || wr.right != 1280 + f || wr.bottom != 770 + f)
            return 10;
        XCloseDisplay(d);
        return 0;
    });
    EXPECT_EQ(r, 0);
}

// The window manager's view of the window state.
bool Iconic(Display* d, Window w) {
    std::vector<long> st = LongProperty(d, w, "WM_STATE");
    return !st.empty() && st[0] == IconicState;
}

bool Maximized(Display* d, Window w) {
    std::vector<long> st = LongProperty(d, w, "_NET_WM_STATE");
    int n = 0;
    for (long a : st)
        n += (Atom)a == XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False) ||
             (Atom)a == XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    return n == 2;
}

TEST(Desktop, MinimiseAndMaximiseBothWays) {
    VirtualServer server("1024x768x24", true);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(server.managed()) << "the window manager (openbox) did not start";
    int r = marvane_test::RunInChild([&] {
        UseDisplay(server);
        Register("MvDeskState");
        HWND h = CreateWindowExA(0, "MvDeskState", "Stateful", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                                 50, 320, 240, nullptr, nullptr, nullptr, nullptr);
        Display* d = XOpenDisplay(server.display().c_str());
        if (!h || !d)
            return 2;
        Window x = 0;
        if (!PumpUntil([&] { return (x = xtest::FindNamed(d, DefaultRootWindow(d), "Stateful")); }))
            return 3;
        if (!PumpUntil([&] { return !LongProperty(d, x, "WM_STATE").empty(); }))
            return 4; // managed
        // and shown in its frame: the manager takes state changes of windows it has put up
        if (!PumpUntil([&] {
                XWindowAttributes a{};
                return XGetWindowAttributes(d, x, &a) && a.map_state == IsViewable;
            }))
            return 12;
        // the window system's requests reach the manager
        ShowWindow(h, SW_MINIMIZE);
        if (!PumpUntil([&] { return Iconic(d, x); })) {
            std::vector<long> st = LongProperty(d, x, "WM_STATE");
            XWindowAttributes a{};
            XGetWindowAttributes(d, x, &a);
            std::fprintf(stderr, "not minimised: WM_STATE %ld, map state %d, IsIconic %d\n",
                         st.empty() ? -1L : st[0], a.map_state, (int)IsIconic(h));
            return 5;
        }
        ShowWindow(h, SW_RESTORE);
        if (!PumpUntil([&] { return !Iconic(d, x); }))
            return 6;
        ShowWindow(h, SW_SHOWMAXIMIZED);
        if (!PumpUntil([&] { return Maximized(d, x); }))
            return 7;
        ShowWindow(h, SW_RESTORE);
        if (!PumpUntil([&] { return !Maximized(d, x); }))
            return 8;
        // and the manager's changes reach the window system
        XIconifyWindow(d, x, DefaultScreen(d));
        XFlush(d);
        if (!PumpUntil([&] { return IsIconic(h) != FALSE; }))
            return 9;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = x;
        e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(d);
        if (!PumpUntil([&] { return !IsIconic(h); }))
            return 10;
        e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
        e.xclient.data.l[0] = 1;
        e.xclient.data.l[1] = (long)XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        e.xclient.data.l[2] = (long)XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
        e.xclient.data.l[3] = 2;
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(d);
        if (!PumpUntil([&] { return IsZoomed(h) != FALSE; }))
            return 11;
        XCloseDisplay(d);
        return 0;
    });
    EXPECT_EQ(r, 0);
}

// The message box test's view of the X server, from a timer while the box is up.
struct BoxCheck {
    Display* d = nullptr;
    RECT owner{};
    int state = 0; // 0 waiting, 1 focused and placed, -1 misplaced
    bool sent = false;
};
BoxCheck g_box;

void CALLBACK WatchBox(HWND, UINT, UINT_PTR id, DWORD) {
    Display* d = g_box.d;
    Window x = xtest::FindNamed(d, DefaultRootWindow(d), "Careful");
    if (!x)
        return;
    Window focus, child;
    int revert, bx, by;
    XGetInputFocus(d, &focus, &revert);
    XWindowAttributes a;
    if (focus != x || !XGetWindowAttributes(d, x, &a) || a.map_state != IsViewable)
        return; // not yet shown and focused
    XTranslateCoordinates(d, x, DefaultRootWindow(d), 0, 0, &bx, &by, &child);
    RECT wr;
    GetWindowRect(FindWindowA("MarvaneMessageBox", "Careful"), &wr);
    int cx = bx + a.width / 2, cy = by + a.height / 2;
    bool centred = std::abs(cx - (g_box.owner.left + g_box.owner.right) / 2) <= 1 &&
                   std::abs(cy - (g_box.owner.top + g_box.owner.bottom) / 2) <= 1 &&
                   bx == wr.left && by == wr.top;
    g_box.state = centred ? 1 : -1;
    KillTimer(nullptr, id);
    xtest::SaveScreen(d, std::string(MARVANE_BINARY_DIR) + "/desktop_msgbox.png");
    // Enter typed on the X display, with no click before it
    XEvent e{};
    e.xkey.type = KeyPress;
    e.xkey.window = x;
    e.xkey.root = DefaultRootWindow(d);
    e.xkey.keycode = XKeysymToKeycode(d, XK_Return);
    e.xkey.same_screen = True;
    XSendEvent(d, x, True, KeyPressMask, &e);
    e.xkey.type = KeyRelease;
    XSendEvent(d, x, True, KeyReleaseMask, &e);
    XFlush(d);
}

TEST(Desktop, MessageBoxOverItsOwner) {
    VirtualServer server("1280x800x24", true);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    int r = marvane_test::RunInChild([&] {
        UseDisplay(server);
        Register("MvDeskBoxOwner", xtest::SquareIcon(RGB(0, 128, 0)));
        HWND owner =
            CreateWindowExA(0, "MvDeskBoxOwner", "Editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700,
                            380, 520, 360, nullptr, nullptr, nullptr, nullptr);
        g_box.d = XOpenDisplay(server.display().c_str());
        if (!owner || !g_box.d)
            return 2;
        if (!PumpUntil(
                [&] { return xtest::FindNamed(g_box.d, DefaultRootWindow(g_box.d), "Editor"); }))
            return 3;
        GetWindowRect(owner, &g_box.owner);
        SetTimer(nullptr, 0, 20, WatchBox);
        int answer = MessageBoxA(owner, "The file has changed on disk.\nReload it?", "Careful",
                                 MB_YESNO | MB_ICONWARNING);
        if (g_box.state != 1)
            return 4;
        if (answer != IDYES)
            return 5;
        XCloseDisplay(g_box.d);
        return 0;
    });
    EXPECT_EQ(r, 0);
}

// Converts the CLIPBOARD selection to target as another X client does; false on refusal.
bool ReadSelection(Display* d, const char* target, std::string* out, Atom* type = nullptr) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom prop = XInternAtom(d, "MV_TEST", False);
    XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, target, False), prop, w,
                      CurrentTime);
    XFlush(d);
    bool ok = false, done = false;
    for (int i = 0; i < 300 && !done; i++) {
        XEvent e;
        while (!done && XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) {
            done = true;
            if (e.xselection.property == None)
                break;
            Atom t;
            int format;
            unsigned long n;
            std::vector<unsigned char> v = xtest::Property(d, w, "MV_TEST", &t, &format, &n);
            if (type)
                *type = t;
            out->assign(v.begin(), v.end());
            ok = true;
        }
        if (!done)
            usleep(10000);
    }
    XDestroyWindow(d, w);
    return ok;
}

TEST(Desktop, ClipboardGoesToOtherPrograms) {
    VirtualServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    int r = marvane_test::RunInChild([&] {
        UseDisplay(server);
        Display* d = XOpenDisplay(server.display().c_str());
        if (!d)
            return 2;
        const char text[] = "h\xc3\xa9llo\r\nworld";
        if (!OpenClipboard(nullptr) || !EmptyClipboard())
            return 3;
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
        std::memcpy(GlobalLock(mem), text, sizeof text);
        GlobalUnlock(mem);
        SetClipboardData(CF_TEXT, mem);
        struct {
            BITMAPINFOHEADER h;
            uint32_t px[6];
        } dib{};
        dib.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HGLOBAL pic = GlobalAlloc(GMEM_MOVEABLE, sizeof dib);
        std::memcpy(GlobalLock(pic), &dib, sizeof dib);
        GlobalUnlock(pic);
        SetClipboardData(CF_DIB, pic);
        CloseClipboard();
        std::string got;
        Atom type = 0;
        if (!ReadSelection(d, "UTF8_STRING", &got, &type) || got != "h\xc3\xa9llo\nworld" ||
            type != XInternAtom(d, "UTF8_STRING", False))
            return 4;
        if (!ReadSelection(d, "STRING", &got) || got != "h\xe9llo\nworld")
            return 5;
        std::string targets;
        if (!ReadSelection(d, "TARGETS", &targets))
            return 6;
        bool png = false;
        for (size_t i = 0; i + sizeof(long) <= targets.size(); i += sizeof(long))
            png |= *reinterpret_cast<const long*>(targets.data() + i) ==
                   (long)XInternAtom(d, "image/png", False);
        if (!png)
            return 7;
        // a PNG file of the picture's size
        if (!ReadSelection(d, "image/png", &got) || got.size() < 24 ||
            got.compare(1, 3, "PNG") != 0 || (unsigned char)got[19] != 3 ||
            (unsigned char)got[23] != 2)
            return 8;
        if (ReadSelection(d, "application/x-unknown", &got))
            return 9;
        XCloseDisplay(d);
        return 0;
    });
    EXPECT_EQ(r, 0);
}

TEST(Desktop, ClipboardComesFromOtherPrograms) {
    VirtualServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    int r = marvane_test::RunInChild([&] {
        UseDisplay(server);
        // the process has text of its own first
        if (!OpenClipboard(nullptr) || !EmptyClipboard())
            return 2;
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 4);
        std::memcpy(GlobalLock(mem), "own", 4);
        GlobalUnlock(mem);
        SetClipboardData(CF_TEXT, mem);
        CloseClipboard();
        DWORD seq = GetClipboardSequenceNumber();
        // another program takes the clipboard and serves it from its own thread
        Display* d = XOpenDisplay(server.display().c_str());
        if (!d)
            return 3;
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        Atom clip = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
        XSetSelectionOwner(d, clip, w, CurrentTime);
        XFlush(d);
        if (XGetSelectionOwner(d, clip) != w)
            return 4;
        std::atomic<bool> stop{false};
        std::thread server([&] {
            while (!stop) {
                XEvent e;
                if (!XCheckTypedWindowEvent(d, w, SelectionRequest, &e)) {
                    usleep(5000);
                    continue;
                }
                XSelectionRequestEvent& q = e.xselectionrequest;
                XSelectionEvent n{};
                n.type = SelectionNotify;
                n.requestor = q.requestor;
                n.selection = q.selection;
                n.target = q.target;
                n.time = q.time;
                n.property = None;
                if (q.target == utf8) {
                    const char t[] = "from \xc3\xa0 far\nline two";
                    XChangeProperty(d, q.requestor, q.property, utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(t), sizeof t - 1);
                    n.property = q.property;
                }
                XSendEvent(d, q.requestor, False, 0, reinterpret_cast<XEvent*>(&n));
                XFlush(d);
            }
        });
        // the process's own contents are gone; the other program's come through
        bool lost = PumpUntil([&] { return GetClipboardSequenceNumber() != seq; });
        std::string narrow, wide;
        if (OpenClipboard(nullptr)) {
            if (HANDLE h = GetClipboardData(CF_TEXT)) {
                narrow = static_cast<const char*>(GlobalLock(h));
                GlobalUnlock(h);
            }
            if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
                const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h));
                char buf[64] = {};
                WideCharToMultiByte(CP_UTF8, 0, p, -1, buf, sizeof buf, nullptr, nullptr);
                wide = buf;
                GlobalUnlock(h);
            }
            CloseClipboard();
        }
        bool available = IsClipboardFormatAvailable(CF_TEXT);
        stop = true;
        server.join();
        XCloseDisplay(d);
        if (!lost)
            return 5;
        if (narrow != "from \xc3\xa0 far\r\nline two" || wide != narrow) {
            fprintf(stderr, "narrow [%s] wide [%s]\n", narrow.c_str(), wide.c_str());
            return 6;
        }
        if (!available)
            return 7;
        return 0;
    });
    EXPECT_EQ(r, 0);
}

// A system tray as the freedesktop protocol has it: owns the tray selection, announces itself
// and embeds the windows that ask to dock.
class Tray {
public:
    explicit Tray(Display* d) : d_(d) {
        w_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 570, 200, 30, 0, 0, 0xC0C0C0);
        XMapWindow(d, w_);
        Atom sel = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
        XSetSelectionOwner(d, sel, w_, CurrentTime);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = DefaultRootWindow(d);
        e.xclient.message_type = XInternAtom(d, "MANAGER", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = (long)sel;
        e.xclient.data.l[2] = (long)w_;
        XSendEvent(d, DefaultRootWindow(d), False, StructureNotifyMask, &e);
        XFlush(d);
    }
    // Embeds the windows that asked; the number of icons held.
    int Serve() {
        XEvent e;
        while (XCheckTypedWindowEvent(d_, w_, ClientMessage, &e))
            if (e.xclient.message_type == XInternAtom(d_, "_NET_SYSTEM_TRAY_OPCODE", False) &&
                e.xclient.data.l[1] == 0) {
                Window icon = (Window)e.xclient.data.l[2];
                XReparentWindow(d_, icon, w_, 4 + 26 * docked_++, 3);
                XResizeWindow(d_, icon, 24, 24);
                XMapWindow(d_, icon);
                XFlush(d_);
            }
        return docked_;
    }
    std::vector<Window> Icons() {
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(d_, w_, &root, &parent, &kids, &n);
        std::vector<Window> v(kids, kids + n);
        if (kids)
            XFree(kids);
        return v;
    }

private:
    Display* d_;
    Window w_;
    int docked_ = 0;
};

std::vector<std::pair<UINT, LPARAM>> g_trayMessages;
LRESULT CALLBACK TrayOwner(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_APP + 1) {
        g_trayMessages.push_back({(UINT)wp, lp});
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

void SendButton(Display* d, Window w, int type, Time t) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow(d);
    e.xbutton.button = 1;
    e.xbutton.time = t;
    e.xbutton.x = e.xbutton.y = 5;
    e.xbutton.x_root = 15;
    e.xbutton.y_root = 580;
    e.xbutton.same_screen = True;
    XSendEvent(d, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
}

TEST(Desktop, NotificationIconInTheTray) {
    VirtualServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    int r = marvane_test::RunInChild([&] {
        UseDisplay(server);
        HWND owner = marvane_test::PopupWindow("MvTrayOwner", TrayOwner);
        Display* d = XOpenDisplay(server.display().c_str());
        if (!owner || !d)
            return 2;
        // an icon added before any tray runs waits for one
        NOTIFYICONDATAA nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = owner;
        nid.uID = 7;
        nid.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
        nid.uCallbackMessage = WM_APP + 1;
        nid.hIcon = xtest::SquareIcon(RGB(0, 0, 255));
        std::strcpy(nid.szTip, "Marvane is watching");
        if (!Shell_NotifyIconA(NIM_ADD, &nid))
            return 3;
        Tray tray(d);
        if (!PumpUntil([&] { return tray.Serve() == 1 && tray.Icons().size() == 1; }))
            return 4;
        Window icon = tray.Icons()[0];
        if (LongProperty(d, icon, "_XEMBED_INFO").size() != 2)
            return 5;
        // drawn: the blue square inside the icon's window
        bool blue = PumpUntil([&] {
            XImage* img = XGetImage(d, icon, 12, 12, 1, 1, AllPlanes, ZPixmap);
            if (!img)
                return false;
            unsigned long px = XGetPixel(img, 0, 0);
            XDestroyImage(img);
            return (px & 0xFFFFFF) == 0x0000FF;
        });
        if (!blue)
            return 6;
        // the tip shows when the pointer comes in
        XEvent e{};
        e.xcrossing.type = EnterNotify;
        e.xcrossing.window = icon;
        e.xcrossing.x_root = 15;
        e.xcrossing.y_root = 580;
        XSendEvent(d, icon, False, EnterWindowMask, &e);
        XFlush(d);
        Atom tooltip = XInternAtom(d, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
        Window tip = 0;
        bool shown = PumpUntil([&] {
            Window root, parent, *kids = nullptr;
            unsigned n = 0;
            XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n);
            for (unsigned i = 0; i < n; i++) {
                std::vector<long> t = LongProperty(d, kids[i], "_NET_WM_WINDOW_TYPE");
                XWindowAttributes a;
                if (t.size() == 1 && (Atom)t[0] == tooltip &&
                    XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable)
                    tip = kids[i];
            }
            if (kids)
                XFree(kids);
            return tip != 0;
        });
        if (!shown)
            return 7;
        xtest::SaveScreen(d, std::string(MARVANE_BINARY_DIR) + "/desktop_tray.png");
        // clicks come back as the callback message; two quick ones make a double click
        SendButton(d, icon, ButtonPress, 1000);
        SendButton(d, icon, ButtonRelease, 1050);
        SendButton(d, icon, ButtonPress, 1200);
        XFlush(d);
        if (!PumpUntil([] { return g_trayMessages.size() >= 3; }))
            return 8;
        const LPARAM want[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
        for (int i = 0; i < 3; i++)
            if (g_trayMessages[i].first != 7 || g_trayMessages[i].second != want[i])
                return 9;
        // a changed tip is shown the next time; removal takes the icon out of the tray
        std::strcpy(nid.szTip, "Changed");
        nid.uFlags = NIF_TIP;
        if (!Shell_NotifyIconA(NIM_MODIFY, &nid))
            return 10;
        if (!Shell_NotifyIconA(NIM_DELETE, &nid))
            return 11;
        if (!PumpUntil([&] { return tray.Icons().empty(); }))
            return 12;
        XCloseDisplay(d);
        return 0;
    });
    EXPECT_EQ(r, 0);
}

} // namespace
