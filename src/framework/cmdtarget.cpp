// CCmdTarget: message maps and command handlers; CCmdUI: command user-interface updates.
#include "framework/CCmdTarget.h"

#include "framework/CWnd.h"
#include "win32/controls.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

CCmdTarget::~CCmdTarget() = default;

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code,
                                                     UINT id, bool command) {
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; e++) {
            if (e->nMessage != message)
                continue;
            if (command) {
                if (e->nCode != code)
                    continue;
                if (e->nID || e->nLastID)
                    if (id < e->nID || id > e->nLastID)
                        continue;
            }
            return e;
        }
        if (!map->pfnGetBaseMap)
            break;
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO*) {
    const AFX_MSGMAP_ENTRY* e =
        FindMessageEntry(GetMessageMap(), WM_COMMAND, (UINT)nCode, nID, true);
    if (!e)
        return FALSE;
    LRESULT r = 0;
    if ((UINT)nCode == CN_UPDATE_COMMAND_UI) {
        auto* ui = static_cast<CCmdUI*>(pExtra);
        if (!ui)
            return FALSE;
        // The handler may ask for the update to go on to the next target.
        ui->m_bContinueRouting = FALSE;
        e->pfn(this, WM_COMMAND, MAKEWPARAM(nID, nCode), (LPARAM)ui, &r);
        return !ui->m_bContinueRouting;
    }
    return e->pfn(this, WM_COMMAND, MAKEWPARAM(nID, nCode), (LPARAM)pExtra, &r);
}

// ---- CCmdUI ---------------------------------------------------------------------------------

CCmdUI::CCmdUI()
    : m_nID(0), m_nIndex(0), m_pMenu(nullptr), m_pSubMenu(nullptr), m_pOther(nullptr),
      m_bEnableChanged(FALSE), m_bContinueRouting(FALSE) {}

void CCmdUI::Enable(BOOL bOn) {
    if (m_pOther && m_pOther->m_hWnd) {
        // A control losing its enabled state must not keep the focus.
        if (!bOn && ::GetFocus() == m_pOther->m_hWnd) {
            HWND parent = ::GetParent(m_pOther->m_hWnd);
            if (parent)
                ::SendMessageA(parent, WM_NEXTDLGCTL, 0, FALSE);
        }
        ::EnableWindow(m_pOther->m_hWnd, bOn);
    }
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
    if (!m_pOther || !m_pOther->m_hWnd)
        return;
    // Only buttons that can be checked take a check state.
    if (::SendMessageA(m_pOther->m_hWnd, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)
        ::SendMessageA(m_pOther->m_hWnd, BM_SETCHECK, (WPARAM)nCheck, 0);
}

void CCmdUI::SetRadio(BOOL bOn) {
    SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(LPCSTR lpszText) {
    if (m_pOther && m_pOther->m_hWnd && lpszText)
        ::SetWindowTextA(m_pOther->m_hWnd, lpszText);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
    if (!pTarget || m_nID == 0 || m_nID == (UINT)-1)
        return FALSE;
    m_bEnableChanged = FALSE;
    BOOL handled = pTarget->OnCmdMsg(m_nID, (int)CN_UPDATE_COMMAND_UI, this, nullptr);
    if (!handled && bDisableIfNoHndler && !m_bEnableChanged) {
        // Enabled only when some target has a command handler for it.
        BOOL command = CCmdTarget::FindMessageEntry(pTarget->GetMessageMap(), WM_COMMAND,
                                                    CN_COMMAND, m_nID, true) != nullptr;
        Enable(command);
    }
    return handled;
}
