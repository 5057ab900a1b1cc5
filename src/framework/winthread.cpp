#include "framework/CWinThread.h"

#include "framework/thread_state.h"
#include "win32/kernel.h"

IMPLEMENT_DYNAMIC(CWinThread, CObject)

CWinThread::CWinThread()
    : m_bAutoDelete(TRUE), m_hThread(nullptr), m_nThreadID(0), m_pMainWnd(nullptr) {}

CWinThread::~CWinThread() {
    // Thread creation: a thread still waiting to start is released; the handle is closed.
    marvane::framework::AbandonThreadStart(this);
    if (m_hThread)
        CloseHandle(m_hThread);
}

BOOL CWinThread::InitInstance() {
    return FALSE;
}

int CWinThread::ExitInstance() {
    return 0;
}

int CWinThread::Run() {
    return ExitInstance();
}

BOOL CWinThread::OnIdle(LONG lCount) {
    (void)lCount;
    return FALSE;
}

void CWinThread::Delete() {
    if (m_bAutoDelete)
        delete this;
}
