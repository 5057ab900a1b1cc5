#pragma once
// Shared helpers of the standard controls: per-window state, fonts, parent notifications.
#include "win32/controls.h"
#include "win32/errors.h"
#include "win32/text.h"

#include <optional>
#include <string>

namespace marvane::ctl {

// Every control keeps a pointer to its state object in its first extra bytes.
constexpr int kStateSlot = 0;
constexpr int kExtraBytes = sizeof(LONG_PTR);

template <class T> T* StateOf(HWND h) {
    return reinterpret_cast<T*>(GetWindowLongPtrA(h, kStateSlot));
}

// Creates the state at WM_NCCREATE and deletes it at WM_NCDESTROY. Returns the state for any
// other message (null when the window has none).
template <class T> T* Track(HWND h, UINT m) {
    if (m == WM_NCCREATE) {
        T* s = new T;
        SetWindowLongPtrA(h, kStateSlot, (LONG_PTR)s);
        return s;
    }
    T* s = StateOf<T>(h);
    if (m == WM_NCDESTROY && s) {
        SetWindowLongPtrA(h, kStateSlot, 0);
        delete s;
        return nullptr;
    }
    return s;
}

// An empty client rectangle: RedrawWindow(h, &kNoClient, nullptr, RDW_INVALIDATE | RDW_FRAME)
// schedules the non-client area (the window scroll bars) alone for the next paint.
inline constexpr RECT kNoClient{0, 0, 0, 0};

inline HFONT FontOr(HFONT f) {
    return f ? f : (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}

inline std::string TextOf(HWND h) {
    int n = GetWindowTextLengthA(h);
    std::string s((size_t)n, '\0');
    if (n)
        GetWindowTextA(h, s.data(), n + 1);
    return s;
}

inline DWORD StyleOf(HWND h) {
    return (DWORD)GetWindowLongA(h, GWL_STYLE);
}

// The window that receives the control's notifications: its parent, or its owner for pop-ups.
inline HWND NotifyTarget(HWND h) {
    HWND p = GetParent(h);
    return p;
}

inline void Command(HWND h, WORD code) {
    if (HWND p = NotifyTarget(h))
        SendMessageA(p, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), (LPARAM)h);
}

// Asks the parent for the colours of a control's drawing; falls back on the default ones.
inline HBRUSH CtlColor(HWND h, HDC hdc, UINT msg) {
    HWND p = NotifyTarget(h);
    HBRUSH b = p ? (HBRUSH)SendMessageA(p, msg, (WPARAM)hdc, (LPARAM)h) : nullptr;
    if (!b)
        b = (HBRUSH)DefWindowProcA(h, msg, (WPARAM)hdc, (LPARAM)h);
    return b;
}

// Answers the messages a drawn control handles alike: background erasing (left to the painter),
// painting, printing and its font (a state with a `font` member). True, with *result set, when m
// is one of them.
template <class T>
bool PaintAndFontMessage(HWND h, UINT m, WPARAM wp, LPARAM lp, T& state,
                         void (*paint)(HWND, HDC, T&), LRESULT* result) {
    *result = 0;
    switch (m) {
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(h, &ps);
        if (hdc)
            paint(h, hdc, state);
        EndPaint(h, &ps);
        return true;
    }
    case WM_PRINTCLIENT:
        paint(h, (HDC)wp, state);
        return true;
    case WM_SETFONT:
        state.font = (HFONT)wp;
        if (lp)
            InvalidateRect(h, nullptr, TRUE);
        return true;
    case WM_GETFONT:
        *result = (LRESULT)state.font;
        return true;
    }
    return false;
}

// The first row a list shows after a vertical scroll code: from the current top row, the rows a
// page holds, the last row and the thumb's position. Nothing for a code that does not move it.
inline std::optional<int> RowAfterScroll(int code, int top, int page, int last, int thumb) {
    switch (code) {
    case SB_LINEUP:
        return top - 1;
    case SB_LINEDOWN:
        return top + 1;
    case SB_PAGEUP:
        return top - page;
    case SB_PAGEDOWN:
        return top + page;
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return last;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        return thumb;
    default:
        return std::nullopt;
    }
}

// The thumb's position while it is tracked.
inline int TrackPos(HWND h, int bar) {
    SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    return GetScrollInfo(h, bar, &si) ? si.nTrackPos : 0;
}

// Registration of each control class (called once at load time).
void RegisterButton();
void RegisterStatic();
void RegisterCombo();
void RegisterTree();
void RegisterEdit();
void RegisterScrollBar();
void RegisterListBox();
void RegisterProgress();
void RegisterTrackbar();
void RegisterUpDown();
void RegisterHeader();
void RegisterListView();
void RegisterTab();
void RegisterStatusBar();

// Registers one control class as a global class; true when it exists afterwards.
bool RegisterControlClass(const char* name, WNDPROC proc, UINT style, HCURSOR cursor = nullptr);

} // namespace marvane::ctl
