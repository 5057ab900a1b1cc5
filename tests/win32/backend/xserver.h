#pragma once
// A virtual X server (Xvfb) for a test's life, optionally with a window manager, and helpers to
// read it back with Xlib.
#include "win32/windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace xtest {

class VirtualServer {
public:
    explicit VirtualServer(const char* size = "800x600x24", bool manager = false) {
        // The server picks a free display itself and writes its number to the pipe.
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size, "-nolisten",
                   "tcp", (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (pid > 0 && !number.empty()) {
            m_pid = pid;
            m_display = ":" + number;
        } else if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (manager && m_pid > 0)
            StartManager();
    }
    ~VirtualServer() {
        for (pid_t p : {m_wm, m_pid})
            if (p > 0) {
                kill(p, SIGTERM);
                waitpid(p, nullptr, 0);
            }
    }
    const std::string& display() const { return m_display; }
    bool managed() const { return m_wm > 0; }

private:
    // A small window manager; ready once it announces itself on the root window.
    void StartManager() {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", m_display.c_str(), 1);
            setenv("HOME", "/tmp", 1);
            int null = open("/dev/null", 1);
            dup2(null, 1);
            dup2(null, 2);
            execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
            _exit(127);
        }
        Display* d = XOpenDisplay(m_display.c_str());
        if (!d) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            return;
        }
        Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; i < 800; i++) {
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            bool up = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW,
                                         &type, &format, &n, &after, &data) == Success &&
                      data && n == 1;
            if (data)
                XFree(data);
            if (up)
                break;
            usleep(25000);
        }
        // Ready when it manages a probe window.
        Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        Atom wmState = XInternAtom(d, "WM_STATE", False);
        for (int i = 0; i < 800 && m_wm <= 0; i++) {
            XMapWindow(d, probe);
            XFlush(d);
            usleep(25000);
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, probe, wmState, 0, 2, False, AnyPropertyType, &type, &format,
                                   &n, &after, &data) == Success &&
                data && n > 0)
                m_wm = pid;
            if (data)
                XFree(data);
        }
        XDestroyWindow(d, probe);
        XCloseDisplay(d);
        if (m_wm <= 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    pid_t m_pid = -1, m_wm = -1;
    std::string m_display;
};

// Pumps the window system until cond holds or about twenty seconds pass (the server and its manager answer in their own time).
template <class F> bool PumpUntil(F cond) {
    for (int i = 0; i < 2000; i++) {
        MarvanePumpMessages();
        if (cond())
            return true;
        usleep(10000);
    }
    return false;
}

// A window property as bytes (any format, items of 8, 16 or 32 bits as stored by Xlib).
inline std::vector<unsigned char> Property(Display* d, Window w, const char* name, Atom* type,
                                           int* format, unsigned long* items) {
    std::vector<unsigned char> out;
    unsigned long after;
    unsigned char* data = nullptr;
    *items = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 20, False, AnyPropertyType,
                           type, format, items, &after, &data) == Success &&
        data) {
        size_t unit = *format == 32 ? sizeof(long) : *format / 8;
        out.assign(data, data + unit * *items);
    }
    if (data)
        XFree(data);
    return out;
}

inline std::string StringProperty(Display* d, Window w, const char* name) {
    Atom type;
    int format;
    unsigned long n;
    std::vector<unsigned char> v = Property(d, w, name, &type, &format, &n);
    return std::string(v.begin(), v.end());
}

inline std::vector<long> LongProperty(Display* d, Window w, const char* name) {
    Atom type;
    int format;
    unsigned long n;
    std::vector<unsigned char> v = Property(d, w, name, &type, &format, &n);
    std::vector<long> out;
    if (format == 32)
        out.assign(reinterpret_cast<long*>(v.data()), reinterpret_cast<long*>(v.data()) + n);
    return out;
}

// The client window (ours) with the given _NET_WM_NAME anywhere under the root, or 0.
inline Window FindNamed(Display* d, Window top, const std::string& name) {
    if (StringProperty(d, top, "_NET_WM_NAME") == name)
        return top;
    Window root, parent, *kids = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, top, &root, &parent, &kids, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; i++)
        found = FindNamed(d, kids[i], name);
    if (kids)
        XFree(kids);
    return found;
}

// A 32 by 32 icon of one colour with a transparent border of 4 pixels.
inline HICON SquareIcon(COLORREF colour) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP color = CreateBitmap(32, 32, 1, 32, nullptr);
    HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, color);
    RECT all{0, 0, 32, 32}, inner{4, 4, 28, 28};
    FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &inner, b);
    DeleteObject(b);
    SelectObject(dc, mask);
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    FillRect(dc, &inner, (HBRUSH)GetStockObject(BLACK_BRUSH));
    SelectObject(dc, old);
    DeleteDC(dc);
    ICONINFO ii{};
    ii.fIcon = TRUE;
    ii.hbmColor = color;
    ii.hbmMask = mask;
    HICON icon = CreateIconIndirect(&ii);
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

// The root window's picture saved as a PNG through the library's bitmaps.
inline bool SaveScreen(Display* d, const std::string& path) {
    XWindowAttributes a;
    XGetWindowAttributes(d, DefaultRootWindow(d), &a);
    XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img)
        return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = a.width;
    bi.bmiHeader.biHeight = -a.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bm && bits)
        for (int y = 0; y < a.height; y++)
            for (int x = 0; x < a.width; x++)
                static_cast<uint32_t*>(bits)[y * a.width + x] =
                    (uint32_t)XGetPixel(img, x, y) & 0xFFFFFF;
    XDestroyImage(img);
    bool ok = bm && MarvaneSaveBitmapAsPngA(bm, path.c_str());
    if (bm)
        DeleteObject(bm);
    return ok;
}

} // namespace xtest
