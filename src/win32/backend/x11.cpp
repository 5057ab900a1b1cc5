// The X11 display: each shown top-level window is an X window that shows the window's surface;
// mouse and keyboard events come back through the injection calls of the window system.
#include "backend.h"

#include "win32/user.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace marvane::backend {

namespace {

UINT VirtualKey(KeySym k) {
    if (k >= XK_a && k <= XK_z)
        return (UINT)('A' + (k - XK_a));
    if (k >= XK_A && k <= XK_Z)
        return (UINT)('A' + (k - XK_A));
    if (k >= XK_0 && k <= XK_9)
        return (UINT)('0' + (k - XK_0));
    if (k >= XK_F1 && k <= XK_F12)
        return (UINT)(VK_F1 + (k - XK_F1));
    if (k >= XK_KP_0 && k <= XK_KP_9)
        return (UINT)(VK_NUMPAD0 + (k - XK_KP_0));
    switch (k) {
    case XK_BackSpace:
        return VK_BACK;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return VK_TAB;
    case XK_Return:
    case XK_KP_Enter:
        return VK_RETURN;
    case XK_Escape:
        return VK_ESCAPE;
    case XK_space:
        return VK_SPACE;
    case XK_Shift_L:
        return VK_LSHIFT;
    case XK_Shift_R:
        return VK_RSHIFT;
    case XK_Control_L:
        return VK_LCONTROL;
    case XK_Control_R:
        return VK_RCONTROL;
    case XK_Alt_L:
        return VK_LMENU;
    case XK_Alt_R:
        return VK_RMENU;
    case XK_Caps_Lock:
        return VK_CAPITAL;
    case XK_Left:
        return VK_LEFT;
    case XK_Right:
        return VK_RIGHT;
    case XK_Up:
        return VK_UP;
    case XK_Down:
        return VK_DOWN;
    case XK_Prior:
        return VK_PRIOR;
    case XK_Next:
        return VK_NEXT;
    case XK_Home:
        return VK_HOME;
    case XK_End:
        return VK_END;
    case XK_Insert:
        return VK_INSERT;
    case XK_Delete:
        return VK_DELETE;
    case XK_comma:
        return VK_OEM_COMMA;
    case XK_period:
        return VK_OEM_PERIOD;
    case XK_minus:
        return VK_OEM_MINUS;
    case XK_equal:
        return VK_OEM_PLUS;
    case XK_semicolon:
        return VK_OEM_1;
    case XK_slash:
        return VK_OEM_2;
    case XK_grave:
        return VK_OEM_3;
    case XK_bracketleft:
        return VK_OEM_4;
    case XK_backslash:
        return VK_OEM_5;
    case XK_bracketright:
        return VK_OEM_6;
    case XK_apostrophe:
        return VK_OEM_7;
    default:
        return 0;
    }
}

class X11 final : public Backend {
public:
    explicit X11(Display* d) : d_(d) {
        deleteAtom_ = XInternAtom(d_, "WM_DELETE_WINDOW", False);
        thread_ = std::thread([this] { Events(); });
        thread_.detach(); // the display lives as long as the process
    }
    const char* Name() const override { return "x11"; }

    void TopCreated(HWND) override {}

    void TopDestroyed(HWND h) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = windows_.find(h);
        if (it == windows_.end())
            return;
        XDestroyWindow(d_, it->second.w);
        byX_.erase(it->second.w);
        windows_.erase(it);
        XFlush(d_);
    }

    void TopChanged(HWND h, const RECT& r, bool visible) override {
        std::lock_guard<std::mutex> g(m_);
        int w = std::max(1, (int)(r.right - r.left)), hgt = std::max(1, (int)(r.bottom - r.top));
        auto it = windows_.find(h);
        if (it == windows_.end()) {
            if (!visible)
                return;
            XSetWindowAttributes a{};
            a.background_pixel = 0;
            a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                           KeyPressMask | KeyReleaseMask | StructureNotifyMask;
            Window xw =
                XCreateWindow(d_, DefaultRootWindow(d_), r.left, r.top, w, hgt, 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
            XSetWMProtocols(d_, xw, &deleteAtom_, 1);
            XSizeHints hints{};
            hints.flags = PPosition | USPosition;
            hints.x = r.left;
            hints.y = r.top;
            XSetWMNormalHints(d_, xw, &hints);
            it = windows_.emplace(h, Entry{xw, r, false}).first;
            byX_[xw] = h;
        }
        Entry& e = it->second;
        e.rect = r;
        XMoveResizeWindow(d_, e.w, r.left, r.top, w, hgt);
        if (visible && !e.mapped)
            XMapWindow(d_, e.w);
        else if (!visible && e.mapped)
            XUnmapWindow(d_, e.w);
        e.mapped = visible;
        XFlush(d_);
    }

    void Present(HWND h, const uint32_t* pixels, int width, int height,
                 const RECT& dirty) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = windows_.find(h);
        if (it == windows_.end() || !it->second.mapped)
            return;
        int screen = DefaultScreen(d_);
        Visual* v = DefaultVisual(d_, screen);
        int depth = DefaultDepth(d_, screen);
        if (depth < 24)
            return;
        XImage* img = XCreateImage(d_, v, depth, ZPixmap, 0,
                                   reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), width,
                                   height, 32, width * 4);
        if (!img)
            return;
        int x = std::max(0, (int)dirty.left), y = std::max(0, (int)dirty.top);
        int w = std::min(width, (int)dirty.right) - x, hh = std::min(height, (int)dirty.bottom) - y;
        if (w > 0 && hh > 0)
            XPutImage(d_, it->second.w, DefaultGC(d_, screen), img, x, y, x, y, w, hh);
        img->data = nullptr; // the pixels stay the window system's
        XDestroyImage(img);
        XFlush(d_);
    }

private:
    struct Entry {
        Window w;
        RECT rect;
        bool mapped;
    };

    void Events() {
        int fd = ConnectionNumber(d_);
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 50);
            std::vector<XEvent> events;
            {
                std::lock_guard<std::mutex> g(m_);
                while (XPending(d_)) {
                    XEvent e;
                    XNextEvent(d_, &e);
                    events.push_back(e);
                }
            }
            for (XEvent& e : events)
                Handle(e);
        }
    }

    bool Lookup(Window w, HWND* h, RECT* r) {
        std::lock_guard<std::mutex> g(m_);
        auto it = byX_.find(w);
        if (it == byX_.end())
            return false;
        *h = it->second;
        *r = windows_[it->second].rect;
        return true;
    }

    void Handle(XEvent& e) {
        HWND h;
        RECT r;
        if (!Lookup(e.xany.window, &h, &r))
            return;
        switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0)
                RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
            break;
        case MotionNotify:
            MarvaneInjectMouseMove(r.left + e.xmotion.x, r.top + e.xmotion.y);
            break;
        case ButtonPress:
        case ButtonRelease: {
            int b = e.xbutton.button == 1   ? MARVANE_BUTTON_LEFT
                    : e.xbutton.button == 3 ? MARVANE_BUTTON_RIGHT
                    : e.xbutton.button == 2 ? MARVANE_BUTTON_MIDDLE
                                            : -1;
            if (b < 0)
                break;
            MarvaneInjectMouseMove(r.left + e.xbutton.x, r.top + e.xbutton.y);
            MarvaneInjectMouseButton(b, e.type == ButtonPress);
            break;
        }
        case KeyPress:
        case KeyRelease: {
            KeySym k = XLookupKeysym(&e.xkey, 0);
            if (UINT vk = VirtualKey(k))
                MarvaneInjectKey(vk, e.type == KeyPress);
            break;
        }
        case ClientMessage:
            if ((Atom)e.xclient.data.l[0] == deleteAtom_)
                PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        default:
            break;
        }
    }

    Display* d_;
    Atom deleteAtom_;
    std::mutex m_;
    std::unordered_map<HWND, Entry> windows_;
    std::unordered_map<Window, HWND> byX_;
    std::thread thread_;
};

} // namespace

// Opens the X display when the application asks for it (MARVANE_DISPLAY=x11) and one is
// reachable; null otherwise.
Backend* OpenX11() {
    const char* want = std::getenv("MARVANE_DISPLAY");
    if (!want || std::strcmp(want, "x11") != 0)
        return nullptr;
    XInitThreads();
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return nullptr;
    return new X11(d);
}

} // namespace marvane::backend
