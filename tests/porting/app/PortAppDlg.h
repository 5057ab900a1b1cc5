// PortAppDlg.h : header file
//

#pragma once
#include "afxwin.h"


// CPortAppDlg dialog
class CPortAppDlg : public CDialogEx
{
// Construction
public:
	CPortAppDlg(CWnd* pParent = NULL);	// standard constructor

// Dialog Data
	enum { IDD = IDD_PORTAPP_DIALOG };

	protected:
	virtual void DoDataExchange(CDataExchange* pDX);	// DDX/DDV support


// Implementation
protected:
	HICON m_hIcon;

	// Generated message map functions
	virtual BOOL OnInitDialog();
	afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
	afx_msg void OnPaint();
	afx_msg HCURSOR OnQueryDragIcon();
	DECLARE_MESSAGE_MAP()
public:
	CString m_strName;
	int m_nCount;
	UINT m_nLimit;
	long m_lOffset;
	DWORD m_dwMask;
	float m_fRatio;
	double m_dScale;
	int m_nEnabled;
	int m_nMode;
	int m_nColor;
	CString m_strShape;
	CString m_strStatus;
	CComboBox m_cbColor;
	afx_msg void OnBnClickedReset();
	afx_msg void OnEnChangeName();
	afx_msg void OnCbnSelchangeColor();
};
