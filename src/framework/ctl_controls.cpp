// The framework's standard controls.
#include "framework/Controls.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

namespace {

// Creates a child control, or a pop-up one when the style asks for it.
BOOL CreateControl(CWnd* w, DWORD ex, LPCSTR cls, LPCSTR text, DWORD style, const RECT& rc,
                   CWnd* parent, UINT id) {
    // A pop-up has no control id: CreateEx takes a menu handle in that place, so id is dropped and
    // parent, if given, becomes the owner. The RECT is turned into a size here, so left 10 and
    // right 110 give a width of 100.
    if (style & WS_POPUP)
        return w->CreateEx(ex, cls, text, style, rc.left, rc.top, rc.right - rc.left,
                           rc.bottom - rc.top, parent ? parent->GetSafeHwnd() : nullptr,
                           (HMENU) nullptr);
    return w->CreateEx(ex, cls, text, style | WS_CHILD, rc, parent, id);
}

// Owner-draw messages that no reflected entry took go to the virtual handlers.
BOOL OwnerDraw(CWnd* w, UINT message, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_DRAWITEM) {
        w->DrawItem((LPDRAWITEMSTRUCT)lParam);
    } else if (message == WM_MEASUREITEM) {
        w->MeasureItem((LPMEASUREITEMSTRUCT)lParam);
    } else {
        return FALSE;
    }
    // TRUE is the reply that tells Windows the owner-draw message was processed; callers with no
    // interest in it may pass null.
    if (pResult)
        *pResult = TRUE;
    return TRUE;
}

} // namespace

// ---- CButton ------------------------------------------------------------------------------------

CButton::~CButton() = default;

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                     UINT nID) {
    return CreateControl(this, 0, WC_BUTTONA, lpszCaption, dwStyle, rect, pParentWnd, nID);
}
UINT CButton::GetState() const {
    return (UINT)SendMessage(BM_GETSTATE);
}
void CButton::SetState(BOOL bHighlight) {
    SendMessage(BM_SETSTATE, (WPARAM)bHighlight);
}
int CButton::GetCheck() const {
    return (int)SendMessage(BM_GETCHECK);
}
void CButton::SetCheck(int nCheck) {
    SendMessage(BM_SETCHECK, (WPARAM)nCheck);
}
UINT CButton::GetButtonStyle() const {
    // The low 16 bits hold the button's own styles and the high bits the general window ones:
    // 0x50000003 gives 3, BS_AUTOCHECKBOX.
    return (UINT)GetStyle() & 0xFFFF;
}
void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) {
    SendMessage(BM_SETSTYLE, nStyle, (LPARAM)bRedraw);
}
// Returns the handle that was set before, or null. Neither bitmap is destroyed here, so the caller
// must keep the new one alive while it is shown and free the old one if it owns it.
HBITMAP CButton::SetBitmap(HBITMAP hBitmap) {
    return (HBITMAP)SendMessage(BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)hBitmap);
}
HBITMAP CButton::GetBitmap() const {
    return (HBITMAP)SendMessage(BM_GETIMAGE, IMAGE_BITMAP);
}
HICON CButton::SetIcon(HICON hIcon) {
    return (HICON)SendMessage(BM_SETIMAGE, IMAGE_ICON, (LPARAM)hIcon);
}
HICON CButton::GetIcon() const {
    return (HICON)SendMessage(BM_GETIMAGE, IMAGE_ICON);
}
// BM_CLICK is sent, not posted, so the parent's click handler has run by the time this returns.
void CButton::Click() {
    SendMessage(BM_CLICK);
}
// An owner-draw button stays unpainted until a derived class overrides this.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}
// The base class goes first, so a message-map entry in a derived class wins over DrawItem. Only
// WM_DRAWITEM passes the second test; for other messages FALSE leaves the handling to the parent.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (CWnd::OnChildNotify(message, wParam, lParam, pResult))
        return TRUE;
    return message == WM_DRAWITEM && OwnerDraw(this, message, lParam, pResult);
}

// ---- CStatic ------------------------------------------------------------------------------------

CStatic::~CStatic() = default;

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, 0, WC_STATICA, lpszText, dwStyle, rect, pParentWnd, nID);
}
HBITMAP CStatic::SetBitmap(HBITMAP hBitmap) {
    return (HBITMAP)SendMessage(STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)hBitmap);
}
HBITMAP CStatic::GetBitmap() const {
    return (HBITMAP)SendMessage(STM_GETIMAGE, IMAGE_BITMAP);
}
HICON CStatic::SetIcon(HICON hIcon) {
    return (HICON)SendMessage(STM_SETICON, (WPARAM)hIcon);
}
HICON CStatic::GetIcon() const {
    return (HICON)SendMessage(STM_GETICON);
}
void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}
BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (CWnd::OnChildNotify(message, wParam, lParam, pResult))
        return TRUE;
    return message == WM_DRAWITEM && OwnerDraw(this, message, lParam, pResult);
}

// ---- CEdit --------------------------------------------------------------------------------------

CEdit::~CEdit() = default;

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, 0, WC_EDITA, "", dwStyle, rect, pParentWnd, nID);
}
// The control writes full 32-bit positions through the two pointers. The end is the position after
// the last selected character: selecting 3 characters from position 1 gives 1 and 4, and equal
// values mean a bare caret.
void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    DWORD a = 0, b = 0;
    SendMessage(EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
    nStartChar = (int)a;
    nEndChar = (int)b;
}
// Start and end come packed in the low and high word, so this form reports positions only up to
// 65535; use the two-argument overload for longer text.
DWORD CEdit::GetSel() const {
    return (DWORD)SendMessage(EM_GETSEL);
}
// 0 and -1 select the whole text; a start of -1 removes the selection.
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
    SendMessage(EM_SETSEL, (WPARAM)nStartChar, (LPARAM)nEndChar);
}
void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll) {
    // The casts to short keep the special value -1: 0xFFFF0000 unpacks to start 0 and end -1,
    // which selects everything. Positions packed this way must not exceed 32767.
    SetSel((int)(short)LOWORD(dwSelection), (int)(short)HIWORD(dwSelection), bNoScroll);
}
void CEdit::ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo) {
    SendMessage(EM_REPLACESEL, (WPARAM)bCanUndo, (LPARAM)lpszNewText);
}
// Removes the selected text only; the rest of the edit box stays.
void CEdit::Clear() {
    ReplaceSel("");
}
// Limits what the user can type, not text set by the program; 0 stands for the largest limit the
// control allows.
void CEdit::SetLimitText(UINT nMax) {
    SendMessage(EM_LIMITTEXT, nMax);
}
UINT CEdit::GetLimitText() const {
    return (UINT)SendMessage(EM_GETLIMITTEXT);
}
void CEdit::LimitText(int nChars) {
    SendMessage(EM_LIMITTEXT, (WPARAM)nChars);
}
BOOL CEdit::GetModify() const {
    return (BOOL)SendMessage(EM_GETMODIFY);
}
void CEdit::SetModify(BOOL bModified) {
    SendMessage(EM_SETMODIFY, (WPARAM)bModified);
}
BOOL CEdit::SetReadOnly(BOOL bReadOnly) {
    return (BOOL)SendMessage(EM_SETREADONLY, (WPARAM)bReadOnly);
}
// The cast stops sign extension: a char of 0xB7 is passed as 0xB7 and not as a huge value. A zero
// character shows the typed text again.
void CEdit::SetPasswordChar(char ch) {
    SendMessage(EM_SETPASSWORDCHAR, (WPARAM)(unsigned char)ch);
}
char CEdit::GetPasswordChar() const {
    return (char)SendMessage(EM_GETPASSWORDCHAR);
}

// ---- CComboBox ----------------------------------------------------------------------------------

CComboBox::~CComboBox() = default;

// For the drop-down styles the height of rect includes the opened list, not just the closed box.
BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, 0, WC_COMBOBOXA, "", dwStyle, rect, pParentWnd, nID);
}
int CComboBox::GetCount() const {
    return (int)SendMessage(CB_GETCOUNT);
}
int CComboBox::GetCurSel() const {
    return (int)SendMessage(CB_GETCURSEL);
}
// -1 clears the selection, and CB_ERR is then the normal reply. The parent gets no CBN_SELCHANGE
// for a change made here.
int CComboBox::SetCurSel(int nSelect) {
    return (int)SendMessage(CB_SETCURSEL, (WPARAM)nSelect);
}
// Use the returned index, since a sorted box may put the string anywhere; CB_ERR or CB_ERRSPACE
// reports failure.
int CComboBox::AddString(LPCSTR lpszString) {
    return (int)SendMessage(CB_ADDSTRING, 0, (LPARAM)lpszString);
}
int CComboBox::InsertString(int nIndex, LPCSTR lpszString) {
    return (int)SendMessage(CB_INSERTSTRING, (WPARAM)nIndex, (LPARAM)lpszString);
}
int CComboBox::DeleteString(UINT nIndex) {
    return (int)SendMessage(CB_DELETESTRING, nIndex);
}
void CComboBox::ResetContent() {
    SendMessage(CB_RESETCONTENT);
}
// The message carries no buffer size, so lpszText must hold GetLBTextLen plus one bytes.
int CComboBox::GetLBText(int nIndex, LPSTR lpszText) const {
    return (int)SendMessage(CB_GETLBTEXT, (WPARAM)nIndex, (LPARAM)lpszText);
}
void CComboBox::GetLBText(int nIndex, CString& rString) const {
    int n = GetLBTextLen(nIndex);
    // A bad index empties rString so that old text is not taken for the item's.
    if (n == CB_ERR) {
        rString.Empty();
        return;
    }
    // The length leaves out the terminating null: "Red" gives 3 and a buffer of 4 bytes.
    std::string buf((size_t)n + 1, '\0');
    GetLBText(nIndex, buf.data());
    rString = buf.c_str();
}
int CComboBox::GetLBTextLen(int nIndex) const {
    return (int)SendMessage(CB_GETLBTEXTLEN, (WPARAM)nIndex);
}
// A bad index gives CB_ERR, which looks the same as stored data of -1.
DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    return (DWORD_PTR)SendMessage(CB_GETITEMDATA, (WPARAM)nIndex);
}
int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return (int)SendMessage(CB_SETITEMDATA, (WPARAM)nIndex, (LPARAM)dwItemData);
}
void* CComboBox::GetItemDataPtr(int nIndex) const {
    return (void*)GetItemData(nIndex);
}
int CComboBox::SetItemDataPtr(int nIndex, void* pData) {
    return SetItemData(nIndex, (DWORD_PTR)pData);
}
// Matches the start of an item without regard to case, beginning after nStartAfter and wrapping
// round; -1 searches from the top.
int CComboBox::FindString(int nStartAfter, LPCSTR lpszString) const {
    return (int)SendMessage(CB_FINDSTRING, (WPARAM)nStartAfter, (LPARAM)lpszString);
}
int CComboBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return (int)SendMessage(CB_FINDSTRINGEXACT, (WPARAM)nIndexStart, (LPARAM)lpszFind);
}
int CComboBox::SelectString(int nStartAfter, LPCSTR lpszString) {
    return (int)SendMessage(CB_SELECTSTRING, (WPARAM)nStartAfter, (LPARAM)lpszString);
}
void CComboBox::ShowDropDown(BOOL bShowIt) {
    SendMessage(CB_SHOWDROPDOWN, (WPARAM)bShowIt);
}
BOOL CComboBox::GetDroppedState() const {
    return (BOOL)SendMessage(CB_GETDROPPEDSTATE);
}
void CComboBox::GetDroppedControlRect(LPRECT lprect) const {
    SendMessage(CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)lprect);
}
// Index -1 asks for the selection field; 0 asks for the list rows unless the box has
// variable-height owner drawing.
int CComboBox::GetItemHeight(int nIndex) const {
    return (int)SendMessage(CB_GETITEMHEIGHT, (WPARAM)nIndex);
}
int CComboBox::SetItemHeight(int nIndex, UINT cyItemHeight) {
    return (int)SendMessage(CB_SETITEMHEIGHT, (WPARAM)nIndex, MAKELPARAM(cyItemHeight, 0));
}
int CComboBox::GetDroppedWidth() const {
    return (int)SendMessage(CB_GETDROPPEDWIDTH);
}
int CComboBox::SetDroppedWidth(UINT nWidth) {
    return (int)SendMessage(CB_SETDROPPEDWIDTH, nWidth);
}
void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
// Unlike the button and static versions, this also routes WM_MEASUREITEM, because an owner-draw
// combo box asks for its row height.
BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (CWnd::OnChildNotify(message, wParam, lParam, pResult))
        return TRUE;
    return OwnerDraw(this, message, lParam, pResult);
}

// ---- CTreeCtrl ----------------------------------------------------------------------------------

CTreeCtrl::~CTreeCtrl() = default;

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, 0, WC_TREEVIEWA, "", dwStyle, rect, pParentWnd, nID);
}
BOOL CTreeCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                         UINT nID) {
    return CreateControl(this, dwExStyle, WC_TREEVIEWA, "", dwStyle, rect, pParentWnd, nID);
}
HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCTA lpInsertStruct) {
    return (HTREEITEM)SendMessage(TVM_INSERTITEMA, 0, (LPARAM)lpInsertStruct);
}
// Fields not named in nMask are ignored by the control. Inserting only reads the text, which is
// why const can be cast away.
HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage,
                                UINT nState, UINT nStateMask, LPARAM lParam, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
    TVINSERTSTRUCTA is{};
    is.hParent = hParent;
    is.hInsertAfter = hInsertAfter;
    is.item.mask = nMask;
    is.item.pszText = const_cast<LPSTR>(lpszItem);
    is.item.iImage = nImage;
    is.item.iSelectedImage = nSelectedImage;
    is.item.state = nState;
    is.item.stateMask = nStateMask;
    is.item.lParam = lParam;
    return InsertItem(&is);
}
HTREEITEM CTreeCtrl::InsertItem(LPCSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
    // TVIF_TEXT alone makes the zeros after it placeholders, not image 0 or an empty state.
    return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
}
HTREEITEM CTreeCtrl::InsertItem(LPCSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage,
                      0, 0, 0, hParent, hInsertAfter);
}
BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem) {
    return (BOOL)SendMessage(TVM_DELETEITEM, 0, (LPARAM)hItem);
}
BOOL CTreeCtrl::DeleteAllItems() {
    return (BOOL)SendMessage(TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
}
BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) {
    return (BOOL)SendMessage(TVM_EXPAND, nCode, (LPARAM)hItem);
}
UINT CTreeCtrl::GetCount() const {
    return (UINT)SendMessage(TVM_GETCOUNT);
}
UINT CTreeCtrl::GetVisibleCount() const {
    return (UINT)SendMessage(TVM_GETVISIBLECOUNT);
}
UINT CTreeCtrl::GetIndent() const {
    return (UINT)SendMessage(TVM_GETINDENT);
}
void CTreeCtrl::SetIndent(UINT nIndent) {
    SendMessage(TVM_SETINDENT, nIndent);
}
SHORT CTreeCtrl::GetItemHeight() const {
    return (SHORT)SendMessage(TVM_GETITEMHEIGHT);
}
SHORT CTreeCtrl::SetItemHeight(SHORT cyHeight) {
    return (SHORT)SendMessage(TVM_SETITEMHEIGHT, (WPARAM)cyHeight);
}
BOOL CTreeCtrl::GetItem(TVITEMA* pItem) const {
    return (BOOL)SendMessage(TVM_GETITEMA, 0, (LPARAM)pItem);
}
BOOL CTreeCtrl::SetItem(TVITEMA* pItem) {
    return (BOOL)SendMessage(TVM_SETITEMA, 0, (LPARAM)pItem);
}
CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
    // Grows the buffer until the text fits.
    for (int size = 256; size <= (1 << 20); size *= 4) {
        // Sizes run 256, 1024, 4096 and so on up to 1048576.
        std::string buf((size_t)size, '\0');
        TVITEMA item{};
        item.mask = TVIF_TEXT;
        item.hItem = hItem;
        item.pszText = buf.data();
        item.cchTextMax = size;
        if (!GetItem(&item))
            return CString();
        size_t n = std::strlen(buf.c_str());
        // A text that fills the buffer may have been cut, so it is read again with a larger one:
        // 254 characters are accepted at size 256, 255 are not.
        if ((int)n < size - 1)
            return CString(buf.c_str());
    }
    return CString();
}
BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCSTR lpszItem) {
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = hItem;
    item.pszText = const_cast<LPSTR>(lpszItem);
    return SetItem(&item);
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    TVITEMA item{};
    item.mask = TVIF_PARAM;
    item.hItem = hItem;
    // 0 can mean a failed lookup or stored data of 0.
    return GetItem(&item) ? (DWORD_PTR)item.lParam : 0;
}
BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
    TVITEMA item{};
    item.mask = TVIF_PARAM;
    item.hItem = hItem;
    item.lParam = (LPARAM)dwData;
    return SetItem(&item);
}
BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
    TVITEMA item{};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = hItem;
    if (!GetItem(&item))
        return FALSE;
    nImage = item.iImage;
    nSelectedImage = item.iSelectedImage;
    return TRUE;
}
BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
    TVITEMA item{};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = hItem;
    item.iImage = nImage;
    item.iSelectedImage = nSelectedImage;
    return SetItem(&item);
}
UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
    TVITEMA item{};
    item.mask = TVIF_STATE;
    item.hItem = hItem;
    item.stateMask = nStateMask;
    // The mask is applied once more because the control may return other bits too: state 0x22 with
    // mask 0x20 gives 0x20.
    return GetItem(&item) ? item.state & nStateMask : 0;
}
// Only bits in nStateMask change, so nState 0 with TVIS_BOLD as the mask turns bold off.
BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
    TVITEMA item{};
    item.mask = TVIF_STATE;
    item.hItem = hItem;
    item.state = nState;
    item.stateMask = nStateMask;
    return SetItem(&item);
}
// Reads the item's child flag, which a program may set before the children are inserted, so TRUE
// does not prove that GetChildItem finds one.
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
    TVITEMA item{};
    item.mask = TVIF_CHILDREN;
    item.hItem = hItem;
    return GetItem(&item) && item.cChildren != 0;
}
BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
    // The macro first writes hItem into the memory of lpRect, so the pointer must be valid; FALSE
    // means the item is not visible, for example under a collapsed parent.
    return TreeView_GetItemRect(m_hWnd, hItem, lpRect, bTextOnly);
}
// The navigation methods below come through here; null means there is no such item and ends a
// walk.
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT nCode) const {
    return (HTREEITEM)SendMessage(TVM_GETNEXTITEM, nCode, (LPARAM)hItem);
}
HTREEITEM CTreeCtrl::GetRootItem() const {
    return GetNextItem(nullptr, TVGN_ROOT);
}
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const {
    return GetNextItem(hItem, TVGN_CHILD);
}
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const {
    return GetNextItem(hItem, TVGN_NEXT);
}
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const {
    return GetNextItem(hItem, TVGN_PREVIOUS);
}
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const {
    return GetNextItem(hItem, TVGN_PARENT);
}
HTREEITEM CTreeCtrl::GetFirstVisibleItem() const {
    return GetNextItem(nullptr, TVGN_FIRSTVISIBLE);
}
HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM hItem) const {
    return GetNextItem(hItem, TVGN_NEXTVISIBLE);
}
HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM hItem) const {
    return GetNextItem(hItem, TVGN_PREVIOUSVISIBLE);
}
// This is the last item reachable through expanded parents, which may lie below the bottom of the
// window.
HTREEITEM CTreeCtrl::GetLastVisibleItem() const {
    return GetNextItem(nullptr, TVGN_LASTVISIBLE);
}
HTREEITEM CTreeCtrl::GetSelectedItem() const {
    return GetNextItem(nullptr, TVGN_CARET);
}
HTREEITEM CTreeCtrl::GetDropHilightItem() const {
    return GetNextItem(nullptr, TVGN_DROPHILITE);
}
BOOL CTreeCtrl::Select(HTREEITEM hItem, UINT nCode) {
    return (BOOL)SendMessage(TVM_SELECTITEM, nCode, (LPARAM)hItem);
}
BOOL CTreeCtrl::SelectItem(HTREEITEM hItem) {
    return Select(hItem, TVGN_CARET);
}
BOOL CTreeCtrl::SelectDropTarget(HTREEITEM hItem) {
    return Select(hItem, TVGN_DROPHILITE);
}
BOOL CTreeCtrl::SelectSetFirstVisible(HTREEITEM hItem) {
    return Select(hItem, TVGN_FIRSTVISIBLE);
}
// Expands parents and scrolls as needed. Zero is not a failure: the control also returns it when
// it had to expand something.
BOOL CTreeCtrl::EnsureVisible(HTREEITEM hItem) {
    return (BOOL)SendMessage(TVM_ENSUREVISIBLE, 0, (LPARAM)hItem);
}
// pt is in client coordinates. The flags tell which part was hit, such as the button or the label,
// and are given even when no item was hit and null is returned.
HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    TVHITTESTINFO ht{};
    ht.pt = pt;
    HTREEITEM h = HitTest(&ht);
    if (pFlags)
        *pFlags = ht.flags;
    return h;
}
HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* pHitTestInfo) const {
    return (HTREEITEM)SendMessage(TVM_HITTEST, 0, (LPARAM)pHitTestInfo);
}
// Neither list is destroyed by the control, so the caller keeps ownership of the new list and gets
// the old one back. Null removes the list, and a null old handle is not wrapped.
CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
    HIMAGELIST old =
        (HIMAGELIST)SendMessage(TVM_SETIMAGELIST, (WPARAM)nImageListType,
                                (LPARAM)(pImageList ? pImageList->GetSafeHandle() : nullptr));
    return old ? CImageList::FromHandle(old) : nullptr;
}
CImageList* CTreeCtrl::GetImageList(int nImageList) const {
    HIMAGELIST h = (HIMAGELIST)SendMessage(TVM_GETIMAGELIST, (WPARAM)nImageList);
    return h ? CImageList::FromHandle(h) : nullptr;
}
