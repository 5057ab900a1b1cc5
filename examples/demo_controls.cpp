// Standard controls: a dialog holding a group box, radio buttons, a check box, push buttons, a
// label, a drop-down list, a tree view and an edit box, worked by injected mouse clicks and keys
// on the headless display and saved as a PNG picture.
#include "demo_sections.h"

#include "framework/CDialog.h"
#include "framework/Controls.h"
#include "win32/dlgtemplate.h"
#include "win32/windows.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The ids start at 100, clear of IDOK and IDCANCEL, which the two push buttons use.
enum : WORD {
    kGroup = 100,
    kRadio1,
    kRadio2,
    kCheck,
    kLabel,
    kCombo,
    kTree,
    kNameLabel,
    kEdit,
};

// The move comes first because the button events take effect where the pointer is. The coordinates
// are screen pixels; ClickIn converts from the client area of a window.
void ClickScreen(int x, int y) {
    MarvaneInjectMouseMove(x, y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
}

void ClickIn(CWnd* w, int x, int y) {
    POINT p{x, y};
    w->ClientToScreen(&p);
    ClickScreen(p.x, p.y);
}

// Two 16 x 16 pictures drawn in code: a closed and an open folder.
HBITMAP FolderStrip() {
    // The caller owns the returned bitmap and must delete it.
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // The bitmap is made compatible with the screen and not with the memory DC, which starts out
    // monochrome and would give a bitmap without colours.
    HBITMAP bmp = CreateCompatibleBitmap(screen, 32, 16);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, 32, 16};
    FillRect(mem, &all, GetSysColorBrush(COLOR_WINDOW));
    HBRUSH yellow = CreateSolidBrush(RGB(240, 200, 60));
    HBRUSH dark = CreateSolidBrush(RGB(150, 110, 20));
    // Each picture fills one 16-pixel cell: the second folder starts at x = 16, so its body spans
    // 17 to 31. The flap is drawn there alone and marks the open folder.
    for (int i = 0; i < 2; i++) {
        int x = i * 16;
        RECT tab{x + 1, 3, x + 7, 5}, body{x + 1, 5, x + 15, 14};
        FillRect(mem, &tab, dark);
        FillRect(mem, &body, yellow);
        FrameRect(mem, &body, dark);
        if (i == 1) {
            RECT flap{x + 3, 8, x + 15, 14};
            FillRect(mem, &flap, dark);
        }
    }
    DeleteObject(yellow);
    DeleteObject(dark);
    // The bitmap must be out of the DC before it is handed on, as a bitmap can be selected into
    // just one DC at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return bmp;
}

// The dialog works itself through a chain: the timer clicks the buttons and opens the list, then
// the messages WM_APP + 1 to WM_APP + 7 lead from one handler to the next. Each handler injects
// its input and posts the next message instead of calling on, so the message loop can run in
// between. The last one saves the picture, fills report and closes the dialog.
class CControlsDialog : public CDialog {
public:
    std::string picture, listPicture;
    std::string report;

protected:
    CTreeCtrl m_tree;
    CComboBox m_combo;
    CImageList m_images;
    // These items are kept because OnSelectAndType needs the place of Letters, and Letters and
    // Reports are inserted under Documents.
    HTREEITEM m_docs = nullptr, m_letters = nullptr;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The wrapper has to be attached to its control before strings can be added through it.
        m_combo.SubclassDlgItem(kCombo, this);
        for (const char* s : {"Landscape", "Portrait", "Square", "Panorama"})
            m_combo.AddString(s);
        m_combo.SetCurSel(0);
        m_tree.SubclassDlgItem(kTree, this);
        m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 2);
        HBITMAP strip = FolderStrip();
        // The image list copies the pixels, so the strip can be deleted right after. White is the
        // colour treated as transparent.
        m_images.Add(CBitmap::FromHandle(strip), RGB(255, 255, 255));
        DeleteObject(strip);
        m_tree.SetImageList(&m_images, TVSIL_NORMAL);
        // The two numbers are pictures of the strip: 0, the closed folder, is the normal one and
        // 1, the open folder, is shown for the selected item.
        m_docs = m_tree.InsertItem("Documents", 0, 1);
        m_letters = m_tree.InsertItem("Letters", 0, 1, m_docs);
        m_tree.InsertItem("Reports", 0, 1, m_docs);
        HTREEITEM pics = m_tree.InsertItem("Pictures", 0, 1);
        m_tree.InsertItem("Holidays", 0, 1, pics);
        m_tree.InsertItem("Music", 0, 1);
        CheckRadioButton(kRadio1);
        SetDlgItemText(kEdit, "Draft ");
        SetTimer(1, 50, nullptr);
        return TRUE;
    }
    // This sets one button and clears no other, which is enough at start-up when none is checked.
    // Later the click on the second radio button clears the first through the automatic radio
    // style.
    void CheckRadioButton(int id) { SendDlgItemMessage(id, BM_SETCHECK, BST_CHECKED); }
    void OnTimer(UINT_PTR) {
        KillTimer(1);
        RECT r;
        // GetWindowRect gives screen coordinates, so ClickScreen is used directly. Six pixels from
        // the left edge is on the check mark or radio circle, and eight from the right edge of the
        // combo box is on its arrow.
        GetDlgItem(kCheck)->GetWindowRect(&r);
        ClickScreen(r.left + 6, (r.top + r.bottom) / 2);
        GetDlgItem(kRadio2)->GetWindowRect(&r);
        ClickScreen(r.left + 6, (r.top + r.bottom) / 2);
        m_combo.GetWindowRect(&r);
        ClickScreen(r.right - 8, (r.top + r.bottom) / 2);
        PostMessage(WM_APP + 1);
    }
    LRESULT OnPickFromList(WPARAM, LPARAM) {
        // The list is open below the combo box: keep its picture, then pick the third row.
        RECT r;
        m_combo.GetWindowRect(&r);
        // The open list is a window of its own, found by a point just below the combo box. Its
        // picture is taken before the click, because picking a row closes it.
        HWND list = ::WindowFromPoint(POINT{r.left + 10, r.bottom + 4});
        MarvaneSaveWindowAsPngA(list, listPicture.c_str());
        int ih = m_combo.GetItemHeight(0);
        // The pixel is for the border, two rows are skipped and the half row aims at the middle of
        // the third: with rows of 16 pixels this is 41 pixels below the combo box, on Square.
        ClickScreen(r.left + 20, r.bottom + 1 + 2 * ih + ih / 2);
        PostMessage(WM_APP + 2);
        return 0;
    }
    LRESULT OnTreeAndEdit(WPARAM, LPARAM) {
        // Documents is the first row, and its expand button is centred in the first indent: with
        // an indent of 19 and rows of 16 the click goes to 9, 8.
        int ih = m_tree.GetItemHeight();
        int indent = (int)m_tree.GetIndent();
        ClickIn(&m_tree, indent / 2, ih / 2); // the expand button of Documents
        PostMessage(WM_APP + 3);
        return 0;
    }
    LRESULT OnSelectAndType(WPARAM, LPARAM) {
        RECT label;
        // TRUE asks for the rectangle of the text alone, in client coordinates. It can be had
        // because the step before expanded Documents; an item under a collapsed parent has no
        // rectangle.
        m_tree.GetItemRect(m_letters, &label, TRUE);
        ClickIn(&m_tree, label.left + 4, (label.top + label.bottom) / 2);
        m_tree.SetFocus();
        MarvaneInjectKey(VK_DOWN, TRUE); // to Reports
        MarvaneInjectKey(VK_DOWN, FALSE);
        PostMessage(WM_APP + 4);
        return 0;
    }
    LRESULT OnClickEdit(WPARAM, LPARAM) {
        // The click moves the focus from the tree to the edit box, which the typing in the next
        // step relies on.
        ClickIn(GetDlgItem(kEdit), 110, 8);
        PostMessage(WM_APP + 5);
        return 0;
    }
    LRESULT OnType(WPARAM, LPARAM) {
        // Keys go to the window that has the focus when they are injected: the edit box now.
        MarvaneInjectKey(VK_END, TRUE);
        MarvaneInjectKey(VK_END, FALSE);
        // The virtual key codes of the digits equal their character codes, so the characters can
        // be injected as keys.
        for (UINT vk : {'2', '0', '2', '6'}) {
            MarvaneInjectKey(vk, TRUE);
            MarvaneInjectKey(vk, FALSE);
        }
        PostMessage(WM_APP + 6);
        return 0;
    }
    LRESULT OnSettle(WPARAM, LPARAM) {
        // The characters of those keys were queued while the keys were handled: one more turn.
        PostMessage(WM_APP + 7);
        return 0;
    }
    LRESULT OnSnapshot(WPARAM, LPARAM) {
        // The picture and the report are taken before the Return key is injected, while the
        // controls still exist.
        MarvaneSaveWindowAsPngA(m_hWnd, picture.c_str());
        CString combo, name, tree;
        m_combo.GetLBText(m_combo.GetCurSel(), combo);
        GetDlgItemText(kEdit, name);
        tree = m_tree.GetItemText(m_tree.GetSelectedItem());
        char buf[512];
        // The radio state is read from the second button alone; if it is not checked, the first is
        // reported.
        std::snprintf(
            buf, sizeof buf, "check box: %s, radio: %s, format: %s, folder: %s, title: \"%s\"",
            SendDlgItemMessage(kCheck, BM_GETCHECK) == BST_CHECKED ? "checked" : "unchecked",
            SendDlgItemMessage(kRadio2, BM_GETCHECK) == BST_CHECKED ? "second" : "first",
            (LPCSTR)combo, (LPCSTR)tree, (LPCSTR)name);
        report = buf;
        MarvaneInjectKey(VK_RETURN, TRUE); // the default button closes the dialog
        MarvaneInjectKey(VK_RETURN, FALSE);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CControlsDialog, CDialog)
ON_WM_TIMER()
ON_MESSAGE(WM_APP + 1, OnPickFromList)
ON_MESSAGE(WM_APP + 2, OnTreeAndEdit)
ON_MESSAGE(WM_APP + 3, OnSelectAndType)
ON_MESSAGE(WM_APP + 4, OnClickEdit)
ON_MESSAGE(WM_APP + 5, OnType)
ON_MESSAGE(WM_APP + 6, OnSettle)
ON_MESSAGE(WM_APP + 7, OnSnapshot)
END_MESSAGE_MAP()

void DemoControls() {
    // The X characters are replaced in place by mkdtemp. If no directory can be made, the section
    // ends without output.
    std::string dir = (std::filesystem::temp_directory_path() / "marvane-demo-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return;
    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0,
                              240, 149, "Export settings", 0, "Arial", 9);
    // The order of the controls matters. WS_GROUP on the first radio button opens a group and the
    // same style on the check box closes it, so the two radio buttons exclude each other. The
    // height of 86 for the combo box includes its open list.
    tpl.Add(MARVANE_DLG_BUTTON, "Orientation", kGroup, BS_GROUPBOX, 6, 5, 109, 48)
        .Add(MARVANE_DLG_BUTTON, "Keep the original", kRadio1,
             BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 13, 17, 97, 11)
        .Add(MARVANE_DLG_BUTTON, "Rotate to fit", kRadio2, BS_AUTORADIOBUTTON, 13, 32, 97, 11)
        .Add(MARVANE_DLG_BUTTON, "Include hidden files", kCheck,
             BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 6, 57, 109, 11)
        .Add(MARVANE_DLG_STATIC, "Format:", kLabel, SS_LEFT, 6, 75, 34, 10)
        .Add(MARVANE_DLG_COMBOBOX, "", kCombo, CBS_DROPDOWNLIST | WS_TABSTOP, 41, 73, 73, 86)
        .Add(MARVANE_DLG_STATIC, "Title:", kNameLabel, SS_LEFT, 6, 95, 34, 10)
        .Add(MARVANE_DLG_EDIT, "", kEdit, ES_AUTOHSCROLL | WS_TABSTOP, 41, 93, 73, 12,
             WS_EX_CLIENTEDGE)
        .Add(WC_TREEVIEWA, "", kTree,
             TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP, 122,
             8, 112, 109, WS_EX_CLIENTEDGE)
        .Add(MARVANE_DLG_BUTTON, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 129, 126, 50, 16)
        .Add(MARVANE_DLG_BUTTON, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 184, 126, 50, 16);
    CControlsDialog dlg;
    dlg.InitModalIndirect(tpl.Get());
    // The paths must be set before DoModal, as the handlers that use them run inside it.
    dlg.picture = dir + "/controls.png";
    dlg.listPicture = dir + "/controls-list.png";
    INT_PTR r = dlg.DoModal();
    std::printf("dialog returned %s\n", r == IDOK ? "IDOK" : r == IDCANCEL ? "IDCANCEL" : "-1");
    std::printf("%s\n", dlg.report.c_str());
    for (const std::string* p : {&dlg.picture, &dlg.listPicture}) {
        // The error code keeps a missing picture from throwing; its size is then printed as 0.
        std::error_code ec;
        auto size = std::filesystem::file_size(*p, ec);
        std::printf("picture: %s (%llu bytes)\n", p->c_str(),
                    static_cast<unsigned long long>(ec ? 0 : size));
    }
}

} // namespace

MARVANE_DEMO_SECTION(90, "Standard controls", DemoControls);
