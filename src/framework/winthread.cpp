#include "framework/CWinThread.h"

IMPLEMENT_DYNAMIC(CWinThread, CObject)

CWinThread::CWinThread()
    : m_bAutoDelete(TRUE), m_hThread(nullptr), m_nThreadID(0), m_pMainWnd(nullptr) {}

CWinThread::~CWinThread() = default;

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
