// The framework's list box, scroll bar and common controls, and CWnd's scroll members.
#include "framework/Controls.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

namespace {

// The Create methods below use this: style gets WS_CHILD added and the caption starts empty.
BOOL CreateChild(CWnd* w, DWORD ex, LPCSTR cls, DWORD style, const RECT& rc, CWnd* parent,
                 UINT id) {
    return w->CreateEx(ex, cls, "", style | WS_CHILD, rc, parent, id);
}

CWnd* WndOf(HWND h) {
    return h ? CWnd::FromHandle(h) : nullptr;
}

} // namespace

// ---- CWnd's scroll bars -----------------------------------------------------------------------

BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw) {
    if (!lpScrollInfo)
        return FALSE;
    // The API rejects a structure whose size field is wrong, so it is filled in here and callers
    // need not set it; their structure is written to.
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
    // The API returns the thumb position, where 0 is valid, so it cannot serve as a success flag;
    // TRUE says only that a structure was passed.
    return TRUE;
}
BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask) {
    if (!lpScrollInfo)
        return FALSE;
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}
int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw) {
    return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw);
}
int CWnd::GetScrollPos(int nBar) const {
    return ::GetScrollPos(m_hWnd, nBar);
}
void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
    ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
}
void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const {
    ::GetScrollRange(m_hWnd, nBar, lpMinPos, lpMaxPos);
}
// Gives the highest position the thumb can reach, which is below nMax when a page size is set:
// range 0 to 99 with page 10 gives 90. Returns 0 if the bar has no scroll data.
int CWnd::GetScrollLimit(int nBar) {
    SCROLLINFO si{};
    if (!GetScrollInfo(nBar, &si, SIF_RANGE | SIF_PAGE))
        return 0;
    // nPage is unsigned; the cast keeps the sum signed so that a page larger than the range goes
    // negative and is caught by the next line. Range 0 to 4 with page 10 gives -5, then 0.
    int limit = si.nPage ? si.nMax - (int)si.nPage + 1 : si.nMax;
    return limit < si.nMin ? si.nMin : limit;
}
void CWnd::ShowScrollBar(UINT nBar, BOOL bShow) {
    ::ShowScrollBar(m_hWnd, (int)nBar, bShow);
}
BOOL CWnd::EnableScrollBar(int nSBFlags, UINT nArrowFlags) {
    return ::EnableScrollBar(m_hWnd, (UINT)nSBFlags, nArrowFlags);
}
void CWnd::ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect, LPCRECT lpClipRect) {
    ::ScrollWindow(m_hWnd, xAmount, yAmount, lpRect, lpClipRect);
}
int CWnd::ScrollWindowEx(int dx, int dy, LPCRECT lpRectScroll, LPCRECT lpRectClip, CRgn* prgnUpdate,
                         LPRECT lpRectUpdate, UINT flags) {
    return ::ScrollWindowEx(m_hWnd, dx, dy, lpRectScroll, lpRectClip,
                            prgnUpdate ? (HRGN)prgnUpdate->m_hObject : nullptr, lpRectUpdate,
                            flags);
}
// A scroll message comes to the parent of a scroll bar control. The control gets the first chance
// through reflection, and a null pScrollBar means the window's own bar, which goes straight to
// Default().
void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar) {
    if (pScrollBar && ReflectLastMsg(pScrollBar->m_hWnd))
        return;
    Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar) {
    if (pScrollBar && ReflectLastMsg(pScrollBar->m_hWnd))
        return;
    Default();
}

void CWnd::OnDeleteItem(int, LPDELETEITEMSTRUCT lpDeleteItemStruct) {
    if (lpDeleteItemStruct && ReflectLastMsg(lpDeleteItemStruct->hwndItem))
        return;
    Default();
}
int CWnd::OnCompareItem(int, LPCOMPAREITEMSTRUCT lpCompareItemStruct) {
    // r receives the control's answer, which is a sort order and not a flag, so it has to travel
    // back as the return value.
    LRESULT r = 0;
    if (lpCompareItemStruct && ReflectLastMsg(lpCompareItemStruct->hwndItem, &r))
        return (int)r;
    return (int)Default();
}

// ---- CListBox ---------------------------------------------------------------------------------

CListBox::~CListBox() = default;

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateChild(this, 0, WC_LISTBOXA, dwStyle, rect, pParentWnd, nID);
}
int CListBox::GetCount() const {
    return (int)SendMessage(LB_GETCOUNT);
}
int CListBox::GetHorizontalExtent() const {
    return (int)SendMessage(LB_GETHORIZONTALEXTENT);
}
// A list box does not measure its items for this, so the caller must pass the widest width in
// pixels or the horizontal bar has nothing to scroll.
void CListBox::SetHorizontalExtent(int cxExtent) {
    SendMessage(LB_SETHORIZONTALEXTENT, (WPARAM)cxExtent);
}
int CListBox::GetTopIndex() const {
    return (int)SendMessage(LB_GETTOPINDEX);
}
int CListBox::SetTopIndex(int nIndex) {
    return (int)SendMessage(LB_SETTOPINDEX, (WPARAM)nIndex);
}
int CListBox::InitStorage(int nItems, UINT nBytes) {
    return (int)SendMessage(LB_INITSTORAGE, (WPARAM)nItems, (LPARAM)nBytes);
}
DWORD_PTR CListBox::GetItemData(int nIndex) const {
    return (DWORD_PTR)SendMessage(LB_GETITEMDATA, (WPARAM)nIndex);
}
int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return (int)SendMessage(LB_SETITEMDATA, (WPARAM)nIndex, (LPARAM)dwItemData);
}
void* CListBox::GetItemDataPtr(int nIndex) const {
    return (void*)GetItemData(nIndex);
}
int CListBox::SetItemDataPtr(int nIndex, void* pData) {
    return SetItemData(nIndex, (DWORD_PTR)pData);
}
int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const {
    return (int)SendMessage(LB_GETITEMRECT, (WPARAM)nIndex, (LPARAM)lpRect);
}
// The reply packs two values: 0x00010004 means the point is outside the client area and 4 is the
// nearest item.
UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const {
    DWORD r = (DWORD)SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
    bOutside = HIWORD(r) != 0;
    return LOWORD(r);
}
int CListBox::SetItemHeight(int nIndex, UINT cyItemHeight) {
    return (int)SendMessage(LB_SETITEMHEIGHT, (WPARAM)nIndex, MAKELPARAM(cyItemHeight, 0));
}
int CListBox::GetItemHeight(int nIndex) const {
    return (int)SendMessage(LB_GETITEMHEIGHT, (WPARAM)nIndex);
}
// Positive when selected, 0 when not, LB_ERR for a bad index, so a plain test for nonzero also
// accepts the error.
int CListBox::GetSel(int nIndex) const {
    return (int)SendMessage(LB_GETSEL, (WPARAM)nIndex);
}
int CListBox::GetText(int nIndex, LPSTR lpszBuffer) const {
    return (int)SendMessage(LB_GETTEXT, (WPARAM)nIndex, (LPARAM)lpszBuffer);
}
void CListBox::GetText(int nIndex, CString& rString) const {
    int n = GetTextLen(nIndex);
    if (n == LB_ERR) {
        rString.Empty();
        return;
    }
    // Items without strings answer with their data, as many bytes as a pointer.
    int room = n < (int)sizeof(ULONG_PTR) ? (int)sizeof(ULONG_PTR) : n;
    // On a 64-bit build a 3-character item gives room 8 and a 9-byte buffer; a 20-character one
    // gives 21 bytes.
    LPSTR p = rString.GetBuffer(room + 1);
    GetText(nIndex, p);
    p[n] = 0;
    rString.ReleaseBuffer(n);
}
int CListBox::GetTextLen(int nIndex) const {
    return (int)SendMessage(LB_GETTEXTLEN, (WPARAM)nIndex);
}
int CListBox::GetCurSel() const {
    return (int)SendMessage(LB_GETCURSEL);
}
// For single-selection lists, where -1 clears the selection and LB_ERR is the usual reply to that.
// Multiple-selection lists use SetSel.
int CListBox::SetCurSel(int nSelect) {
    return (int)SendMessage(LB_SETCURSEL, (WPARAM)nSelect);
}
int CListBox::SetSel(int nIndex, BOOL bSelect) {
    // The flag goes in wParam and the index in lParam, unlike SetCurSel, which has the index in
    // wParam; index -1 applies the flag to all items.
    return (int)SendMessage(LB_SETSEL, (WPARAM)bSelect, (LPARAM)nIndex);
}
int CListBox::GetCaretIndex() const {
    return (int)SendMessage(LB_GETCARETINDEX);
}
int CListBox::SetCaretIndex(int nIndex, BOOL bScroll) {
    // The message flag has the opposite sense: 0 scrolls until the item is fully visible and 1 is
    // content with a partly visible one.
    return (int)SendMessage(LB_SETCARETINDEX, (WPARAM)nIndex, bScroll ? 0 : 1);
}
int CListBox::GetSelCount() const {
    return (int)SendMessage(LB_GETSELCOUNT);
}
int CListBox::GetSelItems(int nMaxItems, LPINT rgIndex) const {
    return (int)SendMessage(LB_GETSELITEMS, (WPARAM)nMaxItems, (LPARAM)rgIndex);
}
// The message has no select flag and takes it from the order of the two indexes: low to high
// selects, high to low deselects. So FALSE with 2 and 5 sends 5 and 2. nFirstItem must be lower
// than nLastItem for this to work.
int CListBox::SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem) {
    if (bSelect)
        return (int)SendMessage(LB_SELITEMRANGEEX, (WPARAM)nFirstItem, (LPARAM)nLastItem);
    return (int)SendMessage(LB_SELITEMRANGEEX, (WPARAM)nLastItem, (LPARAM)nFirstItem);
}
void CListBox::SetAnchorIndex(int nIndex) {
    SendMessage(LB_SETANCHORINDEX, (WPARAM)nIndex);
}
int CListBox::GetAnchorIndex() const {
    return (int)SendMessage(LB_GETANCHORINDEX);
}
// A sorted list chooses the place itself, so keep the returned index. LB_ERR or LB_ERRSPACE means
// nothing was added.
int CListBox::AddString(LPCSTR lpszItem) {
    return (int)SendMessage(LB_ADDSTRING, 0, (LPARAM)lpszItem);
}
// Returns the count left; items after nIndex move down by one, so a loop that deletes must run
// from the end or stay at the same index.
int CListBox::DeleteString(UINT nIndex) {
    return (int)SendMessage(LB_DELETESTRING, (WPARAM)nIndex);
}
int CListBox::InsertString(int nIndex, LPCSTR lpszItem) {
    return (int)SendMessage(LB_INSERTSTRING, (WPARAM)nIndex, (LPARAM)lpszItem);
}
void CListBox::ResetContent() {
    SendMessage(LB_RESETCONTENT);
}
int CListBox::FindString(int nStartAfter, LPCSTR lpszItem) const {
    return (int)SendMessage(LB_FINDSTRING, (WPARAM)nStartAfter, (LPARAM)lpszItem);
}
int CListBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return (int)SendMessage(LB_FINDSTRINGEXACT, (WPARAM)nIndexStart, (LPARAM)lpszFind);
}
int CListBox::SelectString(int nStartAfter, LPCSTR lpszItem) {
    return (int)SendMessage(LB_SELECTSTRING, (WPARAM)nStartAfter, (LPARAM)lpszItem);
}
void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
// 0 means equal, so an owner-draw sorted list without strings gets no useful order until a derived
// class overrides this with -1, 0 or 1.
int CListBox::CompareItem(LPCOMPAREITEMSTRUCT) {
    return 0;
}
void CListBox::DeleteItem(LPDELETEITEMSTRUCT) {}
// Besides drawing and measuring, a list box has compare and delete messages, so this switch covers
// four; others return FALSE and stay with the parent.
BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (CWnd::OnChildNotify(message, wParam, lParam, pResult))
        return TRUE;
    LRESULT r = TRUE;
    switch (message) {
    case WM_DRAWITEM:
        DrawItem((LPDRAWITEMSTRUCT)lParam);
        break;
    case WM_MEASUREITEM:
        MeasureItem((LPMEASUREITEMSTRUCT)lParam);
        break;
    case WM_COMPAREITEM:
        r = CompareItem((LPCOMPAREITEMSTRUCT)lParam);
        break;
    case WM_DELETEITEM:
        DeleteItem((LPDELETEITEMSTRUCT)lParam);
        break;
    default:
        return FALSE;
    }
    if (pResult)
        *pResult = r;
    return TRUE;
}

// ---- CScrollBar -------------------------------------------------------------------------------

CScrollBar::~CScrollBar() = default;

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateChild(this, 0, WC_SCROLLBARA, dwStyle, rect, pParentWnd, nID);
}
// SB_CTL tells the API that m_hWnd is the scroll bar itself, not a window with bars on its edges.
int CScrollBar::GetScrollPos() const {
    return ::GetScrollPos(m_hWnd, SB_CTL);
}
int CScrollBar::SetScrollPos(int nPos, BOOL bRedraw) {
    return ::SetScrollPos(m_hWnd, SB_CTL, nPos, bRedraw);
}
void CScrollBar::GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const {
    ::GetScrollRange(m_hWnd, SB_CTL, lpMinPos, lpMaxPos);
}
void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw) {
    ::SetScrollRange(m_hWnd, SB_CTL, nMinPos, nMaxPos, bRedraw);
}
void CScrollBar::ShowScrollBar(BOOL bShow) {
    ::ShowScrollBar(m_hWnd, SB_CTL, bShow);
}
BOOL CScrollBar::EnableScrollBar(UINT nArrowFlags) {
    return ::EnableScrollBar(m_hWnd, SB_CTL, nArrowFlags);
}
BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw) {
    // The CWnd:: prefix is needed because this class's method of the same name hides the base one,
    // which takes the bar as its first argument.
    return CWnd::SetScrollInfo(SB_CTL, lpScrollInfo, bRedraw);
}
BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask) {
    return CWnd::GetScrollInfo(SB_CTL, lpScrollInfo, nMask);
}
int CScrollBar::GetScrollLimit() {
    return CWnd::GetScrollLimit(SB_CTL);
}

// ---- CProgressCtrl ----------------------------------------------------------------------------

CProgressCtrl::~CProgressCtrl() = default;

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateChild(this, 0, PROGRESS_CLASSA, dwStyle, rect, pParentWnd, nID);
}
// Both limits are packed as 16-bit values; use SetRange32 for anything beyond that.
void CProgressCtrl::SetRange(short nLower, short nUpper) {
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper));
}
void CProgressCtrl::SetRange32(int nLower, int nUpper) {
    SendMessage(PBM_SETRANGE32, (WPARAM)nLower, (LPARAM)nUpper);
}
// The control fills both limits in r, so the TRUE, which picks the limit to return, does not
// matter. With r zeroed, both outputs are 0 if the control does not answer.
void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
    PBRANGE r{};
    SendMessage(PBM_GETRANGE, TRUE, (LPARAM)&r);
    nLower = r.iLow;
    nUpper = r.iHigh;
}
int CProgressCtrl::GetPos() const {
    return (int)SendMessage(PBM_GETPOS);
}
int CProgressCtrl::SetPos(int nPos) {
    return (int)SendMessage(PBM_SETPOS, (WPARAM)nPos);
}
int CProgressCtrl::OffsetPos(int nPos) {
    return (int)SendMessage(PBM_DELTAPOS, (WPARAM)nPos);
}
int CProgressCtrl::SetStep(int nStep) {
    return (int)SendMessage(PBM_SETSTEP, (WPARAM)nStep);
}
int CProgressCtrl::GetStep() const {
    return (int)SendMessage(PBM_GETSTEP);
}
// Advances by the step from SetStep. Passing the upper limit starts the bar again from the low
// end, whereas OffsetPos stops at the limit.
int CProgressCtrl::StepIt() {
    return (int)SendMessage(PBM_STEPIT);
}
COLORREF CProgressCtrl::SetBarColor(COLORREF clrBar) {
    return (COLORREF)SendMessage(PBM_SETBARCOLOR, 0, (LPARAM)clrBar);
}
COLORREF CProgressCtrl::SetBkColor(COLORREF clrNew) {
    return (COLORREF)SendMessage(PBM_SETBKCOLOR, 0, (LPARAM)clrNew);
}
BOOL CProgressCtrl::SetMarquee(BOOL fMarqueeMode, int nInterval) {
    return (BOOL)SendMessage(PBM_SETMARQUEE, (WPARAM)fMarqueeMode, (LPARAM)nInterval);
}

// ---- CSliderCtrl ------------------------------------------------------------------------------

CSliderCtrl::~CSliderCtrl() = default;

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateChild(this, 0, TRACKBAR_CLASSA, dwStyle, rect, pParentWnd, nID);
}
int CSliderCtrl::GetLineSize() const {
    return (int)SendMessage(TBM_GETLINESIZE);
}
// The line size is the step for the arrow keys, the page size below that for Page Up, Page Down
// and clicks in the channel. Both setters return the old value.
int CSliderCtrl::SetLineSize(int nSize) {
    return (int)SendMessage(TBM_SETLINESIZE, 0, (LPARAM)nSize);
}
int CSliderCtrl::GetPageSize() const {
    return (int)SendMessage(TBM_GETPAGESIZE);
}
int CSliderCtrl::SetPageSize(int nSize) {
    return (int)SendMessage(TBM_SETPAGESIZE, 0, (LPARAM)nSize);
}
int CSliderCtrl::GetRangeMax() const {
    return (int)SendMessage(TBM_GETRANGEMAX);
}
int CSliderCtrl::GetRangeMin() const {
    return (int)SendMessage(TBM_GETRANGEMIN);
}
void CSliderCtrl::GetRange(int& nMin, int& nMax) const {
    nMin = GetRangeMin();
    nMax = GetRangeMax();
}
void CSliderCtrl::SetRangeMin(int nMin, BOOL bRedraw) {
    SendMessage(TBM_SETRANGEMIN, (WPARAM)bRedraw, (LPARAM)nMin);
}
void CSliderCtrl::SetRangeMax(int nMax, BOOL bRedraw) {
    SendMessage(TBM_SETRANGEMAX, (WPARAM)bRedraw, (LPARAM)nMax);
}
void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw) {
    // The first message does not redraw, so the slider is painted at most once with the complete
    // range. Two messages carry full-width limits such as 100000, which TBM_SETRANGE would pack
    // into 16 bits.
    SendMessage(TBM_SETRANGEMIN, FALSE, (LPARAM)nMin);
    SendMessage(TBM_SETRANGEMAX, (WPARAM)bRedraw, (LPARAM)nMax);
}
void CSliderCtrl::GetSelection(int& nMin, int& nMax) const {
    nMin = (int)SendMessage(TBM_GETSELSTART);
    nMax = (int)SendMessage(TBM_GETSELEND);
}
void CSliderCtrl::SetSelection(int nMin, int nMax) {
    // Redraws only after both ends are known. The slider needs TBS_ENABLESELRANGE to have a
    // selection.
    SendMessage(TBM_SETSELSTART, FALSE, (LPARAM)nMin);
    SendMessage(TBM_SETSELEND, TRUE, (LPARAM)nMax);
}
void CSliderCtrl::ClearSel(BOOL bRedraw) {
    SendMessage(TBM_CLEARSEL, (WPARAM)bRedraw);
}
void CSliderCtrl::GetChannelRect(LPRECT lprc) const {
    SendMessage(TBM_GETCHANNELRECT, 0, (LPARAM)lprc);
}
void CSliderCtrl::GetThumbRect(LPRECT lprc) const {
    SendMessage(TBM_GETTHUMBRECT, 0, (LPARAM)lprc);
}
int CSliderCtrl::GetPos() const {
    return (int)SendMessage(TBM_GETPOS);
}
void CSliderCtrl::SetPos(int nPos) {
    SendMessage(TBM_SETPOS, TRUE, (LPARAM)nPos);
}
UINT CSliderCtrl::GetNumTics() const {
    return (UINT)SendMessage(TBM_GETNUMTICS);
}
// The array belongs to the slider, so do not free it or keep it across changes to the ticks. It
// leaves out the first and last tick, so it has GetNumTics minus two entries.
DWORD* CSliderCtrl::GetTicArray() const {
    return (DWORD*)SendMessage(TBM_GETPTICS);
}
// A position in slider units, while GetTicPos gives client coordinates for the same tick; both
// return -1 when the index has no tick.
int CSliderCtrl::GetTic(int nTic) const {
    return (int)SendMessage(TBM_GETTIC, (WPARAM)nTic);
}
int CSliderCtrl::GetTicPos(int nTic) const {
    return (int)SendMessage(TBM_GETTICPOS, (WPARAM)nTic);
}
BOOL CSliderCtrl::SetTic(int nTic) {
    return (BOOL)SendMessage(TBM_SETTIC, 0, (LPARAM)nTic);
}
// Takes effect only with TBS_AUTOTICKS: frequency 10 on a range of 0 to 100 puts a tick at every
// tenth value.
void CSliderCtrl::SetTicFreq(int nFreq) {
    SendMessage(TBM_SETTICFREQ, (WPARAM)nFreq);
}
void CSliderCtrl::ClearTics(BOOL bRedraw) {
    SendMessage(TBM_CLEARTICS, (WPARAM)bRedraw);
}
// TRUE for fLocation means the left or top side, FALSE the right or bottom. The result is the
// window that was there before, or null.
CWnd* CSliderCtrl::SetBuddy(CWnd* pWndBuddy, BOOL fLocation) {
    return WndOf((HWND)SendMessage(TBM_SETBUDDY, (WPARAM)fLocation,
                                   (LPARAM)(pWndBuddy ? pWndBuddy->m_hWnd : nullptr)));
}
CWnd* CSliderCtrl::GetBuddy(BOOL fLocation) const {
    return WndOf((HWND)SendMessage(TBM_GETBUDDY, (WPARAM)fLocation));
}

// ---- CSpinButtonCtrl --------------------------------------------------------------------------

CSpinButtonCtrl::~CSpinButtonCtrl() = default;

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateChild(this, 0, UPDOWN_CLASSA, dwStyle, rect, pParentWnd, nID);
}
BOOL CSpinButtonCtrl::SetAccel(int nAccel, UDACCEL* pAccel) {
    return (BOOL)SendMessage(UDM_SETACCEL, (WPARAM)nAccel, (LPARAM)pAccel);
}
UINT CSpinButtonCtrl::GetAccel(int nAccel, UDACCEL* pAccel) const {
    return (UINT)SendMessage(UDM_GETACCEL, (WPARAM)nAccel, (LPARAM)pAccel);
}
int CSpinButtonCtrl::SetBase(int nBase) {
    return (int)SendMessage(UDM_SETBASE, (WPARAM)nBase);
}
UINT CSpinButtonCtrl::GetBase() const {
    return (UINT)SendMessage(UDM_GETBASE);
}
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy) {
    return WndOf(
        (HWND)SendMessage(UDM_SETBUDDY, (WPARAM)(pWndBuddy ? pWndBuddy->m_hWnd : nullptr)));
}
CWnd* CSpinButtonCtrl::GetBuddy() const {
    return WndOf((HWND)SendMessage(UDM_GETBUDDY));
}
int CSpinButtonCtrl::SetPos(int nPos) {
    // The old position comes back as 16 bits, and the cast to short restores its sign: 0xFFFB
    // becomes -5.
    return (int)(short)LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(nPos, 0)));
}
// The reply is passed on whole: the position is in the low word, and a nonzero high word reports
// an error. GetPos32 gives a full value and a separate error flag.
int CSpinButtonCtrl::GetPos() const {
    return (int)SendMessage(UDM_GETPOS);
}
int CSpinButtonCtrl::SetPos32(int nPos) {
    return (int)SendMessage(UDM_SETPOS32, 0, (LPARAM)nPos);
}
int CSpinButtonCtrl::GetPos32(LPBOOL lpbError) const {
    return (int)SendMessage(UDM_GETPOS32, 0, (LPARAM)lpbError);
}
// The upper limit goes in the low word and the lower in the high word, the reverse of
// CProgressCtrl::SetRange. A lower limit above the upper one reverses the arrows.
void CSpinButtonCtrl::SetRange(short nLower, short nUpper) {
    SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower));
}
void CSpinButtonCtrl::SetRange32(int nLower, int nUpper) {
    SendMessage(UDM_SETRANGE32, (WPARAM)nLower, (LPARAM)nUpper);
}
DWORD CSpinButtonCtrl::GetRange() const {
    return (DWORD)SendMessage(UDM_GETRANGE);
}
void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    DWORD r = GetRange();
    // The casts to short bring back negative limits: -5 to 10 arrives as 0xFFFB000A and splits
    // into lower -5 and upper 10.
    lower = (short)HIWORD(r);
    upper = (short)LOWORD(r);
}
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    SendMessage(UDM_GETRANGE32, (WPARAM)&lower, (LPARAM)&upper);
}

// ---- CHeaderCtrl ------------------------------------------------------------------------------

CHeaderCtrl::~CHeaderCtrl() = default;

BOOL CHeaderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateChild(this, 0, WC_HEADERA, dwStyle, rect, pParentWnd, nID);
}
int CHeaderCtrl::GetItemCount() const {
    return (int)SendMessage(HDM_GETITEMCOUNT);
}
BOOL CHeaderCtrl::GetItem(int nPos, HDITEMA* pHeaderItem) const {
    return (BOOL)SendMessage(HDM_GETITEMA, (WPARAM)nPos, (LPARAM)pHeaderItem);
}
BOOL CHeaderCtrl::SetItem(int nPos, HDITEMA* pHeaderItem) {
    return (BOOL)SendMessage(HDM_SETITEMA, (WPARAM)nPos, (LPARAM)pHeaderItem);
}
int CHeaderCtrl::InsertItem(int nPos, HDITEMA* phdi) {
    return (int)SendMessage(HDM_INSERTITEMA, (WPARAM)nPos, (LPARAM)phdi);
}
BOOL CHeaderCtrl::DeleteItem(int nPos) {
    return (BOOL)SendMessage(HDM_DELETEITEM, (WPARAM)nPos);
}
BOOL CHeaderCtrl::GetItemRect(int nIndex, LPRECT lpRect) const {
    return (BOOL)SendMessage(HDM_GETITEMRECT, (WPARAM)nIndex, (LPARAM)lpRect);
}
// Both pointers in HDLAYOUT must be set: the control reads the free rectangle, lowers its top by
// the header height, and writes the header's own place to the WINDOWPOS.
BOOL CHeaderCtrl::Layout(HDLAYOUT* pHeaderLayout) {
    return (BOOL)SendMessage(HDM_LAYOUT, 0, (LPARAM)pHeaderLayout);
}
int CHeaderCtrl::HitTest(LPHDHITTESTINFO pHeaderHitTestInfo) {
    return (int)SendMessage(HDM_HITTEST, 0, (LPARAM)pHeaderHitTestInfo);
}
// The header does not destroy its image lists, so ownership of both the new one and the returned
// old one stays with the caller.
CImageList* CHeaderCtrl::SetImageList(CImageList* pImageList) {
    return CImageList::FromHandle((HIMAGELIST)SendMessage(
        HDM_SETIMAGELIST, 0, (LPARAM)(pImageList ? pImageList->m_hImageList : nullptr)));
}
CImageList* CHeaderCtrl::GetImageList() const {
    return CImageList::FromHandle((HIMAGELIST)SendMessage(HDM_GETIMAGELIST));
}

// ---- CListCtrl --------------------------------------------------------------------------------

CListCtrl::~CListCtrl() {
    // The list view owns the header window, so m_header only lets go of the handle; otherwise its
    // destructor would act on a window that is not its own.
    if (m_header.m_hWnd)
        m_header.Detach();
}

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateChild(this, 0, WC_LISTVIEWA, dwStyle, rect, pParentWnd, nID);
}
BOOL CListCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                         UINT nID) {
    return CreateChild(this, dwExStyle, WC_LISTVIEWA, dwStyle, rect, pParentWnd, nID);
}
COLORREF CListCtrl::GetBkColor() const {
    return (COLORREF)SendMessage(LVM_GETBKCOLOR);
}
BOOL CListCtrl::SetBkColor(COLORREF cr) {
    return (BOOL)SendMessage(LVM_SETBKCOLOR, 0, (LPARAM)cr);
}
COLORREF CListCtrl::GetTextColor() const {
    return (COLORREF)SendMessage(LVM_GETTEXTCOLOR);
}
BOOL CListCtrl::SetTextColor(COLORREF cr) {
    return (BOOL)SendMessage(LVM_SETTEXTCOLOR, 0, (LPARAM)cr);
}
COLORREF CListCtrl::GetTextBkColor() const {
    return (COLORREF)SendMessage(LVM_GETTEXTBKCOLOR);
}
BOOL CListCtrl::SetTextBkColor(COLORREF cr) {
    return (BOOL)SendMessage(LVM_SETTEXTBKCOLOR, 0, (LPARAM)cr);
}
CImageList* CListCtrl::GetImageList(int nImageList) const {
    return CImageList::FromHandle((HIMAGELIST)SendMessage(LVM_GETIMAGELIST, (WPARAM)nImageList));
}
// A list view destroys its image lists when it is destroyed, unless it has LVS_SHAREIMAGELISTS;
// the caller must then free them itself.
CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
    return CImageList::FromHandle(
        (HIMAGELIST)SendMessage(LVM_SETIMAGELIST, (WPARAM)nImageListType,
                                (LPARAM)(pImageList ? pImageList->m_hImageList : nullptr)));
}
int CListCtrl::GetItemCount() const {
    return (int)SendMessage(LVM_GETITEMCOUNT);
}
// For a list with LVS_OWNERDATA this sets the number of rows; for an ordinary one it only reserves
// memory.
void CListCtrl::SetItemCount(int nItems) {
    SendMessage(LVM_SETITEMCOUNT, (WPARAM)nItems);
}
BOOL CListCtrl::SetItemCountEx(int iCount, DWORD dwFlags) {
    return (BOOL)SendMessage(LVM_SETITEMCOUNT, (WPARAM)iCount, (LPARAM)dwFlags);
}
BOOL CListCtrl::GetItem(LVITEMA* pItem) const {
    return (BOOL)SendMessage(LVM_GETITEMA, 0, (LPARAM)pItem);
}
BOOL CListCtrl::SetItem(const LVITEMA* pItem) {
    return (BOOL)SendMessage(LVM_SETITEMA, 0, (LPARAM)pItem);
}
BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCSTR lpszItem, int nImage,
                        UINT nState, UINT nStateMask, LPARAM lParam) {
    LVITEMA it{};
    it.mask = nMask;
    it.iItem = nItem;
    it.iSubItem = nSubItem;
    it.pszText = const_cast<LPSTR>(lpszItem);
    it.iImage = nImage;
    it.state = nState;
    it.stateMask = nStateMask;
    it.lParam = lParam;
    return SetItem(&it);
}
UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
    return (UINT)SendMessage(LVM_GETITEMSTATE, (WPARAM)nItem, (LPARAM)nMask);
}
// LVM_SETITEMSTATE needs no field mask, just the bits to change. Index -1 reaches all items, so
// state 0 with LVIS_SELECTED clears the selection.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    LVITEMA it{};
    it.state = nState;
    it.stateMask = nMask;
    return (BOOL)SendMessage(LVM_SETITEMSTATE, (WPARAM)nItem, (LPARAM)&it);
}
CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    // Text longer than 1023 characters is cut; use the buffer overload with more room for it.
    char buf[1024] = {};
    GetItemText(nItem, nSubItem, buf, sizeof buf);
    return CString(buf);
}
int CListCtrl::GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const {
    if (!lpszText || nLen <= 0)
        return 0;
    LVITEMA it{};
    it.iSubItem = nSubItem;
    it.pszText = lpszText;
    it.cchTextMax = nLen;
    // Terminated first, so a failed read leaves an empty string and not the caller's old bytes.
    lpszText[0] = 0;
    return (int)SendMessage(LVM_GETITEMTEXTA, (WPARAM)nItem, (LPARAM)&it);
}
BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCSTR lpszText) {
    LVITEMA it{};
    it.iSubItem = nSubItem;
    it.pszText = const_cast<LPSTR>(lpszText);
    return (BOOL)SendMessage(LVM_SETITEMTEXTA, (WPARAM)nItem, (LPARAM)&it);
}
DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = nItem;
    return GetItem(&it) ? (DWORD_PTR)it.lParam : 0;
}
BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    // LVIF_PARAM makes the null text and zeros mere placeholders. Sub-item 0 is used because data
    // belongs to the row as a whole.
    return SetItem(nItem, 0, LVIF_PARAM, nullptr, 0, 0, 0, (LPARAM)dwData);
}
// Searches after nItem, which is itself left out; -1 starts before the first item, and -1 comes
// back when nothing matches.
int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    return (int)SendMessage(LVM_GETNEXTITEM, (WPARAM)nItem, MAKELPARAM(nFlags, 0));
}
// A position is the selected item's index plus one; null ends the walk.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    int i = GetNextItem(-1, LVNI_SELECTED);
    // Adding 1 keeps a selected item 0 apart from null: it becomes position 1.
    return i < 0 ? nullptr : (POSITION)(INT_PTR)(i + 1);
}
// pos must not be null on entry. With items 2 and 5 selected it enters as 3, returns 2 and becomes
// 6; the next call returns 5 and sets null.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
    int i = (int)(INT_PTR)pos - 1;
    // The following item is found before returning, so the caller may deselect the returned one.
    // Deleting it moves later items down, and pos then no longer fits.
    int next = GetNextItem(i, LVNI_SELECTED);
    pos = next < 0 ? nullptr : (POSITION)(INT_PTR)(next + 1);
    return i;
}
UINT CListCtrl::GetSelectedCount() const {
    return (UINT)SendMessage(LVM_GETSELECTEDCOUNT);
}
int CListCtrl::GetSelectionMark() const {
    return (int)SendMessage(LVM_GETSELECTIONMARK);
}
int CListCtrl::SetSelectionMark(int iIndex) {
    return (int)SendMessage(LVM_SETSELECTIONMARK, 0, (LPARAM)iIndex);
}
// iSubItem must be 0, since this adds a row; other cells are set afterwards with SetItemText. A
// sorted list may return a different index from the one asked for.
int CListCtrl::InsertItem(const LVITEMA* pItem) {
    return (int)SendMessage(LVM_INSERTITEMA, 0, (LPARAM)pItem);
}
int CListCtrl::InsertItem(int nItem, LPCSTR lpszItem) {
    LVITEMA it{};
    it.mask = LVIF_TEXT;
    it.iItem = nItem;
    it.pszText = const_cast<LPSTR>(lpszItem);
    return InsertItem(&it);
}
int CListCtrl::InsertItem(int nItem, LPCSTR lpszItem, int nImage) {
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = nItem;
    it.pszText = const_cast<LPSTR>(lpszItem);
    it.iImage = nImage;
    return InsertItem(&it);
}
BOOL CListCtrl::DeleteItem(int nItem) {
    return (BOOL)SendMessage(LVM_DELETEITEM, (WPARAM)nItem);
}
BOOL CListCtrl::DeleteAllItems() {
    return (BOOL)SendMessage(LVM_DELETEALLITEMS);
}
int CListCtrl::InsertColumn(int nCol, const LVCOLUMNA* pColumn) {
    return (int)SendMessage(LVM_INSERTCOLUMNA, (WPARAM)nCol, (LPARAM)pColumn);
}
int CListCtrl::InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat, int nWidth,
                            int nSubItem) {
    LVCOLUMNA c{};
    c.mask = LVCF_FMT | LVCF_TEXT;
    c.fmt = nFormat;
    c.pszText = const_cast<LPSTR>(lpszColumnHeading);
    // -1 means that the caller gave no width, so the field stays out of the mask and the control
    // uses its default.
    if (nWidth != -1) {
        c.mask |= LVCF_WIDTH;
        c.cx = nWidth;
    }
    if (nSubItem != -1) {
        c.mask |= LVCF_SUBITEM;
        c.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &c);
}
BOOL CListCtrl::DeleteColumn(int nCol) {
    return (BOOL)SendMessage(LVM_DELETECOLUMN, (WPARAM)nCol);
}
BOOL CListCtrl::GetColumn(int nCol, LVCOLUMNA* pColumn) const {
    return (BOOL)SendMessage(LVM_GETCOLUMNA, (WPARAM)nCol, (LPARAM)pColumn);
}
BOOL CListCtrl::SetColumn(int nCol, const LVCOLUMNA* pColumn) {
    return (BOOL)SendMessage(LVM_SETCOLUMNA, (WPARAM)nCol, (LPARAM)pColumn);
}
int CListCtrl::GetColumnWidth(int nCol) const {
    return (int)SendMessage(LVM_GETCOLUMNWIDTH, (WPARAM)nCol);
}
BOOL CListCtrl::SetColumnWidth(int nCol, int cx) {
    return (BOOL)SendMessage(LVM_SETCOLUMNWIDTH, (WPARAM)nCol, MAKELPARAM(cx, 0));
}
CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
    HWND h = (HWND)SendMessage(LVM_GETHEADER);
    if (!h)
        return nullptr;
    // m_header is a cached wrapper. It is attached again only when the list reports a different
    // header window, after letting go of the old one.
    if (m_header.m_hWnd != h) {
        if (m_header.m_hWnd)
            m_header.Detach();
        // A header already attached elsewhere is that object.
        if (CWnd* w = CWnd::FromHandlePermanent(h))
            return static_cast<CHeaderCtrl*>(w);
        m_header.Attach(h);
    }
    // The result is m_header itself, so the caller must not delete it or use it after the list
    // object is gone.
    return &m_header;
}
BOOL CListCtrl::EnsureVisible(int nItem, BOOL bPartialOK) {
    return (BOOL)SendMessage(LVM_ENSUREVISIBLE, (WPARAM)nItem, MAKELPARAM(bPartialOK, 0));
}
int CListCtrl::HitTest(LVHITTESTINFO* pHitTestInfo) const {
    return (int)SendMessage(LVM_HITTEST, 0, (LPARAM)pHitTestInfo);
}
// pt is in client coordinates; -1 means no item, and the flags then tell where the point lies.
int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    LVHITTESTINFO ht{};
    ht.pt = pt;
    int i = HitTest(&ht);
    if (pFlags)
        *pFlags = ht.flags;
    return i;
}
int CListCtrl::SubItemHitTest(LPLVHITTESTINFO pInfo) {
    return (int)SendMessage(LVM_SUBITEMHITTEST, 0, (LPARAM)pInfo);
}
BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
    if (!lpRect)
        return FALSE;
    // The message reads the wanted part, such as LVIR_BOUNDS or LVIR_LABEL, from left before it
    // overwrites the rectangle.
    lpRect->left = (LONG)nCode;
    return (BOOL)SendMessage(LVM_GETITEMRECT, (WPARAM)nItem, (LPARAM)lpRect);
}
BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const {
    // top carries the sub-item and left the area into the call; both are replaced by coordinates.
    ref.top = iSubItem;
    ref.left = nArea;
    return (BOOL)SendMessage(LVM_GETSUBITEMRECT, (WPARAM)iItem, (LPARAM)(RECT*)&ref);
}
// pfnCompare gets the item data of two rows, not their indexes, so each row needs useful data from
// SetItemData first. dwData is passed on as its third argument.
BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return (BOOL)SendMessage(LVM_SORTITEMS, (WPARAM)dwData, (LPARAM)pfnCompare);
}
// Here pfnCompare gets row indexes, so it can read cell text, but it must not change the list.
BOOL CListCtrl::SortItemsEx(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return (BOOL)SendMessage(LVM_SORTITEMSEX, (WPARAM)dwData, (LPARAM)pfnCompare);
}
DWORD CListCtrl::GetExtendedStyle() const {
    return (DWORD)SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE);
}
// wParam 0 means that every extended style is replaced. To add one, combine it with
// GetExtendedStyle() first. Returns the old set.
DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
    return (DWORD)SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)dwNewStyle);
}
int CListCtrl::GetTopIndex() const {
    return (int)SendMessage(LVM_GETTOPINDEX);
}
int CListCtrl::GetCountPerPage() const {
    return (int)SendMessage(LVM_GETCOUNTPERPAGE);
}
BOOL CListCtrl::Scroll(CSize size) {
    return (BOOL)SendMessage(LVM_SCROLL, (WPARAM)size.cx, (LPARAM)size.cy);
}
BOOL CListCtrl::RedrawItems(int nFirst, int nLast) {
    return (BOOL)SendMessage(LVM_REDRAWITEMS, (WPARAM)nFirst, (LPARAM)nLast);
}
BOOL CListCtrl::Update(int nItem) {
    return (BOOL)SendMessage(LVM_UPDATE, (WPARAM)nItem);
}
int CListCtrl::FindItem(LVFINDINFOA* pFindInfo, int nStart) const {
    return (int)SendMessage(LVM_FINDITEMA, (WPARAM)nStart, (LPARAM)pFindInfo);
}
// This is the bare text width; a column set to exactly this would cut the text, so add some
// padding.
int CListCtrl::GetStringWidth(LPCSTR lpsz) const {
    return (int)SendMessage(LVM_GETSTRINGWIDTHA, 0, (LPARAM)lpsz);
}

// ---- CTabCtrl ---------------------------------------------------------------------------------

CTabCtrl::~CTabCtrl() = default;

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateChild(this, 0, WC_TABCONTROLA, dwStyle, rect, pParentWnd, nID);
}
CImageList* CTabCtrl::GetImageList() const {
    return CImageList::FromHandle((HIMAGELIST)SendMessage(TCM_GETIMAGELIST));
}
// The tab control does not destroy image lists, so both the new and the returned one stay with the
// caller.
CImageList* CTabCtrl::SetImageList(CImageList* pImageList) {
    return CImageList::FromHandle((HIMAGELIST)SendMessage(
        TCM_SETIMAGELIST, 0, (LPARAM)(pImageList ? pImageList->m_hImageList : nullptr)));
}
int CTabCtrl::GetItemCount() const {
    return (int)SendMessage(TCM_GETITEMCOUNT);
}
BOOL CTabCtrl::GetItem(int nItem, TCITEMA* pTabCtrlItem) const {
    return (BOOL)SendMessage(TCM_GETITEMA, (WPARAM)nItem, (LPARAM)pTabCtrlItem);
}
BOOL CTabCtrl::SetItem(int nItem, TCITEMA* pTabCtrlItem) {
    return (BOOL)SendMessage(TCM_SETITEMA, (WPARAM)nItem, (LPARAM)pTabCtrlItem);
}
LONG CTabCtrl::InsertItem(int nItem, TCITEMA* pTabCtrlItem) {
    return (LONG)SendMessage(TCM_INSERTITEMA, (WPARAM)nItem, (LPARAM)pTabCtrlItem);
}
LONG CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem) {
    TCITEMA it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<LPSTR>(lpszItem);
    return InsertItem(nItem, &it);
}
LONG CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem, int nImage) {
    TCITEMA it{};
    it.mask = TCIF_TEXT | TCIF_IMAGE;
    it.pszText = const_cast<LPSTR>(lpszItem);
    it.iImage = nImage;
    return InsertItem(nItem, &it);
}
BOOL CTabCtrl::DeleteItem(int nItem) {
    return (BOOL)SendMessage(TCM_DELETEITEM, (WPARAM)nItem);
}
BOOL CTabCtrl::DeleteAllItems() {
    return (BOOL)SendMessage(TCM_DELETEALLITEMS);
}
BOOL CTabCtrl::GetItemRect(int nItem, LPRECT lpRect) const {
    return (BOOL)SendMessage(TCM_GETITEMRECT, (WPARAM)nItem, (LPARAM)lpRect);
}
int CTabCtrl::GetCurSel() const {
    return (int)SendMessage(TCM_GETCURSEL);
}
// Sends no TCN_SELCHANGE, so the caller must switch the visible page itself. Returns the old
// index, or -1.
int CTabCtrl::SetCurSel(int nItem) {
    return (int)SendMessage(TCM_SETCURSEL, (WPARAM)nItem);
}
int CTabCtrl::GetCurFocus() const {
    return (int)SendMessage(TCM_GETCURFOCUS);
}
// With TCS_BUTTONS only the focus moves; otherwise the tab is also selected and the parent is
// notified.
void CTabCtrl::SetCurFocus(int nItem) {
    SendMessage(TCM_SETCURFOCUS, (WPARAM)nItem);
}
CSize CTabCtrl::SetItemSize(CSize size) {
    DWORD r = (DWORD)SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy));
    // The old width is in the low word and the old height in the high word: 0x00140050 is 80 by
    // 20.
    return CSize(LOWORD(r), HIWORD(r));
}
void CTabCtrl::SetPadding(CSize size) {
    SendMessage(TCM_SETPADDING, 0, MAKELPARAM(size.cx, size.cy));
}
int CTabCtrl::GetRowCount() const {
    return (int)SendMessage(TCM_GETROWCOUNT);
}
int CTabCtrl::SetMinTabWidth(int cx) {
    return (int)SendMessage(TCM_SETMINTABWIDTH, 0, (LPARAM)cx);
}
int CTabCtrl::HitTest(TCHITTESTINFO* pHitTestInfo) const {
    return (int)SendMessage(TCM_HITTEST, 0, (LPARAM)pHitTestInfo);
}
// Works in place. TRUE turns a page area into the window rectangle that it needs; FALSE turns a
// window rectangle into the area left for the page.
void CTabCtrl::AdjustRect(BOOL bLarger, LPRECT lpRect) {
    SendMessage(TCM_ADJUSTRECT, (WPARAM)bLarger, (LPARAM)lpRect);
}
