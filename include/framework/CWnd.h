/*
 * Ties window handles to C++ objects and turns raw window messages into typed calls of member
 * functions. A message-map macro pairs a message with a thunk instantiated for one handler; the
 * thunk unpacks wParam and lParam, calls the handler, reports through its BOOL whether the message
 * was taken and, where there is an answer, stores it through the LRESULT pointer. Notifications
 * that reach a parent can go back to the child as WM_REFLECT_BASE plus the message, for which the
 * child's map has its own macros. CWnd itself supplies default handlers that a derived class can
 * fall back on.
 */
#pragma once
// The framework's window: a C++ object attached to a window handle, with message maps that send
// window messages to member functions, reflection of child notifications back to the child,
// pre-translation of messages and handle maps (permanent for attached objects, temporary
// wrappers for other handles that live until DeleteTempMap or the next idle time).
#include "framework/CCmdTarget.h"
#include "framework/CString.h"
#include "framework/Gdi.h"
#include "win32/scrollbar.h"
#include "win32/user.h"

#include <type_traits>

class CWnd;
class CScrollBar;
class CDataExchange;

// nCtlColor of OnCtlColor.
#define CTLCOLOR_MSGBOX 0
// The values follow the order of the WM_CTLCOLOR... messages, because the thunks compute them by
// subtracting WM_CTLCOLORMSGBOX; renumbering one would break that match. WM_CTLCOLOREDIT lies one
// above WM_CTLCOLORMSGBOX and so gives 1.
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

// Reflected messages: a parent sends WM_REFLECT_BASE + message to the child that notified it.
#define WM_REFLECT_BASE 0xBC00

// ---- Window message thunks ----------------------------------------------------------------------
template <auto F> BOOL AfxThunk_Mouse(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT*) {
    (AfxThis<F>(w)->*F)((UINT)wp, CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
    // Both halves of lParam are sign-extended, which matters when the mouse is captured and left
    // of or above the client area: a low word of 0xFFFB is x = -5. TRUE marks the message as
    // handled; a thunk that ignores its result pointer leaves the answer at whatever the caller
    // stored there.
    return TRUE;
}
// lParam splits into the repeat count in the low word and the scan code with its flag bits in the
// high word: 0x001E0001 gives a count of 1 and flags of 0x1E.
template <auto F> BOOL AfxThunk_Key(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT*) {
    (AfxThis<F>(w)->*F)((UINT)wp, (UINT)LOWORD(lp), (UINT)HIWORD(lp));
    return TRUE;
}
// The identifier keeps the full width of WPARAM, so a timer identifier made from a pointer reaches
// the handler uncut.
template <auto F> BOOL AfxThunk_Timer(CCmdTarget* w, UINT, WPARAM wp, LPARAM, LRESULT*) {
    (AfxThis<F>(w)->*F)((UINT_PTR)wp);
    return TRUE;
}
template <auto F> BOOL AfxThunk_Erase(CCmdTarget* w, UINT, WPARAM wp, LPARAM, LRESULT* r) {
    *r = (AfxThis<F>(w)->*F)(CDC::FromHandle((HDC)wp));
    return TRUE;
}
// A free function, since CWnd is still incomplete here and the thunks below could not call
// CWnd::FromHandle.
MARVANE_API CWnd* AfxWndFromHandle(HWND h);
template <auto F> BOOL AfxThunk_Focus(CCmdTarget* w, UINT, WPARAM wp, LPARAM, LRESULT*) {
    (AfxThis<F>(w)->*F)(AfxWndFromHandle((HWND)wp));
    return TRUE;
}
// The handler's result is the answer to WM_CREATE: 0 lets the creation go on, -1 makes the system
// destroy the window.
template <auto F> BOOL AfxThunk_Create(CCmdTarget* w, UINT, WPARAM, LPARAM lp, LRESULT* r) {
    *r = (AfxThis<F>(w)->*F)((LPCREATESTRUCTA)lp);
    return TRUE;
}
template <auto F> BOOL AfxThunk_Size(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT*) {
    (AfxThis<F>(w)->*F)((UINT)wp, (int)(short)LOWORD(lp), (int)(short)HIWORD(lp));
    return TRUE;
}
// The cast through short keeps the sign, which positions need: a window 10 pixels left of the
// origin arrives as 0xFFF6 and must become -10, not 65526.
template <auto F> BOOL AfxThunk_Move(CCmdTarget* w, UINT, WPARAM, LPARAM lp, LRESULT*) {
    (AfxThis<F>(w)->*F)((int)(short)LOWORD(lp), (int)(short)HIWORD(lp));
    return TRUE;
}
// One thunk serves the whole group of WM_CTLCOLOR... messages, so msg has to be the number really
// received: WM_CTLCOLORSTATIC (0x0138) less WM_CTLCOLORMSGBOX (0x0132) is 6, CTLCOLOR_STATIC.
// Unlike the reflected form below, a null brush still counts as handled.
template <auto F>
BOOL AfxThunk_CtlColor(CCmdTarget* w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* r) {
    *r = (LRESULT)(AfxThis<F>(w)->*F)(CDC::FromHandle((HDC)wp), AfxWndFromHandle((HWND)lp),
                                      msg - WM_CTLCOLORMSGBOX);
    return TRUE;
}
// msg still contains the reflection offset, which is taken off first: 0xBD38 - 0xBC00 = 0x0138,
// and less 0x0132 that is 6, CTLCOLOR_STATIC. No CWnd is passed, because the control is itself the
// object called.
template <auto F>
BOOL AfxThunk_CtlColorReflect(CCmdTarget* w, UINT msg, WPARAM wp, LPARAM, LRESULT* r) {
    HBRUSH b =
        (AfxThis<F>(w)->*F)(CDC::FromHandle((HDC)wp), msg - WM_REFLECT_BASE - WM_CTLCOLORMSGBOX);
    *r = (LRESULT)b;
    return b != nullptr; // a null brush leaves the colours to the parent
}
// The handler returns nothing, so the thunk answers TRUE for it, the value that tells the system
// an owner-draw message was processed. wParam is the control's identifier, or 0 when the item
// belongs to a menu.
template <auto F> BOOL AfxThunk_DrawItem(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT* r) {
    (AfxThis<F>(w)->*F)((int)wp, (LPDRAWITEMSTRUCT)lp);
    *r = TRUE;
    return TRUE;
}
template <auto F> BOOL AfxThunk_MeasureItem(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT* r) {
    (AfxThis<F>(w)->*F)((int)wp, (LPMEASUREITEMSTRUCT)lp);
    *r = TRUE;
    return TRUE;
}
template <auto F> BOOL AfxThunk_DrawReflect(CCmdTarget* w, UINT, WPARAM, LPARAM lp, LRESULT* r) {
    (AfxThis<F>(w)->*F)((LPDRAWITEMSTRUCT)lp);
    *r = TRUE;
    return TRUE;
}
template <auto F> BOOL AfxThunk_MeasureReflect(CCmdTarget* w, UINT, WPARAM, LPARAM lp, LRESULT* r) {
    (AfxThis<F>(w)->*F)((LPMEASUREITEMSTRUCT)lp);
    *r = TRUE;
    return TRUE;
}
// The handler writes the answer through r itself. The thunk returns TRUE whatever the handler
// does, so a notification reflected through ON_NOTIFY_REFLECT counts as taken; the Ex form is for
// handlers that let the parent see it as well.
template <auto F> BOOL AfxThunk_Notify(CCmdTarget* w, UINT, WPARAM, LPARAM lp, LRESULT* r) {
    (AfxThis<F>(w)->*F)((NMHDR*)lp, r);
    return TRUE;
}
// The handler's BOOL is also the thunk's, so FALSE reports the message as not handled although the
// handler has run and may have written *r.
template <auto F> BOOL AfxThunk_NotifyEx(CCmdTarget* w, UINT, WPARAM, LPARAM lp, LRESULT* r) {
    return (AfxThis<F>(w)->*F)((NMHDR*)lp, r);
}
// Both parameters go through undecoded, for messages whose meaning only the handler knows. The
// handler must return something that converts to LRESULT; a void handler does not compile.
template <auto F> BOOL AfxThunk_Message(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT* r) {
    *r = (AfxThis<F>(w)->*F)(wp, lp);
    return TRUE;
}
template <auto F> BOOL AfxThunk_Show(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT*) {
    (AfxThis<F>(w)->*F)((BOOL)wp, (UINT)lp);
    return TRUE;
}
template <auto F> BOOL AfxThunk_Enable(CCmdTarget* w, UINT, WPARAM wp, LPARAM, LRESULT*) {
    (AfxThis<F>(w)->*F)((BOOL)wp);
    return TRUE;
}
template <auto F> BOOL AfxThunk_GetDlgCode(CCmdTarget* w, UINT, WPARAM, LPARAM, LRESULT* r) {
    *r = (LRESULT)(AfxThis<F>(w)->*F)();
    return TRUE;
}
template <auto F> BOOL AfxThunk_SetCursor(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT* r) {
    *r = (AfxThis<F>(w)->*F)(AfxWndFromHandle((HWND)wp), (UINT)LOWORD(lp), (UINT)HIWORD(lp));
    return TRUE;
}

// One handler serves several controls, so it is handed idFrom to tell which of them sent the
// notification.
template <auto F> BOOL AfxThunk_NotifyRange(CCmdTarget* w, UINT, WPARAM, LPARAM lp, LRESULT* r) {
    auto* n = (NMHDR*)lp;
    (AfxThis<F>(w)->*F)((UINT)n->idFrom, n, r);
    return TRUE;
}
// The scroll bar of WM_HSCROLL/WM_VSCROLL, null for a window's own bars.
template <auto F> BOOL AfxThunk_Scroll(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT*) {
    // The control that scrolls (a scroll bar, trackbar or up-down), as the handler's pointer
    // type, whatever its class; the position is signed, as a scroll bar's range may be.
    using Bar = AfxArg<F, 2>;
    (AfxThis<F>(w)->*F)((UINT)LOWORD(wp), (UINT)(short)HIWORD(wp),
                        reinterpret_cast<Bar>(lp ? AfxWndFromHandle((HWND)lp) : nullptr));
    // The cast of the bar pointer does not check the class, so the pointer type a handler declares
    // has to suit whatever control sends it this message.
    return TRUE;
}
template <auto F> BOOL AfxThunk_QueryIcon(CCmdTarget* w, UINT, WPARAM, LPARAM, LRESULT* r) {
    *r = (LRESULT)(AfxThis<F>(w)->*F)();
    return TRUE;
}
// The point is in screen coordinates. A menu requested from the keyboard has an lParam of -1,
// which decodes to the point (-1, -1), so a handler must test for that before using the position.
template <auto F> BOOL AfxThunk_ContextMenu(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT*) {
    (AfxThis<F>(w)->*F)(AfxWndFromHandle((HWND)wp), CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
    return TRUE;
}
// wParam is passed whole. The system uses its four lowest bits itself, so a handler compares (nID
// & 0xFFF0) with the SC_ constants: 0xF012 then matches SC_MOVE, 0xF010.
template <auto F> BOOL AfxThunk_SysCommand(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT*) {
    (AfxThis<F>(w)->*F)((UINT)wp, lp);
    return TRUE;
}
// The distance is the signed high word of wParam: 0x0078 is 120, one notch away from the user, and
// 0xFF88 is -120, one notch towards the user. The point is in screen coordinates, unlike the
// client coordinates that AfxThunk_Mouse passes on.
template <auto F> BOOL AfxThunk_Wheel(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT* r) {
    *r = (AfxThis<F>(w)->*F)((UINT)LOWORD(wp), (short)HIWORD(wp),
                             CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
    return TRUE;
}
template <auto F> BOOL AfxThunk_GetMinMax(CCmdTarget* w, UINT, WPARAM, LPARAM lp, LRESULT*) {
    (AfxThis<F>(w)->*F)((MINMAXINFO*)lp);
    return TRUE;
}
// With wParam TRUE, lParam points to a full NCCALCSIZE_PARAMS with three rectangles; with FALSE it
// points to a single RECT, so a handler may then touch only rgrc[0].
template <auto F> BOOL AfxThunk_NcCalcSize(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT*) {
    (AfxThis<F>(w)->*F)((BOOL)wp, (NCCALCSIZE_PARAMS*)lp);
    return TRUE;
}
// Shared by two messages. Edits to the structure take effect in WM_WINDOWPOSCHANGING, which comes
// before the move; in WM_WINDOWPOSCHANGED the move is done and the structure only reports it.
template <auto F> BOOL AfxThunk_WindowPos(CCmdTarget* w, UINT, WPARAM, LPARAM lp, LRESULT*) {
    (AfxThis<F>(w)->*F)((WINDOWPOS*)lp);
    return TRUE;
}
template <auto F> BOOL AfxThunk_NcHitTest(CCmdTarget* w, UINT, WPARAM, LPARAM lp, LRESULT* r) {
    *r = (LRESULT)(AfxThis<F>(w)->*F)(CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
    return TRUE;
}

template <auto F> BOOL AfxThunk_DeleteItem(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT* r) {
    (AfxThis<F>(w)->*F)((int)wp, (LPDELETEITEMSTRUCT)lp);
    *r = TRUE;
    return TRUE;
}
// The answer is the order of two items, -1, 0 or 1, and must reach the sender unchanged; answering
// TRUE as the other owner-draw thunks do would report 1 each time.
template <auto F> BOOL AfxThunk_CompareItem(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT* r) {
    *r = (AfxThis<F>(w)->*F)((int)wp, (LPCOMPAREITEMSTRUCT)lp);
    return TRUE;
}
// The position is widened through short before it becomes a UINT: 0xFFFB turns into 0xFFFFFFFB,
// which a handler gets back as -5 by casting to int. No bar pointer is passed, as the control is
// the object called.
template <auto F> BOOL AfxThunk_ScrollReflect(CCmdTarget* w, UINT, WPARAM wp, LPARAM, LRESULT*) {
    (AfxThis<F>(w)->*F)((UINT)LOWORD(wp), (UINT)(short)HIWORD(wp));
    return TRUE;
}

// ---- Message-map macros -------------------------------------------------------------------------
#define ON_WM_QUERYDRAGICON() AFX_ENTRY(WM_QUERYDRAGICON, AfxThunk_QueryIcon, OnQueryDragIcon)
#define ON_WM_CONTEXTMENU() AFX_ENTRY(WM_CONTEXTMENU, AfxThunk_ContextMenu, OnContextMenu)
#define ON_WM_SYSCOMMAND() AFX_ENTRY(WM_SYSCOMMAND, AfxThunk_SysCommand, OnSysCommand)
#define ON_WM_MOUSEWHEEL() AFX_ENTRY(WM_MOUSEWHEEL, AfxThunk_Wheel, OnMouseWheel)
#define ON_WM_GETMINMAXINFO() AFX_ENTRY(WM_GETMINMAXINFO, AfxThunk_GetMinMax, OnGetMinMaxInfo)
// The client area is what OnNcCalcSize leaves in the rectangle(s); the message answers 0.
#define ON_WM_NCCALCSIZE() AFX_ENTRY(WM_NCCALCSIZE, AfxThunk_NcCalcSize, OnNcCalcSize)
#define ON_WM_NCHITTEST() AFX_ENTRY(WM_NCHITTEST, AfxThunk_NcHitTest, OnNcHitTest)
#define ON_WM_WINDOWPOSCHANGING()                                                                  \
    AFX_ENTRY(WM_WINDOWPOSCHANGING, AfxThunk_WindowPos, OnWindowPosChanging)
#define ON_WM_WINDOWPOSCHANGED()                                                                   \
    AFX_ENTRY(WM_WINDOWPOSCHANGED, AfxThunk_WindowPos, OnWindowPosChanged)
#define ON_WM_CHILDACTIVATE() AFX_ENTRY(WM_CHILDACTIVATE, AfxThunk_v, OnChildActivate)
#define ON_WM_CREATE() AFX_ENTRY(WM_CREATE, AfxThunk_Create, OnCreate)
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, AfxThunk_v, OnDestroy)
#define ON_WM_NCDESTROY() AFX_ENTRY(WM_NCDESTROY, AfxThunk_v, OnNcDestroy)
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, AfxThunk_v, OnClose)
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, AfxThunk_v, OnPaint)
#define ON_WM_ERASEBKGND() AFX_ENTRY(WM_ERASEBKGND, AfxThunk_Erase, OnEraseBkgnd)
#define ON_WM_SIZE() AFX_ENTRY(WM_SIZE, AfxThunk_Size, OnSize)
#define ON_WM_MOVE() AFX_ENTRY(WM_MOVE, AfxThunk_Move, OnMove)
#define ON_WM_SHOWWINDOW() AFX_ENTRY(WM_SHOWWINDOW, AfxThunk_Show, OnShowWindow)
#define ON_WM_ENABLE() AFX_ENTRY(WM_ENABLE, AfxThunk_Enable, OnEnable)
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, AfxThunk_Timer, OnTimer)
#define ON_WM_MOUSEMOVE() AFX_ENTRY(WM_MOUSEMOVE, AfxThunk_Mouse, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_ENTRY(WM_LBUTTONDOWN, AfxThunk_Mouse, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_ENTRY(WM_LBUTTONUP, AfxThunk_Mouse, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_ENTRY(WM_LBUTTONDBLCLK, AfxThunk_Mouse, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_ENTRY(WM_RBUTTONDOWN, AfxThunk_Mouse, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_ENTRY(WM_RBUTTONUP, AfxThunk_Mouse, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_ENTRY(WM_RBUTTONDBLCLK, AfxThunk_Mouse, OnRButtonDblClk)
#define ON_WM_KEYDOWN() AFX_ENTRY(WM_KEYDOWN, AfxThunk_Key, OnKeyDown)
#define ON_WM_KEYUP() AFX_ENTRY(WM_KEYUP, AfxThunk_Key, OnKeyUp)
#define ON_WM_CHAR() AFX_ENTRY(WM_CHAR, AfxThunk_Key, OnChar)
#define ON_WM_SYSKEYDOWN() AFX_ENTRY(WM_SYSKEYDOWN, AfxThunk_Key, OnSysKeyDown)
#define ON_WM_SETFOCUS() AFX_ENTRY(WM_SETFOCUS, AfxThunk_Focus, OnSetFocus)
#define ON_WM_KILLFOCUS() AFX_ENTRY(WM_KILLFOCUS, AfxThunk_Focus, OnKillFocus)
#define ON_WM_CAPTURECHANGED() AFX_ENTRY(WM_CAPTURECHANGED, AfxThunk_Focus, OnCaptureChanged)
#define ON_WM_GETDLGCODE() AFX_ENTRY(WM_GETDLGCODE, AfxThunk_GetDlgCode, OnGetDlgCode)
#define ON_WM_SETCURSOR() AFX_ENTRY(WM_SETCURSOR, AfxThunk_SetCursor, OnSetCursor)
#define ON_WM_HSCROLL() AFX_ENTRY(WM_HSCROLL, AfxThunk_Scroll, OnHScroll)
#define ON_WM_VSCROLL() AFX_ENTRY(WM_VSCROLL, AfxThunk_Scroll, OnVScroll)
#define ON_WM_DELETEITEM() AFX_ENTRY(WM_DELETEITEM, AfxThunk_DeleteItem, OnDeleteItem)
#define ON_WM_COMPAREITEM() AFX_ENTRY(WM_COMPAREITEM, AfxThunk_CompareItem, OnCompareItem)
// A scrolling control handles its own WM_HSCROLL/WM_VSCROLL: HScroll(nSBCode, nPos).
#define ON_WM_HSCROLL_REFLECT()                                                                    \
    AFX_ENTRY(WM_REFLECT_BASE + WM_HSCROLL, AfxThunk_ScrollReflect, HScroll)
#define ON_WM_VSCROLL_REFLECT()                                                                    \
    AFX_ENTRY(WM_REFLECT_BASE + WM_VSCROLL, AfxThunk_ScrollReflect, VScroll)
// WM_CTLCOLORMSGBOX ... WM_CTLCOLORSTATIC all reach OnCtlColor(CDC*, CWnd*, UINT nCtlColor).
#define ON_WM_CTLCOLOR() AFX_ENTRY(WM_CTLCOLOR, AfxThunk_CtlColor, OnCtlColor)
#define ON_WM_DRAWITEM() AFX_ENTRY(WM_DRAWITEM, AfxThunk_DrawItem, OnDrawItem)
#define ON_WM_MEASUREITEM() AFX_ENTRY(WM_MEASUREITEM, AfxThunk_MeasureItem, OnMeasureItem)
// Reflected to the control itself.
#define ON_WM_CTLCOLOR_REFLECT()                                                                   \
    AFX_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR, AfxThunk_CtlColorReflect, CtlColor)
#define ON_WM_DRAWITEM_REFLECT()                                                                   \
    AFX_ENTRY(WM_REFLECT_BASE + WM_DRAWITEM, AfxThunk_DrawReflect, DrawItem)
#define ON_WM_MEASUREITEM_REFLECT()                                                                \
    AFX_ENTRY(WM_REFLECT_BASE + WM_MEASUREITEM, AfxThunk_MeasureReflect, MeasureItem)
#define ON_MESSAGE(message, memberFxn) AFX_ENTRY_FN(message, AfxThunk_Message, memberFxn)
// The number of a registered message is known only at run time, so it is read through the pointer
// when the entry is built; the variable must already hold the registered number by then.
#define ON_REGISTERED_MESSAGE(pMessage, memberFxn)                                                 \
    AFX_ENTRY_FN(*(pMessage), AfxThunk_Message, memberFxn)

// An entry lists the message, the notification code, the first and last identifier and the thunk;
// a single control repeats its identifier to form a range of one. The macro ends in a comma so
// that entries can follow one another in an initialiser list.
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                     \
    {WM_COMMAND, (UINT)(wNotifyCode), (UINT)(id), (UINT)(id), &AfxThunk_v<memberFxn>},
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                                       \
    {WM_COMMAND, (UINT)(wNotifyCode), (UINT)(id), (UINT)(idLast),                                  \
     &AfxThunk_CommandRange<memberFxn>},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
// A code has a meaning only together with the kind of control: 5 is a double click for a button,
// an edit change for a combo box and a loss of focus for a list box. The macro must therefore fit
// the control behind id, as nothing here checks it.
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(5, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(6, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(7, id, memberFxn)
#define ON_CBN_ERRSPACE(id, memberFxn) ON_CONTROL((UINT)(-1), id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(1, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(2, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(3, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(4, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(5, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(6, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(7, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(8, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(9, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(10, id, memberFxn)
#define ON_LBN_ERRSPACE(id, memberFxn) ON_CONTROL((UINT)(-2), id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(1, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(2, id, memberFxn)
#define ON_LBN_SELCANCEL(id, memberFxn) ON_CONTROL(3, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(4, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(5, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(0x0100, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(0x0200, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(0x0300, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(0x0400, id, memberFxn)
#define ON_EN_ERRSPACE(id, memberFxn) ON_CONTROL(0x0500, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(0x0501, id, memberFxn)
#define ON_EN_HSCROLL(id, memberFxn) ON_CONTROL(0x0601, id, memberFxn)
#define ON_EN_VSCROLL(id, memberFxn) ON_CONTROL(0x0602, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(1, id, memberFxn)
#define ON_STN_ENABLE(id, memberFxn) ON_CONTROL(2, id, memberFxn)
#define ON_STN_DISABLE(id, memberFxn) ON_CONTROL(3, id, memberFxn)
// Belongs in the map of the control that sends the notification, so no identifier is needed to
// pick the sender and both fields are 0.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)                                                 \
    {WM_REFLECT_BASE + WM_COMMAND, (UINT)(wNotifyCode), 0, 0, &AfxThunk_v<memberFxn>},
// Many WM_NOTIFY codes are negative constants; the cast gives them the unsigned form of the code
// field in NMHDR, so -2 is stored as 0xFFFFFFFE.
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                      \
    {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(id), (UINT)(id), &AfxThunk_Notify<memberFxn>},
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                                        \
    {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(id), (UINT)(idLast), &AfxThunk_NotifyRange<memberFxn>},
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                                  \
    {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(wNotifyCode), 0, 0, &AfxThunk_Notify<memberFxn>},
// The handler returns TRUE to stop the notification, FALSE to let the parent see it too.
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                               \
    {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(wNotifyCode), 0, 0, &AfxThunk_NotifyEx<memberFxn>},

// ---- CWnd ---------------------------------------------------------------------------------------
class MARVANE_API CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Handle maps
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);
    // After this call a pointer that FromHandle gave for a window without an attached object must
    // not be used any more. Keep the HWND instead and ask again when the object is needed.
    static void DeleteTempMap();
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    // The window already exists when it is subclassed, so its WM_CREATE has normally passed and
    // OnCreate will not run for it; set-up work needs another place.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    // Creation and destruction
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                        const RECT& rect, CWnd* pParentWnd, UINT nID, void* pContext = nullptr);
    // nIDorHMenu has the double role it has in CreateWindowEx: the control identifier for a child
    // window, a menu handle otherwise. Declaring one CreateEx in a derived class hides the other
    // overload there unless a using-declaration brings it in.
    virtual BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName,
                          DWORD dwStyle, int x, int y, int nWidth, int nHeight, HWND hWndParent,
                          HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                  const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCTA& cs);

    // Message handling
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The BOOL and *pResult are separate because 0 is a valid answer: the BOOL says whether the
    // message was handled, *pResult what to return for it.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default();
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Looks for a command handler in the message map.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // A notification (command, notify, owner draw, colour) from the parent: the default offers it
    // to the reflected entries of this window's message map.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Offers the message being handled to the child hWndChild; TRUE when the child took it.
    static BOOL ReflectLastMsg(HWND hWndChild, LRESULT* pResult = nullptr);
    BOOL SendChildNotifyLastMsg(LRESULT* pResult = nullptr);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Calls PreTranslateMessage from the window of the message up to hWndStop (included) or its
    // top-level window.
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);
    virtual void PostNcDestroy();
    const MSG* GetCurrentMessage();

    // Owner-drawn children call these through reflection.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);

    // Wrappers
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    CWnd* GetTopLevelParent() const;
    CWnd* SetParent(CWnd* pWndNewParent);
    CWnd* GetDlgItem(int nID) const;
    void GetDlgItem(int nID, HWND* phWnd) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);
    CWnd* GetWindow(UINT nCmd) const;
    BOOL IsChild(const CWnd* pWnd) const;
    void SetWindowText(LPCSTR lpszString);
    int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int nID, LPCSTR lpszString);
    int GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const;
    int GetDlgItemText(int nID, CString& rString) const;
    // The value is unsigned only in type: with bSigned TRUE an argument of -1 is shown as -1, with
    // FALSE as 4294967295.
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    // A text that is not a number gives 0, the same as a real 0; lpTrans tells the two apart and
    // may be left null when the difference does not matter.
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    // Checks nIDCheckButton and clears the other buttons of nIDFirstButton..nIDLastButton.
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    // The checked button of the range, 0 when none is.
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;
    // The window's big (ICON_BIG) or small icon (WM_SETICON); returns the previous one.
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const;

    // Data exchange: from the member variables to the controls (FALSE) or back with
    // validation (TRUE). FALSE when a validation failed; the focus is then on the control.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // Offers each child control with an identifier to pTarget's update handlers; controls
    // without a handler are disabled when bDisableIfNoHndler is set.
    void UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const;

    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const;
    void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const;
    // Takes a width and a height, whereas the RECT form takes edges: 10, 20, 100, 50 here equals
    // the rectangle 10, 20, 110, 70.
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void CenterWindow(CWnd* pAlternateOwner = nullptr);
    BOOL ShowWindow(int nCmdShow);
    // The menu bar (a temporary wrapper unless attached to a CMenu), see CMenu.h.
    class CMenu* GetMenu() const;
    // The window menu (a temporary wrapper; null without WS_SYSMENU or after a revert).
    class CMenu* GetSystemMenu(BOOL bRevert) const;
    BOOL SetMenu(class CMenu* pMenu);
    void DrawMenuBar();
    // Default handlers of menu messages: each passes the message on.
    void OnInitMenu(class CMenu* pMenu);
    void OnInitMenuPopup(class CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    CWnd* ChildWindowFromPoint(POINT point) const;
    static CWnd* WindowFromPoint(POINT point);
    void BringWindowToTop();
    CWnd* SetActiveWindow();
    static CWnd* GetActiveWindow();

    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void InvalidateRgn(CRgn* pRgn, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    void UpdateWindow();
    // The default flags invalidate the area, have its background erased and finish the painting
    // before the call returns. A null rectangle together with a null region means the whole client
    // area.
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, CRgn* prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void SetRedraw(BOOL bRedraw = TRUE);
    // A DC from GetDC or GetWindowDC has to go back through ReleaseDC of the same window. In a
    // WM_PAINT handler BeginPaint and EndPaint are the pair to use, since they also validate the
    // update region.
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* pDC);
    CDC* BeginPaint(LPPAINTSTRUCT lpPaint);
    void EndPaint(LPPAINTSTRUCT lpPaint);

    // Without lpfnTimer the timer arrives as WM_TIMER and reaches OnTimer through ON_WM_TIMER.
    // Setting an identifier that is already running on this window replaces that timer instead of
    // adding a second one.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);
    CWnd* SetCapture();
    static CWnd* GetCapture();
    CWnd* SetFocus();
    static CWnd* GetFocus();

    // Waits for the answer, so lParam may point to local data. PostMessage returns at once and the
    // message is handled later, when such data would be gone.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);

    // The window's own scroll bars (SB_HORZ, SB_VERT) and window scrolling.
    BOOL SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    // Positions here are 32 bits wide, while the nPos of OnHScroll and OnVScroll comes from 16
    // bits: a position of 70000 arrives there as 4464. Handlers of long ranges therefore read
    // nTrackPos from here, which SIF_ALL includes.
    BOOL GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL);
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    int GetScrollPos(int nBar) const;
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    void GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const;
    int GetScrollLimit(int nBar);
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE);
    BOOL EnableScrollBar(int nSBFlags, UINT nArrowFlags = ESB_ENABLE_BOTH);
    void ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect = nullptr,
                      LPCRECT lpClipRect = nullptr);
    int ScrollWindowEx(int dx, int dy, LPCRECT lpRectScroll, LPCRECT lpRectClip, CRgn* prgnUpdate,
                       LPRECT lpRectUpdate, UINT flags);

    // The framework's window procedure: every window with a permanent CWnd runs through it.
    static LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;
    // Exchanges the members with the controls; the default exchanges nothing.
    virtual void DoDataExchange(CDataExchange* pDX);

    // Default handlers: each passes the message on to the default procedure.
    int OnCreate(LPCREATESTRUCTA lpCreateStruct);
    // These handlers are not virtual. A derived class declares its own function of the same name,
    // which hides this one and is called through its message map; it reaches the default
    // processing by calling the CWnd version explicitly.
    void OnDestroy();
    void OnNcDestroy();
    void OnClose();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnSize(UINT nType, int cx, int cy);
    void OnMove(int x, int y);
    void OnShowWindow(BOOL bShow, UINT nStatus);
    void OnEnable(BOOL bEnable);
    void OnTimer(UINT_PTR nIDEvent);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    void OnRButtonDblClk(UINT nFlags, CPoint point);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnSetFocus(CWnd* pOldWnd);
    void OnKillFocus(CWnd* pNewWnd);
    void OnCaptureChanged(CWnd* pWnd);
    UINT OnGetDlgCode();
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    HCURSOR OnQueryDragIcon();
    void OnContextMenu(CWnd* pWnd, CPoint pos);
    void OnSysCommand(UINT nID, LPARAM lParam);
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    LRESULT OnNcHitTest(CPoint point);
    void OnWindowPosChanging(WINDOWPOS* lpwndpos);
    void OnWindowPosChanged(WINDOWPOS* lpwndpos);
    void OnChildActivate();
    // These reflect the message to the child first.
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    // The scrolling control (pScrollBar, null for the window's own bars) may take it first.
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    // Owner-drawn list items: the list (hwndItem) sees them first.
    void OnDeleteItem(int nIDCtl, LPDELETEITEMSTRUCT lpDeleteItemStruct);
    int OnCompareItem(int nIDCtl, LPCOMPAREITEMSTRUCT lpCompareItemStruct);

    WNDPROC m_pfnSuper; // the procedure this window had before it was subclassed
    bool m_bTemporary;

    // Both friends can use the protected members of CWnd, such as DoDataExchange and m_pfnSuper.
    // Friendship is not inherited, so protected members that a derived class adds stay closed to
    // them.
    friend class CWinThread;
    friend class CDataExchange;
};

MARVANE_API CWnd* AfxGetMainWnd();
// Registers (once) and names a window class with these attributes for CWnd::Create.
MARVANE_API LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr,
                                       HBRUSH hbrBackground = nullptr, HICON hIcon = nullptr);
// Window class names the framework registers for its windows.
#define AFX_WND "AfxWnd"
