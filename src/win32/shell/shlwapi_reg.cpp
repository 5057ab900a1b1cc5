// Registry helpers of the shell.
#include "win32/registry.h"
#include "win32/shlwapi.h"

extern "C" {

MARVANE_API LSTATUS WINAPI SHDeleteKeyA(HKEY hkey, LPCSTR pszSubKey) {
    if (!pszSubKey || !*pszSubKey)
        return ERROR_INVALID_PARAMETER;
    return RegDeleteTreeA(hkey, pszSubKey);
}

MARVANE_API LSTATUS WINAPI SHDeleteValueA(HKEY hkey, LPCSTR pszSubKey, LPCSTR pszValue) {
    HKEY key;
    LSTATUS s = RegOpenKeyExA(hkey, pszSubKey, 0, KEY_SET_VALUE, &key);
    if (s != ERROR_SUCCESS)
        return s;
    s = RegDeleteValueA(key, pszValue);
    RegCloseKey(key);
    return s;
}

} // extern "C"
