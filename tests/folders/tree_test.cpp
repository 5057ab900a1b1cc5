// The folder tree: its places and drives, added chains, node ownership and images.
#include "folder_fixture.h"

using namespace folders_test;

namespace {

// The member order matters. Places sets up the folders and environment before the dialog exists,
// and because members are destroyed in reverse, the dialog goes before the folders and variables
// it was opened with. The reference tree is bound to a part of dlg and must stay below it. Open
// empties picks at its end, so a test starts with no recorded pick.
struct TreeFixture : ::testing::Test {
    Places places;
    CPickDialog dlg;
    CTreeCtrlFolder& tree = dlg.combo.m_TreeCtrl;
    void SetUp() override { ASSERT_TRUE(dlg.Open()); }
    HTREEITEM Desktop() { return tree.GetRootItem(); }
    // Items are looked up by their text on each call, so no handle goes stale when a test changes
    // the tree. Child takes a null parent as the root level, so if My Computer were missing,
    // DriveC would search beside Desktop and give null.
    HTREEITEM Computer() { return Child(tree, Desktop(), "My Computer"); }
    HTREEITEM DriveC() { return Child(tree, Computer(), "Local Disk (C:)"); }
    std::string SelectedPath() { return (const char*)tree.GetSelectedPath(); }
};

// One wanted row. The text is compared with both the item's label and the node's m_sName.
struct Expected {
    const char* text;
    std::string path;
    int image, expanded;
};

TEST_F(TreeFixture, InitShowsThePlacesAndDrives) {
    HTREEITEM desktop = Desktop();
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(tree.GetNextSiblingItem(desktop), nullptr) << "Desktop alone at the root";
    std::vector<std::pair<HTREEITEM, Expected>> rows;
    // Places that are not directories carry their own name as the path; My Documents has the host
    // path from the fixture.
    std::vector<Expected> top = {{"My Computer", "My Computer", 4, 4},
                                 {"My Network Places", "My Network Places", 2, 2},
                                 {"My Documents", places.docs, 9, 9}};
    // Drive paths keep their trailing backslash. E: is called removable because the fixture writes
    // 1 to the removable file of its disk; C: has 0 there and gets another text and image.
    std::vector<Expected> computer = {{"Local Disk (C:)", "C:\\", 6, 6},
                                      {"Removable Disk (E:)", "E:\\", 5, 5},
                                      {"Control Panel", "Control Panel", 8, 8}};
    // Walks the siblings in step with the wanted rows, so a missing, extra or misplaced item
    // fails. A failed ASSERT leaves only this lambda, and the test goes on with the next level.
    auto check = [&](HTREEITEM parent, const std::vector<Expected>& want) {
        HTREEITEM it = tree.GetChildItem(parent);
        for (const Expected& e : want) {
            ASSERT_NE(it, nullptr) << e.text;
            EXPECT_EQ(std::string(tree.GetItemText(it)), e.text);
            CFolder* node = Node(tree, it);
            ASSERT_NE(node, nullptr) << e.text;
            EXPECT_EQ(std::string(node->m_sName), e.text);
            EXPECT_EQ(std::string(node->m_sPath), e.path) << e.text;
            EXPECT_EQ(node->m_nImage, e.image) << e.text;
            EXPECT_EQ(node->m_nExpandedImage, e.expanded) << e.text;
            it = tree.GetNextSiblingItem(it);
        }
        EXPECT_EQ(it, nullptr) << "no other item";
    };
    CFolder* dn = Node(tree, desktop);
    ASSERT_NE(dn, nullptr);
    EXPECT_EQ(std::string(dn->m_sName), "Desktop");
    EXPECT_EQ(std::string(dn->m_sPath), places.desktop);
    EXPECT_EQ(dn->m_nImage, 3);
    check(desktop, top);
    check(Computer(), computer);

    // The system folder's chain below its drive; Desktop is the pick.
    HTREEITEM windows = Child(tree, DriveC(), "Windows");
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(std::string(Node(tree, windows)->m_sPath), "C:\\Windows");
    HTREEITEM system = Child(tree, windows, "System32");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(std::string(Node(tree, system)->m_sPath), "C:\\Windows\\System32");
    EXPECT_EQ(tree.GetChildItem(system), nullptr);
    EXPECT_EQ(tree.GetSelectedItem(), desktop);
    EXPECT_EQ(SelectedPath(), places.desktop);
    // The qualified call asks the base class for its selection, which must agree with the answer
    // of CTreeCtrlFolder.
    EXPECT_EQ(tree.CTreeCtrl::GetSelectedItem(), desktop);
    EXPECT_TRUE(tree.GetItemState(desktop, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_TRUE(tree.GetItemState(Computer(), TVIS_EXPANDED) & TVIS_EXPANDED);
}

// A null parent skips the checks of the new chain, as used for the cases that add nothing.
struct AddCase {
    std::string path;
    std::string selected; // the path of the item selected after
    int added;            // new items
    const char* parent;   // text of the new chain's first parent, "" for the root
};

TEST_F(TreeFixture, AddPathShowsChains) {
    // The cases share one tree, so their order counts. The e: case adds Photos and 2024; the next
    // one finds both in spite of the other spelling and adds only May. The last case splits at its
    // backslashes into two empty names, srv and share, hence four items.
    const std::vector<AddCase> cases = {
        {"C:\\", "C:\\", 0, nullptr},
        {"c:\\windows\\SYSTEM32", "C:\\Windows\\System32", 0, nullptr},
        {"C:\\WINDOWS", "C:\\Windows", 0, nullptr},
        {"C:/Windows/Fonts", "C:\\Windows\\Fonts", 1, "Windows"},
        {"C:\\Windows\\Fonts\\", "C:\\Windows\\Fonts", 0, nullptr},
        {places.c + "/Windows/Temp", "C:\\Windows\\Temp", 1, "Windows"},
        {"e:\\Photos\\2024", "e:\\Photos\\2024", 2, "Removable Disk (E:)"},
        {"E:\\photos\\2024\\May", "E:\\photos\\2024\\May", 1, "2024"},
        {"data\\x", "data\\x", 2, ""},
        {"Q:\\nowhere", "Q:\\nowhere", 2, ""},
        {"\\\\srv\\share", "\\\\srv\\share", 4, ""},
    };
    for (const AddCase& c : cases) {
        UINT before = tree.GetCount();
        tree.AddPath(c.path.c_str());
        EXPECT_EQ((int)(tree.GetCount() - before), c.added) << c.path;
        EXPECT_EQ(SelectedPath(), c.selected) << c.path;
        HTREEITEM sel = tree.GetSelectedItem();
        ASSERT_NE(sel, nullptr) << c.path;
        EXPECT_EQ(tree.CTreeCtrl::GetSelectedItem(), sel) << c.path;
        if (!c.parent)
            continue;
        // Climbs from the selected leaf to the topmost new item. With two items added for
        // e:\Photos\2024, one step leads from 2024 to Photos, whose parent must be the drive.
        HTREEITEM first = sel;
        for (int i = 1; i < c.added; ++i)
            first = tree.GetParentItem(first);
        HTREEITEM parent = tree.GetParentItem(first);
        if (!*c.parent)
            EXPECT_EQ(parent, nullptr) << c.path << ": chain at the root";
        else
            EXPECT_EQ(std::string(parent ? tree.GetItemText(parent) : CString()), c.parent)
                << c.path;
        CFolder* node = Node(tree, first);
        // Folders added by path get the image pair 0 and 1, unlike the places and drives checked
        // after Init.
        EXPECT_EQ(node->m_nImage, 0);
        EXPECT_EQ(node->m_nExpandedImage, 1);
    }
    // A relative chain: data (path data\) and x (path data\x).
    HTREEITEM data = tree.Search(tree.GetRootItem(), "DATA\\");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(tree.GetItemText(data)), "data");
    EXPECT_EQ(std::string(Node(tree, tree.GetChildItem(data))->m_sPath), "data\\x");
    // UNC paths give leading levels with empty names.
    HTREEITEM unc = tree.Search(tree.GetRootItem(), "\\\\srv\\share");
    ASSERT_NE(unc, nullptr);
    EXPECT_EQ(std::string(Node(tree, unc)->m_sName), "share");

    // An empty path changes nothing, not even the selection.
    UINT before = tree.GetCount();
    // The selection is the share from the last case, so a reset to Desktop or to nothing would be
    // noticed.
    HTREEITEM sel = tree.GetSelectedItem();
    tree.AddPath("");
    EXPECT_EQ(tree.GetCount(), before);
    EXPECT_EQ(tree.GetSelectedItem(), sel);
}

TEST_F(TreeFixture, SearchIgnoresCase) {
    HTREEITEM root = tree.GetRootItem();
    // Search descends from the given item and compares paths, not labels: the item found here is
    // labelled just Windows.
    EXPECT_EQ(tree.Search(root, "c:\\windows"), Child(tree, DriveC(), "Windows"));
    EXPECT_EQ(tree.Search(root, "my computer"), Computer());
    EXPECT_EQ(tree.Search(root, "C:\\Nothing"), nullptr);
    EXPECT_EQ(tree.Search(nullptr, "C:\\"), nullptr);
    // One level only: the drives are not among Desktop's siblings.
    EXPECT_EQ(tree.SearchChildOneLevel(root, "C:\\"), nullptr);
    // The search starts with the given item itself and goes on through its siblings: from drive C:
    // it reaches E:.
    EXPECT_EQ(tree.SearchChildOneLevel(tree.GetChildItem(Computer()), "e:\\"),
              Child(tree, Computer(), "Removable Disk (E:)"));
}

TEST_F(TreeFixture, SelectNextItemWalksVisibleItems) {
    tree.SelectItem(Desktop());
    tree.SelectNextItem(1);
    EXPECT_EQ(SelectedPath(), "My Computer");
    // Exactly one pick shows that SelectItem told the dialog nothing while SelectNextItem did. No
    // Pump runs in between, so the message arrives before SelectNextItem returns.
    ASSERT_EQ(dlg.picks.size(), 1u);
    EXPECT_EQ(dlg.picks[0].path, "My Computer");
    tree.SelectNextItem(0);
    EXPECT_EQ(SelectedPath(), places.desktop);
    tree.SelectNextItem(0);
    EXPECT_EQ(SelectedPath(), places.desktop) << "nothing before the first";
    HTREEITEM last = tree.GetLastVisibleItem();
    tree.SelectItem(last);
    // Drops the picks of the earlier steps, so the check below sees only the step past the end.
    dlg.picks.clear();
    tree.SelectNextItem(1);
    EXPECT_EQ(tree.GetSelectedItem(), last);
    EXPECT_TRUE(dlg.picks.empty());
}

// Nodes that count how many of them live.
struct Counted : CFolder {
    // Raised by the constructor below and lowered by the destructor, which is virtual and so also
    // runs when a node is deleted as a CFolder. The implicit copy constructor does not count, so
    // copying a Counted would leave the number too low.
    static int live;
    Counted(const char* name) : CFolder(name, name, 0, 1) { live++; }
    ~Counted() override { live--; }
};
int Counted::live = 0;

TEST_F(TreeFixture, NodesAreReleasedWithTheirItems) {
    Counted::live = 0;
    HTREEITEM a = tree.AddFolder(new Counted("a"), TVI_ROOT);
    HTREEITEM b = tree.AddFolder(new Counted("b"), a);
    tree.AddFolder(new Counted("c"), b);
    // A null parent puts d outside the branch of a, so d is the one node left when that branch is
    // deleted.
    tree.AddFolder(new Counted("d"), nullptr);
    EXPECT_EQ(Counted::live, 4);
    tree.SelectItem(b);
    ASSERT_TRUE(tree.DeleteItem(a));
    // Deleting a also releases b and c below it: 4 - 3 = 1.
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr) << "the pick went with its item";
    EXPECT_EQ(tree.GetSelectedPath(), CString());
    EXPECT_FALSE(tree.DeleteItem(a)) << "an item deleted twice";
    EXPECT_EQ(tree.AddFolder(nullptr, TVI_ROOT), nullptr);
    ASSERT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(tree.GetCount(), 0u);

    tree.AddFolder(new Counted("e"), TVI_ROOT);
    // Releases the node but leaves its item in place. The item's data must become null, or the
    // later DeleteAllItems would delete the same node again.
    tree.FreeMemory(tree.GetRootItem());
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(tree.GetCount(), 1u) << "FreeMemory(item) keeps the items";
    EXPECT_EQ(Node(tree, tree.GetRootItem()), nullptr);
    tree.DeleteAllItems();

    tree.AddFolder(new Counted("f"), TVI_ROOT);
    tree.AddFolder(new Counted("g"), tree.GetRootItem());
    // Destroying the window is a further way to release nodes, here f and its child g, without
    // deleting the items first.
    ASSERT_TRUE(tree.DestroyWindow());
    EXPECT_EQ(Counted::live, 0);
}

TEST(FolderTree, ObjectReleasesItsNodes) {
    Places places;
    Counted::live = 0;
    {
        CTreeCtrlFolder tree;
        ASSERT_TRUE(tree.CreateEx(0, WS_POPUP | WS_BORDER, CRect(0, 0, 100, 100), nullptr, 0));
        tree.AddFolder(new Counted("a"), TVI_ROOT);
        tree.AddFolder(new Counted("b"), tree.GetRootItem());
        EXPECT_EQ(Counted::live, 2);
    }
    EXPECT_EQ(Counted::live, 0) << "window and nodes go with the object";
    {
        CTreeCtrlFolder tree; // no window: nodes cannot be inserted and are not kept
        // The tree takes over the node even when it cannot insert it. The count of 0 at the end of
        // the test shows that the refused node was deleted and the caller has nothing to free.
        EXPECT_EQ(tree.AddFolder(new Counted("x"), TVI_ROOT), nullptr);
        tree.AddPath("C:\\a\\b");
        EXPECT_EQ(tree.GetSelectedPath(), CString());
        tree.FreeMemory();
    }
    EXPECT_EQ(Counted::live, 0);
    MarvanePumpMessages();
}

TEST(FolderTree, WithoutOwnerNobodyIsTold) {
    Places places;
    CTreeCtrlFolder tree;
    ASSERT_TRUE(tree.CreateEx(0, WS_POPUP | WS_BORDER, CRect(0, 0, 200, 200), nullptr, 0));
    // Init fills in the places and picks Desktop without a dialog to report to.
    tree.Init(nullptr);
    EXPECT_EQ(std::string(tree.GetSelectedPath()), places.desktop);
    tree.SelectNextItem(1); // no owner: the pick changes, Inform does nothing
    EXPECT_EQ(std::string(tree.GetSelectedPath()), "My Computer");
    tree.HideAndInform();
    // Hiding does not depend on having an owner.
    EXPECT_FALSE(tree.IsWindowVisible());
    Pump();
}

TEST(FolderNode, CopiesAllMembers) {
    CFolder a("Name", "C:\\Path", 2, 3);
    CFolder b(a);
    CFolder c;
    EXPECT_EQ(c.m_nImage, 0);
    EXPECT_TRUE(c.m_sName.IsEmpty());
    c = a;
    for (const CFolder* f : {&b, &c}) {
        EXPECT_EQ(std::string(f->m_sName), "Name");
        EXPECT_EQ(std::string(f->m_sPath), "C:\\Path");
        EXPECT_EQ(f->m_nImage, 2);
        EXPECT_EQ(f->m_nExpandedImage, 3);
    }
    // Changing the copy must leave the source alone, which shows that the two nodes do not share
    // their text.
    b.m_sName = "Other";
    EXPECT_EQ(std::string(a.m_sName), "Name");
}

} // namespace

TEST(FolderTree, ImagesWhenTheAppModuleHasNone) {
    // An application started by the framework: its own module (without the library's bitmap)
    // is the instance and resource handle, and the images still come from the library.
    HINSTANCE oldRes = AfxGetResourceHandle();
    ASSERT_TRUE(AfxWinInit(GetModuleHandleA(nullptr), nullptr, nullptr, 10));
    {
        // The inner block ends the tree and its window before AfxWinTerm shuts the framework down.
        CTreeCtrlFolder tree;
        ASSERT_TRUE(tree.CreateEx(0, WS_POPUP | WS_BORDER, CRect(0, 0, 100, 100), nullptr, 0));
        tree.CreateImageList();
        CImageList* images = tree.GetImageList(TVSIL_NORMAL);
        ASSERT_NE(images, nullptr);
        EXPECT_GT(images->GetImageCount(), 0);
    }
    AfxWinTerm();
    // AfxWinInit changed the resource handle, so the saved one is put back for the tests that run
    // later in this process.
    AfxSetResourceHandle(oldRes);
}
