// PortAppDlg.cpp : implementation file
//

#include "stdafx.h"
#include "PortApp.h"
#include "PortAppDlg.h"

#ifdef _DEBUG
#define new DEBUG_NEW
#endif


// CAboutDlg dialog used for App About

class CAboutDlg : public CDialogEx
{
public:
	CAboutDlg();

// Dialog Data
	enum { IDD = IDD_ABOUTBOX };

	protected:
	virtual void DoDataExchange(CDataExchange* pDX);    // DDX/DDV support

// Implementation
protected:
	DECLARE_MESSAGE_MAP()
};

CAboutDlg::CAboutDlg() : CDialogEx(CAboutDlg::IDD)
{
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
	CDialogEx::DoDataExchange(pDX);
}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialogEx)
END_MESSAGE_MAP()


// CPortAppDlg dialog




CPortAppDlg::CPortAppDlg(CWnd* pParent /*=NULL*/)
	: CDialogEx(CPortAppDlg::IDD, pParent)
	, m_strName(_T("sample"))
	, m_nCount(5)
	, m_nLimit(1000)
	, m_lOffset(-20)
	, m_dwMask(255)
	, m_fRatio(0.25f)
	, m_dScale(1.5)
	, m_nEnabled(1)
	, m_nMode(1)
	, m_nColor(2)
	, m_strShape(_T("Circle"))
{
	m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CPortAppDlg::DoDataExchange(CDataExchange* pDX)
{
	CDialogEx::DoDataExchange(pDX);
	DDX_Text(pDX, IDC_NAME, m_strName);
	DDV_MaxChars(pDX, m_strName, 20);
	DDX_Text(pDX, IDC_COUNT, m_nCount);
	DDV_MinMaxInt(pDX, m_nCount, 0, 100);
	DDX_Text(pDX, IDC_LIMIT, m_nLimit);
	DDX_Text(pDX, IDC_OFFSET, m_lOffset);
	DDX_Text(pDX, IDC_MASK, m_dwMask);
	DDX_Text(pDX, IDC_RATIO, m_fRatio);
	DDX_Text(pDX, IDC_SCALE, m_dScale);
	DDV_MinMaxDouble(pDX, m_dScale, 0.5, 10.0);
	DDX_Check(pDX, IDC_ENABLED, m_nEnabled);
	DDX_Radio(pDX, IDC_MODE_FAST, m_nMode);
	DDX_Control(pDX, IDC_COLOR, m_cbColor);
	DDX_CBIndex(pDX, IDC_COLOR, m_nColor);
	DDX_CBString(pDX, IDC_SHAPE, m_strShape);
	DDX_Text(pDX, IDC_STATUS, m_strStatus);
}

BEGIN_MESSAGE_MAP(CPortAppDlg, CDialogEx)
	ON_WM_SYSCOMMAND()
	ON_WM_PAINT()
	ON_WM_QUERYDRAGICON()
	//}}AFX_MSG_MAP
	ON_BN_CLICKED(IDC_RESET, &CPortAppDlg::OnBnClickedReset)
	ON_EN_CHANGE(IDC_NAME, &CPortAppDlg::OnEnChangeName)
	ON_CBN_SELCHANGE(IDC_COLOR, &CPortAppDlg::OnCbnSelchangeColor)
END_MESSAGE_MAP()


// CPortAppDlg message handlers

BOOL CPortAppDlg::OnInitDialog()
{
	// The lists of the combo boxes, before their selection is exchanged.
	static const TCHAR* const colors[] = { _T("Red"), _T("Green"), _T("Blue") };
	for (int i = 0; i < _countof(colors); i++)
		SendDlgItemMessage(IDC_COLOR, CB_ADDSTRING, 0, (LPARAM)colors[i]);
	static const TCHAR* const shapes[] = { _T("Circle"), _T("Square"), _T("Star") };
	for (int i = 0; i < _countof(shapes); i++)
		SendDlgItemMessage(IDC_SHAPE, CB_ADDSTRING, 0, (LPARAM)shapes[i]);

	CDialogEx::OnInitDialog();

	// Add "About..." menu item to system menu.

	// IDM_ABOUTBOX must be in the system command range.
	ASSERT((IDM_ABOUTBOX & 0xFFF0) == IDM_ABOUTBOX);
	ASSERT(IDM_ABOUTBOX < 0xF000);

	CMenu* pSysMenu = GetSystemMenu(FALSE);
	if (pSysMenu != NULL)
	{
		BOOL bNameValid;
		CString strAboutMenu;
		bNameValid = strAboutMenu.LoadString(IDS_ABOUTBOX);
		ASSERT(bNameValid);
		if (!strAboutMenu.IsEmpty())
		{
			pSysMenu->AppendMenu(MF_SEPARATOR);
			pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
		}
	}

	// Set the icon for this dialog.  The framework does this automatically
	//  when the application's main window is not a dialog
	SetIcon(m_hIcon, TRUE);			// Set big icon
	SetIcon(m_hIcon, FALSE);		// Set small icon

	// TODO: Add extra initialization here

	return TRUE;  // return TRUE  unless you set the focus to a control
}

void CPortAppDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
	if ((nID & 0xFFF0) == IDM_ABOUTBOX)
	{
		CAboutDlg dlgAbout;
		dlgAbout.DoModal();
	}
	else
	{
		CDialogEx::OnSysCommand(nID, lParam);
	}
}

// If you add a minimize button to your dialog, you will need the code below
//  to draw the icon.  For applications using the document/view model,
//  this is automatically done for you by the framework.

void CPortAppDlg::OnPaint()
{
	if (IsIconic())
	{
		CPaintDC dc(this); // device context for painting

		SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

		// Center icon in client rectangle
		int cxIcon = GetSystemMetrics(SM_CXICON);
		int cyIcon = GetSystemMetrics(SM_CYICON);
		CRect rect;
		GetClientRect(&rect);
		int x = (rect.Width() - cxIcon + 1) / 2;
		int y = (rect.Height() - cyIcon + 1) / 2;

		// Draw the icon
		dc.DrawIcon(x, y, m_hIcon);
	}
	else
	{
		CDialogEx::OnPaint();
	}
}

// The system calls this function to obtain the cursor to display while the user drags
//  the minimized window.
HCURSOR CPortAppDlg::OnQueryDragIcon()
{
	return static_cast<HCURSOR>(m_hIcon);
}


void CPortAppDlg::OnBnClickedReset()
{
	m_strName = _T("sample");
	SetDlgItemText(IDC_NAME, m_strName);
	TCHAR szStatus[64];
	_stprintf_s(szStatus, _countof(szStatus), _T("Name reset to %s"), (LPCTSTR)m_strName);
	SetDlgItemText(IDC_STATUS, szStatus);
}


void CPortAppDlg::OnEnChangeName()
{
	CString strName;
	GetDlgItemText(IDC_NAME, strName);
	CString strStatus;
	strStatus.Format(_T("Name: %d characters"), strName.GetLength());
	SetDlgItemText(IDC_STATUS, strStatus);
}


void CPortAppDlg::OnCbnSelchangeColor()
{
	CString strColor;
	m_cbColor.GetLBText(m_cbColor.GetCurSel(), strColor);
	SetDlgItemText(IDC_STATUS, _T("Colour: ") + strColor);
}
