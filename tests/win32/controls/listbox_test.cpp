// List boxes: items, sorting and searching, the three selection kinds by mouse and keyboard,
// owner drawing, item rectangles, scrolling and the picture.
#include "controls_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace ctltest;

namespace {

// Puts list boxes into a recording parent, works them with messages, clicks and keys, and compares
// contents, selection and notifications with what is expected. Make creates the main box of a
// test, stores its row height in ih and empties the parent's records, so Mid and the notification
// counts depend on it having run. Row positions are computed from ih and so follow the height the
// box reports. TextAt, All and SelItems turn the state of a box into values that can be compared
// at once, with "<err>" standing for an index the box refuses.
std::string TextAt(HWND lb, int i) {
    char buf[64] = {};
    if (SendMessageA(lb, LB_GETTEXT, i, (LPARAM)buf) == LB_ERR)
        return "<err>";
    return buf;
}

std::string All(HWND lb) {
    std::string s;
    int n = (int)SendMessageA(lb, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++)
        s += (i ? "," : "") + TextAt(lb, i);
    return s;
}

// LB_GETSELITEMS answers LB_ERR, which is -1, for a single-selection box; the clamp to 0 turns
// that into an empty vector. The buffer holds at most 64 indices.
std::vector<int> SelItems(HWND lb) {
    int buf[64];
    int n = (int)SendMessageA(lb, LB_GETSELITEMS, 64, (LPARAM)buf);
    return std::vector<int>(buf, buf + std::max(0, n));
}

struct ListBoxTest : ::testing::Test {
    // Pumps before clearing the records, so that messages left over from creation are not counted
    // by the test. Tests that need their own strings pass 0 items.
    HWND Make(DWORD style, int items = 8, int h = 120) {
        HWND lb = parent.Child(WC_LISTBOXA, "", style | WS_TABSTOP, 10, 10, 150, h, 5);
        for (int i = 0; i < items; i++)
            SendMessageA(lb, LB_ADDSTRING, 0, (LPARAM)("Item " + std::to_string(i)).c_str());
        ih = (int)SendMessageA(lb, LB_GETITEMHEIGHT, 0, 0);
        MarvanePumpMessages();
        parent.records.clear();
        return lb;
    }
    // Client y of the middle of a visible row: with a height of 16, row 2 gives 2 * 16 + 8 = 40.
    // It matches the item index only while the list is scrolled to the top.
    int Mid(int row) const { return row * ih + ih / 2; }
    // Pumps after the press so that the key counts as held while f runs, and after the release so
    // that it does not affect later input.
    void WithKey(UINT vk, const std::function<void()>& f) {
        MarvaneInjectKey(vk, TRUE);
        MarvanePumpMessages();
        f();
        MarvaneInjectKey(vk, FALSE);
        MarvanePumpMessages();
    }
    Parent parent;
    int ih = 0;
};

TEST_F(ListBoxTest, SortFindAndItemData) {
    HWND lb = Make(LBS_SORT, 0);
    for (const char* s : {"pear", "Apple", "banana", "apricot"})
        SendMessageA(lb, LB_ADDSTRING, 0, (LPARAM)s);
    // The sort ignores case: "Apple" precedes "apricot" because "p" comes before "r" in the third
    // place.
    EXPECT_EQ(All(lb), "Apple,apricot,banana,pear");
    EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, 1, (LPARAM) "zz"), 1); // inserting does not sort
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, 1, 0), 2);
    // The return value is the number of items left, 5 - 1 = 4.
    EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 1, 0), 4);
    // A search starts after the given index and wraps round. With "Apple" at 0 and "apricot" at 1,
    // "ap" after 0 finds 1, and after 1 it comes back to 0; -1 starts at the top. The exact search
    // needs the whole string but still ignores case.
    struct Case {
        UINT msg;
        int after;
        const char* s;
        LRESULT want;
    } cases[] = {
        {LB_FINDSTRING, -1, "AP", 0},        {LB_FINDSTRING, 0, "ap", 1},
        {LB_FINDSTRING, 1, "ap", 0},         {LB_FINDSTRING, -1, "kiwi", LB_ERR},
        {LB_FINDSTRINGEXACT, -1, "PEAR", 3}, {LB_FINDSTRINGEXACT, -1, "pea", LB_ERR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageA(lb, c.msg, c.after, (LPARAM)c.s), c.want) << c.s << " " << c.after;
    EXPECT_EQ(SendMessageA(lb, LB_SELECTSTRING, -1, (LPARAM) "ban"), 2);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageA(lb, LB_SETITEMDATA, 3, 77), TRUE);
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 3, 0), 77);
    // Index 9 is past the four items. LB_SETSEL and LB_GETSELCOUNT fail for another reason: they
    // are for multiple-selection boxes.
    struct Bad {
        UINT msg;
        WPARAM wp;
    } bad[] = {{LB_GETTEXT, 9},     {LB_GETTEXTLEN, 9}, {LB_DELETESTRING, 9},
               {LB_GETITEMDATA, 9}, {LB_SETSEL, 1},     {LB_GETSELCOUNT, 0}};
    char buf[16];
    for (const Bad& b : bad)
        EXPECT_EQ(SendMessageA(lb, b.msg, b.wp, (LPARAM)buf), LB_ERR) << b.msg;
    // Deleting an item with data tells the parent.
    SendMessageA(lb, LB_DELETESTRING, 3, 0);
    // Exactly one record: the earlier deletion of "zz", which had no data, left none.
    ASSERT_EQ(parent.Of(WM_DELETEITEM).size(), 1u);
    EXPECT_EQ(parent.Of(WM_DELETEITEM)[0].lp, 77);
    SendMessageA(lb, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ListBoxTest, ItemRectanglesAndIntegralHeight) {
    HWND lb = Make(0, 8, 100);
    RECT c;
    GetClientRect(lb, &c);
    // The box shrinks to whole rows, and the integer division does the same: with rows of 16, 100
    // / 16 * 16 = 96.
    EXPECT_EQ(c.bottom, 100 / ih * ih);
    EXPECT_EQ(c.right, 150);
    for (int i : {0, 3, 7}) {
        RECT r;
        ASSERT_EQ(SendMessageA(lb, LB_GETITEMRECT, i, (LPARAM)&r), LB_OKAY);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, i * ih);
        EXPECT_EQ(r.right, 150);
        EXPECT_EQ(r.bottom, (i + 1) * ih);
    }
    EXPECT_EQ(SendMessageA(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, Mid(2))), 2);
    // The high word is 1 when the point lies outside the client area.
    EXPECT_EQ(HIWORD(SendMessageA(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 1000))), 1);
    HWND free = parent.Child(WC_LISTBOXA, "", LBS_NOINTEGRALHEIGHT, 200, 10, 100, 100, 6);
    GetClientRect(free, &c);
    EXPECT_EQ(c.bottom, 100);
}

TEST_F(ListBoxTest, SingleSelectionByMouseAndKeys) {
    HWND lb = Make(LBS_NOTIFY);
    Click(lb, 20, Mid(2));
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(parent.Commands(LBN_SELCHANGE, 5), 1);
    // The first click also brings the focus, which is told once.
    EXPECT_EQ(parent.Commands(LBN_SETFOCUS, 5), 1);
    Click(lb, 20, Mid(2));
    EXPECT_EQ(parent.Commands(LBN_SELCHANGE, 5), 1); // no change, no notification
    // Dragging moves the selection.
    Press(lb, 20, Mid(3));
    MoveTo(lb, 20, Mid(5));
    Release();
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 5);
    EXPECT_EQ(GetCapture(), nullptr);
    RECT c;
    GetClientRect(lb, &c);
    // Whole rows in view, which is also what Page Up depends on below.
    int rows = c.bottom / ih;
    // The keys run in this order, each starting where the last one ended: 5, 6, 5, 0, 7. Page Up
    // then goes back by one row less than a page; with 7 rows in view that is 7 - 6 = 1.
    struct Case {
        UINT vk;
        int want;
    } keys[] = {{VK_DOWN, 6},
                {VK_UP, 5},
                {VK_HOME, 0},
                {VK_END, 7},
                {VK_PRIOR, std::max(0, 7 - (rows - 1))}};
    for (const Case& k : keys) {
        Key(k.vk);
        EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), k.want) << k.vk;
    }
    Key('I');
    // The search for a typed letter begins after the current item, and all items start with "I",
    // so it moves on by one.
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), std::max(0, 7 - (rows - 1)) + 1); // next "i"
    parent.records.clear();
    SendMessageA(lb, LB_SETCURSEL, 4, 0);
    EXPECT_EQ(parent.Commands(LBN_SELCHANGE), 0); // messages do not notify
    // -1 clears the selection, and LB_ERR is the normal answer to that, not a failure.
    EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, (WPARAM)-1, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), LB_ERR);
    // Double click.
    MarvaneTestClockEnable(TRUE);
    // The test clock is not advanced between the two clicks, so they pair up as a double click.
    Click(lb, 20, Mid(1));
    Click(lb, 20, Mid(1));
    MarvaneTestClockEnable(FALSE);
    EXPECT_EQ(parent.Commands(LBN_DBLCLK, 5), 1);
    // Without LBS_NOTIFY only the focus is told.
    HWND quiet = parent.Child(WC_LISTBOXA, "", 0, 200, 10, 100, 100, 6);
    SendMessageA(quiet, LB_ADDSTRING, 0, (LPARAM) "x");
    Click(quiet, 10, 3);
    EXPECT_EQ(SendMessageA(quiet, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(parent.Commands(LBN_SELCHANGE, 6), 0);
    EXPECT_EQ(parent.Commands(LBN_SETFOCUS, 6), 1);
}

TEST_F(ListBoxTest, MultipleSelectionToggles) {
    HWND lb = Make(LBS_MULTIPLESEL | LBS_NOTIFY);
    Click(lb, 20, Mid(1));
    Click(lb, 20, Mid(3));
    EXPECT_EQ(SelItems(lb), (std::vector<int>{1, 3}));
    Click(lb, 20, Mid(1));
    EXPECT_EQ(SelItems(lb), (std::vector<int>{3}));
    // Three clicks, three notifications: deselecting counts as a change too.
    EXPECT_EQ(parent.Commands(LBN_SELCHANGE), 3);
    // Arrows move the focus only; space toggles the focused item.
    Key(VK_DOWN);
    // The last click left the caret on item 1, so Down moves it to 2.
    EXPECT_EQ(SendMessageA(lb, LB_GETCARETINDEX, 0, 0), 2);
    EXPECT_EQ(SelItems(lb), (std::vector<int>{3}));
    Key(VK_SPACE);
    EXPECT_EQ(SelItems(lb), (std::vector<int>{2, 3}));
    // Index -1 applies the state to all items.
    SendMessageA(lb, LB_SETSEL, TRUE, -1);
    EXPECT_EQ(SendMessageA(lb, LB_GETSELCOUNT, 0, 0), 8);
    // Both ends are included, so 0 to 5 are deselected and only 6 and 7 remain.
    SendMessageA(lb, LB_SELITEMRANGE, FALSE, MAKELPARAM(0, 5));
    EXPECT_EQ(SelItems(lb), (std::vector<int>{6, 7}));
    SendMessageA(lb, LB_SELITEMRANGEEX, 1, 2);
    SendMessageA(lb, LB_SELITEMRANGEEX, 7, 6); // backwards deselects
    EXPECT_EQ(SelItems(lb), (std::vector<int>{1, 2}));
}

TEST_F(ListBoxTest, ExtendedSelectionWithShiftAndControl) {
    HWND lb = Make(LBS_EXTENDEDSEL | LBS_NOTIFY);
    Click(lb, 20, Mid(1));
    // The plain click made item 1 the anchor; Shift selects from there to the clicked item.
    WithKey(VK_SHIFT, [&] { Click(lb, 20, Mid(4)); });
    EXPECT_EQ(SelItems(lb), (std::vector<int>{1, 2, 3, 4}));
    // Control toggles single items and keeps the rest: 6 is added, then 2 is taken out of 1 to 4.
    WithKey(VK_CONTROL, [&] { Click(lb, 20, Mid(6)); });
    WithKey(VK_CONTROL, [&] { Click(lb, 20, Mid(2)); });
    EXPECT_EQ(SelItems(lb), (std::vector<int>{1, 3, 4, 6}));
    Click(lb, 20, Mid(0));
    EXPECT_EQ(SelItems(lb), (std::vector<int>{0}));
    WithKey(VK_SHIFT, [&] {
        Key(VK_DOWN);
        Key(VK_DOWN);
    });
    EXPECT_EQ(SelItems(lb), (std::vector<int>{0, 1, 2}));
    // Without Shift the arrow drops the range and selects the item after the caret, which stood on
    // 2.
    Key(VK_DOWN);
    EXPECT_EQ(SelItems(lb), (std::vector<int>{3}));
    // A drag selects the range it covers.
    Press(lb, 20, Mid(5));
    // The drag passes item 7 and returns to 6. The range is measured anew from the anchor at 5, so
    // 7 is let go again.
    MoveTo(lb, 20, Mid(7));
    MoveTo(lb, 20, Mid(6));
    Release();
    EXPECT_EQ(SelItems(lb), (std::vector<int>{5, 6}));
}

TEST_F(ListBoxTest, OwnerDrawnFixedAndVariable) {
    // Set before the box is created, because a fixed-height owner-drawn box asks its parent for
    // the height at creation.
    parent.measureHeight = 20;
    HWND fixed = Make(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 3);
    EXPECT_EQ(ih, 20);
    SendMessageA(fixed, LB_SETCURSEL, 1, 0);
    // Taking the picture makes the box paint, which sends the WM_DRAWITEM messages examined below;
    // the image itself is thrown away.
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    auto draws = parent.Of(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[1].dis.CtlType, (UINT)ODT_LISTBOX);
    EXPECT_EQ(draws[1].dis.itemID, 1u);
    EXPECT_TRUE(draws[1].dis.itemState & ODS_SELECTED);
    EXPECT_FALSE(draws[0].dis.itemState & ODS_SELECTED);
    EXPECT_EQ(draws[1].dis.rcItem.top, 20);
    EXPECT_EQ(draws[1].dis.rcItem.bottom, 40);
    EXPECT_EQ(TextAt(fixed, 2), "Item 2");
    DestroyWindow(fixed);

    // Variable: each item measured with its index and data; rectangles add up.
    parent.records.clear();
    parent.measureHeight = 0;
    HWND var = parent.Child(WC_LISTBOXA, "", LBS_OWNERDRAWVARIABLE, 10, 10, 150, 120, 7);
    for (int i = 0; i < 3; i++) {
        // A variable-height box measures an item as it is added, so the height must be in place
        // before each LB_ADDSTRING. The items get 10, 15 and 20.
        parent.measureHeight = 10 + 5 * i;
        SendMessageA(var, LB_ADDSTRING, 0, 100 + i);
    }
    auto measures = parent.Of(WM_MEASUREITEM);
    ASSERT_EQ(measures.size(), 3u);
    EXPECT_EQ(measures[2].mis.itemID, 2u);
    EXPECT_EQ(measures[2].mis.itemData, 102u);
    RECT r;
    SendMessageA(var, LB_GETITEMRECT, 2, (LPARAM)&r);
    // Item 2 starts below the first two, at 10 + 15 = 25, and ends 20 further on, at 45.
    EXPECT_EQ(r.top, 10 + 15);
    EXPECT_EQ(r.bottom, 10 + 15 + 20);
    EXPECT_EQ(SendMessageA(var, LB_GETITEMHEIGHT, 1, 0), 15);
    // Without strings the "text" is the item's data.
    ULONG_PTR data = 0;
    EXPECT_EQ(SendMessageA(var, LB_GETTEXT, 1, (LPARAM)&data), (LRESULT)sizeof data);
    EXPECT_EQ(data, 101u);
    // With no strings to compare, the search matches the item data: 102 belongs to item 2.
    EXPECT_EQ(SendMessageA(var, LB_FINDSTRING, (WPARAM)-1, 102), 2);
}

TEST_F(ListBoxTest, ScrollBarFollowsTheItems) {
    HWND lb = Make(WS_VSCROLL | LBS_NOTIFY, 3, 5 * 16);
    RECT c;
    GetClientRect(lb, &c);
    EXPECT_EQ(c.right, 150); // everything fits: no bar
    int rows = c.bottom / ih;
    for (int i = 3; i < 20; i++)
        SendMessageA(lb, LB_ADDSTRING, 0, (LPARAM)("Item " + std::to_string(i)).c_str());
    GetClientRect(lb, &c);
    EXPECT_EQ(c.right, 150 - 16);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(lb, SB_VERT, &si));
    // Scroll positions count from 0, so 20 items end at 19. The page is the number of whole rows
    // in view.
    EXPECT_EQ(si.nMax, 19);
    EXPECT_EQ(si.nPage, (UINT)rows);
    // The bar's down arrow, then the wheel and the keyboard.
    Click(lb, 150 - 8, c.bottom - 4);
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(GetScrollPos(lb, SB_VERT), 1);
    SendMessageA(lb, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(-WHEEL_DELTA)), 0);
    // One wheel notch scrolls three rows: 1 + 3 = 4.
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 4);
    SetFocus(lb);
    Key(VK_END);
    // The last page starts here: with 5 rows in view, at item 15.
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 20 - rows);
    Key(VK_HOME);
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 0);
    // An index past the end is refused and the list stays where it is.
    EXPECT_EQ(SendMessageA(lb, LB_SETTOPINDEX, 100, 0), LB_ERR);
    SendMessageA(lb, LB_SETTOPINDEX, 19, 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 20 - rows); // the list stays full
    RECT r;
    SendMessageA(lb, LB_GETITEMRECT, 0, (LPARAM)&r);
    // Items above the view have negative positions: with 15 rows scrolled off, item 0 starts at
    // -15 * ih.
    EXPECT_EQ(r.top, -(20 - rows) * ih);
    // Emptied, the bar goes away; with LBS_DISABLENOSCROLL it would stay.
    SendMessageA(lb, LB_RESETCONTENT, 0, 0);
    GetClientRect(lb, &c);
    EXPECT_EQ(c.right, 150);
    HWND keep =
        parent.Child(WC_LISTBOXA, "", WS_VSCROLL | LBS_DISABLENOSCROLL, 200, 10, 100, 80, 6);
    GetClientRect(keep, &c);
    EXPECT_EQ(c.right, 100 - 16);
}

TEST_F(ListBoxTest, Picture) {
    // Twelve items do not fit into 100 pixels, so the scroll bar is there to be pictured.
    HWND lb = Make(WS_VSCROLL | WS_BORDER | LBS_NOTIFY, 12, 100);
    SendMessageA(lb, LB_SETCURSEL, 2, 0);
    SetFocus(lb);
    MarvanePumpMessages();
    SavePicture(parent.hwnd, "listbox");
    // Inside the one-pixel border: white rows, the selected one navy with a dotted focus frame.
    EXPECT_EQ(Pixel(lb, 0, 0), kBlack);
    // Pixel counts from the window's corner, so the border adds 1 to the row position.
    EXPECT_EQ(Pixel(lb, 100, 1 + Mid(0)), kWhite);
    EXPECT_EQ(Pixel(lb, 100, 1 + Mid(2)), kNavy);
    EXPECT_EQ(Pixel(lb, 150 - 1 - 16, 1), kLight); // the scroll bar's up arrow
}

} // namespace
