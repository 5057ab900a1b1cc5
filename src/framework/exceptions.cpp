/*
 * Defines the simple exceptions, which carry a fixed text and no further data.
 * CSimpleException::GetErrorMessage does the copying for all of them and gets the text from each
 * class through MessageText. The AfxThrow functions throw pointers, so handlers must catch by
 * pointer.
 */
#include "framework/Exceptions.h"

IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
IMPLEMENT_DYNAMIC(CResourceException, CSimpleException)
IMPLEMENT_DYNAMIC(CUserException, CSimpleException)

BOOL CSimpleException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    // The help context is cleared even when the missing buffer makes the call fail.
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    AfxCopyMessage(lpszError, nMaxError, MessageText());
    return TRUE;
}

const char* CMemoryException::MessageText() const {
    return "Out of memory.";
}
const char* CNotSupportedException::MessageText() const {
    return "An unsupported operation was attempted.";
}
const char* CInvalidArgException::MessageText() const {
    return "Encountered an improper argument.";
}
const char* CResourceException::MessageText() const {
    return "A required resource was unavailable.";
}
const char* CUserException::MessageText() const {
    return "The operation was stopped.";
}

// Out of memory, a new exception may not be allocatable: one shared object, never deleted.
void AfxThrowMemoryException() {
    static CMemoryException* shared = new CMemoryException(FALSE);
    throw shared;
}

// Allocates a new object for each throw, as the functions below do; the handler that ends the
// exception releases it with Delete().
void AfxThrowNotSupportedException() {
    throw new CNotSupportedException;
}
void AfxThrowInvalidArgException() {
    throw new CInvalidArgException;
}
void AfxThrowResourceException() {
    throw new CResourceException;
}
void AfxThrowUserException() {
    throw new CUserException;
}
