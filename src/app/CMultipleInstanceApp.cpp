/*
 * Tells whether this process is the first to create a named mutex, and keeps the handle in the
 * object.
 */
#include "CMultipleInstanceApp.h"

#include "win32/errors.h"
#include "win32/sync.h"

CMultipleInstanceApp::CMultipleInstanceApp() : m_hMutex(nullptr) {}

CMultipleInstanceApp::CMultipleInstanceApp(const CMultipleInstanceApp& other)
    : m_hMutex(other.m_hMutex) {}

CMultipleInstanceApp& CMultipleInstanceApp::operator=(const CMultipleInstanceApp& other) {
    m_hMutex = other.m_hMutex;
    return *this;
}

CMultipleInstanceApp::~CMultipleInstanceApp() {
    if (m_hMutex)
        ReleaseMutex(m_hMutex);
}

bool CMultipleInstanceApp::VerifiePremierLancement(const char* name) {
    m_hMutex = CreateMutexA(nullptr, FALSE, name);
    // CreateMutexA also returns a handle when the name already exists, so only the last error
    // separates the two cases.
    return m_hMutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}
