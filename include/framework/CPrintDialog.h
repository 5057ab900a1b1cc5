#pragma once
// The framework's print dialog over PrintDlgA.
#include "framework/CDialog.h"
#include "framework/CString.h"
#include "win32/print.h"

class MARVANE_API CPrintDialog : public CDialog {
    DECLARE_DYNAMIC(CPrintDialog)
public:
    // The print dialog returns a printer context (GetPrinterDC) unless bPrintSetupOnly.
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS |
                                          PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    // The device mode and names records stay the caller's (they are not freed here), as does
    // the printer context.
    ~CPrintDialog() override;

    // IDOK or IDCANCEL (also for a failure; CommDlgExtendedError tells which).
    INT_PTR DoModal() override;
    // The default printer's records (and context, unless bPrintSetupOnly) without a dialog.
    BOOL GetDefaults();
    // A new context for the chosen printer, kept in m_pd.hDC; a context there before is left
    // to the caller.
    HDC CreatePrinterDC();
    HDC GetPrinterDC() const;
    LPDEVMODEA GetDevMode() const; // locked; null without a device mode
    CString GetDeviceName() const;
    CString GetDriverName() const;
    CString GetPortName() const;
    int GetFromPage() const;
    int GetToPage() const;
    int GetCopies() const; // the device mode's with PD_USEDEVMODECOPIES, else nCopies
    BOOL PrintAll() const;
    BOOL PrintRange() const;
    BOOL PrintSelection() const;
    BOOL PrintCollate() const;

    PRINTDLGA m_pd;

private:
    CString Name(int which) const;
};
