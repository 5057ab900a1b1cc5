#pragma once
// The IUnknown part of the system interface's own COM objects: counted references, deletion at
// the last Release, and QueryInterface answering IUnknown and the interfaces listed.
#include "win32/com.h"

#include <atomic>

namespace marvane::com {

template <class Interface, const IID&... Iids> class Object : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || (IsEqualIID(riid, Iids) || ...)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    virtual ~Object() = default;

private:
    std::atomic<ULONG> m_refs{1};
};

} // namespace marvane::com
