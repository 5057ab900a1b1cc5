// The stream on global memory.
#include "win32/com/com_object.h"
#include "win32/ole.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

extern "C" {
const IID IID_ISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
const IID IID_IStream = {
    0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

namespace {

// The block shared by a stream and its clones.
struct Shared {
    ~Shared() {
        if (deleteOnRelease)
            GlobalFree(block);
    }
    std::mutex lock;
    HGLOBAL block = nullptr;
    uint64_t size = 0; // the stream's size; the block may be larger
    bool deleteOnRelease = false;
};

class HGlobalStream final
    : public marvane::com::Object<IStream, IID_ISequentialStream, IID_IStream> {
public:
    explicit HGlobalStream(std::shared_ptr<Shared> s) : m_shared(std::move(s)) {}

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> g(m_shared->lock);
        uint64_t size = m_shared->size;
        ULONG n = m_pos >= size ? 0 : static_cast<ULONG>(std::min<uint64_t>(cb, size - m_pos));
        if (n) {
            auto* base = static_cast<const char*>(GlobalLock(m_shared->block));
            std::memcpy(pv, base + m_pos, n);
            GlobalUnlock(m_shared->block);
        }
        m_pos += n;
        if (pcbRead)
            *pcbRead = n;
        return n == cb ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten)
            *pcbWritten = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> g(m_shared->lock);
        uint64_t end = m_pos + cb;
        if (end > m_shared->size && !Resize(end, true))
            return STG_E_MEDIUMFULL;
        if (cb) {
            auto* base = static_cast<char*>(GlobalLock(m_shared->block));
            std::memcpy(base + m_pos, pv, cb);
            GlobalUnlock(m_shared->block);
        }
        m_pos = end;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER* newPos) override {
        std::lock_guard<std::mutex> g(m_shared->lock);
        int64_t base = origin == STREAM_SEEK_SET   ? 0
                       : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(m_pos)
                       : origin == STREAM_SEEK_END ? static_cast<int64_t>(m_shared->size)
                                                   : -1;
        if (base < 0)
            return STG_E_INVALIDFUNCTION;
        int64_t to = base + move.QuadPart;
        if (to < 0)
            return STG_E_INVALIDFUNCTION;
        m_pos = static_cast<uint64_t>(to);
        if (newPos)
            newPos->QuadPart = m_pos;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        std::lock_guard<std::mutex> g(m_shared->lock);
        if (size.QuadPart > 0xFFFFFFFFull)
            return STG_E_MEDIUMFULL;
        return Resize(size.QuadPart, false) ? S_OK : STG_E_MEDIUMFULL;
    }

    HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                     ULARGE_INTEGER* pcbWritten) override {
        if (!to)
            return STG_E_INVALIDPOINTER;
        uint64_t left = cb.QuadPart, read = 0, written = 0;
        char buf[65536];
        HRESULT hr = S_OK;
        while (left) {
            ULONG got = 0, put = 0;
            Read(buf, static_cast<ULONG>(std::min<uint64_t>(left, sizeof buf)), &got);
            if (!got)
                break;
            read += got;
            hr = to->Write(buf, got, &put);
            written += put;
            if (FAILED(hr))
                break;
            left -= got;
        }
        if (pcbRead)
            pcbRead->QuadPart = read;
        if (pcbWritten)
            pcbWritten->QuadPart = written;
        return FAILED(hr) ? hr : S_OK;
    }

    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD) override {
        if (!st)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> g(m_shared->lock);
        std::memset(st, 0, sizeof *st);
        st->type = STGTY_STREAM;
        st->cbSize.QuadPart = m_shared->size;
        st->grfMode = STGM_READWRITE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
        if (!out)
            return STG_E_INVALIDPOINTER;
        auto* c = new HGlobalStream(m_shared);
        std::lock_guard<std::mutex> g(m_shared->lock);
        c->m_pos = m_pos;
        *out = c;
        return S_OK;
    }

    HGLOBAL Block() const { return m_shared->block; }

private:
    ~HGlobalStream() = default;

    // Sets the stream's size; the block grows geometrically when writes extend it, so many
    // small writes stay linear. New bytes read as zero.
    bool Resize(uint64_t size, bool geometric) {
        if (size > 0xFFFFFFFFull)
            return false;
        uint64_t cap = GlobalSize(m_shared->block);
        if (size > cap) {
            uint64_t want =
                geometric ? std::max<uint64_t>(size, std::min<uint64_t>(cap * 2, 0xFFFFFFFFull))
                          : size;
            HGLOBAL h = GlobalReAlloc(m_shared->block, static_cast<SIZE_T>(want), GMEM_MOVEABLE);
            if (!h && want != size)
                h = GlobalReAlloc(m_shared->block, static_cast<SIZE_T>(size), GMEM_MOVEABLE);
            if (!h)
                return false;
            m_shared->block = h;
        }
        if (size > m_shared->size) {
            auto* base = static_cast<char*>(GlobalLock(m_shared->block));
            std::memset(base + m_shared->size, 0, size - m_shared->size);
            GlobalUnlock(m_shared->block);
        }
        m_shared->size = size;
        return true;
    }

    std::shared_ptr<Shared> m_shared;
    uint64_t m_pos = 0;
};

} // namespace

extern "C" {

MARVANE_API HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease,
                                                 LPSTREAM* ppstm) {
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    auto s = std::make_shared<Shared>();
    if (hGlobal) {
        if (GlobalFlags(hGlobal) == GMEM_INVALID_HANDLE)
            return E_INVALIDARG;
        s->block = hGlobal;
        s->size = GlobalSize(hGlobal);
    } else {
        s->block = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!s->block)
            return E_OUTOFMEMORY;
    }
    s->deleteOnRelease = fDeleteOnRelease != FALSE;
    *ppstm = new HGlobalStream(std::move(s));
    return S_OK;
}

MARVANE_API HRESULT WINAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
    if (!pstm || !phglobal)
        return E_INVALIDARG;
    auto* s = dynamic_cast<HGlobalStream*>(pstm);
    if (!s)
        return E_INVALIDARG;
    *phglobal = s->Block();
    return S_OK;
}

} // extern "C"
