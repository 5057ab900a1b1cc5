/*
 * Paints a static control in chosen background, text and border colours, or shows a bitmap instead
 * when a resource has the control's number. The setters store a value and repaint at once, but
 * only when it differs from the current one. OnPaint draws everything from those members and the
 * window text, while CtlColor supplies a background brush in the same colour.
 */
#include "CStaticCouleur.h"

#include "controls/controls_text.h"
#include "framework/CWinApp.h"
#include "framework/CWndDC.h"

#include <algorithm>
#include <cstring>
#include <string>

BEGIN_MESSAGE_MAP(CStaticCouleur, CStatic)
ON_WM_PAINT()
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CStaticCouleur::CStaticCouleur(COLORREF crFond, COLORREF crTexte)
    : m_crTexte(crTexte), m_crFond(crFond), m_crBordure(crTexte), m_bBordure(false),
      m_bBitmapCharge(false) {}

// nID serves twice, as the dialog control to subclass and as the bitmap resource to look for.
// m_bBitmapCharge becomes true only if m_Bitmap took the handle, and the destructor and OnPaint
// rely on it.
CStaticCouleur::CStaticCouleur(UINT nID, CWnd* pParent, COLORREF crFond, COLORREF crTexte)
    : CStaticCouleur(crFond, crTexte) {
    if (pParent)
        SubclassDlgItem(nID, pParent);
    if (HBITMAP h = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nID)))
        m_bBitmapCharge = m_Bitmap.Attach(h) != FALSE;
}

CStaticCouleur::~CStaticCouleur() {
    if (m_bBitmapCharge)
        m_Bitmap.DeleteObject();
}

void CStaticCouleur::Redessine() {
    // Without a window the new colour is just stored, and used at the first paint.
    if (GetSafeHwnd())
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CStaticCouleur::AffecteCouleurFond(COLORREF cr) {
    if (cr == m_crFond)
        return;
    m_crFond = cr;
    Redessine();
}

void CStaticCouleur::AffecteCouleurTexte(COLORREF cr) {
    if (cr == m_crTexte)
        return;
    m_crTexte = cr;
    Redessine();
}

void CStaticCouleur::AffecteCouleurBorder(COLORREF cr) {
    if (cr == m_crBordure)
        return;
    m_crBordure = cr;
    // Choosing a new border colour also turns the border on; AffectebBordure(false) hides it
    // again.
    m_bBordure = true;
    Redessine();
}

void CStaticCouleur::AffectebBordure(bool b) {
    if (b == m_bBordure)
        return;
    m_bBordure = b;
    Redessine();
}

void CStaticCouleur::SetWindowTextA(const char* text) {
    if (!text || !GetSafeHwnd())
        return;
    CString current;
    GetWindowText(current);
    // Setting the same text again causes no repaint, which avoids flicker when a caller refreshes
    // often.
    if (std::strcmp((const char*)current, text) == 0)
        return;
    CStatic::SetWindowText(text);
    Redessine();
}

void CStaticCouleur::AfficheChaineTronquee(const char* text) {
    if (!text || !GetSafeHwnd())
        return;
    CDC* dc = GetDC();
    CRect rc;
    GetClientRect(&rc);
    std::string s = text;
    bool shortened = false;
    // Whole characters are removed until the rest is at most two pixels wider than the client
    // area: in a 100-pixel control a 102-pixel text is kept, a 103-pixel one is cut. The empty
    // test ends the loop when not even one character fits.
    while (!s.empty() && dc->GetTextExtent(s.c_str(), (int)s.size()).cx > rc.Width() + 2) {
        marvane::controls::RemoveLastChar(s);
        shortened = true;
    }
    if (shortened)
        s += "...";
    SetWindowTextA(s.c_str());
    ReleaseDC(dc);
}

void CStaticCouleur::OnPaint() {
    // Constructed before any return, since it validates the update region; otherwise WM_PAINT
    // would keep coming.
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CString text;
    GetWindowText(text);
    if (m_bBitmapCharge) {
        BITMAP bm{};
        if (m_Bitmap.GetObject(sizeof bm, &bm)) {
            // The bitmap is cut to the client area and centred: 40 pixels wide in a 100-pixel
            // control, it starts at 30. Text and border are not drawn with it.
            int cx = std::min(rc.Width(), (int)bm.bmWidth);
            int cy = std::min(rc.Height(), (int)bm.bmHeight);
            dc.DrawState(CPoint(rc.left + (rc.Width() - cx) / 2, rc.top + (rc.Height() - cy) / 2),
                         CSize(cx, cy), (HBITMAP)m_Bitmap, DST_BITMAP);
        }
        return;
    }
    CBrush fond(m_crFond);
    dc.FillRect(&rc, &fond);
    if (m_bBordure) {
        CBrush bord(m_crBordure);
        dc.FrameRect(&rc, &bord);
    }
    // A null answer means the system font, which the DC already holds.
    HFONT font = (HFONT)SendMessage(WM_GETFONT);
    HGDIOBJ oldFont = font ? ::SelectObject(dc.m_hDC, font) : nullptr;
    CSize ext = dc.GetTextExtent(text);
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(m_crFond);
    dc.SetTextColor(m_crTexte);
    dc.TextOut((rc.left + rc.right) / 2 - ext.cx / 2, (rc.top + rc.bottom) / 2 - ext.cy / 2, text);
    if (oldFont)
        ::SelectObject(dc.m_hDC, oldFont);
}

HBRUSH CStaticCouleur::CtlColor(CDC*, UINT) {
    LOGBRUSH lb{};
    // The system uses the brush after this method returns, so it is kept in a member rather than a
    // local. It is rebuilt only when missing, unreadable or of another colour than m_crFond.
    if (!m_brFond.GetSafeHandle() || !m_brFond.GetLogBrush(&lb) || lb.lbColor != m_crFond) {
        m_brFond.DeleteObject();
        m_brFond.CreateSolidBrush(m_crFond);
    }
    return (HBRUSH)m_brFond.GetSafeHandle();
}
