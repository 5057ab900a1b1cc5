// The folder picker headless on a temporary folder tree: keys in the tree, the selection set by
// the callback, cancel, and the item lists.
#include "modal_step.h"
#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using marvane_test::Keys;

// Written by Callback while the dialog runs, so a test clears it before Run and reads it after.
std::string g_selected;
// data is the lParam of the BROWSEINFOA, here a pointer to a path. TRUE in BFFM_SETSELECTIONA says
// that the selection is given as a path string, not as an item list.
int CALLBACK Callback(HWND h, UINT msg, LPARAM lp, LPARAM data) {
    if (msg == BFFM_INITIALIZED)
        SendMessageA(h, BFFM_SETSELECTIONA, TRUE, data);
    if (msg == BFFM_SELCHANGED) {
        char path[MAX_PATH];
        // An item without a file system path leaves an empty string, so an old selection cannot
        // pass for the new one.
        g_selected = SHGetPathFromIDListA((PCIDLIST_ABSOLUTE)lp, path) ? path : "";
    }
    return 0;
}

class FolderPicker : public ::testing::Test {
protected:
    void SetUp() override {
        tmp.Write("alpha/beta/file.txt", "x");
        tmp.Write("gamma/x.txt", "x");
        // bi only borrows root and name, so both are members that last as long as the test.
        // TearDown frees root.
        root = ILCreateFromPathA(tmp.path().c_str());
        bi.pidlRoot = root;
        bi.pszDisplayName = name;
        bi.lpszTitle = "Choose the folder of the pictures";
    }
    void TearDown() override { ILFree(root); }
    // The step is posted first because SHBrowseForFolderA does not return until the dialog closes.
    // The step must therefore close it, with Return or Escape.
    std::string Run(std::function<void(HWND)> step) {
        driver.Post(std::move(step));
        PIDLIST_ABSOLUTE got = SHBrowseForFolderA(&bi);
        // Cancel gives a null list; the marker differs from "<bad>", a list that has no path.
        if (!got)
            return "<none>";
        char path[MAX_PATH];
        std::string out = SHGetPathFromIDListA(got, path) ? path : "<bad>";
        ILFree(got);
        return out;
    }
    marvane_test::TempDir tmp;
    PIDLIST_ABSOLUTE root = nullptr;
    char name[MAX_PATH] = {};
    BROWSEINFOA bi{};
    marvane_test::ModalStep driver{"Browse for Folder"};
};

TEST_F(FolderPicker, KeysInTheTree) {
    // the root open; Down to alpha, Right opens it, Down to beta
    std::string got = Run([](HWND d) {
        Keys(d, {VK_DOWN, VK_RIGHT, VK_DOWN});
        MarvanePumpMessages();
        MarvaneSaveWindowAsPngA(d,
                                (std::string(MARVANE_BINARY_DIR) + "/folder_picker.png").c_str());
        // Return comes after the picture, since it closes the dialog.
        Keys(d, {VK_RETURN});
    });
    EXPECT_EQ(got, tmp.path() + "/alpha/beta");
    EXPECT_STREQ(name, "beta");
}

TEST_F(FolderPicker, CallbackSelectsAndHearsChanges) {
    std::string want = tmp.path() + "/gamma";
    bi.lpfn = Callback;
    // Only the pointer is stored, so want has to outlive Run.
    bi.lParam = (LPARAM)want.c_str();
    g_selected.clear();
    EXPECT_EQ(Run([](HWND d) { Keys(d, {VK_RETURN}); }), want);
    EXPECT_EQ(g_selected, want);
    // outside the root: the selection stays
    bi.lParam = (LPARAM) "/";
    EXPECT_EQ(Run([](HWND d) { Keys(d, {VK_RETURN}); }), tmp.path());
}

TEST_F(FolderPicker, CancelAndLists) {
    EXPECT_EQ(Run([](HWND d) { Keys(d, {VK_ESCAPE}); }), "<none>");
    char path[MAX_PATH];
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
    EXPECT_EQ(ILCreateFromPathA((tmp.path() + "/missing").c_str()), nullptr);
}

} // namespace
