#pragma once
// The drop-down part of the folder browser: a pop-up tree of the shell's places (Desktop, My
// Computer with its drives and Control Panel, My Network Places, My Documents) and of the
// chains of folders added by path. A pick (click or Enter) hides the tree and sends the dialog
// WM_USER + 102 with the picked item's CFolder node. The tree owns its nodes: they are released
// when their items are deleted, when the window is destroyed and with the object.
#include "CFolder.h"
#include "framework/Controls.h"

class CComboBoxFolder;

// Sent to the dialog with the picked node (CFolder*) as first parameter.
#define WM_FOLDER_PICKED (WM_USER + 102)

class MARVANE_API CTreeCtrlFolder : public CTreeCtrl {
public:
    CTreeCtrlFolder();
    ~CTreeCtrlFolder() override;
    CTreeCtrlFolder(const CTreeCtrlFolder&) = delete;
    CTreeCtrlFolder& operator=(const CTreeCtrlFolder&) = delete;

    // Loads the ten item images (the library's bitmap 129) and gives them to the tree.
    void CreateImageList();
    // Fills the tree with the places, the drives and the system folder's chain; picks Desktop.
    void Init(CComboBoxFolder* pComboBox);
    // Inserts node as the last child of parent (the root for null or TVI_ROOT); the tree owns
    // the node from then on, and deletes it when it cannot be inserted.
    _TREEITEM* AddFolder(CFolder* pFolder, _TREEITEM* hParent);
    // Shows the chain of folders of a path (either separator, a host path is taken on its
    // drive) and selects its deepest item, adding the levels that are missing.
    void AddPath(CString sPath);
    // Depth first from the item through its children and following siblings; the first item
    // whose node path matches without regard to case.
    _TREEITEM* Search(_TREEITEM* hItem, CString sPath);
    _TREEITEM* SearchChildOneLevel(_TREEITEM* hItem, CString sPath);
    int SelectItem(_TREEITEM* hItem);
    _TREEITEM* GetSelectedItem();
    CString GetSelectedPath();
    // Picks the next (nDirection != 0) or previous visible item and tells the dialog.
    void SelectNextItem(int nDirection);
    void Inform();
    void HideAndInform();
    // Shows the tree at (left, top) with width right and height bottom.
    void Display(CRect rect);
    // Deletes the nodes of the item, its descendants and its following siblings; items stay.
    _TREEITEM* FreeMemory(_TREEITEM* hItem);
    // Deletes every node, then every item.
    void FreeMemory();

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnItemexpanded(NMHDR* pNMHDR, LRESULT* pResult);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnKillFocus(CWnd* pNewWnd);
    void OnDestroy();

    _TREEITEM* m_hSelectedItem;
    CImageList m_ImageList;
    CComboBoxFolder* m_pComboBox;

    DECLARE_MESSAGE_MAP()
};
