// Image zone: the image fitted in the control with two frames, the rest in the button face.
#include "CZoneImage.h"

CZoneImage::CZoneImage(UINT nID, CWnd* pParent, e_Style_BP eStyle)
    : CBouton3Etats(nID, pParent, eStyle, Justifie_Centre), m_rcImage{0, 0, 0, 0},
      m_bRecalcule(false) {
    m_crCouleurs[Etat_Repos] = RGB(255, 255, 0);
    m_crCouleurs[Etat_Actif] = RGB(255, 0, 0);
    m_crCouleurs[Etat_Inoperant] = RGB(0x88, 0x88, 0x88);
}

CZoneImage::~CZoneImage() = default;

void CZoneImage::Affecte_pBitmapInfo(BITMAPINFO* pHeader, void* pBits) {
    m_sImage.Affecte(pHeader, pBits);
    m_bRecalcule = true;
}

void CZoneImage::Calcule_RectImage(int w, int h) {
    CRect r;
    if (m_hWnd)
        GetClientRect(&r);
    r.DeflateRect(2, 2);
    if (w != 0 || h != 0)
        AjusteHomothetique(w, h, r);
    else if (m_sImage.EstValide())
        m_sImage.Ajuste(r);
    m_rcImage = r;
}

CSize CZoneImage::Donne_TailleImageAffichee(int w, int h) {
    Calcule_RectImage(w, h);
    return CSize(m_rcImage.right - m_rcImage.left, m_rcImage.bottom - m_rcImage.top);
}

void CZoneImage::DrawImage(CDC* pDC, COLORREF crCadre) {
    if (m_bRecalcule) {
        m_bRecalcule = false;
        if (m_sImage.EstValide())
            Calcule_RectImage(0, 0);
    }
    if (!m_sImage.EstValide()) {
        m_rcImage = RECT{0, 0, 0, 0};
        return;
    }
    CRect r(m_rcImage);
    CBrush cadre(crCadre);
    CBrush argent(RGB(0xC0, 0xC0, 0xC0));
    pDC->FrameRect(&r, &cadre);
    r.DeflateRect(1, 1);
    pDC->FrameRect(&r, &argent);
    r.DeflateRect(1, 1);
    m_sImage.Dessine(pDC->GetSafeHdc(), r);
}

void CZoneImage::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    if (!lpDIS || !lpDIS->hDC)
        return;
    CBrush fond(::GetSysColor(COLOR_BTNFACE));
    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    CRect client;
    GetClientRect(&client);
    int e = (m_eEtat >= Etat_Repos && m_eEtat <= Etat_Inoperant) ? m_eEtat : Etat_Repos;
    DrawImage(pDC, m_crCouleurs[e]);
    CRgn reste, image;
    reste.CreateRectRgnIndirect(&client);
    image.CreateRectRgnIndirect(&m_rcImage);
    reste.CombineRgn(&reste, &image, RGN_DIFF);
    pDC->FillRgn(&reste, &fond);
}
