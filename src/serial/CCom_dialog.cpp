// CCom: the port-settings dialog.
#include "CCom.h"

#include "framework/AfxMessageBox.h"
#include "framework/CWnd.h"
#include "win32/windows.h"

#include <cstdio>

void CCom::DoModal(HWND hParent, bool bSauvegarde) {
    COMMCONFIG cc{};
    cc.dwSize = sizeof cc;
    cc.wVersion = 1;
    cc.dwProviderSubType = PST_RS232;
    cc.dcb = m_Dcb;
    if (CommConfigDialogA(m_sPort, hParent, &cc)) {
        m_Dcb = cc.dcb;
        Initialise(nullptr);
        if (bSauvegarde)
            Sauvegarde_Ini(m_pszFicIni);
        return;
    }
    DWORD error = GetLastError();
    if (error == ERROR_CANCELLED)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "Echec appel CommConfigDialog dans CCom::DoModal\nErreur %ld",
                  static_cast<long>(error));
    AfxMessageBox(text, MB_OK, 0);
}

void CCom::DoModal(CWnd* pParent, bool bSauvegarde) {
    DoModal(pParent ? pParent->GetSafeHwnd() : static_cast<HWND>(nullptr), bSauvegarde);
}
