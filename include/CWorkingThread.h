#pragma once
// A worker thread that calls Cycle() each time a time-out passes without a stop request.
#include "win32/types.h"

class MARVANE_API CWorkingThread {
public:
    CWorkingThread();
    // Copies use the same two events; the last copy destroyed closes them.
    CWorkingThread(const CWorkingThread& other);
    CWorkingThread& operator=(const CWorkingThread& other);
    virtual ~CWorkingThread();

    // Milliseconds between cycles; -1 waits without limit (Cycle() then never runs).
    void SetTimeout(int timeout);
    int GetTimeout();

    // Starts the worker unless one runs.
    void StartCycling();
    // Asks the worker to stop and waits until it has finished its current cycle. Must not be
    // called from Cycle().
    void StopCycling();

protected:
    // The work of one cycle, on the worker thread.
    virtual void Cycle();

    int m_nTimeout;
    HANDLE m_hEventDone; // auto-reset: set by the worker when it leaves its loop
    HANDLE m_hEventStop; // manual-reset: set to ask the worker to stop
    bool m_bStopped;
    int m_nSpare;
    bool m_bSpare;

private:
    static unsigned int CyclerThread(void* param);
    void Share(const CWorkingThread& other);
    void Unshare();

    // Shared by the copies: how many use the two events, and whether the done event of the
    // last worker started on them is still to be waited for by a stop.
    struct Shared {
        LONG copies;
        LONG pending;
    };
    Shared* m_pShared;
};
