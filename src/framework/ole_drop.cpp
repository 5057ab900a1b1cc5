// COleDataObject and COleDropTarget over the system interface's drag and drop.
#include "framework/COleDropTarget.h"

#include <atomic>
#include <cstring>

// ---- COleDataObject

COleDataObject::~COleDataObject() {
    Release();
}

void COleDataObject::Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease) {
    Release();
    m_lpDataObject = lpDataObject;
    m_bAutoRelease = bAutoRelease;
}

LPDATAOBJECT COleDataObject::Detach() {
    LPDATAOBJECT d = m_lpDataObject;
    m_lpDataObject = nullptr;
    return d;
}

void COleDataObject::Release() {
    if (m_lpDataObject && m_bAutoRelease)
        m_lpDataObject->Release();
    m_lpDataObject = nullptr;
}

LPDATAOBJECT COleDataObject::GetIDataObject(BOOL bAddRef) {
    if (m_lpDataObject && bAddRef)
        m_lpDataObject->AddRef();
    return m_lpDataObject;
}

namespace {

FORMATETC FormatOf(CLIPFORMAT cf, LPFORMATETC given) {
    if (given) {
        FORMATETC f = *given;
        f.cfFormat = cf;
        return f;
    }
    return FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

} // namespace

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
    if (!m_lpDataObject)
        return FALSE;
    FORMATETC f = FormatOf(cfFormat, lpFormatEtc);
    return m_lpDataObject->QueryGetData(&f) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium,
                             LPFORMATETC lpFormatEtc) {
    if (!m_lpDataObject || !lpStgMedium)
        return FALSE;
    FORMATETC f = FormatOf(cfFormat, lpFormatEtc);
    *lpStgMedium = STGMEDIUM{};
    return m_lpDataObject->GetData(&f, lpStgMedium) == S_OK;
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
    FORMATETC f = FormatOf(cfFormat, lpFormatEtc);
    f.tymed = TYMED_HGLOBAL;
    STGMEDIUM m;
    if (!GetData(cfFormat, &m, &f))
        return nullptr;
    if (m.tymed != TYMED_HGLOBAL) {
        ReleaseStgMedium(&m);
        return nullptr;
    }
    if (!m.pUnkForRelease)
        return m.hGlobal; // the caller's own copy
    // memory its provider keeps: copied
    SIZE_T size = GlobalSize(m.hGlobal);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (copy) {
        std::memcpy(GlobalLock(copy), GlobalLock(m.hGlobal), size);
        GlobalUnlock(m.hGlobal);
        GlobalUnlock(copy);
    }
    ReleaseStgMedium(&m);
    return copy;
}

// ---- COleDropTarget

// The drop-target interface the system calls; it lives with its COleDropTarget.
struct COleDropTarget::Site final : public IDropTarget {
    explicit Site(COleDropTarget* owner) : owner(owner) {}
    COleDropTarget* owner;
    std::atomic<ULONG> refs{1};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *ppv = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = --refs;
        if (n == 0)
            delete this;
        return n;
    }
    CWnd* Window() const { return owner ? CWnd::FromHandle(owner->m_hWnd) : nullptr; }
    CPoint Client(POINTL pt) const {
        POINT p{pt.x, pt.y};
        ::ScreenToClient(owner->m_hWnd, &p);
        return CPoint(p);
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt,
                                        DWORD* effect) override {
        if (!owner || !effect)
            return E_UNEXPECTED;
        data->AddRef();
        owner->m_data.Attach(data, TRUE);
        DWORD allowed = *effect;
        owner->m_lastEffect = owner->OnDragEnter(Window(), &owner->m_data, keys, Client(pt)) &
                              (allowed | DROPEFFECT_SCROLL);
        *effect = owner->m_lastEffect;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
        if (!owner || !effect)
            return E_UNEXPECTED;
        DWORD allowed = *effect;
        owner->m_lastEffect = owner->OnDragOver(Window(), &owner->m_data, keys, Client(pt)) &
                              (allowed | DROPEFFECT_SCROLL);
        *effect = owner->m_lastEffect;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        if (!owner)
            return E_UNEXPECTED;
        owner->OnDragLeave(Window());
        owner->m_data.Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
        if (!owner || !effect)
            return E_UNEXPECTED;
        data->AddRef();
        owner->m_data.Attach(data, TRUE);
        DWORD allowed = *effect;
        DROPEFFECT last = owner->m_lastEffect & ~DROPEFFECT_SCROLL;
        CPoint at = Client(pt);
        DROPEFFECT done = owner->OnDropEx(Window(), &owner->m_data, last, allowed, at);
        if (done == static_cast<DROPEFFECT>(-1))
            done = owner->OnDrop(Window(), &owner->m_data, last, at) ? last : DROPEFFECT_NONE;
        *effect = done & allowed;
        owner->m_data.Release();
        return S_OK;
    }
};

COleDropTarget::COleDropTarget() : m_site(new Site(this)) {}

COleDropTarget::~COleDropTarget() {
    Revoke();
    m_site->owner = nullptr; // the system may still hold the interface
    m_site->Release();
}

BOOL COleDropTarget::Register(CWnd* pWnd) {
    if (!pWnd || !pWnd->m_hWnd || m_hWnd)
        return FALSE;
    if (FAILED(RegisterDragDrop(pWnd->m_hWnd, m_site)))
        return FALSE;
    m_hWnd = pWnd->m_hWnd;
    return TRUE;
}

void COleDropTarget::Revoke() {
    if (m_hWnd)
        RevokeDragDrop(m_hWnd);
    m_hWnd = nullptr;
    m_data.Release();
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}

BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) {
    return FALSE;
}

DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
    return static_cast<DROPEFFECT>(-1);
}

void COleDropTarget::OnDragLeave(CWnd*) {}
