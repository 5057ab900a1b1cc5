// The message pump of framework threads.
#include "framework/CWinThread.h"
#include "framework/CWnd.h"

namespace {
thread_local int t_quitCode = 0;
} // namespace

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
    // From the window of the message up to its top-level window, then the accelerators.
    if (CWnd::WalkPreTranslateTree(nullptr, pMsg))
        return TRUE;
    return m_hAccelTable && m_pMainWnd && m_pMainWnd->m_hWnd &&
           ::TranslateAcceleratorA(m_pMainWnd->m_hWnd, m_hAccelTable, pMsg);
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg) {
    // Moves and the paint/timer kinds do not restart idle processing.
    return pMsg->message != WM_MOUSEMOVE && pMsg->message != WM_NCMOUSEMOVE &&
           pMsg->message != WM_PAINT && pMsg->message != WM_TIMER;
}

BOOL CWinThread::PumpMessage() {
    MSG m;
    if (!::GetMessageA(&m, nullptr, 0, 0)) {
        t_quitCode = (int)m.wParam;
        return FALSE;
    }
    if (!PreTranslateMessage(&m)) {
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
    }
    return TRUE;
}

int CWinThread::RunMessageLoop() {
    LONG idleCount = 0;
    bool idle = true;
    MSG m;
    for (;;) {
        while (idle && !::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++)) {
                CWnd::DeleteTempMap();
                CDC::DeleteTempMap();
                CGdiObject::DeleteTempMap();
                idle = false;
            }
        }
        do {
            if (!PumpMessage())
                return t_quitCode;
            if (IsIdleMessage(&m)) {
                idle = true;
                idleCount = 0;
            }
        } while (::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    }
}
