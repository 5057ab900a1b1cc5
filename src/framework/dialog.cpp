// CDialog: modal and modeless dialogs of the framework.
#include "framework/CDialog.h"

#include "framework/CWinApp.h"
#include "win32/resources.h"

// The run-time class data set up here is what lets AfxDlgProc test a window object with IsKindOf
// before casting it to CDialog.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

namespace {

// CreateFromTemplate installs this around the creation call. Subclassing the new window here ties
// it to the object early enough for AfxDlgProc to find the object when WM_INITDIALOG arrives.
void AttachHook(HWND h, void* ctx) {
    static_cast<CDialog*>(ctx)->SubclassWindow(h);
}

} // namespace

CDialog::CDialog()
    : m_lpszTemplateName(nullptr), m_lpDialogTemplate(nullptr), m_pParentWnd(nullptr),
      m_nModalResult(-1), m_bModal(false), m_bContinueModal(false) {}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : CDialog() {
    // The number travels inside the pointer value and there is no string behind it, so the name
    // must go only to calls that accept integer resource names.
    m_lpszTemplateName = MAKEINTRESOURCEA(nIDTemplate);
    m_pParentWnd = pParentWnd;
}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd) : CDialog() {
    m_lpszTemplateName = lpszTemplateName;
    m_pParentWnd = pParentWnd;
}

CDialog::~CDialog() = default;

// Only stores the template; DoModal creates the window later. A null template is refused and
// leaves the earlier settings as they were.
BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATEA lpDialogTemplate, CWnd* pParentWnd) {
    if (!lpDialogTemplate)
        return FALSE;
    m_lpDialogTemplate = lpDialogTemplate;
    m_pParentWnd = pParentWnd;
    return TRUE;
}

// A template in memory wins over a resource name. Returns null when neither is set or the resource
// can't be found or loaded. The locked resource needs no unlocking.
LPCDLGTEMPLATEA CDialog::Template() const {
    if (m_lpDialogTemplate)
        return m_lpDialogTemplate;
    if (!m_lpszTemplateName)
        return nullptr;
    HINSTANCE inst = AfxGetResourceHandle();
    HRSRC r = ::FindResourceA((HMODULE)inst, m_lpszTemplateName, RT_DIALOG);
    if (!r)
        return nullptr;
    HGLOBAL g = ::LoadResource((HMODULE)inst, r);
    return g ? static_cast<LPCDLGTEMPLATEA>(::LockResource(g)) : nullptr;
}

// Shared by the modeless Create calls and DoModal. Fails if the object already has a window.
// WM_INITDIALOG is sent during the creation call, so OnInitDialog has already run when this
// returns.
BOOL CDialog::CreateFromTemplate(LPCDLGTEMPLATEA tpl, HWND hParent) {
    if (!tpl || m_hWnd)
        return FALSE;
    MarvaneSetCreateHook(&AttachHook, this);
    HWND h = ::CreateDialogIndirectParamA(AfxGetInstanceHandle(), tpl, hParent, &AfxDlgProc,
                                          (LPARAM)this);
    // Clear the hook at once, or a window created later could be attached to this dialog.
    MarvaneSetCreateHook(nullptr, nullptr);
    if (!h) {
        // Creation can fail after the hook has attached a window. Dropping the handle lets the
        // object be used for another attempt, since a set m_hWnd is refused above.
        if (m_hWnd)
            Detach();
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    return Create(MAKEINTRESOURCEA(nIDTemplate), pParentWnd);
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd* pParentWnd) {
    m_lpszTemplateName = lpszTemplateName;
    // Template() prefers a memory template, so one left from an earlier call would hide the new
    // name.
    m_lpDialogTemplate = nullptr;
    // A null argument keeps the parent given earlier, for example to the constructor.
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    return CreateFromTemplate(Template(), m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEA lpDialogTemplate, CWnd* pParentWnd) {
    m_lpDialogTemplate = lpDialogTemplate;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    return CreateFromTemplate(lpDialogTemplate, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
}

// Runs a modeless window with its own message loop while the owner is disabled. Returns the value
// given to EndDialog, or -1 if the dialog could not be created or the loop ended without a result.
INT_PTR CDialog::DoModal() {
    LPCDLGTEMPLATEA tpl = Template();
    if (!tpl || m_hWnd)
        return -1;
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!parent) {
        CWnd* main = AfxGetMainWnd();
        parent = main ? main->m_hWnd : ::GetActiveWindow();
    }
    // The parent may be a child window; disabling its top-level window blocks the whole frame.
    HWND owner = parent ? ::GetAncestor(parent, GA_ROOT) : nullptr;
    bool disabled = false;
    // Only an owner that was enabled is disabled here and enabled again later. With nested
    // dialogs, the inner one must not re-enable a window that the outer one disabled.
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        disabled = true;
    }
    // Set these before creation: OnInitDialog may already call EndDialog, and resetting them
    // afterwards would lose its result. The test after creation then skips both showing and
    // looping.
    m_bModal = true;
    m_bContinueModal = true;
    m_nModalResult = -1;
    if (CreateFromTemplate(tpl, owner)) {
        if (m_bContinueModal && m_hWnd) {
            ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
            RunModalLoop();
        }
    }
    // Enable the owner before the dialog is destroyed; while it is disabled, Windows would
    // activate some other window instead.
    if (disabled)
        ::EnableWindow(owner, TRUE);
    if (owner && m_hWnd && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(owner);
    if (m_hWnd)
        DestroyWindow();
    m_bModal = false;
    return m_nModalResult;
}

void CDialog::RunModalLoop() {
    MSG m;
    while (m_bContinueModal && m_hWnd) {
        // The null window handle takes messages for every window of the thread, so other windows
        // keep painting while the dialog is open.
        BOOL got = ::GetMessageA(&m, nullptr, 0, 0);
        // WM_QUIT has been consumed here, so it is posted again to end the outer loop too.
        if (got == 0) {
            ::PostQuitMessage((int)m.wParam);
            break;
        }
        if (got < 0)
            break;
        CWinThread* t = AfxGetThread();
        BOOL done = t ? t->PreTranslateMessage(&m) : CWnd::WalkPreTranslateTree(nullptr, &m);
        if (!done) {
            ::TranslateMessage(&m);
            ::DispatchMessageA(&m);
        }
    }
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_bContinueModal = false;
    if (m_hWnd)
        ::EndDialog(m_hWnd, nResult);
}

// Fills the controls from the members. If that fails, the dialog ends with -1. Returning TRUE lets
// the system set the initial focus.
BOOL CDialog::OnInitDialog() {
    if (!UpdateData(FALSE)) {
        EndDialog(-1);
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnOK() {
    // A value that fails validation keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

// Offers a command to the dialog, then to its parent, then to the thread. Notifications other than
// commands and their UI updates stop at the dialog, as do IDs from 0xF000 up.
BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (((UINT)nCode != CN_COMMAND && (UINT)nCode != CN_UPDATE_COMMAND_UI) || !IS_COMMAND_ID(nID) ||
        nID >= 0xF000)
        return FALSE;
    if (CWnd* owner = GetParent())
        if (owner != this && owner->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    CWinThread* thread = AfxGetThread();
    return thread && thread->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::NextDlgCtrl() const {
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0);
}

void CDialog::PrevDlgCtrl() const {
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0);
}

// With TRUE as the last argument, the message takes a window handle; in NextDlgCtrl and
// PrevDlgCtrl the same parameter is a direction, 0 for next and 1 for previous.
void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl)
        ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, (WPARAM)pWndCtrl->m_hWnd, TRUE);
}

void CDialog::SetDefID(UINT nID) {
    ::SendMessageA(m_hWnd, DM_SETDEFID, nID, 0);
}

// The reply is packed: the low word holds the ID and the high word holds DC_HASDEFID when a
// default button exists.
DWORD CDialog::GetDefID() const {
    return (DWORD)::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (!m_hWnd)
        return FALSE;
    bool input = (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) ||
                 (pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST);
    // Accelerators go first, because IsDialogMessage may consume the same keys for dialog
    // navigation.
    if (input && AfxTranslateDialogAccelerators(this, pMsg))
        return TRUE;
    return input && ::IsDialogMessageA(m_hWnd, pMsg);
}

// Acts on WM_INITDIALOG only; FALSE for the rest leaves them to default dialog handling. The
// object comes from the handle map, so the window must already be attached.
INT_PTR CALLBACK CDialog::AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG)
        return FALSE;
    CWnd* w = CWnd::FromHandlePermanent(hWnd);
    auto* d = w && w->IsKindOf(RUNTIME_CLASS(CDialog)) ? static_cast<CDialog*>(w) : nullptr;
    return d ? d->OnInitDialog() : TRUE;
}
