#pragma once
// The closed part of the folder browser: an owner-drawn combo box that shows the icon and name
// of the picked folder and drops down a CTreeCtrlFolder in place of its own list. The dialog
// gives the combo box an owner-drawn style and calls Init once the window is attached.
#include "CTreeCtrlFolder.h"
#include "framework/Controls.h"

class MARVANE_API CComboBoxFolder : public CComboBox {
public:
    CComboBoxFolder();
    ~CComboBoxFolder() override;
    CComboBoxFolder(const CComboBoxFolder&) = delete;
    CComboBoxFolder& operator=(const CComboBoxFolder&) = delete;

    // Creates and fills the tree; width and height of the dropped tree (0 or less: the combo
    // box's client width, and 100).
    void Init(int nWidth, int nHeight);
    void DisplayTree();
    int GetDroppedState();
    void SetDroppedWidth(int nWidth);
    int GetDroppedWidth();
    void SetDroppedHeight(int nHeight);
    int GetDroppedHeight();
    void AddPath(CString sPath);
    CString GetSelectedPath();

    void DrawItem(tagDRAWITEMSTRUCT* lpDrawItemStruct) override;
    void MeasureItem(tagMEASUREITEMSTRUCT* lpMeasureItemStruct) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    int m_nIconSize;
    int m_nDroppedHeight;
    int m_nDroppedWidth;
    CTreeCtrlFolder m_TreeCtrl;

protected:
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()
};
