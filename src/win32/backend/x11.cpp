// The X11 display: each shown top-level window is an X window that shows the window's surface;
// mouse and keyboard events come back through the injection calls of the window system.
#include "backend.h"

#include "../kernel/power.h"
#include "../user/user_internal.h"
#include "win32/gdi.h"
#include "win32/user.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#ifdef MARVANE_HAVE_XRANDR
#include <X11/extensions/Xrandr.h>
#endif

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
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

// The icon of a window as _NET_WM_ICON wants it: width, height, then ARGB pixels, for each size.
// Drawn twice, over black and over white, so that any icon kind gives its coverage.
void AppendIcon(HICON icon, int size, std::vector<unsigned long>* out) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = size;
    bi.bmiHeader.biHeight = -size;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return;
    void* bits[2] = {};
    HBITMAP bm[2] = {CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits[0], nullptr, 0),
                     CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits[1], nullptr, 0)};
    if (bm[0] && bm[1] && bits[0] && bits[1]) {
        for (int i = 0; i < 2; i++) {
            HGDIOBJ old = SelectObject(dc, bm[i]);
            RECT r{0, 0, size, size};
            HBRUSH b = CreateSolidBrush(i ? RGB(255, 255, 255) : RGB(0, 0, 0));
            FillRect(dc, &r, b);
            DeleteObject(b);
            DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
            SelectObject(dc, old);
        }
        GdiFlush();
        auto* black = static_cast<const uint32_t*>(bits[0]);
        auto* white = static_cast<const uint32_t*>(bits[1]);
        out->push_back((unsigned long)size);
        out->push_back((unsigned long)size);
        for (int i = 0; i < size * size; i++) {
            // white - black = (255 - a) per channel; black = colour * a
            int a = 255 - (int)(((white[i] >> 8) & 0xFF) - ((black[i] >> 8) & 0xFF));
            a = std::clamp(a, 0, 255);
            uint32_t c = black[i] & 0xFFFFFF;
            if (a > 0 && a < 255) {
                auto un = [&](int sh) {
                    return (uint32_t)std::min(255, (int)((c >> sh) & 0xFF) * 255 / a) << sh;
                };
                c = un(16) | un(8) | un(0);
            }
            out->push_back((unsigned long)(((uint32_t)a << 24) | (a ? c : 0)));
        }
    }
    for (HBITMAP b : bm)
        if (b)
            DeleteObject(b);
    DeleteDC(dc);
}

// What the X side needs to know of a top-level window, read under the window system's lock.
struct TopInfo {
    DWORD style = 0, exStyle = 0;
    HWND owner = nullptr;
    std::string title;
    HICON icon = nullptr, iconSm = nullptr;
    bool dialogClass = false;
    bool urgent = false;
    int opacity = -1; // the layered window's constant alpha (0-255), -1 when it has none
};

bool ReadTop(HWND h, TopInfo* t) {
    user::Lock l(user::TreeLock());
    user::Wnd* w = user::Find(h);
    if (!w)
        return false;
    t->style = w->style;
    t->exStyle = w->exStyle;
    t->title = w->text;
    if (w->owner)
        if (user::Wnd* o = user::Find(w->owner))
            t->owner = user::Root(o)->h;
    t->urgent = w->urgent;
    if (w->exStyle & WS_EX_LAYERED) {
        if (w->layerSet && (w->layerFlags & LWA_ALPHA))
            t->opacity = w->layerAlpha;
        else if (!w->layerSet && !w->layerPixels.empty() && (w->layerUpdateFlags & ULW_ALPHA))
            t->opacity = w->layerUpdateAlpha;
        else if (!w->layerSet && w->layerPixels.empty())
            t->opacity = 0; // nothing shows until the window is given its layering
    }
    auto big = w->props.find("MarvaneIconBig");
    auto small = w->props.find("MarvaneIconSmall");
    t->icon = big != w->props.end() ? (HICON)big->second : nullptr;
    t->iconSm = small != w->props.end() ? (HICON)small->second : nullptr;
    if (w->cls) {
        if (!t->icon)
            t->icon = w->cls->icon;
        if (!t->iconSm)
            t->iconSm = w->cls->iconSm;
        t->dialogClass = w->cls->name == "#32770" || w->cls->name == "MarvaneMessageBox";
    }
    return true;
}

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0; // a window that went away meanwhile, a focus request that came too late
}

std::string ProgramName() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "marvane";
    buf[n] = 0;
    const char* slash = std::strrchr(buf, '/');
    return slash ? slash + 1 : buf;
}

class X11 final : public Backend, public kernel::WakeListener {
public:
    explicit X11(Display* d) : d_(d) {
        XSetErrorHandler(IgnoreErrors);
        const char* names[] = {"WM_PROTOCOLS",
                               "WM_DELETE_WINDOW",
                               "WM_TAKE_FOCUS",
                               "_NET_WM_NAME",
                               "_NET_WM_ICON_NAME",
                               "UTF8_STRING",
                               "_NET_WM_ICON",
                               "_NET_WM_WINDOW_TYPE",
                               "_NET_WM_WINDOW_TYPE_NORMAL",
                               "_NET_WM_WINDOW_TYPE_DIALOG",
                               "_NET_WM_STATE",
                               "_NET_WM_STATE_MAXIMIZED_VERT",
                               "_NET_WM_STATE_MAXIMIZED_HORZ",
                               "_NET_WM_STATE_MODAL",
                               "WM_STATE",
                               "_NET_WORKAREA",
                               "_NET_CURRENT_DESKTOP",
                               "_NET_ACTIVE_WINDOW",
                               "_NET_WM_PID",
                               "CLIPBOARD",
                               "TARGETS",
                               "image/png",
                               "MARVANE_CLIP",
                               "TEXT",
                               "_NET_SUPPORTING_WM_CHECK",
                               "_MOTIF_WM_HINTS",
                               "MANAGER",
                               "_NET_SYSTEM_TRAY_OPCODE",
                               "_XEMBED_INFO",
                               "_NET_WM_WINDOW_TYPE_TOOLTIP",
                               "_NET_WM_WINDOW_OPACITY"};
        static_assert(sizeof names / sizeof *names == kAtoms);
        XInternAtoms(d_, const_cast<char**>(names), kAtoms, False, atoms_);
        root_ = DefaultRootWindow(d_);
        XSelectInput(d_, root_, PropertyChangeMask | StructureNotifyMask);
#ifdef MARVANE_HAVE_XRANDR
        int err;
        randr_ = XRRQueryExtension(d_, &randrEvent_, &err);
        if (randr_)
            XRRSelectInput(d_, root_, RRScreenChangeNotifyMask);
#endif
        XSetWindowAttributes a{};
        a.event_mask = PropertyChangeMask;
        helper_ = XCreateWindow(d_, root_, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                CWEventMask, &a);
        program_ = ProgramName();
        trayAtom_ = XInternAtom(
            d_, ("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d_))).c_str(), False);
        XFlush(d_);
        thread_ = std::thread([this] { Events(); });
        thread_.detach(); // the display lives as long as the process
        kernel::SetWakeListener(this);
    }
    const char* Name() const override {
        return "x11";
    }

    void TopCreated(HWND) override {}

    void TopDestroyed(HWND h) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = windows_.find(h);
        if (it == windows_.end())
            return;
        XDestroyWindow(d_, it->second.w);
        byX_.erase(it->second.w);
        windows_.erase(it);
        if (active_ == h)
            active_ = nullptr;
        XFlush(d_);
    }

    void TopChanged(HWND h, const RECT& r, bool visible) override {
        TopInfo info;
        if (!ReadTop(h, &info))
            return;
        std::vector<unsigned long> icon;
        bool fresh;
        {
            std::lock_guard<std::mutex> g(m_);
            fresh = windows_.count(h) == 0 && visible;
        }
        if (fresh) // drawn without the lock: drawing has locks of its own
            icon = IconData(info);
        std::lock_guard<std::mutex> g(m_);
        int w = std::max(1, (int)(r.right - r.left)), hgt = std::max(1, (int)(r.bottom - r.top));
        auto it = windows_.find(h);
        bool created = false;
        if (it == windows_.end()) {
            if (!visible)
                return;
            it = windows_.emplace(h, Entry{}).first;
            Create(h, it->second, r, info, icon);
            created = true;
        }
        Entry& e = it->second;
        bool moved = !EqualRect(&e.rect, &r);
        e.rect = r;
        if (moved && !created)
            XMoveResizeWindow(d_, e.w, r.left, r.top, w, hgt);
        if (moved || created)
            SizeHints(e, info);
        bool minimized = (info.style & WS_MINIMIZE) != 0;
        bool maximized = (info.style & WS_MAXIMIZE) != 0;
        if (visible && !e.mapped) {
            XMapWindow(d_, e.w);
        } else if (!visible && e.mapped) {
            XWithdrawWindow(d_, e.w, DefaultScreen(d_));
        }
        e.mapped = visible;
        if (visible && minimized != e.iconic) {
            e.iconic = minimized;
            e.pendingIconic = minimized;
            e.askedAgain = false;
            if (minimized)
                XIconifyWindow(d_, e.w, DefaultScreen(d_));
            else
                XMapRaised(d_, e.w);
        }
        if (visible && maximized != e.maximized) {
            e.maximized = maximized;
            e.pendingMaximized = maximized;
            StateMessage(e.w, maximized ? 1 : 0, At(MaxVert), At(MaxHorz));
        }
        XFlush(d_);
    }

    // Passes a top-level window's state and its X window to change, when it has one.
    template <class Change> void ChangeTop(HWND h, Change change) {
        TopInfo info;
        if (!ReadTop(h, &info))
            return;
        std::lock_guard<std::mutex> g(m_);
        auto it = windows_.find(h);
        if (it == windows_.end())
            return;
        change(it->second.w, info);
        XFlush(d_);
    }

    void TopTextChanged(HWND h) override {
        ChangeTop(h, [this](Window w, const TopInfo& info) { SetTitle(w, info.title); });
    }

    void TopIconChanged(HWND h) override {
        TopInfo info;
        if (!ReadTop(h, &info))
            return;
        std::vector<unsigned long> icon = IconData(info);
        std::lock_guard<std::mutex> g(m_);
        auto it = windows_.find(h);
        if (it == windows_.end())
            return;
        SetIcon(it->second.w, icon);
        XFlush(d_);
    }

    void TopActivated(HWND h) override {
        std::lock_guard<std::mutex> g(m_);
        active_ = h;
        focusSerial_ = NextRequest(d_); // older focus events are stale from now on
        auto it = windows_.find(h);
        if (it == windows_.end() || !it->second.viewable)
            return; // focused when it appears
        Focus(it->second.w, CurrentTime);
        XFlush(d_);
    }

    void TopUrgencyChanged(HWND h, bool urgent) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = windows_.find(h);
        if (it == windows_.end())
            return; // set when it appears
        Urgency(it->second.w, urgent);
        XFlush(d_);
    }

    bool TopUrgent(HWND h) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = windows_.find(h);
        if (it == windows_.end())
            return false;
        XWMHints* wm = XGetWMHints(d_, it->second.w);
        bool urgent = wm && (wm->flags & XUrgencyHint);
        if (wm)
            XFree(wm);
        return urgent;
    }

    void TopLayeringChanged(HWND h) override {
        ChangeTop(h, [this](Window w, const TopInfo& info) { Opacity(w, info.opacity); });
    }

    std::vector<Monitor> Monitors() override {
        std::lock_guard<std::mutex> g(m_);
        if (monitors_.empty())
            monitors_ = ReadMonitors();
        return monitors_;
    }

    void NotifyIconChanged(DWORD message, const NOTIFYICONDATAA& d) override {
        // Pictures made here, outside the lock: the icon at 32 pixels, the tip as shown.
        std::vector<unsigned long> argb;
        if (message != NIM_DELETE && (d.uFlags & NIF_ICON) && d.hIcon)
            AppendIcon(d.hIcon, 32, &argb);
        std::vector<uint32_t> tip;
        int tw = 0, th = 0;
        if (message != NIM_DELETE && d.szTip[0])
            RenderTip(d.szTip, &tip, &tw, &th);
        std::lock_guard<std::mutex> g(m_);
        auto key = std::make_pair(d.hWnd, d.uID);
        auto it = tray_.find(key);
        if (message == NIM_DELETE || (d.dwState & NIS_HIDDEN) || argb.empty()) {
            if (it != tray_.end()) {
                HideTip();
                trayByX_.erase(it->second.w);
                XDestroyWindow(d_, it->second.w);
                tray_.erase(it);
                XFlush(d_);
            }
            return;
        }
        if (it == tray_.end()) {
            TrayIcon t;
            XSetWindowAttributes a{};
            a.background_pixmap = ParentRelative;
            a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                           EnterWindowMask | LeaveWindowMask | StructureNotifyMask;
            t.w = XCreateWindow(d_, root_, 0, 0, 24, 24, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWBackPixmap | CWEventMask, &a);
            long info[2] = {0, 1}; // XEmbed version 0, mapped
            XChangeProperty(d_, t.w, At(XembedInfo), At(XembedInfo), 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(info), 2);
            XClassHint ch{const_cast<char*>(program_.c_str()), const_cast<char*>("Tray")};
            XSetClassHint(d_, t.w, &ch);
            it = tray_.emplace(key, std::move(t)).first;
            trayByX_[it->second.w] = key;
        }
        TrayIcon& t = it->second;
        t.argb = std::move(argb);
        t.tip = std::move(tip);
        t.tipW = tw;
        t.tipH = th;
        if (!t.docked)
            Dock(t);
        else
            DrawTray(t);
        XFlush(d_);
    }

    void ClipboardClaimed() override {
        std::lock_guard<std::mutex> g(m_);
        XSetSelectionOwner(d_, At(Clipboard), helper_, CurrentTime);
        XFlush(d_);
    }

    // While a thread keeps the display awake the server's screen saver is off; its settings come
    // back when no thread does. The system's own sleep is no matter of the display.
    void WakeNeeded(bool display, bool) override {
        std::lock_guard<std::mutex> g(m_);
        if (display == saverHeld_)
            return;
        if (display) {
            XGetScreenSaver(d_, &saver_.timeout, &saver_.interval, &saver_.blanking,
                            &saver_.exposures);
            XSetScreenSaver(d_, 0, saver_.interval, saver_.blanking, saver_.exposures);
            XResetScreenSaver(d_);
        } else {
            XSetScreenSaver(d_, saver_.timeout, saver_.interval, saver_.blanking, saver_.exposures);
        }
        saverHeld_ = display;
        XSync(d_, False);
    }

    void WakeNudged(bool display) override {
        if (!display)
            return;
        std::lock_guard<std::mutex> g(m_);
        XResetScreenSaver(d_);
        XFlush(d_);
    }

    bool ClipboardFetch(ClipKind kind, std::string* out) override {
        std::unique_lock<std::mutex> g(m_);
        Window owner = XGetSelectionOwner(d_, At(Clipboard));
        if (owner == None || owner == helper_)
            return false;
        fetch_ = Fetch{};
        fetch_.pending = true;
        fetch_.serial = ++fetchSerial_;
        Atom target = kind == ClipKind::Text ? At(Utf8) : At(Png);
        XDeleteProperty(d_, helper_, At(ClipProp));
        XConvertSelection(d_, At(Clipboard), target, At(ClipProp), helper_, CurrentTime);
        XFlush(d_);
        unsigned serial = fetch_.serial;
        bool done = fetchCv_.wait_for(g, std::chrono::seconds(2),
                                      [&] { return !fetch_.pending || fetch_.serial != serial; });
        if (!done || fetch_.serial != serial || !fetch_.ok)
            return false;
        *out = std::move(fetch_.data);
        return true;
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
    enum AtomId {
        Protocols,
        DeleteWindow,
        TakeFocus,
        NetName,
        NetIconName,
        Utf8,
        NetIcon,
        WinType,
        TypeNormal,
        TypeDialog,
        NetState,
        MaxVert,
        MaxHorz,
        StateModal,
        WmState,
        WorkArea,
        CurrentDesktop,
        ActiveWindow,
        NetPid,
        Clipboard,
        Targets,
        Png,
        ClipProp,
        Text,
        WmCheck,
        MotifHints,
        Manager,
        TrayOpcode,
        XembedInfo,
        TypeTooltip,
        NetOpacity,
        kAtoms
    };
    Atom At(AtomId a) const {
        return atoms_[a];
    }

    struct Entry {
        Window w = 0;
        RECT rect{};
        bool mapped = false;   // asked to be shown
        bool viewable = false; // shown by the server
        bool iconic = false;
        bool maximized = false;
        bool sizable = true;
        // States asked of the manager and not yet confirmed: what it reports meanwhile is older.
        int pendingIconic = -1;
        int pendingMaximized = -1;
        bool askedAgain = false; // the pending minimise or restore was asked a second time
    };

    struct TrayIcon {
        Window w = 0;
        bool docked = false;
        int width = 24, height = 24;
        std::vector<unsigned long> argb; // 32 by 32
        std::vector<uint32_t> tip;       // the tool tip's picture
        int tipW = 0, tipH = 0;
        Time lastDown = 0;
        unsigned lastButton = 0;
    };

    struct Fetch {
        bool pending = false;
        bool ok = false;
        unsigned serial = 0;
        std::string data;
    };

    // The tray's manager asked to embed the icon's window. Held: m_.
    void Dock(TrayIcon& t) {
        Window manager = XGetSelectionOwner(d_, trayAtom_);
        if (manager == None)
            return; // no tray yet: docked when one announces itself
        if (manager != trayOwner_) {
            trayOwner_ = manager;
            XSelectInput(d_, manager, StructureNotifyMask);
        }
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = manager;
        ev.xclient.message_type = At(TrayOpcode);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = CurrentTime;
        ev.xclient.data.l[1] = 0; // SYSTEM_TRAY_REQUEST_DOCK
        ev.xclient.data.l[2] = (long)t.w;
        XSendEvent(d_, manager, False, NoEventMask, &ev);
        t.docked = true;
    }

    // The icon scaled to the window, its transparent pixels left to the tray. Held: m_.
    void DrawTray(TrayIcon& t) {
        if (t.argb.size() < 2 + 32 * 32)
            return;
        int w = std::max(1, t.width), h = std::max(1, t.height);
        int size = std::min(w, h);
        int ox = (w - size) / 2, oy = (h - size) / 2;
        std::vector<uint32_t> px((size_t)w * h, 0);
        std::vector<unsigned char> mask((size_t)((w + 7) / 8) * h, 0);
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) {
                uint32_t c = (uint32_t)t.argb[2 + (y * 32 / size) * 32 + x * 32 / size];
                if ((c >> 24) < 128)
                    continue;
                int X = ox + x, Y = oy + y;
                px[(size_t)Y * w + X] = c & 0xFFFFFF;
                mask[(size_t)Y * ((w + 7) / 8) + X / 8] |= (unsigned char)(1 << (X % 8));
            }
        XClearWindow(d_, t.w);
        Pixmap clip = XCreateBitmapFromData(d_, t.w, reinterpret_cast<char*>(mask.data()), w, h);
        GC gc = XCreateGC(d_, t.w, 0, nullptr);
        XSetClipMask(d_, gc, clip);
        PutPixels(t.w, gc, px.data(), w, h);
        XFreeGC(d_, gc);
        XFreePixmap(d_, clip);
    }

    void PutPixels(Drawable dst, GC gc, uint32_t* px, int w, int h) {
        int screen = DefaultScreen(d_);
        if (DefaultDepth(d_, screen) < 24)
            return;
        XImage* img = XCreateImage(d_, DefaultVisual(d_, screen), DefaultDepth(d_, screen), ZPixmap,
                                   0, reinterpret_cast<char*>(px), w, h, 32, w * 4);
        if (!img)
            return;
        XPutImage(d_, dst, gc, img, 0, 0, 0, 0, w, h);
        img->data = nullptr;
        XDestroyImage(img);
    }

    // The tool tip near the pointer. Held: m_.
    void ShowTip(TrayIcon& t, int x, int y) {
        if (t.tip.empty())
            return;
        int screenW = DisplayWidth(d_, DefaultScreen(d_));
        int screenH = DisplayHeight(d_, DefaultScreen(d_));
        x = std::max(0, std::min(x + 8, screenW - t.tipW));
        y = y + 20 + t.tipH > screenH ? y - 4 - t.tipH : y + 20;
        if (!tipWindow_) {
            XSetWindowAttributes a{};
            a.override_redirect = True;
            a.event_mask = ExposureMask;
            tipWindow_ =
                XCreateWindow(d_, root_, x, y, t.tipW, t.tipH, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
            Atom type = At(TypeTooltip);
            XChangeProperty(d_, tipWindow_, At(WinType), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&type), 1);
        }
        XMoveResizeWindow(d_, tipWindow_, x, y, t.tipW, t.tipH);
        XMapRaised(d_, tipWindow_);
        tipPixels_ = t.tip;
        tipW_ = t.tipW;
        tipH_ = t.tipH;
        PutPixels(tipWindow_, DefaultGC(d_, DefaultScreen(d_)), tipPixels_.data(), tipW_, tipH_);
    }

    void HideTip() {
        if (tipWindow_)
            XUnmapWindow(d_, tipWindow_);
    }

    // The tip's text in the tool tip colours with a black border.
    static void RenderTip(const char* text, std::vector<uint32_t>* out, int* w, int* h) {
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc)
            return;
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        RECT r{0, 0, 400, 0};
        DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
        *w = (int)r.right + 8;
        *h = (int)r.bottom + 4;
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = *w;
        bi.bmiHeader.biHeight = -*h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bm && bits) {
            HGDIOBJ old = SelectObject(dc, bm);
            RECT all{0, 0, *w, *h};
            FillRect(dc, &all, GetSysColorBrush(COLOR_INFOBK));
            FrameRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
            RECT tr{4, 2, *w - 4, *h - 2};
            DrawTextA(dc, text, -1, &tr, DT_NOPREFIX | DT_EXPANDTABS);
            GdiFlush();
            auto* p = static_cast<const uint32_t*>(bits);
            out->assign(p, p + (size_t)*w * *h);
            SelectObject(dc, old);
        }
        if (bm)
            DeleteObject(bm);
        SelectObject(dc, oldFont);
        DeleteDC(dc);
    }

    // Not under m_.
    static std::vector<unsigned long> IconData(const TopInfo& info) {
        std::vector<unsigned long> v;
        if (info.icon)
            AppendIcon(info.icon, 32, &v);
        if (info.iconSm || info.icon)
            AppendIcon(info.iconSm ? info.iconSm : info.icon, 16, &v);
        return v;
    }

    void Create(HWND h, Entry& e, const RECT& r, const TopInfo& info,
                const std::vector<unsigned long>& icon) {
        int w = std::max(1, (int)(r.right - r.left)), hgt = std::max(1, (int)(r.bottom - r.top));
        bool captioned = (info.style & WS_CAPTION) == WS_CAPTION;
        bool popup = (info.style & WS_POPUP) && !captioned && !(info.style & WS_THICKFRAME);
        XSetWindowAttributes a{};
        a.background_pixel = 0;
        a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                       KeyPressMask | KeyReleaseMask | StructureNotifyMask | PropertyChangeMask |
                       FocusChangeMask;
        // Menus, drop-down lists and tool tips belong to their owner: no frame from the manager.
        a.override_redirect = popup && (info.owner || (info.exStyle & WS_EX_TOOLWINDOW));
        Window xw =
            XCreateWindow(d_, root_, r.left, r.top, w, hgt, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWBackPixel | CWEventMask | CWOverrideRedirect, &a);
        e.w = xw;
        e.rect = r;
        byX_[xw] = h;
        Atom protocols[] = {At(DeleteWindow), At(TakeFocus)};
        XSetWMProtocols(d_, xw, protocols, 2);
        XWMHints wm{};
        wm.flags = InputHint | StateHint;
        wm.input = True;
        wm.initial_state = (info.style & WS_MINIMIZE) ? IconicState : NormalState;
        e.iconic = (info.style & WS_MINIMIZE) != 0;
        if (info.urgent)
            wm.flags |= XUrgencyHint;
        XSetWMHints(d_, xw, &wm);
        if (info.opacity >= 0)
            Opacity(xw, info.opacity);
        std::string cls = program_;
        if (!cls.empty())
            cls[0] = (char)std::toupper((unsigned char)cls[0]);
        XClassHint ch{const_cast<char*>(program_.c_str()), const_cast<char*>(cls.c_str())};
        XSetClassHint(d_, xw, &ch);
        long pid = (long)getpid();
        XChangeProperty(d_, xw, At(NetPid), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0) {
            XTextProperty tp{reinterpret_cast<unsigned char*>(host), XA_STRING, 8,
                             std::strlen(host)};
            XSetWMClientMachine(d_, xw, &tp);
        }
        SetTitle(xw, info.title);
        if (!icon.empty())
            SetIcon(xw, icon);
        bool dialog = info.dialogClass || (info.owner && (info.style & WS_POPUP)) ||
                      (info.exStyle & WS_EX_DLGMODALFRAME);
        Atom type = dialog ? At(TypeDialog) : At(TypeNormal);
        XChangeProperty(d_, xw, At(WinType), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&type), 1);
        if (info.owner) {
            auto o = windows_.find(info.owner);
            if (o != windows_.end())
                XSetTransientForHint(d_, xw, o->second.w);
        }
        // The window system draws the frame and caption itself: the manager adds none.
        long motif[5] = {2 /* decorations */, 0, 0, 0, 0};
        XChangeProperty(d_, xw, At(MotifHints), At(MotifHints), 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(motif), 5);
        e.sizable = (info.style & WS_THICKFRAME) != 0;
        if (info.style & WS_MAXIMIZE) {
            Atom st[] = {At(MaxVert), At(MaxHorz)};
            XChangeProperty(d_, xw, At(NetState), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(st), 2);
            e.maximized = true;
        }
    }

    void Urgency(Window xw, bool urgent) {
        XWMHints* old = XGetWMHints(d_, xw);
        XWMHints wm = old ? *old : XWMHints{};
        if (old)
            XFree(old);
        if (urgent)
            wm.flags |= XUrgencyHint;
        else
            wm.flags &= ~XUrgencyHint;
        XSetWMHints(d_, xw, &wm);
    }

    // The compositing manager's opacity: 0xFFFFFFFF is opaque; none for an unlayered window.
    void Opacity(Window xw, int alpha) {
        if (alpha < 0) {
            XDeleteProperty(d_, xw, At(NetOpacity));
            return;
        }
        unsigned long v = (unsigned long)((uint64_t)alpha * 0xFFFFFFFFull / 255);
        XChangeProperty(d_, xw, At(NetOpacity), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&v), 1);
    }

    void SizeHints(Entry& e, const TopInfo& info) {
        XSizeHints hints{};
        hints.flags = PPosition | USPosition | PWinGravity;
        hints.x = e.rect.left;
        hints.y = e.rect.top;
        hints.win_gravity = StaticGravity; // the position is the client's, not the frame's
        if (!(info.style & WS_THICKFRAME)) {
            hints.flags |= PMinSize | PMaxSize;
            hints.min_width = hints.max_width = std::max(1, (int)(e.rect.right - e.rect.left));
            hints.min_height = hints.max_height = std::max(1, (int)(e.rect.bottom - e.rect.top));
        }
        XSetWMNormalHints(d_, e.w, &hints);
    }

    void SetTitle(Window xw, const std::string& title) {
        // WM_NAME: ISO 8859-1 when the title fits, compound text otherwise (UTF-8 failing that).
        std::string latin;
        bool fits = Latin1(title, &latin);
        XTextProperty tp{};
        char* list[] = {const_cast<char*>(title.c_str())};
        bool converted = false;
        if (fits) {
            tp.value = reinterpret_cast<unsigned char*>(latin.data());
            tp.encoding = XA_STRING;
            tp.format = 8;
            tp.nitems = latin.size();
        } else {
            converted =
                Xutf8TextListToTextProperty(d_, list, 1, XCompoundTextStyle, &tp) >= Success;
            if (!converted) {
                tp.value = reinterpret_cast<unsigned char*>(const_cast<char*>(title.data()));
                tp.encoding = At(Utf8);
                tp.format = 8;
                tp.nitems = title.size();
            }
        }
        XSetWMName(d_, xw, &tp);
        XSetWMIconName(d_, xw, &tp);
        if (converted)
            XFree(tp.value);
        for (Atom a : {At(NetName), At(NetIconName)})
            XChangeProperty(d_, xw, a, At(Utf8), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title.data()),
                            (int)title.size());
    }

    void SetIcon(Window xw, const std::vector<unsigned long>& icon) {
        if (icon.empty())
            XDeleteProperty(d_, xw, At(NetIcon));
        else
            XChangeProperty(d_, xw, At(NetIcon), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(icon.data()), (int)icon.size());
    }

    // _NET_WM_STATE request to the window manager: 0 remove, 1 add.
    void StateMessage(Window xw, long action, Atom a, Atom b) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = xw;
        ev.xclient.message_type = At(NetState);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = action;
        ev.xclient.data.l[1] = (long)a;
        ev.xclient.data.l[2] = (long)b;
        ev.xclient.data.l[3] = 1;
        XSendEvent(d_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        // Without a window manager the property is the state.
        if (!ManagerRunning()) {
            if (action)
                XChangeProperty(d_, xw, At(NetState), XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&ev.xclient.data.l[1]), 2);
            else
                XDeleteProperty(d_, xw, At(NetState));
        }
    }

    bool ManagerRunning() {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        bool yes = XGetWindowProperty(d_, root_, At(WmCheck), 0, 1, False, XA_WINDOW, &type,
                                      &format, &n, &after, &data) == Success &&
                   data && n == 1;
        if (data)
            XFree(data);
        return yes;
    }

    void Focus(Window xw, Time t) {
        focusSerial_ = NextRequest(d_);
        XSetInputFocus(d_, xw, RevertToParent, t);
        if (ManagerRunning()) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = xw;
            ev.xclient.message_type = At(ActiveWindow);
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = 1; // an application's request
            ev.xclient.data.l[1] = (long)t;
            XSendEvent(d_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        }
    }

    // Long properties of a window, or empty.
    std::vector<long> LongProperty(Window w, Atom prop, Atom type) {
        std::vector<long> v;
        Atom actual;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d_, w, prop, 0, 4096, False, type, &actual, &format, &n, &after,
                               &data) == Success &&
            data && format == 32)
            v.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
        if (data)
            XFree(data);
        return v;
    }

    std::vector<Monitor> ReadMonitors() {
        std::vector<Monitor> mons;
        int screen = DefaultScreen(d_);
#ifdef MARVANE_HAVE_XRANDR
        if (randr_) {
            int n = 0;
            XRRMonitorInfo* info = XRRGetMonitors(d_, root_, True, &n);
            for (int i = 0; info && i < n; i++) {
                RECT r{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height};
                Monitor m{r, r, info[i].primary != 0};
                if (m.primary)
                    mons.insert(mons.begin(), m);
                else
                    mons.push_back(m);
            }
            if (info)
                XRRFreeMonitors(info);
            if (!mons.empty())
                mons[0].primary = true;
        }
#endif
        if (mons.empty()) {
            RECT r{0, 0, DisplayWidth(d_, screen), DisplayHeight(d_, screen)};
            mons.push_back(Monitor{r, r, true});
        }
        // The manager's work area (of the current desktop) leaves out panels and docks.
        std::vector<long> wa = LongProperty(root_, At(WorkArea), XA_CARDINAL);
        std::vector<long> cur = LongProperty(root_, At(CurrentDesktop), XA_CARDINAL);
        size_t desk = cur.empty() ? 0 : (size_t)cur[0];
        if (wa.size() < (desk + 1) * 4)
            desk = 0;
        if (wa.size() >= (desk + 1) * 4) {
            RECT area{(LONG)wa[desk * 4], (LONG)wa[desk * 4 + 1],
                      (LONG)(wa[desk * 4] + wa[desk * 4 + 2]),
                      (LONG)(wa[desk * 4 + 1] + wa[desk * 4 + 3])};
            for (Monitor& m : mons) {
                RECT w;
                if (IntersectRect(&w, &m.rect, &area))
                    m.work = w;
            }
        }
        return mons;
    }

    void Events() {
        int fd = ConnectionNumber(d_);
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 50);
            std::vector<XEvent> events;
            UINT dbl = GetDoubleClickTime(); // the window system's lock, never taken under m_
            {
                std::lock_guard<std::mutex> g(m_);
                doubleClick_ = dbl;
                while (XPending(d_)) {
                    XEvent e;
                    XNextEvent(d_, &e);
                    if (!Early(e))
                        events.push_back(e);
                }
                XFlush(d_);
            }
            std::vector<TrayInput> input;
            {
                std::lock_guard<std::mutex> g(m_);
                input.swap(trayInput_);
            }
            for (const TrayInput& i : input)
                MarvaneNotifyIconInput(i.hwnd, i.id, i.msg, i.x, i.y);
            for (XEvent& e : events)
                Handle(e);
        }
    }

    // Events handled on the display's side alone. Held: m_.
    bool Early(XEvent& e) {
#ifdef MARVANE_HAVE_XRANDR
        if (randr_ && e.type == randrEvent_ + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&e);
            monitors_.clear();
            return true;
        }
#endif
        if (e.type == ClientMessage && e.xclient.window == root_ &&
            e.xclient.message_type == At(Manager) && (Atom)e.xclient.data.l[1] == trayAtom_) {
            for (auto& [key, t] : tray_) { // a tray started: the icons go into it
                t.docked = false;
                Dock(t);
            }
            return true;
        }
        if (e.type == DestroyNotify && trayOwner_ && e.xdestroywindow.window == trayOwner_) {
            trayOwner_ = 0;
            for (auto& [key, t] : tray_) {
                t.docked = false;
                XReparentWindow(d_, t.w, root_, 0, 0); // kept for the next tray
                XUnmapWindow(d_, t.w);
            }
            return true;
        }
        if (TrayEvent(e))
            return true;
        if (e.xany.window == root_) {
            if (e.type == PropertyNotify &&
                (e.xproperty.atom == At(WorkArea) || e.xproperty.atom == At(CurrentDesktop)))
                monitors_.clear();
            if (e.type == ConfigureNotify)
                monitors_.clear();
            return true;
        }
        if (e.type == SelectionRequest || e.type == SelectionClear)
            return false; // answered without the lock: the data comes from the clipboard
        if (e.xany.window == helper_) {
            if (e.type == SelectionNotify)
                Fetched(e.xselection);
            return true;
        }
        auto it = byX_.find(e.xany.window);
        if (it == byX_.end())
            return true;
        Entry& en = windows_[it->second];
        switch (e.type) {
        case MapNotify:
            en.viewable = true;
            if (active_ == it->second)
                Focus(en.w, CurrentTime);
            break;
        case UnmapNotify:
            en.viewable = false;
            break;
        case ClientMessage:
            if (e.xclient.message_type == At(Protocols) &&
                (Atom)e.xclient.data.l[0] == At(TakeFocus)) {
                // The manager offers the focus: it goes to the active window of the process.
                auto a = windows_.find(active_);
                Window target = a != windows_.end() && a->second.viewable ? a->second.w : en.w;
                XSetInputFocus(d_, target, RevertToParent, (Time)e.xclient.data.l[1]);
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

    // Events of the tray's icons: drawing here, mouse input queued for the window system.
    // Held: m_.
    bool TrayEvent(XEvent& e) {
        if (e.xany.window == tipWindow_ && tipWindow_) {
            if (e.type == Expose && !tipPixels_.empty())
                PutPixels(tipWindow_, DefaultGC(d_, DefaultScreen(d_)), tipPixels_.data(), tipW_,
                          tipH_);
            return true;
        }
        auto k = trayByX_.find(e.xany.window);
        if (k == trayByX_.end())
            return false;
        TrayIcon& t = tray_[k->second];
        auto [hwnd, id] = k->second;
        switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0)
                DrawTray(t);
            break;
        case ConfigureNotify:
            if (e.xconfigure.width != t.width || e.xconfigure.height != t.height) {
                t.width = e.xconfigure.width;
                t.height = e.xconfigure.height;
                DrawTray(t);
            }
            break;
        case EnterNotify:
            ShowTip(t, e.xcrossing.x_root, e.xcrossing.y_root);
            break;
        case LeaveNotify:
            HideTip();
            break;
        case MotionNotify:
            trayInput_.push_back({hwnd, id, WM_MOUSEMOVE, e.xmotion.x_root, e.xmotion.y_root});
            break;
        case ButtonPress:
        case ButtonRelease: {
            unsigned b = e.xbutton.button;
            if (b < 1 || b > 3)
                break;
            static const UINT downs[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
            static const UINT ups[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
            static const UINT dbls[] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
            UINT msg = ups[b - 1];
            if (e.type == ButtonPress) {
                HideTip();
                bool dbl = t.lastButton == b && e.xbutton.time - t.lastDown <= doubleClick_;
                msg = dbl ? dbls[b - 1] : downs[b - 1];
                t.lastDown = dbl ? 0 : e.xbutton.time;
                t.lastButton = dbl ? 0 : b;
            }
            trayInput_.push_back({hwnd, id, msg, e.xbutton.x_root, e.xbutton.y_root});
            break;
        }
        default:
            break;
        }
        return true;
    }

    // Held: m_.
    void Fetched(const XSelectionEvent& s) {
        if (!fetch_.pending)
            return;
        fetch_.pending = false;
        fetch_.ok = false;
        if (s.property != None) {
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d_, helper_, At(ClipProp), 0, 64 << 20, True, AnyPropertyType,
                                   &type, &format, &n, &after, &data) == Success &&
                data && format == 8 && type != XInternAtom(d_, "INCR", False)) {
                fetch_.data.assign(reinterpret_cast<char*>(data), n);
                fetch_.ok = true;
            }
            if (data)
                XFree(data);
        }
        fetchCv_.notify_all();
    }

    void AnswerSelection(const XSelectionRequestEvent& r) {
        XSelectionEvent s{};
        s.type = SelectionNotify;
        s.display = r.display;
        s.requestor = r.requestor;
        s.selection = r.selection;
        s.target = r.target;
        s.time = r.time;
        s.property = None;
        Atom prop = r.property != None ? r.property : r.target;
        std::string text, png;
        bool hasText = user::ClipboardExport(ClipKind::Text, &text);
        bool hasPng = user::ClipboardExport(ClipKind::Image, &png);
        std::lock_guard<std::mutex> g(m_);
        long maxBytes = std::max(XExtendedMaxRequestSize(d_), XMaxRequestSize(d_)) * 4 - 1024;
        if (r.selection == At(Clipboard) && r.owner == helper_) {
            if (r.target == At(Targets)) {
                std::vector<Atom> t{At(Targets)};
                if (hasText)
                    for (Atom a : {At(Utf8), (Atom)XA_STRING, At(Text)})
                        t.push_back(a);
                if (hasPng)
                    t.push_back(At(Png));
                XChangeProperty(d_, r.requestor, prop, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(t.data()), (int)t.size());
                s.property = prop;
            } else if (hasText &&
                       (r.target == At(Utf8) || r.target == At(Text) || r.target == XA_STRING) &&
                       (long)text.size() < maxBytes) {
                if (r.target == XA_STRING) {
                    std::string latin;
                    Latin1(text, &latin);
                    text = latin;
                }
                XChangeProperty(
                    d_, r.requestor, prop, r.target == XA_STRING ? (Atom)XA_STRING : At(Utf8), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                    (int)text.size());
                s.property = prop;
            } else if (hasPng && r.target == At(Png) && (long)png.size() < maxBytes) {
                XChangeProperty(d_, r.requestor, prop, At(Png), 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(png.data()),
                                (int)png.size());
                s.property = prop;
            }
        }
        XSendEvent(d_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&s));
        XFlush(d_);
    }

    // UTF-8 to ISO 8859-1; characters beyond it become '?' and the result is false.
    static bool Latin1(const std::string& s, std::string* out) {
        bool all = true;
        out->clear();
        for (size_t i = 0; i < s.size();) {
            unsigned char c = (unsigned char)s[i];
            if (c < 0x80) {
                *out += (char)c;
                i++;
                continue;
            }
            int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            unsigned cp = c & (0x3F >> (len - 1));
            for (int k = 1; k < len && i + k < s.size(); k++)
                cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3F);
            all &= cp < 0x100;
            *out += cp < 0x100 ? (char)cp : '?';
            i += len;
        }
        return all;
    }

    bool Lookup(Window w, HWND* h, Entry* r) {
        std::lock_guard<std::mutex> g(m_);
        auto it = byX_.find(w);
        if (it == byX_.end())
            return false;
        *h = it->second;
        *r = windows_[it->second];
        return true;
    }

    // The focus event is newer than the process's last focus request, and the window still has
    // the focus while no activation is under way.
    bool FreshFocus(const XFocusChangeEvent& f) {
        HWND act = GetActiveWindow();
        std::lock_guard<std::mutex> g(m_);
        if (act != active_ || f.serial < focusSerial_)
            return false;
        Window now;
        int revert;
        XGetInputFocus(d_, &now, &revert);
        return now == f.window;
    }

    // The window's state as the manager set it, told to the window system.
    void StateFromServer(HWND h, Window xw, Atom which) {
        bool iconic, maximized;
        {
            std::lock_guard<std::mutex> g(m_);
            auto it = windows_.find(h);
            if (it == windows_.end())
                return;
            Entry& e = it->second;
            iconic = e.iconic;
            maximized = e.maximized;
            if (which == At(WmState)) {
                std::vector<long> st = LongProperty(xw, At(WmState), At(WmState));
                if (st.empty())
                    return;
                iconic = st[0] == IconicState;
                if (e.pendingIconic >= 0) {
                    if (iconic == (e.pendingIconic != 0)) {
                        e.pendingIconic = -1;
                    } else if (!e.askedAgain) {
                        // the manager set the other state after the request (one it was still
                        // putting the window up with): ask once more
                        e.askedAgain = true;
                        if (e.pendingIconic)
                            XIconifyWindow(d_, xw, DefaultScreen(d_));
                        else
                            XMapRaised(d_, xw);
                        XFlush(d_);
                    }
                    return;
                }
            } else {
                std::vector<long> st = LongProperty(xw, At(NetState), XA_ATOM);
                bool v = false, hz = false;
                for (long a : st) {
                    v |= (Atom)a == At(MaxVert);
                    hz |= (Atom)a == At(MaxHorz);
                }
                maximized = v && hz;
                if (e.pendingMaximized >= 0) {
                    if (maximized == (e.pendingMaximized != 0))
                        e.pendingMaximized = -1;
                    return;
                }
            }
            if (iconic == e.iconic && maximized == e.maximized)
                return;
            e.iconic = iconic;
            e.maximized = maximized;
        }
        WPARAM cmd = iconic ? SC_MINIMIZE : maximized ? SC_MAXIMIZE : SC_RESTORE;
        PostMessageA(h, WM_SYSCOMMAND, cmd, 0);
    }

    // The manager moved or resized the window: the window system follows.
    void Configured(HWND h, const XConfigureEvent& c) {
        int x = c.x, y = c.y;
        if (!c.send_event) {
            Window child;
            std::lock_guard<std::mutex> g(m_);
            XTranslateCoordinates(d_, c.window, root_, 0, 0, &x, &y, &child);
        }
        RECT r{x, y, x + c.width, y + c.height};
        {
            std::lock_guard<std::mutex> g(m_);
            auto it = windows_.find(h);
            if (it == windows_.end() || EqualRect(&it->second.rect, &r))
                return;
            it->second.rect = r;
        }
        SetWindowPos(h, nullptr, r.left, r.top, c.width, c.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void Handle(XEvent& e) {
        if (e.type == SelectionRequest) {
            AnswerSelection(e.xselectionrequest);
            return;
        }
        if (e.type == SelectionClear) {
            if (e.xselectionclear.selection == At(Clipboard))
                user::ClipboardLost();
            return;
        }
        HWND h;
        Entry en;
        if (!Lookup(e.xany.window, &h, &en))
            return;
        const RECT& r = en.rect;
        switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0)
                RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
            break;
        case ConfigureNotify:
            Configured(h, e.xconfigure);
            break;
        case PropertyNotify:
            if (e.xproperty.atom == At(WmState) || e.xproperty.atom == At(NetState))
                StateFromServer(h, e.xproperty.window, e.xproperty.atom);
            break;
        case FocusIn:
            // The manager gave the focus (a click on the frame, a window switch).
            // A focus that the process itself moved on since is stale: it is ignored.
            if (e.xfocus.mode == NotifyNormal && e.xfocus.detail != NotifyPointer &&
                GetActiveWindow() != h && IsWindowEnabled(h) && FreshFocus(e.xfocus))
                SetActiveWindow(h);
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
            if (e.xclient.message_type == At(Protocols) &&
                (Atom)e.xclient.data.l[0] == At(DeleteWindow))
                PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        default:
            break;
        }
    }

    struct TrayInput {
        HWND hwnd;
        UINT id;
        UINT msg;
        int x, y;
    };

    Display* d_;
    struct {
        int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    } saver_;
    bool saverHeld_ = false;
    Window root_ = 0, helper_ = 0;
    Atom trayAtom_ = 0;
    Window trayOwner_ = 0, tipWindow_ = 0;
    std::map<std::pair<HWND, UINT>, TrayIcon> tray_;
    std::unordered_map<Window, std::pair<HWND, UINT>> trayByX_;
    std::vector<TrayInput> trayInput_;
    std::vector<uint32_t> tipPixels_;
    int tipW_ = 0, tipH_ = 0;
    Atom atoms_[kAtoms];
    std::string program_;
    std::mutex m_;
    std::unordered_map<HWND, Entry> windows_;
    std::unordered_map<Window, HWND> byX_;
    HWND active_ = nullptr;
    unsigned long focusSerial_ = 0;
    UINT doubleClick_ = 500;
    std::vector<Monitor> monitors_;
    bool randr_ = false;
    int randrEvent_ = 0;
    Fetch fetch_;
    unsigned fetchSerial_ = 0;
    std::condition_variable fetchCv_;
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
