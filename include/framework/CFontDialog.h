#pragma once
// The framework's font dialog over ChooseFontA.
#include "framework/CDialog.h"
#include "framework/CString.h"
#include "win32/commdlg.h"
#include "win32/fonts.h"

class CDC;

class MARVANE_API CFontDialog : public CDialog {
    DECLARE_DYNAMIC(CFontDialog)
public:
    // lplfInitial starts the dialog at that font (CF_INITTOLOGFONTSTRUCT); pdcPrinter is accepted
    // and unused (the faces are the screen's).
    explicit CFontDialog(LPLOGFONTA lplfInitial = nullptr,
                         DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS, CDC* pdcPrinter = nullptr,
                         CWnd* pParentWnd = nullptr);
    ~CFontDialog() override;
    // IDOK or IDCANCEL.
    INT_PTR DoModal() override;
    // The chosen font (the one the dialog started with until it is closed with OK).
    void GetCurrentFont(LPLOGFONTA lplf);
    CString GetFaceName() const;
    CString GetStyleName() const;
    // Tenths of a point.
    int GetSize() const { return m_cf.iPointSize; }
    COLORREF GetColor() const { return m_cf.rgbColors; }
    int GetWeight() const { return (int)m_lf.lfWeight; }
    BOOL IsStrikeOut() const { return m_lf.lfStrikeOut ? TRUE : FALSE; }
    BOOL IsUnderline() const { return m_lf.lfUnderline ? TRUE : FALSE; }
    BOOL IsBold() const { return m_lf.lfWeight >= FW_SEMIBOLD ? TRUE : FALSE; }
    BOOL IsItalic() const { return m_lf.lfItalic ? TRUE : FALSE; }

    CHOOSEFONTA m_cf;
    LOGFONTA m_lf;

private:
    char m_szStyleName[64];
};
