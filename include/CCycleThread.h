#pragma once
// A framework thread that calls Cycle() back to back from its InitInstance until KillThread.
#include "framework/CWinThread.h"

class MARVANE_API CCycleThread : public CWinThread {
    DECLARE_DYNCREATE(CCycleThread)
public:
    CCycleThread();
    // Closes the kill and dead events.
    ~CCycleThread() override;

    // Starts the thread at nPriority. On failure the object deletes itself and false is
    // returned: the caller must not use it afterwards.
    // A second call while the thread runs gives false and leaves the object running.
    bool DemarreThread(int nPriority);
    // Asks the thread to leave its loop, waits until it has ended and deletes the object. Must
    // not be called from the cycling thread.
    void KillThread();

    // The cycling loop; returns 0, so the thread ends after ExitInstance.
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The work of one cycle, on the thread; does nothing here.
    virtual void Cycle();

    // Set (auto-reset) at every end of a cycle thread; created at load, never closed.
    static HANDLE m_hAnotherDead;

protected:
    // The base behaviour, then the dead event and m_hAnotherDead are set.
    void Delete() override;

    HANDLE m_hEventKill; // manual-reset: set by KillThread
    HANDLE m_hEventDead; // manual-reset: set by Delete once the thread has ended
    DWORD m_dwSpare;
    bool m_bSpare;
};
