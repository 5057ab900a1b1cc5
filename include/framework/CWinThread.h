#pragma once
// A thread of the framework: the base of the application object and of worker threads.
#include "framework/CObject.h"
#include "win32/user.h"

class CWnd;

class MARVANE_API CWinThread : public CObject {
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
};
