#pragma once
// The COM layer: GUIDs, IUnknown, per-thread initialisation, object creation, task memory.
#include "win32/errors.h"
#include "win32/types.h"

typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
inline bool operator==(REFGUID a, REFGUID b) {
    return IsEqualGUID(a, b);
}
inline bool operator!=(REFGUID a, REFGUID b) {
    return !IsEqualGUID(a, b);
}

#define STDMETHODCALLTYPE
#define STDMETHOD(name) virtual HRESULT STDMETHODCALLTYPE name
#define STDMETHOD_(type, name) virtual type STDMETHODCALLTYPE name
#define PURE = 0

struct IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) PURE;
    STDMETHOD_(ULONG, AddRef)() PURE;
    STDMETHOD_(ULONG, Release)() PURE;

protected:
    ~IUnknown() = default; // objects are destroyed by Release
};
typedef IUnknown* LPUNKNOWN;

// Initialisation modes.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

// Class contexts.
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_ALL                                                                                 \
    (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// Storage modes.
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L

// COM results.
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define STG_E_FILENOTFOUND ((HRESULT)0x80030002L)
#define STG_E_PATHNOTFOUND ((HRESULT)0x80030003L)
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005L)
#define STG_E_INVALIDHEADER ((HRESULT)0x800300FBL)
#define STG_E_WRITEFAULT ((HRESULT)0x8003001DL)
#define STG_E_READFAULT ((HRESULT)0x8003001EL)

extern "C" {

MARVANE_API extern const IID IID_IUnknown;      // {00000000-0000-0000-C000-000000000046}
MARVANE_API extern const IID IID_IPersist;      // {0000010C-0000-0000-C000-000000000046}
MARVANE_API extern const IID IID_IPersistFile;  // {0000010B-0000-0000-C000-000000000046}
MARVANE_API extern const CLSID CLSID_ShellLink; // {00021401-0000-0000-C000-000000000046}
MARVANE_API extern const IID IID_IShellLinkA;   // {000214EE-0000-0000-C000-000000000046}

// Counted per thread: the first call gives S_OK, later ones S_FALSE; a call asking for the
// other mode than the thread's gives RPC_E_CHANGED_MODE and is not counted.
MARVANE_API HRESULT WINAPI CoInitialize(LPVOID pvReserved);
MARVANE_API HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// Undoes one successful initialisation of the calling thread.
MARVANE_API void WINAPI CoUninitialize(void);

MARVANE_API HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter,
                                            DWORD dwClsContext, REFIID riid, LPVOID* ppv);

MARVANE_API LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
MARVANE_API LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
MARVANE_API void WINAPI CoTaskMemFree(LPVOID pv);

// Text form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: writes 39 characters with the terminator;
// returns that count, or 0 when cchMax is too small.
MARVANE_API int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
}
