// Creation of framework threads: CWinThread::CreateThread, AfxBeginThread, AfxEndThread.
//
// The system thread starts at once (so its handle and id are known when CreateThread returns)
// and waits at a start gate before it touches its object. The framework's suspend count holds
// the gate: CREATE_SUSPENDED keeps it closed until ResumeThread brings the count to 0. An object
// destroyed while its thread still waits at the gate releases the thread, which then ends
// without running anything.
#include "framework/CWinThread.h"

#include "framework/thread_state.h"
#include "win32/errors.h"
#include "win32/sync.h"
#include "win32/user.h"

#include <condition_variable>
#include <mutex>

namespace {

// The most a suspend count may reach (the system's MAXIMUM_SUSPEND_COUNT).
constexpr DWORD kMaxSuspend = 127;

// Guards every start gate. Never destroyed: threads may still wait while the process exits.
std::mutex& GateLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::condition_variable& GateChanged() {
    static auto* changed = new std::condition_variable;
    return *changed;
}

thread_local CWinThread* t_current = nullptr;
thread_local int t_quitCode = 0;

} // namespace

// Shared by the object and its thread until the thread passes the gate or the object goes.
struct CWinThreadStart {
    CWinThread* thread = nullptr; // null once the object was destroyed before the start
    DWORD hold = 1;
    bool withQueue = false; // the thread makes its message queue before CreateThread returns
    bool queueReady = false;

    static DWORD WINAPI Entry(LPVOID param);
    static CWinThread* Begin(CWinThread* thread, int priority, UINT stackSize, DWORD flags,
                             LPSECURITY_ATTRIBUTES security);
    static void Abandon(CWinThread* thread);
};

namespace marvane::framework {

CWinThread* CurrentWinThread() {
    return t_current;
}

void AbandonThreadStart(CWinThread* thread) {
    CWinThreadStart::Abandon(thread);
}

int LastQuitCode() {
    return t_quitCode;
}

void SetLastQuitCode(int code) {
    t_quitCode = code;
}

} // namespace marvane::framework

DWORD WINAPI CWinThreadStart::Entry(LPVOID param) {
    auto* start = static_cast<CWinThreadStart*>(param);
    CWinThread* thread;
    {
        std::unique_lock<std::mutex> g(GateLock());
        if (start->withQueue) {
            g.unlock();
            MSG m;
            ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); // makes the queue
            g.lock();
            start->queueReady = true;
            GateChanged().notify_all();
        }
        GateChanged().wait(g, [&] { return start->thread == nullptr || start->hold == 0; });
        thread = start->thread;
        if (thread)
            thread->m_pStart = nullptr;
    }
    delete start;
    if (!thread)
        return 0;

    t_current = thread;
    UINT code;
    if (thread->m_pfnThreadProc)
        code = thread->m_pfnThreadProc(thread->m_pThreadParams);
    else if (!thread->InitInstance())
        code = static_cast<UINT>(thread->ExitInstance());
    else
        code = static_cast<UINT>(thread->Run());
    // The end of the thread (AfxEndThread without leaving the stack): the object may be gone
    // after Delete.
    thread->Delete();
    t_current = nullptr;
    return code;
}

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam) : CWinThread() {
    m_pfnThreadProc = pfnThreadProc;
    m_pThreadParams = pParam;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize,
                              LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    if (m_hThread) { // one thread per object
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* start = new CWinThreadStart;
    start->thread = this;
    start->withQueue = m_pfnThreadProc == nullptr;
    DWORD id = 0;
    HANDLE h = ::CreateThread(lpSecurityAttrs, nStackSize, &CWinThreadStart::Entry, start, 0, &id);
    if (!h) {
        DWORD e = GetLastError();
        delete start;
        SetLastError(e);
        return FALSE;
    }
    {
        std::unique_lock<std::mutex> g(GateLock());
        // Messages can be posted to the thread once this returns.
        GateChanged().wait(g, [&] { return !start->withQueue || start->queueReady; });
        m_hThread = h;
        m_nThreadID = id;
        m_pStart = start;
        if (!(dwCreateFlags & CREATE_SUSPENDED))
            start->hold = 0;
    }
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        GateChanged().notify_all();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD CWinThread::ResumeThread() {
    std::unique_lock<std::mutex> g(GateLock());
    if (!m_pStart) {
        g.unlock();
        return ::ResumeThread(m_hThread);
    }
    DWORD previous = m_pStart->hold;
    if (previous > 0 && --m_pStart->hold == 0) {
        g.unlock(); // the thread may delete the object from here on
        GateChanged().notify_all();
    }
    SetLastError(ERROR_SUCCESS);
    return previous;
}

DWORD CWinThread::SuspendThread() {
    std::unique_lock<std::mutex> g(GateLock());
    if (!m_pStart) {
        g.unlock();
        return ::SuspendThread(m_hThread); // a running thread cannot be held any more
    }
    if (m_pStart->hold >= kMaxSuspend) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return static_cast<DWORD>(-1);
    }
    SetLastError(ERROR_SUCCESS);
    return m_pStart->hold++;
}

int CWinThread::GetThreadPriority() {
    return ::GetThreadPriority(m_hThread);
}

BOOL CWinThread::SetThreadPriority(int nPriority) {
    return ::SetThreadPriority(m_hThread, nPriority);
}

CWinThread::operator HANDLE() const {
    return m_hThread;
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostThreadMessageA(m_nThreadID, message, wParam, lParam);
}

CWinThread* CWinThreadStart::Begin(CWinThread* thread, int priority, UINT stackSize, DWORD flags,
                                   LPSECURITY_ATTRIBUTES security) {
    if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) {
        DWORD e = GetLastError();
        delete thread; // it never ran: no end-of-thread Delete
        SetLastError(e);
        return nullptr;
    }
    if (!thread->SetThreadPriority(priority)) {
        DWORD e = GetLastError();
        delete thread; // releases the waiting thread, which ends at once
        SetLastError(e);
        return nullptr;
    }
    if (!(flags & CREATE_SUSPENDED))
        thread->ResumeThread();
    return thread;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority,
                           UINT nStackSize, DWORD dwCreateFlags,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    if (!pfnThreadProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CWinThreadStart::Begin(new CWinThread(pfnThreadProc, pParam), nPriority, nStackSize,
                                  dwCreateFlags, lpSecurityAttrs);
}

CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    if (!pThreadClass || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread)) ||
        !pThreadClass->m_pfnCreateObject) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CObject* object = pThreadClass->CreateObject();
    if (!object) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* thread = static_cast<CWinThread*>(object);
    thread->m_pThreadParams = nullptr;
    return CWinThreadStart::Begin(thread, nPriority, nStackSize, dwCreateFlags, lpSecurityAttrs);
}

void AfxEndThread(UINT nExitCode, BOOL bDelete) {
    if (CWinThread* thread = t_current; thread && bDelete)
        thread->Delete();
    t_current = nullptr;
    ::ExitThread(nExitCode);
    __builtin_unreachable();
}

void CWinThreadStart::Abandon(CWinThread* thread) {
    bool released = false;
    {
        std::lock_guard<std::mutex> g(GateLock());
        if (CWinThreadStart* start = thread->m_pStart) {
            start->thread = nullptr;
            thread->m_pStart = nullptr;
            released = true;
        }
    }
    if (released)
        GateChanged().notify_all();
}
