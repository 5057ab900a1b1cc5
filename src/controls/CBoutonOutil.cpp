/*
 * Implements a small tool, shown as an ellipse, a rectangle or an icon, that the user drags about
 * inside its parent. A press captures the mouse, moves shift the window by the cursor's
 * displacement and notify the parent, and the release drops the capture and repaints. Moves and
 * resizes go through one bounds check, against the caller's rectangle or else the parent's client
 * area. With the timer option, holding the button down for over two seconds makes the tool blink
 * until it is let go.
 */
#include "CBoutonOutil.h"

#include "controls/controls_geometry.h"
#include "framework/CWinApp.h"
#include "win32/time.h"

BEGIN_MESSAGE_MAP(CBoutonOutil, CBouton3Etats)
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_ERASEBKGND()
ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

CBoutonOutil::CBoutonOutil(UINT nID, CWnd* pParent, CRect* pBornes, bool bActiveTimer,
                           e_Forme eForme, UINT nIconID, COLORREF crCouleur1, COLORREF crCouleur2)
    : CBouton3Etats(nID, pParent, Style_Poussoir, Justifie_Centre),
      m_hIcon(nullptr), m_ptDernierCurseur{0, 0}, m_crCouleur1(crCouleur1),
      m_crCouleur2(crCouleur2), m_dwTempsAppui(0), m_pBornes(pBornes), m_eForme(eForme),
      m_bClignote(false), m_bActiveTimer(bActiveTimer), m_bDeplacement(false) {
    // The icon form has a fixed size of 32 by 32. Without an icon number it falls back to the
    // circle.
    if (m_eForme == Forme_Icone) {
        if (GetSafeHwnd())
            SetWindowPos(nullptr, 0, 0, 32, 32, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (nIconID != 0)
            m_hIcon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIconID));
        else
            m_eForme = Forme_Cercle;
    }
}

CBoutonOutil::~CBoutonOutil() = default;

CRect CBoutonOutil::RectDansParent() const {
    CRect r;
    GetWindowRect(&r);
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&r);
    return r;
}

CRect CBoutonOutil::Bornes() const {
    // The caller's rectangle is read through its pointer at each check, so it must outlive the
    // button, and changes to it take effect at once.
    if (m_pBornes)
        return *m_pBornes;
    CRect r;
    if (CWnd* parent = GetParent())
        parent->GetClientRect(&r);
    return r;
}

// A rectangle that fails the check is refused whole, not clipped: the window then keeps its place
// and size.
bool CBoutonOutil::PlaceSiDansBornes(const CRect& r) {
    if (!marvane::controls::DansBornes(r, Bornes()))
        return false;
    MoveWindow(&r, TRUE);
    return true;
}

void CBoutonOutil::Deplace(CSize offset) {
    if (!GetSafeHwnd())
        return;
    CRect r = RectDansParent();
    // Marks the old place for repainting before the window leaves it.
    if (CWnd* parent = GetParent())
        parent->InvalidateRect(&r, FALSE);
    r.OffsetRect(offset);
    // A refused move leaves the last recorded displacement as it was.
    if (PlaceSiDansBornes(r))
        m_szDernDeplacement = offset;
}

void CBoutonOutil::Positionne(CPoint corner) {
    if (!GetSafeHwnd())
        return;
    CRect r;
    GetWindowRect(&r);
    r.left = corner.x;
    r.top = corner.y;
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&r);
    PlaceSiDansBornes(r);
}

void CBoutonOutil::Redimensionne(int nTaille) {
    if (!GetSafeHwnd())
        return;
    CRect r;
    GetWindowRect(&r);
    // Grows by nTaille on each side, so a width of 32 with 4 becomes 40; a negative value shrinks
    // it.
    r.InflateRect(nTaille, nTaille);
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&r);
    PlaceSiDansBornes(r);
}

void CBoutonOutil::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    CDC* dc = CDC::FromHandle(lpDrawItemStruct->hDC);
    CRect rc;
    GetClientRect(&rc);
    int oldMode = dc->SetBkMode(TRANSPARENT);
    // With the null brush, Ellipse and Rectangle draw only their outline, and the background shows
    // through the middle.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    switch (m_eForme) {
    case Forme_Rectangle:
        DrawRectangle(dc, &rc, lpDrawItemStruct);
        break;
    case Forme_Icone:
        // Brings the window back to the icon's size if it was resized, then reads the client area
        // again for the centring in DrawIcon.
        if (rc.Width() != 32 || rc.Height() != 32) {
            SetWindowPos(nullptr, 0, 0, 32, 32, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            GetClientRect(&rc);
        }
        DrawIcon(dc, &rc, lpDrawItemStruct);
        break;
    default:
        DrawCercle(dc, &rc, lpDrawItemStruct);
        break;
    }
    if (m_eForme != Forme_Icone)
        DrawTextA(dc, m_bClignote ? m_crCouleur1 : m_crCouleur2);
    if (oldBrush)
        dc->SelectObject(oldBrush);
    dc->SetBkMode(oldMode);
}

void CBoutonOutil::DrawCercle(CDC* pDC, CRect* rc, LPDRAWITEMSTRUCT) {
    CPen pen(PS_DOT, 2, m_bClignote ? m_crCouleur1 : m_crCouleur2);
    CPen* old = pDC->SelectObject(&pen);
    CRect r = *rc;
    // The pen is two pixels wide and straddles the outline, so the ellipse is pulled in by one to
    // stay inside the client area.
    r.DeflateRect(1, 1);
    pDC->Ellipse(&r);
    pDC->SelectObject(old);
}

void CBoutonOutil::DrawRectangle(CDC* pDC, CRect* rc, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    bool marque = lpDrawItemStruct && (lpDrawItemStruct->itemState & (ODS_SELECTED | ODS_FOCUS));
    CPen pen(PS_DOT, 1, marque ? m_crCouleur1 : m_crCouleur2);
    CPen* old = pDC->SelectObject(&pen);
    pDC->Rectangle(rc);
    pDC->SelectObject(old);
}

void CBoutonOutil::DrawIcon(CDC* pDC, CRect* rc, LPDRAWITEMSTRUCT) {
    if (!m_hIcon)
        return;
    UINT flags = DST_ICON | (m_eEtat == Etat_Inoperant ? DSS_DISABLED : 0);
    pDC->DrawState(CPoint(rc->left + (rc->Width() - 32) / 2, rc->top + (rc->Height() - 32) / 2),
                   CSize(32, 32), m_hIcon, flags);
}

// Default is not called, so the standard button neither enters its pressed state nor sends
// BN_CLICKED.
void CBoutonOutil::OnLButtonDown(UINT, CPoint) {
    if (m_bActiveTimer)
        SetTimer(kTimerClignote, 200);
    m_dwTempsAppui = ::GetTickCount();
    m_bClignote = false;
    // Keeps the moves and the release coming here when the cursor leaves the small window.
    SetCapture();
}

void CBoutonOutil::OnMouseMove(UINT nFlags, CPoint) {
    // Losing the capture or the button ends the drag, so the next one anchors afresh instead of
    // jumping from an old position.
    if (::GetCapture() != m_hWnd || !(nFlags & MK_LBUTTON)) {
        m_bDeplacement = false;
        return;
    }
    if (!m_bDeplacement) {
        // The first move of a drag only anchors it.
        m_bDeplacement = true;
        ::GetCursorPos(&m_ptDernierCurseur);
        return;
    }
    // Screen coordinates are needed because the window moves with the cursor, which would distort
    // differences taken in client coordinates.
    POINT p;
    ::GetCursorPos(&p);
    Deplace(CSize(p.x - m_ptDernierCurseur.x, p.y - m_ptDernierCurseur.y));
    m_ptDernierCurseur = p;
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessageA(parent, WM_BOUTONOUTIL_DEPLACE, (WPARAM)GetDlgCtrlID(), 0);
}

void CBoutonOutil::OnTimer(UINT_PTR) {
    // Unsigned subtraction keeps the held time right when the tick counter wraps.
    if (::GetTickCount() - m_dwTempsAppui > 2000)
        m_bClignote = true;
    // Blinking hides and shows the window itself, which is why OnLButtonUp has to make it visible
    // again.
    if (m_bClignote)
        ShowWindow(IsWindowVisible() ? SW_HIDE : SW_SHOW);
}

void CBoutonOutil::OnLButtonUp(UINT, CPoint) {
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    // Killed whatever the option says now: it may have changed while the button was held.
    KillTimer(kTimerClignote);
    m_bClignote = false;
    // A tool that the blinking left hidden would look lost once let go.
    if (!IsWindowVisible())
        ShowWindow(SW_SHOW);
    // The parent repaints first, since the tool draws no background of its own; the button then
    // draws over the fresh surface.
    if (CWnd* parent = GetParent()) {
        CRect r = RectDansParent();
        parent->RedrawWindow(&r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

BOOL CBoutonOutil::OnEraseBkgnd(CDC*) {
    // Reports the background as erased without painting it, so what the parent drew stays visible
    // around the outline.
    return TRUE;
}
