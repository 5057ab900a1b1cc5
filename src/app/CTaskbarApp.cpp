/*
 * Manages one notification-area icon, described by a single shell record that every call edits or
 * sends. m_bCree means an add has succeeded, m_bVisible that the icon is on show now. Cree_Icone
 * has to succeed before the show, tooltip and icon setters do anything; while the icon is hidden,
 * the setters change only the record.
 */
#include "CTaskbarApp.h"

#include <cstdio>
#include <cstring>

namespace {

// The record's size as applications fill it: the version with a 128-byte tooltip.
constexpr DWORD kRecordSize = 488;

} // namespace

CTaskbarApp::CTaskbarApp() : m_bVisible(false), m_bCree(false) {
    std::memset(&m_NotifyIconData, 0, sizeof m_NotifyIconData);
}

CTaskbarApp& CTaskbarApp::operator=(const CTaskbarApp& other) {
    m_NotifyIconData = other.m_NotifyIconData;
    m_bVisible = other.m_bVisible;
    m_bCree = other.m_bCree;
    return *this;
}

CTaskbarApp::~CTaskbarApp() {
    Cache_Icone();
}

void CTaskbarApp::FormatTip(const char* format, va_list args) {
    char* tip = m_NotifyIconData.szTip;
    const size_t size = sizeof m_NotifyIconData.szTip;
    // vsnprintf returns the length of the whole text even when it was cut, so n >= size reveals a
    // cut. A null format gives an empty tip.
    int n = format ? std::vsnprintf(tip, size, format, args) : 0;
    if (n < 0)
        n = 0;
    if (static_cast<size_t>(n) < size) {
        tip[n] = 0;
        return;
    }
    // Cut: drop a character whose bytes did not all fit.
    size_t end = size - 1;
    size_t lead = end;
    // Steps back over UTF-8 continuation bytes (10xxxxxx), leaving lead - 1 at the first byte of
    // the last character.
    while (lead > 0 && (static_cast<unsigned char>(tip[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        unsigned char c = static_cast<unsigned char>(tip[lead - 1]);
        size_t length = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 1;
        // With a 128-byte tip, end is 127. A three-byte character starting at 125 gives 125 + 3 =
        // 128 > 127, so the text is ended at 125.
        if (lead - 1 + length > end)
            end = lead - 1;
    }
    tip[end] = 0;
}

void CTaskbarApp::Cree_Icone(HWND hWnd, HICON hIcon, DWORD callbackMessage, const char* format,
                             ...) {
    // Kept so that a failed add can restore the earlier icon, which is shown again only if it was
    // visible.
    const NOTIFYICONDATAA previous = m_NotifyIconData;
    const bool wasVisible = m_bVisible;
    // The shell knows an icon by its window: the one shown goes before the record changes.
    if (wasVisible) {
        Shell_NotifyIconA(NIM_DELETE, &m_NotifyIconData);
        m_bVisible = false;
    }
    m_NotifyIconData.cbSize = kRecordSize;
    m_NotifyIconData.hWnd = hWnd;
    m_NotifyIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_NotifyIconData.uCallbackMessage = callbackMessage;
    m_NotifyIconData.hIcon = hIcon;
    va_list args;
    va_start(args, format);
    FormatTip(format, args);
    va_end(args);
    if (Shell_NotifyIconA(NIM_ADD, &m_NotifyIconData)) {
        m_bCree = true;
        m_bVisible = true;
    } else if (m_bCree) {
        m_NotifyIconData = previous; // the icon already made stays as it was
        if (wasVisible)
            m_bVisible = Shell_NotifyIconA(NIM_ADD, &m_NotifyIconData) != FALSE;
    }
}

void CTaskbarApp::Montre_Icone() {
    // A failed add leaves m_bVisible false, so a later call tries again.
    if (m_bCree && !m_bVisible && Shell_NotifyIconA(NIM_ADD, &m_NotifyIconData))
        m_bVisible = true;
}

void CTaskbarApp::Cache_Icone() {
    if (!m_bVisible)
        return;
    Shell_NotifyIconA(NIM_DELETE, &m_NotifyIconData);
    m_bVisible = false;
}

void CTaskbarApp::Affecte_Tooltip(const char* format, ...) {
    if (!m_bCree)
        return;
    va_list args;
    va_start(args, format);
    FormatTip(format, args);
    va_end(args);
    // The shell does not know a hidden icon, so the new text waits in the record for the next
    // NIM_ADD.
    if (m_bVisible)
        Shell_NotifyIconA(NIM_MODIFY, &m_NotifyIconData);
}

void CTaskbarApp::Affecte_Icone(HICON hIcon) {
    if (!m_bCree)
        return;
    m_NotifyIconData.hIcon = hIcon;
    if (m_bVisible)
        Shell_NotifyIconA(NIM_MODIFY, &m_NotifyIconData);
}

bool CTaskbarApp::Donne_bVisible() const {
    return m_bVisible;
}
