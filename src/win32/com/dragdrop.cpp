// OLE initialisation, drop-target registration, the drag loop, and the data object of dropped
// files.
#include "win32/com/com_object.h"
#include "win32/com/dragdrop.h"

#include "win32/dropfiles.h"
#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/process.h"
#include "win32/user.h"

#include "../user/user_internal.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

extern "C" {
const IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IEnumFORMATETC = {0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDropSource = {0x00000121, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

namespace {

constexpr const char* kOleClass = "MarvaneOleWindow";
constexpr UINT kFileDropMsg = WM_APP + 0x3F00;

// Per thread: OleInitialize calls that succeeded, and the hidden window that owns the mouse
// during a drag and receives the thread's file drops.
struct ThreadOle {
    int count = 0;
    HWND window = nullptr;
};
thread_local ThreadOle t_ole;

struct Registration {
    IDropTarget* target;
    DWORD thread;
    HWND oleWindow;
};
std::mutex g_lock;
std::map<HWND, Registration> g_targets;

struct FileDrop {
    POINT screen;
    HGLOBAL hdrop;
};

void DeliverFileDrop(HWND hwnd, const FileDrop& drop);

LRESULT CALLBACK OleWindowProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kFileDropMsg) {
        auto* drop = reinterpret_cast<FileDrop*>(lp);
        DeliverFileDrop(reinterpret_cast<HWND>(wp), *drop);
        GlobalFree(drop->hdrop);
        delete drop;
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

HWND ThreadWindow() {
    if (t_ole.window && IsWindow(t_ole.window))
        return t_ole.window;
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = OleWindowProc;
        wc.lpszClassName = kOleClass;
        RegisterClassA(&wc);
    });
    t_ole.window =
        CreateWindowExA(0, kOleClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    return t_ole.window;
}

// The registered target of hwnd or its nearest ancestor, referenced, with its window; only a
// target registered on the calling thread when sameThread.
IDropTarget* FindTarget(HWND hwnd, bool sameThread, HWND* where, Registration* reg = nullptr) {
    DWORD me = GetCurrentThreadId();
    for (HWND h = hwnd; h; h = GetParent(h)) {
        std::lock_guard<std::mutex> l(g_lock);
        auto it = g_targets.find(h);
        if (it == g_targets.end())
            continue;
        if (sameThread && it->second.thread != me)
            return nullptr;
        it->second.target->AddRef();
        if (where)
            *where = h;
        if (reg)
            *reg = it->second;
        return it->second.target;
    }
    return nullptr;
}

DWORD ModifierKeys() {
    DWORD k = static_cast<DWORD>(marvane::user::ThreadMouseKeys());
    if (GetKeyState(VK_MENU) < 0)
        k |= MK_ALT;
    return k;
}

// ---- The data object of a file drop: CF_HDROP in global memory, copied for each GetData.

class FormatEnum final : public marvane::com::Object<IEnumFORMATETC, IID_IEnumFORMATETC> {
public:
    explicit FormatEnum(FORMATETC f, ULONG pos = 0) : m_format(f), m_pos(pos) {}
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, FORMATETC* rgelt, ULONG* fetched) override {
        if (!rgelt || (celt != 1 && !fetched))
            return E_INVALIDARG;
        ULONG n = 0;
        if (celt > 0 && m_pos == 0) {
            rgelt[0] = m_format;
            m_pos = n = 1;
        }
        if (fetched)
            *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
        ULONG left = 1 - m_pos;
        m_pos += celt < left ? celt : left;
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        m_pos = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** ppenum) override {
        if (!ppenum)
            return E_INVALIDARG;
        *ppenum = new FormatEnum(m_format, m_pos);
        return S_OK;
    }

private:
    ~FormatEnum() = default;
    FORMATETC m_format;
    ULONG m_pos;
};

class FileDropData final : public marvane::com::Object<IDataObject, IID_IDataObject> {
public:
    explicit FileDropData(HGLOBAL hdrop) : m_hdrop(hdrop) {}
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* medium) override {
        if (!f || !medium)
            return E_INVALIDARG;
        HRESULT hr = QueryGetData(f);
        if (hr != S_OK)
            return hr;
        SIZE_T size = GlobalSize(m_hdrop);
        HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
        if (!copy)
            return E_OUTOFMEMORY;
        std::memcpy(GlobalLock(copy), GlobalLock(m_hdrop), size);
        GlobalUnlock(m_hdrop);
        GlobalUnlock(copy);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
        if (!f)
            return E_INVALIDARG;
        if (f->cfFormat != CF_HDROP)
            return DV_E_FORMATETC;
        if (!(f->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        if (f->dwAspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        if (f->lindex != -1)
            return DV_E_LINDEX;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out)
            out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dir, IEnumFORMATETC** out) override {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (dir != DATADIR_GET)
            return E_NOTIMPL;
        *out = new FormatEnum(FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    ~FileDropData() = default;
    HGLOBAL m_hdrop; // not owned
};

void DeliverFileDrop(HWND hwnd, const FileDrop& drop) {
    HWND where = nullptr;
    IDropTarget* target = FindTarget(hwnd, true, &where);
    if (!target || where != hwnd) {
        if (target)
            target->Release();
        return;
    }
    auto* data = new FileDropData(drop.hdrop);
    constexpr DWORD offered = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    POINTL pt{drop.screen.x, drop.screen.y};
    DWORD keys = ModifierKeys();
    DWORD effect = offered;
    if (SUCCEEDED(target->DragEnter(data, keys | MK_LBUTTON, pt, &effect))) {
        if (effect & offered) {
            effect = offered;
            target->Drop(data, keys & ~(DWORD)MK_LBUTTON, pt, &effect);
        } else {
            target->DragLeave();
        }
    }
    data->Release();
    target->Release();
}

// ---- The drag loop.

struct Drag {
    IDataObject* data;
    IDropSource* source;
    DWORD ok;
    DWORD keys = 0;
    POINT pt{};
    HWND over = nullptr; // the registered window under the pointer
    IDropTarget* target = nullptr;
    DWORD effect = DROPEFFECT_NONE;
    bool placed = false;

    void Feedback() {
        if (source->GiveFeedback(effect) == DRAGDROP_S_USEDEFAULTCURSORS)
            SetCursor(LoadCursorA(nullptr, effect == DROPEFFECT_NONE ? IDC_NO : IDC_ARROW));
    }
    void Leave() {
        if (target) {
            target->DragLeave();
            target->Release();
            target = nullptr;
            effect = DROPEFFECT_NONE;
            Feedback();
        }
        over = nullptr;
    }
    // Follows the pointer at p with the keys k: enters, leaves or moves over targets.
    void Track(POINT p, DWORD k) {
        bool moved = !placed || p.x != pt.x || p.y != pt.y || k != keys;
        placed = true;
        pt = p;
        keys = k;
        HWND where = nullptr;
        IDropTarget* now = FindTarget(WindowFromPoint(p), true, &where);
        POINTL pl{p.x, p.y};
        if (where != over || now != target) {
            Leave();
            over = where;
            if (now) {
                DWORD e = ok;
                if (SUCCEEDED(now->DragEnter(data, keys, pl, &e))) {
                    target = now;
                    now = nullptr;
                    effect = e & ok;
                } else {
                    effect = DROPEFFECT_NONE;
                }
                Feedback();
            }
        } else if (target && moved) {
            DWORD e = ok;
            effect = SUCCEEDED(target->DragOver(keys, pl, &e)) ? e & ok : DROPEFFECT_NONE;
            Feedback();
        }
        if (now)
            now->Release();
    }
};

bool IsMouse(UINT m) {
    return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST;
}

bool IsKey(UINT m) {
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

} // namespace

namespace marvane::ole {

HWND DropTargetWindow(HWND hwnd) {
    std::lock_guard<std::mutex> l(g_lock);
    for (HWND h = hwnd; h; h = GetParent(h))
        if (g_targets.count(h))
            return h;
    return nullptr;
}

bool PostFileDrop(HWND hwnd, POINT screen, HGLOBAL hdrop) {
    HWND ole = nullptr;
    {
        std::lock_guard<std::mutex> l(g_lock);
        auto it = g_targets.find(hwnd);
        if (it != g_targets.end())
            ole = it->second.oleWindow;
    }
    auto* drop = new FileDrop{screen, hdrop};
    if (!ole || !PostMessageA(ole, kFileDropMsg, reinterpret_cast<WPARAM>(hwnd),
                              reinterpret_cast<LPARAM>(drop))) {
        GlobalFree(hdrop);
        delete drop;
        return false;
    }
    return true;
}

} // namespace marvane::ole

extern "C" {

MARVANE_API HRESULT WINAPI OleInitialize(LPVOID pvReserved) {
    HRESULT hr = CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr))
        ++t_ole.count;
    return hr;
}

MARVANE_API void WINAPI OleUninitialize(void) {
    if (t_ole.count > 0 && --t_ole.count == 0 && t_ole.window) {
        DestroyWindow(t_ole.window);
        t_ole.window = nullptr;
    }
    CoUninitialize();
}

MARVANE_API HRESULT WINAPI RegisterDragDrop(HWND hwnd, LPDROPTARGET pDropTarget) {
    if (t_ole.count == 0)
        return E_OUTOFMEMORY;
    if (!pDropTarget)
        return E_INVALIDARG;
    if (!IsWindow(hwnd))
        return DRAGDROP_E_INVALIDHWND;
    HWND ole = ThreadWindow();
    if (!ole)
        return E_OUTOFMEMORY;
    std::lock_guard<std::mutex> l(g_lock);
    if (g_targets.count(hwnd))
        return DRAGDROP_E_ALREADYREGISTERED;
    pDropTarget->AddRef();
    g_targets[hwnd] = Registration{pDropTarget, GetCurrentThreadId(), ole};
    return S_OK;
}

MARVANE_API HRESULT WINAPI RevokeDragDrop(HWND hwnd) {
    IDropTarget* target;
    {
        std::lock_guard<std::mutex> l(g_lock);
        auto it = g_targets.find(hwnd);
        if (it == g_targets.end())
            return DRAGDROP_E_NOTREGISTERED;
        target = it->second.target;
        g_targets.erase(it);
    }
    target->Release();
    return S_OK;
}

MARVANE_API HRESULT WINAPI DoDragDrop(LPDATAOBJECT pDataObj, LPDROPSOURCE pDropSource,
                                      DWORD dwOKEffects, LPDWORD pdwEffect) {
    if (!pDataObj || !pDropSource || !pdwEffect)
        return E_INVALIDARG;
    HWND wnd = ThreadWindow();
    if (!wnd)
        return E_OUTOFMEMORY;
    pDataObj->AddRef();
    pDropSource->AddRef();
    Drag d{pDataObj, pDropSource, dwOKEffects};
    SetCapture(wnd);
    POINT start;
    GetCursorPos(&start);
    d.Track(start, ModifierKeys());
    HRESULT hr = pDropSource->QueryContinueDrag(FALSE, d.keys);
    while (hr == S_OK) {
        if (GetCapture() != wnd) { // another window took the mouse
            hr = DRAGDROP_S_CANCEL;
            break;
        }
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            hr = DRAGDROP_S_CANCEL;
            break;
        }
        bool mouse = IsMouse(m.message);
        if (!mouse && !IsKey(m.message)) {
            DispatchMessageA(&m);
            continue;
        }
        bool escape =
            (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && m.wParam == VK_ESCAPE;
        DWORD keys = ModifierKeys();
        POINT p = d.pt;
        if (mouse) {
            keys =
                (keys & MK_ALT) |
                (LOWORD(m.wParam) & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL));
            p = m.pt;
        }
        bool changed = keys != d.keys;
        if (changed || escape) {
            hr = pDropSource->QueryContinueDrag(escape, keys);
            if (hr != S_OK) {
                d.keys = keys;
                break;
            }
        }
        d.Track(p, keys);
    }
    if (hr == DRAGDROP_S_DROP && d.target && d.effect != DROPEFFECT_NONE) {
        DWORD e = dwOKEffects;
        POINTL pl{d.pt.x, d.pt.y};
        *pdwEffect =
            SUCCEEDED(d.target->Drop(pDataObj, d.keys, pl, &e)) ? e & dwOKEffects : DROPEFFECT_NONE;
        d.target->Release();
        d.target = nullptr;
    } else {
        d.Leave();
        if (hr == DRAGDROP_S_DROP)
            hr = DRAGDROP_S_CANCEL; // nothing under the pointer takes it
    }
    if (GetCapture() == wnd)
        ReleaseCapture();
    pDropSource->Release();
    pDataObj->Release();
    return hr;
}

} // extern "C"
