#pragma once
// Dialogs of the framework: modal (DoModal) and modeless (Create), from a dialog resource of the
// current resource module or from a template in memory (see win32/dlgtemplate.h).
#include "framework/CWnd.h"
#include "framework/DataExchange.h"
#include "win32/menu.h"

class MARVANE_API CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Modal use of a template in memory; the template must outlive DoModal.
    BOOL InitModalIndirect(LPCDLGTEMPLATEA lpDialogTemplate, CWnd* pParentWnd = nullptr);
    // Modeless dialogs.
    using CWnd::Create;
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    BOOL Create(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    BOOL CreateIndirect(LPCDLGTEMPLATEA lpDialogTemplate, CWnd* pParentWnd = nullptr);

    // Runs the dialog until EndDialog; returns its result, or -1 when it cannot be created.
    virtual INT_PTR DoModal();
    // Exchanges the members to the controls (UpdateData(FALSE)); when that fails the dialog
    // ends with -1.
    virtual BOOL OnInitDialog();
    void EndDialog(int nResult);

    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void SetDefID(UINT nID);
    DWORD GetDefID() const;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Commands the dialog does not handle go to its parent window, then to the thread's object
    // (the application), for command identifiers from 0x8000 to 0xEFFF.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Accelerators that PreTranslateMessage applies for this dialog before the dialog keys.
    HACCEL m_hAccelTable = nullptr;

protected:
    // Ends the dialog with IDOK once UpdateData(TRUE) succeeded.
    virtual void OnOK();
    virtual void OnCancel();
    // The template to create from: the resource or the one in memory; null when there is none.
    LPCDLGTEMPLATEA Template() const;
    BOOL CreateFromTemplate(LPCDLGTEMPLATEA tpl, HWND hParent);
    void RunModalLoop();

    LPCSTR m_lpszTemplateName; // name or MAKEINTRESOURCE identifier
    LPCDLGTEMPLATEA m_lpDialogTemplate;
    CWnd* m_pParentWnd;
    INT_PTR m_nModalResult;
    bool m_bModal;
    bool m_bContinueModal;

    static INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

// The dialog's accelerators, then its thread's when it is the thread's main window (see CMenu.h).
MARVANE_API BOOL AfxTranslateDialogAccelerators(CDialog* pDlg, MSG* pMsg);
