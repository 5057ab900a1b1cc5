#pragma once
// One icon in the shell's notification area: added with a window that receives its mouse
// messages and a tooltip built like printf, shown, hidden and changed in place.
#include "win32/shellnotify.h"
#include "win32/types.h"

#include <cstdarg>

class MARVANE_API CTaskbarApp {
public:
    CTaskbarApp();
    CTaskbarApp(const CTaskbarApp& other) = default;
    // Copies the record and both flags.
    CTaskbarApp& operator=(const CTaskbarApp& other);
    // Removes an icon still shown.
    ~CTaskbarApp();

    // Adds the icon: hWnd receives callbackMessage; the tooltip is formatted from format (at
    // most 127 bytes are kept). Nothing changes when the shell refuses it.
    void Cree_Icone(HWND hWnd, HICON hIcon, DWORD callbackMessage, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // Adds a created, hidden icon again.
    void Montre_Icone();
    // Removes a shown icon.
    void Cache_Icone();
    // New tooltip; a shown icon changes at once, a hidden one when shown again.
    void Affecte_Tooltip(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // New icon (not owned); a shown icon changes at once.
    void Affecte_Icone(HICON hIcon);
    bool Donne_bVisible() const;

protected:
    NOTIFYICONDATAA m_NotifyIconData;
    bool m_bVisible;
    bool m_bCree;

private:
    void FormatTip(const char* format, va_list args);
};
