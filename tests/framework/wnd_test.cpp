// The framework's windows: message maps, handle maps, subclassing, reflection, pre-translation,
// window device contexts and dialogs.
#include "framework/CDialog.h"
#include "framework/CWinThread.h"
#include "framework/CWndDC.h"
#include "win32/dlgtemplate.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Null outside the FrameworkWindows fixture, in which case Log drops its text.
std::vector<std::string>* g_log = nullptr;
void Log(const std::string& s) {
    if (g_log)
        g_log->push_back(s);
}

void Pump() {
    MarvanePumpMessages();
}

POINT Screen(HWND h, int x, int y) {
    POINT p{x, y};
    ClientToScreen(h, &p);
    return p;
}

// The coordinates count from the corner of the captured window, not from the screen. The old
// bitmap is selected back first, because a bitmap still selected into a device context cannot be
// deleted.
COLORREF Pixel(HWND h, int x, int y) {
    HBITMAP bmp = MarvaneCaptureWindow(h);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    return c;
}

class CDragWnd : public CWnd {
public:
    int created = 0;
    int timers = 0;
    std::vector<CPoint> drag;
    bool dragging = false;
    std::string keys;

protected:
    int OnCreate(LPCREATESTRUCTA cs) {
        created++;
        // The base result is passed on, since -1 from this handler would cancel the window's
        // creation.
        return CWnd::OnCreate(cs);
    }
    void OnPaint() {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        CBrush blue(RGB(0, 0, 255));
        dc.FillRect(&rc, &blue);
    }
    void OnLButtonDown(UINT, CPoint p) {
        // Capture keeps mouse messages coming to this window after the pointer leaves it, so
        // recorded points can lie outside its client area.
        SetCapture();
        dragging = true;
        drag.push_back(p);
    }
    void OnMouseMove(UINT flags, CPoint p) {
        // A move counts during a drag alone: the button went down here, capture is still held and
        // the message reports the left button as pressed.
        if (dragging && GetCapture() == this && (flags & MK_LBUTTON))
            drag.push_back(p);
    }
    void OnLButtonUp(UINT, CPoint p) {
        if (GetCapture() == this)
            ReleaseCapture();
        dragging = false;
        drag.push_back(p);
    }
    void OnTimer(UINT_PTR id) {
        if (id == 7)
            timers++;
    }
    // Key-down codes and typed characters share one string, which therefore also shows their
    // order: pressing X without Shift gives "d88 " and then "x".
    void OnKeyDown(UINT ch, UINT, UINT) { keys += "d" + std::to_string(ch) + " "; }
    void OnChar(UINT ch, UINT, UINT) { keys += (char)ch; }
    void OnSetFocus(CWnd*) { Log("setfocus"); }
    void OnKillFocus(CWnd*) { Log("killfocus"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDragWnd, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

struct FrameworkWindows : ::testing::Test {
    FrameworkWindows() {
        g_log = &log;
        LPCSTR cls = AfxRegisterWndClass(0, nullptr, (HBRUSH)GetStockObject(WHITE_BRUSH));
        // A popup without a border has its client area at its own corner, so client coordinates
        // also serve as positions in the captured picture.
        EXPECT_TRUE(top.CreateEx(0, cls, "top", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                                 nullptr));
    }
    ~FrameworkWindows() override {
        // Members are destroyed after this body, so the pointer is cleared before the log goes
        // away. The clock is also switched back, so that later tests do not inherit a stopped one.
        g_log = nullptr;
        MarvaneTestClockEnable(FALSE);
    }
    std::vector<std::string> log;
    CWnd top;
};

TEST_F(FrameworkWindows, MessageMapDrivesAWindow) {
    CDragWnd w;
    ASSERT_TRUE(w.Create(nullptr, "drag", WS_VISIBLE, CRect(10, 10, 110, 60), &top, 5));
    EXPECT_EQ(w.created, 1);
    EXPECT_EQ(CWnd::FromHandlePermanent(w.m_hWnd), &w);
    EXPECT_EQ(w.GetDlgCtrlID(), 5);
    EXPECT_EQ(top.GetDlgItem(5), &w);
    Pump();
    EXPECT_EQ(Pixel(top.m_hWnd, 20, 20), RGB(0, 0, 255));
    EXPECT_EQ(Pixel(top.m_hWnd, 5, 5), RGB(255, 255, 255));

    // press, drag out of the window, release: capture keeps the messages coming
    POINT p = Screen(w.m_hWnd, 10, 10);
    MarvaneInjectMouseMove(p.x, p.y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    Pump();
    // The press was at client (10, 10), so this move arrives as (210, 15), well outside the 100 by
    // 50 child. The first move, made before the press, is not recorded, which leaves three points:
    // press, move and release.
    MarvaneInjectMouseMove(p.x + 200, p.y + 5);
    Pump();
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    Pump();
    ASSERT_EQ(w.drag.size(), 3u);
    EXPECT_EQ(w.drag[1].x, 210);
    EXPECT_EQ(w.drag[2].y, 15);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // timers by the test clock
    MarvaneTestClockEnable(TRUE);
    w.SetTimer(7, 100);
    // Timer messages do not pile up in the queue, so the messages are pumped after each step of
    // 100; one pump after both steps could count a single tick.
    MarvaneTestClockAdvance(100);
    Pump();
    MarvaneTestClockAdvance(100);
    Pump();
    EXPECT_EQ(w.timers, 2);
    w.KillTimer(7);

    // focus and keys
    w.SetFocus();
    MarvaneInjectKey('X', TRUE);
    MarvaneInjectKey('X', FALSE);
    Pump();
    EXPECT_EQ(w.keys, "d88 x");
    top.SetFocus();
    EXPECT_EQ(log, (std::vector<std::string>{"setfocus", "killfocus"}));

    // the object's destruction takes the window with it
    HWND h = w.m_hWnd;
    w.DestroyWindow();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(w.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

TEST_F(FrameworkWindows, HandleMapsAttachAndTemporaries) {
    // The window is made directly through the system call, so the framework has no permanent
    // object for it.
    HWND raw = CreateWindowExA(0, AfxRegisterWndClass(0), "raw", WS_CHILD, 0, 0, 10, 10, top.m_hWnd,
                               (HMENU)9, nullptr, nullptr);
    ASSERT_NE(raw, nullptr);
    CWnd* temp = CWnd::FromHandle(raw);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(CWnd::FromHandle(raw), temp); // the same wrapper until the map is cleared
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
    CString text;
    temp->GetWindowText(text);
    EXPECT_STREQ((LPCSTR)text, "raw");
    // The wrapper that temp points to is gone after this call, and temp must not be used again.
    CWnd::DeleteTempMap();
    EXPECT_TRUE(IsWindow(raw)); // temporaries never destroy their window

    CWnd attached;
    EXPECT_TRUE(attached.Attach(raw));
    EXPECT_FALSE(CWnd().Attach(raw)); // one permanent object per window
    EXPECT_EQ(CWnd::FromHandle(raw), &attached);
    // Detaching gives the handle back and leaves the window alive, so the test has to destroy it
    // itself.
    EXPECT_EQ(attached.Detach(), raw);
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
    DestroyWindow(raw);
}

// A control of the tests: on a click it sends the usual notifications to its parent.
LRESULT CALLBACK NotifierProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // The messages are sent, not posted, so the parent and the reflecting control have handled
    // them all before this branch returns.
    if (m == WM_LBUTTONUP) {
        HWND parent = GetParent(h);
        int id = GetDlgCtrlID(h);
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)h);
        // The code 77 is the one that CReflecting names in its ON_NOTIFY_REFLECT entry.
        NMHDR n{h, (UINT_PTR)id, 77};
        SendMessageA(parent, WM_NOTIFY, id, (LPARAM)&n);
        HDC dc = GetDC(h);
        HBRUSH b = (HBRUSH)SendMessageA(parent, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)h);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = id;
        dis.hwndItem = h;
        dis.hDC = dc;
        GetClientRect(h, &dis.rcItem);
        SendMessageA(parent, WM_DRAWITEM, id, (LPARAM)&dis);
        ReleaseDC(h, dc);
        // The brush that came back is kept as a window property, so the test can later check who
        // answered the colour request.
        SetPropA(h, "brush", (HANDLE)b);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

class CReflecting : public CWnd {
public:
    int clicked = 0, notified = 0, drawn = 0;
    HBRUSH brush = nullptr;

protected:
    void OnClicked() { clicked++; }
    void OnNotify77(NMHDR* n, LRESULT* r) {
        notified++;
        *r = n->code + 1;
    }
    // WM_CTLCOLORSTATIC reaches this handler as type 6, CTLCOLOR_STATIC. For other types a null
    // brush declines the request.
    HBRUSH CtlColor(CDC*, UINT nCtlColor) { return nCtlColor == 6 ? brush : nullptr; }
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        drawn++;
        CDC* dc = CDC::FromHandle(dis->hDC);
        CBrush green(RGB(0, 255, 0));
        dc->FillRect(&dis->rcItem, &green);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflecting, CWnd)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
ON_NOTIFY_REFLECT(77, OnNotify77)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

class CTestDialog : public CDialog {
public:
    // The template is needed for DoModal; the modeless test passes null here and hands its
    // template to CreateIndirect instead.
    explicit CTestDialog(const DLGTEMPLATE* t, CWnd* parent = nullptr) {
        InitModalIndirect(t, parent);
    }
    CReflecting control;
    int parentClicks = 0;
    int initCalls = 0;
    std::vector<std::string> pre;
    int endWith = 0;
    bool injectClick = false;

protected:
    BOOL OnInitDialog() override {
        initCalls++;
        CDialog::OnInitDialog();
        // Subclassing has to wait until this point, when the dialog's child windows exist. From
        // here on the notifications of item 100 go to control first.
        EXPECT_TRUE(control.SubclassDlgItem(100, this));
        control.brush = (HBRUSH)GetStockObject(BLACK_BRUSH);
        // The message is posted, not sent, so the input is injected once the modal loop runs and
        // the dialog can receive it.
        if (injectClick)
            PostMessage(WM_APP);
        return TRUE;
    }
    LRESULT OnApp(WPARAM, LPARAM) {
        RECT rc;
        control.GetWindowRect(&rc);
        MarvaneInjectMouseMove(rc.left + 2, rc.top + 2);
        MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
        MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
        // then a key the control pre-translates, then Escape for the dialog
        control.SetFocus();
        MarvaneInjectKey(VK_DOWN, TRUE);
        MarvaneInjectKey(VK_DOWN, FALSE);
        // Escape comes last because it closes the dialog with IDCANCEL; the click before it is
        // handled first.
        MarvaneInjectKey(VK_ESCAPE, TRUE);
        MarvaneInjectKey(VK_ESCAPE, FALSE);
        return 0;
    }
    void OnParentClick() { parentClicks++; }
    void OnOtherClick() { EndDialog(endWith); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
ON_BN_CLICKED(100, OnParentClick)
ON_BN_CLICKED(101, OnOtherClick)
ON_MESSAGE(WM_APP, OnApp)
END_MESSAGE_MAP()

// Swallows Down keys aimed at the control before the dialog sees them.
class CKeyFilter : public CReflecting {
public:
    int downs = 0;
    // Returning TRUE stops the message from being translated or dispatched. The release of the key
    // is not counted, so one press adds one.
    BOOL PreTranslateMessage(MSG* m) override {
        if (m->message == WM_KEYDOWN && m->wParam == VK_DOWN) {
            downs++;
            return TRUE;
        }
        return CWnd::PreTranslateMessage(m);
    }
};

struct FrameworkDialogs : ::testing::Test {
    FrameworkDialogs()
        : tpl(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 13, 12, 160, 74, "Test dialog") {
        WNDCLASSA wc{};
        wc.lpfnWndProc = NotifierProc;
        wc.lpszClassName = "MvNotifier";
        wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
        // The class must be registered before a dialog is made from the template, since creating
        // the items looks it up by name.
        RegisterClassA(&wc);
        // The order of the items is also the tab order, so Tab leads from 100 to 101.
        tpl.Add("MvNotifier", "n", 100, WS_TABSTOP, 7, 6, 40, 18)
            .Add("MvNotifier", "end", 101, WS_TABSTOP, 67, 6, 40, 18);
    }
    ~FrameworkDialogs() override { UnregisterClassA("MvNotifier", nullptr); }
    MarvaneDialogTemplate tpl;
};

TEST_F(FrameworkDialogs, ModelessDialogReflectsNotificationsToItsControl) {
    CTestDialog dlg(nullptr);
    ASSERT_TRUE(dlg.CreateIndirect(tpl.Get()));
    EXPECT_EQ(dlg.initCalls, 1);
    dlg.ShowWindow(SW_SHOW);
    Pump();
    HWND item = dlg.control.m_hWnd;
    ASSERT_NE(item, nullptr);
    POINT p = Screen(item, 5, 5);
    MarvaneInjectMouseMove(p.x, p.y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    Pump();
    // the control took its command and notification; the parent's own entry did not run
    EXPECT_EQ(dlg.control.clicked, 1);
    EXPECT_EQ(dlg.parentClicks, 0);
    EXPECT_EQ(dlg.control.notified, 1);
    EXPECT_EQ(dlg.control.drawn, 1);
    EXPECT_EQ(GetPropA(item, "brush"), GetStockObject(BLACK_BRUSH));
    RECT wr, ir;
    dlg.GetWindowRect(&wr);
    // The dialog has a caption and a frame, so the item's place in the captured picture is worked
    // out from the two window rectangles and not from client coordinates.
    GetWindowRect(item, &ir);
    EXPECT_EQ(Pixel(dlg.m_hWnd, ir.left - wr.left + 3, ir.top - wr.top + 3), RGB(0, 255, 0));
    // unsubclassed, the parent sees the click itself
    dlg.control.UnsubclassWindow();
    // The pointer still rests on the item, so no new move is needed. With the reflecting object
    // gone, BN_CLICKED reaches the ON_BN_CLICKED(100) entry of the dialog.
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    Pump();
    EXPECT_EQ(dlg.parentClicks, 1);
    EXPECT_EQ(dlg.control.clicked, 1);
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(FrameworkDialogs, ModalDialogEndedFromAHandler) {
    CTestDialog dlg(tpl.Get());
    // This value plays no part in the first run, because item 101 is not clicked; the result comes
    // from Escape.
    dlg.endWith = 42;
    dlg.injectClick = true;
    // the click on item 100 is reflected; Escape then cancels
    INT_PTR r = dlg.DoModal();
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(dlg.control.clicked, 1);
    EXPECT_EQ(dlg.m_hWnd, nullptr);

    // a handler that ends the dialog with its own result
    CTestDialog second(tpl.Get());
    second.endWith = 42;
    struct Poster {
        static void CALLBACK Fire(HWND h, UINT, UINT_PTR id, DWORD) {
            // Stopping the timer first makes it fire once, even if the work below runs messages
            // again.
            KillTimer(h, id);
            HWND dlgWnd = GetActiveWindow();
            SendMessageA(dlgWnd, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED),
                         (LPARAM)GetDlgItem(dlgWnd, 101));
        }
    };
    // DoModal does not return until the dialog ends, so the timer is started before it. The modal
    // loop delivers the tick, and Fire then sends the click of item 101, whose handler ends the
    // dialog with 42.
    SetTimer(nullptr, 0, 10, &Poster::Fire);
    EXPECT_EQ(second.DoModal(), 42);
}

TEST_F(FrameworkDialogs, PreTranslationWalksFromTheControlUp) {
    class CFilterDialog : public CTestDialog {
    public:
        using CTestDialog::CTestDialog;
        CKeyFilter filter;
        BOOL OnInitDialog() override {
            // The direct base's version is skipped on purpose of the check: it would subclass item
            // 100 with control, and a window can have one permanent object, which here must be
            // filter.
            CDialog::OnInitDialog();
            filter.SubclassDlgItem(100, this);
            filter.SetFocus();
            // The input waits in the queue until the modal loop runs. The filter takes Down, Tab
            // moves the focus to 101, and Return then leads to OnOK.
            MarvaneInjectKey(VK_DOWN, TRUE);
            MarvaneInjectKey(VK_DOWN, FALSE);
            MarvaneInjectKey(VK_TAB, TRUE); // the dialog moves the focus on
            MarvaneInjectKey(VK_TAB, FALSE);
            MarvaneInjectKey(VK_RETURN, TRUE);
            MarvaneInjectKey(VK_RETURN, FALSE);
            // FALSE keeps the focus just set on the filter; TRUE would let the dialog choose the
            // first control itself.
            return FALSE;
        }
        void OnOK() override {
            // The focus is read before the base class ends the dialog, while it still shows where
            // Tab went.
            focusAtOk = ::GetDlgCtrlID(::GetFocus());
            CDialog::OnOK();
        }
        int focusAtOk = 0;
    };
    CFilterDialog dlg(tpl.Get());
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.filter.downs, 1);
    EXPECT_EQ(dlg.focusAtOk, 101);
}

TEST(FrameworkMessageBox, AnsweredByTheTestHandler) {
    struct H {
        static int Answer(HWND, LPCSTR text, LPCSTR, UINT type, void* ctx) {
            *static_cast<std::string*>(ctx) = text;
            // The mask strips icon and default-button flags, so a yes/no box is recognised with
            // any of them added.
            return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : 0;
        }
    };
    std::string seen;
    MarvaneSetMessageBoxHandler(&H::Answer, &seen);
    CWnd w;
    EXPECT_EQ(w.MessageBox("Save?", "Q", MB_YESNO), IDNO);
    EXPECT_EQ(seen, "Save?");
    // The handler holds a pointer to the local string, so it must be removed before seen goes out
    // of scope.
    MarvaneSetMessageBoxHandler(nullptr, nullptr);
}

} // namespace
