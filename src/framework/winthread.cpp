#include "framework/CWinThread.h"

#include "framework/thread_state.h"
#include "win32/kernel.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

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
    // The code of the WM_QUIT that ended this thread's message loop, 0 without one.
    return marvane::framework::LastQuitCode();
}

int CWinThread::Run() {
    // The message loop until WM_QUIT, then the thread's exit.
    marvane::framework::SetLastQuitCode(RunMessageLoop());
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
