// Desktop: the screen and work area, a message box over its owner answered by injected keys,
// the clipboard between an edit box and the program, and an icon in the notification area.
// Headless it runs by itself; with MARVANE_DISPLAY=x11 the same calls reach the X desktop.
#include "demo_sections.h"

#include "win32/windows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const UINT kAnswer = WM_APP + 20;
const UINT kTray = WM_APP + 21;
std::string g_picture;

// Answers the message box from inside its modal loop: a picture, then Tab and Enter.
LRESULT CALLBACK DemoOwner(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kAnswer) {
        HWND box = FindWindowA("MarvaneMessageBox", nullptr);
        if (box && !g_picture.empty())
            MarvaneSaveWindowAsPngA(box, g_picture.c_str());
        for (UINT vk : {VK_TAB, VK_RETURN}) {
            MarvaneInjectKey(vk, TRUE);
            MarvaneInjectKey(vk, FALSE);
            MSG msg;
            while (box && IsWindow(box) && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                if (!IsDialogMessageA(box, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
        }
        return 0;
    }
    if (m == kTray) {
        std::printf("notification icon %u sent mouse message 0x%04lX\n", (unsigned)wp,
                    (unsigned long)lp);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

void DemoDesktop() {
    bool headless = std::strcmp(MarvaneDisplayBackendName(), "headless") == 0;
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    std::printf("screen %d x %d, %d monitor(s), work area (%ld,%ld)-(%ld,%ld)\n",
                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                GetSystemMetrics(SM_CMONITORS), (long)work.left, (long)work.top, (long)work.right,
                (long)work.bottom);

    WNDCLASSA wc{};
    wc.lpfnWndProc = DemoOwner;
    wc.lpszClassName = "DemoDesktopOwner";
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassA(&wc);
    HWND owner =
        CreateWindowExA(0, "DemoDesktopOwner", "Marvane desktop", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        200, 150, 480, 300, nullptr, nullptr, nullptr, nullptr);

    // A real message box over its owner (also headless), answered by the keyboard.
    std::string dir = (std::filesystem::temp_directory_path() / "marvane-desktop-XXXXXX").string();
    if (mkdtemp(dir.data()))
        g_picture = dir + "/message_box.png";
    MarvaneSetMessageBoxPresenter(MarvaneMessageBoxWindow);
    PostMessageA(owner, kAnswer, 0, 0);
    int answer = MessageBoxA(owner, "Save the changes to the document?", "Marvane",
                             MB_YESNOCANCEL | MB_ICONQUESTION);
    if (headless)
        MarvaneSetMessageBoxPresenter(nullptr);
    std::printf("message box answered %s (Tab, then Enter); picture: %s\n",
                answer == IDNO ? "No" : "something else", g_picture.c_str());

    // Copy from an edit box, read the clipboard as wide text, paste into another edit box.
    HWND from = CreateWindowExA(0, "EDIT", "caf\xc3\xa9 cr\xc3\xa8me", WS_CHILD | WS_VISIBLE, 10,
                                10, 200, 22, owner, (HMENU)1, nullptr, nullptr);
    HWND to = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 40, 200, 22, owner,
                              (HMENU)2, nullptr, nullptr);
    SendMessageA(from, EM_SETSEL, 0, -1);
    SendMessageA(from, WM_COPY, 0, 0);
    if (OpenClipboard(owner)) {
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
            const wchar_t* w = static_cast<const wchar_t*>(GlobalLock(h));
            std::printf("clipboard as wide text: %zu characters\n", std::wcslen(w));
            GlobalUnlock(h);
        }
        CloseClipboard();
    }
    SendMessageA(to, WM_PASTE, 0, 0);
    char pasted[64];
    GetWindowTextA(to, pasted, sizeof pasted);
    std::printf("pasted into the second edit box: %s\n", pasted);

    // An icon in the notification area; headless, a click is injected.
    NOTIFYICONDATAA nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = owner;
    nid.uID = 1;
    nid.uFlags = NIF_MESSAGE | NIF_TIP;
    nid.uCallbackMessage = kTray;
    std::strcpy(nid.szTip, "Marvane demo");
    Shell_NotifyIconA(NIM_ADD, &nid);
    std::printf("notification area holds %u icon(s)\n", MarvaneNotifyIconCount());
    MarvaneNotifyIconInput(owner, 1, WM_LBUTTONUP, 0, 0);
    MarvanePumpMessages();
    Shell_NotifyIconA(NIM_DELETE, &nid);

    DestroyWindow(owner);
    UnregisterClassA("DemoDesktopOwner", nullptr);
}

} // namespace

MARVANE_DEMO_SECTION(87, "Desktop: screen, message box, clipboard, notification area", DemoDesktop);
