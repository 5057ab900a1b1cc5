#include "win32/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Drop {
    std::vector<std::string> names;
    POINT pt{};
    BOOL inClient = FALSE;
    int count = 0;
};
Drop g_drop;

LRESULT CALLBACK Target(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_DROPFILES) {
        HDROP drop = reinterpret_cast<HDROP>(w);
        UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            UINT len = DragQueryFileA(drop, i, nullptr, 0);
            std::string name(len + 1, '\0');
            EXPECT_EQ(DragQueryFileA(drop, i, name.data(), len + 1), len);
            name.resize(len);
            g_drop.names.push_back(name);
        }
        char small[4];
        if (n) {
            EXPECT_EQ(DragQueryFileA(drop, 0, small, sizeof small), 3u);
        }
        EXPECT_EQ(DragQueryFileA(drop, n, small, sizeof small), 0u);
        g_drop.inClient = DragQueryPoint(drop, &g_drop.pt);
        ++g_drop.count;
        DragFinish(drop);
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

class DropFiles : public ::testing::Test {
protected:
    DropFiles() {
        g_drop = Drop{};
        WNDCLASSA wc{};
        wc.lpfnWndProc = Target;
        wc.lpszClassName = "DropTarget";
        RegisterClassA(&wc);
        top = CreateWindowExA(0, "DropTarget", "drop", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100,
                              100, 300, 200, nullptr, nullptr, nullptr, nullptr);
        child = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 20, 20, 50, 50, top,
                                nullptr, nullptr, nullptr);
    }
    ~DropFiles() override {
        DestroyWindow(top);
        UnregisterClassA("DropTarget", nullptr);
    }
    HWND top, child;
};

} // namespace

TEST_F(DropFiles, ReachTheAcceptingWindowWithNamesAndPoint) {
    const char* files[] = {"/tmp/a.png", "/home/ann/Pictures/b c.jpg"};
    POINT in{30, 30};
    ClientToScreen(child, &in);
    EXPECT_FALSE(MarvaneInjectDropFiles(in.x, in.y, files, 2)); // nobody accepts yet
    DragAcceptFiles(top, TRUE);
    EXPECT_TRUE(GetWindowLongPtrA(top, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    ASSERT_TRUE(MarvaneInjectDropFiles(in.x, in.y, files, 2)); // the child passes it up
    MarvanePumpMessages();
    ASSERT_EQ(g_drop.count, 1);
    EXPECT_EQ(g_drop.names, (std::vector<std::string>{files[0], files[1]}));
    POINT want{50, 50}; // child (20, 20) + (30, 30), in the top window's client area
    EXPECT_EQ(g_drop.pt.x, want.x);
    EXPECT_EQ(g_drop.pt.y, want.y);
    EXPECT_TRUE(g_drop.inClient);
    // On the caption: window coordinates, outside the client area.
    RECT wr;
    GetWindowRect(top, &wr);
    ASSERT_TRUE(MarvaneInjectDropFiles(wr.left + 40, wr.top + 5, files, 1));
    MarvanePumpMessages();
    EXPECT_EQ(g_drop.count, 2);
    EXPECT_FALSE(g_drop.inClient);
    EXPECT_EQ(g_drop.pt.x, 40);
    EXPECT_EQ(g_drop.pt.y, 5);
    DragAcceptFiles(top, FALSE);
    EXPECT_FALSE(MarvaneInjectDropFiles(in.x, in.y, files, 2));
    int local = 0;
    EXPECT_EQ(DragQueryFileA(reinterpret_cast<HDROP>(&local), 0xFFFFFFFF, nullptr, 0), 0u);
}
