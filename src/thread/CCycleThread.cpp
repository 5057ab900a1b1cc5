#include "CCycleThread.h"

#include "win32/debug.h"
#include "win32/sync.h"

// CCycleThread::m_hAnotherDead is defined with the library's other load-time state.

IMPLEMENT_DYNCREATE(CCycleThread, CWinThread)

CCycleThread::CCycleThread()
    : m_hEventKill(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_hEventDead(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_dwSpare(0), m_bSpare(false) {
    m_bAutoDelete = FALSE;
}

CCycleThread::~CCycleThread() {
    if (m_hEventKill)
        CloseHandle(m_hEventKill);
    if (m_hEventDead)
        CloseHandle(m_hEventDead);
}

bool CCycleThread::DemarreThread(int nPriority) {
    // A null object (a creation that failed) is refused; volatile keeps the check.
    CCycleThread* volatile self = this;
    if (!self)
        return false;
    // A thread already started keeps running on this object: refused, nothing deleted.
    if (m_hThread)
        return false;
    if (!CreateThread(CREATE_SUSPENDED, 0, nullptr)) {
        delete this;
        return false;
    }
    SetThreadPriority(nPriority);
    ResumeThread();
    return true;
}

void CCycleThread::KillThread() {
    SetEvent(m_hEventKill);
    SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    WaitForSingleObject(m_hEventDead, INFINITE);
    WaitForSingleObject(m_hThread, INFINITE);
    delete this;
}

BOOL CCycleThread::InitInstance() {
    while (WaitForSingleObject(m_hEventKill, 0) == WAIT_TIMEOUT)
        Cycle();
    OutputDebugStringA("\nCCycleThread::InitInstance()");
    return 0;
}

int CCycleThread::ExitInstance() {
    return CWinThread::ExitInstance();
}

void CCycleThread::Delete() {
    CWinThread::Delete();
    SetEvent(m_hEventDead);
    SetEvent(m_hAnotherDead);
}

void CCycleThread::Cycle() {}
