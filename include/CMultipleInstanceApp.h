#pragma once
// Tells an application whether it is the first running instance, through a named mutex.
#include "win32/types.h"

class MARVANE_API CMultipleInstanceApp {
public:
    CMultipleInstanceApp();
    // Copies share the mutex handle.
    CMultipleInstanceApp(const CMultipleInstanceApp& other);
    CMultipleInstanceApp& operator=(const CMultipleInstanceApp& other);
    // Releases the mutex but keeps its handle: the name stays taken until the process ends.
    virtual ~CMultipleInstanceApp();

    // Creates or opens the mutex called name; true when this process is the first to hold the
    // name, false when another instance holds it or no mutex could be created.
    bool VerifiePremierLancement(const char* name);

protected:
    HANDLE m_hMutex;
};
