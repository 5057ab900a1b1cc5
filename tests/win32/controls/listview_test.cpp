// List views and their header: report layout, columns, items and states, selection by mouse
// and keyboard, sorting by column clicks, virtual lists, the other views, scrolling, pictures.
#include "controls_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace ctltest;

namespace {

// Drives list views and a header of its own through the common control macros and messages, with a
// parent that records notifications and drawing requests. ReportTest fills a three-column list of
// 30 rows and measures header and row height, from which Row derives where to click; AddColumn and
// AddItem build the lists, while Text, Selected and Count read the outcome. Tests of virtual,
// owner-drawn and icon lists set up their own parent, and notifyHook lets a test answer
// notifications. Records pile up until cleared, so tests clear them before the step whose
// notifications they count.
void AddColumn(HWND lv, int i, const char* text, int width, int fmt = LVCFMT_LEFT) {
    LVCOLUMNA c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    c.pszText = const_cast<char*>(text);
    c.cx = width;
    c.fmt = fmt;
    ListView_InsertColumn(lv, i, &c);
}

// Appends by using the current count as the index, and returns the new index or -1 if the list
// refuses. The cast is needed because the structure's text pointer is not const, though inserting
// only reads it.
int AddItem(HWND lv, const std::string& text, LPARAM param, int image = 0) {
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    it.iItem = ListView_GetItemCount(lv);
    it.pszText = const_cast<char*>(text.c_str());
    it.lParam = param;
    it.iImage = image;
    return ListView_InsertItem(lv, &it);
}

// Sub-item 0 is the item's own label. The zeroed buffer gives an empty string when no text is
// delivered.
std::string Text(HWND lv, int i, int sub = 0) {
    char buf[64] = {};
    ListView_GetItemText(lv, i, sub, buf, sizeof buf);
    return buf;
}

// The search excludes its starting index, so -1 begins at item 0 and passing on the last hit moves
// forward. The result is in ascending order.
std::vector<int> Selected(HWND lv) {
    std::vector<int> v;
    for (int i = ListView_GetNextItem(lv, -1, LVNI_SELECTED); i >= 0;
         i = ListView_GetNextItem(lv, i, LVNI_SELECTED))
        v.push_back(i);
    return v;
}

// Thirty rows are more than 200 pixels can show, so the list always has something to scroll. The
// lParam is 1000 plus the original row and so identifies an item after it has moved.
struct ReportTest : ::testing::Test {
    ReportTest() {
        lv = parent.Child(WC_LISTVIEWA, "", LVS_REPORT | LVS_SHOWSELALWAYS | WS_TABSTOP, 10, 10,
                          300, 200, 30);
        AddColumn(lv, 0, "Name", 100);
        AddColumn(lv, 1, "Size", 80, LVCFMT_RIGHT);
        AddColumn(lv, 2, "Type", 90);
        for (int i = 0; i < 30; i++) {
            char name[32], size[32];
            std::snprintf(name, sizeof name, "File %02d", i);
            // Gives varied sizes that can be worked out from the row: row 3 has 21 KB, row 8 has
            // 56 % 50 = 6 KB.
            std::snprintf(size, sizeof size, "%d KB", (i * 7) % 50);
            AddItem(lv, name, 1000 + i);
            ListView_SetItemText(lv, i, 1, size);
            ListView_SetItemText(lv, i, 2, const_cast<char*>(i % 2 ? "Picture" : "Text"));
        }
        header = ListView_GetHeader(lv);
        RECT r;
        Header_GetItemRect(header, 0, &r);
        // The header starts at 0, so its bottom is its height and the place where the first row
        // begins.
        hh = r.bottom;
        ListView_GetItemRect(lv, 0, &r, LVIR_BOUNDS);
        rh = r.bottom - r.top;
        MarvanePumpMessages();
        parent.records.clear();
    }
    // Client y of the middle of row i. It is right only while the list is scrolled to the top;
    // with a header of 20 and rows of 16, row 2 gives 20 + 32 + 8 = 60.
    int Row(int i) const { return hh + i * rh + rh / 2; }
    // Counts notifications with this code since the records were last cleared; each comparison
    // adds 0 or 1.
    int Count(UINT code) const {
        int n = 0;
        for (UINT c : parent.NotifyCodes())
            n += c == code;
        return n;
    }
    Parent parent{400, 300};
    HWND lv, header;
    int hh = 0, rh = 0;
};

TEST_F(ReportTest, HeaderAndItemRectangles) {
    EXPECT_EQ(Header_GetItemCount(header), 3);
    // Each column begins where the one before it ends, so widths of 100, 80 and 90 give edges at
    // 100, 180 and 270.
    struct Case {
        int col, left, right;
    } cols[] = {{0, 0, 100}, {1, 100, 180}, {2, 180, 270}};
    for (const Case& c : cols) {
        RECT r;
        ASSERT_TRUE(Header_GetItemRect(header, c.col, &r));
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.right, c.right);
        EXPECT_EQ(r.top, 0);
        EXPECT_GT(r.bottom, 10);
        EXPECT_EQ(ListView_GetColumnWidth(lv, c.col), c.right - c.left);
    }
    RECT b, l, s;
    ListView_GetItemRect(lv, 3, &b, LVIR_BOUNDS);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, hh + 3 * rh);
    // A row ends with the last column at 270, not at the edge of the 300-pixel window.
    EXPECT_EQ(b.right, 270);
    ListView_GetItemRect(lv, 3, &l, LVIR_LABEL);
    EXPECT_EQ(l.right, 100);
    ListView_GetSubItemRect(lv, 3, 2, LVIR_BOUNDS, &s);
    EXPECT_EQ(s.left, 180);
    EXPECT_EQ(s.right, 270);
    EXPECT_EQ(Text(lv, 3, 1), "21 KB");
    EXPECT_EQ(Text(lv, 3, 2), "Picture");
    LVHITTESTINFO ht{};
    // x 200 lies in the third column, which runs from 180 to 270.
    ht.pt = POINT{200, Row(4)};
    EXPECT_EQ(ListView_SubItemHitTest(lv, &ht), 4);
    EXPECT_EQ(ht.iSubItem, 2);
    ht.pt = POINT{20, Row(4)};
    EXPECT_EQ(ListView_HitTest(lv, &ht), 4);
    EXPECT_EQ(ht.flags, (UINT)LVHT_ONITEMLABEL);
    // Past the last column but still left of the scroll bar, so the point is inside the list and
    // on no item.
    ht.pt = POINT{278, Row(4)};
    EXPECT_EQ(ListView_HitTest(lv, &ht), -1);
    EXPECT_EQ(ht.flags, (UINT)LVHT_NOWHERE);
    // Header items are raised buttons; each divider is the dark edge of the item before it.
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    EXPECT_EQ(Pixel(header, 0, 0), kLight);
    EXPECT_EQ(Pixel(header, 1, 1), kWhite);
    EXPECT_EQ(Pixel(header, 99, 5), kBlack);
    // Item 0 covers x 0 to 99, so its dark edge is two pixels wide: shadow at 98 and black at 99.
    // The next item's light edge starts at 100.
    EXPECT_EQ(Pixel(header, 98, 5), kShadow);
    EXPECT_EQ(Pixel(header, 100, 5), kLight);
}

TEST_F(ReportTest, MouseSelection) {
    Click(lv, 20, Row(2));
    EXPECT_EQ(Selected(lv), (std::vector<int>{2}));
    auto changed = parent.Of(WM_NOTIFY);
    bool seen = false;
    // One click can change several items, so the records are searched for the one about item 2.
    for (auto& r : changed)
        if (r.code == LVN_ITEMCHANGED && r.nmlv.iItem == 2) {
            seen = true;
            // Selection and focus arrive together in one notification.
            EXPECT_EQ(r.nmlv.uNewState, (UINT)(LVIS_SELECTED | LVIS_FOCUSED));
            EXPECT_EQ(r.nmlv.lParam, 1002);
        }
    EXPECT_TRUE(seen);
    EXPECT_EQ(Count(NM_CLICK), 1);
    MarvaneInjectKey(VK_CONTROL, TRUE);
    Click(lv, 20, Row(4));
    MarvaneInjectKey(VK_CONTROL, FALSE);
    EXPECT_EQ(Selected(lv), (std::vector<int>{2, 4}));
    // The Control click moved the anchor to item 4. The Shift click selects from there to 6 and
    // drops item 2, which lies outside the range.
    MarvaneInjectKey(VK_SHIFT, TRUE);
    Click(lv, 20, Row(6));
    MarvaneInjectKey(VK_SHIFT, FALSE);
    MarvanePumpMessages();
    EXPECT_EQ(Selected(lv), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), 6);
    EXPECT_EQ(ListView_GetSelectedCount(lv), 3u);
    // Beside the labels (no full-row select) nothing is hit: the selection goes.
    Click(lv, 278, Row(1));
    EXPECT_TRUE(Selected(lv).empty());
    // Double click activates.
    MarvaneTestClockEnable(TRUE);
    parent.records.clear();
    // As the test clock is not advanced, the second click on the same spot completes a double
    // click.
    Click(lv, 20, Row(3));
    Click(lv, 20, Row(3));
    MarvaneTestClockEnable(FALSE);
    EXPECT_EQ(Count(NM_DBLCLK), 1);
    EXPECT_EQ(Count(LVN_ITEMACTIVATE), 1);
}

TEST_F(ReportTest, KeyboardSelectionAndScrolling) {
    SetFocus(lv);
    Key(VK_DOWN);
    // With no focused item yet, the first Down lands on item 0 instead of passing it.
    EXPECT_EQ(Selected(lv), (std::vector<int>{0}));
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(Selected(lv), (std::vector<int>{2}));
    // Item 2 is the anchor; two steps with Shift held extend the selection to 4.
    MarvaneInjectKey(VK_SHIFT, TRUE);
    Key(VK_DOWN);
    Key(VK_DOWN);
    MarvaneInjectKey(VK_SHIFT, FALSE);
    MarvanePumpMessages();
    EXPECT_EQ(Selected(lv), (std::vector<int>{2, 3, 4}));
    int rows = ListView_GetCountPerPage(lv);
    // Only whole rows count, hence the integer division of the space under the header.
    EXPECT_EQ(rows, (200 - hh) / rh);
    Key(VK_NEXT); // to the bottom of the page
    EXPECT_EQ(Selected(lv), (std::vector<int>{rows - 1}));
    EXPECT_EQ(ListView_GetTopIndex(lv), 0);
    Key(VK_NEXT); // a page further: the list scrolls
    // A page is one row less than the view, so one row stays visible: with 10 rows the selection
    // goes from 9 to 18 and the top item becomes 9.
    EXPECT_EQ(Selected(lv), (std::vector<int>{2 * rows - 2}));
    EXPECT_EQ(ListView_GetTopIndex(lv), rows - 1);
    Key(VK_END);
    EXPECT_EQ(ListView_GetTopIndex(lv), 30 - rows);
    EXPECT_EQ(GetScrollPos(lv, SB_VERT), 30 - rows);
    Key(VK_HOME);
    EXPECT_EQ(ListView_GetTopIndex(lv), 0);
    // The cleared records make the three counts below those of the Enter key alone.
    parent.records.clear();
    Key(VK_RETURN);
    EXPECT_EQ(Count(LVN_ITEMACTIVATE), 1);
    EXPECT_EQ(Count(NM_RETURN), 1);
    EXPECT_EQ(Count(LVN_KEYDOWN), 1);
    // The window scroll bar: its down arrow scrolls a row.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(lv, SB_VERT, &si));
    EXPECT_EQ(si.nMax, 29);
    EXPECT_EQ(si.nPage, (UINT)rows);
    RECT c;
    GetClientRect(lv, &c);
    // The scroll bar lies outside the client area, so x goes past its right edge; y is near the
    // bottom of the window, where the down arrow is.
    Click(lv, c.right + 8, 200 - 5);
    EXPECT_EQ(ListView_GetTopIndex(lv), 1);
    SendMessageA(lv, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(-WHEEL_DELTA)), 0);
    // One wheel notch is three rows, on top of the one already scrolled.
    EXPECT_EQ(ListView_GetTopIndex(lv), 4);
    EXPECT_TRUE(ListView_EnsureVisible(lv, 0, FALSE));
    EXPECT_EQ(ListView_GetTopIndex(lv), 0);
}

// Receives the lParam values of two items, and a positive result puts a after b. With sign 1, a =
// 1000 and b = 1029 give 29, so the larger value comes first; -1 would reverse the order.
int CALLBACK ByParamDescending(LPARAM a, LPARAM b, LPARAM sign) {
    return (int)((b - a) * sign);
}

TEST_F(ReportTest, ColumnClickSortAndResize) {
    RECT r;
    Header_GetItemRect(header, 1, &r);
    // x 130 is well inside the second column, away from the dividers at 100 and 180 that would
    // start a resize.
    Click(header, 130, r.bottom / 2);
    auto clicks = parent.Of(WM_NOTIFY);
    // -2 is no column index, so the check fails if the notification does not come.
    int col = -2;
    for (auto& n : clicks)
        if (n.code == LVN_COLUMNCLICK)
            col = n.nmlv.iSubItem;
    EXPECT_EQ(col, 1);
    // The caller sorts; the states go with the items.
    ListView_SetItemState(lv, 0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_TRUE(ListView_SortItems(lv, ByParamDescending, 1));
    EXPECT_EQ(Text(lv, 0), "File 29");
    EXPECT_EQ(Text(lv, 29), "File 00");
    // The item selected at row 0 is now last, and its selection moved with it.
    EXPECT_EQ(Selected(lv), (std::vector<int>{29}));
    // Dragging the first divider widens the first column; the rows follow.
    Press(header, 100, r.bottom / 2);
    // Moving the divider from 100 to 150 adds 50 to the column's width of 100.
    MoveTo(header, 150, r.bottom / 2);
    Release();
    EXPECT_EQ(ListView_GetColumnWidth(lv, 0), 150);
    Header_GetItemRect(header, 1, &r);
    EXPECT_EQ(r.left, 150);
    RECT s;
    ListView_GetSubItemRect(lv, 0, 1, LVIR_BOUNDS, &s);
    EXPECT_EQ(s.left, 150);
    EXPECT_TRUE(ListView_SetColumnWidth(lv, 2, LVSCW_AUTOSIZE_USEHEADER));
    EXPECT_GT(ListView_GetColumnWidth(lv, 2), 20);
    EXPECT_TRUE(ListView_DeleteColumn(lv, 1));
    EXPECT_EQ(Header_GetItemCount(header), 2);
    // Row 0 is "File 29" after the sort, and odd files have the type "Picture".
    EXPECT_EQ(Text(lv, 0, 2), "Picture"); // sub-items stay with their column's index
}

TEST_F(ReportTest, ItemsStatesAndSearch) {
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = 1;
    it.pszText = const_cast<char*>("Inserted");
    it.lParam = 5;
    EXPECT_EQ(ListView_InsertItem(lv, &it), 1);
    EXPECT_EQ(ListView_GetItemCount(lv), 31);
    // The insertion at 1 pushes the old items from 1 on down by one, which the searches below take
    // into account.
    EXPECT_EQ(Text(lv, 2), "File 01");
    EXPECT_EQ(Count(LVN_INSERTITEM), 1);
    LVFINDINFOA fi{};
    fi.flags = LVFI_PARAM;
    fi.lParam = 1010;
    EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_ALL), 0);
    // 1010 was given to row 10, which now stands at 11.
    EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&fi), 11);
    fi.flags = LVFI_STRING;
    fi.psz = "file 07";
    // The string search ignores case; "File 07" is found one row lower, at 8.
    EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&fi), 8);
    fi.flags = LVFI_PARTIAL | LVFI_WRAP;
    fi.psz = "ins";
    // The search starts after row 5 and finds no match down to the end, so it needs LVFI_WRAP to
    // come round to row 1.
    EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, 5, (LPARAM)&fi), 1);
    fi.flags = LVFI_STRING;
    fi.psz = "nothing";
    EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&fi), -1);
    // Index -1 addresses all items. The last argument is the mask of bits to change, so the later
    // call with state 0 clears the selection.
    ListView_SetItemState(lv, -1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(ListView_GetSelectedCount(lv), 31u);
    ListView_SetItemState(lv, -1, 0, LVIS_SELECTED);
    EXPECT_EQ(ListView_GetSelectedCount(lv), 0u);
    ListView_SetItemState(lv, 4, LVIS_FOCUSED, LVIS_FOCUSED);
    ListView_SetItemState(lv, 6, LVIS_FOCUSED, LVIS_FOCUSED);
    EXPECT_EQ(ListView_GetItemState(lv, 4, LVIS_FOCUSED), 0u); // one focused item
    EXPECT_EQ(ListView_GetNextItem(lv, 6, LVNI_BELOW), 7);
    EXPECT_EQ(ListView_GetNextItem(lv, 6, LVNI_ABOVE), 5);
    parent.records.clear();
    EXPECT_TRUE(ListView_DeleteItem(lv, 1));
    // A single deletion notification, which still carries the lParam of the item going away.
    ASSERT_EQ(parent.Of(WM_NOTIFY).size(), 1u);
    EXPECT_EQ(parent.Of(WM_NOTIFY)[0].nmlv.lParam, 5);
    // The focus stays with its item, which moved from 6 to 5 when an item above it was deleted.
    EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), 5);
    EXPECT_FALSE(ListView_DeleteItem(lv, 100));
    LVITEMA bad{};
    bad.mask = LVIF_TEXT;
    bad.iItem = 99;
    EXPECT_FALSE(ListView_GetItem(lv, &bad));
    parent.records.clear();
    EXPECT_TRUE(ListView_DeleteAllItems(lv));
    EXPECT_EQ(Count(LVN_DELETEALLITEMS), 1);
    // One for each item: the original 30, as the inserted one is already gone.
    EXPECT_EQ(Count(LVN_DELETEITEM), 30);
    EXPECT_EQ(ListView_GetItemCount(lv), 0);
}

TEST_F(ReportTest, SingleSelectionAndTyping) {
    // Changes the style of the existing list, so the selections made after this must obey it.
    SetWindowLongA(lv, GWL_STYLE, GetWindowLongA(lv, GWL_STYLE) | LVS_SINGLESEL);
    ListView_SetItemState(lv, 3, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(lv, 5, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(Selected(lv), (std::vector<int>{5}));
    MarvaneInjectKey(VK_SHIFT, TRUE);
    // With a single selection, Shift has no range to extend and only the clicked item is selected.
    Click(lv, 20, Row(8));
    MarvaneInjectKey(VK_SHIFT, FALSE);
    EXPECT_EQ(Selected(lv), (std::vector<int>{8}));
    SetFocus(lv);
    MarvaneTestClockEnable(TRUE);
    // The clock does not advance between the letters, so they build up one search string. "File
    // 02" does not begin with "File 2", which makes row 20 the first match.
    Type("FILE 2");
    MarvaneTestClockEnable(FALSE);
    EXPECT_EQ(Selected(lv), (std::vector<int>{20}));
}

TEST_F(ReportTest, PictureWithFullRowSelectAndGridLines) {
    ListView_SetExtendedListViewStyle(lv, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    EXPECT_EQ(ListView_GetExtendedListViewStyle(lv),
              (DWORD)(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
    SetFocus(lv);
    ListView_SetItemState(lv, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SavePicture(parent.hwnd, "listview-report");
    // x 110 is in the right-aligned size column, left of its text, so the background colour is
    // what is read.
    EXPECT_EQ(Pixel(lv, 110, Row(2)), kNavy); // the whole row, sub-items too
    EXPECT_EQ(Pixel(lv, 110, Row(1)), kWhite);
    // The last pixel line belonging to row 1, just above where row 2 begins.
    EXPECT_EQ(Pixel(lv, 50, hh + 2 * rh - 1), kFace); // grid line under row 1
    EXPECT_EQ(Pixel(lv, 99, Row(5)), kFace);          // grid line right of column 0
    // Without the focus a selection shows in button face (LVS_SHOWSELALWAYS).
    SetFocus(parent.hwnd);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    EXPECT_EQ(Pixel(lv, 110, Row(2)), kFace);
    // Clicks anywhere on a row select it.
    Click(lv, 250, Row(6));
    EXPECT_EQ(Selected(lv), (std::vector<int>{6}));
}

// A virtual list of 100,000 items whose texts come from the parent.
TEST(VirtualListView, ItemsComeFromTheParent) {
    Parent parent(400, 300);
    int asked = 0;
    // Plays the part of the data source. A text is written only when it is asked for, and
    // cchTextMax bounds it to the list's buffer.
    parent.notifyHook = [&](NMHDR* h) -> LRESULT {
        if (h->code == LVN_GETDISPINFOA) {
            auto* di = (NMLVDISPINFOA*)h;
            asked++;
            if (di->item.mask & LVIF_TEXT)
                std::snprintf(di->item.pszText, (size_t)di->item.cchTextMax, "Row %d.%d",
                              di->item.iItem, di->item.iSubItem);
        }
        // The list holds no texts to search, so it hands the search to the parent, and this answer
        // comes back as the result of LVM_FINDITEMA below.
        if (h->code == LVN_ODFINDITEMA)
            return 4242;
        return 0;
    };
    HWND lv = parent.Child(WC_LISTVIEWA, "", LVS_REPORT | LVS_OWNERDATA, 10, 10, 300, 200, 31);
    AddColumn(lv, 0, "Name", 120);
    AddColumn(lv, 1, "Detail", 120);
    ListView_SetItemCount(lv, 100000);
    EXPECT_EQ(ListView_GetItemCount(lv), 100000);
    EXPECT_EQ(Text(lv, 99999, 1), "Row 99999.1");
    LVITEMA ins{};
    ins.mask = LVIF_TEXT;
    // Items of a virtual list exist only as a count, so inserting one is refused.
    EXPECT_EQ(ListView_InsertItem(lv, &ins), -1);
    parent.records.clear();
    // Painting makes the list announce the rows it needs and then ask for their texts.
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    EXPECT_GT(asked, 0);
    auto hints = parent.Of(WM_NOTIFY);
    bool hinted = false;
    for (auto& r : hints)
        if (r.code == LVN_ODCACHEHINT && r.nmlv.iItem == 0)
            hinted = true;
    EXPECT_TRUE(hinted);
    SendMessageA(lv, WM_VSCROLL, SB_BOTTOM, 0);
    int rows = ListView_GetCountPerPage(lv);
    EXPECT_EQ(ListView_GetTopIndex(lv), 100000 - rows);
    SendMessageA(lv, WM_VSCROLL, SB_TOP, 0);
    // Selections are kept as ranges and told as ranges.
    RECT b;
    ListView_GetItemRect(lv, 1, &b, LVIR_BOUNDS);
    // A plain click on item 1 sets the anchor for the range selected below.
    Click(lv, 20, (b.top + b.bottom) / 2);
    ListView_EnsureVisible(lv, 60000, FALSE);
    // The item is brought in at the bottom edge: with 10 rows in view the top one is 59991.
    EXPECT_EQ(ListView_GetTopIndex(lv), 60000 - rows + 1);
    ListView_GetItemRect(lv, 60000, &b, LVIR_BOUNDS);
    parent.records.clear();
    MarvaneInjectKey(VK_SHIFT, TRUE);
    Click(lv, 20, (b.top + b.bottom) / 2);
    MarvaneInjectKey(VK_SHIFT, FALSE);
    // Items 1 to 60000 inclusive, without item 0.
    EXPECT_EQ(ListView_GetSelectedCount(lv), 60000u);
    bool ranged = false;
    // Here too the range is read through iItem and iSubItem, as its first and last item. One
    // notification covers the whole range.
    for (auto& r : parent.Of(WM_NOTIFY))
        if (r.code == LVN_ODSTATECHANGED && r.nmlv.iItem == 1 && r.nmlv.iSubItem == 60000)
            ranged = true;
    EXPECT_TRUE(ranged);
    EXPECT_EQ(ListView_GetNextItem(lv, 100, LVNI_SELECTED), 101);
    EXPECT_EQ(ListView_GetNextItem(lv, 60000, LVNI_SELECTED), -1);
    ListView_SetItemCount(lv, 50000); // the selection past the end goes
    // Of 1 to 60000, the items up to 49999 are left.
    EXPECT_EQ(ListView_GetSelectedCount(lv), 49999u);
    LVFINDINFOA fi{};
    fi.flags = LVFI_STRING;
    fi.psz = "x";
    EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&fi), 4242);
}

// Icon, small-icon and list views with image lists.
TEST(ListViewViews, GridAndColumns) {
    Parent parent(400, 300);
    HIMAGELIST big = ImageList_Create(32, 32, ILC_COLOR32, 1, 1);
    HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    HDC screen = GetDC(nullptr);
    // Makes one filled square for each size and adds it as image 0, the index AddItem uses by
    // default.
    for (auto [il, size] : {std::pair{big, 32}, std::pair{small, 16}}) {
        HBITMAP bmp = CreateCompatibleBitmap(screen, size, size);
        HDC mem = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(mem, bmp);
        RECT r{0, 0, size, size};
        HBRUSH b = CreateSolidBrush(RGB(200, 40, 40));
        FillRect(mem, &r, b);
        DeleteObject(b);
        // The bitmap must be out of the device context before ImageList_Add can use it. The image
        // list takes a copy, so the bitmap is deleted afterwards.
        SelectObject(mem, old);
        DeleteDC(mem);
        ImageList_Add(il, bmp, nullptr);
        DeleteObject(bmp);
    }
    ReleaseDC(nullptr, screen);
    HWND lv = parent.Child(WC_LISTVIEWA, "", LVS_ICON, 10, 10, 300, 250, 32);
    ListView_SetImageList(lv, big, LVSIL_NORMAL);
    ListView_SetImageList(lv, small, LVSIL_SMALL);
    EXPECT_EQ(ListView_GetImageList(lv, LVSIL_SMALL), small);
    for (int i = 0; i < 40; i++)
        AddItem(lv, "Picture " + std::to_string(i), i);
    RECT client;
    GetClientRect(lv, &client);
    // Cells are 75 pixels wide, and 284 / 75 gives 3 columns. Item number cols is therefore the
    // first one in the second row, which is what r4 holds.
    int cols = client.right / 75; // the vertical scroll bar takes its share
    EXPECT_EQ(cols, (300 - 16) / 75);
    RECT r0, r1, r4, ic;
    ListView_GetItemRect(lv, 0, &r0, LVIR_BOUNDS);
    ListView_GetItemRect(lv, 1, &r1, LVIR_BOUNDS);
    ListView_GetItemRect(lv, cols, &r4, LVIR_BOUNDS);
    ListView_GetItemRect(lv, 1, &ic, LVIR_ICON);
    EXPECT_EQ(r0.left, 0);
    EXPECT_EQ(r0.right, 75);
    EXPECT_EQ(r1.left, 75);
    EXPECT_EQ(r4.left, 0);
    EXPECT_EQ(r4.top, r0.bottom);
    // The icon is centred in its cell: (75 - 32) / 2 = 21, so it starts at 96.
    EXPECT_EQ(ic.left, 75 + (75 - 32) / 2);
    EXPECT_EQ(ic.top, 2);
    ListView_SetItemState(lv, 1, LVIS_SELECTED, LVIS_SELECTED);
    SetFocus(lv);
    SavePicture(parent.hwnd, "listview-icons");
    // Asks only that something was drawn in the middle of the icon, not for a certain colour.
    EXPECT_EQ(Pixel(lv, ic.left + 16, ic.top + 16) != kWhite, true);
    SetFocus(lv);
    Key(VK_HOME);
    Key(VK_DOWN); // a row further
    EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), cols);
    Key(VK_RIGHT);
    // Down moved by a whole row of cells, Right moves by one item.
    EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), cols + 1);
    LVHITTESTINFO ht{};
    ht.pt = POINT{ic.left + 3, ic.top + 3};
    EXPECT_EQ(ListView_HitTest(lv, &ht), 1);
    EXPECT_EQ(ht.flags, (UINT)LVHT_ONITEMICON);

    // The list view: columns of rows, top to bottom.
    SetWindowLongA(lv, GWL_STYLE, (GetWindowLongA(lv, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_LIST);
    ListView_SetColumnWidth(lv, 0, 90);
    RECT c;
    GetClientRect(lv, &c);
    // The high word of the item spacing is the height of a row.
    int rows = c.bottom / ((int)SendMessageA(lv, LVM_GETITEMSPACING, 0, 0) >> 16);
    // There must be more items than rows, or there would be no second column to look at.
    ASSERT_LT(rows, 40);
    RECT a, b;
    ListView_GetItemRect(lv, 0, &a, LVIR_BOUNDS);
    ListView_GetItemRect(lv, rows, &b, LVIR_BOUNDS);
    // Item number rows is the first of the second column, so it starts one column width to the
    // right and at the top again.
    EXPECT_EQ(b.left, 90);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(a.right - a.left, 90);
    SavePicture(parent.hwnd, "listview-list");
    // Small icons: rows of cells, left to right.
    SetWindowLongA(lv, GWL_STYLE, (GetWindowLongA(lv, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_SMALLICON);
    ListView_GetItemRect(lv, 1, &b, LVIR_BOUNDS);
    EXPECT_EQ(b.top, 0);
    // The cells keep the width of 90 set for the list view, so item 1 sits beside item 0.
    EXPECT_EQ(b.left, 90);
    ListView_GetItemRect(lv, 1, &ic, LVIR_ICON);
    EXPECT_EQ(ic.right - ic.left, 16);
    SavePicture(parent.hwnd, "listview-smallicons");
    DestroyWindow(lv);
    ImageList_Destroy(big);
    ImageList_Destroy(small);
}

} // namespace

namespace {

TEST_F(ReportTest, CheckBoxes) {
    ListView_SetExtendedListViewStyle(lv, LVS_EX_CHECKBOXES);
    EXPECT_FALSE(ListView_GetCheckState(lv, 3));
    RECT ic;
    ListView_GetItemRect(lv, 3, &ic, LVIR_ICON);
    // The icon area moves right by the margin of 2 and the 16 pixels of the state image.
    EXPECT_EQ(ic.left, 2 + 16); // after the check box
    LVHITTESTINFO ht{};
    // x 8 falls on the check box, which the hit test reports apart from label and icon.
    ht.pt = POINT{8, Row(3)};
    EXPECT_EQ(ListView_HitTest(lv, &ht), 3);
    EXPECT_EQ(ht.flags, (UINT)LVHT_ONITEMSTATEICON);
    parent.records.clear();
    Click(lv, 8, Row(3));
    EXPECT_TRUE(ListView_GetCheckState(lv, 3));
    EXPECT_TRUE(Selected(lv).empty()); // the box toggles without selecting
    // State image 1 is the empty box and 2 the ticked one, so the change is told as a new state
    // image of 2.
    bool told = false;
    for (auto& r : parent.Of(WM_NOTIFY))
        if (r.code == LVN_ITEMCHANGED && r.nmlv.iItem == 3 &&
            r.nmlv.uNewState == INDEXTOSTATEIMAGEMASK(2))
            told = true;
    EXPECT_TRUE(told);
    SetFocus(lv);
    ListView_SetItemState(lv, 5, LVIS_FOCUSED, LVIS_FOCUSED);
    // Space acts on the focused item, though it is not selected.
    Key(VK_SPACE);
    EXPECT_TRUE(ListView_GetCheckState(lv, 5));
    ListView_SetCheckState(lv, 5, FALSE);
    EXPECT_FALSE(ListView_GetCheckState(lv, 5));
    SavePicture(parent.hwnd, "listview-checkboxes");
    // The tick: black inside the white box of a checked item.
    EXPECT_EQ(Pixel(lv, 2 + 1 + 3, hh + 3 * rh + (rh - 13) / 2 + 5), kBlack);
    // The box is 13 pixels high and centred in its row, hence (rh - 13) / 2. Item 4 is unchecked,
    // so its box is white inside.
    EXPECT_EQ(Pixel(lv, 2 + 1 + 10, hh + 4 * rh + (rh - 13) / 2 + 5), kWhite);
}

TEST(OwnerDrawnListView, ParentDrawsTheRows) {
    Parent parent(400, 300);
    // Must be set before the list is created, because an owner-drawn list asks for its row height
    // when it is set up.
    parent.measureHeight = 24;
    HWND lv = parent.Child(WC_LISTVIEWA, "", LVS_REPORT | LVS_OWNERDRAWFIXED, 10, 10, 300, 200, 33);
    AddColumn(lv, 0, "Name", 150);
    for (int i = 0; i < 3; i++)
        AddItem(lv, "Row " + std::to_string(i), 50 + i);
    ListView_SetItemState(lv, 1, LVIS_SELECTED, LVIS_SELECTED);
    parent.records.clear();
    // Makes the list paint, which sends one WM_DRAWITEM for each of the three rows.
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    auto draws = parent.Of(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[1].dis.CtlType, (UINT)ODT_LISTVIEW);
    EXPECT_EQ(draws[1].dis.itemID, 1u);
    EXPECT_EQ(draws[1].dis.itemData, 51u);
    EXPECT_TRUE(draws[1].dis.itemState & ODS_SELECTED);
    EXPECT_EQ(draws[1].dis.rcItem.bottom - draws[1].dis.rcItem.top, 24);
}

} // namespace

namespace {

TEST_F(ReportTest, DragBeyondTheDistanceBeginsADrag) {
    Press(lv, 20, Row(2));
    MoveTo(lv, 21, Row(2) + 1); // within the drag distance
    EXPECT_EQ(Count(LVN_BEGINDRAG), 0);
    MoveTo(lv, 40, Row(5));
    EXPECT_EQ(Count(LVN_BEGINDRAG), 1);
    Release();
    for (auto& r : parent.Of(WM_NOTIFY)) {
        if (r.code == LVN_BEGINDRAG) {
            // The drag belongs to the item under the press, row 2, and not to row 5, where the
            // pointer had moved by then.
            EXPECT_EQ(r.nmlv.iItem, 2);
        }
    }
    EXPECT_EQ(GetCapture(), nullptr);
    Click(lv, 20, Row(4)); // a plain click drags nothing
    // The records were not cleared, so this 1 is still the drag from before.
    EXPECT_EQ(Count(LVN_BEGINDRAG), 1);
    EXPECT_EQ(Selected(lv), (std::vector<int>{4}));
}

} // namespace

namespace {

// A header on its own: clicks, divider drags and their refusal.
TEST(HeaderControl, ClicksAndDividerDrags) {
    MarvaneTestClockEnable(TRUE);
    // Moves the clock past the double-click time; without it a press near the previous one could
    // be taken as its second click.
    auto later = [] { MarvaneTestClockAdvance(1000); }; // no double clicks
    Parent parent;
    HWND hd = parent.Child(WC_HEADERA, "", HDS_BUTTONS, 10, 10, 300, 20, 50);
    for (int i = 0; i < 2; i++) {
        HDITEMA it{};
        it.mask = HDI_TEXT | HDI_WIDTH | HDI_LPARAM;
        it.pszText = const_cast<char*>(i ? "Size" : "Name");
        it.cxy = 100;
        it.lParam = 7 + i;
        EXPECT_EQ(Header_InsertItem(hd, i, &it), i);
    }
    HDHITTESTINFO ht{};
    // Two pixels left of the border at 100 still grabs the divider, which belongs to the item on
    // its left.
    ht.pt = POINT{98, 5};
    EXPECT_EQ(SendMessageA(hd, HDM_HITTEST, 0, (LPARAM)&ht), 0);
    EXPECT_EQ(ht.flags, (UINT)HHT_ONDIVIDER);
    ht.pt = POINT{50, 5};
    SendMessageA(hd, HDM_HITTEST, 0, (LPARAM)&ht);
    EXPECT_EQ(ht.flags, (UINT)HHT_ONHEADER);
    Click(hd, 150, 10);
    // A plain click sends this one notification and nothing else.
    EXPECT_EQ(parent.NotifyCodes(), (std::vector<UINT>{HDN_ITEMCLICKA}));
    // Pressed and released outside: no click.
    parent.records.clear();
    later();
    Press(hd, 150, 10);
    // The header is only 20 pixels high, so y 40 is below it and the release does not count as a
    // click.
    MoveTo(hd, 150, 40);
    Release();
    EXPECT_TRUE(parent.NotifyCodes().empty());
    // A drag refused at its beginning leaves the width.
    parent.notifyHook = [](NMHDR* h) -> LRESULT { return h->code == HDN_BEGINTRACKA; };
    later();
    Press(hd, 100, 10);
    // The hook answered the start of the drag with a nonzero value, which refuses it, so this
    // movement must have no effect.
    MoveTo(hd, 140, 10);
    Release();
    HDITEMA it{};
    it.mask = HDI_WIDTH | HDI_LPARAM;
    Header_GetItem(hd, 0, &it);
    EXPECT_EQ(it.cxy, 100);
    EXPECT_EQ(it.lParam, 7);
    // Accepted: changing, changed and the end of the drag.
    parent.notifyHook = nullptr;
    parent.records.clear();
    later();
    Press(hd, 100, 10);
    MoveTo(hd, 60, 10);
    Release();
    Header_GetItem(hd, 0, &it);
    EXPECT_EQ(it.cxy, 60);
    auto codes = parent.NotifyCodes();
    // The drag is bracketed by its begin and end notifications. The change is looked for anywhere
    // between, as the number of steps is not fixed.
    EXPECT_EQ(codes.front(), HDN_BEGINTRACKA);
    EXPECT_EQ(codes.back(), HDN_ENDTRACKA);
    EXPECT_NE(std::find(codes.begin(), codes.end(), HDN_ITEMCHANGEDA), codes.end());
    RECT r;
    Header_GetItemRect(hd, 1, &r);
    // The second item moved left with the divider, to the first one's new width.
    EXPECT_EQ(r.left, 60);
    EXPECT_TRUE(Header_DeleteItem(hd, 0));
    EXPECT_EQ(Header_GetItemCount(hd), 1);
    EXPECT_FALSE(Header_DeleteItem(hd, 5));
    MarvaneTestClockEnable(FALSE);
}

} // namespace

namespace {

// Rows scrolled by moving pixels look exactly as when everything is painted again.
TEST_F(ReportTest, LineScrollingMatchesAFullPaint) {
    ListView_SetExtendedListViewStyle(lv, LVS_EX_GRIDLINES);
    // A selected row and grid lines give the moving pixels something that would show if they ended
    // up in the wrong place.
    ListView_SetItemState(lv, 4, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SetFocus(lv);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    // Finishes any pending painting first, then reads the pixels of the client area row by row, so
    // that two results can be compared as vectors.
    auto picture = [&] {
        MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
        RECT c;
        GetClientRect(lv, &c);
        std::vector<COLORREF> px;
        HBITMAP bmp = MarvaneCaptureWindow(lv);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bmp);
        for (int y = 0; y < c.bottom; y++)
            for (int x = 0; x < c.right; x++)
                px.push_back(GetPixel(dc, x, y));
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
        return px;
    };
    for (int step : {1, 2, -1, 3}) {
        // The distance is in pixels, so whole rows are multiples of rh.
        ListView_Scroll(lv, 0, step * rh);
        auto scrolled = picture();
        // The scrolled picture has to be taken before this, since invalidating the window replaces
        // the moved pixels with freshly painted ones.
        InvalidateRect(lv, nullptr, TRUE);
        auto repainted = picture();
        EXPECT_EQ(scrolled, repainted) << step;
    }
    // The steps add up: 1 + 2 - 1 + 3 = 5.
    EXPECT_EQ(ListView_GetTopIndex(lv), 5);
    EXPECT_EQ(GetScrollPos(lv, SB_VERT), 5);
}

} // namespace
