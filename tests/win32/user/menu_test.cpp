// Menus: objects and items, MENU/MENUEX templates, menu bars in the non-client area, tracking by
// mouse and keyboard, context menus, accelerators, pictures of an open menu.
#include "user_test_util.h"
#include "res_menu/resource.h"
#include "win32/dlgtemplate.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- In-memory templates --------------------------------------------------------------------
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& W(WORD w) {
        b.push_back((uint8_t)w);
        b.push_back((uint8_t)(w >> 8));
        return *this;
    }
    Bytes& D(DWORD d) { return W((WORD)d).W((WORD)(d >> 16)); }
    Bytes& S(const char* s) {
        for (; *s; s++)
            W((unsigned char)*s);
        return W(0);
    }
    Bytes& Align() {
        while (b.size() % 4)
            b.push_back(0);
        return *this;
    }
    const void* data() const { return b.data(); }
};

// &File: &Open<tab>Ctrl+O (101), &Save (102, grayed), separator, &Recent > One (111, checked),
//        E&xit (103); &Edit: &Undo (201); &Help (301, a command on the bar).
Bytes StandardTemplate() {
    Bytes t;
    t.W(0).W(0);
    t.W(MF_POPUP).S("&File");
    t.W(0).W(101).S("&Open\tCtrl+O");
    t.W(MF_GRAYED).W(102).S("&Save");
    t.W(0).W(0).S("");
    t.W(MF_POPUP).S("&Recent");
    t.W(MF_END | MF_CHECKED).W(111).S("One");
    t.W(MF_END).W(103).S("E&xit");
    t.W(MF_POPUP).S("&Edit");
    t.W(MF_END).W(201).S("&Undo");
    t.W(MF_END).W(301).S("&Help");
    return t;
}

Bytes ExtendedTemplate() {
    Bytes t;
    t.W(1).W(4).D(0);
    auto item = [&](DWORD type, DWORD state, DWORD id, WORD flags, const char* text) {
        t.Align().D(type).D(state).D(id).W(flags).S(text);
        if (flags & 1)
            t.Align().D(0);
    };
    item(0, 0, 0, 0x01, "&View");
    item(MFT_RADIOCHECK, MFS_CHECKED, 401, 0, "&Large");
    item(MFT_RADIOCHECK, 0, 402, 0, "&Small");
    item(MFT_SEPARATOR, 0, 0, 0, "");
    item(0, MFS_GRAYED | MFS_DEFAULT, 403, 0x80, "&Refresh\tF5");
    item(0, 0, 404, 0x80, "&About");
    return t;
}

std::string Text(HMENU m, UINT item, UINT flags = MF_BYPOSITION) {
    char buf[64] = {};
    GetMenuStringA(m, item, buf, sizeof buf, flags);
    return buf;
}

// ---- Menu objects ---------------------------------------------------------------------------
TEST(MenuItems, AppendInsertModifyRemove) {
    HMENU m = CreatePopupMenu();
    ASSERT_TRUE(m);
    EXPECT_TRUE(AppendMenuA(m, MF_STRING, 10, "&Ten"));
    EXPECT_TRUE(AppendMenuA(m, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenuA(m, MF_STRING | MF_GRAYED | MF_CHECKED, 30, "Thirty"));
    EXPECT_TRUE(InsertMenuA(m, 0, MF_BYPOSITION | MF_STRING, 5, "Five"));
    EXPECT_TRUE(InsertMenuA(m, 30, MF_BYCOMMAND | MF_STRING, 20, "Twenty"));
    // a position past the end appends
    EXPECT_TRUE(InsertMenuA(m, 99, MF_BYPOSITION | MF_STRING, 40, "Forty"));
    ASSERT_EQ(GetMenuItemCount(m), 6);
    std::vector<UINT> ids;
    for (int i = 0; i < 6; i++)
        ids.push_back(GetMenuItemID(m, i));
    EXPECT_EQ(ids, (std::vector<UINT>{5, 10, 0, 20, 30, 40}));
    EXPECT_EQ(GetMenuState(m, 30, MF_BYCOMMAND), (UINT)(MF_GRAYED | MF_CHECKED));
    EXPECT_EQ(GetMenuState(m, 2, MF_BYPOSITION), (UINT)MF_SEPARATOR);
    EXPECT_TRUE(ModifyMenuA(m, 10, MF_BYCOMMAND | MF_STRING, 11, "Eleven"));
    EXPECT_EQ(Text(m, 11, MF_BYCOMMAND), "Eleven");
    EXPECT_EQ(GetMenuItemID(m, 1), 11u);
    EXPECT_TRUE(RemoveMenu(m, 0, MF_BYPOSITION));
    EXPECT_TRUE(DeleteMenu(m, 40, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(m), 4);
    // a missing item
    SetLastError(0);
    EXPECT_FALSE(DeleteMenu(m, 40, MF_BYCOMMAND));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MENU_ITEM_NOT_FOUND);
    EXPECT_FALSE(InsertMenuA(m, 777, MF_BYCOMMAND, 1, "x"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MENU_ITEM_NOT_FOUND);
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(IsMenu(m));
}

TEST(MenuItems, InvalidHandles) {
    HMENU bad = (HMENU)0x1234;
    struct Case {
        const char* name;
        std::function<bool()> fails;
    } cases[] = {
        {"DestroyMenu", [&] { return !DestroyMenu(bad); }},
        {"AppendMenuA", [&] { return !AppendMenuA(bad, MF_STRING, 1, "a"); }},
        {"GetMenuItemCount", [&] { return GetMenuItemCount(bad) == -1; }},
        {"GetMenuItemID", [&] { return GetMenuItemID(bad, 0) == (UINT)-1; }},
        {"EnableMenuItem", [&] { return EnableMenuItem(bad, 1, MF_GRAYED) == -1; }},
        {"CheckMenuItem", [&] { return CheckMenuItem(bad, 1, MF_CHECKED) == (DWORD)-1; }},
        {"GetSubMenu", [&] { return GetSubMenu(bad, 0) == nullptr; }},
        {"TrackPopupMenu",
         [&] { return !TrackPopupMenu(bad, TPM_RETURNCMD, 0, 0, 0, GetDesktopWindow(), nullptr); }},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_TRUE(c.fails()) << c.name;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_MENU_HANDLE) << c.name;
    }
    // a sub-menu that is not a menu, and a menu inside itself
    HMENU m = CreateMenu(), sub = CreatePopupMenu();
    EXPECT_FALSE(AppendMenuA(m, MF_POPUP, (UINT_PTR)bad, "x"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_MENU_HANDLE);
    ASSERT_TRUE(AppendMenuA(m, MF_POPUP, (UINT_PTR)sub, "Sub"));
    EXPECT_FALSE(AppendMenuA(sub, MF_POPUP, (UINT_PTR)m, "Loop"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // destroying a menu destroys its sub-menus
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(IsMenu(sub));
}

TEST(MenuItems, StatesAndRadioGroups) {
    HMENU m = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 50, "Deep");
    for (UINT id = 1; id <= 4; id++)
        AppendMenuA(m, MF_STRING, id, "item");
    AppendMenuA(m, MF_POPUP, (UINT_PTR)sub, "Sub");
    // previous states come back; by command reaches sub-menus
    EXPECT_EQ(EnableMenuItem(m, 2, MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(m, 2, MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(m, 50, MF_DISABLED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(sub, 0, MF_BYPOSITION), (UINT)MF_DISABLED);
    EXPECT_EQ(EnableMenuItem(m, 99, MF_GRAYED), -1);
    EXPECT_EQ(CheckMenuItem(m, 3, MF_CHECKED), (DWORD)MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(m, 3, MF_UNCHECKED), (DWORD)MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(m, 99, MF_CHECKED), (DWORD)-1);
    // a pop-up item: its position's state carries MF_POPUP and the sub-menu's item count
    EXPECT_EQ(GetMenuState(m, 4, MF_BYPOSITION), (UINT)(MF_POPUP | (1 << 8)));
    EXPECT_EQ(GetMenuItemID(m, 4), (UINT)-1);
    EXPECT_EQ(GetSubMenu(m, 4), sub);
    EXPECT_EQ(GetSubMenu(m, 0), nullptr);

    EXPECT_TRUE(CheckMenuRadioItem(m, 1, 4, 3, MF_BYCOMMAND));
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE;
    std::vector<bool> checked, radio;
    for (UINT i = 0; i < 4; i++) {
        ASSERT_TRUE(GetMenuItemInfoA(m, i, TRUE, &mi));
        checked.push_back(mi.fState & MFS_CHECKED);
        radio.push_back(mi.fType & MFT_RADIOCHECK);
    }
    EXPECT_EQ(checked, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(radio, (std::vector<bool>{false, false, true, false}));
    EXPECT_TRUE(CheckMenuRadioItem(m, 0, 3, 0, MF_BYPOSITION));
    EXPECT_EQ(GetMenuState(m, 2, MF_BYPOSITION) & MF_CHECKED, 0u);
    EXPECT_FALSE(CheckMenuRadioItem(m, 1, 50, 1, MF_BYCOMMAND)); // not in one menu
    DestroyMenu(m);
}

TEST(MenuItems, ItemInfoAndStrings) {
    HMENU m = CreatePopupMenu();
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE | MIIM_DATA;
    mi.wID = 7;
    mi.fState = MFS_CHECKED;
    mi.dwItemData = 0xABCD;
    char text[] = "Caf\xC3\xA9 &Noir\tCtrl+N";
    mi.dwTypeData = text;
    ASSERT_TRUE(InsertMenuItemA(m, 0, TRUE, &mi));

    MENUITEMINFOA got{};
    got.cbSize = sizeof got;
    got.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE | MIIM_DATA | MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoA(m, 7, FALSE, &got)); // no buffer: the length
    EXPECT_EQ(got.cch, (UINT)strlen(text));
    EXPECT_EQ(got.wID, 7u);
    EXPECT_EQ(got.fState, (UINT)MFS_CHECKED);
    EXPECT_EQ(got.dwItemData, (ULONG_PTR)0xABCD);
    EXPECT_EQ(got.fType, (UINT)MFT_STRING);
    char buf[6];
    got.dwTypeData = buf;
    got.cch = sizeof buf;
    ASSERT_TRUE(GetMenuItemInfoA(m, 0, TRUE, &got));
    // cut between whole characters: "Caf" and not half of the e-acute
    EXPECT_STREQ(buf, "Caf\xC3\xA9");
    EXPECT_EQ(got.cch, 5u);
    char small[4];
    EXPECT_EQ(GetMenuStringA(m, 0, small, sizeof small, MF_BYPOSITION), 3);
    EXPECT_STREQ(small, "Caf");
    EXPECT_EQ(GetMenuStringA(m, 0, nullptr, 0, MF_BYPOSITION), (int)strlen(text));

    MENUITEMINFOA set{};
    set.cbSize = sizeof set;
    set.fMask = MIIM_STRING | MIIM_STATE;
    char other[] = "Other";
    set.dwTypeData = other;
    set.fState = MFS_GRAYED;
    EXPECT_TRUE(SetMenuItemInfoA(m, 7, FALSE, &set));
    EXPECT_EQ(Text(m, 0), "Other");
    EXPECT_EQ(GetMenuState(m, 0, MF_BYPOSITION), (UINT)MFS_GRAYED);

    // wrong structure size, missing item
    MENUITEMINFOA bad = set;
    bad.cbSize = 12;
    SetLastError(0);
    EXPECT_FALSE(SetMenuItemInfoA(m, 0, TRUE, &bad));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetMenuItemInfoA(m, 5, TRUE, &got));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MENU_ITEM_NOT_FOUND);
    DestroyMenu(m);
}

// ---- Templates ------------------------------------------------------------------------------
TEST(MenuTemplates, StandardForm) {
    Bytes t = StandardTemplate();
    HMENU m = LoadMenuIndirectA(t.data());
    ASSERT_TRUE(m);
    ASSERT_EQ(GetMenuItemCount(m), 3);
    EXPECT_EQ(Text(m, 0), "&File");
    EXPECT_EQ(Text(m, 2), "&Help");
    EXPECT_EQ(GetMenuItemID(m, 2), 301u);
    HMENU file = GetSubMenu(m, 0);
    ASSERT_TRUE(file);
    ASSERT_EQ(GetMenuItemCount(file), 5);
    EXPECT_EQ(Text(file, 0), "&Open\tCtrl+O");
    EXPECT_EQ(GetMenuItemID(file, 0), 101u);
    EXPECT_EQ(GetMenuState(file, 102, MF_BYCOMMAND), (UINT)MF_GRAYED);
    EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), (UINT)MF_SEPARATOR);
    HMENU recent = GetSubMenu(file, 3);
    ASSERT_TRUE(recent);
    EXPECT_EQ(GetMenuState(recent, 0, MF_BYPOSITION), (UINT)MF_CHECKED);
    EXPECT_EQ(GetMenuItemID(file, 4), 103u);
    EXPECT_EQ(GetMenuItemID(GetSubMenu(m, 1), 0), 201u);
    // by command from the bar reaches every level
    EXPECT_EQ(Text(m, 111, MF_BYCOMMAND), "One");
    DestroyMenu(m);
}

TEST(MenuTemplates, ExtendedForm) {
    Bytes t = ExtendedTemplate();
    HMENU m = LoadMenuIndirectA(t.data());
    ASSERT_TRUE(m);
    ASSERT_EQ(GetMenuItemCount(m), 2);
    HMENU view = GetSubMenu(m, 0);
    ASSERT_EQ(GetMenuItemCount(view), 4);
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    ASSERT_TRUE(GetMenuItemInfoA(view, 0, TRUE, &mi));
    EXPECT_EQ(mi.fType, (UINT)MFT_RADIOCHECK);
    EXPECT_EQ(mi.fState, (UINT)MFS_CHECKED);
    EXPECT_EQ(mi.wID, 401u);
    ASSERT_TRUE(GetMenuItemInfoA(view, 2, TRUE, &mi));
    EXPECT_EQ(mi.fType, (UINT)MFT_SEPARATOR);
    ASSERT_TRUE(GetMenuItemInfoA(view, 3, TRUE, &mi));
    EXPECT_EQ(mi.fState, (UINT)(MFS_GRAYED | MFS_DEFAULT));
    EXPECT_EQ(GetMenuDefaultItem(view, FALSE, 0), 403u);
    EXPECT_EQ(Text(view, 3), "&Refresh\tF5");
    EXPECT_EQ(GetMenuItemID(m, 1), 404u);
    DestroyMenu(m);
}

TEST(MenuTemplates, BadTemplatesAreRefused) {
    Bytes wrongVersion;
    wrongVersion.W(7).W(0).W(MF_END).W(1).S("x");
    SetLastError(0);
    EXPECT_EQ(LoadMenuIndirectA(wrongVersion.data()), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_EQ(LoadMenuIndirectA(nullptr), nullptr);
    // nesting without end is refused, not followed down the stack
    Bytes deep;
    deep.W(0).W(0);
    for (int i = 0; i < 40; i++)
        deep.W(MF_POPUP | MF_END).S("p");
    deep.W(MF_END).W(1).S("leaf");
    EXPECT_EQ(LoadMenuIndirectA(deep.data()), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    // a lone surrogate in a text becomes U+FFFD
    Bytes lone;
    lone.W(0).W(0).W(MF_END).W(5).W(0xD800).W('x').W(0);
    HMENU m = LoadMenuIndirectA(lone.data());
    ASSERT_TRUE(m);
    EXPECT_EQ(Text(m, 0), "\xEF\xBF\xBDx");
    DestroyMenu(m);
    // a menu resource that is not there
    EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(4242)), nullptr);
    EXPECT_NE(GetLastError(), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(4242)), nullptr);
}

// ---- Windows with a menu bar ----------------------------------------------------------------
struct Log {
    std::vector<UINT> commands;
    std::vector<WORD> commandSources;
    std::vector<HMENU> initPopups;
    int initMenu = 0, enter = 0, exit = 0;
    std::vector<UINT> selected; // WM_MENUSELECT items (0xFFFF flags: closed)
    std::vector<POINT> contexts;
    std::vector<std::function<void(HWND)>> steps; // run one per idle turn of the menu loop
    size_t next = 0;
    HMENU popup = nullptr;
    UINT tracked = 0;
    int menuTook = 0; // client height that SetMenu took
    ULONG_PTR measuredData = 0;
    std::vector<UINT> drawStates; // of owner-drawn items
    std::vector<UINT> sysCommands;
    std::vector<BOOL> popupIsSystem; // HIWORD of each WM_INITMENUPOPUP
};
Log* g_log = nullptr;

void RunStep(HWND h) {
    if (g_log && g_log->next < g_log->steps.size())
        g_log->steps[g_log->next++](h);
}

// The menu messages every window of these tests records.
bool RecordMenuMessage(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (!g_log)
        return false;
    switch (m) {
    case WM_COMMAND:
        g_log->commands.push_back(LOWORD(wp));
        g_log->commandSources.push_back(HIWORD(wp));
        return true;
    case WM_INITMENU:
        g_log->initMenu++;
        return true;
    case WM_INITMENUPOPUP:
        g_log->initPopups.push_back((HMENU)wp);
        g_log->popupIsSystem.push_back(HIWORD(lp));
        return true;
    case WM_SYSCOMMAND:
        g_log->sysCommands.push_back((UINT)wp & 0xFFF0);
        return false; // on to the default handling
    case WM_ENTERMENULOOP:
        g_log->enter++;
        return true;
    case WM_EXITMENULOOP:
        g_log->exit++;
        return true;
    case WM_MENUSELECT:
        g_log->selected.push_back(HIWORD(wp) == 0xFFFF ? 0xFFFF : LOWORD(wp));
        return true;
    case WM_ENTERIDLE:
        if (wp == MSGF_MENU)
            RunStep(h);
        return true;
    case WM_MEASUREITEM: {
        auto* mis = (MEASUREITEMSTRUCT*)lp;
        if (mis->CtlType != ODT_MENU)
            return false;
        g_log->measuredData = mis->itemData;
        mis->itemWidth = 80;
        mis->itemHeight = 25;
        return true;
    }
    case WM_DRAWITEM: {
        auto* dis = (DRAWITEMSTRUCT*)lp;
        if (dis->CtlType != ODT_MENU)
            return false;
        g_log->drawStates.push_back(dis->itemState);
        HBRUSH b =
            CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(0, 160, 0) : RGB(0, 0, 160));
        FillRect(dis->hDC, &dis->rcItem, b);
        DeleteObject(b);
        return true;
    }
    case WM_CONTEXTMENU:
        g_log->contexts.push_back(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        if (!g_log->popup)
            return false; // the default: the window menu on the caption
        g_log->tracked =
            TrackPopupMenu(g_log->popup, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                           GET_X_LPARAM(lp) == -1 ? 100 : GET_X_LPARAM(lp),
                           GET_Y_LPARAM(lp) == -1 ? 100 : GET_Y_LPARAM(lp), 0, h, nullptr);
        return true;
    }
    return false;
}

LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (RecordMenuMessage(h, m, wp, lp))
        return 0;
    return DefWindowProcA(h, m, wp, lp);
}

void ClickAt(POINT p, int button = MARVANE_BUTTON_LEFT) {
    MarvaneInjectMouseMove(p.x, p.y);
    MarvaneInjectMouseButton(button, TRUE);
    MarvaneInjectMouseButton(button, FALSE);
}

POINT Centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void Tap(UINT vk) {
    MarvaneInjectKey(vk, TRUE);
    MarvaneInjectKey(vk, FALSE);
}

HWND OpenPopup() {
    return FindWindowA("#32768", nullptr);
}

struct MenuBars : ::testing::Test {
    MenuBars()
        : cls("MvMenuFrame", FrameProc, 0, 0, (HBRUSH)(COLOR_WINDOW + 1)), tpl(StandardTemplate()) {
        g_log = &log;
        menu = LoadMenuIndirectA(tpl.data());
        wnd = CreateWindowExA(0, "MvMenuFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                              400, 300, nullptr, menu, nullptr, nullptr);
        SetActiveWindow(wnd);
        MarvanePumpMessages();
    }
    ~MenuBars() override {
        DestroyWindow(wnd);
        MarvanePumpMessages();
        g_log = nullptr;
    }
    POINT BarItem(int i) {
        RECT r{};
        GetMenuItemRect(wnd, menu, i, &r);
        return Centre(r);
    }
    mvtest::Class cls;
    Bytes tpl;
    Log log;
    HMENU menu;
    HWND wnd;
};

TEST_F(MenuBars, BarTakesRoomFromTheClientArea) {
    ASSERT_TRUE(wnd);
    EXPECT_EQ(GetMenu(wnd), menu);
    RECT wr, cr;
    GetWindowRect(wnd, &wr);
    GetClientRect(wnd, &cr);
    RECT adj{0, 0, cr.right, cr.bottom};
    AdjustWindowRectEx(&adj, WS_OVERLAPPEDWINDOW, TRUE, 0);
    EXPECT_EQ(adj.right - adj.left, wr.right - wr.left);
    EXPECT_EQ(adj.bottom - adj.top, wr.bottom - wr.top);
    // the bar sits between the caption and the client area and answers HTMENU
    POINT file = BarItem(0);
    POINT client{0, 0};
    ClientToScreen(wnd, &client);
    EXPECT_LT(file.y, client.y);
    EXPECT_EQ(SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(file.x, file.y)), HTMENU);
    EXPECT_EQ(mvtest::PixelOf(wnd, file.x - wr.left, client.y - wr.top - 2),
              GetSysColor(COLOR_MENU));
    // without the menu the client area grows back, with WM_SIZE
    EXPECT_TRUE(SetMenu(wnd, nullptr));
    RECT cr2;
    GetClientRect(wnd, &cr2);
    EXPECT_EQ(cr2.bottom - cr.bottom, GetSystemMetrics(SM_CYMENU));
    EXPECT_TRUE(SetMenu(wnd, menu));
    // a child window has no menu bar
    HWND child = CreateWindowExA(0, "MvMenuFrame", "", WS_CHILD, 0, 0, 10, 10, wnd, nullptr,
                                 nullptr, nullptr);
    SetLastError(0);
    EXPECT_FALSE(SetMenu(child, menu));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CHILD_WINDOW_MENU);
    EXPECT_FALSE(SetMenu(wnd, (HMENU)0x77));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_MENU_HANDLE);
    EXPECT_TRUE(DrawMenuBar(wnd));
    // destroying the window's menu takes it off the window
    RECT full;
    GetClientRect(wnd, &full);
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_EQ(GetMenu(wnd), nullptr);
    GetClientRect(wnd, &cr2);
    EXPECT_EQ(cr2.bottom - full.bottom, GetSystemMetrics(SM_CYMENU));
}

TEST_F(MenuBars, NarrowWindowsWrapTheBar) {
    RECT wr, one, two;
    GetWindowRect(wnd, &wr);
    GetClientRect(wnd, &one);
    // File, Edit and Help need more than 60 pixels: the bar takes more rows
    MoveWindow(wnd, wr.left, wr.top, 70, wr.bottom - wr.top, TRUE);
    GetClientRect(wnd, &two);
    RECT file, help;
    ASSERT_TRUE(GetMenuItemRect(wnd, menu, 0, &file));
    ASSERT_TRUE(GetMenuItemRect(wnd, menu, 2, &help));
    EXPECT_GT(help.top, file.top);
    EXPECT_EQ((one.bottom - two.bottom) % GetSystemMetrics(SM_CYMENU), 0);
    EXPECT_GE(one.bottom - two.bottom, GetSystemMetrics(SM_CYMENU));
    POINT origin{0, 0};
    ClientToScreen(wnd, &origin);
    EXPECT_EQ(origin.y, help.bottom); // the client area starts under the last row
}

TEST_F(MenuBars, MouseOpensAndChooses) {
    log.steps = {
        [&](HWND) {
            // the File pop-up is open: choose Open
            ASSERT_TRUE(OpenPopup());
            RECT r;
            ASSERT_TRUE(GetMenuItemRect(wnd, GetSubMenu(menu, 0), 0, &r));
            ClickAt(Centre(r));
        },
    };
    ClickAt(BarItem(0));
    MarvanePumpMessages();
    EXPECT_EQ(log.commands, (std::vector<UINT>{101}));
    EXPECT_EQ(log.commandSources, (std::vector<WORD>{0}));
    EXPECT_EQ(log.initMenu, 1);
    ASSERT_EQ(log.initPopups.size(), 1u);
    EXPECT_EQ(log.initPopups[0], GetSubMenu(menu, 0));
    EXPECT_EQ(log.enter, 1);
    EXPECT_EQ(log.exit, 1);
    ASSERT_FALSE(log.selected.empty());
    EXPECT_EQ(log.selected.back(), 0xFFFFu);
    EXPECT_EQ(OpenPopup(), nullptr);
}

TEST_F(MenuBars, MouseOnGrayedItemsSubMenusAndOutside) {
    HMENU file = GetSubMenu(menu, 0);
    log.steps = {
        [&](HWND) {
            RECT r;
            GetMenuItemRect(wnd, file, 1, &r); // Save is grayed: nothing happens
            ClickAt(Centre(r));
        },
        [&](HWND) {
            RECT r;
            GetMenuItemRect(wnd, file, 3, &r); // Recent opens its sub-menu
            POINT p = Centre(r);
            MarvaneInjectMouseMove(p.x, p.y);
        },
        [&](HWND) {
            RECT r;
            ASSERT_TRUE(GetMenuItemRect(wnd, GetSubMenu(file, 3), 0, &r));
            ClickAt(Centre(r));
        },
    };
    ClickAt(BarItem(0));
    MarvanePumpMessages();
    EXPECT_EQ(log.commands, (std::vector<UINT>{111}));
    EXPECT_EQ(log.initPopups, (std::vector<HMENU>{file, GetSubMenu(file, 3)}));

    // a press outside every menu closes it without a command
    log = Log{};
    log.steps = {[&](HWND) { ClickAt(POINT{5, 1000}); }};
    ClickAt(BarItem(1));
    MarvanePumpMessages();
    EXPECT_TRUE(log.commands.empty());
    EXPECT_EQ(log.exit, 1);
    // a command item on the bar itself
    log = Log{};
    ClickAt(BarItem(2));
    MarvanePumpMessages();
    EXPECT_EQ(log.commands, (std::vector<UINT>{301}));
}

TEST_F(MenuBars, HoverOnTheBar) {
    // in keyboard mode the highlight follows the mouse without opening anything
    log.steps = {[&](HWND) {
                     POINT p = BarItem(1);
                     MarvaneInjectMouseMove(p.x, p.y);
                 },
                 [&](HWND) {
                     EXPECT_EQ(OpenPopup(), nullptr);
                     Tap(VK_DOWN); // opens Edit, the highlighted item
                 },
                 [&](HWND) {
                     // with a pop-up open, moving over File switches to it
                     POINT p = BarItem(0);
                     MarvaneInjectMouseMove(p.x, p.y);
                 },
                 [](HWND) { Tap(VK_ESCAPE); }, [](HWND) { Tap(VK_ESCAPE); }};
    Tap(VK_MENU);
    MarvanePumpMessages();
    EXPECT_EQ(log.initPopups, (std::vector<HMENU>{GetSubMenu(menu, 1), GetSubMenu(menu, 0)}));
    EXPECT_EQ(log.next, log.steps.size());
    EXPECT_TRUE(log.commands.empty());
}

TEST_F(MenuBars, KeyboardWalksTheMenu) {
    struct Case {
        const char* name;
        std::vector<UINT> keys; // after Alt (or F10) has entered the menu
        bool f10;
        std::vector<UINT> commands;
    } cases[] = {
        // Alt, Down opens File on Open; Enter chooses it
        {"enter", {VK_DOWN, VK_RETURN}, false, {101}},
        // Down, Down (Save, grayed), Down (skips the separator: Recent), Right opens, Enter
        {"submenu", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}, false, {111}},
        // Right moves along the bar to Edit; Down opens it, Enter runs Undo
        {"bar", {VK_RIGHT, VK_DOWN, VK_RETURN}, true, {201}},
        // Enter on a grayed item closes the menu
        {"grayed", {VK_DOWN, VK_DOWN, VK_RETURN}, false, {}},
        // Escape closes a pop-up, then the bar
        {"escape", {VK_DOWN, VK_ESCAPE, VK_ESCAPE}, false, {}},
        // Up from the top wraps to Exit
        {"wrap", {VK_DOWN, VK_UP, VK_RETURN}, false, {103}},
        // mnemonics: x is Exit
        {"mnemonic", {VK_DOWN, 'X'}, false, {103}},
    };
    for (const Case& c : cases) {
        log = Log{};
        for (UINT k : c.keys)
            log.steps.push_back([k](HWND) { Tap(k); });
        // a last turn that leaves a menu still open (it must not be)
        log.steps.push_back([](HWND) { Tap(VK_ESCAPE); });
        log.steps.push_back([](HWND) { Tap(VK_ESCAPE); });
        Tap(c.f10 ? VK_F10 : VK_MENU);
        MarvanePumpMessages();
        EXPECT_EQ(log.commands, c.commands) << c.name;
        EXPECT_EQ(log.exit, 1) << c.name;
        EXPECT_EQ(log.next, c.keys.size()) << c.name;
        EXPECT_EQ(OpenPopup(), nullptr) << c.name;
    }
}

TEST_F(MenuBars, AltLetterOpensByMnemonic) {
    log.steps = {[](HWND) { Tap('U'); }};
    MarvaneInjectKey(VK_MENU, TRUE);
    Tap('E');
    MarvaneInjectKey(VK_MENU, FALSE);
    MarvanePumpMessages();
    EXPECT_EQ(log.commands, (std::vector<UINT>{201}));
    EXPECT_EQ(log.initPopups, (std::vector<HMENU>{GetSubMenu(menu, 1)}));
    // a letter that no bar item has opens nothing; Alt+H runs the bar command at once
    log = Log{};
    MarvaneInjectKey(VK_MENU, TRUE);
    Tap('Q');
    Tap('H');
    MarvaneInjectKey(VK_MENU, FALSE);
    MarvanePumpMessages();
    EXPECT_EQ(log.commands, (std::vector<UINT>{301}));
}

// ---- Context menus --------------------------------------------------------------------------
TEST_F(MenuBars, ContextMenuByMouseAndKeyboard) {
    HMENU pop = CreatePopupMenu();
    AppendMenuA(pop, MF_STRING, 501, "&Cut");
    AppendMenuA(pop, MF_STRING, 502, "C&opy");
    log.popup = pop;
    log.steps = {[&](HWND) {
        RECT r;
        ASSERT_TRUE(GetMenuItemRect(wnd, pop, 1, &r));
        ClickAt(Centre(r), MARVANE_BUTTON_RIGHT); // TPM_RIGHTBUTTON: the right button chooses
    }};
    POINT p = mvtest::ScreenPoint(wnd, 60, 40);
    ClickAt(p, MARVANE_BUTTON_RIGHT);
    MarvanePumpMessages();
    ASSERT_EQ(log.contexts.size(), 1u);
    EXPECT_EQ(log.contexts[0].x, p.x);
    EXPECT_EQ(log.contexts[0].y, p.y);
    EXPECT_EQ(log.tracked, 502u);
    EXPECT_TRUE(log.commands.empty()); // TPM_RETURNCMD: no WM_COMMAND

    // Shift+F10 and the menu key give (-1, -1); a mnemonic chooses
    for (bool shiftF10 : {true, false}) {
        log.contexts.clear();
        log.tracked = 0;
        log.next = 0;
        log.steps = {[](HWND) { Tap('C'); }};
        if (shiftF10) {
            // the key state is read as the keys are handled: Shift is held until then
            MarvaneInjectKey(VK_SHIFT, TRUE);
            Tap(VK_F10);
            MarvanePumpMessages();
            MarvaneInjectKey(VK_SHIFT, FALSE);
        } else {
            Tap(VK_APPS);
        }
        MarvanePumpMessages();
        ASSERT_EQ(log.contexts.size(), 1u);
        EXPECT_EQ(log.contexts[0].x, -1);
        EXPECT_EQ(log.tracked, 501u);
    }
    DestroyMenu(pop);
}

// ---- The window menu -------------------------------------------------------------------------
std::vector<std::string> ItemTexts(HMENU m) {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(m); ++i) {
        char buf[64] = "";
        GetMenuStringA(m, i, buf, sizeof buf, MF_BYPOSITION);
        out.push_back(buf);
    }
    return out;
}

TEST_F(MenuBars, WindowMenuItemsAndCopies) {
    HMENU sys = GetSystemMenu(wnd, FALSE);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(GetSystemMenu(wnd, FALSE), sys); // the window's own copy
    EXPECT_EQ(ItemTexts(sys), (std::vector<std::string>{"&Restore", "Mi&nimize", "Ma&ximize", "",
                                                        "&Close\tAlt+F4"}));
    EXPECT_EQ(GetMenuItemID(sys, 4), UINT(SC_CLOSE));
    AppendMenuA(sys, MF_STRING, 0x0010, "&About...");
    EXPECT_EQ(GetSystemMenu(wnd, TRUE), nullptr); // back to the default items
    EXPECT_FALSE(IsMenu(sys));
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(wnd, FALSE)), 5);
    // a dialog frame has Close alone; no window menu without WS_SYSMENU or for a child
    HWND dlg = CreateWindowExA(WS_EX_DLGMODALFRAME, "MvMenuFrame", "Dlg",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
    EXPECT_EQ(ItemTexts(GetSystemMenu(dlg, FALSE)), std::vector<std::string>{"&Close\tAlt+F4"});
    HWND bare = CreateWindowExA(0, "MvMenuFrame", "Bare", WS_POPUP | WS_CAPTION, 0, 0, 200, 100,
                                nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetSystemMenu(bare, FALSE), nullptr);
    HWND child = CreateWindowExA(0, "Static", "", WS_CHILD | WS_SYSMENU, 0, 0, 10, 10, wnd, nullptr,
                                 nullptr, nullptr);
    EXPECT_EQ(GetSystemMenu(child, FALSE), nullptr);
    DestroyWindow(dlg);
    DestroyWindow(bare);
    EXPECT_EQ(GetSystemMenu(nullptr, FALSE), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(MenuBars, WindowMenuByKeyboardAndCaption) {
    HMENU sys = GetSystemMenu(wnd, FALSE);
    AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(sys, MF_STRING, 0x0010, "&About...");
    // Alt+Space opens it; an added item's command arrives as WM_SYSCOMMAND, never WM_COMMAND
    log.steps = {[](HWND) {
        if (const char* dir = std::getenv("MARVANE_TEST_PICTURES")) // the open window menu
            MarvaneSaveWindowAsPngA(OpenPopup(), (std::string(dir) + "/window-menu.png").c_str());
        Tap('A');
    }};
    MarvaneInjectKey(VK_MENU, TRUE);
    Tap(VK_SPACE);
    MarvaneInjectKey(VK_MENU, FALSE);
    MarvanePumpMessages();
    EXPECT_EQ(log.sysCommands, (std::vector<UINT>{SC_KEYMENU, 0x0010}));
    EXPECT_TRUE(log.commands.empty());
    EXPECT_EQ(log.initPopups, std::vector<HMENU>{sys});
    EXPECT_EQ(log.popupIsSystem, std::vector<BOOL>{TRUE});
    // the window's state greys what it does not allow
    EXPECT_EQ(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
    EXPECT_EQ(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    // a right click on the caption opens it at the pointer; Minimize minimises the window
    log = Log{};
    log.steps = {[](HWND) { Tap('N'); }};
    RECT wr;
    GetWindowRect(wnd, &wr);
    ClickAt(POINT{wr.left + 80, wr.top + GetSystemMetrics(SM_CYFRAME) + 8}, MARVANE_BUTTON_RIGHT);
    MarvanePumpMessages();
    EXPECT_EQ(log.sysCommands, std::vector<UINT>{SC_MINIMIZE});
    EXPECT_TRUE(IsIconic(wnd));
    ASSERT_EQ(log.contexts.size(), 1u); // through WM_CONTEXTMENU, which the window left alone
    EXPECT_EQ(log.contexts[0].x, wr.left + 80);
    ShowWindow(wnd, SW_RESTORE);
    MarvanePumpMessages();
    // a right click in the client area is the window's own context menu, not the window menu
    log = Log{};
    ClickAt(mvtest::ScreenPoint(wnd, 60, 40), MARVANE_BUTTON_RIGHT);
    MarvanePumpMessages();
    EXPECT_TRUE(log.sysCommands.empty());
    EXPECT_TRUE(log.initPopups.empty());
}

TEST_F(MenuBars, PopupPostsCommandAndRefusesNesting) {
    HMENU pop = CreatePopupMenu();
    AppendMenuA(pop, MF_STRING, 601, "&Go");
    BOOL nested = TRUE;
    DWORD nestedError = 0;
    BOOL other = TRUE;
    DWORD otherError = 0;
    auto otherThread = [&] {
        // nor may another thread track a menu meanwhile
        HWND w = CreateWindowExA(0, "MvMenuFrame", "", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr,
                                 nullptr, nullptr);
        HMENU m = CreatePopupMenu();
        AppendMenuA(m, MF_STRING, 1, "x");
        other = TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, w, nullptr);
        otherError = GetLastError();
        DestroyMenu(m);
        DestroyWindow(w);
    };
    log.steps = {[&](HWND) {
                     nested = TrackPopupMenu(pop, 0, 10, 10, 0, wnd, nullptr);
                     nestedError = GetLastError();
                     std::thread(otherThread).join();
                     Tap(VK_DOWN);
                 },
                 [](HWND) { Tap(VK_RETURN); }};
    EXPECT_TRUE(TrackPopupMenu(pop, TPM_LEFTALIGN, 300, 200, 0, wnd, nullptr));
    EXPECT_FALSE(nested);
    EXPECT_EQ(nestedError, (DWORD)ERROR_POPUP_ALREADY_ACTIVE);
    EXPECT_FALSE(other);
    EXPECT_EQ(otherError, (DWORD)ERROR_POPUP_ALREADY_ACTIVE);
    EXPECT_TRUE(log.commands.empty()); // posted, not sent
    MarvanePumpMessages();
    EXPECT_EQ(log.commands, (std::vector<UINT>{601}));
    SetLastError(0);
    EXPECT_FALSE(TrackPopupMenu(pop, 0, 0, 0, 0, (HWND)0x5, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    DestroyMenu(pop);
}

TEST_F(MenuBars, BitmapItemsShowTheirPicture) {
    HDC screen = GetDC(nullptr);
    HBITMAP red = CreateCompatibleBitmap(screen, 24, 30);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, red);
    RECT all{0, 0, 24, 30};
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, b);
    DeleteObject(b);
    SelectObject(dc, old);
    DeleteDC(dc);
    HMENU pop = CreatePopupMenu();
    AppendMenuA(pop, MF_STRING, 1, "Text");
    AppendMenuA(pop, MF_BITMAP, 2, (LPCSTR)red);
    RECT item{};
    COLORREF centre = 0;
    log.steps = {[&](HWND) {
        HWND w = OpenPopup();
        ASSERT_TRUE(GetMenuItemRect(wnd, pop, 1, &item));
        RECT pr;
        GetWindowRect(w, &pr);
        centre = mvtest::PixelOf(w, item.left + 19 + 12 - pr.left,
                                 (item.top + item.bottom) / 2 - pr.top);
        Tap(VK_ESCAPE);
    }};
    EXPECT_EQ(TrackPopupMenu(pop, TPM_RETURNCMD, 300, 300, 0, wnd, nullptr), 0);
    EXPECT_EQ(centre, RGB(255, 0, 0));
    EXPECT_GE(item.bottom - item.top, 30); // the item is as high as its picture
    DestroyMenu(pop);
    DeleteObject(red);
}

TEST_F(MenuBars, OwnerDrawnItems) {
    HMENU pop = CreatePopupMenu();
    AppendMenuA(pop, MF_STRING, 1, "Text");
    AppendMenuA(pop, MF_OWNERDRAW, 7, (LPCSTR)0x55);
    RECT item{};
    COLORREF before = 0, after = 0;
    auto pixel = [&] {
        HWND w = OpenPopup();
        RECT pr;
        GetWindowRect(w, &pr);
        return mvtest::PixelOf(w, item.left + 30 - pr.left, item.top + 5 - pr.top);
    };
    log.steps = {[&](HWND) {
                     ASSERT_TRUE(GetMenuItemRect(wnd, pop, 1, &item));
                     before = pixel();
                     POINT p = Centre(item);
                     MarvaneInjectMouseMove(p.x, p.y);
                 },
                 [&](HWND) {
                     after = pixel();
                     ClickAt(Centre(item));
                 }};
    EXPECT_EQ(TrackPopupMenu(pop, TPM_RETURNCMD, 200, 200, 0, wnd, nullptr), 7);
    EXPECT_EQ(log.measuredData, (ULONG_PTR)0x55);
    EXPECT_EQ(item.bottom - item.top, 25); // the owner's height
    EXPECT_EQ(before, RGB(0, 0, 160));
    EXPECT_EQ(after, RGB(0, 160, 0)); // drawn again, selected
    ASSERT_FALSE(log.drawStates.empty());
    EXPECT_TRUE(log.drawStates.back() & ODS_SELECTED);
    DestroyMenu(pop);
}

TEST_F(MenuBars, PopupPlacement) {
    HMENU pop = CreatePopupMenu();
    AppendMenuA(pop, MF_STRING, 1, "First item");
    AppendMenuA(pop, MF_STRING, 2, "Second");
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        UINT flags;
        int x, y;
        std::function<void(const RECT&)> check;
    } cases[] = {
        {TPM_LEFTALIGN | TPM_TOPALIGN, 300, 200,
         [](const RECT& r) {
             EXPECT_EQ(r.left, 300);
             EXPECT_EQ(r.top, 200);
         }},
        {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 300, 200,
         [](const RECT& r) {
             EXPECT_EQ(r.right, 300);
             EXPECT_EQ(r.bottom, 200);
         }},
        {TPM_CENTERALIGN | TPM_VCENTERALIGN, 300, 200,
         [](const RECT& r) {
             EXPECT_LE(std::abs((r.left + r.right) / 2 - 300), 1);
             EXPECT_LE(std::abs((r.top + r.bottom) / 2 - 200), 1);
         }},
        // at the screen's corner the menu stays on the screen
        {0, sw - 3, sh - 3,
         [&](const RECT& r) {
             EXPECT_LE(r.right, sw);
             EXPECT_LE(r.bottom, sh);
             EXPECT_GT(r.left, sw / 2);
         }},
    };
    for (const Case& c : cases) {
        RECT got{};
        log = Log{};
        log.steps = {[&](HWND) {
            GetWindowRect(OpenPopup(), &got);
            Tap(VK_ESCAPE);
        }};
        EXPECT_EQ(TrackPopupMenu(pop, c.flags | TPM_RETURNCMD, c.x, c.y, 0, wnd, nullptr), 0);
        c.check(got);
    }
    DestroyMenu(pop);
}

TEST_F(MenuBars, RightJustifiedItems) {
    ModifyMenuA(menu, 2, MF_BYPOSITION | MF_STRING | MF_RIGHTJUSTIFY, 301, "&Help");
    DrawMenuBar(wnd);
    RECT wr, help, edit;
    GetWindowRect(wnd, &wr);
    GetMenuItemRect(wnd, menu, 2, &help);
    GetMenuItemRect(wnd, menu, 1, &edit);
    EXPECT_EQ(help.right, wr.right - GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(help.top, edit.top);
    EXPECT_GT(help.left, edit.right);
}

TEST_F(MenuBars, EndMenuAndADestroyedOwner) {
    log.steps = {[](HWND) { EndMenu(); }};
    Tap(VK_MENU);
    MarvanePumpMessages();
    EXPECT_EQ(log.exit, 1);
    EXPECT_TRUE(log.commands.empty());
    // the window goes while its menu is open: the loop ends, nothing is left behind
    log = Log{};
    log.steps = {[](HWND) { Tap(VK_DOWN); }, [](HWND h) { DestroyWindow(h); }};
    Tap(VK_MENU);
    MarvanePumpMessages();
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    // and a new menu can be tracked
    HMENU pop = CreatePopupMenu();
    AppendMenuA(pop, MF_STRING, 9, "&Nine");
    HWND other = CreateWindowExA(0, "MvMenuFrame", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
    log = Log{};
    log.steps = {[](HWND) { Tap('N'); }};
    EXPECT_EQ(TrackPopupMenu(pop, TPM_RETURNCMD, 10, 10, 0, other, nullptr), 9);
    DestroyWindow(other);
    DestroyMenu(pop);
}

// ---- Accelerators ---------------------------------------------------------------------------
TEST_F(MenuBars, AcceleratorsReachWmCommand) {
    ACCEL table[] = {
        {FVIRTKEY | FCONTROL, 'O', 101},
        {FVIRTKEY | FCONTROL, 'S', 102}, // Save is grayed: no
                                         // command
        {FVIRTKEY | FSHIFT, VK_F5, 700},
        {FVIRTKEY | FALT, 'K', 701},
        {0, '+', 702},
    };
    HACCEL acc = CreateAcceleratorTableA(table, 5);
    ASSERT_TRUE(acc);
    EXPECT_EQ(CopyAcceleratorTableA(acc, nullptr, 0), 5);
    struct Case {
        const char* name;
        std::vector<UINT> mods;
        UINT key;
        std::vector<UINT> commands;
        bool translated;
        int initMenu; // WM_INITMENU for commands of the menu, as if it were opened
    } cases[] = {
        {"ctrl+o", {VK_CONTROL}, 'O', {101}, true, 1},
        {"plain o", {}, 'O', {}, false, 0},
        {"ctrl+shift+o", {VK_CONTROL, VK_SHIFT}, 'O', {}, false, 0},
        {"grayed", {VK_CONTROL}, 'S', {}, true, 1},
        {"shift+f5", {VK_SHIFT}, VK_F5, {700}, true, 0},
        {"alt+k", {VK_MENU}, 'K', {701}, true, 0},
        {"char", {VK_SHIFT}, VK_OEM_PLUS, {702}, true, 0},
    };
    for (const Case& c : cases) {
        log = Log{};
        bool translated = false;
        auto loop = [&] {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (TranslateAcceleratorA(wnd, acc, &msg)) {
                    translated = true;
                    continue;
                }
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        };
        // modifiers are released once the keys are handled (the key state is read then)
        for (UINT m : c.mods)
            MarvaneInjectKey(m, TRUE);
        Tap(c.key);
        loop();
        for (auto it = c.mods.rbegin(); it != c.mods.rend(); ++it)
            MarvaneInjectKey(*it, FALSE);
        loop();
        EXPECT_EQ(log.commands, c.commands) << c.name;
        EXPECT_EQ(translated, c.translated) << c.name;
        EXPECT_EQ(log.initMenu, c.initMenu) << c.name;
        if (!c.commands.empty()) {
            EXPECT_EQ(log.commandSources, (std::vector<WORD>{1})) << c.name;
        }
    }
    // errors
    SetLastError(0);
    MSG m{wnd, WM_KEYDOWN, 'O', 0, 0, {}};
    EXPECT_EQ(TranslateAcceleratorA(wnd, (HACCEL)0x9, &m), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ACCEL_HANDLE);
    EXPECT_EQ(CreateAcceleratorTableA(table, 0), nullptr);
    EXPECT_TRUE(DestroyAcceleratorTable(acc));
    EXPECT_FALSE(DestroyAcceleratorTable(acc));
}

// ---- A dialog with a menu bar ---------------------------------------------------------------
INT_PTR CALLBACK MenuDlgProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_INITDIALOG) {
        // the menu takes room from the client area; the dialog grows to give it back
        RECT before, after, wr;
        GetClientRect(h, &before);
        SetMenu(h, (HMENU)lp);
        GetClientRect(h, &after);
        if (g_log)
            g_log->menuTook = before.bottom - after.bottom;
        GetWindowRect(h, &wr);
        SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left,
                     wr.bottom - wr.top + before.bottom - after.bottom, SWP_NOMOVE | SWP_NOZORDER);
        PostMessageA(h, WM_APP, 0, 0);
        return TRUE;
    }
    if (m == WM_APP) {
        RunStep(h);
        return TRUE;
    }
    if (m == WM_COMMAND && g_log) {
        g_log->commands.push_back(LOWORD(wp));
        if (LOWORD(wp) == 103 || LOWORD(wp) == IDCANCEL)
            EndDialog(h, LOWORD(wp));
        else
            RunStep(h);
        return TRUE;
    }
    if (RecordMenuMessage(h, m, wp, lp))
        return TRUE;
    return FALSE;
}

MarvaneDialogTemplate MenuDialogTemplate() {
    // in dialog units
    MarvaneDialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 20, 20, 200, 80,
                            "Menu dialog", 0, "MS Shell Dlg", 8);
    t.Add(MARVANE_DLG_STATIC, "Choose a command from the menu.", 100, 0, 7, 7, 180, 8)
        .Add(MARVANE_DLG_BUTTON, "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 89, 59, 50, 14)
        .Add(MARVANE_DLG_BUTTON, "Cancel", IDCANCEL, WS_TABSTOP, 143, 59, 50, 14);
    return t;
}

// The dialog and its open pop-ups as one picture.
bool SaveScreenPicture(HWND dlg, const std::string& path) {
    RECT dr;
    GetWindowRect(dlg, &dr);
    std::vector<HWND> pops;
    RECT all = dr;
    for (HWND p = FindWindowA("#32768", nullptr); p; p = GetWindow(p, GW_HWNDNEXT)) {
        char cls[16] = {};
        GetClassNameA(p, cls, sizeof cls);
        if (std::string(cls) != "#32768" || !IsWindowVisible(p))
            continue;
        pops.insert(pops.begin(), p); // bottom first
        RECT r;
        GetWindowRect(p, &r);
        UnionRect(&all, &all, &r);
    }
    InflateRect(&all, 8, 8);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, all.right - all.left, all.bottom - all.top);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT bg{0, 0, all.right - all.left, all.bottom - all.top};
    HBRUSH desk = CreateSolidBrush(RGB(58, 110, 165));
    FillRect(dc, &bg, desk);
    DeleteObject(desk);
    std::vector<HWND> order{dlg};
    order.insert(order.end(), pops.begin(), pops.end());
    for (HWND w : order) {
        RECT r;
        GetWindowRect(w, &r);
        HBITMAP pic = MarvaneCaptureWindow(w);
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ o = SelectObject(src, pic);
        BitBlt(dc, r.left - all.left, r.top - all.top, r.right - r.left, r.bottom - r.top, src, 0,
               0, SRCCOPY);
        SelectObject(src, o);
        DeleteDC(src);
        DeleteObject(pic);
    }
    BOOL ok = MarvaneSaveDCAsPngA(dc, path.c_str());
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return ok;
}

struct MenuDialog : ::testing::Test {
    MenuDialog() : tpl(StandardTemplate()), dlgTpl(MenuDialogTemplate()) { g_log = &log; }
    ~MenuDialog() override { g_log = nullptr; }
    INT_PTR Run() {
        HMENU m = LoadMenuIndirectA(tpl.data());
        menu = m;
        return DialogBoxIndirectParamA(nullptr, dlgTpl.Get(), nullptr, MenuDlgProc, (LPARAM)m);
    }
    POINT BarItem(HWND dlg, int i) {
        RECT r{};
        GetMenuItemRect(dlg, GetMenu(dlg), i, &r);
        return Centre(r);
    }
    Bytes tpl;
    MarvaneDialogTemplate dlgTpl;
    Log log;
    HMENU menu = nullptr;
};

TEST_F(MenuDialog, WorkedByMouseAndKeyboard) {
    log.steps = {
        // WM_APP: SetMenu took room from the client area; open File with the mouse
        [&](HWND dlg) {
            RECT cr, tpl{0, 0, 200, 80};
            GetClientRect(dlg, &cr);
            MapDialogRect(dlg, &tpl);
            EXPECT_EQ(log.menuTook, GetSystemMetrics(SM_CYMENU));
            EXPECT_EQ(cr.bottom, tpl.bottom);
            ClickAt(BarItem(dlg, 0));
        },
        // in the menu loop: Right moves to Edit (Undo selected), Enter chooses it
        [&](HWND dlg) {
            EXPECT_TRUE(OpenPopup());
            RECT r;
            EXPECT_FALSE(GetMenuItemRect(dlg, GetSubMenu(GetMenu(dlg), 1), 0, &r));
            Tap(VK_RIGHT);
        },
        [&](HWND dlg) {
            RECT r;
            EXPECT_TRUE(GetMenuItemRect(dlg, GetSubMenu(GetMenu(dlg), 1), 0, &r));
            Tap(VK_RETURN);
        },
        // WM_COMMAND of Undo: Alt enters the bar again, Down opens File, X is Exit
        [&](HWND) { Tap(VK_MENU); },
        [&](HWND) { Tap(VK_DOWN); },
        [&](HWND) { Tap('X'); },
    };
    INT_PTR r = Run();
    EXPECT_EQ(r, 103);
    EXPECT_EQ(log.commands, (std::vector<UINT>{201, 103}));
    EXPECT_EQ(log.next, log.steps.size());
    EXPECT_EQ(log.exit, 2);
    EXPECT_FALSE(IsMenu(menu)); // the dialog took its menu with it
}

TEST_F(MenuDialog, PictureOfOpenMenu) {
    std::string path = std::string(MARVANE_BINARY_DIR) + "/menu_dialog_open.png";
    bool saved = false;
    COLORREF selected = 0, bar = 0;
    log.steps = {
        [&](HWND) { Tap(VK_MENU); },
        [&](HWND) { Tap(VK_DOWN); },
        [&](HWND) { Tap(VK_DOWN); },
        [&](HWND) { Tap(VK_DOWN); },
        [&](HWND) { Tap(VK_RIGHT); },
        [&](HWND dlg) {
            // File is open on Recent, whose sub-menu shows One (checked) selected
            HMENU file = GetSubMenu(GetMenu(dlg), 0);
            RECT rec, one;
            ASSERT_TRUE(GetMenuItemRect(dlg, file, 3, &rec));
            ASSERT_TRUE(GetMenuItemRect(dlg, GetSubMenu(file, 3), 0, &one));
            EXPECT_GE(one.left, rec.right - 8);
            MarvanePumpMessages();
            saved = SaveScreenPicture(dlg, path);
            HWND pop = OpenPopup();
            RECT pr;
            GetWindowRect(pop, &pr);
            POINT c = Centre(one);
            selected = mvtest::PixelOf(pop, one.right - pr.left - 4, c.y - pr.top);
            RECT wr;
            GetWindowRect(dlg, &wr);
            POINT b = BarItem(dlg, 1);
            bar = mvtest::PixelOf(dlg, b.x - wr.left, b.y - wr.top - 6);
            Tap(VK_ESCAPE);
        },
        [&](HWND) { Tap(VK_ESCAPE); },
        [&](HWND dlg) {
            Tap(VK_ESCAPE);
            PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        },
    };
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_TRUE(saved);
    EXPECT_EQ(selected, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(bar, GetSysColor(COLOR_MENU));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    char head[4] = {};
    EXPECT_EQ(fread(head, 1, 4, f), 4u);
    fclose(f);
    EXPECT_EQ(std::string(head + 1, 3), "PNG");
}

// ---- From a resource script ----------------------------------------------------------------
struct ScriptResources : ::testing::Test {
    ScriptResources() : mod(LoadLibraryA(MARVANE_MENU_RESOURCE_MODULE)) { g_log = &log; }
    ~ScriptResources() override {
        g_log = nullptr;
        FreeLibrary(mod);
    }
    HMODULE mod;
    Log log;
};

TEST_F(ScriptResources, MenusAndAccelerators) {
    ASSERT_TRUE(mod);
    HMENU m = LoadMenuA((HINSTANCE)mod, MAKEINTRESOURCEA(IDM_EDITOR));
    ASSERT_TRUE(m);
    ASSERT_EQ(GetMenuItemCount(m), 3);
    EXPECT_EQ(Text(m, 1), "&Edit");
    EXPECT_EQ(GetMenuItemID(m, 2), (UINT)IDT_ABOUT);
    HMENU file = GetSubMenu(m, 0);
    EXPECT_EQ(Text(file, 0), "&New\tCtrl+N");
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION), (UINT)MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(m, IDT_COPY, MF_BYCOMMAND), (UINT)MF_CHECKED);
    EXPECT_EQ(GetMenuState(m, IDT_PASTE, MF_BYCOMMAND), (UINT)MF_GRAYED);
    DestroyMenu(m);

    HMENU ex = LoadMenuA((HINSTANCE)mod, "viewmenu"); // names ignore case
    ASSERT_TRUE(ex);
    HMENU view = GetSubMenu(ex, 0);
    ASSERT_EQ(GetMenuItemCount(view), 3);
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    ASSERT_TRUE(GetMenuItemInfoA(view, 2, TRUE, &mi));
    EXPECT_EQ(mi.fType, (UINT)MFT_RADIOCHECK);
    EXPECT_EQ(mi.fState, (UINT)MFS_GRAYED);
    EXPECT_EQ(mi.wID, (UINT)IDT_SMALL);
    EXPECT_EQ(GetMenuState(view, 1, MF_BYPOSITION), (UINT)MF_SEPARATOR);
    DestroyMenu(ex);

    HACCEL acc = LoadAcceleratorsA((HINSTANCE)mod, MAKEINTRESOURCEA(IDA_EDITOR));
    ASSERT_TRUE(acc);
    ACCEL got[8];
    ASSERT_EQ(CopyAcceleratorTableA(acc, got, 8), 4);
    EXPECT_EQ(got[0].fVirt, FVIRTKEY | FCONTROL);
    EXPECT_EQ(got[0].key, 'N');
    EXPECT_EQ(got[0].cmd, IDT_NEW);
    EXPECT_EQ(got[1].fVirt, FVIRTKEY | FSHIFT | FNOINVERT);
    EXPECT_EQ(got[1].key, VK_F1);
    EXPECT_EQ(got[2].fVirt, FVIRTKEY | FALT);
    EXPECT_EQ(got[3].fVirt, 0);
    EXPECT_EQ(got[3].key, '?');
    DestroyAcceleratorTable(acc);
}

TEST_F(ScriptResources, ClassMenus) {
    ASSERT_TRUE(mod);
    struct Case {
        LPCSTR menuName;
        UINT lastId; // of the bar's last item
    } cases[] = {{MAKEINTRESOURCEA(IDM_EDITOR), IDT_ABOUT}, {"ViewMenu", (UINT)-1}};
    for (const Case& c : cases) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = (HINSTANCE)mod;
        wc.lpszMenuName = c.menuName;
        wc.lpszClassName = "MvClassMenu";
        ASSERT_TRUE(RegisterClassA(&wc));
        HWND w = CreateWindowExA(0, "MvClassMenu", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                 nullptr, (HINSTANCE)mod, nullptr);
        ASSERT_TRUE(w);
        HMENU m = GetMenu(w);
        ASSERT_TRUE(m);
        EXPECT_EQ(GetMenuItemID(m, GetMenuItemCount(m) - 1), c.lastId);
        DestroyWindow(w);
        EXPECT_FALSE(IsMenu(m));
        UnregisterClassA("MvClassMenu", (HINSTANCE)mod);
    }
}

TEST_F(ScriptResources, DialogTemplateMenu) {
    ASSERT_TRUE(mod);
    HRSRC r = FindResourceA(mod, MAKEINTRESOURCEA(IDD_EDITOR), RT_DIALOG);
    ASSERT_TRUE(r);
    auto* tpl = (LPCDLGTEMPLATEA)LockResource(LoadResource(mod, r));
    RECT withoutMenu{};
    HWND dlg = nullptr;
    log.steps = {
        [&](HWND) { Tap(VK_DOWN); },
        [&](HWND) { Tap(VK_UP); }, // wraps to Exit
        [&](HWND) { Tap(VK_RETURN); },
    };
    struct Proc {
        static INT_PTR CALLBACK Run(HWND h, UINT m, WPARAM wp, LPARAM lp) {
            if (m == WM_INITDIALOG) {
                PostMessageA(h, WM_APP, 0, 0);
                return TRUE;
            }
            if (m == WM_APP) {
                Tap(VK_MENU);
                return TRUE;
            }
            if (m == WM_COMMAND && !lp && g_log) { // not the notifications of the controls
                g_log->commands.push_back(LOWORD(wp));
                EndDialog(h, LOWORD(wp));
                return TRUE;
            }
            return m != WM_COMMAND && RecordMenuMessage(h, m, wp, lp);
        }
    };
    // the same template without a menu gives the client size that the menu must keep
    HWND plain = CreateDialogIndirectParamA(nullptr, tpl, nullptr, Proc::Run, 0);
    ASSERT_TRUE(plain); // no such menu in the main program: the dialog has none
    EXPECT_EQ(GetMenu(plain), nullptr);
    GetClientRect(plain, &withoutMenu);
    DestroyWindow(plain);
    dlg = CreateDialogIndirectParamA((HINSTANCE)mod, tpl, nullptr, Proc::Run, 0);
    ASSERT_TRUE(dlg);
    HMENU menu = GetMenu(dlg);
    ASSERT_TRUE(menu);
    EXPECT_EQ(GetMenuItemID(menu, 2), (UINT)IDT_ABOUT);
    RECT cr;
    GetClientRect(dlg, &cr);
    EXPECT_EQ(cr.right, withoutMenu.right);
    EXPECT_EQ(cr.bottom, withoutMenu.bottom);
    DestroyWindow(dlg);
    EXPECT_FALSE(IsMenu(menu));
    // worked by keyboard in a modal loop
    MarvanePumpMessages();
    INT_PTR res = DialogBoxIndirectParamA((HINSTANCE)mod, tpl, nullptr, Proc::Run, 0);
    EXPECT_EQ(res, IDT_EXIT);
    EXPECT_EQ(log.commands, (std::vector<UINT>{IDT_EXIT}));
}

} // namespace
