// The folder combo box: opening and closing the tree with the mouse and the keyboard, picks
// reported to the dialog, and the face drawn with the picked folder's icon and name.
#include "folder_fixture.h"

using namespace folders_test;

namespace {

struct ComboFixture : ::testing::Test {
    Places places;
    CPickDialog dlg;
    CComboBoxFolder& combo = dlg.combo;
    CTreeCtrlFolder& tree = dlg.combo.m_TreeCtrl;
    void SetUp() override { ASSERT_TRUE(dlg.Open()); }
    HTREEITEM Computer() { return Child(tree, tree.GetRootItem(), "My Computer"); }
    HTREEITEM DriveC() { return Child(tree, Computer(), "Local Disk (C:)"); }
    void ClickCombo() { ClickIn(combo.m_hWnd, 60, 8); }
    void ClickItem(HTREEITEM it) {
        POINT p = LabelCentre(tree, it);
        ClickIn(tree.m_hWnd, p.x, p.y);
    }
    std::string Path() { return (const char*)combo.GetSelectedPath(); }
};

TEST_F(ComboFixture, ClicksOpenAndCloseTheTree) {
    EXPECT_EQ(combo.GetDroppedState(), 0);
    EXPECT_EQ(combo.GetDroppedWidth(), 200 - 0) << "the client width";
    EXPECT_EQ(combo.GetDroppedHeight(), 100);
    ClickCombo();
    ASSERT_NE(combo.GetDroppedState(), 0);
    CRect cw, tw;
    combo.GetWindowRect(&cw);
    tree.GetWindowRect(&tw);
    EXPECT_EQ(tw.left, cw.left);
    EXPECT_EQ(tw.top, cw.bottom + 1);
    EXPECT_EQ(tw.Width(), combo.GetDroppedWidth());
    EXPECT_EQ(tw.Height(), 100);
    EXPECT_EQ(GetFocus(), tree.m_hWnd);
    EXPECT_FALSE(GetWindowLongA(tree.m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetWindow(tree.m_hWnd, GW_OWNER), dlg.m_hWnd) << "a pop-up owned by the dialog";
    EXPECT_TRUE(GetWindowLongA(tree.m_hWnd, GWL_STYLE) & WS_POPUP);
    ClickCombo();
    EXPECT_EQ(combo.GetDroppedState(), 0);
    EXPECT_TRUE(dlg.picks.empty()) << "opening and closing picks nothing";
}

TEST_F(ComboFixture, ClickOnAnItemPicksIt) {
    ClickCombo();
    ASSERT_TRUE(combo.GetDroppedState());
    HTREEITEM c = DriveC();
    POINT p = LabelCentre(tree, c);
    // Hovering moves the highlight only.
    POINT s = p;
    ClientToScreen(tree.m_hWnd, &s);
    MarvaneInjectMouseMove(s.x, s.y);
    Pump();
    EXPECT_EQ(tree.CTreeCtrl::GetSelectedItem(), c);
    EXPECT_EQ(Path(), places.desktop);
    EXPECT_TRUE(dlg.picks.empty());
    ClickItem(c);
    EXPECT_EQ(combo.GetDroppedState(), 0);
    EXPECT_EQ(Path(), "C:\\");
    ASSERT_EQ(dlg.picks.size(), 1u);
    EXPECT_EQ(dlg.picks[0].name, "Local Disk (C:)");
    EXPECT_EQ(dlg.picks[0].path, "C:\\");
    EXPECT_EQ(GetFocus(), combo.m_hWnd);

    ClickCombo();
    ClickItem(Computer());
    EXPECT_EQ(Path(), "My Computer");
    ASSERT_EQ(dlg.picks.size(), 2u);
    EXPECT_EQ(dlg.picks[1].path, "My Computer");
}

TEST_F(ComboFixture, ExpandButtonOpensWithoutPicking) {
    HTREEITEM windows = Child(tree, DriveC(), "Windows");
    ClickCombo();
    RECT rc{};
    tree.GetItemRect(windows, &rc, TRUE);
    // The button sits in the indent column left of the image.
    int x = rc.left - 16 - 3 - tree.GetIndent() / 2;
    int y = (rc.top + rc.bottom) / 2;
    UINT flags = 0;
    ASSERT_EQ(tree.HitTest(CPoint(x, y), &flags), windows);
    ASSERT_TRUE(flags & TVHT_ONITEMBUTTON);
    auto image = [&] {
        int i = -1, s = -1;
        tree.GetItemImage(windows, i, s);
        return i;
    };
    EXPECT_EQ(image(), 1) << "expanded";
    ClickIn(tree.m_hWnd, x, y);
    EXPECT_TRUE(combo.GetDroppedState()) << "still open";
    EXPECT_FALSE(tree.GetItemState(windows, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(image(), 0) << "collapsed";
    EXPECT_TRUE(dlg.picks.empty());
    ClickIn(tree.m_hWnd, x, y);
    EXPECT_TRUE(tree.GetItemState(windows, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(image(), 1);
    int placeImage = -1, s = -1;
    tree.GetItemImage(Computer(), placeImage, s);
    EXPECT_EQ(placeImage, 4) << "places keep their one image";
    EXPECT_EQ(Path(), places.desktop);
}

TEST_F(ComboFixture, KeysInTheTree) {
    ClickCombo();
    ASSERT_EQ(GetFocus(), tree.m_hWnd);
    PressKey(VK_DOWN); // the tree's own navigation moves the highlight
    EXPECT_EQ(tree.CTreeCtrl::GetSelectedItem(), Computer());
    PressKey(VK_ESCAPE);
    EXPECT_EQ(combo.GetDroppedState(), 0);
    EXPECT_TRUE(dlg.picks.empty()) << "Escape picks nothing";
    EXPECT_EQ(Path(), places.desktop);

    ClickCombo();
    PressKey(VK_RETURN);
    EXPECT_EQ(combo.GetDroppedState(), 0);
    EXPECT_EQ(Path(), "My Computer");
    ASSERT_EQ(dlg.picks.size(), 1u);
    EXPECT_EQ(dlg.picks[0].path, "My Computer");
}

TEST_F(ComboFixture, ClickOutsideCloses) {
    ClickCombo();
    ASSERT_TRUE(combo.GetDroppedState());
    ClickIn(dlg.m_hWnd, 300, 150);
    EXPECT_EQ(combo.GetDroppedState(), 0);
    EXPECT_TRUE(dlg.picks.empty());
    EXPECT_EQ(Path(), places.desktop);
}

TEST_F(ComboFixture, ArrowsMoveThePickWithoutOpening) {
    PressKey(VK_DOWN);
    EXPECT_EQ(combo.GetDroppedState(), 0);
    EXPECT_EQ(Path(), "My Computer");
    PressKey(VK_RIGHT);
    EXPECT_EQ(Path(), "C:\\");
    PressKey(VK_UP);
    PressKey(VK_LEFT);
    EXPECT_EQ(Path(), places.desktop);
    ASSERT_EQ(dlg.picks.size(), 4u);
    EXPECT_EQ(dlg.picks[1].path, "C:\\");
    EXPECT_EQ(dlg.picks[3].path, places.desktop);
    // Nothing before the first item: no pick.
    PressKey(VK_UP);
    EXPECT_EQ(dlg.picks.size(), 4u);
    // Alt+Down opens the tree.
    MarvaneInjectKey(VK_MENU, TRUE);
    PressKey(VK_DOWN);
    MarvaneInjectKey(VK_MENU, FALSE);
    Pump();
    EXPECT_NE(combo.GetDroppedState(), 0);
    EXPECT_EQ(dlg.picks.size(), 4u);
}

TEST_F(ComboFixture, AddPathRedrawsThePick) {
    combo.AddPath((places.c + "/Windows/Fonts").c_str());
    EXPECT_EQ(Path(), "C:\\Windows\\Fonts");
    EXPECT_TRUE(dlg.picks.empty()) << "AddPath tells nobody";
}

TEST(FolderCombo, DroppedSize) {
    Places places;
    struct Case {
        int w, h, wantW, wantH;
    };
    for (Case c : {Case{0, 0, 200, 100}, Case{300, -5, 300, 100}, Case{-1, 250, 200, 250}}) {
        CPickDialog dlg;
        ASSERT_TRUE(dlg.Open(c.w, c.h));
        EXPECT_EQ(dlg.combo.GetDroppedWidth(), c.wantW) << c.w;
        EXPECT_EQ(dlg.combo.GetDroppedHeight(), c.wantH) << c.h;
        dlg.combo.SetDroppedWidth(150);
        dlg.combo.SetDroppedHeight(120);
        dlg.combo.DisplayTree();
        CRect tw;
        dlg.combo.m_TreeCtrl.GetWindowRect(&tw);
        EXPECT_EQ(tw.Width(), 150);
        EXPECT_EQ(tw.Height(), 120);
        dlg.DestroyWindow();
        Pump();
    }
}

} // namespace

namespace {

COLORREF PixelOf(HWND h, int x, int y) {
    HBITMAP bmp = MarvaneCaptureWindow(h);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    return c;
}

// Pixels of the face's icon cell that match the picture of image index in the tree's list.
int IconMatches(CComboBoxFolder& combo, int index) {
    CImageList* images = combo.m_TreeCtrl.GetImageList(TVSIL_NORMAL);
    if (!images)
        return -1;
    CRect client;
    combo.GetClientRect(&client);
    int top = (client.Height() - 16) / 2;
    // The picture drawn alone on the window colour, as the face draws it.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    ImageList_Draw(images->GetSafeHandle(), index, dc, 0, 0, ILD_NORMAL);
    HBITMAP face = MarvaneCaptureWindow(combo.m_hWnd);
    HDC fdc = CreateCompatibleDC(nullptr);
    HGDIOBJ fold = SelectObject(fdc, face);
    int same = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (GetPixel(dc, x, y) == GetPixel(fdc, 4 + x + 0, top + y))
                same++;
    SelectObject(fdc, fold);
    DeleteDC(fdc);
    DeleteObject(face);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return same;
}

// Columns of the face right of the icon that hold a pixel of the given colour (or, for black,
// a dark one: text is smoothed).
int TextColumns(CComboBoxFolder& combo, COLORREF colour) {
    auto like = [colour](COLORREF c) {
        if (colour != RGB(0, 0, 0))
            return c == colour;
        return GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
    };
    CRect client;
    combo.GetClientRect(&client);
    HBITMAP face = MarvaneCaptureWindow(combo.m_hWnd);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, face);
    int columns = 0;
    for (int x = 22; x < client.right - 20; ++x)
        for (int y = 4; y < client.bottom - 4; ++y)
            if (like(GetPixel(dc, x, y))) {
                columns++;
                break;
            }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(face);
    return columns;
}

} // namespace

TEST_F(ComboFixture, FaceShowsThePickedFolder) {
    const std::string dir = MARVANE_BINARY_DIR;
    // Focused: the name on the highlight colour, in the complement of the window text colour.
    EXPECT_EQ(IconMatches(combo, 3), 256) << "the Desktop picture";
    EXPECT_GT(TextColumns(combo, RGB(255, 255, 255)), 20) << "white name on the highlight";
    EXPECT_EQ(PixelOf(combo.m_hWnd, 22, 10), GetSysColor(COLOR_HIGHLIGHT));
    ASSERT_TRUE(MarvaneSaveWindowAsPngA(dlg.m_hWnd, (dir + "/folders_combo_closed.png").c_str()));

    ClickCombo();
    HTREEITEM windows = Child(tree, DriveC(), "Windows");
    POINT p = LabelCentre(tree, windows);
    POINT s = p;
    ClientToScreen(tree.m_hWnd, &s);
    MarvaneInjectMouseMove(s.x, s.y);
    Pump();
    // The dropped tree over the dialog, as the screen shows it.
    HDC screen = GetDC(nullptr);
    CRect dw, tw;
    dlg.GetWindowRect(&dw);
    tree.GetWindowRect(&tw);
    ReleaseDC(nullptr, screen);
    ASSERT_TRUE(MarvaneSaveWindowAsPngA(tree.m_hWnd, (dir + "/folders_tree_dropped.png").c_str()));
    ClickItem(windows);
    EXPECT_EQ(Path(), "C:\\Windows");
    EXPECT_EQ(IconMatches(combo, 0), 256) << "the closed folder";
    ASSERT_TRUE(MarvaneSaveWindowAsPngA(dlg.m_hWnd, (dir + "/folders_combo_picked.png").c_str()));

    // Without focus the name is drawn in the window text colour on the field.
    SetFocus(dlg.ok);
    Pump();
    EXPECT_GT(TextColumns(combo, GetSysColor(COLOR_WINDOWTEXT)), 20);
    EXPECT_EQ(TextColumns(combo, GetSysColor(COLOR_HIGHLIGHT)), 0);
}

TEST(FolderCombo, NoPickDrawsNothing) {
    Places places;
    CPickDialog dlg;
    ASSERT_TRUE(dlg.Open());
    dlg.combo.m_TreeCtrl.DeleteAllItems();
    dlg.combo.Invalidate();
    Pump();
    CRect client;
    dlg.combo.GetClientRect(&client);
    EXPECT_EQ(TextColumns(dlg.combo, GetSysColor(COLOR_HIGHLIGHT)), 0);
    EXPECT_EQ(PixelOf(dlg.combo.m_hWnd, 10, client.Height() / 2), GetSysColor(COLOR_WINDOW));
}
