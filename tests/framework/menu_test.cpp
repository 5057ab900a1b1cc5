// Framework menus: CMenu and its handle map, CWnd menus and menu messages, accelerators in the
// thread's message pump and in dialogs.
#include "framework/CDialog.h"
#include "framework/framework.h"
#include "win32/dlgtemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum { ID_OPEN = 101, ID_SAVE = 102, ID_CUT = 201, ID_COPY = 202 };

void Tap(UINT vk) {
    MarvaneInjectKey(vk, TRUE);
    MarvaneInjectKey(vk, FALSE);
}

TEST(CMenuTest, ItemsThroughTheWrapper) {
    CMenu bar, file;
    ASSERT_TRUE(bar.CreateMenu());
    ASSERT_TRUE(file.CreatePopupMenu());
    EXPECT_FALSE(file.CreatePopupMenu()); // already holds a menu
    EXPECT_TRUE(file.AppendMenu(MF_STRING, ID_OPEN, "&Open\tCtrl+O"));
    EXPECT_TRUE(file.AppendMenu(MF_SEPARATOR));
    EXPECT_TRUE(file.InsertMenu(1, MF_BYPOSITION | MF_STRING, ID_SAVE, "&Save"));
    EXPECT_EQ(file.GetMenuItemCount(), 3u);
    EXPECT_EQ(file.EnableMenuItem(ID_SAVE, MF_GRAYED), (UINT)MF_ENABLED);
    EXPECT_EQ(file.CheckMenuItem(ID_OPEN, MF_CHECKED), (UINT)MF_UNCHECKED);
    EXPECT_EQ(file.GetMenuState(ID_SAVE, MF_BYCOMMAND), (UINT)MF_GRAYED);
    CString s;
    EXPECT_EQ(file.GetMenuString(ID_OPEN, s, MF_BYCOMMAND), 12);
    EXPECT_STREQ((LPCSTR)s, "&Open\tCtrl+O");
    EXPECT_EQ(file.GetMenuString(5, s, MF_BYPOSITION), 0);
    EXPECT_TRUE(s.IsEmpty());

    // the bar takes the pop-up: the pop-up object lets go of its handle
    HMENU hFile = file.Detach();
    EXPECT_EQ(file.m_hMenu, nullptr);
    EXPECT_TRUE(bar.AppendMenu(MF_POPUP, (UINT_PTR)hFile, "&File"));
    CMenu* sub = bar.GetSubMenu(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->m_hMenu, hFile);
    EXPECT_EQ(CMenu::FromHandle(hFile), sub); // one temporary wrapper per handle
    EXPECT_EQ(CMenu::FromHandle(bar.m_hMenu), &bar);
    EXPECT_EQ(CMenu::FromHandlePermanent(hFile), nullptr);
    CMenu::DeleteTempMap();
    EXPECT_TRUE(IsMenu(hFile)); // wrappers never destroy
    HMENU hBar = bar.m_hMenu;
    {
        CMenu scoped;
        ASSERT_TRUE(scoped.Attach(bar.Detach()));
    }
    EXPECT_FALSE(IsMenu(hBar)); // the destructor destroyed the bar and its pop-up
    EXPECT_FALSE(IsMenu(hFile));
}

struct Frame : CWnd {
    std::vector<UINT> commands;
    std::vector<CPoint> contexts;
    int initPopups = 0;
    CMenu context;
    UINT tracked = 0;
    Frame() {
        LPCSTR cls = AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_WINDOW));
        CreateEx(0, cls, "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 400, 300, nullptr,
                 nullptr);
        context.CreatePopupMenu();
        context.AppendMenu(MF_STRING, ID_CUT, "Cu&t");
        context.AppendMenu(MF_STRING, ID_COPY, "&Copy");
        MarvanePumpMessages();
    }
    ~Frame() override { DestroyWindow(); }
    void OnOpen() { commands.push_back(ID_OPEN); }
    void OnCopy() { commands.push_back(ID_COPY); }
    void OnContextMenu(CWnd*, CPoint p) {
        contexts.push_back(p);
        context.TrackPopupMenu(TPM_LEFTALIGN, p.x, p.y, this);
    }
    void OnInitMenuPopup(CMenu* m, UINT, BOOL) {
        initPopups++;
        if (m && m->m_hMenu == context.m_hMenu)
            m->EnableMenuItem(ID_CUT, MF_GRAYED); // updated before it shows
    }
    LRESULT OnEnterIdle(WPARAM wp, LPARAM) {
        if (wp == MSGF_MENU)
            Tap('T'), Tap('C'); // Cut is grayed: T selects it only; C chooses Copy
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Frame, CWnd)
ON_COMMAND(ID_OPEN, OnOpen)
ON_COMMAND(ID_COPY, OnCopy)
ON_WM_CONTEXTMENU()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_ENTERIDLE, OnEnterIdle)
END_MESSAGE_MAP()

TEST(CMenuTest, WindowMenuAndContextMenu) {
    Frame f;
    CMenu bar;
    bar.CreateMenu();
    bar.AppendMenu(MF_STRING, ID_OPEN, "&Open");
    RECT before;
    f.GetClientRect(&before);
    EXPECT_TRUE(f.SetMenu(&bar));
    EXPECT_EQ(f.GetMenu(), &bar);
    RECT after;
    f.GetClientRect(&after);
    EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
    f.DrawMenuBar();
    // Alt+O runs the bar's command through the message map
    MarvaneInjectKey(VK_MENU, TRUE);
    Tap('O');
    MarvanePumpMessages();
    MarvaneInjectKey(VK_MENU, FALSE);
    MarvanePumpMessages();
    EXPECT_EQ(f.commands, (std::vector<UINT>{ID_OPEN}));
    // a right click: OnContextMenu with the screen point, the pop-up updated in OnInitMenuPopup
    POINT p{30, 30};
    ::ClientToScreen(f.m_hWnd, &p);
    MarvaneInjectMouseMove(p.x, p.y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_RIGHT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_RIGHT, FALSE);
    MarvanePumpMessages();
    ASSERT_EQ(f.contexts.size(), 1u);
    EXPECT_EQ(f.contexts[0].x, p.x);
    EXPECT_EQ(f.initPopups, 1);
    EXPECT_EQ(f.commands, (std::vector<UINT>{ID_OPEN, ID_COPY}));
    EXPECT_TRUE(f.SetMenu(nullptr));
    EXPECT_EQ(f.GetMenu(), nullptr);
}

TEST(CMenuTest, ThreadAcceleratorsInThePump) {
    Frame f;
    ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'O', ID_OPEN}};
    CWinThread thread;
    thread.m_pMainWnd = &f;
    thread.m_hAccelTable = CreateAcceleratorTableA(keys, 1);
    ::SetFocus(f.m_hWnd);
    auto pump = [&] {
        MSG m;
        while (::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE))
            thread.PumpMessage();
    };
    MarvaneInjectKey(VK_CONTROL, TRUE);
    Tap('O');
    pump();
    MarvaneInjectKey(VK_CONTROL, FALSE);
    pump();
    EXPECT_EQ(f.commands, (std::vector<UINT>{ID_OPEN}));
    // without the table the key is an ordinary key
    DestroyAcceleratorTable(thread.m_hAccelTable);
    thread.m_hAccelTable = nullptr;
    MarvaneInjectKey(VK_CONTROL, TRUE);
    Tap('O');
    pump();
    MarvaneInjectKey(VK_CONTROL, FALSE);
    pump();
    EXPECT_EQ(f.commands, (std::vector<UINT>{ID_OPEN}));
    thread.m_pMainWnd = nullptr;
}

class CAccelDialog : public CDialog {
public:
    explicit CAccelDialog(const DLGTEMPLATE* t) { InitModalIndirect(t); }
    std::vector<UINT> commands;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'S', ID_SAVE}};
        m_hAccelTable = CreateAcceleratorTableA(keys, 1);
        PostMessage(WM_APP); // once the dialog shows and has the focus
        return TRUE;
    }
    LRESULT OnApp(WPARAM, LPARAM) {
        MarvaneInjectKey(VK_CONTROL, TRUE);
        Tap('S');
        return 0;
    }
    void OnSave() {
        commands.push_back(ID_SAVE);
        MarvaneInjectKey(VK_CONTROL, FALSE);
        DestroyAcceleratorTable(m_hAccelTable);
        m_hAccelTable = nullptr;
        EndDialog(IDOK);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAccelDialog, CDialog)
ON_COMMAND(ID_SAVE, OnSave)
ON_MESSAGE(WM_APP, OnApp)
END_MESSAGE_MAP()

TEST(CMenuTest, DialogAccelerators) {
    MarvaneDialogTemplate t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 10, 200, 80, "Keys");
    t.Add(MARVANE_DLG_EDIT, "", 100, WS_TABSTOP | WS_BORDER, 10, 10, 150, 20);
    CAccelDialog d(t.Get());
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.commands, (std::vector<UINT>{ID_SAVE}));
}

} // namespace
