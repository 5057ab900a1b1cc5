// The folder picker headless on a temporary folder tree: keys in the tree, the selection set by
// the callback, cancel, and the item lists.
#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const UINT kRun = WM_APP + 13;
std::function<void(HWND)> g_step;

LRESULT CALLBACK Driver(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kRun) {
        if (HWND dlg = FindWindowA("#32770", "Browse for Folder"); dlg && g_step)
            g_step(dlg);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

void Keys(HWND dlg, std::initializer_list<UINT> vks) {
    for (UINT vk : vks) {
        MarvaneInjectKey(vk, TRUE);
        MarvaneInjectKey(vk, FALSE);
        MSG m;
        while (IsWindow(dlg) && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
    }
}

std::string g_selected;
int CALLBACK Callback(HWND h, UINT msg, LPARAM lp, LPARAM data) {
    if (msg == BFFM_INITIALIZED)
        SendMessageA(h, BFFM_SETSELECTIONA, TRUE, data);
    if (msg == BFFM_SELCHANGED) {
        char path[MAX_PATH];
        g_selected = SHGetPathFromIDListA((PCIDLIST_ABSOLUTE)lp, path) ? path : "";
    }
    return 0;
}

class FolderPicker : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Driver;
        wc.lpszClassName = "MvBffDriver";
        RegisterClassA(&wc);
        driver = CreateWindowExA(0, "MvBffDriver", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 nullptr, nullptr);
        tmp.Write("alpha/beta/file.txt", "x");
        tmp.Write("gamma/x.txt", "x");
        root = ILCreateFromPathA(tmp.path().c_str());
        bi.pidlRoot = root;
        bi.pszDisplayName = name;
        bi.lpszTitle = "Choose the folder of the pictures";
    }
    void TearDown() override {
        ILFree(root);
        DestroyWindow(driver);
        UnregisterClassA("MvBffDriver", nullptr);
        g_step = nullptr;
    }
    std::string Run(std::function<void(HWND)> step) {
        g_step = std::move(step);
        PostMessageA(driver, kRun, 0, 0);
        PIDLIST_ABSOLUTE got = SHBrowseForFolderA(&bi);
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
    HWND driver = nullptr;
};

TEST_F(FolderPicker, KeysInTheTree) {
    // the root open; Down to alpha, Right opens it, Down to beta
    std::string got = Run([](HWND d) {
        Keys(d, {VK_DOWN, VK_RIGHT, VK_DOWN});
        MarvanePumpMessages();
        MarvaneSaveWindowAsPngA(d,
                                (std::string(MARVANE_BINARY_DIR) + "/folder_picker.png").c_str());
        Keys(d, {VK_RETURN});
    });
    EXPECT_EQ(got, tmp.path() + "/alpha/beta");
    EXPECT_STREQ(name, "beta");
}

TEST_F(FolderPicker, CallbackSelectsAndHearsChanges) {
    std::string want = tmp.path() + "/gamma";
    bi.lpfn = Callback;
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
