// The status bar: its place along the parent, parts and their rectangles, texts with their
// drawing types, simple mode, owner-drawn parts and the picture.
#include "controls_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace ctltest;

namespace {

RECT RectInParent(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, GetParent(h), (POINT*)&r, 2);
    return r;
}

TEST(StatusBar, FollowsTheParent) {
    struct Case {
        const char* name;
        LONG style;
        bool atTop;
        bool moves;
    } cases[] = {{"bottom by default", 0, false, true},
                 {"at the top", CCS_TOP, true, true},
                 {"left alone", CCS_NOPARENTALIGN, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parent parent(400, 300);
        HWND sb = CreateStatusWindowA(WS_CHILD | WS_VISIBLE | c.style, "Ready", parent.hwnd, 77);
        ASSERT_NE(sb, nullptr);
        EXPECT_EQ(GetDlgCtrlID(sb), 77);
        char cls[32];
        GetClassNameA(sb, cls, sizeof cls);
        EXPECT_STREQ(cls, STATUSCLASSNAME);
        RECT r = RectInParent(sb);
        if (!c.moves) {
            EXPECT_EQ(r.right - r.left, 0);
            continue;
        }
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, 400);
        EXPECT_GE(r.bottom - r.top, 18);
        EXPECT_LE(r.bottom - r.top, 26);
        EXPECT_EQ(c.atTop ? r.top : r.bottom, c.atTop ? 0 : 300);
        // The parent passes its WM_SIZE on; the bar fits the new size.
        SetWindowPos(parent.hwnd, nullptr, 0, 0, 500, 350, SWP_NOMOVE | SWP_NOZORDER);
        SendMessageA(sb, WM_SIZE, 0, 0);
        r = RectInParent(sb);
        EXPECT_EQ(r.right, 500);
        EXPECT_EQ(c.atTop ? r.top : r.bottom, c.atTop ? 0 : 350);
        char text[16];
        EXPECT_EQ(GetWindowTextA(sb, text, sizeof text), 5);
        EXPECT_STREQ(text, "Ready");
    }
}

TEST(StatusBar, PartsAndRectangles) {
    struct Case {
        const char* name;
        LONG style;
        int gripRoom;
    } cases[] = {{"plain", 0, 0}, {"with a size grip", SBARS_SIZEGRIP, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parent parent(400, 300);
        HWND sb = CreateStatusWindowA(WS_CHILD | WS_VISIBLE | c.style, "", parent.hwnd, 1);
        EXPECT_EQ(SendMessageA(sb, SB_GETPARTS, 0, 0), 1);
        int edges[] = {100, 250, -1};
        EXPECT_TRUE(SendMessageA(sb, SB_SETPARTS, 3, (LPARAM)edges));
        int got[4] = {0, 0, 0, 7};
        EXPECT_EQ(SendMessageA(sb, SB_GETPARTS, 4, (LPARAM)got), 3);
        EXPECT_EQ(got[1], 250);
        EXPECT_EQ(got[2], -1);
        EXPECT_EQ(got[3], 7);
        int borders[3] = {};
        EXPECT_TRUE(SendMessageA(sb, SB_GETBORDERS, 0, (LPARAM)borders));
        RECT client;
        GetClientRect(sb, &client);
        const int lefts[] = {0, 100 + borders[2], 250 + borders[2]};
        const int rights[] = {100, 250, (int)client.right - c.gripRoom};
        for (int i = 0; i < 3; ++i) {
            RECT r{};
            ASSERT_TRUE(SendMessageA(sb, SB_GETRECT, i, (LPARAM)&r));
            EXPECT_EQ(r.left, lefts[i]);
            EXPECT_EQ(r.right, rights[i]);
            EXPECT_EQ(r.top, borders[1]);
            EXPECT_EQ(r.bottom, client.bottom - borders[1]);
        }
        RECT r;
        EXPECT_FALSE(SendMessageA(sb, SB_GETRECT, 3, (LPARAM)&r));
        EXPECT_FALSE(SendMessageA(sb, SB_SETPARTS, 0, (LPARAM)edges));
        EXPECT_FALSE(SendMessageA(sb, SB_SETPARTS, 300, (LPARAM)edges));
        EXPECT_EQ(SendMessageA(sb, SB_GETPARTS, 0, 0), 3);
        // Parts beyond the new count go with their texts.
        SendMessageA(sb, SB_SETTEXT, 2, (LPARAM) "third");
        SendMessageA(sb, SB_SETPARTS, 2, (LPARAM)edges);
        EXPECT_EQ(SendMessageA(sb, SB_GETTEXTLENGTH, 2, 0), 0);
        SendMessageA(sb, SB_SETPARTS, 3, (LPARAM)edges);
        EXPECT_EQ(LOWORD(SendMessageA(sb, SB_GETTEXTLENGTH, 2, 0)), 0);
    }
}

TEST(StatusBar, TextsAndTypes) {
    Parent parent(400, 300);
    HWND sb = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "", parent.hwnd, 1);
    int edges[] = {150, -1};
    SendMessageA(sb, SB_SETPARTS, 2, (LPARAM)edges);
    struct Case {
        int part;
        UINT type;
        const char* text;
    } cases[] = {{0, 0, "Ready"},
                 {1, SBT_POPOUT, "Line 4"},
                 {1, SBT_NOBORDERS, "\tCentred"},
                 {0, SBT_NOTABPARSING, "a\tb"},
                 {0, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(SendMessageA(sb, SB_SETTEXT, c.part | c.type, (LPARAM)c.text));
        LRESULT len = SendMessageA(sb, SB_GETTEXTLENGTH, c.part, 0);
        EXPECT_EQ(LOWORD(len), strlen(c.text));
        EXPECT_EQ(HIWORD(len), c.type);
        char buf[32] = "xxxx";
        EXPECT_EQ(SendMessageA(sb, SB_GETTEXT, c.part, (LPARAM)buf), len);
        EXPECT_STREQ(buf, c.text);
    }
    EXPECT_FALSE(SendMessageA(sb, SB_SETTEXT, 2, (LPARAM) "no such part"));
    // The first part's text is the window text.
    SetWindowTextA(sb, "Saved");
    char buf[16];
    SendMessageA(sb, SB_GETTEXT, 0, (LPARAM)buf);
    EXPECT_STREQ(buf, "Saved");
}

TEST(StatusBar, SimpleModeKeepsTheParts) {
    Parent parent(400, 300);
    HWND sb = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "Part text", parent.hwnd, 1);
    int edges[] = {100, -1};
    SendMessageA(sb, SB_SETPARTS, 2, (LPARAM)edges);
    RECT before;
    SendMessageA(sb, SB_GETRECT, 0, (LPARAM)&before);
    EXPECT_FALSE(SendMessageA(sb, SB_ISSIMPLE, 0, 0));
    SendMessageA(sb, SB_SIMPLE, TRUE, 0);
    EXPECT_TRUE(SendMessageA(sb, SB_ISSIMPLE, 0, 0));
    SendMessageA(sb, SB_SETTEXT, SB_SIMPLEID, (LPARAM) "Opens a document");
    RECT whole;
    ASSERT_TRUE(SendMessageA(sb, SB_GETRECT, 0, (LPARAM)&whole));
    RECT client;
    GetClientRect(sb, &client);
    EXPECT_EQ(whole.right, client.right);
    MarvanePumpMessages();
    // The simple text is drawn across the old boundary of the first part.
    int ink = CountOther(sb, RECT{90, whole.top + 1, 130, whole.bottom - 1}, kFace);
    EXPECT_GT(ink, 10);
    SendMessageA(sb, SB_SIMPLE, FALSE, 0);
    char buf[16];
    SendMessageA(sb, SB_GETTEXT, 0, (LPARAM)buf);
    EXPECT_STREQ(buf, "Part text");
    RECT after;
    SendMessageA(sb, SB_GETRECT, 0, (LPARAM)&after);
    EXPECT_TRUE(EqualRect(&before, &after));
}

TEST(StatusBar, OwnerDrawnPart) {
    Parent parent(400, 300);
    HWND sb = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "", parent.hwnd, 9);
    int edges[] = {100, -1};
    SendMessageA(sb, SB_SETPARTS, 2, (LPARAM)edges);
    SendMessageA(sb, SB_SETTEXT, 1 | SBT_OWNERDRAW, (LPARAM)0x5A5A);
    EXPECT_EQ(SendMessageA(sb, SB_GETTEXT, 1, 0), 0x5A5A);
    parent.records.clear();
    InvalidateRect(sb, nullptr, TRUE);
    MarvanePumpMessages();
    auto draws = parent.Of(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].dis.CtlID, 9u);
    EXPECT_EQ(draws[0].dis.itemID, 1u);
    EXPECT_EQ(draws[0].dis.itemData, 0x5A5Au);
    EXPECT_EQ(draws[0].dis.hwndItem, sb);
    EXPECT_GE(draws[0].dis.rcItem.left, 100);
}

TEST(StatusBar, Picture) {
    Parent parent(400, 120);
    HWND sb = CreateStatusWindowA(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, "", parent.hwnd, 1);
    int edges[] = {120, 240, -1};
    SendMessageA(sb, SB_SETPARTS, 3, (LPARAM)edges);
    SendMessageA(sb, SB_SETTEXT, 0, (LPARAM) "Ready");
    SendMessageA(sb, SB_SETTEXT, 1 | SBT_POPOUT, (LPARAM) "\tMiddle");
    SendMessageA(sb, SB_SETTEXT, 2 | SBT_NOBORDERS, (LPARAM) "\t\tRight");
    MarvanePumpMessages();
    SavePicture(parent.hwnd, "statusbar");
    RECT p0, p1, p2, client;
    SendMessageA(sb, SB_GETRECT, 0, (LPARAM)&p0);
    SendMessageA(sb, SB_GETRECT, 1, (LPARAM)&p1);
    SendMessageA(sb, SB_GETRECT, 2, (LPARAM)&p2);
    GetClientRect(sb, &client);
    EXPECT_EQ(Pixel(sb, p0.left, p0.top), kShadow); // sunken
    EXPECT_EQ(Pixel(sb, p0.right - 1, p0.bottom - 1), kWhite);
    EXPECT_EQ(Pixel(sb, p1.left, p1.top), kWhite); // raised
    EXPECT_EQ(Pixel(sb, p2.left, p2.top), kFace);  // no border
    // Tabs place the texts: centred in the second part, at the right of the third.
    int mid = (p1.left + p1.right) / 2;
    RECT inner1{p1.left + 2, p1.top + 2, p1.left + 30, p1.bottom - 2};
    EXPECT_EQ(CountOther(sb, inner1, kFace), 0);
    EXPECT_GT(CountOther(sb, RECT{mid - 15, p1.top + 2, mid + 15, p1.bottom - 2}, kFace), 10);
    int third = (p2.right - p2.left) / 3;
    EXPECT_EQ(CountOther(sb, RECT{p2.left + 1, p2.top + 1, p2.left + third, p2.bottom - 1}, kFace),
              0);
    EXPECT_GT(CountOther(sb, RECT{p2.right - third, p2.top + 1, p2.right, p2.bottom - 1}, kFace),
              10);
    // The grip in the corner; the parent hit-tests there as its bottom-right border.
    EXPECT_GT(CountOther(sb,
                         RECT{client.right - 14, client.bottom - 14, client.right, client.bottom},
                         kFace),
              10);
    POINT corner{client.right - 3, client.bottom - 3};
    ClientToScreen(sb, &corner);
    EXPECT_EQ(SendMessageA(sb, WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTBOTTOMRIGHT);
    POINT middle{(p0.left + p0.right) / 2, (p0.top + p0.bottom) / 2};
    ClientToScreen(sb, &middle);
    EXPECT_EQ(SendMessageA(sb, WM_NCHITTEST, 0, MAKELPARAM(middle.x, middle.y)), HTCLIENT);
}

} // namespace
