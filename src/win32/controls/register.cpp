// Registration of the standard control classes, at library load time.
#include "internal.h"

namespace marvane::ctl {

bool RegisterControlClass(const char* name, WNDPROC proc, UINT style, HCURSOR cursor) {
    WNDCLASSEXA wc{};
    if (GetClassInfoExA(nullptr, name, &wc))
        return true;
    wc = WNDCLASSEXA{};
    wc.cbSize = sizeof wc;
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = kExtraBytes;
    wc.hCursor = cursor;
    wc.lpszClassName = name;
    return RegisterClassExA(&wc) != 0;
}

namespace {

bool RegisterAll() {
    RegisterButton();
    RegisterStatic();
    RegisterCombo();
    RegisterTree();
    RegisterEdit();
    RegisterScrollBar();
    RegisterListBox();
    RegisterProgress();
    RegisterTrackbar();
    RegisterUpDown();
    RegisterHeader();
    RegisterListView();
    RegisterTab();
    RegisterStatusBar();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    for (const char* n : {WC_BUTTONA, WC_STATICA, WC_COMBOBOXA, WC_COMBOLBOXA, WC_TREEVIEWA,
                          WC_EDITA, WC_SCROLLBARA, WC_LISTBOXA, PROGRESS_CLASSA, TRACKBAR_CLASSA,
                          UPDOWN_CLASSA, WC_HEADERA, WC_LISTVIEWA, WC_TABCONTROLA,
                          STATUSCLASSNAMEA})
        if (!GetClassInfoExA(nullptr, n, &wc))
            return false;
    return true;
}

// The classes exist as soon as the library is loaded, like the system's own classes.
[[maybe_unused]] const bool g_registered = RegisterAll();

} // namespace

} // namespace marvane::ctl

extern "C" BOOL WINAPI MarvaneRegisterControlClasses(void) {
    bool ok = marvane::ctl::RegisterAll();
    SetLastError(ok ? ERROR_SUCCESS : ERROR_CLASS_DOES_NOT_EXIST);
    return ok;
}

extern "C" BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
    if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The classes were registered at load time; register again what was unregistered since.
    return MarvaneRegisterControlClasses();
}

extern "C" void WINAPI InitCommonControls(void) {
    MarvaneRegisterControlClasses();
}
