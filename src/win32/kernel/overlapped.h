#pragma once
// Overlapped requests: the status kept in an OVERLAPPED record, requests that complete on a
// worker thread, and their cancellation.
#include "win32/files.h"
#include "win32/kernel/handles.h"

#include <atomic>
#include <functional>
#include <memory>

namespace marvane::kernel {

// What a request ends with: a Win32 error code (ERROR_SUCCESS, ERROR_MORE_DATA and
// ERROR_NOTIFY_ENUM_DIR count as success for the byte count) and the bytes moved.
struct IoResult {
    DWORD error = ERROR_SUCCESS;
    DWORD bytes = 0;
};

// A request that runs on a worker thread until it completes or is cancelled.
class IoRequest {
public:
    explicit IoRequest(std::shared_ptr<KernelObject> target);
    ~IoRequest();
    IoRequest(const IoRequest&) = delete;
    IoRequest& operator=(const IoRequest&) = delete;

    // Readable (for poll) once the request is cancelled.
    int CancelFd() const { return m_cancelFd; }
    bool Cancelled() const { return m_cancelled; }
    // Called (once and again until the request ends) when it is cancelled, for work that does
    // not wait on CancelFd.
    std::function<void()> onCancel;

    const std::shared_ptr<KernelObject> target;
    const DWORD thread;
    OVERLAPPED* ov = nullptr;

private:
    friend void CancelRequest(IoRequest&);
    int m_cancelFd = -1;
    std::atomic<bool> m_cancelled{false};
};

// Marks the record pending and resets its event.
void BeginOverlapped(OVERLAPPED* ov);
// Stores the result in the record and signals its event.
void CompleteOverlapped(OVERLAPPED* ov, const IoResult& result);

// Completes an operation that finished at once: the record (when given) takes the result; the
// return value and last error are those of a ReadFile that ended so.
BOOL FinishNow(OVERLAPPED* ov, const IoResult& result, DWORD* bytes);

// Runs work on a worker thread for the record and returns FALSE with ERROR_IO_PENDING. The
// request is cancelled by CancelIo/CancelIoEx on a handle of target and when target's last handle
// closes.
BOOL StartPending(std::shared_ptr<KernelObject> target, OVERLAPPED* ov,
                  std::function<IoResult(IoRequest&)> work,
                  std::function<void()> onCancel = nullptr);

// Cancels every pending request on the object (its last handle closed) and tells the close
// listeners.
void CancelRequestsOf(const KernelObject* object);

// Registers a function called whenever an object's last handle closes.
void AddCloseListener(void (*listener)(const KernelObject*));

// The Win32 error of a completed record.
DWORD OverlappedError(const OVERLAPPED* ov);

} // namespace marvane::kernel
