#include "win32/msgbox.h"

#include "win32/errors.h"
#include "win32/gdi.h"

#include "user_internal.h"

#include "../backend/backend.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {
std::mutex& HandlerLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
MARVANE_MESSAGEBOX_HANDLER g_handler = nullptr;
void* g_context = nullptr;
std::atomic<MARVANE_MESSAGEBOX_PRESENTER> g_presenter{nullptr};
} // namespace

extern "C" {

int MarvaneMessageBoxDefaultAnswer(UINT uType) {
    static const int buttons[][3] = {
        {IDOK, 0, 0},                      // MB_OK
        {IDOK, IDCANCEL, 0},               // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},      // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},           // MB_YESNOCANCEL
        {IDYES, IDNO, 0},                  // MB_YESNO
        {IDRETRY, IDCANCEL, 0},            // MB_RETRYCANCEL
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE} // MB_CANCELTRYCONTINUE
    };
    UINT type = uType & MB_TYPEMASK;
    if (type > 6)
        type = 0;
    UINT def = (uType & MB_DEFMASK) >> 8;
    if (def > 2 || buttons[type][def] == 0)
        def = 0;
    return buttons[type][def];
}

void MarvaneSetMessageBoxHandler(MARVANE_MESSAGEBOX_HANDLER handler, void* context) {
    std::lock_guard<std::mutex> g(HandlerLock());
    g_handler = handler;
    g_context = context;
}

void MarvaneSetMessageBoxPresenter(MARVANE_MESSAGEBOX_PRESENTER presenter) {
    g_presenter.store(presenter);
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    MARVANE_MESSAGEBOX_HANDLER handler;
    void* context;
    {
        std::lock_guard<std::mutex> g(HandlerLock());
        handler = g_handler;
        context = g_context;
    }
    const char* text = lpText ? lpText : "";
    const char* caption = lpCaption ? lpCaption : "Error";
    SetLastError(ERROR_SUCCESS);
    if (handler) {
        int answer = handler(hWnd, text, caption, uType, context);
        if (answer != 0)
            return answer;
    }
    if (!g_presenter.load())
        marvane::backend::Current(); // a real display, when asked for, brings its own boxes
    if (MARVANE_MESSAGEBOX_PRESENTER p = g_presenter.load())
        return p(hWnd, text, caption, uType);
    std::fprintf(stderr, "[%s] %s\n", caption, text);
    std::fflush(stderr);
    return MarvaneMessageBoxDefaultAnswer(uType);
}

int WINAPI MessageBoxIndirectA(const MSGBOXPARAMSA* lpMbp) {
    if (!lpMbp || lpMbp->cbSize != sizeof(MSGBOXPARAMSA))
        return marvane::user::Fail(ERROR_INVALID_PARAMETER, 0);
    MARVANE_MESSAGEBOX_HANDLER handler;
    void* context;
    {
        std::lock_guard<std::mutex> g(HandlerLock());
        handler = g_handler;
        context = g_context;
    }
    const char* text = lpMbp->lpszText ? lpMbp->lpszText : "";
    const char* caption = lpMbp->lpszCaption ? lpMbp->lpszCaption : "Error";
    UINT type = lpMbp->dwStyle;
    SetLastError(ERROR_SUCCESS);
    if (handler) {
        int answer = handler(lpMbp->hwndOwner, text, caption, type, context);
        if (answer != 0)
            return answer;
    }
    if (!g_presenter.load())
        marvane::backend::Current();
    MARVANE_MESSAGEBOX_PRESENTER p = g_presenter.load();
    if (p == &MarvaneMessageBoxWindow || p == &marvane::user::PresentMessageBox) {
        // The window system's own box shows the icon and the help button.
        marvane::user::MessageBoxExtras extras;
        if ((type & MB_ICONMASK) == MB_USERICON && lpMbp->lpszIcon)
            extras.icon = LoadIconA(lpMbp->hInstance, lpMbp->lpszIcon);
        extras.callback = lpMbp->lpfnMsgBoxCallback;
        extras.contextId = lpMbp->dwContextHelpId;
        return marvane::user::PresentMessageBoxEx(lpMbp->hwndOwner, text, caption, type, extras);
    }
    if (p)
        return p(lpMbp->hwndOwner, text, caption, type);
    std::fprintf(stderr, "[%s] %s\n", caption, text);
    std::fflush(stderr);
    return MarvaneMessageBoxDefaultAnswer(type);
}

int WINAPI MessageBeep(UINT uType) {
    (void)uType;
    return TRUE;
}
}
