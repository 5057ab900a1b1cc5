#pragma once
// Menus of the framework: CMenu over a menu handle, with a per-thread handle map for wrappers
// found by handle (FromHandle), and the message-map entries of menu messages.
#include "framework/CWnd.h"
#include "win32/menu.h"

class MARVANE_API CMenu : public CObject {
    DECLARE_DYNCREATE(CMenu)
public:
    CMenu();
    // Destroys the menu the object holds (Detach first to keep it).
    ~CMenu() override;

    HMENU m_hMenu;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    BOOL operator==(const CMenu& menu) const { return m_hMenu == menu.m_hMenu; }
    BOOL operator!=(const CMenu& menu) const { return m_hMenu != menu.m_hMenu; }

    // A wrapper of the handle: the attached object, else a temporary one that lives until
    // DeleteTempMap or the end of the thread and never destroys the menu.
    static CMenu* FromHandle(HMENU hMenu);
    static CMenu* FromHandlePermanent(HMENU hMenu);
    static void DeleteTempMap();
    BOOL Attach(HMENU hNewMenu);
    HMENU Detach();

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // From the current resource module (AfxGetResourceHandle).
    BOOL LoadMenu(LPCSTR lpszResourceName);
    BOOL LoadMenu(UINT nIDResource);
    BOOL LoadMenuIndirect(const void* lpMenuTemplate);
    BOOL DestroyMenu();

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const CBitmap* pBmp);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0,
                    LPCSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const CBitmap* pBmp);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0,
                    LPCSTR lpszNewItem = nullptr);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const CBitmap* pBmp);
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    BOOL InsertMenuItem(UINT uItem, LPMENUITEMINFOA lpMenuItemInfo, BOOL fByPos = FALSE);

    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags);
    BOOL SetDefaultItem(UINT uItem, BOOL fByPos = FALSE);
    UINT GetDefaultItem(UINT gmdiFlags, BOOL fByPos = FALSE);

    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int nPos) const;
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    BOOL GetMenuItemInfo(UINT uItem, LPMENUITEMINFOA lpMenuItemInfo, BOOL fByPos = FALSE);
    BOOL SetMenuItemInfo(UINT uItem, LPMENUITEMINFOA lpMenuItemInfo, BOOL fByPos = FALSE);
    CMenu* GetSubMenu(int nPos) const;

    // The chosen command with TPM_RETURNCMD; otherwise nonzero on success, the command being
    // posted to the window as WM_COMMAND.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);
    BOOL TrackPopupMenuEx(UINT fuFlags, int x, int y, CWnd* pWnd, LPTPMPARAMS lptpm);

    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
};

// ---- Message-map entries of menu messages -------------------------------------------------------
template <auto F> BOOL AfxThunk_InitMenu(CCmdTarget* w, UINT, WPARAM wp, LPARAM, LRESULT*) {
    (AfxThis<F>(w)->*F)(CMenu::FromHandle((HMENU)wp));
    return TRUE;
}
template <auto F> BOOL AfxThunk_InitMenuPopup(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT*) {
    (AfxThis<F>(w)->*F)(CMenu::FromHandle((HMENU)wp), (UINT)LOWORD(lp), (BOOL)HIWORD(lp));
    return TRUE;
}
template <auto F> BOOL AfxThunk_MenuSelect(CCmdTarget* w, UINT, WPARAM wp, LPARAM lp, LRESULT*) {
    (AfxThis<F>(w)->*F)((UINT)LOWORD(wp), (UINT)HIWORD(wp), (HMENU)lp);
    return TRUE;
}
#define ON_WM_INITMENU() AFX_ENTRY(WM_INITMENU, AfxThunk_InitMenu, OnInitMenu)
#define ON_WM_INITMENUPOPUP() AFX_ENTRY(WM_INITMENUPOPUP, AfxThunk_InitMenuPopup, OnInitMenuPopup)
#define ON_WM_MENUSELECT() AFX_ENTRY(WM_MENUSELECT, AfxThunk_MenuSelect, OnMenuSelect)
