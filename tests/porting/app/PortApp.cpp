// PortApp.cpp : Defines the class behaviors for the application.
//

#include "stdafx.h"
#include "PortApp.h"
#include "PortAppDlg.h"

#ifdef _DEBUG
#define new DEBUG_NEW
#endif


// CPortAppApp

BEGIN_MESSAGE_MAP(CPortAppApp, CWinApp)
	ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()


// CPortAppApp construction

CPortAppApp::CPortAppApp()
{
	// TODO: add construction code here,
	// Place all significant initialization in InitInstance
}


// The one and only CPortAppApp object

CPortAppApp theApp;

static const TCHAR szSettings[] = _T("Settings");


// CPortAppApp initialization

BOOL CPortAppApp::InitInstance()
{
	// InitCommonControlsEx() is required on Windows XP if an application
	// manifest specifies use of ComCtl32.dll version 6 or later to enable
	// visual styles.  Otherwise, any window creation will fail.
	INITCOMMONCONTROLSEX InitCtrls;
	InitCtrls.dwSize = sizeof(InitCtrls);
	// Set this to include all the common control classes you want to use
	// in your application.
	InitCtrls.dwICC = ICC_WIN95_CLASSES;
	InitCommonControlsEx(&InitCtrls);

	CWinApp::InitInstance();


	AfxEnableControlContainer();

	// Standard initialization
	// If you are not using these features and wish to reduce the size
	// of your final executable, you should remove from the following
	// the specific initialization routines you do not need
	// Change the registry key under which our settings are stored
	// TODO: You should modify this string to be something appropriate
	// such as the name of your company or organization
	SetRegistryKey(_T("Local AppWizard-Generated Applications"));

	CPortAppDlg dlg;
	dlg.m_strName = GetProfileString(szSettings, _T("Name"), dlg.m_strName);
	dlg.m_nCount = GetProfileInt(szSettings, _T("Count"), dlg.m_nCount);
	dlg.m_nLimit = GetProfileInt(szSettings, _T("Limit"), dlg.m_nLimit);
	dlg.m_lOffset = (int)GetProfileInt(szSettings, _T("Offset"), dlg.m_lOffset);
	dlg.m_dwMask = GetProfileInt(szSettings, _T("Mask"), dlg.m_dwMask);
	dlg.m_fRatio = (float)_tstof(GetProfileString(szSettings, _T("Ratio"), _T("0.25")));
	dlg.m_dScale = _tstof(GetProfileString(szSettings, _T("Scale"), _T("1.5")));
	dlg.m_nEnabled = GetProfileInt(szSettings, _T("Enabled"), dlg.m_nEnabled);
	dlg.m_nMode = GetProfileInt(szSettings, _T("Mode"), dlg.m_nMode);
	dlg.m_nColor = GetProfileInt(szSettings, _T("Color"), dlg.m_nColor);
	dlg.m_strShape = GetProfileString(szSettings, _T("Shape"), dlg.m_strShape);

	// The history: one byte of run count, then the mask's bytes.
	BYTE* pHistory = NULL;
	UINT nHistory = 0;
	BYTE nRuns = 0;
	if (GetProfileBinary(szSettings, _T("History"), &pHistory, &nHistory) && nHistory == 5)
		nRuns = pHistory[0];
	delete[] pHistory;
	dlg.m_strStatus.Format(_T("Runs: %u"), (unsigned)nRuns);

	m_pMainWnd = &dlg;
	INT_PTR nResponse = dlg.DoModal();
	if (nResponse == IDOK)
	{
		// TODO: Place code here to handle when the dialog is
		//  dismissed with OK
		WriteProfileString(szSettings, _T("Name"), dlg.m_strName);
		WriteProfileInt(szSettings, _T("Count"), dlg.m_nCount);
		WriteProfileInt(szSettings, _T("Limit"), (int)dlg.m_nLimit);
		WriteProfileInt(szSettings, _T("Offset"), (int)dlg.m_lOffset);
		WriteProfileInt(szSettings, _T("Mask"), (int)dlg.m_dwMask);
		CString strValue;
		strValue.Format(_T("%g"), dlg.m_fRatio);
		WriteProfileString(szSettings, _T("Ratio"), strValue);
		strValue.Format(_T("%g"), dlg.m_dScale);
		WriteProfileString(szSettings, _T("Scale"), strValue);
		WriteProfileInt(szSettings, _T("Enabled"), dlg.m_nEnabled);
		WriteProfileInt(szSettings, _T("Mode"), dlg.m_nMode);
		WriteProfileInt(szSettings, _T("Color"), dlg.m_nColor);
		WriteProfileString(szSettings, _T("Shape"), dlg.m_strShape);
		BYTE history[5] = { (BYTE)(nRuns + 1), 0, 0, 0, 0 };
		memcpy(history + 1, &dlg.m_dwMask, 4);
		WriteProfileBinary(szSettings, _T("History"), history, sizeof(history));
	}
	else if (nResponse == IDCANCEL)
	{
		// TODO: Place code here to handle when the dialog is
		//  dismissed with Cancel
	}
	else if (nResponse == -1)
	{
		TRACE(traceAppMsg, 0, "Warning: dialog creation failed, so application is terminating unexpectedly.\n");
	}

	// Since the dialog has been closed, return FALSE so that we exit the
	//  application, rather than start the application's message pump.
	return FALSE;
}
