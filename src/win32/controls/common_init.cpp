// InitCommonControlsEx: the control classes are the library's own and exist from load time.
#include "win32/controls.h"
#include "win32/errors.h"

extern "C" {

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
    if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return MarvaneRegisterControlClasses();
}

void WINAPI InitCommonControls(void) {
    MarvaneRegisterControlClasses();
}

} // extern "C"
