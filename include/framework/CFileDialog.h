#pragma once
// The framework's file dialog over GetOpenFileNameA/GetSaveFileNameA. Filters are given as
// "Description|*.bmp;*.dib|All files|*.*||".
#include "framework/CDialog.h"
#include "framework/CString.h"
#include "framework/Collections.h"
#include "win32/commdlg.h"

#include <string>
#include <vector>

class MARVANE_API CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr,
                         LPCSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         LPCSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);
    ~CFileDialog() override;

    // IDOK or IDCANCEL (also for a failure; CommDlgExtendedError tells which).
    INT_PTR DoModal() override;

    // The chosen file: full path, name with extension, extension, name without it, folder.
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    // With OFN_ALLOWMULTISELECT: the chosen files one after the other.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

    OPENFILENAMEA m_ofn;

protected:
    BOOL m_bOpenFileDialog;

private:
    std::string m_filter; // the filter with nulls
    std::string m_defExt;
    std::vector<char> m_file; // the file buffer (large enough for several names)
    char m_title[260];
};

// The framework's colour dialog over ChooseColorA; the custom colours are shared by all of them.
class MARVANE_API CColorDialog : public CDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    ~CColorDialog() override;
    // IDOK or IDCANCEL.
    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetCurrentColor(COLORREF clr);
    static COLORREF* GetSavedCustomColors();

    CHOOSECOLORA m_cc;
};
