#include "CWorkingThread.h"

#include "framework/CWinThread.h"
#include "win32/sync.h"
#include "win32/time.h"

namespace {

bool LoadFlag(const bool& flag) {
    return __atomic_load_n(&flag, __ATOMIC_SEQ_CST);
}
void StoreFlag(bool& flag, bool value) {
    __atomic_store_n(&flag, value, __ATOMIC_SEQ_CST);
}

} // namespace

CWorkingThread::CWorkingThread()
    : m_nTimeout(-1), m_hEventDone(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      m_hEventStop(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_bStopped(true), m_nSpare(0),
      m_bSpare(false), m_pShared(new Shared{1, 0}) {
    SetEvent(m_hEventDone);
    SetEvent(m_hEventStop);
}

CWorkingThread::CWorkingThread(const CWorkingThread& other) : m_pShared(nullptr) {
    Share(other);
}

CWorkingThread& CWorkingThread::operator=(const CWorkingThread& other) {
    if (this != &other && m_pShared != other.m_pShared) {
        Unshare();
        Share(other);
    } else if (this != &other) {
        m_nTimeout = other.m_nTimeout;
        m_bStopped = LoadFlag(other.m_bStopped);
        m_nSpare = other.m_nSpare;
        m_bSpare = other.m_bSpare;
    }
    return *this;
}

void CWorkingThread::Share(const CWorkingThread& other) {
    m_nTimeout = other.m_nTimeout;
    m_hEventDone = other.m_hEventDone;
    m_hEventStop = other.m_hEventStop;
    m_bStopped = LoadFlag(other.m_bStopped);
    m_nSpare = other.m_nSpare;
    m_bSpare = other.m_bSpare;
    m_pShared = other.m_pShared;
    InterlockedIncrement(&m_pShared->copies);
}

void CWorkingThread::Unshare() {
    if (m_pShared && InterlockedDecrement(&m_pShared->copies) == 0) {
        CloseHandle(m_hEventStop);
        CloseHandle(m_hEventDone);
        delete m_pShared;
    }
    m_pShared = nullptr;
    m_hEventStop = m_hEventDone = nullptr;
}

CWorkingThread::~CWorkingThread() {
    // The stop event is set before any start and by every stop: no worker uses the object.
    WaitForSingleObject(m_hEventStop, INFINITE);
    Sleep(500);
    Unshare();
}

void CWorkingThread::SetTimeout(int timeout) {
    m_nTimeout = timeout;
}

int CWorkingThread::GetTimeout() {
    return m_nTimeout;
}

void CWorkingThread::StartCycling() {
    if (!LoadFlag(m_bStopped))
        return;
    StoreFlag(m_bStopped, false);
    ResetEvent(m_hEventDone);
    ResetEvent(m_hEventStop);
    InterlockedExchange(&m_pShared->pending, 1);
    // The framework's thread object deletes itself when the worker ends; it is not kept.
    if (!AfxBeginThread(&CWorkingThread::CyclerThread, this, THREAD_PRIORITY_NORMAL, 0, 0,
                        nullptr)) {
        // No worker: back to the stopped state, so that a stop or the destructor cannot wait
        // for a thread that never ran.
        InterlockedExchange(&m_pShared->pending, 0);
        StoreFlag(m_bStopped, true);
        SetEvent(m_hEventStop);
        SetEvent(m_hEventDone);
    }
}

void CWorkingThread::StopCycling() {
    if (LoadFlag(m_bStopped))
        return;
    StoreFlag(m_bStopped, true);
    SetEvent(m_hEventStop);
    // A copy made while cycling keeps that state; when the worker was stopped through another
    // copy, that stop has already waited for its end and taken the done signal.
    if (InterlockedExchange(&m_pShared->pending, 0) != 0)
        WaitForSingleObject(m_hEventDone, INFINITE);
}

void CWorkingThread::Cycle() {}

unsigned int CWorkingThread::CyclerThread(void* param) {
    auto* self = static_cast<CWorkingThread*>(param);
    HANDLE done = self->m_hEventDone;
    while (!LoadFlag(self->m_bStopped)) {
        DWORD r = WaitForSingleObject(self->m_hEventStop, static_cast<DWORD>(self->m_nTimeout));
        if (r == WAIT_TIMEOUT)
            self->Cycle();
        else
            StoreFlag(self->m_bStopped, true);
    }
    SetEvent(done);
    return 0;
}
