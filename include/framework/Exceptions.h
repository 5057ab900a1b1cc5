#pragma once
// The framework's exceptions without data of their own, thrown by pointer.
#include "framework/CException.h"

// An exception that carries a fixed message.
class MARVANE_API CSimpleException : public CException {
    DECLARE_DYNAMIC(CSimpleException)
public:
    explicit CSimpleException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                         PUINT pnHelpContext = nullptr) const override;

protected:
    // The text that GetErrorMessage hands out.
    virtual const char* MessageText() const = 0;
};

class MARVANE_API CMemoryException : public CSimpleException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    explicit CMemoryException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}

protected:
    const char* MessageText() const override;
};

class MARVANE_API CNotSupportedException : public CSimpleException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    explicit CNotSupportedException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}

protected:
    const char* MessageText() const override;
};

class MARVANE_API CInvalidArgException : public CSimpleException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    explicit CInvalidArgException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}

protected:
    const char* MessageText() const override;
};

class MARVANE_API CResourceException : public CSimpleException {
    DECLARE_DYNAMIC(CResourceException)
public:
    explicit CResourceException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}

protected:
    const char* MessageText() const override;
};

// Thrown after the user has been told of a failure; it shows nothing more.
class MARVANE_API CUserException : public CSimpleException {
    DECLARE_DYNAMIC(CUserException)
public:
    explicit CUserException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}

protected:
    const char* MessageText() const override;
};

[[noreturn]] MARVANE_API void AfxThrowMemoryException();
[[noreturn]] MARVANE_API void AfxThrowNotSupportedException();
[[noreturn]] MARVANE_API void AfxThrowInvalidArgException();
[[noreturn]] MARVANE_API void AfxThrowResourceException();
[[noreturn]] MARVANE_API void AfxThrowUserException();
