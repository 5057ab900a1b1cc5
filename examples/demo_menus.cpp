// Menus and accelerators: a dialog with a menu bar worked through the headless display by an
// accelerator key, the keyboard (Alt, arrows, Enter, mnemonics) and a context menu.
#include "demo_sections.h"

#include "framework/CDialog.h"
#include "framework/CMenu.h"
#include "win32/dlgtemplate.h"
#include "win32/windows.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs a modal dialog that operates its own menus by injected keys, with each command handler
// starting the next stage. OnInitDialog builds the menus and posts WM_APP, which leads to OnStart
// and Ctrl+N. From there control passes through OnNew, OnSmall, OnCopy and OnExit, each adding a
// line to log. While a menu is open its own loop is running, so the remaining keys wait in m_steps
// and OnEnterIdle releases one per idle message. DemoMenus prints log once DoModal has returned.
enum { ID_NEW = 100, ID_EXIT, ID_GRID, ID_SMALL, ID_LARGE, ID_CUT, ID_COPY };

// Sends the press and the release as a pair, so the key does not stay down for the following
// stage.
void Tap(UINT vk) {
    MarvaneInjectKey(vk, TRUE);
    MarvaneInjectKey(vk, FALSE);
}

class CMenuDemo : public CDialog {
public:
    std::vector<std::string> log;
    CMenu bar, context;

protected:
    std::vector<std::function<void()>> m_steps; // one per idle turn of a menu loop
    // Index of the next entry in m_steps. Handlers that load a new script set it back to 0.
    size_t m_next = 0;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        CMenu file, view;
        file.CreatePopupMenu();
        file.AppendMenu(MF_STRING, ID_NEW, "&New\tCtrl+N");
        file.AppendMenu(MF_SEPARATOR);
        file.AppendMenu(MF_STRING, ID_EXIT, "E&xit");
        view.CreatePopupMenu();
        view.AppendMenu(MF_STRING | MF_GRAYED, ID_GRID, "&Grid");
        view.AppendMenu(MF_STRING, ID_SMALL, "&Small");
        view.AppendMenu(MF_STRING, ID_LARGE, "&Large");
        // The radio group is the id range from ID_SMALL to ID_LARGE, so these two must stay
        // adjacent in the enum. Large starts with the mark and OnSmall moves it.
        view.CheckMenuRadioItem(ID_SMALL, ID_LARGE, ID_LARGE, MF_BYCOMMAND);
        bar.CreateMenu();
        // Detach gives the popup handle to the bar. Otherwise the local CMenu would destroy it at
        // the end of this method.
        bar.AppendMenu(MF_POPUP, (UINT_PTR)file.Detach(), "&File");
        bar.AppendMenu(MF_POPUP, (UINT_PTR)view.Detach(), "&View");
        SetMenu(&bar);
        context.CreatePopupMenu();
        context.AppendMenu(MF_STRING, ID_CUT, "Cu&t");
        context.AppendMenu(MF_STRING, ID_COPY, "&Copy");
        ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'N', ID_NEW}};
        m_hAccelTable = CreateAcceleratorTableA(keys, 1);
        // Posted rather than sent, so the script starts from the message loop after the
        // initialisation has finished.
        PostMessage(WM_APP);
        return TRUE;
    }
    void OnDestroy() {
        DestroyAcceleratorTable(m_hAccelTable);
        m_hAccelTable = nullptr;
        bar.Detach(); // the window destroys its menu
        CWnd::OnDestroy();
    }
    // Step 1: Ctrl+N, an accelerator.
    LRESULT OnStart(WPARAM, LPARAM) {
        // Control stays down until OnNew, so that it still counts as held when N is matched with
        // the accelerator.
        MarvaneInjectKey(VK_CONTROL, TRUE);
        Tap('N');
        return 0;
    }
    void OnNew() {
        // Released first, or the Alt and arrow keys that follow would arrive as Ctrl combinations.
        MarvaneInjectKey(VK_CONTROL, FALSE);
        log.push_back("New (Ctrl+N)");
        // Step 2: Alt, Right to View, Down opens it, Down past the grayed Grid, Enter on Small.
        m_steps = {[] { Tap(VK_RIGHT); }, [] { Tap(VK_DOWN); }, [] { Tap(VK_DOWN); },
                   [] { Tap(VK_RETURN); }};
        m_next = 0;
        // Comes last because the menu loop it starts takes its keys from the script and index set
        // above.
        Tap(VK_MENU);
    }
    void OnSmall() {
        // Submenus are counted from 0, so 1 is View.
        CMenu* view = GetMenu()->GetSubMenu(1);
        view->CheckMenuRadioItem(ID_SMALL, ID_LARGE, ID_SMALL, MF_BYCOMMAND);
        log.push_back("View > Small (keyboard)");
        // Step 3: the menu key opens the context menu; C chooses Copy.
        m_steps = {[] { Tap('C'); }};
        m_next = 0;
        Tap(VK_APPS);
    }
    void OnContextMenu(CWnd*, CPoint p) {
        RECT rc;
        GetWindowRect(&rc);
        // A context menu requested by key arrives with the position (-1, -1). A point near the
        // window's upper left corner replaces it.
        if (p.x == -1)
            p = CPoint(rc.left + 40, rc.top + 60);
        // Without TPM_RETURNCMD the choice arrives as a WM_COMMAND, which is how OnCopy gets
        // called.
        context.TrackPopupMenu(TPM_LEFTALIGN, p.x, p.y, this);
    }
    void OnCopy() {
        log.push_back("Copy (context menu)");
        // Step 4: Alt+F, X ends the dialog.
        m_steps = {[] { Tap('X'); }};
        m_next = 0;
        // Alt is held while F is tapped, which opens File by its mnemonic and leaves a single key
        // for the idle script.
        MarvaneInjectKey(VK_MENU, TRUE);
        Tap('F');
        MarvaneInjectKey(VK_MENU, FALSE);
    }
    void OnExit() {
        log.push_back("File > Exit (Alt+F, X)");
        EndDialog(IDOK);
    }
    LRESULT OnEnterIdle(WPARAM wp, LPARAM) {
        // The dialog's own idle messages carry another code and are ignored. Further idle turns
        // after the script's end do nothing.
        if (wp == MSGF_MENU && m_next < m_steps.size())
            m_steps[m_next++]();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMenuDemo, CDialog)
ON_WM_DESTROY()
ON_WM_CONTEXTMENU()
ON_COMMAND(ID_NEW, OnNew)
ON_COMMAND(ID_SMALL, OnSmall)
ON_COMMAND(ID_COPY, OnCopy)
ON_COMMAND(ID_EXIT, OnExit)
ON_MESSAGE(WM_APP, OnStart)
ON_MESSAGE(WM_ENTERIDLE, OnEnterIdle)
END_MESSAGE_MAP()

void DemoMenus() {
    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0,
                              260, 90, "Marvane menus", 0, "MS Shell Dlg", 8);
    tpl.Add(MARVANE_DLG_STATIC, "A dialog with a menu bar.", 10, 0, 12, 12, 236, 20);
    CMenuDemo dlg;
    // tpl must stay alive until DoModal has created the window from it.
    dlg.InitModalIndirect(tpl.Get());
    INT_PTR r = dlg.DoModal();
    for (const std::string& s : dlg.log)
        std::printf("command: %s\n", s.c_str());
    std::printf("modal dialog returned %s\n", r == IDOK ? "IDOK" : "something else");
}

} // namespace

MARVANE_DEMO_SECTION(87, "Menus and accelerators", DemoMenus);
