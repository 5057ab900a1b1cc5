// What transfers own: storage media, property values and counted strings.
#include "win32/files.h"
#include "win32/kernel/utf8.h"
#include "win32/ole.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// A counted string: its length in bytes (a 32-bit count, padded to the alignment of the
// characters) right before the characters, which end with a 0.
struct BstrHeader {
    alignas(alignof(OLECHAR)) UINT bytes;
};

void FreeVectorElements(VARTYPE type, ULONG count, void* elems) {
    switch (type) {
    case VT_BSTR:
        for (ULONG i = 0; i < count; ++i)
            SysFreeString(static_cast<BSTR*>(elems)[i]);
        break;
    case VT_LPSTR:
        for (ULONG i = 0; i < count; ++i)
            CoTaskMemFree(static_cast<LPSTR*>(elems)[i]);
        break;
    case VT_LPWSTR:
        for (ULONG i = 0; i < count; ++i)
            CoTaskMemFree(static_cast<LPWSTR*>(elems)[i]);
        break;
    case VT_CF:
        for (ULONG i = 0; i < count; ++i)
            CoTaskMemFree(static_cast<CLIPDATA*>(elems)[i].pClipData);
        break;
    case VT_VARIANT:
        for (ULONG i = 0; i < count; ++i)
            PropVariantClear(&static_cast<PROPVARIANT*>(elems)[i]);
        break;
    default:
        break;
    }
}

// Values held in the variant itself, owning nothing, that also stand in counted arrays.
bool PlainValue(VARTYPE type) {
    switch (type) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR:
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_FILETIME:
        return true;
    default:
        return false;
    }
}

bool VectorElementKnown(VARTYPE type) {
    if (PlainValue(type))
        return true;
    switch (type) {
    case VT_CLSID:
    case VT_CF:
    case VT_BSTR:
    case VT_LPSTR:
    case VT_LPWSTR:
    case VT_VARIANT:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" {

MARVANE_API void WINAPI ReleaseStgMedium(LPSTGMEDIUM pmedium) {
    if (!pmedium)
        return;
    IUnknown* owner = pmedium->pUnkForRelease;
    switch (pmedium->tymed) {
    case TYMED_HGLOBAL:
        if (!owner && pmedium->hGlobal)
            GlobalFree(pmedium->hGlobal);
        break;
    case TYMED_FILE:
        if (pmedium->lpszFileName) {
            if (!owner) {
                std::string path;
                for (const OLECHAR* c = pmedium->lpszFileName; *c; ++c)
                    marvane::utf8::Encode(static_cast<char32_t>(*c), path);
                DeleteFileA(path.c_str());
            }
            CoTaskMemFree(pmedium->lpszFileName);
        }
        break;
    case TYMED_ISTREAM:
        if (pmedium->pstm)
            pmedium->pstm->Release();
        break;
    case TYMED_ISTORAGE:
        if (pmedium->pstg)
            reinterpret_cast<IUnknown*>(pmedium->pstg)->Release();
        break;
    default:
        break;
    }
    if (owner)
        owner->Release();
    *pmedium = STGMEDIUM{};
}

MARVANE_API BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    size_t bytes = static_cast<size_t>(ui) * sizeof(OLECHAR);
    if (bytes > 0xFFFFFFF0u)
        return nullptr;
    auto* block = static_cast<char*>(CoTaskMemAlloc(sizeof(BstrHeader) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    auto* head = reinterpret_cast<BstrHeader*>(block);
    head->bytes = static_cast<UINT>(bytes);
    BSTR s = reinterpret_cast<BSTR>(block + sizeof(BstrHeader));
    if (strIn)
        std::memcpy(s, strIn, bytes);
    else
        std::memset(s, 0, bytes);
    s[ui] = 0;
    return s;
}

MARVANE_API BSTR WINAPI SysAllocString(const OLECHAR* psz) {
    return psz ? SysAllocStringLen(psz, static_cast<UINT>(std::wcslen(psz))) : nullptr;
}

MARVANE_API void WINAPI SysFreeString(BSTR bstrString) {
    if (bstrString)
        CoTaskMemFree(reinterpret_cast<char*>(bstrString) - sizeof(BstrHeader));
}

MARVANE_API UINT WINAPI SysStringLen(BSTR pbstr) {
    if (!pbstr)
        return 0;
    auto* head = reinterpret_cast<BstrHeader*>(reinterpret_cast<char*>(pbstr) - sizeof(BstrHeader));
    return head->bytes / sizeof(OLECHAR);
}

MARVANE_API HRESULT WINAPI PropVariantClear(PROPVARIANT* pvar) {
    if (!pvar)
        return S_OK;
    VARTYPE vt = pvar->vt;
    if (vt & VT_BYREF) { // points at values owned elsewhere
        *pvar = PROPVARIANT{};
        return S_OK;
    }
    if (vt & VT_VECTOR) {
        VARTYPE elem = vt & VT_TYPEMASK;
        if ((vt & ~(VT_VECTOR | VT_TYPEMASK)) || !VectorElementKnown(elem))
            return STG_E_INVALIDPARAMETER;
        // every counted array has the layout of CAUB: the count, then the elements
        FreeVectorElements(elem, pvar->caub.cElems, pvar->caub.pElems);
        CoTaskMemFree(pvar->caub.pElems);
        *pvar = PROPVARIANT{};
        return S_OK;
    }
    if (PlainValue(vt)) {
        *pvar = PROPVARIANT{};
        return S_OK;
    }
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_INT:
    case VT_UINT:
    case VT_HRESULT:
    case VT_DECIMAL:
        break;
    case VT_BSTR:
        SysFreeString(pvar->bstrVal);
        break;
    case VT_LPSTR:
        CoTaskMemFree(pvar->pszVal);
        break;
    case VT_LPWSTR:
        CoTaskMemFree(pvar->pwszVal);
        break;
    case VT_CLSID:
        CoTaskMemFree(pvar->puuid);
        break;
    case VT_BLOB:
    case VT_BLOB_OBJECT:
        CoTaskMemFree(pvar->blob.pBlobData);
        break;
    case VT_CF:
        if (pvar->pclipdata)
            CoTaskMemFree(pvar->pclipdata->pClipData);
        CoTaskMemFree(pvar->pclipdata);
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
    case VT_STREAM:
    case VT_STREAMED_OBJECT:
    case VT_STORAGE:
    case VT_STORED_OBJECT:
        if (pvar->punkVal)
            pvar->punkVal->Release();
        break;
    default:
        return STG_E_INVALIDPARAMETER;
    }
    *pvar = PROPVARIANT{};
    return S_OK;
}

} // extern "C"
