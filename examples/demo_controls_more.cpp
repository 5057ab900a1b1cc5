// More controls: a picture browser's dialog with a folder list box, a virtual report list of
// 100,000 pictures under its header, a zoom trackbar, a progress bar, an up-down with its buddy,
// a scroll bar and tabs, worked by injected mouse clicks and keys on the headless display and
// saved as a PNG picture.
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

// Runs a modal dialog that works its own controls and then reports what became of them.
// OnInitDialog binds the wrapper objects to the template's controls, fills them and starts a
// timer. From there OnTimer, OnListKeys, OnTab and OnSnapshot run as a chain, where a step injects
// input and posts the message for the next, so control returns to the message loop in between.
// OnNotify and OnHScroll answer the controls as that input reaches them. OnSnapshot stores the
// final state in a string and ends the dialog, and DemoMoreControls prints it once DoModal has
// returned.
enum : WORD {
    kFolders = 200,
    kPictures,
    kZoomLabel,
    kZoom,
    kProgress,
    kCopiesLabel,
    kCopies,
    kCopiesSpin,
    kPan,
    kTabs,
};

// Serves both as the length of the virtual list and as the base for mirroring row numbers in
// OnNotify, so the two cannot drift apart.
constexpr int kPictureCount = 100000;

// Takes screen coordinates. The button calls carry no position, so the move has to come first to
// decide where the click lands.
void ClickScreen(int x, int y) {
    MarvaneInjectMouseMove(x, y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
}

// Takes client coordinates of w and converts them, so callers can use the rectangles that the
// controls report about themselves.
void ClickIn(CWnd* w, int x, int y) {
    POINT p{x, y};
    w->ClientToScreen(&p);
    ClickScreen(p.x, p.y);
}

void Key(UINT vk) {
    MarvaneInjectKey(vk, TRUE);
    MarvaneInjectKey(vk, FALSE);
}

// The wrappers have no window until OnInitDialog has subclassed them, so their values can be read
// only while the dialog is open. That is why results leave through the plain string report.
class CBrowserDialog : public CDialog {
public:
    // File name for the PNG; the caller sets it before DoModal because OnSnapshot reads it.
    std::string picture;
    // Filled by OnSnapshot just before it ends the dialog; stays empty if the dialog closes some
    // other way, such as by Cancel.
    std::string report;

protected:
    CListBox m_folders;
    CListCtrl m_pictures;
    CSliderCtrl m_zoom;
    CProgressCtrl m_progress;
    CSpinButtonCtrl m_copies;
    CScrollBar m_pan;
    CTabCtrl m_tabs;
    // Column of the last header click, or -1 before the first one. Column 0 reverses the rows;
    // other values leave them in index order.
    int m_sortColumn = -1;
    int m_scrolls = 0;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_folders.SubclassDlgItem(kFolders, this);
        for (const char* s : {"Holidays 2024", "Family", "Garden", "Birds", "Old scans",
                              "Screenshots", "Wallpapers", "Winter", "Travel", "Misc"})
            m_folders.AddString(s);
        m_pictures.SubclassDlgItem(kPictures, this);
        m_pictures.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
        m_pictures.InsertColumn(1, "Size", LVCFMT_RIGHT, 70);
        m_pictures.InsertColumn(2, "Taken", LVCFMT_LEFT, 90);
        m_pictures.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        // The list is LVS_OWNERDATA, so it gets a row count and no texts. It asks for the text of
        // a row through LVN_GETDISPINFOA, which OnNotify answers.
        m_pictures.SetItemCount(kPictureCount);
        m_zoom.SubclassDlgItem(kZoom, this);
        // OnHScroll turns this range into a percentage with the literals 10 and 390, so a change
        // here has to be made there too.
        m_zoom.SetRange(10, 400, TRUE);
        m_zoom.SetTicFreq(30);
        m_zoom.SetPageSize(30);
        m_zoom.SetPos(100);
        m_progress.SubclassDlgItem(kProgress, this);
        m_progress.SetRange32(0, 100);
        m_copies.SubclassDlgItem(kCopiesSpin, this);
        // The buddy is set before the position: with UDS_SETBUDDYINT the control writes its number
        // into the buddy's text, so SetPos32 below puts "1" into the edit box.
        m_copies.SetBuddy(GetDlgItem(kCopies));
        m_copies.SetRange32(1, 99);
        m_copies.SetPos32(1);
        m_pan.SubclassDlgItem(kPan, this);
        SCROLLINFO si{};
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        // With a range of 0 to 999 and a page of 250, the highest position the bar can reach is
        // 999 - 250 + 1 = 750.
        si.nMax = 999;
        si.nPage = 250;
        m_pan.SetScrollInfo(&si);
        m_tabs.SubclassDlgItem(kTabs, this);
        for (const char* s : {"Browse", "Print", "Export"})
            m_tabs.InsertItem(m_tabs.GetItemCount(), s);
        // A timer message is delivered by the message loop, so the first step starts after this
        // handler has returned.
        SetTimer(1, 50, nullptr);
        return TRUE;
    }
    // Answers two notifications of the picture list and hands the rest to the base class. TRUE
    // tells the caller that the message was dealt with.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        auto* hdr = (NMHDR*)lParam;
        if (hdr && hdr->idFrom == kPictures && hdr->code == LVN_GETDISPINFOA) {
            // The virtual list asks for what it shows: names, sizes and dates made up per row.
            LVITEMA& it = ((NMLVDISPINFOA*)lParam)->item;
            int i = it.iItem;
            // Mirrors the index and not the row: row 0 shows picture 99999 and row 99999 shows
            // picture 0, while selection and top row keep their own numbers. Size and date follow
            // the mirrored index too, so a picture keeps its data.
            if (m_sortColumn == 0)
                i = kPictureCount - 1 - i; // sorted by name, descending
            // The text is written into the list's own buffer, cut to cchTextMax. Index 3 gives
            // IMG_00003.jpg, 800 + 111 = 911 KB and 2024-04-04. Days stop at 28, so the date
            // exists in every month.
            if (it.mask & LVIF_TEXT) {
                if (it.iSubItem == 0)
                    std::snprintf(it.pszText, (size_t)it.cchTextMax, "IMG_%05d.jpg", i);
                else if (it.iSubItem == 1)
                    std::snprintf(it.pszText, (size_t)it.cchTextMax, "%d KB",
                                  800 + (i * 37) % 4000);
                else
                    std::snprintf(it.pszText, (size_t)it.cchTextMax, "2024-%02d-%02d", 1 + i % 12,
                                  1 + i % 28);
            }
            return TRUE;
        }
        if (hdr && hdr->idFrom == kPictures && hdr->code == LVN_COLUMNCLICK) {
            m_sortColumn = ((NMLISTVIEW*)lParam)->iSubItem;
            // The list stores no texts, so a repaint is enough to make it ask for the visible rows
            // again in the new order.
            m_pictures.Invalidate();
            return TRUE;
        }
        return CDialog::OnNotify(wParam, lParam, pResult);
    }
    // Trackbar and scroll bar both report through WM_HSCROLL, and the pointer tells them apart.
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
        if ((CWnd*)pScrollBar == &m_zoom) {
            // The trackbar has already moved when it reports. Integer division maps 10 to 0, 130
            // to 12000 / 390 = 30 and 400 to 100.
            m_progress.SetPos((m_zoom.GetPos() - 10) * 100 / 390);
            return;
        }
        if (pScrollBar == &m_pan) {
            // A scroll bar does not move its own thumb: the new position is worked out here from
            // the code and set below. A page step of 250 matches nPage.
            int pos = m_pan.GetScrollPos();
            if (nSBCode == SB_LINERIGHT)
                pos += 10;
            else if (nSBCode == SB_PAGERIGHT)
                pos += 250;
            else if (nSBCode == SB_THUMBTRACK || nSBCode == SB_THUMBPOSITION)
                pos = (int)nPos;
            m_pan.SetScrollPos(pos);
            m_scrolls++;
        }
    }
    void OnTimer(UINT_PTR) {
        // The timer would fire again every 50 ms and restart the whole chain, so it is stopped
        // before anything else.
        KillTimer(1);
        // A folder, a zoom step by page, two copies more, the pan bar's right page.
        RECT r;
        // The list box has no LBS_SORT style, so index 3 is the fourth string added, "Birds".
        m_folders.GetItemRect(3, &r);
        ClickIn(&m_folders, 20, (r.top + r.bottom) / 2);
        m_zoom.GetThumbRect(&r);
        // A click in the channel to the right of the thumb moves by one page of 30, from 100 to
        // 130.
        ClickIn(&m_zoom, r.right + 40, (r.top + r.bottom) / 2);
        // Near the top of the control lies the up arrow; two clicks take the copies from 1 to 3.
        ClickIn(&m_copies, 6, 4);
        ClickIn(&m_copies, 6, 4);
        m_pan.GetClientRect(&r);
        // This point lies between the thumb, which starts at the left, and the right arrow, so the
        // bar reports SB_PAGERIGHT.
        ClickIn(&m_pan, r.right - 30, r.bottom / 2);
        PostMessage(WM_APP + 1);
    }
    LRESULT OnListKeys(WPARAM, LPARAM) {
        // Sort by name, pick a row and page down twice through the 100,000 pictures.
        CHeaderCtrl* header = m_pictures.GetHeaderCtrl();
        RECT r;
        header->GetItemRect(0, &r);
        // Column 0 is 120 wide, so x = 30 hits its header and triggers the reversed order before a
        // row is picked.
        ClickIn(header, 30, (r.top + r.bottom) / 2);
        m_pictures.GetItemRect(2, &r, LVIR_BOUNDS);
        ClickIn(&m_pictures, 40, (r.top + r.bottom) / 2);
        // Injected keys go to the window with the focus, so the list must hold it before the page
        // keys.
        m_pictures.SetFocus();
        Key(VK_NEXT);
        Key(VK_NEXT);
        PostMessage(WM_APP + 2);
        return 0;
    }
    LRESULT OnTab(WPARAM, LPARAM) {
        RECT r;
        // Index 1 is "Print", the second tab.
        m_tabs.GetItemRect(1, &r);
        ClickIn(&m_tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        m_pictures.SetFocus();
        PostMessage(WM_APP + 3);
        return 0;
    }
    LRESULT OnSnapshot(WPARAM, LPARAM) {
        // Picture and values are taken while the controls still exist, before EndDialog.
        MarvaneSaveWindowAsPngA(m_hWnd, picture.c_str());
        CString folder;
        m_folders.GetText(m_folders.GetCurSel(), folder);
        // Starting at -1 searches from the top; the result is -1 if no row is selected.
        int sel = m_pictures.GetNextItem(-1, LVNI_SELECTED);
        char buf[512];
        // GetItemText on the virtual list comes back through OnNotify, so the name is the mirrored
        // one: row 2 would read IMG_99997.jpg. The cast temporaries live until the call has
        // finished.
        std::snprintf(buf, sizeof buf,
                      "folder: %s, zoom: %d%%, progress: %d, copies: %d, pan: %d, tab: %d, "
                      "picture row: %d (%s), top row: %d",
                      (LPCSTR)folder, m_zoom.GetPos(), m_progress.GetPos(), m_copies.GetPos32(),
                      m_pan.GetScrollPos(), m_tabs.GetCurSel(), sel,
                      (LPCSTR)m_pictures.GetItemText(sel, 0), m_pictures.GetTopIndex());
        report = buf;
        EndDialog(IDOK);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// The three WM_APP numbers must match those posted by OnTimer, OnListKeys and OnTab, or the chain
// stops and the dialog stays open.
BEGIN_MESSAGE_MAP(CBrowserDialog, CDialog)
ON_WM_TIMER()
ON_WM_HSCROLL()
ON_MESSAGE(WM_APP + 1, OnListKeys)
ON_MESSAGE(WM_APP + 2, OnTab)
ON_MESSAGE(WM_APP + 3, OnSnapshot)
END_MESSAGE_MAP()

void DemoMoreControls() {
    // mkdtemp replaces the X characters in place, so dir holds the real folder name afterwards.
    std::string dir = (std::filesystem::temp_directory_path() / "marvane-demo-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return;
    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0,
                              520, 330, "Picture browser", 0, "Arial", 9);
    // The order of the Add calls is also the tab order. The up-down gets no real position here,
    // because UDS_ALIGNRIGHT places it at its buddy's edge.
    tpl.Add(MARVANE_DLG_LISTBOX, "", kFolders, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, 10, 10, 140,
            130, WS_EX_CLIENTEDGE)
        .Add(WC_LISTVIEWA, "", kPictures,
             LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_TABSTOP, 160, 10, 350, 170,
             WS_EX_CLIENTEDGE)
        .Add(MARVANE_DLG_STATIC, "Zoom:", kZoomLabel, SS_LEFT, 10, 152, 60, 18)
        .Add(TRACKBAR_CLASSA, "", kZoom, TBS_AUTOTICKS | WS_TABSTOP, 10, 170, 140, 32)
        .Add(PROGRESS_CLASSA, "", kProgress, 0, 10, 210, 140, 18)
        .Add(MARVANE_DLG_STATIC, "Copies:", kCopiesLabel, SS_LEFT, 10, 242, 60, 18)
        .Add(MARVANE_DLG_EDIT, "", kCopies, ES_NUMBER | WS_TABSTOP, 72, 238, 78, 22,
             WS_EX_CLIENTEDGE)
        .Add(UPDOWN_CLASSA, "", kCopiesSpin, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0,
             16, 22)
        .Add(MARVANE_DLG_SCROLLBAR, "", kPan, SBS_HORZ | WS_TABSTOP, 160, 186, 350, 16)
        .Add(WC_TABCONTROLA, "", kTabs, WS_TABSTOP, 160, 210, 350, 70)
        .Add(MARVANE_DLG_BUTTON, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 326, 292, 88, 28)
        .Add(MARVANE_DLG_BUTTON, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 422, 292, 88, 28);
    // Registers the classes of the list view, trackbar, progress bar, up-down and tabs, which must
    // exist before the dialog creates them.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    CBrowserDialog dlg;
    dlg.InitModalIndirect(tpl.Get());
    dlg.picture = dir + "/controls-more.png";
    INT_PTR r = dlg.DoModal();
    std::printf("dialog returned %s\n", r == IDOK ? "IDOK" : r == IDCANCEL ? "IDCANCEL" : "-1");
    std::printf("%s\n", dlg.report.c_str());
    std::error_code ec;
    // With an error code a missing picture is printed as 0 bytes instead of throwing.
    auto size = std::filesystem::file_size(dlg.picture, ec);
    std::printf("picture: %s (%llu bytes)\n", dlg.picture.c_str(),
                static_cast<unsigned long long>(ec ? 0 : size));
}

} // namespace

MARVANE_DEMO_SECTION(91, "More controls", DemoMoreControls);
