// Fuzz target for dialog templates: any bytes are created as a modeless and as a modal dialog
// (headless), or refused, never read past their end.
#include "win32/windows.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

INT_PTR CALLBACK Modeless(HWND, UINT m, WPARAM, LPARAM) {
    return m == WM_INITDIALOG;
}

INT_PTR CALLBACK EndAtOnce(HWND h, UINT m, WPARAM, LPARAM) {
    if (m == WM_INITDIALOG) {
        EndDialog(h, 5);
        return TRUE;
    }
    return FALSE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that a read past it is seen.
    std::vector<uint8_t> copy(data, data + size);
    auto* tpl = reinterpret_cast<const DLGTEMPLATE*>(copy.data());
    HWND dlg = MarvaneCreateDialogIndirectSizedA(nullptr, tpl, size, nullptr, Modeless, 0);
    // A window of another class than the dialog's never sees WM_INITDIALOG, so its modal loop
    // would wait for input: only dialogs of the dialog class, and refused templates, run modal.
    char cls[64] = "";
    if (dlg) {
        GetClassNameA(dlg, cls, sizeof cls);
        MarvanePumpMessages();
        HBITMAP picture = MarvaneCaptureWindow(dlg);
        if (picture)
            DeleteObject(picture);
        DestroyWindow(dlg);
    }
    if (!dlg || std::strcmp(cls, "#32770") == 0) {
        INT_PTR r = MarvaneDialogBoxIndirectSizedA(nullptr, tpl, size, nullptr, EndAtOnce, 0);
        if (r != (dlg ? 5 : -1))
            __builtin_trap();
    }
    return 0;
}
