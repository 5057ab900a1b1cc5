// Invalidation, painting into the headless screen, geometry, z-order and pictures of windows.
#include "testing_support.h"
#include "user_test_util.h"

#include <gtest/gtest.h>

namespace {

// RedProc raises g_paints and g_erases, and the fixture constructor zeroes both before it creates
// its windows, so a count starts from nothing in each Painting test.
int g_paints = 0;
int g_erases = 0;
// Keeps the rcPaint of the latest WM_PAINT, in client coordinates. The fixture does not reset it,
// so it means something only after a paint in the same test.
RECT g_lastPaint{};

// The fill covers the full client rectangle, but the DC from BeginPaint is clipped to the update
// region, so valid pixels stay untouched. BeginPaint also validates that region; without it
// WM_PAINT would keep coming back.
LRESULT CALLBACK RedProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        g_paints++;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        g_lastPaint = ps.rcPaint;
        RECT rc;
        GetClientRect(h, &rc);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &rc, red);
        DeleteObject(red);
        EndPaint(h, &ps);
        return 0;
    }
    if (m == WM_ERASEBKGND)
        g_erases++;
    return DefWindowProcA(h, m, wp, lp);
}

// The destructor body runs before the members are destroyed, so the windows go while the two class
// objects still exist. Destroying top takes the child along.
struct Painting : ::testing::Test {
    Painting()
        : white("MvWhite", DefWindowProcA, 0, 0, (HBRUSH)GetStockObject(WHITE_BRUSH)),
          red("MvRed", RedProc) {
        g_paints = g_erases = 0;
        // A pop-up without a frame, so its client origin is its window corner: client point (10,
        // 10) is screen point (210, 110).
        top = CreateWindowExA(0, "MvWhite", "", WS_POPUP | WS_VISIBLE, 200, 100, 100, 80, nullptr,
                              nullptr, nullptr, nullptr);
        child = CreateWindowExA(0, "MvRed", "", WS_CHILD | WS_VISIBLE, 10, 10, 30, 20, top,
                                (HMENU)1, nullptr, nullptr);
    }
    ~Painting() override { DestroyWindow(top); }
    mvtest::Class white, red;
    HWND top, child;
};

TEST_F(Painting, ParentErasesChildPaintsOnlyWhatIsInvalid) {
    MarvanePumpMessages();
    EXPECT_EQ(g_paints, 1);
    EXPECT_EQ(mvtest::PixelOf(top, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(mvtest::PixelOf(top, 10, 10), RGB(255, 0, 0));
    // Right and bottom edges are exclusive. The child starts at 10 and is 30 x 20, so (39, 29) is
    // its last pixel and (40, 30) is already the parent's.
    EXPECT_EQ(mvtest::PixelOf(top, 39, 29), RGB(255, 0, 0));
    EXPECT_EQ(mvtest::PixelOf(top, 40, 30), RGB(255, 255, 255));
    MarvanePumpMessages();
    EXPECT_EQ(g_paints, 1); // nothing is invalid any more

    RECT part{5, 5, 10, 8};
    InvalidateRect(child, &part, FALSE);
    RECT upd;
    EXPECT_TRUE(GetUpdateRect(child, &upd, FALSE));
    EXPECT_EQ(upd.left, 5);
    EXPECT_EQ(upd.bottom, 8);
    // UpdateWindow sends WM_PAINT straight to the window procedure, so the count rises from 1 to 2
    // without pumping messages.
    UpdateWindow(child);
    EXPECT_EQ(g_paints, 2);
    EXPECT_EQ(g_lastPaint.left, 5);
    EXPECT_EQ(g_lastPaint.right, 10);
    EXPECT_FALSE(GetUpdateRect(child, &upd, FALSE));

    InvalidateRect(child, nullptr, TRUE);
    // Validating before the pump empties the update region again, so no paint follows and the
    // count stays at 2.
    ValidateRect(child, nullptr);
    MarvanePumpMessages();
    EXPECT_EQ(g_paints, 2);

    // the parent's invalidation reaches the child below it (no WS_CLIPCHILDREN)
    int erases = g_erases;
    // RDW_UPDATENOW does the painting before the call returns, which is why both counters can be
    // checked without a pump.
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_EQ(g_paints, 3);
    EXPECT_EQ(g_erases, erases + 1);
}

TEST_F(Painting, MovingHidingAndZOrderRepaint) {
    MarvanePumpMessages();
    MoveWindow(child, 50, 40, 30, 20, TRUE);
    MarvanePumpMessages();
    EXPECT_EQ(mvtest::PixelOf(top, 15, 15), RGB(255, 255, 255)); // old place erased
    EXPECT_EQ(mvtest::PixelOf(top, 55, 45), RGB(255, 0, 0));
    RECT wr;
    GetWindowRect(child, &wr);
    // The child's new parent-relative place plus the parent's screen corner: 200 + 50 = 250 and
    // 100 + 40 = 140.
    EXPECT_EQ(wr.left, 250);
    EXPECT_EQ(wr.top, 140);
    ShowWindow(child, SW_HIDE);
    MarvanePumpMessages();
    EXPECT_FALSE(IsWindowVisible(child));
    EXPECT_EQ(mvtest::PixelOf(top, 55, 45), RGB(255, 255, 255));
    ShowWindow(child, SW_SHOW);
    MarvanePumpMessages();
    EXPECT_EQ(mvtest::PixelOf(top, 55, 45), RGB(255, 0, 0));

    // hit testing follows the z-order; a sibling on top takes the point
    HWND over = CreateWindowExA(0, "MvWhite", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 45, 35,
                                20, 20, top, (HMENU)2, nullptr, nullptr);
    // In client coordinates the new window spans 45 to 65 by 35 to 55 and the child 50 to 80 by 40
    // to 60. Point (55, 45) lies in both and shows the z-order, while (75, 55) lies in the child
    // alone. The zeros are ignored because of the two SWP flags.
    SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(WindowFromPoint(POINT{200 + 55, 100 + 45}), over);
    EXPECT_EQ(WindowFromPoint(POINT{200 + 75, 100 + 55}), child);
    EXPECT_EQ(WindowFromPoint(POINT{200 + 2, 100 + 2}), top);
    EXPECT_EQ(WindowFromPoint(POINT{10, 10}), nullptr);
    // ChildWindowFromPoint takes client coordinates of the parent, unlike WindowFromPoint with its
    // screen coordinates, and returns the parent itself when no child holds the point.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{55, 45}), over);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{1, 1}), top);
    // a disabled child gives its point to the parent
    EnableWindow(child, FALSE);
    EXPECT_EQ(WindowFromPoint(POINT{200 + 75, 100 + 55}), top);
}

TEST_F(Painting, FrameAndCoordinates) {
    HWND framed = CreateWindowExA(0, "MvWhite", "Title", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 30,
                                  200, 150, nullptr, nullptr, nullptr, nullptr);
    RECT cr, wr;
    GetClientRect(framed, &cr);
    GetWindowRect(framed, &wr);
    // AdjustWindowRectEx grows a client rectangle at (0, 0) outwards, so adj.left and adj.top come
    // out as negative frame thicknesses. Subtracting them from the window corner gives the client
    // origin on the screen.
    RECT adj = cr;
    AdjustWindowRectEx(&adj, WS_POPUP | WS_CAPTION, FALSE, 0);
    EXPECT_EQ(adj.right - adj.left, wr.right - wr.left);
    EXPECT_EQ(adj.bottom - adj.top, wr.bottom - wr.top);
    POINT p{0, 0};
    ClientToScreen(framed, &p);
    EXPECT_EQ(p.x, 20 - adj.left);
    EXPECT_EQ(p.y, 30 - adj.top);
    ScreenToClient(framed, &p);
    EXPECT_EQ(p.x, 0);
    POINT q{1, 2};
    MapWindowPoints(framed, nullptr, &q, 1);
    EXPECT_EQ(q.x, 21 - adj.left);
    MarvanePumpMessages();
    // the caption is drawn in the caption colour, the client area in the class brush
    EXPECT_EQ(
        mvtest::PixelOf(framed, 100, 10),
        GetSysColor(GetActiveWindow() == framed ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    // The probe counts from the window corner, not the client origin, so the frame thickness is
    // added to land 5 pixels inside the client area.
    EXPECT_EQ(mvtest::PixelOf(framed, -adj.left + 5, -adj.top + 5), RGB(255, 255, 255));
    DestroyWindow(framed);
}

TEST_F(Painting, WindowSavedAsPng) {
    marvane_test::TempDir dir;
    std::string path = dir / "window.png";
    ASSERT_TRUE(MarvaneSaveWindowAsPngA(top, path.c_str()));
    std::string png = marvane_test::ReadFile(path);
    ASSERT_GT(png.size(), 8u);
    // The PNG signature is 8 bytes long and has its letters at offsets 1 to 3, after a byte that
    // is not text.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_FALSE(MarvaneSaveWindowAsPngA((HWND)0x99, path.c_str()));
    // a child alone
    std::string childPath = dir / "child.png";
    ASSERT_TRUE(MarvaneSaveWindowAsPngA(child, childPath.c_str()));
    // The test deletes the returned bitmap itself. Its 30 x 20 size is that of the child alone,
    // not of the parent.
    HBITMAP bmp = MarvaneCaptureWindow(child);
    BITMAP bm{};
    GetObjectA(bmp, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 30);
    EXPECT_EQ(bm.bmHeight, 20);
    DeleteObject(bmp);
}

} // namespace

namespace {

// The windows share one rectangle, so WindowFromPoint at (10, 10) names whichever is highest in
// the z-order.
TEST(ZOrder, TopmostOwnedAndInsertAfter) {
    mvtest::Class cls("MvZ", DefWindowProcA);
    auto make = [](DWORD ex, HWND owner) {
        return CreateWindowExA(ex, "MvZ", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, owner, nullptr,
                               nullptr, nullptr);
    };
    HWND a = make(0, nullptr);
    HWND topmost = make(WS_EX_TOPMOST, nullptr);
    HWND b = make(0, nullptr);
    // a new window goes on top, but below topmost windows
    EXPECT_EQ(GetTopWindow(nullptr), topmost);
    EXPECT_EQ(GetWindow(topmost, GW_HWNDNEXT), b);
    EXPECT_EQ(WindowFromPoint(POINT{10, 10}), topmost);
    // HWND_NOTOPMOST clears the WS_EX_TOPMOST bit. Without this step the next call could not lift
    // a above the window, since HWND_TOP stops below topmost ones.
    SetWindowPos(topmost, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_FALSE(GetWindowLongA(topmost, GWL_EXSTYLE) & WS_EX_TOPMOST);
    SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(WindowFromPoint(POINT{10, 10}), a);
    // an owned window stays above its owner when the owner comes to the top
    HWND owned = make(0, b);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), b);
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetTopWindow(nullptr), owned);
    EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), b);
    SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), nullptr);
    // destroying the owner takes the owned window along
    DestroyWindow(b);
    EXPECT_FALSE(IsWindow(owned));
    // These two have no owner, so destroying b left them alive and they need their own calls.
    DestroyWindow(a);
    DestroyWindow(topmost);
}

// Counts paints of parent and child together, because both windows use the class with CountPaint.
int g_childPaints = 0;
LRESULT CALLBACK CountPaint(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT)
        g_childPaints++;
    return DefWindowProcA(h, m, wp, lp);
}

TEST(Redraw, FlagsChooseChildrenAndValidation) {
    mvtest::Class cls("MvCount", CountPaint);
    HWND top = CreateWindowExA(0, "MvCount", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100,
                               100, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "MvCount", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top,
                                 nullptr, nullptr, nullptr);
    MarvanePumpMessages();
    g_childPaints = 0;
    // WS_CLIPCHILDREN: the parent's invalidation leaves the child alone
    InvalidateRect(top, nullptr, TRUE);
    MarvanePumpMessages();
    EXPECT_EQ(g_childPaints, 1);
    // RDW_ALLCHILDREN reaches the child in spite of WS_CLIPCHILDREN, so parent and child paint
    // once each: 1 + 2 = 3.
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_EQ(g_childPaints, 3);
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    RedrawWindow(top, nullptr, nullptr, RDW_VALIDATE | RDW_ALLCHILDREN);
    MarvanePumpMessages();
    EXPECT_EQ(g_childPaints, 3);
    // a region given in client coordinates
    HRGN rgn = CreateRectRgn(10, 10, 20, 20);
    InvalidateRgn(child, rgn, FALSE);
    // GetUpdateRgn fills an existing region, so an empty one is made first. The call reads the
    // update region without validating it.
    HRGN got = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetUpdateRgn(child, got, FALSE), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(rgn, got));
    DeleteObject(rgn);
    DeleteObject(got);
    // WM_SETREDRAW off holds painting back
    SendMessageA(child, WM_SETREDRAW, FALSE, 0);
    MarvanePumpMessages();
    EXPECT_EQ(g_childPaints, 3);
    // The child still has the region from InvalidateRgn pending. The pump with redraw off left the
    // count at 3; switching redraw on lets that paint through and makes it 4.
    SendMessageA(child, WM_SETREDRAW, TRUE, 0);
    MarvanePumpMessages();
    EXPECT_EQ(g_childPaints, 4);
    DestroyWindow(top);
}

} // namespace
