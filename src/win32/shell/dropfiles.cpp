// Dropped files: the HDROP block, its queries, and drops injected at a screen point.
#include "win32/dropfiles.h"
#include "win32/com/dragdrop.h"
#include "win32/errors.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The names of a drop; false for a handle that is no drop block.
bool Names(HDROP h, std::vector<std::string>& out, DROPFILES* header) {
    SIZE_T size = GlobalSize(h);
    if (size < sizeof(DROPFILES))
        return false;
    auto* base = static_cast<const char*>(GlobalLock(h));
    if (!base)
        return false;
    DROPFILES df;
    std::memcpy(&df, base, sizeof df);
    bool ok = df.pFiles >= sizeof(DROPFILES) && df.pFiles < size && !df.fWide;
    if (ok) {
        const char* p = base + df.pFiles;
        const char* end = base + size;
        while (p < end && *p) {
            const char* e = static_cast<const char*>(std::memchr(p, 0, end - p));
            if (!e) {
                ok = false;
                break;
            }
            out.emplace_back(p, e);
            p = e + 1;
        }
    }
    GlobalUnlock(h);
    if (header)
        *header = df;
    return ok;
}

} // namespace

extern "C" {

MARVANE_API void WINAPI DragAcceptFiles(HWND hWnd, BOOL fAccept) {
    LONG_PTR ex = GetWindowLongPtrA(hWnd, GWL_EXSTYLE);
    SetWindowLongPtrA(hWnd, GWL_EXSTYLE,
                      fAccept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~(LONG_PTR)WS_EX_ACCEPTFILES));
}

MARVANE_API UINT WINAPI DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch) {
    std::vector<std::string> names;
    if (!Names(hDrop, names, nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (iFile == 0xFFFFFFFF)
        return static_cast<UINT>(names.size());
    if (iFile >= names.size())
        return 0;
    const std::string& n = names[iFile];
    if (!lpszFile)
        return static_cast<UINT>(n.size());
    if (cch == 0)
        return 0;
    size_t len = n.size() < cch - 1 ? n.size() : cch - 1;
    std::memcpy(lpszFile, n.data(), len);
    lpszFile[len] = '\0';
    return static_cast<UINT>(len);
}

MARVANE_API BOOL WINAPI DragQueryPoint(HDROP hDrop, POINT* ppt) {
    std::vector<std::string> names;
    DROPFILES df{};
    if (!ppt || !Names(hDrop, names, &df))
        return FALSE;
    *ppt = df.pt;
    return !df.fNC;
}

MARVANE_API void WINAPI DragFinish(HDROP hDrop) {
    GlobalFree(hDrop);
}

MARVANE_API BOOL WINAPI MarvaneInjectDropFiles(int x, int y, const char* const* paths, UINT count) {
    POINT screen{x, y};
    // the nearest window that takes files: a registered drop target, or one accepting files
    HWND target = WindowFromPoint(screen);
    bool ole = false;
    for (; target; target = GetParent(target)) {
        ole = marvane::ole::DropTargetWindow(target) == target;
        if (ole || (GetWindowLongPtrA(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
            break;
    }
    if (!target || (count && !paths)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t bytes = sizeof(DROPFILES) + 1;
    for (UINT i = 0; i < count; ++i)
        bytes += std::strlen(paths[i]) + 1;
    if (count == 0)
        ++bytes;
    HGLOBAL h = GlobalAlloc(GHND, bytes);
    if (!h)
        return FALSE;
    auto* base = static_cast<char*>(GlobalLock(h));
    DROPFILES df{};
    df.pFiles = sizeof(DROPFILES);
    POINT client = screen;
    ScreenToClient(target, &client);
    RECT rc;
    GetClientRect(target, &rc);
    df.fNC = !PtInRect(&rc, client);
    if (df.fNC) { // window coordinates, as Windows gives them outside the client area
        RECT wr;
        GetWindowRect(target, &wr);
        client = POINT{screen.x - wr.left, screen.y - wr.top};
    }
    df.pt = client;
    std::memcpy(base, &df, sizeof df);
    char* p = base + sizeof(DROPFILES);
    for (UINT i = 0; i < count; ++i) {
        size_t n = std::strlen(paths[i]) + 1;
        std::memcpy(p, paths[i], n);
        p += n;
    }
    GlobalUnlock(h);
    if (ole)
        return marvane::ole::PostFileDrop(target, screen, h) ? TRUE : FALSE;
    if (!PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(h), 0)) {
        GlobalFree(h);
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
