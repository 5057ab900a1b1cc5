// Bitmap and icon buttons: one resource picture centred over the three-state button's face.
#include "CBouton1Bitmap.h"
#include "CBoutonIcon.h"

#include "framework/CWinApp.h"

#include <algorithm>

namespace {

// The flag makes DrawState render the picture greyed, so no second resource is needed for the
// inoperative state.
UINT Disabled(e_Etat_BP e) {
    return e == Etat_Inoperant ? DSS_DISABLED : 0;
}

} // namespace

CBouton1Bitmap::CBouton1Bitmap(UINT nID, UINT nBitmapID, CWnd* pParent, e_Style_BP eStyle)
    : CBouton3Etats(nID, pParent, eStyle, Justifie_Centre) {
    // m_bitmap takes over the loaded handle, and the destructor deletes it. A failed load leaves
    // it null, which DrawBitmap tests.
    m_bitmap.Attach(::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nBitmapID)));
}

CBouton1Bitmap::~CBouton1Bitmap() {
    m_bitmap.DeleteObject();
}

void CBouton1Bitmap::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    // The face goes first because it fills the client area and would cover the picture.
    CBouton3Etats::DrawItem(lpDIS);
    if (lpDIS && lpDIS->hDC)
        DrawBitmap(CDC::FromHandle(lpDIS->hDC), 3);
}

void CBouton1Bitmap::DrawBitmap(CDC* pDC, int nInset) {
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(nInset, nInset);
    BITMAP bm{};
    if (!m_bitmap.GetSafeHandle() || !m_bitmap.GetBitmap(&bm))
        return;
    int cx = std::min(rc.Width(), int(bm.bmWidth));
    int cy = std::min(rc.Height(), int(bm.bmHeight));
    if (cx <= 0 || cy <= 0)
        return;
    // Centres the picture in the inset area: a 40-pixel client inset by 3 leaves 34, so a 16-pixel
    // bitmap starts at 3 + (34 - 16) / 2 = 12.
    CPoint at(rc.left + (rc.Width() - cx) / 2, rc.top + (rc.Height() - cy) / 2);
    pDC->DrawState(at, CSize(cx, cy), &m_bitmap, DST_BITMAP | Disabled(m_eEtat));
}

void CBouton1Bitmap::DrawTextA(CDC*, COLORREF) {}

CBoutonIcon::CBoutonIcon(UINT nID, UINT nIconID, CWnd* pParent, e_Style_BP eStyle)
    : CBouton3Etats(nID, pParent, eStyle, Justifie_Centre),
      m_hIcon(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIconID))) {}

// LoadIconA returns a shared icon, which must not be destroyed here.
CBoutonIcon::~CBoutonIcon() = default;

void CBoutonIcon::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    CBouton3Etats::DrawItem(lpDIS);
    if (lpDIS && lpDIS->hDC)
        DrawIcon(CDC::FromHandle(lpDIS->hDC), 3);
}

void CBoutonIcon::DrawIcon(CDC* pDC, int nInset) {
    if (!m_hIcon)
        return;
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(nInset, nInset);
    // Icons are drawn at 32 by 32 at most; a smaller button reduces the drawing size to what the
    // inset leaves.
    int cx = std::min(rc.Width(), 32);
    int cy = std::min(rc.Height(), 32);
    if (cx <= 0 || cy <= 0)
        return;
    CPoint at(rc.left + (rc.Width() - cx) / 2, rc.top + (rc.Height() - cy) / 2);
    pDC->DrawState(at, CSize(cx, cy), m_hIcon, DST_ICON | Disabled(m_eEtat));
}

void CBoutonIcon::DrawTextA(CDC*, COLORREF) {}
