// Image button: a caller's image fitted in the button with frames, framing outline, grey and
// waiting looks, and the right-click position message.
#include "CBoutonImage.h"

BEGIN_MESSAGE_MAP(CBoutonImage, CBouton3Etats)
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CBoutonImage::CBoutonImage(UINT nID, CWnd* pParent, e_Style_BP eStyle)
    : CBouton3Etats(nID, pParent, eStyle, Justifie_Centre), m_pGris(nullptr), m_pCadrage(nullptr),
      m_crCadrage(RGB(255, 255, 255)), m_rcImage{0, 0, 0, 0}, m_bRecalcule(false),
      m_bHomothetique(true), m_bAffCadre(true), m_bAttente(false) {
    // Replaces the base class's text colours; here they colour the outer frame that DrawImage
    // draws.
    m_crCouleurs[Etat_Repos] = RGB(255, 255, 0);
    m_crCouleurs[Etat_Actif] = RGB(255, 0, 0);
    m_crCouleurs[Etat_Inoperant] = RGB(0x88, 0x88, 0x88);
}

CBoutonImage::~CBoutonImage() {
    // Only the grey copy is deleted here; the framing object stays with whoever supplied it.
    delete m_pGris;
}

void CBoutonImage::Affecte_pBitmapInfo(BITMAPINFO* pHeader, void* pBits) {
    m_sImage.Affecte(pHeader, pBits);
    // The rectangle is worked out at the next drawing, so several changes in a row cost one
    // calculation.
    m_bRecalcule = true;
    if (pHeader && pBits)
        m_bAttente = false;
}

void CBoutonImage::Affecte_bEtatAttente(bool bAttente) {
    // Entering the waiting look drops the image and its framing. Leaving it only clears the flag,
    // and the button stays empty until an image is assigned.
    if (bAttente) {
        Affecte_pBitmapInfo(nullptr, nullptr);
        m_pCadrage = nullptr;
    }
    m_bAttente = bAttente;
}

void CBoutonImage::AffecteEtat(e_Etat_BP eEtat) {
    if (eEtat == m_eEtat)
        return;
    // The grey copy is made before the state changes, so that the redraw of the change
    // already shows it.
    if (eEtat == Etat_Inoperant && m_sImage.EstValide()) {
        delete m_pGris;
        m_pGris = new CDibLite(m_sImage);
        if (m_pGris->EstValide()) {
            m_pGris->EclaircitEnGris();
        } else {
            // An invalid copy is dropped, and DrawImage then falls back to the colour image.
            delete m_pGris;
            m_pGris = nullptr;
        }
    }
    m_bRecalcule = true;
    CBouton3Etats::AffecteEtat(eEtat);
}

void CBoutonImage::Calcule_RectImage(int w, int h) {
    CRect r;
    if (m_hWnd)
        GetClientRect(&r);
    // The two pixels leave room for the two one-pixel frames that DrawImage puts around the image.
    r.DeflateRect(2, 2);
    if (m_bHomothetique) {
        // A size given by the caller takes precedence; with both at zero the image's own
        // proportions are used. Without proportional fitting the image fills the whole inset area.
        if (w != 0 || h != 0)
            AjusteHomothetique(w, h, r);
        else if (m_sImage.EstValide())
            m_sImage.Ajuste(r);
    }
    m_rcImage = r;
}

CSize CBoutonImage::Donne_TailleImageAffichee(int w, int h) {
    // This also replaces m_rcImage, so asking for a size changes where the image is next drawn
    // unless a recalculation is pending.
    Calcule_RectImage(w, h);
    return CSize(m_rcImage.right - m_rcImage.left, m_rcImage.bottom - m_rcImage.top);
}

void CBoutonImage::DrawImage(CDC* pDC, COLORREF crCadre) {
    if (m_bRecalcule) {
        m_bRecalcule = false;
        if (m_sImage.EstValide())
            Calcule_RectImage(0, 0);
    }
    if (!m_sImage.EstValide()) {
        // The empty rectangle tells DrawItem to paint the whole client area and OnRButtonDown to
        // send nothing.
        m_rcImage = RECT{0, 0, 0, 0};
        return;
    }
    CBrush face(::GetSysColor(COLOR_BTNFACE));
    CBrush cadre(crCadre);
    CRect r(m_rcImage);
    r.InflateRect(1, 1);
    pDC->FrameRect(&r, &face);
    r.InflateRect(1, 1);
    pDC->FrameRect(&r, m_bAffCadre ? &cadre : &face);
    const CDibLite& shown =
        (m_eEtat == Etat_Inoperant && m_pGris && m_pGris->EstValide()) ? *m_pGris : m_sImage;
    shown.Dessine(pDC->GetSafeHdc(), m_rcImage);
    if (m_pCadrage) {
        CRect fr = m_pCadrage->DonneRect(CRect(m_rcImage));
        CBrush trait(m_crCadrage);
        pDC->FrameRect(&fr, &trait);
    }
}

void CBoutonImage::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    if (!lpDIS || !lpDIS->hDC)
        return;
    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    CBrush fond(::GetSysColor(COLOR_BTNFACE));
    CBrush hachure;
    hachure.CreateHatchBrush(HS_BDIAGONAL, RGB(0x87, 0x87, 0x87));
    CRect client;
    GetClientRect(&client);
    int e = (m_eEtat >= Etat_Repos && m_eEtat <= Etat_Inoperant) ? m_eEtat : Etat_Repos;
    // Has to come before the region work below, because it brings m_rcImage up to date.
    DrawImage(pDC, m_crCouleurs[e]);
    if (m_bAttente) {
        pDC->FillRect(&client, &hachure);
        return;
    }
    CRgn reste;
    reste.CreateRectRgnIndirect(&client);
    if (!::IsRectEmpty(&m_rcImage)) {
        // without an image the whole client area takes the face colour
        CRect cadre(m_rcImage);
        // Takes in both frames, so filling the rest does not paint over them. Excluding the image
        // from the fill also avoids flicker.
        cadre.InflateRect(2, 2);
        CRgn image;
        image.CreateRectRgnIndirect(&cadre);
        reste.CombineRgn(&reste, &image, RGN_DIFF);
    }
    pDC->FillRgn(&reste, &fond);
}

void CBoutonImage::OnRButtonDown(UINT, CPoint point) {
    CWnd* pParent = GetParent();
    if (pParent && m_sImage.EstValide() && !::IsRectEmpty(&m_rcImage)) {
        const RECT& r = m_rcImage;
        // Position in thousandths of the displayed image: with left at 10 and a width of 200, a
        // click at 60 gives 50 * 1000 / 200 = 250. The empty-rectangle test above prevents a
        // division by zero.
        int x = (point.x - r.left) * 1000 / (r.right - r.left);
        int y = (point.y - r.top) * 1000 / (r.bottom - r.top);
        LPARAM lp = LPARAM(DWORD(WORD(x)) | DWORD(WORD(y)) << 16);
        std::shared_ptr<bool> vivant = m_pVivant;
        ::SendMessageA(pParent->m_hWnd, WM_USER + 10, WPARAM(GetDlgCtrlID()), lp);
        // Default must not run on a destroyed button, and the flag is tested before any member is
        // read.
        if (!*vivant || !m_hWnd) // the parent's handler destroyed the button
            return;
    }
    Default();
}
