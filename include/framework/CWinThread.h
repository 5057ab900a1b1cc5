#pragma once
// A thread of the framework: the base of the application object and of worker threads.
#include "framework/CCmdTarget.h"
#include "framework/CObject.h"
#include "win32/menu.h"
#include "win32/user.h"

class CWnd;
struct CWinThreadStart;

// ---- Thread creation: types -----------------------------------------------------------------
// The function of a worker thread; its result is the thread's exit code.
typedef UINT (*AFX_THREADPROC)(LPVOID pParam);

class MARVANE_API CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    ~CWinThread() override;

    virtual BOOL InitInstance();
    // The thread's exit code.
    virtual int ExitInstance();
    // The thread's work; the default runs ExitInstance and returns its code.
    virtual int Run();
    // Idle-time work; TRUE asks for more idle calls.
    virtual BOOL OnIdle(LONG lCount);
    // Deletes the object when m_bAutoDelete is set.
    virtual void Delete();

    // Message pump. PreTranslateMessage offers a message to the windows from its target up to
    // the target's top-level window; PumpMessage gets and dispatches one message (FALSE at
    // WM_QUIT); RunMessageLoop pumps with idle processing until WM_QUIT and returns its code.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL PumpMessage();
    virtual BOOL IsIdleMessage(MSG* pMsg);
    int RunMessageLoop();

    BOOL m_bAutoDelete;
    HANDLE m_hThread;
    DWORD m_nThreadID;
    CWnd* m_pMainWnd;
    // Accelerators that PreTranslateMessage applies for the main window (null: none).
    HACCEL m_hAccelTable = nullptr;

    // ---- Thread creation ----------------------------------------------------------------------
    // A worker thread object: the thread runs pfnThreadProc(pParam) instead of InitInstance/Run.
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);

    // Starts the thread. Without a worker function it runs InitInstance, then Run when that
    // succeeds or ExitInstance when it fails; at its end Delete runs (AfxEndThread). Such a
    // thread has its message queue when CreateThread returns. With CREATE_SUSPENDED the thread
    // waits until ResumeThread brings its count to 0. FALSE when the system refuses a thread;
    // the object is then left as it was.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0,
                      LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
    // The previous suspend count, or (DWORD)-1 on failure. A thread that has started cannot be
    // suspended any more (the system call's rule).
    DWORD ResumeThread();
    DWORD SuspendThread();
    int GetThreadPriority();
    BOOL SetThreadPriority(int nPriority);
    operator HANDLE() const;
    // Posts a message to the thread's queue (PostThreadMessageA with m_nThreadID).
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

    LPVOID m_pThreadParams = nullptr;
    AFX_THREADPROC m_pfnThreadProc = nullptr;

private:
    friend struct CWinThreadStart;
    // The start gate of a created thread until the thread passes it (null before and after).
    CWinThreadStart* m_pStart = nullptr;
    // ---- end of thread creation ---------------------------------------------------------------
};

// ---- Thread creation: functions -------------------------------------------------------------
// Starts a worker thread running pfnThreadProc(pParam); the framework's thread object deletes
// itself when the thread ends (unless m_bAutoDelete is cleared while it is suspended). Null when
// pfnThreadProc is null or no thread can be started.
MARVANE_API CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                                       int nPriority = 0 /* THREAD_PRIORITY_NORMAL */,
                                       UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                                       LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// Creates an object of pThreadClass (dynamically creatable, derived from CWinThread) and starts
// it. Null when the class does not qualify or no thread can be started.
MARVANE_API CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass,
                                       int nPriority = 0 /* THREAD_PRIORITY_NORMAL */,
                                       UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                                       LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// Ends the calling framework thread with nExitCode, deleting its object (Delete) when bDelete
// is TRUE. Does not return.
[[noreturn]] MARVANE_API void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);
