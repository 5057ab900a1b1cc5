#pragma once
// Base of the framework's exceptions, thrown by pointer and released with Delete().
#include "framework/CObject.h"
#include "win32/msgbox.h"

class MARVANE_API CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
    ~CException() override = default;

    void Delete();
    // Copies the message into the buffer (at most nMaxError bytes with its zero); FALSE when the
    // exception has no message.
    virtual BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const;
    // Shows the message in a message box and returns the answer.
    virtual int ReportError(UINT nType = MB_OK, UINT nMessageID = 0) const;

protected:
    BOOL m_bAutoDelete;
};

// Copies text into a caller's buffer of nMax bytes, always terminated, never overrun.
MARVANE_API void AfxCopyMessage(LPSTR lpszDest, UINT nMax, const char* text);
