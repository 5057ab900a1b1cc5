// Folder browser: a dialog with a folder combo box over a generated tree of pictures; the tree
// is opened by an injected click, a folder is picked from it, and the combo box and the dropped
// tree are saved as PNG pictures.
#include "demo_sections.h"

#include "CComboBoxFolder.h"
#include "framework/CDialog.h"
#include "win32/dlgtemplate.h"
#include "win32/windows.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Generates a small tree of coloured pictures and runs a dialog that opens its own folder combo
// box and picks from the tree. OnInitDialog posts the first of three messages, and OnOpen, OnPick
// and OnDone follow one another by posting the next. The choice comes back separately through
// OnPicked, which records the path. DemoFolders sets the root, the target and the file names
// before DoModal and prints the results afterwards.
enum : WORD { kLabel = 100, kFolders };

// Works in screen coordinates, and the move comes first because the button calls carry no
// position.
void ClickScreen(int x, int y) {
    MarvaneInjectMouseMove(x, y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
}

// A small picture file of one colour.
void WritePicture(const std::string& path, COLORREF colour) {
    HDC screen = GetDC(nullptr);
    // The bitmap is made to match the screen and not the memory DC: a new memory DC holds a
    // monochrome bitmap, and a match to that would lose the colour.
    HBITMAP bmp = CreateCompatibleBitmap(screen, 32, 24);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 32, 24};
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &all, b);
    DeleteObject(b);
    // The bitmap must be out of the DC before it is saved and deleted, so the old one is selected
    // back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    MarvaneSaveBitmapAsPngA(bmp, path.c_str());
    DeleteObject(bmp);
}

// Inputs are set from outside before DoModal; picked and picks are the results and remain readable
// after the dialog has closed.
class CFoldersDialog : public CDialog {
public:
    CComboBoxFolder m_folders;
    std::string root, closedPicture, droppedPicture, pickedPicture, picked;
    // Counts the pick messages received, including one without a node.
    int picks = 0;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The combo box needs its window before Init and AddPath can work on it.
        m_folders.SubclassDlgItem(kFolders, this);
        m_folders.Init(0, 180);
        // The empty last entry adds the Pictures folder itself, after its subfolders.
        for (const char* sub : {"2023", "2024/Family", "2024/Holidays", ""})
            m_folders.AddPath((root + "/Pictures/" + sub).c_str());
        // Posted and not called, so that the first step runs from the message loop after
        // initialisation.
        PostMessage(WM_APP + 1);
        return TRUE;
    }
    LRESULT OnOpen(WPARAM, LPARAM) {
        MarvaneSaveWindowAsPngA(m_hWnd, closedPicture.c_str());
        RECT r;
        m_folders.GetWindowRect(&r);
        // GetWindowRect already gives screen coordinates, so no conversion is needed here, unlike
        // in OnPick.
        ClickScreen(r.left + 40, (r.top + r.bottom) / 2);
        PostMessage(WM_APP + 2);
        return 0;
    }
    LRESULT OnPick(WPARAM, LPARAM) {
        CTreeCtrlFolder& tree = m_folders.m_TreeCtrl;
        MarvaneSaveWindowAsPngA(tree.m_hWnd, droppedPicture.c_str());
        // Looks from the root for the path in m_target. If it is not found, the dialog ends with
        // IDCANCEL, the chain stops and no picture of the picked state is written.
        HTREEITEM target = tree.Search(tree.GetRootItem(), (CString)m_target.c_str());
        if (!target) {
            EndDialog(IDCANCEL);
            return 0;
        }
        RECT label;
        // TRUE asks for the rectangle of the text alone, so the click at its centre hits the label
        // and not the expand button or the empty space beside it.
        tree.GetItemRect(target, &label, TRUE);
        POINT p{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
        tree.ClientToScreen(&p);
        ClickScreen(p.x, p.y);
        PostMessage(WM_APP + 3);
        return 0;
    }
    // Takes wParam as a pointer to the chosen folder and copies its path at once, so no pointer
    // into the tree is kept.
    LRESULT OnPicked(WPARAM wp, LPARAM) {
        auto* node = reinterpret_cast<CFolder*>(wp);
        picks++;
        if (node)
            picked = (LPCSTR)node->m_sPath;
        return 0;
    }
    LRESULT OnDone(WPARAM, LPARAM) {
        MarvaneSaveWindowAsPngA(m_hWnd, pickedPicture.c_str());
        EndDialog(IDOK);
        return 0;
    }

public:
    // Path to pick, in the shell form made by MarvaneShellPathFromHostA and not the host's form.
    std::string m_target;
    DECLARE_MESSAGE_MAP()
};

// The three WM_APP messages form the chain posted by this class; WM_USER + 102 is the pick report
// and stands outside that order.
BEGIN_MESSAGE_MAP(CFoldersDialog, CDialog)
ON_MESSAGE(WM_APP + 1, OnOpen)
ON_MESSAGE(WM_APP + 2, OnPick)
ON_MESSAGE(WM_APP + 3, OnDone)
ON_MESSAGE(WM_USER + 102, OnPicked)
END_MESSAGE_MAP()

void DemoFolders() {
    std::string dir = (std::filesystem::temp_directory_path() / "marvane-demo-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return;
    // n runs on across the folders from 0 to 8, so the nine pictures get different colours: the
    // first is RGB(0, 200, 90), the last RGB(64, 80, 170), since 320 % 256 = 64.
    int n = 0;
    for (const char* sub : {"2023", "2024/Family", "2024/Holidays"}) {
        std::string folder = dir + "/Pictures/" + sub;
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 3; ++i, ++n)
            WritePicture(folder + "/picture" + std::to_string(i) + ".png",
                         RGB(40 * n % 256, 200 - 15 * n, 90 + 10 * n));
    }
    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0,
                              MarvaneDluX(360), MarvaneDluY(120), "Open pictures");
    // The combo box height of 200 includes the dropped list, which is why it can reach past the
    // buttons and the dialog's edge.
    tpl.Add(MARVANE_DLG_STATIC, "Look in:", kLabel, SS_LEFT, MarvaneDluX(10), MarvaneDluY(14),
            MarvaneDluX(60), MarvaneDluY(18))
        .Add(MARVANE_DLG_COMBOBOX, "", kFolders,
             CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | WS_VSCROLL | WS_TABSTOP, MarvaneDluX(72),
             MarvaneDluY(10), MarvaneDluX(270), MarvaneDluY(200))
        .Add(MARVANE_DLG_BUTTON, "Open", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, MarvaneDluX(156),
             MarvaneDluY(80), MarvaneDluX(88), MarvaneDluY(28))
        .Add(MARVANE_DLG_BUTTON, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, MarvaneDluX(254),
             MarvaneDluY(80), MarvaneDluX(88), MarvaneDluY(28));
    CFoldersDialog dlg;
    dlg.InitModalIndirect(tpl.Get());
    dlg.root = dir;
    char shell[MAX_PATH] = {};
    MarvaneShellPathFromHostA((dir + "/Pictures/2024/Holidays").c_str(), shell, sizeof shell);
    dlg.m_target = shell;
    dlg.closedPicture = dir + "/folders-closed.png";
    dlg.droppedPicture = dir + "/folders-dropped.png";
    dlg.pickedPicture = dir + "/folders-picked.png";
    INT_PTR r = dlg.DoModal();
    std::printf("dialog returned %s\n", r == IDOK ? "IDOK" : r == IDCANCEL ? "IDCANCEL" : "-1");
    std::printf("picks reported: %d, picked folder: %s\n", dlg.picks, dlg.picked.c_str());
    // All three files are checked by size; one that was never written shows 0 bytes.
    for (const std::string* p : {&dlg.closedPicture, &dlg.droppedPicture, &dlg.pickedPicture}) {
        std::error_code ec;
        auto size = std::filesystem::file_size(*p, ec);
        std::printf("picture: %s (%llu bytes)\n", p->c_str(),
                    static_cast<unsigned long long>(ec ? 0 : size));
    }
}

} // namespace

MARVANE_DEMO_SECTION(95, "Folder browser", DemoFolders);
