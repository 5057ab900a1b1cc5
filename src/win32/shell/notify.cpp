// The shell's notification area. Icons live in one process-wide list, in the order they were
// added; a listener (the display backend, tests) learns every change.
#include "win32/shellnotify.h"
#include "win32/user.h"

#include "../backend/backend.h"

#include <cstring>
#include <mutex>
#include <vector>

static_assert(NOTIFYICONDATAA_V1_SIZE == 104 && NOTIFYICONDATAA_V2_SIZE == 504 &&
                  NOTIFYICONDATAA_V3_SIZE == 520 && sizeof(NOTIFYICONDATAA) == 528,
              "the sizes that the header documents");

namespace {

struct Icon {
    HWND hWnd = nullptr;
    UINT uID = 0;
    bool hasGuid = false;
    GUID guid{};
    bool hasMessage = false;
    UINT callbackMessage = 0;
    bool hasIcon = false;
    HICON hIcon = nullptr;
    bool hasTip = false;
    char tip[128] = {};
    bool showTip = false;
    DWORD state = 0;
    char info[256] = {};
    char infoTitle[64] = {};
    DWORD infoFlags = 0;
    UINT timeout = 0;
    UINT version = 0;
    HICON balloonIcon = nullptr;
};

struct Area {
    std::mutex lock;
    std::vector<Icon> icons;
    MARVANE_NOTIFYICON_LISTENER listener = nullptr;
    void* context = nullptr;
};

// Never destroyed: icons may still be removed while static objects are torn down.
Area& TheArea() {
    static auto* area = new Area;
    return *area;
}

// The version that cbSize selects (1 to 4), or 0 for a size that is none of them.
int VersionOf(DWORD cbSize) {
    if (cbSize == NOTIFYICONDATAA_V1_SIZE || cbSize == 88)
        return 1;
    if (cbSize == NOTIFYICONDATAA_V2_SIZE || cbSize == 488)
        return 2;
    if (cbSize == NOTIFYICONDATAA_V3_SIZE)
        return 3;
    if (cbSize == sizeof(NOTIFYICONDATAA) || cbSize == 508)
        return 4;
    return 0;
}

// Copies the text of a srcSize-byte field (which need not hold a terminator) into size bytes:
// at most one byte less than the smaller of the two, cut at a UTF-8 character boundary, and
// terminated.
void CopyText(char* dst, size_t size, const char* src, size_t srcSize) {
    size_t limit = (size < srcSize ? size : srcSize) - 1;
    size_t n = 0;
    while (n < limit && src[n])
        ++n;
    if (n < srcSize && src[n] && n > 0) { // cut: do not leave half a character
        size_t start = n;
        while (start > 0 && (static_cast<unsigned char>(src[start]) & 0xC0) == 0x80)
            --start;
        n = start;
    }
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

void Fill(const Icon& icon, NOTIFYICONDATAA* out) {
    std::memset(out, 0, sizeof *out);
    out->cbSize = sizeof(NOTIFYICONDATAA);
    out->hWnd = icon.hWnd;
    out->uID = icon.uID;
    out->uFlags = (icon.hasMessage ? NIF_MESSAGE : 0) | (icon.hasIcon ? NIF_ICON : 0) |
                  (icon.hasTip ? NIF_TIP : 0) | NIF_STATE | (icon.info[0] ? NIF_INFO : 0) |
                  (icon.hasGuid ? NIF_GUID : 0) | (icon.showTip ? NIF_SHOWTIP : 0);
    out->uCallbackMessage = icon.callbackMessage;
    out->hIcon = icon.hIcon;
    std::memcpy(out->szTip, icon.tip, sizeof out->szTip);
    out->dwState = icon.state;
    out->dwStateMask = NIS_HIDDEN | NIS_SHAREDICON;
    std::memcpy(out->szInfo, icon.info, sizeof out->szInfo);
    out->uVersion = icon.version;
    std::memcpy(out->szInfoTitle, icon.infoTitle, sizeof out->szInfoTitle);
    out->dwInfoFlags = icon.infoFlags;
    out->guidItem = icon.guid;
    out->hBalloonIcon = icon.balloonIcon;
}

// Takes the fields that uFlags names and that the record's version holds.
void Apply(Icon& icon, const NOTIFYICONDATAA& d, int version) {
    if (d.uFlags & NIF_MESSAGE) {
        icon.hasMessage = true;
        icon.callbackMessage = d.uCallbackMessage;
    }
    if (d.uFlags & NIF_ICON) {
        icon.hasIcon = true;
        icon.hIcon = d.hIcon;
    }
    if (d.uFlags & NIF_TIP) {
        icon.hasTip = true;
        CopyText(icon.tip, sizeof icon.tip, d.szTip, version == 1 ? 64 : sizeof d.szTip);
    }
    if (version < 2)
        return;
    if (d.uFlags & NIF_STATE) {
        DWORD mask = d.dwStateMask & (NIS_HIDDEN | NIS_SHAREDICON);
        icon.state = (icon.state & ~mask) | (d.dwState & mask);
    }
    if (d.uFlags & NIF_INFO) {
        CopyText(icon.info, sizeof icon.info, d.szInfo, sizeof d.szInfo);
        CopyText(icon.infoTitle, sizeof icon.infoTitle, d.szInfoTitle, sizeof d.szInfoTitle);
        icon.infoFlags = d.dwInfoFlags;
        icon.timeout = d.uTimeout;
        if (version >= 4)
            icon.balloonIcon = d.hBalloonIcon;
    }
    if (d.uFlags & NIF_SHOWTIP)
        icon.showTip = true;
}

// The icon that the record names, or null.
Icon* FindIcon(Area& area, const NOTIFYICONDATAA& d, bool byGuid) {
    for (Icon& icon : area.icons)
        if (byGuid ? icon.hasGuid && IsEqualGUID(icon.guid, d.guidItem)
                   : !icon.hasGuid && icon.hWnd == d.hWnd && icon.uID == d.uID)
            return &icon;
    return nullptr;
}

} // namespace

extern "C" {

BOOL WINAPI Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData) {
    int version = lpData ? VersionOf(lpData->cbSize) : 0;
    if (version == 0 || dwMessage > NIM_SETVERSION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const NOTIFYICONDATAA& d = *lpData;
    bool byGuid = version >= 3 && (d.uFlags & NIF_GUID);
    if (!byGuid && !d.hWnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (dwMessage == NIM_SETVERSION &&
        (version < 2 || (d.uVersion != 0 && d.uVersion != NOTIFYICON_VERSION &&
                         d.uVersion != NOTIFYICON_VERSION_4))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    Area& area = TheArea();
    NOTIFYICONDATAA changed;
    MARVANE_NOTIFYICON_LISTENER listener;
    void* context;
    {
        std::lock_guard<std::mutex> g(area.lock);
        Icon* icon = FindIcon(area, d, byGuid);
        if (dwMessage == NIM_ADD) {
            if (icon) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return FALSE;
            }
            Icon added;
            added.hWnd = d.hWnd;
            added.uID = d.uID;
            added.hasGuid = byGuid;
            if (byGuid)
                added.guid = d.guidItem;
            Apply(added, d, version);
            area.icons.push_back(added);
            icon = &area.icons.back();
        } else if (!icon) {
            SetLastError(ERROR_NOT_FOUND);
            return FALSE;
        } else if (dwMessage == NIM_MODIFY) {
            Apply(*icon, d, version);
        } else if (dwMessage == NIM_SETVERSION) {
            icon->version = d.uVersion;
        }
        Fill(*icon, &changed);
        if (dwMessage == NIM_DELETE)
            area.icons.erase(area.icons.begin() + (icon - area.icons.data()));
        listener = dwMessage == NIM_SETFOCUS ? nullptr : area.listener;
        context = area.context;
    }
    if (listener)
        listener(context, dwMessage, &changed);
    if (dwMessage == NIM_ADD || dwMessage == NIM_MODIFY || dwMessage == NIM_DELETE)
        marvane::backend::Current().NotifyIconChanged(dwMessage, changed); // a desktop's tray
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

UINT WINAPI MarvaneNotifyIconCount(void) {
    Area& area = TheArea();
    std::lock_guard<std::mutex> g(area.lock);
    SetLastError(ERROR_SUCCESS);
    return static_cast<UINT>(area.icons.size());
}

BOOL WINAPI MarvaneNotifyIconGet(UINT uIndex, PNOTIFYICONDATAA pIcon) {
    if (!pIcon) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Area& area = TheArea();
    std::lock_guard<std::mutex> g(area.lock);
    if (uIndex >= area.icons.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return FALSE;
    }
    Fill(area.icons[uIndex], pIcon);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI MarvaneNotifyIconFind(HWND hWnd, UINT uID, PNOTIFYICONDATAA pIcon) {
    if (!pIcon) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Area& area = TheArea();
    std::lock_guard<std::mutex> g(area.lock);
    for (const Icon& icon : area.icons)
        if (!icon.hasGuid && icon.hWnd == hWnd && icon.uID == uID) {
            Fill(icon, pIcon);
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
}

BOOL WINAPI MarvaneNotifyIconInput(HWND hWnd, UINT uID, UINT uMouseMessage, int x, int y) {
    Icon icon;
    {
        Area& area = TheArea();
        std::lock_guard<std::mutex> g(area.lock);
        const Icon* found = nullptr;
        for (const Icon& i : area.icons)
            if (!i.hasGuid && i.hWnd == hWnd && i.uID == uID)
                found = &i;
        if (!found || (found->state & NIS_HIDDEN)) {
            SetLastError(ERROR_NOT_FOUND);
            return FALSE;
        }
        icon = *found;
    }
    if (!icon.hasMessage) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (icon.version >= NOTIFYICON_VERSION_4)
        return PostMessageA(icon.hWnd, icon.callbackMessage,
                            MAKEWPARAM(static_cast<WORD>(x), static_cast<WORD>(y)),
                            MAKELPARAM(static_cast<WORD>(uMouseMessage), static_cast<WORD>(uID)));
    return PostMessageA(icon.hWnd, icon.callbackMessage, static_cast<WPARAM>(uID),
                        static_cast<LPARAM>(uMouseMessage));
}

void WINAPI MarvaneSetNotifyIconListener(MARVANE_NOTIFYICON_LISTENER listener, void* context) {
    Area& area = TheArea();
    std::lock_guard<std::mutex> g(area.lock);
    area.listener = listener;
    area.context = context;
    SetLastError(ERROR_SUCCESS);
}
}
