// Message-map entries of both handler forms, the entry macros ported code uses, command routing
// from a dialog to the application, command user-interface updates and the notification lockout
// of data exchange.
#include "framework/CDialog.h"
#include "framework/CMenu.h"
#include "framework/CWinApp.h"
#include "win32/dlgtemplate.h"
#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;

class CEntryWnd : public CWnd {
public:
    afx_msg void OnBare() { g_calls.push_back("bare"); }
    afx_msg void OnQualified() { g_calls.push_back("qualified"); }
    afx_msg void OnCbSel() { g_calls.push_back("cbn_selchange"); }
    afx_msg void OnLbDbl() { g_calls.push_back("lbn_dblclk"); }
    afx_msg void OnEdChange() { g_calls.push_back("en_change"); }
    afx_msg void OnEdKill() { g_calls.push_back("en_killfocus"); }
    afx_msg void OnStClick() { g_calls.push_back("stn_clicked"); }
    afx_msg void OnRange(UINT nID) { g_calls.push_back("range " + std::to_string(nID)); }
    afx_msg void OnNotifyX(NMHDR* n, LRESULT* r) {
        g_calls.push_back("notify " + std::to_string(n->code));
        *r = 17;
    }
    afx_msg LRESULT OnUserMsg(WPARAM w, LPARAM l) {
        g_calls.push_back("message " + std::to_string(w + l));
        return 99;
    }
    afx_msg LRESULT OnRegistered(WPARAM w, LPARAM) {
        g_calls.push_back("registered " + std::to_string(w));
        return 5;
    }
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
        g_calls.push_back("hscroll " + std::to_string(code) + " " + std::to_string(pos) +
                          (bar ? " bar" : " own"));
    }
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar*) {
        g_calls.push_back("vscroll " + std::to_string(code) + " " + std::to_string(pos));
    }
    afx_msg HCURSOR OnQueryDragIcon() {
        g_calls.push_back("querydragicon");
        return (HCURSOR)(UINT_PTR)0x1234;
    }
    afx_msg void OnContextMenu(CWnd*, CPoint p) {
        g_calls.push_back("contextmenu " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    afx_msg void OnSize(UINT type, int cx, int cy) {
        if (cx == 77)
            g_calls.push_back("size " + std::to_string(type) + " " + std::to_string(cy));
    }
    afx_msg void OnClose() { g_calls.push_back("close"); }
    afx_msg void OnSysCommand(UINT id, LPARAM) {
        g_calls.push_back("syscommand " + std::to_string(id));
    }
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p) {
        g_calls.push_back("wheel " + std::to_string(flags) + " " + std::to_string(delta) + " " +
                          std::to_string(p.x));
        return TRUE;
    }
    afx_msg void OnKeyDown(UINT ch, UINT rep, UINT) {
        g_calls.push_back("keydown " + std::to_string(ch) + " " + std::to_string(rep));
    }
    afx_msg void OnChar(UINT ch, UINT, UINT) { g_calls.push_back(std::string("char ") + (char)ch); }
    DECLARE_MESSAGE_MAP()
};

const UINT g_registered = RegisterWindowMessageA("MarvaneMsgMapTest");

BEGIN_MESSAGE_MAP(CEntryWnd, CWnd)
ON_BN_CLICKED(10, OnBare)
ON_BN_CLICKED(11, &CEntryWnd::OnQualified)
ON_CBN_SELCHANGE(12, &CEntryWnd::OnCbSel)
ON_LBN_DBLCLK(13, &CEntryWnd::OnLbDbl)
ON_EN_CHANGE(14, &CEntryWnd::OnEdChange)
ON_EN_KILLFOCUS(14, OnEdKill)
ON_STN_CLICKED(15, &CEntryWnd::OnStClick)
ON_COMMAND_RANGE(20, 29, &CEntryWnd::OnRange)
ON_NOTIFY(42, 16, &CEntryWnd::OnNotifyX)
ON_MESSAGE(WM_USER + 5, &CEntryWnd::OnUserMsg)
ON_REGISTERED_MESSAGE(&g_registered, OnRegistered)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_QUERYDRAGICON()
ON_WM_CONTEXTMENU()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_SYSCOMMAND()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_WM_CHAR()
END_MESSAGE_MAP()

struct MessageMaps : ::testing::Test {
    MessageMaps() {
        g_calls.clear();
        LPCSTR cls = AfxRegisterWndClass(0);
        EXPECT_TRUE(w.CreateEx(0, cls, "entries", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
        control = ::CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 10, 10, w.m_hWnd, nullptr,
                                    nullptr, nullptr);
    }
    CEntryWnd w;
    HWND control = nullptr; // the sender of control notifications
};

TEST_F(MessageMaps, EntriesReachTheirHandlers) {
    struct Case {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        const char* call;
        LRESULT result;
    };
    const Case cases[] = {
        {WM_COMMAND, MAKEWPARAM(10, BN_CLICKED), 0, "bare", 1},
        {WM_COMMAND, MAKEWPARAM(11, BN_CLICKED), 0, "qualified", 1},
        {WM_COMMAND, MAKEWPARAM(12, CBN_SELCHANGE), 0, "cbn_selchange", 1},
        {WM_COMMAND, MAKEWPARAM(13, 2), 0, "lbn_dblclk", 1},
        {WM_COMMAND, MAKEWPARAM(14, EN_CHANGE), 0, "en_change", 1},
        {WM_COMMAND, MAKEWPARAM(14, EN_KILLFOCUS), 0, "en_killfocus", 1},
        {WM_COMMAND, MAKEWPARAM(15, STN_CLICKED), 0, "stn_clicked", 1},
        {WM_COMMAND, MAKEWPARAM(24, 0), 0, "range 24", 1},
        {WM_USER + 5, 3, 4, "message 7", 99},
        {g_registered, 8, 0, "registered 8", 5},
        {WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 40), 0, "hscroll 5 40 own", 0},
        {WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0, "vscroll 1 0", 0},
        {WM_QUERYDRAGICON, 0, 0, "querydragicon", 0x1234},
        {WM_CONTEXTMENU, 0, MAKELPARAM(30, 40), "contextmenu 30,40", 0},
        {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(77, 33), "size 2 33", 0},
        {WM_CLOSE, 0, 0, "close", 0},
        {WM_SYSCOMMAND, 0xF020, 0, "syscommand 61472", 0},
        {WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, (WORD)-120), MAKELPARAM(50, 60), "wheel 8 -120 50",
         1},
        {WM_KEYDOWN, VK_F2, MAKELPARAM(3, 0), "keydown 113 3", 0},
        {WM_CHAR, 'q', 1, "char q", 0},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        // A notification code other than 0 with no control would be an accelerator's command.
        LPARAM lp = c.msg == WM_COMMAND && HIWORD(c.wp) ? (LPARAM)control : c.lp;
        LRESULT r = w.SendMessage(c.msg, c.wp, lp);
        ASSERT_EQ(g_calls.size(), 1u) << c.call;
        EXPECT_EQ(g_calls[0], c.call);
        EXPECT_EQ(r, c.result) << c.call;
    }
    // Codes and identifiers that no entry names reach no handler.
    g_calls.clear();
    w.SendMessage(WM_COMMAND, MAKEWPARAM(12, CBN_DROPDOWN), 0);
    w.SendMessage(WM_COMMAND, MAKEWPARAM(30, 0), 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(IsWindow(w.m_hWnd)); // OnClose took WM_CLOSE
}

TEST_F(MessageMaps, NotificationsOfChildren) {
    NMHDR n{nullptr, 16, 42};
    EXPECT_EQ(w.SendMessage(WM_NOTIFY, 16, (LPARAM)&n), 17);
    NMHDR other{nullptr, 16, 43};
    EXPECT_EQ(w.SendMessage(WM_NOTIFY, 16, (LPARAM)&other), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"notify 42"});
}

// ---- Command routing ------------------------------------------------------------------------

class CRouteApp : public CWinApp {
public:
    CRouteApp() : CWinApp("Route") {}
    afx_msg void OnAppCommand() { g_calls.push_back("app"); }
    afx_msg void OnUpdateAppCommand(CCmdUI* ui) {
        g_calls.push_back("update " + std::to_string(ui->m_nID));
        ui->Enable(FALSE);
        ui->SetText("Disabled by app");
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRouteApp, CWinApp)
ON_COMMAND(0x8101, &CRouteApp::OnAppCommand)
ON_UPDATE_COMMAND_UI(0x8101, &CRouteApp::OnUpdateAppCommand)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

class CRouteDlg : public CDialog {
public:
    explicit CRouteDlg(const DLGTEMPLATE* t) { InitModalIndirect(t); }
    afx_msg void OnOwn() { g_calls.push_back("dialog"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRouteDlg, CDialog)
ON_BN_CLICKED(0x8102, &CRouteDlg::OnOwn)
END_MESSAGE_MAP()

int Answer(HWND, LPCSTR text, LPCSTR, UINT, void*) {
    g_calls.push_back(std::string("box ") + text);
    return IDOK;
}

TEST(CommandRouting, DialogCommandsGoOnToTheApplication) {
    int r = marvane_test::RunInChild([] {
        g_calls.clear();
        CRouteApp app;
        MarvaneSetMessageBoxHandler(Answer, nullptr);
        MarvaneDialogTemplate t(WS_POPUP | WS_CAPTION, 0, 0, 200, 100, "route");
        t.Add(MARVANE_DLG_BUTTON, "App", 0x8101, BS_PUSHBUTTON, 10, 10, 60, 20);
        t.Add(MARVANE_DLG_BUTTON, "Own", 0x8102, BS_PUSHBUTTON, 80, 10, 60, 20);
        t.Add(MARVANE_DLG_BUTTON, "Help", ID_HELP, BS_PUSHBUTTON, 10, 40, 60, 20);
        t.Add(MARVANE_DLG_BUTTON, "Low", 0x0101, BS_PUSHBUTTON, 80, 40, 60, 20);
        CRouteDlg dlg(t.Get());
        if (!dlg.CreateIndirect(t.Get()))
            return 1;
        for (UINT id : {0x8101u, 0x8102u, (UINT)ID_HELP, 0x0101u})
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                            (LPARAM)::GetDlgItem(dlg.m_hWnd, (int)id));
        std::vector<std::string> want = {"app", "dialog", "box Failed to launch help."};
        if (g_calls != want)
            return 2;
        // Update handlers of the application set the state of the dialog's controls.
        g_calls.clear();
        dlg.UpdateDialogControls(&dlg, TRUE);
        HWND appButton = ::GetDlgItem(dlg.m_hWnd, 0x8101);
        char text[64];
        ::GetWindowTextA(appButton, text, sizeof text);
        if (g_calls != std::vector<std::string>{"update 33025"} || ::IsWindowEnabled(appButton) ||
            std::string(text) != "Disabled by app")
            return 3;
        // A control with neither an update nor a command handler is disabled; one with a
        // command handler stays enabled.
        if (::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, 0x0101)) ||
            !::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, 0x8102)))
            return 4;
        dlg.DestroyWindow();
        return 0;
    });
    EXPECT_EQ(r, 0);
}

// ---- Data exchange lockout ------------------------------------------------------------------

class CLockDlg : public CDialog {
public:
    CString m_text = "set by exchange";
    afx_msg void OnChange() { g_calls.push_back("change"); }
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 30, m_text); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLockDlg, CDialog)
ON_EN_CHANGE(30, &CLockDlg::OnChange)
END_MESSAGE_MAP()

TEST(CommandRouting, DataExchangeNotifiesNobody) {
    g_calls.clear();
    MarvaneDialogTemplate t(WS_POPUP | WS_CAPTION, 0, 0, 200, 60, "lock");
    t.Add(MARVANE_DLG_EDIT, "", 30, ES_AUTOHSCROLL | WS_BORDER, 10, 10, 150, 20);
    CLockDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(t.Get()));
    EXPECT_TRUE(g_calls.empty()); // OnInitDialog's exchange
    char text[64];
    ::GetDlgItemTextA(dlg.m_hWnd, 30, text, sizeof text);
    EXPECT_STREQ(text, "set by exchange");
    ::SetDlgItemTextA(dlg.m_hWnd, 30, "typed");
    EXPECT_EQ(g_calls, std::vector<std::string>{"change"});
    dlg.DestroyWindow();
}

} // namespace

namespace {

class CPostedApp : public CWinApp {
public:
    CPostedApp() : CWinApp("Posted") {}
    afx_msg void OnJob(WPARAM w, LPARAM l) { g_calls.push_back("job " + std::to_string(w + l)); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPostedApp, CWinApp)
ON_THREAD_MESSAGE(WM_APP + 9, &CPostedApp::OnJob)
END_MESSAGE_MAP()

TEST(CommandRouting, ThreadMessagesReachTheThreadsMap) {
    int r = marvane_test::RunInChild([] {
        g_calls.clear();
        CPostedApp app;
        // A message for a window is not the thread's.
        MSG forWindow{(HWND)(UINT_PTR)0x10, WM_APP + 9, 1, 1, 0, {}};
        if (app.PreTranslateMessage(&forWindow) || !g_calls.empty())
            return 1;
        ::PostThreadMessageA(::GetCurrentThreadId(), WM_APP + 9, 4, 5);
        ::PostThreadMessageA(::GetCurrentThreadId(), WM_APP + 10, 0, 0);
        // Without a main window the loop ends once the posted messages are handled.
        if (app.Run() != 0)
            return 2;
        return g_calls == std::vector<std::string>{"job 9"} ? 0 : 3;
    });
    EXPECT_EQ(r, 0);
}

} // namespace

namespace {

// A window that chooses its own client area and follows its placement through the map.
class CFrameEntriesWnd : public CWnd {
public:
    std::vector<std::string> seen;
    afx_msg void OnNcCalcSize(BOOL calc, NCCALCSIZE_PARAMS* p) {
        CWnd::OnNcCalcSize(calc, p); // the default frame first, then a band of 10 at the top
        p->rgrc[0].top += 10;
        seen.push_back(calc ? "nccalcsize params" : "nccalcsize rect");
    }
    afx_msg LRESULT OnNcHitTest(CPoint p) {
        CPoint c = p;
        ScreenToClient(&c);
        return c.y < 0 ? HTCAPTION : CWnd::OnNcHitTest(p);
    }
    afx_msg void OnWindowPosChanging(WINDOWPOS* wp) {
        if (!(wp->flags & SWP_NOSIZE) && wp->cx > 300)
            wp->cx = 300; // limits the width it is given
        seen.push_back("changing");
    }
    afx_msg void OnWindowPosChanged(WINDOWPOS* wp) {
        seen.push_back("changed " + std::to_string(wp->cx));
        CWnd::OnWindowPosChanged(wp);
    }
    afx_msg void OnChildActivate() { seen.push_back("childactivate"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFrameEntriesWnd, CWnd)
ON_WM_NCCALCSIZE()
ON_WM_NCHITTEST()
ON_WM_WINDOWPOSCHANGING()
ON_WM_WINDOWPOSCHANGED()
ON_WM_CHILDACTIVATE()
END_MESSAGE_MAP()

} // namespace

TEST(FrameEntries, PlacementAndClientArea) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP, 0, 0, 400, 300,
                                nullptr, nullptr));
    CFrameEntriesWnd w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "child", WS_CHILD, 10, 10, 100, 50,
                           parent.m_hWnd, nullptr));
    EXPECT_EQ(w.seen, std::vector<std::string>{"nccalcsize rect"});
    CRect rc;
    w.GetClientRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 100, 40));
    w.seen.clear();
    w.SetWindowPos(nullptr, 0, 0, 500, 60, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    EXPECT_EQ(w.seen, (std::vector<std::string>{"changing", "nccalcsize params", "changed 300"}));
    w.GetClientRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 300, 50));
    w.seen.clear();
    w.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(w.seen, (std::vector<std::string>{"changing", "childactivate"}));
    CPoint band(5, -5), inside(5, 5);
    w.ClientToScreen(&band);
    w.ClientToScreen(&inside);
    EXPECT_EQ(w.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(band.x, band.y)), HTCAPTION);
    EXPECT_EQ(w.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCLIENT);
    w.DestroyWindow();
    parent.DestroyWindow();
}

TEST(FrameEntries, WindowMenuOfAFrame) {
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                           nullptr, nullptr));
    // the usual start of a dialog application: an "About" item below the window's own
    CMenu* sys = w.GetSystemMenu(FALSE);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->m_hMenu, ::GetSystemMenu(w.m_hWnd, FALSE));
    ASSERT_TRUE(sys->AppendMenu(MF_SEPARATOR));
    ASSERT_TRUE(sys->AppendMenu(MF_STRING, 0x0010, "&About..."));
    EXPECT_EQ(::GetMenuItemCount(::GetSystemMenu(w.m_hWnd, FALSE)), 7);
    EXPECT_EQ(w.GetSystemMenu(TRUE), nullptr);
    EXPECT_EQ(::GetMenuItemCount(::GetSystemMenu(w.m_hWnd, FALSE)), 5);
    w.DestroyWindow();
}
