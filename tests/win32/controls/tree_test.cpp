// Tree views: items, navigation, expansion, selection, hit testing, drawing and scrolling.
#include "controls_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace ctltest;

namespace {

// Drives tree-view controls through window messages, clicks and key presses, then compares
// handles, item texts, parent notifications and painted pixels with expected values. Each test
// starts from the fixture's tree of seven items, all collapsed, with the parent's record list
// emptied, so what is recorded later comes from the test's own actions. Pixel coordinates are
// worked out from the row height and indent read from the control, so the height is read again
// after an image list is set. Two tests build a further tree under the same parent to get another
// style or size.
constexpr DWORD kStyle = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;

// Appends under the given parent, so the order of calls is the order of siblings. The const_cast
// is needed because the item structure serves both reading and writing, while an insertion just
// reads the text.
HTREEITEM Add(HWND tree, HTREEITEM parent, const char* text, LPARAM data = 0, int image = 0,
              int selImage = 0) {
    TVINSERTSTRUCTA is{};
    is.hParent = parent;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    is.item.pszText = const_cast<char*>(text);
    is.item.lParam = data;
    is.item.iImage = image;
    is.item.iSelectedImage = selImage;
    return TreeView_InsertItem(tree, &is);
}

// Returns a marker instead of an empty string when the control refuses the handle, so a failed
// lookup shows up in a comparison. Texts longer than 63 characters come back cut.
std::string TextOf(HWND tree, HTREEITEM it) {
    char buf[64] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = it;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    if (!TreeView_GetItem(tree, &item))
        return "<none>";
    return buf;
}

// Texts of the items in visible order.
std::string VisibleOrder(HWND tree) {
    std::string s;
    // The walk starts at the top row of the window, not at the root, so items scrolled off above
    // are left out. Children of collapsed items are skipped.
    for (HTREEITEM it = TreeView_GetFirstVisible(tree); it; it = TreeView_GetNextVisible(tree, it))
        s += (s.empty() ? "" : ",") + TextOf(tree, it);
    return s;
}

// Builds A(A1, A2(A21)), B, C(C1). Each data value spells the item's path in digits: A is 1, its
// second child A2 is 12, and that item's child A21 is 121, so a wrong lParam tells which item was
// picked up.
struct TreeTest : ::testing::Test {
    TreeTest() {
        tree = parent.Child(WC_TREEVIEWA, "", kStyle | WS_TABSTOP, 10, 10, 200, 200, 40);
        a = Add(tree, TVI_ROOT, "A", 1);
        a1 = Add(tree, a, "A1", 11);
        a2 = Add(tree, a, "A2", 12);
        a21 = Add(tree, a2, "A21", 121);
        b = Add(tree, TVI_ROOT, "B", 2);
        c = Add(tree, TVI_ROOT, "C", 3);
        c1 = Add(tree, c, "C1", 31);
        // Messages still queued from the set-up are handled before the records are cleared;
        // otherwise they could be counted as results of the test.
        MarvanePumpMessages();
        parent.records.clear();
        ih = (int)SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0);
        indent = (int)SendMessageA(tree, TVM_GETINDENT, 0, 0);
    }
    // Vertical centre of a row, counted from the top of the window and not from the first item.
    // With a row height of 18, row 2 gives 36 + 9 = 45.
    int Mid(int row) const { return row * ih + ih / 2; }
    // Hit testing reports the item twice, as return value and in the structure. Both are compared
    // on every call, so callers need to check just one of them.
    UINT Flags(int x, int y, HTREEITEM* hit = nullptr) const {
        TVHITTESTINFO ht{};
        ht.pt = POINT{x, y};
        HTREEITEM r = TreeView_HitTest(tree, &ht);
        if (hit)
            *hit = r;
        EXPECT_EQ(r, ht.hItem);
        return ht.flags;
    }
    Parent parent;
    HWND tree;
    HTREEITEM a, a1, a2, a21, b, c, c1;
    int ih = 0, indent = 0;
};

TEST_F(TreeTest, ItemsDataAndFamily) {
    EXPECT_EQ(TreeView_GetCount(tree), 7u);
    EXPECT_EQ(TreeView_GetRoot(tree), a);
    EXPECT_EQ(TreeView_GetChild(tree, a), a1);
    EXPECT_EQ(TreeView_GetNextSibling(tree, a1), a2);
    EXPECT_EQ(TreeView_GetNextSibling(tree, a2), nullptr);
    EXPECT_EQ(TreeView_GetPrevSibling(tree, b), a);
    EXPECT_EQ(TreeView_GetParent(tree, a21), a2);
    EXPECT_EQ(TreeView_GetParent(tree, a), nullptr);
    EXPECT_EQ(TreeView_GetChild(tree, b), nullptr);
    EXPECT_EQ(TreeView_GetSelection(tree), nullptr);
    TVITEMA item{};
    item.mask = TVIF_PARAM | TVIF_IMAGE | TVIF_CHILDREN;
    item.hItem = a2;
    ASSERT_TRUE(TreeView_GetItem(tree, &item));
    EXPECT_EQ(item.lParam, 12);
    EXPECT_EQ(item.cChildren, 1);
    // The handle of A2 is still in the structure from the read above, so this changes that same
    // item.
    item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.pszText = const_cast<char*>("Renamed");
    item.lParam = 99;
    item.iImage = 4;
    item.iSelectedImage = 5;
    ASSERT_TRUE(TreeView_SetItem(tree, &item));
    EXPECT_EQ(TextOf(tree, a2), "Renamed");
    // Clearing the structure makes sure the values checked next come from the control and are not
    // left over from the call that set them.
    item = TVITEMA{};
    item.mask = TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = a2;
    TreeView_GetItem(tree, &item);
    EXPECT_EQ(item.lParam, 99);
    EXPECT_EQ(item.iImage, 4);
    EXPECT_EQ(item.iSelectedImage, 5);
    // A short buffer gets a cut, terminated text.
    char small[4];
    item.mask = TVIF_TEXT;
    item.pszText = small;
    // Four bytes hold three characters and the terminator, so "Renamed" is returned as "Ren".
    item.cchTextMax = sizeof small;
    TreeView_GetItem(tree, &item);
    EXPECT_STREQ(small, "Ren");
    // Insertion places: first, after a sibling, sorted.
    TVINSERTSTRUCTA is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_FIRST;
    is.item.mask = TVIF_TEXT;
    is.item.pszText = const_cast<char*>("First");
    HTREEITEM first = TreeView_InsertItem(tree, &is);
    is.hInsertAfter = b;
    is.item.pszText = const_cast<char*>("AfterB");
    HTREEITEM afterB = TreeView_InsertItem(tree, &is);
    EXPECT_EQ(TreeView_GetRoot(tree), first);
    EXPECT_EQ(TreeView_GetNextSibling(tree, b), afterB);
    EXPECT_EQ(VisibleOrder(tree), "First,A,B,AfterB,C");
    // Deleting removes the subtree; a stale handle is refused.
    EXPECT_TRUE(TreeView_DeleteItem(tree, a));
    // Seven items plus the two inserted make nine; deleting A takes A1, A2 and A21 with it, which
    // leaves five.
    EXPECT_EQ(TreeView_GetCount(tree), 5u);
    EXPECT_FALSE(TreeView_DeleteItem(tree, a21));
    item.hItem = a1;
    EXPECT_FALSE(TreeView_GetItem(tree, &item));
    auto codes = parent.NotifyCodes();
    // One notification is expected for each item of the subtree, not one per delete call: A, A1,
    // A2 and A21. The codes were copied before everything else is deleted, so later notifications
    // do not add to the count.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), TVN_DELETEITEM), 4);
    EXPECT_TRUE(TreeView_DeleteAllItems(tree));
    EXPECT_EQ(TreeView_GetCount(tree), 0u);
    EXPECT_EQ(TreeView_GetRoot(tree), nullptr);
}

TEST_F(TreeTest, VisibleOrderFollowsExpansion) {
    EXPECT_EQ(VisibleOrder(tree), "A,B,C");
    TreeView_Expand(tree, a, TVE_EXPAND);
    EXPECT_EQ(VisibleOrder(tree), "A,A1,A2,B,C");
    TreeView_Expand(tree, a2, TVE_EXPAND);
    TreeView_Expand(tree, c, TVE_EXPAND);
    EXPECT_EQ(VisibleOrder(tree), "A,A1,A2,A21,B,C,C1");
    EXPECT_EQ(TreeView_GetPrevVisible(tree, b), a21);
    EXPECT_EQ(TreeView_GetLastVisible(tree), c1);
    EXPECT_EQ(TreeView_GetNextVisible(tree, c1), nullptr);
    EXPECT_EQ(TreeView_GetPrevVisible(tree, a), nullptr);
    TreeView_Expand(tree, a, TVE_COLLAPSE);
    EXPECT_EQ(VisibleOrder(tree), "A,B,C,C1");
    // A hidden item has no visible neighbours.
    EXPECT_EQ(TreeView_GetNextVisible(tree, a21), nullptr);
    // A2 keeps its own expanded state while A is closed, so reopening A brings A21 back without
    // expanding A2 again.
    TreeView_Expand(tree, a, TVE_TOGGLE);
    EXPECT_EQ(VisibleOrder(tree), "A,A1,A2,A21,B,C,C1");
    EXPECT_FALSE(TreeView_Expand(tree, b, TVE_EXPAND)); // no children
    TVITEMA item{};
    item.mask = TVIF_STATE;
    item.hItem = a;
    // The state mask limits which bits are returned. Without it, an exact comparison could fail on
    // other state bits, such as the one that remembers an earlier expansion.
    item.stateMask = TVIS_EXPANDED;
    TreeView_GetItem(tree, &item);
    EXPECT_EQ(item.state, (UINT)TVIS_EXPANDED);
}

// The control remembers that an item has been expanded once, and later expand messages for it are
// silent. The first expansion must therefore come before the records are cleared, and the second
// round must use the same item.
TEST_F(TreeTest, ExpansionMessagesNotifyOnlyTheFirstTime) {
    TreeView_Expand(tree, a, TVE_EXPAND);
    auto codes = parent.NotifyCodes();
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0], TVN_ITEMEXPANDING);
    EXPECT_EQ(codes[1], TVN_ITEMEXPANDED);
    auto n = parent.Of(WM_NOTIFY);
    EXPECT_EQ(n[1].nmtv.action, (UINT)TVE_EXPAND);
    EXPECT_EQ(n[1].nmtv.itemNew.hItem, a);
    EXPECT_EQ(n[1].nmtv.itemNew.lParam, 1);
    EXPECT_EQ(n[1].nmtv.hdr.hwndFrom, tree);
    EXPECT_EQ(n[1].nmtv.hdr.idFrom, 40u);
    EXPECT_TRUE(n[1].nmtv.itemNew.state & TVIS_EXPANDED);
    parent.records.clear();
    TreeView_Expand(tree, a, TVE_COLLAPSE);
    TreeView_Expand(tree, a, TVE_EXPAND);
    EXPECT_TRUE(parent.NotifyCodes().empty());
    // A parent that answers TRUE to the expanding notification prevents it.
    parent.expandingAnswer = TRUE;
    // C has not been expanded yet, so the parent is still asked. A would not do here, since its
    // notifications have already been used up.
    EXPECT_FALSE(TreeView_Expand(tree, c, TVE_EXPAND));
    EXPECT_EQ(VisibleOrder(tree), "A,A1,A2,B,C");
}

TEST_F(TreeTest, HitTestFlagsAtKnownPoints) {
    // The list stays empty: its 16 by 16 image size is enough to reserve the icon column that the
    // points below rely on.
    HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32, 2, 2);
    TreeView_SetImageList(tree, il, TVSIL_NORMAL);
    EXPECT_EQ(TreeView_GetImageList(tree, TVSIL_NORMAL), il);
    // Images can make rows taller, so the height from the fixture may be out of date, and Mid
    // depends on it.
    ih = (int)SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0);
    EXPECT_GE(ih, 17);
    TreeView_Expand(tree, a, TVE_EXPAND);
    // Rows: A, A1, A2, B, C. Root items sit at level 1 (lines at root), children at level 2.
    RECT label;
    ASSERT_TRUE(TreeView_GetItemRect(tree, a1, &label, TRUE));
    // Two indents for level 2, then the 16-pixel image, then a gap of 3 pixels before the label.
    EXPECT_EQ(label.left, 2 * indent + 16 + 3);
    EXPECT_EQ(label.top, ih);
    HTREEITEM hit;
    // Points on the rows go through the columns from left to right. Row 6 lies below the five
    // items but inside the 200-pixel window, so it hits nothing, whereas y = 250 and x = 260 lie
    // outside the window and report a direction instead.
    struct Case {
        int x, y;
        UINT flags;
        HTREEITEM item;
    } cases[] = {
        {indent / 2, Mid(0), TVHT_ONITEMBUTTON, a},
        {indent / 2, Mid(1), TVHT_ONITEMINDENT, a1}, // A1 has no button
        {indent + indent / 2, Mid(2), TVHT_ONITEMBUTTON, a2},
        {indent + 5, Mid(0), TVHT_ONITEMICON, a},
        {2 * indent + 5, Mid(1), TVHT_ONITEMICON, a1},
        {label.left + 3, Mid(1), TVHT_ONITEMLABEL, a1},
        {label.right + 5, Mid(1), TVHT_ONITEMRIGHT, a1},
        {indent / 2, Mid(3), TVHT_ONITEMINDENT, b}, // B has no children
        {50, Mid(6), TVHT_NOWHERE, nullptr},
        {50, -3, TVHT_ABOVE, nullptr},
        {50, 250, TVHT_BELOW, nullptr},
        {-5, 10, TVHT_TOLEFT, nullptr},
        {260, 10, TVHT_TORIGHT, nullptr},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Flags(k.x, k.y, &hit), k.flags) << k.x << "," << k.y;
        EXPECT_EQ(hit, k.item) << k.x << "," << k.y;
    }
    // The tree lives until the fixture is destroyed and does not own the list, so the list is
    // detached before it is destroyed.
    TreeView_SetImageList(tree, nullptr, TVSIL_NORMAL);
    ImageList_Destroy(il);
}

TEST_F(TreeTest, ButtonClickExpandsAndLabelClickSelects) {
    Click(tree, indent / 2, Mid(0));
    EXPECT_EQ(VisibleOrder(tree), "A,A1,A2,B,C");
    EXPECT_EQ(TreeView_GetSelection(tree), nullptr); // the button does not select
    auto codes = parent.NotifyCodes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_NE(std::find(codes.begin(), codes.end(), TVN_ITEMEXPANDED), codes.end());
    parent.records.clear();
    RECT label;
    TreeView_GetItemRect(tree, a2, &label, TRUE);
    Click(tree, label.left + 4, Mid(2));
    EXPECT_EQ(TreeView_GetSelection(tree), a2);
    EXPECT_EQ(GetFocus(), tree);
    auto n = parent.Of(WM_NOTIFY);
    // The checks in the loop run only if a selection change was recorded. The flag makes the test
    // fail when there was none.
    bool changed = false;
    for (auto& r : n)
        if (r.code == TVN_SELCHANGED) {
            changed = true;
            EXPECT_EQ(r.nmtv.action, (UINT)TVC_BYMOUSE);
            EXPECT_EQ(r.nmtv.itemOld.hItem, nullptr);
            EXPECT_EQ(r.nmtv.itemNew.hItem, a2);
            EXPECT_EQ(r.nmtv.itemNew.lParam, 12);
        }
    EXPECT_TRUE(changed);
    // A click right of the label does not select without full-row selection.
    Click(tree, 190, Mid(3));
    EXPECT_EQ(TreeView_GetSelection(tree), a2);
    // A click on the expand button again closes.
    Click(tree, indent / 2, Mid(0));
    EXPECT_EQ(VisibleOrder(tree), "A,B,C");
    // The selection was inside: it moves to the collapsed item.
    EXPECT_EQ(TreeView_GetSelection(tree), a);
}

TEST_F(TreeTest, FullRowSelectWithoutLinesSelectsAnywhereOnTheRow) {
    HWND full =
        parent.Child(WC_TREEVIEWA, "", TVS_HASBUTTONS | TVS_FULLROWSELECT, 220, 10, 150, 100, 41);
    HTREEITEM x = Add(full, TVI_ROOT, "X");
    HTREEITEM y = Add(full, TVI_ROOT, "Y");
    // Mid uses the row height of the fixture's tree, so this relies on both trees having equally
    // high rows.
    Click(full, 140, Mid(1));
    EXPECT_EQ(TreeView_GetSelection(full), y);
    (void)x;
}

TEST_F(TreeTest, KeyboardNavigation) {
    SetFocus(tree);
    Key(VK_DOWN);
    EXPECT_EQ(TreeView_GetSelection(tree), a);
    Key(VK_RIGHT); // expands
    EXPECT_EQ(VisibleOrder(tree), "A,A1,A2,B,C");
    EXPECT_EQ(TreeView_GetSelection(tree), a);
    Key(VK_RIGHT); // goes to the first child
    EXPECT_EQ(TreeView_GetSelection(tree), a1);
    // Down moves to A2, the first Right opens it and the second enters A21.
    Key(VK_DOWN);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    EXPECT_EQ(TreeView_GetSelection(tree), a21);
    Key(VK_LEFT); // to the parent
    EXPECT_EQ(TreeView_GetSelection(tree), a2);
    Key(VK_LEFT); // collapses
    EXPECT_EQ(VisibleOrder(tree), "A,A1,A2,B,C");
    Key(VK_END);
    EXPECT_EQ(TreeView_GetSelection(tree), c);
    Key(VK_ADD);
    EXPECT_EQ(VisibleOrder(tree), "A,A1,A2,B,C,C1");
    Key(VK_SUBTRACT);
    Key(VK_HOME);
    EXPECT_EQ(TreeView_GetSelection(tree), a);
    Key(VK_UP); // already first
    EXPECT_EQ(TreeView_GetSelection(tree), a);
    // Typing a letter jumps to an item whose text starts with it, regardless of case.
    Type("b");
    EXPECT_EQ(TreeView_GetSelection(tree), b);
    auto n = parent.Of(WM_NOTIFY);
    int keyboard = 0;
    for (auto& r : n)
        if (r.code == TVN_SELCHANGED && r.nmtv.action == TVC_BYKEYBOARD)
            keyboard++;
    // Keys that just expand or collapse, and Up on the first item, do not count. The eight changes
    // are A, A1, A2, A21, A2, C, A and B.
    EXPECT_EQ(keyboard, 8);
    EXPECT_EQ(SendMessageA(tree, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
}

TEST_F(TreeTest, SelectItemMessageExpandsAncestorsAndNotifies) {
    EXPECT_TRUE(TreeView_SelectItem(tree, a21));
    EXPECT_EQ(TreeView_GetSelection(tree), a21);
    EXPECT_EQ(VisibleOrder(tree), "A,A1,A2,A21,B,C");
    auto n = parent.Of(WM_NOTIFY);
    ASSERT_FALSE(n.empty());
    // Opening the ancestors may send notifications of its own, so the selection change is looked
    // for at the end of the list.
    EXPECT_EQ(n.back().code, TVN_SELCHANGED);
    EXPECT_EQ(n.back().nmtv.action, (UINT)TVC_UNKNOWN);
    TVITEMA item{};
    item.mask = TVIF_STATE;
    item.hItem = a21;
    item.stateMask = TVIS_SELECTED;
    TreeView_GetItem(tree, &item);
    EXPECT_EQ(item.state, (UINT)TVIS_SELECTED);
    // Deleting the selected item moves the selection to a neighbour.
    TreeView_SelectItem(tree, a1);
    TreeView_DeleteItem(tree, a1);
    EXPECT_EQ(TreeView_GetSelection(tree), a2);
}

TEST_F(TreeTest, ScrollsWhenTheItemsDoNotFit) {
    // The height is exactly four rows, which gives whole numbers for every scroll position below.
    HWND small = parent.Child(WC_TREEVIEWA, "", kStyle, 220, 10, 150, ih * 4, 42);
    HTREEITEM items[12];
    for (int i = 0; i < 12; i++)
        items[i] = Add(small, TVI_ROOT, ("Item " + std::to_string(i)).c_str());
    EXPECT_EQ(SendMessageA(small, TVM_GETVISIBLECOUNT, 0, 0), 4);
    EXPECT_EQ(TreeView_GetFirstVisible(small), items[0]);
    TreeView_EnsureVisible(small, items[9]);
    // Scrolling goes just far enough to make item 9 the last of the four rows: 9 - 4 + 1 = 6.
    EXPECT_EQ(TreeView_GetFirstVisible(small), items[6]);
    RECT r;
    ASSERT_TRUE(TreeView_GetItemRect(small, items[9], &r, FALSE));
    EXPECT_EQ(r.top, 3 * ih);
    // The row rectangle ends where the 16-pixel scroll bar begins.
    EXPECT_EQ(r.right, 150 - 16);
    // The scroll bar's arrows.
    Click(small, 145, ih * 4 - 3);
    EXPECT_EQ(TreeView_GetFirstVisible(small), items[7]);
    Click(small, 145, 3);
    Click(small, 145, 3);
    EXPECT_EQ(TreeView_GetFirstVisible(small), items[5]);
    SendMessageA(small, WM_VSCROLL, SB_BOTTOM, 0);
    // The last possible top row is 12 - 4 = 8, so the final item sits at the bottom with no blank
    // rows after it.
    EXPECT_EQ(TreeView_GetFirstVisible(small), items[8]);
    SendMessageA(small, WM_VSCROLL, SB_TOP, 0);
    // The keyboard scrolls to keep the selection in view.
    SetFocus(small);
    Key(VK_END);
    EXPECT_EQ(TreeView_GetFirstVisible(small), items[8]);
    Key(VK_PRIOR);
    // End selected item 11. Page up lands on item 8, which is already the top row.
    EXPECT_EQ(TreeView_GetSelection(small), items[8]);
    Key(VK_HOME);
    EXPECT_EQ(TreeView_GetFirstVisible(small), items[0]);
    // Hit testing follows the scroll position.
    SendMessageA(small, WM_VSCROLL, SB_LINEDOWN, 0);
    HTREEITEM hit;
    TVHITTESTINFO ht{};
    ht.pt = POINT{60, ih / 2};
    hit = TreeView_HitTest(small, &ht);
    // One line down from the top puts item 1 in row 0, where the point lies.
    EXPECT_EQ(hit, items[1]);
    // Scroll bar pixels: a raised down arrow box at the bottom right.
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    EXPECT_EQ(Pixel(small, 149, ih * 4 - 1), kBlack);
    EXPECT_EQ(Pixel(small, 150 - 16, ih * 4 - 16), kLight);
}

TEST_F(TreeTest, PictureOfLinesButtonsAndSelection) {
    TreeView_Expand(tree, a, TVE_EXPAND);
    TreeView_SelectItem(tree, a1);
    // The tree lacks the style that always shows the selection, so the highlight checked below
    // needs the focus.
    SetFocus(tree);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    int cx = indent / 2, cy = Mid(0);
    // The expand button of A: a shadow square of 9 pixels with a minus sign (open).
    EXPECT_EQ(Pixel(tree, cx - 4, cy - 4), kShadow);
    EXPECT_EQ(Pixel(tree, cx + 4, cy + 4), kShadow);
    EXPECT_EQ(Pixel(tree, cx, cy), kBlack);
    EXPECT_EQ(Pixel(tree, cx, cy - 2), kWhite); // no vertical bar: expanded
    // B's button (collapsed C has a plus).
    int cyC = Mid(4);
    EXPECT_EQ(Pixel(tree, cx, cyC - 2), kBlack);
    // Dotted lines: the root line runs from A down to C through the rows between.
    int dots = 0;
    // The range covers two rows, 2 * ih pixels. A dotted line colours every other one, so about ih
    // are expected, with a margin of 2 for where the pattern starts.
    for (int y = Mid(1); y < Mid(3); y++)
        if (Pixel(tree, cx, y) == kShadow)
            dots++;
    EXPECT_GE(dots, ih - 2);
    EXPECT_LE(dots, ih + 2);
    // A1's connector at level 1 column.
    EXPECT_NE(CountOther(tree, RECT{indent + indent / 2, Mid(1), 2 * indent, Mid(1) + 1}, kWhite),
              0);
    // The selected label is highlighted.
    RECT label;
    TreeView_GetItemRect(tree, a1, &label, TRUE);
    EXPECT_EQ(Pixel(tree, label.right - 2, label.top + 2), kNavy);
    EXPECT_EQ(Pixel(tree, label.right + 2, label.top + 2), kWhite);
    RECT other;
    TreeView_GetItemRect(tree, b, &other, TRUE);
    EXPECT_EQ(Pixel(tree, other.right - 2, other.top + 2), kWhite);
}

TEST_F(TreeTest, ImagesFollowTheSelection) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP strip = CreateCompatibleBitmap(screen, 32, 16);
    HGDIOBJ old = SelectObject(mem, strip);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), green = CreateSolidBrush(RGB(0, 255, 0));
    RECT r0{0, 0, 16, 16}, r1{16, 0, 32, 16};
    FillRect(mem, &r0, red);
    FillRect(mem, &r1, green);
    // The bitmap has to be deselected before the image list can take it, as a bitmap selected into
    // a device context cannot be added.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32, 2, 2);
    ImageList_Add(il, strip, nullptr);
    // The image list has made its own copy of the pixels, so the strip and brushes can go.
    DeleteObject(strip);
    DeleteObject(red);
    DeleteObject(green);
    // Image 0 (red) is for the normal state and image 1 (green) for the selected state.
    HTREEITEM pic = Add(tree, TVI_ROOT, "Picture", 0, 0, 1);
    TreeView_SetImageList(tree, il, TVSIL_NORMAL);
    ih = (int)SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    // The new item follows the collapsed A, B and C, so it is in row 3. A root item's icon starts
    // one indent in, and 8 pixels more is its middle.
    int row = 3, x = indent + 8, y = row * ih + ih / 2;
    EXPECT_EQ(Pixel(tree, x, y), RGB(255, 0, 0));
    TreeView_SelectItem(tree, pic);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    EXPECT_EQ(Pixel(tree, x, y), RGB(0, 255, 0));
    TreeView_SetImageList(tree, nullptr, TVSIL_NORMAL);
    ImageList_Destroy(il);
}

} // namespace
