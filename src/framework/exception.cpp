/*
 * Supplies the base behaviour of framework exceptions and the message box they report through.
 * ReportError asks GetErrorMessage for a text, uses a fixed one if there is none, and passes it to
 * AfxMessageBox. The box takes its title from one shared caption, guarded by a mutex and copied
 * per thread for reading.
 */
#include "framework/AfxMessageBox.h"
#include "framework/CException.h"

#include "framework/module_state.h"

#include <cstring>
#include <mutex>
#include <string>

IMPLEMENT_DYNAMIC(CException, CObject)

void CException::Delete() {
    if (m_bAutoDelete)
        delete this;
}

BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (lpszError && nMaxError)
        *lpszError = 0;
    return FALSE;
}

int CException::ReportError(UINT nType, UINT nMessageID) const {
    (void)nMessageID;
    char message[512];
    if (!GetErrorMessage(message, sizeof message))
        std::strcpy(message, "No error message is available.");
    return AfxMessageBox(message, nType);
}

// Always terminates the copy and cuts it to fit: with nMax 4, "Disk full" becomes "Dis". A null
// text gives an empty string.
void AfxCopyMessage(LPSTR lpszDest, UINT nMax, const char* text) {
    if (!lpszDest || nMax == 0)
        return;
    size_t n = text ? std::strlen(text) : 0;
    if (n >= nMax)
        n = nMax - 1;
    if (n)
        std::memcpy(lpszDest, text, n);
    lpszDest[n] = 0;
}

namespace marvane::framework {
namespace {
// Never deleted, like the caption, so both still work while static objects are being destroyed at
// exit.
std::mutex& CaptionLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::string& Caption() {
    static auto* s = new std::string("Marvane");
    return *s;
}
thread_local std::string t_caption;
} // namespace

void SetMessageCaption(const char* caption) {
    std::lock_guard<std::mutex> g(CaptionLock());
    Caption() = (caption && *caption) ? caption : "Marvane";
}

// Returns a per-thread copy, so another thread can change the caption meanwhile. The pointer holds
// until the same thread calls this again.
const char* MessageCaption() {
    std::lock_guard<std::mutex> g(CaptionLock());
    t_caption = Caption();
    return t_caption.c_str();
}
} // namespace marvane::framework

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp) {
    (void)nIDHelp;
    // An icon chosen by the caller is kept; otherwise the set of buttons decides.
    if ((nType & MB_ICONMASK) == 0) {
        UINT type = nType & MB_TYPEMASK;
        if (type == MB_OK || type == MB_OKCANCEL)
            nType |= MB_ICONEXCLAMATION;
        else if (type == MB_YESNO || type == MB_YESNOCANCEL)
            nType |= MB_ICONQUESTION;
    }
    return MessageBoxA(nullptr, lpszText, marvane::framework::MessageCaption(), nType);
}
