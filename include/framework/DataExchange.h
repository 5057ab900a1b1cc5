#pragma once
// Dialog data exchange and validation: DoDataExchange moves member values into the controls
// (UpdateData(FALSE)) or reads them back and validates them (UpdateData(TRUE)). A value that
// does not parse or validate shows the framework's message, puts the focus on the control and
// stops the exchange (CDataExchange::Fail).
#include "framework/CString.h"
#include "framework/CWnd.h"

class MARVANE_API CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate; // TRUE: controls to members, with validation
    CWnd* m_pDlgWnd;
    UINT m_idLastControl;    // the control of the last exchange (for Fail)
    BOOL m_bEditLastControl; // whether it is an edit control (its text is selected on Fail)

    // The control nIDC of the dialog (an edit control for PrepareEditCtrl); throws
    // CNotSupportedException when the dialog has no such control.
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Puts the focus back on the last control and stops the exchange (CUserException).
    [[noreturn]] void Fail();

    CDataExchange(const CDataExchange&) = delete;
    CDataExchange& operator=(const CDataExchange&) = delete;
};

// Edit controls and other windows with a text.
MARVANE_API void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
MARVANE_API void DDX_Text(CDataExchange* pDX, int nIDC, LPSTR value, int nMaxLen);
MARVANE_API void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value);
MARVANE_API void DDX_Text(CDataExchange* pDX, int nIDC, short& value);
MARVANE_API void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
// UINT and DWORD are one type here.
MARVANE_API void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
// long is LONGLONG here (64 bits): the whole 64-bit range is accepted.
MARVANE_API void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
MARVANE_API void DDX_Text(CDataExchange* pDX, int nIDC, unsigned long& value);
MARVANE_API void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
MARVANE_API void DDX_Text(CDataExchange* pDX, int nIDC, double& value);

// Buttons: the check state (0, 1, 2) and the index of the checked radio button of the group
// that starts at nIDC (-1 when none is checked).
MARVANE_API void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
MARVANE_API void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);

// Combo boxes and list boxes: the selected index (-1 for none) or the selected text.
MARVANE_API void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
MARVANE_API void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
MARVANE_API void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value);
MARVANE_API void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
MARVANE_API void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value);
MARVANE_API void DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value);

// Attaches rControl to the dialog's control nIDC (once).
MARVANE_API void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// Validation of the value just exchanged.
MARVANE_API void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
MARVANE_API void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal);
MARVANE_API void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal);
MARVANE_API void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
MARVANE_API void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
MARVANE_API void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
MARVANE_API void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);
MARVANE_API void DDV_MinMaxLongLong(CDataExchange* pDX, LONGLONG value, LONGLONG minVal,
                                    LONGLONG maxVal);
MARVANE_API void DDV_MinMaxFloat(CDataExchange* pDX, float const& value, float minVal,
                                 float maxVal);
MARVANE_API void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal,
                                  double maxVal);
