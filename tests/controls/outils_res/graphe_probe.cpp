// Creates a window of the graph class, straight and from a dialog template, without making any
// graph object: the class must exist once the library is loaded. Exit status 0 when it does.
#include "win32/dlgtemplate.h"
#include "win32/windows.h"

#include <cstdio>

int main() {
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, "CWndGraphe1D", &wc) || !(wc.style & CS_GLOBALCLASS))
        return 1;
    HWND w = CreateWindowExA(0, "CWndGraphe1D", "", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    if (!w)
        return 2;
    DestroyWindow(w);
    MarvaneDialogTemplate tpl(WS_POPUP, 0, 0, 200, 150, "probe");
    tpl.Add("CWndGraphe1D", "", 7, 0, MarvaneDluX(10), MarvaneDluY(10), MarvaneDluX(150),
            MarvaneDluY(100));
    HWND dlg =
        CreateDialogIndirectParamA(GetModuleHandleA(nullptr), tpl.Get(), nullptr, nullptr, 0);
    if (!dlg)
        return 3;
    char cls[32] = {};
    HWND item = GetDlgItem(dlg, 7);
    if (!item || !GetClassNameA(item, cls, sizeof cls))
        return 4;
    DestroyWindow(dlg);
    std::printf("%s\n", cls);
    return 0;
}
