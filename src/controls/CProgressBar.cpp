/*
 * Draws a button as a percentage bar with its value written in the middle. The setters clamp the
 * percentage and, when it changes, force an immediate repaint; the resulting owner-draw request is
 * reflected back to DrawItem. That method composes the bar in a memory bitmap and copies it to the
 * screen in one step.
 */
#include "CProgressBar.h"

#include "controls/controls_geometry.h"

#include <climits>
#include <cstdio>
#include <cstring>

BEGIN_MESSAGE_MAP(CProgressBar, CButton)
ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

CProgressBar::CProgressBar(UINT nID, CWnd* pParent) : m_nPourcentage(0), m_bFonteCreee(false) {
    if (pParent)
        SubclassDlgItem(nID, pParent);
    // Set after subclassing, because without the owner-draw style the button would paint itself
    // and DrawItem would not be called.
    if (GetSafeHwnd())
        ::SendMessageA(m_hWnd, BM_SETSTYLE, BS_OWNERDRAW, 0);
}

CProgressBar::~CProgressBar() = default;

void CProgressBar::Affecte_Pourcentage(int p) {
    p = marvane::controls::LimitePourcentage(p);
    if (p == m_nPourcentage)
        return;
    m_nPourcentage = p;
    if (GetSafeHwnd())
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CProgressBar::Augmente_Pourcentage(int delta) {
    // Summed in 64 bits so that a huge delta saturates instead of overflowing: 50 + INT_MAX
    // becomes INT_MAX, then 100.
    long long p = (long long)m_nPourcentage + delta;
    Affecte_Pourcentage(p > INT_MAX ? INT_MAX : p < INT_MIN ? INT_MIN : (int)p);
}

void CProgressBar::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    using namespace marvane::controls;
    CDC* target = CDC::FromHandle(lpDrawItemStruct->hDC);
    CRect rc;
    GetClientRect(&rc);

    CDC mem;
    CBitmap bmp;
    CBitmap* oldBmp = nullptr;
    CDC* dc = target;
    // If either creation fails, dc stays on the target and the bar is drawn directly.
    if (mem.CreateCompatibleDC(target) &&
        bmp.CreateCompatibleBitmap(target, rc.Width(), rc.Height())) {
        oldBmp = mem.SelectObject(&bmp);
        dc = &mem;
    }

    // Created at the first drawing, when the height is known, and kept afterwards. A 50-pixel bar
    // asks for -25, the minus sign meaning character height.
    if (!m_bFonteCreee) {
        m_Fonte.Cree(-HauteurPoliceBarre(rc.Height()), 700, "Arial");
        m_bFonteCreee = true;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d %%", m_nPourcentage);

    CBrush bleu(0xFF0000);
    dc->FillRect(&rc, &bleu);

    COLORREF oldText = dc->SetTextColor(0xFFFFFF);
    CFont* oldFont = m_Fonte.GetSafeHandle() ? dc->SelectObject(&m_Fonte) : nullptr;
    CPen jaune(PS_SOLID, 5, 0x00FFFF);
    CBrush brJaune(0x00FFFF);
    CPen* oldPen = dc->SelectObject(&jaune);
    CBrush* oldBrush = dc->SelectObject(&brJaune);
    int oldMode = dc->SetBkMode(TRANSPARENT);
    // XOR with yellow turns the blue background white and the white text blue, so the text stays
    // readable on both sides of the edge. At 30 % of a 200-pixel bar, the inverted part starts 60
    // pixels from the left.
    int oldRop = dc->SetROP2(R2_XORPEN);

    CSize ext = dc->GetTextExtent(text, (int)std::strlen(text));
    dc->TextOut((rc.left + rc.right) / 2 - ext.cx / 2, (rc.top + rc.bottom) / 2 - ext.cy / 2, text,
                (int)std::strlen(text));
    dc->Rectangle(BordBarre(rc, m_nPourcentage), rc.top, rc.right, rc.bottom);
    dc->Draw3dRect(&rc, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));

    dc->SetTextColor(oldText);
    if (oldFont)
        dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    dc->SetBkMode(oldMode);
    dc->SetROP2(oldRop);

    if (dc == &mem) {
        target->BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
        // The bitmap must leave the memory DC before its destructor deletes it.
        mem.SelectObject(oldBmp);
    }
}
