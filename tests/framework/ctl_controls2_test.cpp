// The framework's list box, scroll bar and common control classes: creation, the members over
// their messages, scroll handlers receiving the control, owner drawing through reflection.
#include "framework/framework.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Pump() {
    MarvanePumpMessages();
}

// Takes client coordinates and converts them, as the injected mouse works in screen coordinates.
// Messages are run after the press and again after the release, so the handlers have finished when
// this returns.
void ClickAt(HWND h, int x, int y) {
    POINT p{x, y};
    ClientToScreen(h, &p);
    MarvaneInjectMouseMove(p.x, p.y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    Pump();
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    Pump();
}

// One recorded message; bar is null when it came from the window's own scroll bar.
struct Scroll {
    bool vert;
    UINT code, pos;
    CScrollBar* bar;
};

// A window whose handlers record the scroll messages, with its own scroll bars.
class ScrollTop : public CWnd {
public:
    ScrollTop() {
        LPCSTR cls = AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE));
        CreateEx(0, cls, "top", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 100, 100, 400, 300, nullptr,
                 nullptr);
        Pump();
    }
    // Destroys the window while the derived object still exists, so late messages still find its
    // handlers and the vector got.
    ~ScrollTop() override { DestroyWindow(); }
    std::vector<Scroll> got;

protected:
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
        got.push_back({false, nSBCode, nPos, pScrollBar});
        // The message is recorded first and then passed on, which keeps the default handling.
        CWnd::OnHScroll(nSBCode, nPos, pScrollBar);
    }
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
        got.push_back({true, nSBCode, nPos, pScrollBar});
        CWnd::OnVScroll(nSBCode, nPos, pScrollBar);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ScrollTop, CWnd)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

TEST(CtlScrollTest, HandlersReceiveTheControlOrNull) {
    ScrollTop top;
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(SBS_HORZ | WS_VISIBLE, CRect(10, 10, 210, 26), &top, 3));
    bar.SetScrollRange(0, 50);
    bar.SetScrollPos(20);
    EXPECT_EQ(bar.GetScrollPos(), 20);
    EXPECT_EQ(bar.GetScrollLimit(), 50);
    // The bar is 200 pixels wide, so x = 195 hits the arrow at its right end. The press reports a
    // line step and the release the end of scrolling, hence two records.
    ClickAt(bar.m_hWnd, 195, 8);
    ASSERT_EQ(top.got.size(), 2u);
    EXPECT_FALSE(top.got[0].vert);
    EXPECT_EQ(top.got[0].code, (UINT)SB_LINERIGHT);
    EXPECT_EQ(top.got[0].bar, &bar);
    EXPECT_EQ(top.got[1].code, (UINT)SB_ENDSCROLL);
    // The window's own vertical bar: no control.
    top.got.clear();
    SCROLLINFO si{};
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 30;
    EXPECT_TRUE(top.SetScrollInfo(SB_VERT, &si));
    EXPECT_EQ(top.GetScrollPos(SB_VERT), 30);
    // The limit allows for the page: 99 - (10 - 1) = 90. The control above has no page and can
    // reach its full 50.
    EXPECT_EQ(top.GetScrollLimit(SB_VERT), 90);
    int lo = -1, hi = -1;
    top.GetScrollRange(SB_VERT, &lo, &hi);
    EXPECT_EQ(hi, 99);
    // A zero lParam means the window's own bar, so the handler gets a null pointer. The position
    // 44 travels in the high word of wParam.
    top.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 44), 0);
    ASSERT_EQ(top.got.size(), 1u);
    EXPECT_TRUE(top.got[0].vert);
    EXPECT_EQ(top.got[0].pos, 44u);
    EXPECT_EQ(top.got[0].bar, nullptr);
    top.ShowScrollBar(SB_VERT, FALSE);
    EXPECT_FALSE(top.GetStyle() & WS_VSCROLL);
    // Trackbars tell through the same handler; the framework passes the control.
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_VISIBLE, CRect(10, 40, 210, 70), &top, 4));
    slider.SetRange(0, 10, TRUE);
    slider.SetPageSize(5);
    top.got.clear();
    // The thumb stands at 0 near the left end, so a click far to its right moves it one page, from
    // 0 to 5.
    ClickAt(slider.m_hWnd, 190, 14);
    EXPECT_EQ(slider.GetPos(), 5);
    ASSERT_FALSE(top.got.empty());
    EXPECT_EQ(top.got[0].code, (UINT)TB_PAGEDOWN);
    // The pointer is typed CScrollBar but really refers to the slider, so both are compared as
    // CWnd. A handler must not use scroll bar members on it before checking the sender.
    EXPECT_EQ((CWnd*)top.got[0].bar, (CWnd*)&slider);
}

// A plain parent window for controls. The tests declare it before their controls, so the controls
// are destroyed first.
struct Top : CWnd {
    Top() {
        LPCSTR cls = AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE));
        CreateEx(0, cls, "top", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr);
        Pump();
    }
    ~Top() override { DestroyWindow(); }
};

// An owner-drawn list that records the indexes it is asked to draw and the data of deleted items.
struct DrawnList : CListBox {
    std::vector<UINT> drawn;
    std::vector<DWORD_PTR> deleted;
    void DeleteItem(LPDELETEITEMSTRUCT dis) override { deleted.push_back(dis->itemData); }
    // A negative result sorts the first item earlier: 10 against 30 gives -20. The subtraction
    // suits the small numbers used here.
    int CompareItem(LPCOMPAREITEMSTRUCT cis) override {
        return (int)cis->itemData1 - (int)cis->itemData2;
    }
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override { mis->itemHeight = 18; }
    void DrawItem(LPDRAWITEMSTRUCT dis) override { drawn.push_back(dis->itemID); }
};

TEST(CtlListBoxTest, MembersAndOwnerDrawing) {
    Top top;
    CListBox lb;
    ASSERT_TRUE(lb.Create(WS_VISIBLE | LBS_SORT | WS_VSCROLL, CRect(10, 10, 150, 100), &top, 5));
    for (const char* s : {"cherry", "apple", "banana"})
        lb.AddString(s);
    CString t;
    lb.GetText(0, t);
    EXPECT_STREQ((LPCSTR)t, "apple");
    // A start of -1 searches from the first item; sorting has put banana at index 1, after apple.
    EXPECT_EQ(lb.FindString(-1, "ban"), 1);
    EXPECT_EQ(lb.SetCurSel(2), 2);
    EXPECT_EQ(lb.GetCurSel(), 2);
    lb.SetItemDataPtr(1, &top);
    EXPECT_EQ(lb.GetItemDataPtr(1), (void*)&top);
    BOOL outside = TRUE;
    // A point two pixels below the first row lies in the second. The flag starts as TRUE to show
    // that the call writes it.
    EXPECT_EQ(lb.ItemFromPoint(CPoint(5, lb.GetItemHeight(0) + 2), outside), 1u);
    EXPECT_FALSE(outside);

    DrawnList drawn;
    ASSERT_TRUE(drawn.Create(WS_VISIBLE | LBS_OWNERDRAWFIXED, CRect(200, 10, 350, 100), &top, 6));
    EXPECT_EQ(drawn.GetItemHeight(0), 18);
    // Without LBS_HASSTRINGS the list stores the pointer value itself as item data and never reads
    // it as text, so plain numbers can be passed.
    drawn.AddString((LPCSTR)(ULONG_PTR)11);
    drawn.AddString((LPCSTR)(ULONG_PTR)12);
    // Saving the window makes it paint, which calls DrawItem; the picture itself is thrown away.
    MarvaneSaveWindowAsPngA(top.m_hWnd, "/dev/null");
    EXPECT_EQ(drawn.drawn, (std::vector<UINT>{0, 1}));
    // DeleteString returns how many items remain, and the list hands the deleted item's data to
    // DeleteItem.
    EXPECT_EQ(drawn.DeleteString(0), 1);
    EXPECT_EQ(drawn.deleted, (std::vector<DWORD_PTR>{11}));
    // A sorted owner-drawn list without strings asks its own CompareItem.
    DrawnList sorted;
    ASSERT_TRUE(sorted.Create(WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_SORT, CRect(200, 110, 350, 200),
                              &top, 7));
    for (ULONG_PTR v : {30, 10, 20})
        sorted.AddString((LPCSTR)v);
    EXPECT_EQ(sorted.GetItemData(0), 10u);
    EXPECT_EQ(sorted.GetItemData(2), 30u);
}

TEST(CtlCommonTest, ProgressSpinListAndTabs) {
    Top top;
    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_VISIBLE, CRect(10, 10, 210, 30), &top, 7));
    progress.SetRange32(0, 200);
    progress.SetStep(50);
    progress.StepIt();
    int lo, hi;
    progress.GetRange(lo, hi);
    EXPECT_EQ(hi, 200);
    EXPECT_EQ(progress.GetPos(), 50);

    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, CRect(10, 40, 90, 62), &top, 8));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(
        spin.Create(WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, CRect(0, 0, 16, 22), &top, 9));
    // With UDS_SETBUDDYINT the spin control writes its position into the buddy, so SetPos32(7)
    // below changes the text of the edit control.
    spin.SetBuddy(&edit);
    EXPECT_EQ(spin.GetBuddy(), &edit);
    spin.SetRange32(0, 10);
    spin.SetPos32(7);
    CString text;
    edit.GetWindowText(text);
    EXPECT_STREQ((LPCSTR)text, "7");
    spin.GetRange32(lo, hi);
    EXPECT_EQ(hi, 10);

    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(10, 80, 310, 200), &top, 10));
    EXPECT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(list.InsertColumn(1, "Size", LVCFMT_RIGHT, 60, 1), 1);
    for (int i = 0; i < 3; i++) {
        // The returned index is used for the other column and the data, so they land on the right
        // row even if the list places the item elsewhere.
        int at = list.InsertItem(i, ("Item " + std::to_string(i)).c_str());
        list.SetItemText(at, 1, std::to_string(i * 10).c_str());
        list.SetItemData(at, 100 + i);
    }
    EXPECT_STREQ((LPCSTR)list.GetItemText(2, 1), "20");
    EXPECT_EQ(list.GetItemData(1), 101u);
    ASSERT_NE(list.GetHeaderCtrl(), nullptr);
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    std::vector<int> sel;
    // GetNextSelectedItem returns the current row and moves pos to the next selected one, null at
    // the end. Row 1 is not selected and is passed over.
    for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;)
        sel.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(sel, (std::vector<int>{0, 2}));
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    EXPECT_EQ(list.GetExtendedStyle(), (DWORD)LVS_EX_FULLROWSELECT);
    CRect r;
    EXPECT_TRUE(list.GetSubItemRect(1, 1, LVIR_BOUNDS, r));
    // The second column starts where the first, 120 pixels wide, ends.
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(list.HitTest(CPoint(20, r.top + 2)), 1);

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(10, 210, 310, 290), &top, 11));
    tabs.InsertItem(0, "One");
    tabs.InsertItem(1, "Two");
    EXPECT_EQ(tabs.GetItemCount(), 2);
    // SetCurSel returns the previous selection: the first tab was already selected when the tabs
    // were inserted.
    EXPECT_EQ(tabs.SetCurSel(1), 0);
    CRect area(0, 0, 300, 80);
    // FALSE converts the window rectangle to the display area, so the top moves down below the tab
    // labels.
    tabs.AdjustRect(FALSE, &area);
    EXPECT_GT(area.top, 10);
}

} // namespace

namespace {

// A trackbar that handles its own scroll messages through reflection.
class SelfSlider : public CSliderCtrl {
public:
    std::vector<UINT> codes;

protected:
    // Takes no control pointer, since the receiver is the slider itself.
    void HScroll(UINT nSBCode, UINT) { codes.push_back(nSBCode); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SelfSlider, CSliderCtrl)
ON_WM_HSCROLL_REFLECT()
END_MESSAGE_MAP()

TEST(CtlScrollTest, ReflectedToTheControl) {
    Top top;
    SelfSlider s;
    ASSERT_TRUE(s.Create(WS_VISIBLE, CRect(10, 10, 210, 40), &top, 12));
    // Injected keys go to the window with the focus.
    s.SetFocus();
    Pump();
    MarvaneInjectKey(VK_RIGHT, TRUE);
    MarvaneInjectKey(VK_RIGHT, FALSE);
    Pump();
    // The key press gives the line step and its release the end of tracking.
    EXPECT_EQ(s.codes, (std::vector<UINT>{TB_LINEDOWN, TB_ENDTRACK}));
    // The reflected handler only records; the slider has moved from 0 to 1 by itself.
    EXPECT_EQ(s.GetPos(), 1);
}

} // namespace
