/*
 * Declares C++ classes for the system's control windows, one class per window class, all derived
 * from CWnd. The objects carry no state of their own apart from the header wrapper inside the list
 * view; items, selection and ranges live in the window. Constructing an object and creating its
 * window are separate steps, the second done by Create or CreateEx. Button, static, combo box and
 * list box also override OnChildNotify, through which messages sent to the parent come back to the
 * control for owner drawing. Many index results use -1 for failure, so test them before use.
 */
#pragma once
// The framework's standard controls: thin CWnd classes over the system's button, static, combo
// box, edit and tree view classes. Owner-drawn controls receive their WM_DRAWITEM and
// WM_MEASUREITEM through reflection in the virtual DrawItem and MeasureItem.
#include "framework/CString.h"
#include "framework/Collections.h"
#include "framework/CWnd.h"
#include "framework/Gdi.h"
#include "win32/controls.h"

class MARVANE_API CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    CButton() = default;
    ~CButton() override;
    // This signature would hide CWnd's Create; the using-declaration after it keeps both callable.
    // The other control classes repeat the pattern.
    virtual BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                        UINT nID);
    using CWnd::Create;
    // A button's state combines check, pushed and focus bits, so test it with a mask such as
    // BST_PUSHED instead of comparing the whole value.
    UINT GetState() const;
    // Highlighting changes how the button looks, as if it were held down; it does not change the
    // check state.
    void SetState(BOOL bHighlight);
    int GetCheck() const;
    // Takes BST_UNCHECKED, BST_CHECKED or, for three-state buttons, BST_INDETERMINATE.
    void SetCheck(int nCheck);
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
    // A button does not take over the bitmap it shows, so the handle must stay valid while
    // displayed and be deleted by its owner afterwards.
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const;
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;
    void Click();
    // Owner drawing (BS_OWNERDRAW): called with the parent's WM_DRAWITEM.
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    // An override in a derived class should pass on the messages it does not handle, or DrawItem
    // is no longer reached this way.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class MARVANE_API CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    CStatic() = default;
    ~CStatic() override;
    // Statics created without an ID share the default one, so give a distinct nID to a control
    // that must be found by ID.
    virtual BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                        UINT nID = 0xffff);
    using CWnd::Create;
    // A static control shows a bitmap when it has the SS_BITMAP style and an icon when it has
    // SS_ICON.
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const;
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;
    // Owner drawing (SS_OWNERDRAW).
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class MARVANE_API CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    CEdit() = default;
    ~CEdit() override;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;
    // The end is the position after the last selected character, so equal values mean that there
    // is just a caret.
    void GetSel(int& nStartChar, int& nEndChar) const;
    // Packs the start into the low word and the end into the high word: a selection from 2 to 5
    // gives 0x00050002. Positions above 65535 do not fit, so use the two-integer form for long
    // text.
    DWORD GetSel() const;
    // In an edit control 0 and -1 select all the text, while a start of -1 removes the selection.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void SetSel(DWORD dwSelection, BOOL bNoScroll = FALSE);
    // With nothing selected, the text is inserted at the caret.
    void ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo = FALSE);
    void Clear();
    // The limit applies to what the user enters. It neither cuts existing text nor restricts text
    // set by the program.
    void SetLimitText(UINT nMax);
    UINT GetLimitText() const;
    void LimitText(int nChars = 0);
    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    // A zero character makes the edit control show the typed text itself.
    void SetPasswordChar(char ch);
    char GetPasswordChar() const;
};

class MARVANE_API CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    CComboBox() = default;
    ~CComboBox() override;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;
    int GetCount() const;
    int GetCurSel() const;
    // -1 clears the selection. A selection set by the program does not send CBN_SELCHANGE, so any
    // work tied to that notification has to be started separately.
    int SetCurSel(int nSelect);
    // With CBS_SORT the item goes to its sorted place, so use the returned index for SetItemData
    // instead of assuming the end.
    int AddString(LPCSTR lpszString);
    // Ignores CBS_SORT and inserts exactly where told; -1 means the end.
    int InsertString(int nIndex, LPCSTR lpszString);
    // Later items move down by one, so delete several from the highest index to the lowest.
    int DeleteString(UINT nIndex);
    void ResetContent();
    // No buffer size is passed: lpszText must hold GetLBTextLen plus one for the terminating null,
    // for example 6 bytes for a 5-character item.
    int GetLBText(int nIndex, LPSTR lpszText) const;
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const;
    // The value belongs to the caller; the control does not free what it may point to. A stored -1
    // looks the same as CB_ERR.
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    void* GetItemDataPtr(int nIndex) const;
    int SetItemDataPtr(int nIndex, void* pData);
    // Matches a prefix without regard to case, starting after nStartAfter and wrapping round to
    // the top; -1 searches from the first item. FindStringExact needs the whole text to match.
    int FindString(int nStartAfter, LPCSTR lpszString) const;
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const;
    int SelectString(int nStartAfter, LPCSTR lpszString);
    void ShowDropDown(BOOL bShowIt = TRUE);
    BOOL GetDroppedState() const;
    // The rectangle is in screen coordinates, so convert it before using it with the parent's
    // client area.
    void GetDroppedControlRect(LPRECT lprect) const;
    // Index -1 stands for the selection field instead of a list item.
    int GetItemHeight(int nIndex) const;
    int SetItemHeight(int nIndex, UINT cyItemHeight);
    int GetDroppedWidth() const;
    int SetDroppedWidth(UINT nWidth);
    // Owner drawing (CBS_OWNERDRAWFIXED / CBS_OWNERDRAWVARIABLE).
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    // With the fixed style the system asks for the height while the control is being created; with
    // the variable style it asks for each item.
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class MARVANE_API CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    CTreeCtrl() = default;
    ~CTreeCtrl() override;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                          UINT nID);
    using CWnd::CreateEx;

    HTREEITEM InsertItem(LPTVINSERTSTRUCTA lpInsertStruct);
    // nMask holds the TVIF_ bits that say which of the other values count; the tree view ignores a
    // value whose bit is not set.
    HTREEITEM InsertItem(UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                         UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
    // By default the item becomes the last one at the top level.
    HTREEITEM InsertItem(LPCSTR lpszItem, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(LPCSTR lpszItem, int nImage, int nSelectedImage,
                         HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    // Removes the whole branch below the item too, so handles kept for its descendants become
    // invalid along with hItem.
    BOOL DeleteItem(HTREEITEM hItem);
    BOOL DeleteAllItems();
    BOOL Expand(HTREEITEM hItem, UINT nCode);
    UINT GetCount() const;
    // Counts how many items fit fully in the window, which may be more than the tree holds.
    UINT GetVisibleCount() const;
    UINT GetIndent() const;
    void SetIndent(UINT nIndent);
    SHORT GetItemHeight() const;
    SHORT SetItemHeight(SHORT cyHeight);

    // The caller sets the item handle and mask first, and for TVIF_TEXT a buffer and its size as
    // well; the control fills in what was asked for.
    BOOL GetItem(TVITEMA* pItem) const;
    BOOL SetItem(TVITEMA* pItem);
    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, LPCSTR lpszItem);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
    BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
    // Only bits in nStateMask change. With a mask of TVIS_BOLD | TVIS_CUT and a state of
    // TVIS_BOLD, the item turns bold, loses the cut look and keeps its other states.
    BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
    BOOL ItemHasChildren(HTREEITEM hItem) const;
    // Fails for an item hidden under a collapsed parent, so check the result before reading
    // lpRect.
    BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;

    // nCode is a TVGN_ relation such as next sibling or parent. Null means there is no such item,
    // which is what ends a walk through siblings.
    HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetParentItem(HTREEITEM hItem) const;
    HTREEITEM GetFirstVisibleItem() const;
    HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const;
    // Visible means not hidden by a collapsed parent: this is the last expanded item of the tree
    // and may lie below the window's edge.
    HTREEITEM GetLastVisibleItem() const;
    HTREEITEM GetSelectedItem() const;
    HTREEITEM GetDropHilightItem() const;
    BOOL Select(HTREEITEM hItem, UINT nCode);
    BOOL SelectItem(HTREEITEM hItem);
    // Marks the item as a drop target and leaves the real selection alone; null takes the mark
    // away.
    BOOL SelectDropTarget(HTREEITEM hItem);
    BOOL SelectSetFirstVisible(HTREEITEM hItem);
    // May expand parent items as well as scroll, so the tree's layout can change.
    BOOL EnsureVisible(HTREEITEM hItem);

    // The point is in the control's client coordinates, so convert a screen position such as the
    // cursor's first.
    HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const;

    // The list stays the caller's; the returned wrapper is temporary.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    CImageList* GetImageList(int nImageList) const;
};

// ---- List box, scroll bar and the common controls (ctl_controls2.cpp) -----------------------

class MARVANE_API CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    CListBox() = default;
    ~CListBox() override;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;
    int GetCount() const;
    int GetHorizontalExtent() const;
    // A list box does not measure its items: the horizontal scroll bar depends on the width in
    // pixels set here, and on WS_HSCROLL.
    void SetHorizontalExtent(int cxExtent);
    int GetTopIndex() const;
    int SetTopIndex(int nIndex);
    // Reserves memory ahead of adding many items; it adds none itself.
    int InitStorage(int nItems, UINT nBytes);
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    void* GetItemDataPtr(int nIndex) const;
    int SetItemDataPtr(int nIndex, void* pData);
    int GetItemRect(int nIndex, LPRECT lpRect) const;
    UINT ItemFromPoint(CPoint pt, BOOL& bOutside) const;
    int SetItemHeight(int nIndex, UINT cyItemHeight);
    int GetItemHeight(int nIndex) const;
    // Gives a positive value for selected, 0 for not selected and LB_ERR for a bad index. LB_ERR
    // is non-zero, so do not use the result as a plain truth value.
    int GetSel(int nIndex) const;
    int GetText(int nIndex, LPSTR lpszBuffer) const;
    void GetText(int nIndex, CString& rString) const;
    int GetTextLen(int nIndex) const;
    // Single selection
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    // Multiple selection
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    int GetCaretIndex() const;
    int SetCaretIndex(int nIndex, BOOL bScroll = TRUE);
    int GetSelCount() const;
    // For multiple-selection lists; size rgIndex from GetSelCount and pass that size as nMaxItems.
    int GetSelItems(int nMaxItems, LPINT rgIndex) const;
    // Both ends are included, so 3 to 5 changes three items.
    int SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem);
    void SetAnchorIndex(int nIndex);
    int GetAnchorIndex() const;
    // Items
    int AddString(LPCSTR lpszItem);
    int DeleteString(UINT nIndex);
    int InsertString(int nIndex, LPCSTR lpszItem);
    void ResetContent();
    int FindString(int nStartAfter, LPCSTR lpszItem) const;
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const;
    int SelectString(int nStartAfter, LPCSTR lpszItem);
    // Owner drawing (LBS_OWNERDRAWFIXED / LBS_OWNERDRAWVARIABLE), sorting and deletion.
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    // Needed for a sorted owner-drawn list that does not keep strings. The answer is negative,
    // zero or positive as the first item sorts before, equal to or after the second.
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);
    // The system reports items removed singly, by a reset or with the control, which makes this
    // the place to free memory held in item data.
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class MARVANE_API CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    CScrollBar() = default;
    ~CScrollBar() override;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;
    int GetScrollPos() const;
    // A scroll bar does not move its own thumb after the user's action; the handler of WM_HSCROLL
    // or WM_VSCROLL has to set the new position.
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE);
    void GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const;
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    void ShowScrollBar(BOOL bShow = TRUE);
    BOOL EnableScrollBar(UINT nArrowFlags = ESB_ENABLE_BOTH);
    // The page size shortens the reachable range: with a range of 0 to 99 and a page of 10, the
    // user can scroll no further than 90.
    BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL);
    int GetScrollLimit();
};

class MARVANE_API CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    CProgressCtrl() = default;
    ~CProgressCtrl() override;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;
    // Limits are 16-bit here; use SetRange32 for larger ones.
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper) const;
    int GetPos() const;
    int SetPos(int nPos);
    int OffsetPos(int nPos);
    int SetStep(int nStep);
    int GetStep() const;
    // Advances by the step size and starts again from the beginning once the maximum is passed, so
    // a bar that should stay full needs SetPos.
    int StepIt();
    COLORREF SetBarColor(COLORREF clrBar);
    COLORREF SetBkColor(COLORREF clrNew);
    // The bar must have the PBS_MARQUEE style; the interval is in milliseconds.
    BOOL SetMarquee(BOOL fMarqueeMode, int nInterval);
};

class MARVANE_API CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    CSliderCtrl() = default;
    ~CSliderCtrl() override;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;
    int GetLineSize() const;
    // The line size is the move for an arrow key, the page size the move for a page key or a click
    // in the channel.
    int SetLineSize(int nSize);
    int GetPageSize() const;
    int SetPageSize(int nSize);
    int GetRangeMax() const;
    int GetRangeMin() const;
    void GetRange(int& nMin, int& nMax) const;
    // With bRedraw left FALSE, several range changes can be made and drawn once by the last call.
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE);
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE);
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    void GetSelection(int& nMin, int& nMax) const;
    // The slider needs the TBS_ENABLESELRANGE style to have a selection range.
    void SetSelection(int nMin, int nMax);
    void ClearSel(BOOL bRedraw = FALSE);
    void GetChannelRect(LPRECT lprc) const;
    void GetThumbRect(LPRECT lprc) const;
    int GetPos() const;
    void SetPos(int nPos);
    UINT GetNumTics() const;
    // The array belongs to the control and leaves out the first and last ticks, so it has two
    // entries fewer than GetNumTics. A range of 0 to 10 with a tick at each step counts 11 ticks
    // but lists 9.
    DWORD* GetTicArray() const;
    int GetTic(int nTic) const;
    int GetTicPos(int nTic) const;
    BOOL SetTic(int nTic);
    // Takes effect for sliders with the TBS_AUTOTICKS style.
    void SetTicFreq(int nFreq);
    void ClearTics(BOOL bRedraw = FALSE);
    // fLocation TRUE means the left or upper end of the slider, FALSE the right or lower end.
    CWnd* SetBuddy(CWnd* pWndBuddy, BOOL fLocation = TRUE);
    CWnd* GetBuddy(BOOL fLocation = TRUE) const;
};

class MARVANE_API CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    CSpinButtonCtrl() = default;
    ~CSpinButtonCtrl() override;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;
    BOOL SetAccel(int nAccel, UDACCEL* pAccel);
    UINT GetAccel(int nAccel, UDACCEL* pAccel) const;
    int SetBase(int nBase);
    UINT GetBase() const;
    // The buddy's text follows the position only if the spin button has UDS_SETBUDDYINT.
    CWnd* SetBuddy(CWnd* pWndBuddy);
    CWnd* GetBuddy() const;
    int SetPos(int nPos);
    int GetPos() const; // the high word is non-zero when the buddy's text is not a number
    int SetPos32(int nPos);
    int GetPos32(LPBOOL lpbError = nullptr) const;
    // nUpper may be less than nLower, which turns the direction of the arrows round. A new spin
    // button starts with such a range, so set one before use.
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    // The upper limit is in the low word and the lower limit in the high word: 0 to 100 reads as
    // 0x00000064.
    DWORD GetRange() const;
    void GetRange(int& lower, int& upper) const;
    void GetRange32(int& lower, int& upper) const;
};

class MARVANE_API CHeaderCtrl : public CWnd {
    DECLARE_DYNAMIC(CHeaderCtrl)
public:
    CHeaderCtrl() = default;
    ~CHeaderCtrl() override;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;
    int GetItemCount() const;
    BOOL GetItem(int nPos, HDITEMA* pHeaderItem) const;
    BOOL SetItem(int nPos, HDITEMA* pHeaderItem);
    int InsertItem(int nPos, HDITEMA* phdi);
    BOOL DeleteItem(int nPos);
    BOOL GetItemRect(int nIndex, LPRECT lpRect) const;
    // The caller supplies the available rectangle and a WINDOWPOS to fill; the header still has to
    // be moved to that position.
    BOOL Layout(HDLAYOUT* pHeaderLayout);
    int HitTest(LPHDHITTESTINFO pHeaderHitTestInfo);
    CImageList* SetImageList(CImageList* pImageList);
    CImageList* GetImageList() const;
};

class MARVANE_API CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    CListCtrl() = default;
    ~CListCtrl() override;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                          UINT nID);
    using CWnd::CreateEx;

    COLORREF GetBkColor() const;
    BOOL SetBkColor(COLORREF cr);
    COLORREF GetTextColor() const;
    BOOL SetTextColor(COLORREF cr);
    COLORREF GetTextBkColor() const;
    BOOL SetTextBkColor(COLORREF cr);
    // The list stays the caller's; the returned wrapper is temporary.
    CImageList* GetImageList(int nImageList) const;
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    int GetItemCount() const;
    // For an LVS_OWNERDATA list this sets the number of virtual items; for other lists it reserves
    // memory and adds no items.
    void SetItemCount(int nItems);
    BOOL SetItemCountEx(int iCount, DWORD dwFlags = LVSICF_NOINVALIDATEALL);
    // The control may point pszText at its own text instead of filling the buffer, so read the
    // text through the structure afterwards.
    BOOL GetItem(LVITEMA* pItem) const;
    // Changes an existing item or subitem; a new row has to come from InsertItem.
    BOOL SetItem(const LVITEMA* pItem);
    BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCSTR lpszItem, int nImage, UINT nState,
                 UINT nStateMask, LPARAM lParam);
    UINT GetItemState(int nItem, UINT nMask) const;
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const;
    BOOL SetItemText(int nItem, int nSubItem, LPCSTR lpszText);
    DWORD_PTR GetItemData(int nItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    // The search starts after nItem, so begin with -1 and pass each result back until -1 is
    // returned.
    int GetNextItem(int nItem, int nFlags) const;
    // Start of a loop with GetNextSelectedItem, which moves the position on until it is null. The
    // value is meant for that method and names no ListStore node.
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;
    UINT GetSelectedCount() const;
    int GetSelectionMark() const;
    int SetSelectionMark(int iIndex);
    int InsertItem(const LVITEMA* pItem);
    // A list with a sort style may place the item elsewhere, so use the returned index to set its
    // subitems.
    int InsertItem(int nItem, LPCSTR lpszItem);
    int InsertItem(int nItem, LPCSTR lpszItem, int nImage);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int InsertColumn(int nCol, const LVCOLUMNA* pColumn);
    int InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    BOOL GetColumn(int nCol, LVCOLUMNA* pColumn) const;
    BOOL SetColumn(int nCol, const LVCOLUMNA* pColumn);
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);
    // The header is a child window of the list view, and its wrapper is the m_header member: do
    // not delete it or use it after this object is gone.
    CHeaderCtrl* GetHeaderCtrl() const;
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    int HitTest(LVHITTESTINFO* pHitTestInfo) const;
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    int SubItemHitTest(LPLVHITTESTINFO pInfo);
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const;
    // The callback receives the two items' lParam values, whereas SortItemsEx passes their current
    // indexes. Indexes saved before sorting may name other items afterwards.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);
    BOOL SortItemsEx(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);
    DWORD GetExtendedStyle() const;
    // Takes LVS_EX_ flags, which are separate from the dwExStyle of CreateEx. Combine with
    // GetExtendedStyle to add one and keep the rest.
    DWORD SetExtendedStyle(DWORD dwNewStyle);
    int GetTopIndex() const;
    int GetCountPerPage() const;
    BOOL Scroll(CSize size);
    // Marks the items for repainting; they are drawn when the window next handles WM_PAINT.
    BOOL RedrawItems(int nFirst, int nLast);
    BOOL Update(int nItem);
    int FindItem(LVFINDINFOA* pFindInfo, int nStart = -1) const;
    int GetStringWidth(LPCSTR lpsz) const;

private:
    // Mutable because GetHeaderCtrl is const and yet has to attach it.
    mutable CHeaderCtrl m_header; // attached to the list view's header when first asked for
};

class MARVANE_API CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    CTabCtrl() = default;
    ~CTabCtrl() override;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;
    CImageList* GetImageList() const;
    CImageList* SetImageList(CImageList* pImageList);
    int GetItemCount() const;
    BOOL GetItem(int nItem, TCITEMA* pTabCtrlItem) const;
    BOOL SetItem(int nItem, TCITEMA* pTabCtrlItem);
    LONG InsertItem(int nItem, TCITEMA* pTabCtrlItem);
    LONG InsertItem(int nItem, LPCSTR lpszItem);
    LONG InsertItem(int nItem, LPCSTR lpszItem, int nImage);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    BOOL GetItemRect(int nItem, LPRECT lpRect) const;
    int GetCurSel() const;
    // Sends neither TCN_SELCHANGING nor TCN_SELCHANGE, so the caller has to switch the displayed
    // page itself.
    int SetCurSel(int nItem);
    int GetCurFocus() const;
    // Differs from SetCurSel: without the button style it also changes the selected tab and sends
    // the notifications.
    void SetCurFocus(int nItem);
    CSize SetItemSize(CSize size);
    void SetPadding(CSize size);
    int GetRowCount() const;
    int SetMinTabWidth(int cx);
    int HitTest(TCHITTESTINFO* pHitTestInfo) const;
    // Converts lpRect in place: TRUE turns a display area into the window rectangle that surrounds
    // it, FALSE turns a window rectangle into the area left for the page.
    void AdjustRect(BOOL bLarger, LPRECT lpRect);
};
