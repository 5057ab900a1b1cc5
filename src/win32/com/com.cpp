// Per-thread COM initialisation, object creation and task memory.
#include "win32/com.h"

#include "win32/errors.h"
#include "win32/shell/shelllink_object.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

namespace {

struct ThreadCom {
    int count = 0;
    DWORD mode = 0; // COINIT_APARTMENTTHREADED or COINIT_MULTITHREADED while count > 0
};
thread_local ThreadCom t_com;

HRESULT Done(HRESULT hr) {
    SetLastError(SUCCEEDED(hr) ? ERROR_SUCCESS
                               : (((hr >> 16) & 0x1FFF) == 7 ? static_cast<DWORD>(hr & 0xFFFF)
                                                             : ERROR_GEN_FAILURE));
    return hr;
}

} // namespace

extern "C" {

HRESULT WINAPI CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    if (pvReserved)
        return Done(E_INVALIDARG);
    DWORD mode = dwCoInit & COINIT_APARTMENTTHREADED;
    if (t_com.count > 0 && t_com.mode != mode)
        return Done(RPC_E_CHANGED_MODE);
    t_com.mode = mode;
    return Done(t_com.count++ == 0 ? S_OK : S_FALSE);
}

void WINAPI CoUninitialize(void) {
    if (t_com.count > 0)
        --t_com.count;
    SetLastError(ERROR_SUCCESS);
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return Done(E_POINTER);
    *ppv = nullptr;
    if (t_com.count == 0)
        return Done(CO_E_NOTINITIALIZED);
    if (!IsEqualCLSID(rclsid, CLSID_ShellLink) || !(dwClsContext & CLSCTX_INPROC_SERVER))
        return Done(REGDB_E_CLASSNOTREG);
    if (pUnkOuter)
        return Done(CLASS_E_NOAGGREGATION);
    IUnknown* object = marvane::shell::NewShellLink();
    if (!object)
        return Done(E_OUTOFMEMORY);
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release(); // the interface asked for holds the only reference, or none on failure
    return Done(hr);
}

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) {
    return std::malloc(cb ? cb : 1);
}

LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
    return std::realloc(pv, cb ? cb : 1);
}

void WINAPI CoTaskMemFree(LPVOID pv) {
    std::free(pv);
}

int WINAPI StringFromGUID2(REFGUID g, LPOLESTR lpsz, int cchMax) {
    if (!lpsz || cchMax < 39)
        return 0;
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    for (int i = 0; i < 39; ++i)
        lpsz[i] = static_cast<OLECHAR>(buf[i]);
    return 39;
}
}
