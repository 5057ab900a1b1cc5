#include "CGroupBox.h"

#include "framework/CWinApp.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CGroupBox, CButton)
ON_WM_PAINT()
END_MESSAGE_MAP()

CGroupBox::CGroupBox(UINT nID, CWnd* pParent) : m_bBitmapCharge(false) {
    if (pParent)
        SubclassDlgItem(nID, pParent);
    if (HBITMAP h = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nID)))
        m_bBitmapCharge = m_Bitmap.Attach(h) != FALSE;
}

CGroupBox::~CGroupBox() {
    if (m_bBitmapCharge)
        m_Bitmap.DeleteObject();
}

void CGroupBox::OnPaint() {
    if (!m_bBitmapCharge) {
        Default();
        return;
    }
    // The bitmap takes the caption's place for good. Removing the text makes the parent paint
    // again under the old caption, over this box: the box is then painted once more.
    bool removed = false;
    if (GetWindowTextLength() > 0) {
        SetWindowText("");
        removed = true;
    }
    Default();
    if (removed)
        Invalidate(FALSE);
    BITMAP bm{};
    if (!m_Bitmap.GetObject(sizeof bm, &bm))
        return;
    CDC* dc = GetDC();
    CRect rc;
    GetClientRect(&rc);
    int cx = std::min(rc.Width(), (int)bm.bmWidth);
    int cy = std::min(rc.Height(), (int)bm.bmHeight);
    dc->DrawState(CPoint(rc.left + 20, rc.top), CSize(cx, cy), (HBITMAP)m_Bitmap, DST_BITMAP);
    ReleaseDC(dc);
}
