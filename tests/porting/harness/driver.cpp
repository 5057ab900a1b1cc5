// Drives the application from inside its process: a thread timer on the test clock runs one
// step each time the dialog's queue is idle, injecting mouse input and reading the controls;
// message boxes are answered and recorded. MARVANE_PORT_LOG names the record, MARVANE_PORT_RUN
// the scenario ("first" or "second"), MARVANE_PORT_PNG a picture of the dialog to write.
#include "framework/resids.h"
#include "win32/windows.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

FILE* g_log = nullptr;
std::string g_run;
int g_step = 0;

void Log(const char* format, ...) {
    if (!g_log)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(g_log, format, args);
    va_end(args);
    std::fputc('\n', g_log);
    std::fflush(g_log);
}

int Box(HWND, LPCSTR text, LPCSTR caption, UINT, void*) {
    Log("box [%s] %s", caption ? caption : "", text ? text : "");
    return IDOK;
}

std::string Text(HWND dlg, int id) {
    char buf[256] = "";
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}

void Click(HWND dlg, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    MarvaneInjectMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
}

void LogFields(HWND dlg, const char* when) {
    int mode = -1;
    for (int id = 1008; id <= 1010; id++)
        if (SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0) == BST_CHECKED)
            mode = id - 1008;
    Log("%s name=%s count=%s limit=%s offset=%s mask=%s ratio=%s scale=%s enabled=%d mode=%d "
        "color=%d shape=%s status=%s",
        when, Text(dlg, 1000).c_str(), Text(dlg, 1001).c_str(), Text(dlg, 1002).c_str(),
        Text(dlg, 1003).c_str(), Text(dlg, 1004).c_str(), Text(dlg, 1005).c_str(),
        Text(dlg, 1006).c_str(), (int)SendDlgItemMessageA(dlg, 1007, BM_GETCHECK, 0, 0), mode,
        (int)SendDlgItemMessageA(dlg, 1011, CB_GETCURSEL, 0, 0), Text(dlg, 1012).c_str(),
        Text(dlg, 1014).c_str());
}

void FirstRun(HWND dlg) {
    switch (g_step++) {
    case 0:
        LogFields(dlg, "init");
        Log("icon=%d", SendMessageA(dlg, WM_GETICON, ICON_BIG, 0) != 0);
        if (const char* png = std::getenv("MARVANE_PORT_PNG"))
            MarvaneSaveWindowAsPngA(dlg, png);
        SetDlgItemTextA(dlg, 1000, "ported");
        SetDlgItemTextA(dlg, 1001, "500");
        SetDlgItemTextA(dlg, 1002, "4000000000");
        SetDlgItemTextA(dlg, 1003, "-123456");
        SetDlgItemTextA(dlg, 1004, "3735928559");
        SetDlgItemTextA(dlg, 1005, "0.75");
        SetDlgItemTextA(dlg, 1006, "2.5");
        Click(dlg, 1007);
        Click(dlg, 1010);
        SendDlgItemMessageA(dlg, 1011, CB_SETCURSEL, 0, 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1011, CBN_SELCHANGE),
                     (LPARAM)GetDlgItem(dlg, 1011));
        SetDlgItemTextA(dlg, 1012, "Square");
        Click(dlg, IDOK);
        break;
    case 1: {
        HWND focus = GetFocus();
        DWORD sel = (DWORD)SendMessageA(focus, EM_GETSEL, 0, 0);
        Log("after-ok open=%d focus=%d selection=%u-%u", IsWindow(dlg) ? 1 : 0, GetDlgCtrlID(focus),
            LOWORD(sel), HIWORD(sel));
        LogFields(dlg, "edited");
        SetDlgItemTextA(dlg, 1001, "42");
        Click(dlg, IDOK);
        break;
    }
    default:
        Log("still open at step %d", g_step);
        break;
    }
}

void SecondRun(HWND dlg) {
    switch (g_step++) {
    case 0: {
        LogFields(dlg, "init");
        // the item the program added to its window menu, chosen by keyboard: Alt+Space, A
        HMENU sys = GetSystemMenu(dlg, FALSE);
        char item[64] = "";
        int n = GetMenuItemCount(sys);
        GetMenuStringA(sys, n - 1, item, sizeof item, MF_BYPOSITION);
        Log("window-menu items=%d last=%s id=%u", n, item, GetMenuItemID(sys, n - 1));
        MarvaneInjectKey(VK_MENU, TRUE);
        MarvaneInjectKey(VK_SPACE, TRUE);
        MarvaneInjectKey(VK_SPACE, FALSE);
        MarvaneInjectKey(VK_MENU, FALSE);
        MarvaneInjectKey('A', TRUE);
        MarvaneInjectKey('A', FALSE);
        break;
    }
    case 1: {
        HWND about = FindWindowA(nullptr, "About PortApp");
        Log("about open=%d owner=%d", about && IsWindowVisible(about) ? 1 : 0,
            about && GetWindow(about, GW_OWNER) == dlg ? 1 : 0);
        if (const char* png = std::getenv("MARVANE_PORT_PNG"); png && about)
            MarvaneSaveWindowAsPngA(about, (std::string(png) + ".about.png").c_str());
        if (about)
            Click(about, IDOK);
        break;
    }
    case 2:
        Log("about closed=%d", FindWindowA(nullptr, "About PortApp") ? 0 : 1);
        Click(dlg, ID_HELP);
        Click(dlg, 1013);
        break;
    case 3:
        Log("after-reset name=%s status=%s", Text(dlg, 1000).c_str(), Text(dlg, 1014).c_str());
        Click(dlg, IDCANCEL);
        break;
    default:
        Log("still open at step %d", g_step);
        break;
    }
}

void CALLBACK Step(HWND, UINT, UINT_PTR, DWORD) {
    HWND dlg = FindWindowA(nullptr, "Port App");
    if (dlg && IsWindowVisible(dlg)) {
        if (g_run == "first")
            FirstRun(dlg);
        else
            SecondRun(dlg);
    }
    MarvaneTestClockAdvance(20);
}

struct Driver {
    Driver() {
        const char* log = std::getenv("MARVANE_PORT_LOG");
        const char* run = std::getenv("MARVANE_PORT_RUN");
        if (!log || !run)
            return;
        g_log = std::fopen(log, "a");
        g_run = run;
        MarvaneSetMessageBoxHandler(&Box, nullptr);
        MarvaneTestClockEnable(TRUE);
        SetTimer(nullptr, 0, 10, &Step);
        MarvaneTestClockAdvance(10);
    }
} g_driver;

} // namespace
