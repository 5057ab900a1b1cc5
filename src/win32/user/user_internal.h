#pragma once
// Internals of the window system: the window tree, classes, queues and shared state.
#include "win32/errors.h"
#include "win32/menu.h"
#include "win32/user.h"

#include "../gdi/gdi_internal.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace marvane::user {

// One lock guards the window tree, the classes and the shared input state. It is never held
// while a window procedure runs.
std::recursive_mutex& TreeLock();
using Lock = std::unique_lock<std::recursive_mutex>;

struct Class {
    std::string name; // as registered
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0, wndExtra = 0;
    HINSTANCE inst = nullptr;
    HICON icon = nullptr, iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menu;
    std::vector<uint8_t> extra;
    bool global = false;
    bool system = false;
    int windows = 0;
};

struct Queue;

struct DialogInfo {
    HFONT font = nullptr;
    bool ownFont = false;
    int baseX = 4, baseY = 8; // dialog base units of the template's font (MapDialogRect)
    WORD menuOrdinal = 0;     // the template's MENU: an identifier, or
    std::string menuName;     // a name (both empty when it has none)
    bool ended = false;
    INT_PTR result = 0;
    HWND disabledOwner = nullptr; // the owner that the modal loop disabled, until EndDialog
    HWND savedFocus = nullptr;
    WORD defId = IDOK;
};

struct Wnd {
    HWND h = nullptr;
    std::shared_ptr<Class> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0, exStyle = 0;
    Wnd* parent = nullptr; // null for top-level windows
    HWND owner = nullptr;
    HWND lastPopup = nullptr;   // the owned window most recently active (GetLastActivePopup)
    std::vector<Wnd*> children; // z-order, topmost first
    UINT_PTR id = 0;
    LONG_PTR user = 0;
    HINSTANCE inst = nullptr;
    std::string text;
    RECT rect{}; // window rectangle in the parent's client coordinates (screen for top-level)
    // Client insets the window procedure chose with WM_NCCALCSIZE; without ownInsets the client
    // area follows the default frame (styles, menu bar, scroll bars) as it changes.
    RECT ncInsets{};
    bool ownInsets = false;
    std::vector<uint8_t> extra;
    std::map<std::string, HANDLE> props;
    DWORD tid = 0;
    std::shared_ptr<Queue> queue;
    // painting
    gdi::Rgn update; // client coordinates
    bool erase = false;
    bool ncPaint = false;
    bool internalPaint = false;
    bool noRedraw = false;
    // life
    bool destroying = false;
    bool created = false;
    HMENU menu = nullptr;    // menu bar of a top-level window
    HMENU sysMenu = nullptr; // the window's own copy of its window menu (GetSystemMenu)
    int captionPressed = 0;  // the caption button held down (HTCLOSE...) while it is shown pushed
    // top-level surface (window coordinates)
    std::vector<uint32_t> pixels;
    int sw = 0, sh = 0;
    std::unique_ptr<DialogInfo> dlg;
    // placement: the rectangle the window has when neither minimised nor maximised
    RECT normalRect{};
    bool hasNormal = false;
    bool restoreMaximized = false;    // minimised from the maximised state
    std::shared_ptr<void> scrollBars; // values of the window scroll bars (scrollbar_nc.cpp)
    // attention (flash.cpp)
    bool flashInverted = false; // the caption has the look of the other activation state
    bool urgent = false;        // the display is asked to draw attention to the window
    // layering (layered.cpp): what SetLayeredWindowAttributes set, or UpdateLayeredWindow's
    // picture (premultiplied 0xAARRGGBB, lw by lh) with its blending
    DWORD layerFlags = 0; // LWA_ALPHA, LWA_COLORKEY
    bool layerSet = false;
    BYTE layerAlpha = 255;
    COLORREF layerKey = 0;
    std::vector<uint32_t> layerPixels;
    int lw = 0, lh = 0;
    DWORD layerUpdateFlags = 0; // ULW_* of the last UpdateLayeredWindow
    BYTE layerUpdateAlpha = 255;
    bool layerPerPixel = false; // AC_SRC_ALPHA
    COLORREF layerUpdateKey = 0;
};

// Window lookup (lock held). Null when the handle names no window.
Wnd* Find(HWND h);
// Same, setting ERROR_INVALID_WINDOW_HANDLE when it fails.
Wnd* FindOrFail(HWND h);
std::vector<Wnd*>& TopLevels(); // z-order, topmost first
Wnd* Root(Wnd* w);
bool IsVisibleChain(const Wnd* w); // the window and all its ancestors are visible
bool IsDescendant(const Wnd* ancestor, const Wnd* w);

// Dialog base units of a font created for a template's face and point size (dialog.cpp).
SIZE DialogFontBaseUnits(HFONT font, const char* face, int pointSize);

// Non-client insets of a window with these styles.
RECT NcInsets(DWORD style, DWORD exStyle);
RECT ClientRectIn(const Wnd* w);   // client rectangle in the parent's client coordinates
RECT NcInsetsOf(const Wnd* w);     // NcInsets with the window's menu bar
RECT ClientInsetsOf(const Wnd* w); // the client area's insets in the window rectangle
// Keeps the client rectangle a WM_NCCALCSIZE answer gave for the window rectangle (lock held).
void TakeClientRect(Wnd* w, const RECT& window, const RECT& client);
POINT ScreenOfWindow(const Wnd* w); // screen position of the window's top-left corner
POINT ScreenOfClient(const Wnd* w); // screen position of the client area's origin

// ---- Queues -------------------------------------------------------------------------------------
struct SentMsg {
    HWND h;
    UINT m;
    WPARAM wp;
    LPARAM lp;
    LRESULT result = 0;
    std::atomic<bool> done{false};
    std::atomic<bool> wait{true};
    std::shared_ptr<Queue> sender;
};

struct Timer {
    HWND h;
    UINT_PTR id;
    UINT period;
    ULONGLONG due;
    TIMERPROC proc;
};

struct Queue {
    DWORD tid = 0;
    std::mutex m;
    std::condition_variable cv;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMsg>> sent;
    std::vector<Timer> timers;
    bool quit = false;
    std::atomic<uint64_t> version{0}; // moves whenever something arrives (under m)
    std::atomic<uint64_t> looked{0};  // version when the thread last looked at its queue
    int quitCode = 0;
    DWORD lastTime = 0;
    DWORD lastPos = 0;
    std::vector<std::shared_ptr<SentMsg>> handling; // cross-thread messages being handled
};

// The calling thread's queue, created on first use.
std::shared_ptr<Queue> CurrentQueue();
std::shared_ptr<Queue> QueueOfThread(DWORD tid);
void Wake(Queue& q);
void PostTo(Queue& q, const MSG& m);
// Drops posted messages and timers of a destroyed window.
void PurgeWindow(Queue& q, HWND h);
// Runs the sent messages waiting in the calling thread's queue.
void ProcessSent(Queue& q);

// ---- Painting -----------------------------------------------------------------------------------
// Window that needs a WM_PAINT among the thread's windows (parents before children), or null.
HWND FindPaintWindow(DWORD tid, HWND filter);
void InvalidateWindow(Wnd* w, const RECT* clientRect, bool erase, bool children, bool frame);
void InvalidateParentArea(Wnd* w, const RECT& rectInParent);
void ResizeSurface(Wnd* top);
void DropDCsOf(Wnd* w);
bool SendPaintNow(HWND h, bool children);
void DrawFrame(HWND h, HDC hdc);
// A captured picture (32-bit pixels, top row first) as a bitmap; null when memory runs out.
HBITMAP CaptureBitmap(int width, int height, const std::vector<uint32_t>& px);
// Saves a captured bitmap as a PNG file and deletes it.
BOOL SaveCaptureAsPng(HBITMAP bmp, LPCSTR path);

// ---- Input --------------------------------------------------------------------------------------
struct InputState {
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    POINT cursor{0, 0};
    BYTE keys[256] = {};
    HCURSOR currentCursor = nullptr;
    int cursorCount = 0; // ShowCursor's display count: the cursor shows while it is 0 or more
    struct HotKey {
        HWND h;
        int id;
        UINT mods, vk;
        DWORD tid; // the registering thread, for a null window
    };
    std::vector<HotKey> hotKeys;
    UINT dblTime = 500;
    // last button press, for double clicks
    HWND lastDownWnd = nullptr;
    int lastDownButton = -1;
    ULONGLONG lastDownTime = 0;
    POINT lastDownPt{0, 0};
};
InputState& Input();
// Activation on a button press when the message is retrieved.
void ActivateOnClick(const MSG& m);
// Called (without the lock) while a window is being destroyed.
void ForgetInputOf(HWND h);
// The MK_ button and key flags of the calling thread's key state (GetKeyState).
WPARAM ThreadMouseKeys();

// ---- Window scroll bars (scrollbar_nc.cpp) -----------------------------------------------------
// Hit-test code of a point in window coordinates on a window scroll bar, or 0.
LRESULT NcScrollHitTest(const Wnd* w, int x, int y);
// The hit-test code mouse input keeps while a window scroll bar is tracked, or 0.
LRESULT NcScrollTrackingHit(const Wnd* w);
void DrawNcScrollBars(HWND h, HDC hdc);
// DefWindowProc's share of the non-client mouse messages on the scroll bars.
bool NcScrollMessage(HWND h, UINT m, WPARAM wp, LPARAM lp);

// ---- Caption buttons (caption.cpp) ------------------------------------------------------------
// Hit-test code of a point in window coordinates on a caption button, or 0 (lock held).
LRESULT CaptionButtonHit(const Wnd* w, int x, int y);
// Draws the caption's buttons; returns the left end of the leftmost (the caption's right end
// when there are none), in window coordinates.
int PaintCaptionButtons(HWND h, HDC hdc);
// DefWindowProc's share of the presses on the caption buttons.
bool CaptionDefWindowProc(HWND h, UINT m, WPARAM wp, LPARAM lp, LRESULT* result);

// ---- The caret (caret.cpp) ---------------------------------------------------------------------
void CaretBlink();             // the calling thread's caret blinks when its time has come
void CaretPaintBegins(HWND h); // BeginPaint: the caret leaves the window while it paints
void CaretPaintEnds(HWND h);   // EndPaint: and comes back
void CaretWindowGoes(HWND h);  // a window that goes takes its caret with it

// ---- Message boxes (msgbox_window.cpp) ---------------------------------------------------------
struct MessageBoxExtras {
    HICON icon = nullptr;              // MB_USERICON's icon
    MSGBOXCALLBACK callback = nullptr; // called for help instead of WM_HELP to the owner
    DWORD_PTR contextId = 0;
};
int PresentMessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
int PresentMessageBoxEx(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType,
                        const MessageBoxExtras& extras);

// ---- Attention and foreground (flash.cpp, layered.cpp) ----------------------------------------
void FlashTick();                 // the calling thread's flashing windows change look when due
bool ForegroundLocked();          // LockSetForegroundWindow holds SetForegroundWindow back
void ForegroundUnlock();          // the user's input lifts the lock
void ClipboardViewerGoes(HWND h); // a window that goes leaves the clipboard's listeners

// ---- Hooks (hooks.cpp) -------------------------------------------------------------------------
bool AnyHooks(); // cheap: whether any hook is installed at all
// Runs the chain of kind id for the calling thread; 0 when it has none.
LRESULT RunHooks(int id, int code, WPARAM wp, LPARAM lp);
// The keyboard or mouse hooks and then the message hooks for a message taken from the queue;
// true when a keyboard or mouse hook drops a removed message.
bool HookDropsMessage(MSG& m, bool removed);

// ---- Monitors ----------------------------------------------------------------------------------
// GetSystemMetrics values of the display (screen, virtual screen, monitors); -1 for the others.
int ScreenMetric(int index);
// Work area of the monitor that holds most of the window (the primary one for null).
RECT WorkAreaOf(HWND h);

// ---- Dialogs ------------------------------------------------------------------------------------
DialogInfo* DialogOf(Wnd* w);
void RegisterSystemClasses();
// Loads the menu named by a dialog template and attaches it, keeping the client size.
void AttachDialogMenu(HWND dlg, HINSTANCE inst, const std::string& name, WORD ordinal);

// ---- Menus (menu*.cpp) --------------------------------------------------------------------------
bool IsMenuHandle(HMENU h);
// Destroys a window's menu with the window (lock held).
void ForgetMenusOf(Wnd* w);
// Paints the window's menu bar at the top of rect (window coordinates); returns its height.
int PaintMenuBarIn(HWND h, HDC hdc, const RECT& rect);
// Whether a screen point is on the window's menu bar (lock held).
bool InMenuBar(Wnd* w, POINT screen);
// The default handling of menu-related messages; false leaves the message to DefWindowProcA.
bool MenuDefWindowProc(HWND h, UINT m, WPARAM wp, LPARAM lp, LRESULT* result);
// Window procedure of the pop-up menu class ("#32768").
LRESULT CALLBACK PopupMenuProc(HWND h, UINT m, WPARAM wp, LPARAM lp);

// Sets the last error and returns v.
template <class T> T Fail(DWORD err, T v) {
    SetLastError(err);
    return v;
}

} // namespace marvane::user
