// Overlapped results: the record's status, requests on worker threads, and cancellation.
#include "win32/kernel/overlapped.h"

#include "win32/errors.h"
#include "win32/kernel/sync_objects.h"
#include "win32/sync.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace marvane::kernel {
namespace {

// Status values kept in OVERLAPPED::Internal; other errors are kept as 0xE0000000 | code.
constexpr ULONG_PTR kPending = 0x103;
struct StatusCode {
    DWORD error;
    ULONG_PTR status;
};
constexpr StatusCode kStatusCodes[] = {
    {ERROR_SUCCESS, 0},
    {ERROR_NOTIFY_ENUM_DIR, 0x10C},
    {ERROR_MORE_DATA, 0x80000005},
    {ERROR_HANDLE_EOF, 0xC0000011},
    {ERROR_OPERATION_ABORTED, 0xC0000120},
    {ERROR_BROKEN_PIPE, 0xC000014B},
};
constexpr ULONG_PTR kOtherError = 0xE0000000;

ULONG_PTR StatusOf(DWORD error) {
    for (const auto& c : kStatusCodes)
        if (c.error == error)
            return c.status;
    return kOtherError | error;
}

DWORD ErrorOf(ULONG_PTR status) {
    for (const auto& c : kStatusCodes)
        if (c.status == status)
            return c.error;
    return static_cast<DWORD>(status & ~kOtherError);
}

// Results that still give the byte count and a TRUE GetOverlappedResult.
bool Succeeded(DWORD error) {
    return error == ERROR_SUCCESS || error == ERROR_NOTIFY_ENUM_DIR;
}

HANDLE EventOf(const OVERLAPPED* ov) {
    // The low bit of hEvent only tells a completion port to stay out.
    return reinterpret_cast<HANDLE>(reinterpret_cast<ULONG_PTR>(ov->hEvent) & ~ULONG_PTR{1});
}

// The records' status words are written under this lock; waiters without an event wait on it.
std::mutex g_statusLock;
std::condition_variable g_statusChanged;

std::mutex g_requestsLock;
std::list<std::shared_ptr<IoRequest>>& Requests() {
    static auto* list = new std::list<std::shared_ptr<IoRequest>>;
    return *list;
}

ULONG_PTR ReadStatus(const OVERLAPPED* ov) {
    std::lock_guard<std::mutex> g(g_statusLock);
    return ov->Internal;
}

} // namespace

IoRequest::IoRequest(std::shared_ptr<KernelObject> target)
    : target(std::move(target)), thread(CurrentThreadId()) {
    m_cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

IoRequest::~IoRequest() {
    if (m_cancelFd >= 0)
        close(m_cancelFd);
}

void CancelRequest(IoRequest& r) {
    if (r.m_cancelled.exchange(true))
        return;
    uint64_t one = 1;
    (void)!write(r.m_cancelFd, &one, sizeof one);
}

void BeginOverlapped(OVERLAPPED* ov) {
    {
        std::lock_guard<std::mutex> g(g_statusLock);
        ov->Internal = kPending;
        ov->InternalHigh = 0;
    }
    if (HANDLE e = EventOf(ov)) {
        DWORD saved = GetLastError();
        ResetEvent(e);
        SetLastError(saved);
    }
}

void CompleteOverlapped(OVERLAPPED* ov, const IoResult& result) {
    HANDLE e = EventOf(ov);
    {
        std::lock_guard<std::mutex> g(g_statusLock);
        ov->InternalHigh = result.bytes;
        ov->Internal = StatusOf(result.error);
    }
    // The record may be gone once the caller sees it complete: only the copied event is used.
    if (e) {
        DWORD saved = GetLastError();
        SetEvent(e);
        SetLastError(saved);
    }
    g_statusChanged.notify_all();
}

DWORD OverlappedError(const OVERLAPPED* ov) {
    return ErrorOf(ReadStatus(ov));
}

BOOL FinishNow(OVERLAPPED* ov, const IoResult& result, DWORD* bytes) {
    if (bytes)
        *bytes = result.bytes;
    if (ov) {
        BeginOverlapped(ov);
        CompleteOverlapped(ov, result);
    }
    SetLastError(result.error);
    return Succeeded(result.error) ? TRUE : FALSE;
}

BOOL StartPending(std::shared_ptr<KernelObject> target, OVERLAPPED* ov,
                  std::function<IoResult(IoRequest&)> work, std::function<void()> onCancel) {
    auto r = std::make_shared<IoRequest>(std::move(target));
    r->ov = ov;
    r->onCancel = std::move(onCancel);
    BeginOverlapped(ov);
    {
        std::lock_guard<std::mutex> g(g_requestsLock);
        Requests().push_back(r);
    }
    std::thread([r, work = std::move(work)] {
        IoResult result = work(*r);
        {
            std::lock_guard<std::mutex> g(g_requestsLock);
            Requests().remove(r);
        }
        CompleteOverlapped(r->ov, result);
    }).detach();
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

namespace {

// Cancels the requests that match; the number cancelled.
template <class Match> int CancelMatching(Match match) {
    std::vector<std::shared_ptr<IoRequest>> hit;
    {
        std::lock_guard<std::mutex> g(g_requestsLock);
        for (auto& r : Requests())
            if (!r->Cancelled() && match(*r))
                hit.push_back(r);
    }
    for (auto& r : hit) {
        CancelRequest(*r);
        if (r->onCancel) {
            // Work that does not watch CancelFd may miss one wake-up: it is woken until it ends.
            std::thread([r] {
                for (;;) {
                    {
                        std::lock_guard<std::mutex> g(g_requestsLock);
                        auto& list = Requests();
                        if (std::find(list.begin(), list.end(), r) == list.end())
                            return;
                    }
                    r->onCancel();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }).detach();
        }
    }
    return static_cast<int>(hit.size());
}

} // namespace

namespace {
std::atomic<void (*)(const KernelObject*)> g_closeListeners[4];
}

void AddCloseListener(void (*listener)(const KernelObject*)) {
    for (auto& slot : g_closeListeners) {
        void (*empty)(const KernelObject*) = nullptr;
        if (slot.compare_exchange_strong(empty, listener) || empty == listener)
            return;
    }
}

void CancelRequestsOf(const KernelObject* object) {
    CancelMatching([object](const IoRequest& r) { return r.target.get() == object; });
    for (auto& slot : g_closeListeners)
        if (auto listener = slot.load())
            listener(object);
}

} // namespace marvane::kernel

using namespace marvane::kernel;

extern "C" {

BOOL WINAPI GetOverlappedResultEx(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                                  LPDWORD lpNumberOfBytesTransferred, DWORD dwMilliseconds, BOOL) {
    if (!lpOverlapped || !lpNumberOfBytesTransferred) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    (void)hFile;
    if (ReadStatus(lpOverlapped) == kPending) {
        if (dwMilliseconds == 0) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        HANDLE e = EventOf(lpOverlapped);
        if (e) {
            // The record's event tells the end; a caller that reset it early is still served.
            while (ReadStatus(lpOverlapped) == kPending) {
                DWORD w = WaitForSingleObject(e, dwMilliseconds);
                if (w == WAIT_TIMEOUT) {
                    if (ReadStatus(lpOverlapped) != kPending)
                        break;
                    SetLastError(WAIT_TIMEOUT);
                    return FALSE;
                }
                if (w != WAIT_OBJECT_0)
                    return FALSE;
                if (ReadStatus(lpOverlapped) == kPending)
                    ResetEvent(e);
            }
        } else {
            std::unique_lock<std::mutex> g(g_statusLock);
            auto done = [&] { return lpOverlapped->Internal != kPending; };
            if (dwMilliseconds == INFINITE)
                g_statusChanged.wait(g, done);
            else if (!g_statusChanged.wait_for(g, std::chrono::milliseconds(dwMilliseconds),
                                               done)) {
                SetLastError(WAIT_TIMEOUT);
                return FALSE;
            }
        }
    }
    ULONG_PTR status;
    {
        std::lock_guard<std::mutex> g(g_statusLock);
        status = lpOverlapped->Internal;
        *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
    }
    DWORD error = ErrorOf(status);
    SetLastError(error);
    return (error == ERROR_SUCCESS || error == ERROR_NOTIFY_ENUM_DIR) ? TRUE : FALSE;
}

BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                                LPDWORD lpNumberOfBytesTransferred, BOOL bWait) {
    return GetOverlappedResultEx(hFile, lpOverlapped, lpNumberOfBytesTransferred,
                                 bWait ? INFINITE : 0, FALSE);
}

BOOL WINAPI CancelIo(HANDLE hFile) {
    auto object = LookupHandle(hFile);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const DWORD me = CurrentThreadId();
    CancelMatching([&](const IoRequest& r) { return r.target == object && r.thread == me; });
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI CancelIoEx(HANDLE hFile, LPOVERLAPPED lpOverlapped) {
    auto object = LookupHandle(hFile);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int n = CancelMatching([&](const IoRequest& r) {
        return r.target == object && (!lpOverlapped || r.ov == lpOverlapped);
    });
    if (n == 0) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
