// The up-down control: two arrow buttons that step a position within a range, with a buddy
// window that can show it (UDS_SETBUDDYINT), be aligned to (UDS_ALIGNLEFT/RIGHT) and take the
// arrow keys (UDS_ARROWKEYS); holding a button repeats with acceleration on the tick clock.
#include "internal.h"
#include "scrollbar_internal.h"
#include "win32/time.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace marvane::ctl {
namespace {

// Keeps one position within a range whose lower end may be the larger number. Button presses, the
// repeat timer and the arrow keys lead to Step, which takes up the buddy's text, asks the parent
// through UDN_DELTAPOS, stores the result, shows it in the buddy and sends a scroll message. A
// press captures the mouse and starts the timer, and Release undoes both. With UDS_ARROWKEYS the
// buddy's window procedure is replaced, and Unhook must put it back before the buddy is changed or
// the control goes.
struct UpDown {
    int lower = 100, upper = 0; // the default range runs from 100 down to 0
    int pos = 0;
    int base = 10;
    HWND buddy = nullptr;
    // Seconds held and the increment from then on. Increment takes the last entry reached, so the
    // times should ascend.
    std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
    int pressed = 0; // 1 the up (or right) button, -1 the down (or left) one
    // Whether the pointer is over the pressed half. Repeats pause while it is not.
    bool inside = false;
    ULONGLONG pressedAt = 0;
    HFONT font = nullptr;
};

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstDelay = 500;
constexpr UINT kRepeatDelay = 100;
// Properties set on the buddy window: the up-down control it belongs to, and the procedure it had
// before.
const char kBuddyOf[] = "MarvaneUpDownOwner";
const char kBuddyProc[] = "MarvaneUpDownBuddyProc";

bool Horz(DWORD style) {
    return (style & UDS_HORZ) != 0;
}

// The "up" half: top, or right when horizontal.
RECT Half(HWND h, int which) {
    RECT rc;
    GetClientRect(h, &rc);
    if (Horz(StyleOf(h))) {
        // With an odd size the second half gets the extra pixel: a height of 21 splits into 0 to
        // 10 and 10 to 21.
        int mid = rc.right / 2;
        return which > 0 ? RECT{mid, 0, rc.right, rc.bottom} : RECT{0, 0, mid, rc.bottom};
    }
    int mid = rc.bottom / 2;
    return which > 0 ? RECT{0, 0, rc.right, mid} : RECT{0, mid, rc.right, rc.bottom};
}

void Paint(HWND h, HDC hdc, UpDown& u) {
    bool horz = Horz(StyleOf(h));
    bool disabled = !IsWindowEnabled(h);
    for (int which : {1, -1}) {
        int dir = horz ? (which > 0 ? 3 : 2) : (which > 0 ? 0 : 1);
        sb::DrawArrowButton(hdc, Half(h, which), dir, u.pressed == which && u.inside, disabled);
    }
}

std::string Format(const UpDown& u, DWORD style, int v) {
    char buf[32];
    if (u.base == 16) {
        // Pads to four digits, so 255 becomes 0x00FF. A negative value shows as its unsigned bits,
        // -1 as 0xFFFFFFFF.
        std::snprintf(buf, sizeof buf, "0x%04X", (unsigned)v);
        return buf;
    }
    // The sign is kept apart so that separators fall between digits only: -1234567 gives 1234,567,
    // then 1,234,567, then -1,234,567.
    std::snprintf(buf, sizeof buf, "%d", v < 0 ? -v : v);
    std::string digits = buf;
    if (!(style & UDS_NOTHOUSANDS))
        for (int i = (int)digits.size() - 3; i > 0; i -= 3)
            digits.insert((size_t)i, ",");
    return (v < 0 ? "-" : "") + digits;
}

// Reads the buddy's number; false when its text is not one.
bool ParseBuddy(const UpDown& u, int* out) {
    // Drops the separators Format puts in, so "1,234" reads as 1234. In base 16 strtol accepts the
    // 0x prefix itself.
    std::string t = TextOf(u.buddy);
    std::string clean;
    for (char c : t)
        if (c != ',' && c != ' ')
            clean += c;
    if (clean.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(clean.c_str(), &end, u.base == 16 ? 16 : 10);
    // Refuses numbers out of range and trailing text such as "12a"; the output is then left
    // untouched.
    if (errno || !end || *end)
        return false;
    *out = (int)v;
    return true;
}

void ShowInBuddy(HWND h, const UpDown& u) {
    DWORD style = StyleOf(h);
    // Without the arrow key hook nothing reports that the buddy was destroyed, so its handle is
    // checked on each use.
    if (!(style & UDS_SETBUDDYINT) || !u.buddy || !IsWindow(u.buddy))
        return;
    SetWindowTextA(u.buddy, Format(u, style, u.pos).c_str());
}

int Clamp(const UpDown& u, int v) {
    // std::clamp needs its bounds in order, and the default range has lower above upper.
    return std::clamp(v, std::min(u.lower, u.upper), std::max(u.lower, u.upper));
}

// One step in the direction of the button (1 towards upper, -1 towards lower).
void Step(HWND h, UpDown& u, int which, int inc) {
    DWORD style = StyleOf(h);
    // The user may have typed into the buddy, so the step starts from the number shown there. Text
    // that is no number leaves the old position.
    if ((style & UDS_SETBUDDYINT) && u.buddy) {
        int v;
        if (ParseBuddy(u, &v))
            u.pos = Clamp(u, v);
    }
    // In the default range from 100 down to 0 the sign is -1, so the up button lowers the number
    // towards upper.
    int sign = u.upper >= u.lower ? 1 : -1;
    int delta = which * sign * inc;
    NMUPDOWN nm{};
    nm.hdr = NMHDR{h, (UINT_PTR)GetDlgCtrlID(h), UDN_DELTAPOS};
    nm.iPos = u.pos;
    nm.iDelta = delta;
    HWND p = NotifyTarget(h);
    // A nonzero answer cancels the step. The handler may also change iDelta, which is read back
    // below.
    if (p && SendMessageA(p, WM_NOTIFY, nm.hdr.idFrom, (LPARAM)&nm))
        return;
    if (!IsWindow(h))
        return;
    int lo = std::min(u.lower, u.upper), hi = std::max(u.lower, u.upper);
    // Computed in 64 bits, so a large step near the limits of int cannot overflow.
    long long next = (long long)u.pos + nm.iDelta;
    if (next < lo || next > hi) {
        // Wrapping lands on the opposite end, however far the step went over. From 98 in 0 to 100,
        // a step of 5 gives 0 with UDS_WRAP and 100 without.
        if (style & UDS_WRAP)
            next = next > hi ? lo : hi;
        else
            next = std::clamp<long long>(next, lo, hi);
    }
    // At the end of the range nothing changed, so neither the buddy nor the parent is told.
    if ((int)next == u.pos)
        return;
    u.pos = (int)next;
    ShowInBuddy(h, u);
    if (p)
        SendMessageA(p, Horz(style) ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(SB_THUMBPOSITION, (WORD)u.pos), (LPARAM)h);
}

// With the default table a button held for 3 seconds steps by 5, and from 5 seconds on by 20. The
// result is at least 1, so an entry of 0 cannot stop the repeat.
int Increment(const UpDown& u) {
    ULONGLONG held = GetTickCount64() - u.pressedAt;
    int inc = 1;
    for (const UDACCEL& a : u.accel)
        if (held >= (ULONGLONG)a.nSec * 1000)
            inc = (int)a.nInc;
    return std::max(1, inc);
}

void EndScroll(HWND h) {
    if (HWND p = NotifyTarget(h))
        SendMessageA(p, Horz(StyleOf(h)) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0),
                     (LPARAM)h);
}

void CALLBACK RepeatProc(HWND h, UINT, UINT_PTR id, DWORD) {
    UpDown* u = StateOf<UpDown>(h);
    if (!u || !u->pressed) {
        KillTimer(h, id);
        return;
    }
    // Replaces the longer first delay under the same timer id. It stands before Step because a
    // handler called from there can end the press and kill the timer, and setting it afterwards
    // would start it again.
    SetTimer(h, kRepeatTimer, kRepeatDelay, RepeatProc);
    if (u->inside)
        Step(h, *u, u->pressed, Increment(*u));
}

void Release(HWND h, UpDown& u) {
    if (!u.pressed)
        return;
    // Cleared first because ReleaseCapture sends WM_CAPTURECHANGED, which calls this again. The
    // second call then returns at once, and SB_ENDSCROLL is sent only once.
    u.pressed = 0;
    KillTimer(h, kRepeatTimer);
    if (GetCapture() == h)
        ReleaseCapture();
    InvalidateRect(h, nullptr, FALSE);
    EndScroll(h);
}

// The buddy's procedure while UDS_ARROWKEYS holds: Up and Down step the up-down control.
LRESULT CALLBACK BuddyProc(HWND b, UINT m, WPARAM wp, LPARAM lp) {
    auto old = (WNDPROC)GetPropA(b, kBuddyProc);
    HWND h = (HWND)GetPropA(b, kBuddyOf);
    UpDown* u = h ? StateOf<UpDown>(h) : nullptr;
    // Both key messages are swallowed here, so the buddy does not act on these arrows itself.
    if (u && (m == WM_KEYDOWN || m == WM_KEYUP) && (wp == VK_UP || wp == VK_DOWN)) {
        if (m == WM_KEYDOWN)
            Step(h, *u, wp == VK_UP ? 1 : -1, 1);
        else
            EndScroll(h);
        return 0;
    }
    LRESULT r = old ? CallWindowProcA(old, b, m, wp, lp) : DefWindowProcA(b, m, wp, lp);
    if (m == WM_GETDLGCODE && u)
        r |= DLGC_WANTARROWS;
    // The last message of the buddy: the properties are removed and the control forgets the
    // window.
    if (m == WM_NCDESTROY) {
        RemovePropA(b, kBuddyOf);
        RemovePropA(b, kBuddyProc);
        if (u && u->buddy == b)
            u->buddy = nullptr;
    }
    return r;
}

void Unhook(HWND buddy) {
    // Does nothing for a buddy that was not hooked, so callers need not check.
    if (!buddy || !IsWindow(buddy) || !GetPropA(buddy, kBuddyProc))
        return;
    SetWindowLongPtrA(buddy, GWLP_WNDPROC, (LONG_PTR)GetPropA(buddy, kBuddyProc));
    RemovePropA(buddy, kBuddyOf);
    RemovePropA(buddy, kBuddyProc);
}

void Align(HWND h, HWND buddy) {
    DWORD style = StyleOf(h);
    if (!(style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT)))
        return;
    HWND parent = GetParent(h);
    RECT br, me;
    GetWindowRect(buddy, &br);
    GetWindowRect(h, &me);
    POINT tl{br.left, br.top};
    // The window rectangle is in screen coordinates, but a child is placed in those of its parent.
    ScreenToClient(parent, &tl);
    int bw = br.right - br.left, bh = br.bottom - br.top;
    int w = me.right - me.left;
    // An empty control, or one at least as wide as the buddy, gets 16 pixels or half the buddy,
    // whichever is less.
    if (w <= 0 || w >= bw)
        w = std::min(16, bw / 2);
    // The buddy gives up the room: 100 wide with a control of 16, it shrinks to 84 and the control
    // sits at its right end.
    if (style & UDS_ALIGNRIGHT) {
        SetWindowPos(buddy, nullptr, tl.x, tl.y, bw - w, bh, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(h, nullptr, tl.x + bw - w, tl.y, w, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        SetWindowPos(buddy, nullptr, tl.x + w, tl.y, bw - w, bh, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(h, nullptr, tl.x, tl.y, w, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

HWND SetBuddy(HWND h, UpDown& u, HWND buddy) {
    HWND old = u.buddy;
    // Must come before hooking. If the same window were set twice, BuddyProc would be stored as
    // its own former procedure and call itself without end.
    Unhook(old);
    u.buddy = buddy && IsWindow(buddy) ? buddy : nullptr;
    if (!u.buddy)
        return old;
    Align(h, u.buddy);
    if (StyleOf(h) & UDS_ARROWKEYS) {
        SetPropA(u.buddy, kBuddyOf, (HANDLE)h);
        SetPropA(u.buddy, kBuddyProc,
                 (HANDLE)SetWindowLongPtrA(u.buddy, GWLP_WNDPROC, (LONG_PTR)BuddyProc));
    }
    ShowInBuddy(h, u);
    return old;
}

LRESULT CALLBACK UpDownProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    UpDown* u = Track<UpDown>(h, m);
    if (!u)
        return DefWindowProcA(h, m, wp, lp);
    LRESULT r;
    if (PaintAndFontMessage<UpDown>(h, m, wp, lp, *u, Paint, &r))
        return r;
    switch (m) {
    case WM_CREATE:
        if (StyleOf(h) & UDS_AUTOBUDDY)
            SetBuddy(h, *u, GetWindow(h, GW_HWNDPREV));
        return 0;
    case WM_DESTROY:
        KillTimer(h, kRepeatTimer);
        Unhook(u->buddy);
        u->buddy = nullptr;
        return 0;
    case WM_SIZE:
    case WM_ENABLE:
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        RECT up = Half(h, 1);
        // A point outside the up half counts as the down button.
        u->pressed = PtInRect(&up, pt) ? 1 : -1;
        u->inside = true;
        u->pressedAt = GetTickCount64();
        // Captured so that the button release is seen even when it happens outside the control.
        SetCapture(h);
        if (u->buddy && IsWindow(u->buddy) && GetFocus() != u->buddy)
            SetFocus(u->buddy);
        InvalidateRect(h, nullptr, FALSE);
        UpdateWindow(h);
        // Started before the first step, so that a release during that step can still stop it.
        SetTimer(h, kRepeatTimer, kFirstDelay, RepeatProc);
        Step(h, *u, u->pressed, 1);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (u->pressed) {
            POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            RECT half = Half(h, u->pressed);
            bool in = PtInRect(&half, pt) != FALSE;
            if (in != u->inside) {
                u->inside = in;
                InvalidateRect(h, nullptr, FALSE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        Release(h, *u);
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse, so no WM_LBUTTONUP will come and the press ends here.
        if ((HWND)lp != h)
            Release(h, *u);
        return 0;
    case WM_KEYDOWN:
        if ((StyleOf(h) & UDS_ARROWKEYS) && (wp == VK_UP || wp == VK_DOWN))
            Step(h, *u, wp == VK_UP ? 1 : -1, 1);
        return 0;
    case UDM_SETRANGE:
        // Both ends are signed 16-bit values, with upper in the low word. The 32-bit message
        // passes lower first.
        u->upper = (short)LOWORD(lp);
        u->lower = (short)HIWORD(lp);
        u->pos = Clamp(*u, u->pos);
        return 0;
    case UDM_GETRANGE:
        return MAKELONG((WORD)u->upper, (WORD)u->lower);
    case UDM_SETRANGE32:
        u->lower = (int)wp;
        u->upper = (int)lp;
        u->pos = Clamp(*u, u->pos);
        return 0;
    case UDM_GETRANGE32:
        if (wp)
            *(int*)wp = u->lower;
        if (lp)
            *(int*)lp = u->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = u->pos;
        u->pos = Clamp(*u, m == UDM_SETPOS ? (int)(short)LOWORD(lp) : (int)lp);
        ShowInBuddy(h, *u);
        return m == UDM_SETPOS ? (LRESULT)(WORD)old : old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
        // Set when the buddy's text is no number or lies outside the range. The stored position
        // then stays and is returned with the error.
        bool error = false;
        if ((StyleOf(h) & UDS_SETBUDDYINT) && u->buddy) {
            int v;
            if (ParseBuddy(*u, &v) && v == Clamp(*u, v))
                u->pos = v;
            else
                error = true;
        }
        if (m == UDM_GETPOS32) {
            if (lp)
                *(BOOL*)lp = error;
            return u->pos;
        }
        return MAKELONG((WORD)u->pos, error ? 1 : 0);
    }
    case UDM_SETBUDDY:
        return (LRESULT)SetBuddy(h, *u, (HWND)wp);
    case UDM_GETBUDDY:
        return (LRESULT)u->buddy;
    case UDM_SETACCEL: {
        auto* a = (const UDACCEL*)lp;
        // Refusing an empty table keeps at least one entry in place.
        if (!a || wp == 0)
            return FALSE;
        u->accel.assign(a, a + wp);
        return TRUE;
    }
    case UDM_GETACCEL: {
        auto* a = (UDACCEL*)lp;
        if (a)
            for (size_t i = 0; i < std::min((size_t)wp, u->accel.size()); i++)
                a[i] = u->accel[i];
        // Returns the full count, which may be more than was copied.
        return (LRESULT)u->accel.size();
    }
    case UDM_SETBASE: {
        if (wp != 10 && wp != 16)
            return 0;
        int old = u->base;
        u->base = (int)wp;
        ShowInBuddy(h, *u);
        return old;
    }
    case UDM_GETBASE:
        return u->base;
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

void RegisterUpDown() {
    // With CS_DBLCLKS every second quick click arrives as WM_LBUTTONDBLCLK, which is handled as a
    // normal press.
    RegisterControlClass(UPDOWN_CLASSA, UpDownProc, CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW));
}

} // namespace marvane::ctl
