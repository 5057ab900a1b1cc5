// The framework's control classes over the system controls: creation, subclassing, owner drawing
// through reflection, tree items and notifications reflected to the tree.
#include "framework/framework.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Pump() {
    MarvanePumpMessages();
}

void ClickAt(HWND h, int x, int y) {
    POINT p{x, y};
    ClientToScreen(h, &p);
    MarvaneInjectMouseMove(p.x, p.y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    Pump();
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    Pump();
}

struct Top : CWnd {
    Top() {
        LPCSTR cls = AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE));
        CreateEx(0, cls, "top", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr);
        Pump();
    }
    ~Top() override { DestroyWindow(); }
};

struct DrawnButton : CButton {
    std::vector<UINT> states, actions;
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        states.push_back(dis->itemState);
        actions.push_back(dis->itemAction);
        CDC* dc = CDC::FromHandle(dis->hDC);
        CBrush red(RGB(255, 0, 0));
        dc->FillRect(&dis->rcItem, &red);
    }
};

TEST(CtlButtonTest, OwnerDrawnButtonDrawsThroughReflection) {
    Top top;
    DrawnButton b;
    ASSERT_TRUE(b.Create("Go", BS_OWNERDRAW | WS_VISIBLE, CRect(10, 10, 70, 40), &top, 5));
    Pump();
    MarvaneSaveWindowAsPngA(top.m_hWnd, "/dev/null");
    ASSERT_FALSE(b.states.empty());
    EXPECT_EQ(b.actions.back(), (UINT)ODA_DRAWENTIRE);
    HDC dc = ::GetDC(b.m_hWnd);
    EXPECT_EQ(GetPixel(dc, 30, 15), RGB(255, 0, 0));
    ::ReleaseDC(b.m_hWnd, dc);
    b.states.clear();
    POINT p{30, 15};
    ::ClientToScreen(b.m_hWnd, &p);
    MarvaneInjectMouseMove(p.x, p.y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    Pump();
    ASSERT_FALSE(b.states.empty());
    EXPECT_TRUE(b.states.back() & ODS_SELECTED);
    EXPECT_TRUE(b.GetState() & BST_PUSHED);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    Pump();
    EXPECT_FALSE(b.states.back() & ODS_SELECTED);
    EXPECT_TRUE(b.states.back() & ODS_FOCUS);
}

TEST(CtlButtonTest, SubclassedDialogItemTakesTheOwnerDrawnStyle) {
    Top top;
    HWND raw = CreateWindowExA(0, WC_BUTTONA, "Raw", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10,
                               80, 30, top.m_hWnd, (HMENU)9, nullptr, nullptr);
    DrawnButton b;
    ASSERT_TRUE(b.SubclassDlgItem(9, &top));
    EXPECT_EQ(b.m_hWnd, raw);
    b.SetButtonStyle(BS_OWNERDRAW, FALSE);
    EXPECT_EQ(b.GetButtonStyle() & BS_TYPEMASK, (UINT)BS_OWNERDRAW);
    b.Invalidate();
    b.UpdateWindow();
    EXPECT_FALSE(b.states.empty());
    b.SetCheck(BST_CHECKED); // push-like types keep no check
    EXPECT_EQ(b.GetCheck(), BST_UNCHECKED);
}

struct ClickCounter : CWnd {
    int clicks = 0;
    void OnOk() { clicks++; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ClickCounter, CWnd)
ON_BN_CLICKED(3, OnOk)
END_MESSAGE_MAP()

TEST(CtlButtonTest, ClickReachesTheParentsCommandHandler) {
    ClickCounter top;
    LPCSTR cls = AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE));
    ASSERT_TRUE(
        top.CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
    CButton b;
    ASSERT_TRUE(b.Create("OK", BS_PUSHBUTTON | WS_VISIBLE, CRect(10, 10, 90, 40), &top, 3));
    ClickAt(b.m_hWnd, 20, 10);
    EXPECT_EQ(top.clicks, 1);
    b.Click();
    EXPECT_EQ(top.clicks, 2);
    CButton check;
    ASSERT_TRUE(
        check.Create("Check", BS_AUTOCHECKBOX | WS_VISIBLE, CRect(10, 50, 120, 70), &top, 4));
    check.Click();
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);
    top.DestroyWindow();
}

struct DrawnCombo : CComboBox {
    std::vector<UINT> drawn;
    int measured = 0;
    void DrawItem(LPDRAWITEMSTRUCT dis) override { drawn.push_back(dis->itemID); }
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
        measured++;
        mis->itemHeight = 18;
    }
};

TEST(CtlComboTest, StringsAndOwnerDrawing) {
    Top top;
    CComboBox plain;
    ASSERT_TRUE(plain.Create(CBS_DROPDOWNLIST | WS_VISIBLE, CRect(10, 10, 160, 200), &top, 7));
    EXPECT_EQ(plain.AddString("one"), 0);
    EXPECT_EQ(plain.AddString("two"), 1);
    plain.SetItemDataPtr(1, &top);
    EXPECT_EQ(plain.GetItemDataPtr(1), &top);
    CString s;
    plain.GetLBText(1, s);
    EXPECT_STREQ((LPCSTR)s, "two");
    EXPECT_EQ(plain.SetCurSel(1), 1);
    EXPECT_EQ(plain.GetCurSel(), 1);
    plain.ShowDropDown();
    EXPECT_TRUE(plain.GetDroppedState());
    plain.ShowDropDown(FALSE);
    EXPECT_FALSE(plain.GetDroppedState());

    DrawnCombo drawn;
    ASSERT_TRUE(drawn.Create(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VISIBLE,
                             CRect(10, 50, 160, 200), &top, 8));
    EXPECT_EQ(drawn.measured, 2);
    EXPECT_EQ(drawn.GetItemHeight(0), 18);
    drawn.AddString("x");
    drawn.SetCurSel(0);
    drawn.Invalidate();
    MarvaneSaveWindowAsPngA(top.m_hWnd, "/dev/null");
    ASSERT_FALSE(drawn.drawn.empty());
    EXPECT_EQ(drawn.drawn.back(), 0u);
}

TEST(CtlStaticEditTest, CreateAndUse) {
    Top top;
    CStatic label;
    ASSERT_TRUE(label.Create("Name:", SS_RIGHT | WS_VISIBLE, CRect(10, 10, 80, 30), &top));
    CString t;
    label.GetWindowText(t);
    EXPECT_STREQ((LPCSTR)t, "Name:");
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER, CRect(90, 10, 250, 32), &top, 12));
    edit.SetWindowText("hello world");
    edit.SetSel(0, 5);
    int a = -1, b = -1;
    edit.GetSel(a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 5);
    edit.ReplaceSel("HELLO");
    edit.GetWindowText(t);
    EXPECT_STREQ((LPCSTR)t, "HELLO world");
    edit.SetLimitText(3);
    EXPECT_EQ(edit.GetLimitText(), 3u);
    EXPECT_FALSE(edit.GetModify());
}

// A tree that changes an item's image when it opens, as a folder tree does.
struct FolderTree : CTreeCtrl {
    int expanded = 0;
    void OnItemExpanded(NMHDR* hdr, LRESULT* result) {
        auto* nm = (NMTREEVIEWA*)hdr;
        int img = nm->action == TVE_EXPAND ? 1 : 0;
        SetItemImage(nm->itemNew.hItem, img, img);
        expanded++;
        *result = 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(FolderTree, CTreeCtrl)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDED, OnItemExpanded)
END_MESSAGE_MAP()

TEST(CtlTreeTest, ItemsNavigationAndReflectedNotifications) {
    Top top;
    FolderTree tree;
    ASSERT_TRUE(
        tree.Create(WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                    CRect(10, 10, 210, 210), &top, 20));
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR24, 2, 2));
    EXPECT_EQ(tree.SetImageList(&images, TVSIL_NORMAL), nullptr);
    EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL)->GetSafeHandle(), images.GetSafeHandle());
    HTREEITEM root = tree.InsertItem("Root", 0, 0);
    HTREEITEM child = tree.InsertItem("Child", 0, 0, root);
    HTREEITEM second = tree.InsertItem("Second", root);
    tree.SetItemData(child, 1234);
    EXPECT_EQ(tree.GetItemData(child), 1234u);
    EXPECT_STREQ((LPCSTR)tree.GetItemText(second), "Second");
    EXPECT_EQ(tree.GetRootItem(), root);
    EXPECT_EQ(tree.GetChildItem(root), child);
    EXPECT_EQ(tree.GetNextSiblingItem(child), second);
    EXPECT_EQ(tree.GetParentItem(second), root);
    EXPECT_TRUE(tree.ItemHasChildren(root));
    EXPECT_FALSE(tree.ItemHasChildren(child));
    EXPECT_EQ(tree.GetCount(), 3u);

    EXPECT_TRUE(tree.Expand(root, TVE_EXPAND));
    EXPECT_EQ(tree.expanded, 1);
    int img = -1, sel = -1;
    ASSERT_TRUE(tree.GetItemImage(root, img, sel));
    EXPECT_EQ(img, 1);
    EXPECT_EQ(sel, 1);
    EXPECT_EQ(tree.GetNextItem(root, TVGN_NEXTVISIBLE), child);

    // A click on the expand button closes the item, and the tree hears it.
    int ih = tree.GetItemHeight();
    ClickAt(tree.m_hWnd, (int)tree.GetIndent() / 2, ih / 2);
    EXPECT_EQ(tree.expanded, 2);
    tree.GetItemImage(root, img, sel);
    EXPECT_EQ(img, 0);
    EXPECT_EQ(tree.GetNextVisibleItem(root), nullptr);

    UINT flags = 0;
    RECT label;
    ASSERT_TRUE(tree.GetItemRect(root, &label, TRUE));
    EXPECT_EQ(tree.HitTest(CPoint(label.left + 2, ih / 2), &flags), root);
    EXPECT_EQ(flags, (UINT)TVHT_ONITEMLABEL);
    EXPECT_TRUE(tree.SelectItem(second));
    EXPECT_EQ(tree.GetSelectedItem(), second);
    EXPECT_TRUE(tree.GetItemState(root, TVIS_EXPANDED));
    EXPECT_TRUE(tree.DeleteItem(child));
    EXPECT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetCount(), 0u);
    tree.SetImageList(nullptr, TVSIL_NORMAL);
}

} // namespace
