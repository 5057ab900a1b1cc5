#pragma once
// Three-state button showing an in-memory device-independent bitmap (not copied), fitted with or
// without its proportions, framed in the state's colour, with an optional framing rectangle
// outlined over it, a washed-out grey look when inoperative and a hatched waiting look. A right
// click sends the parent WM_USER + 10 with the clicked point in thousandths of the image.
#include "CBouton3Etats.h"
#include "CCadrage.h"
#include "CDibLite.h"

class MARVANE_API CBoutonImage : public CBouton3Etats {
public:
    CBoutonImage(UINT nID, CWnd* pParent, e_Style_BP eStyle = Style_Poussoir);
    ~CBoutonImage() override;

    // Shows this image from the next drawing on (no copy, no redraw); a valid image ends the
    // waiting look. The caller keeps both blocks alive while they are shown.
    void Affecte_pBitmapInfo(BITMAPINFO* pHeader, void* pBits);
    // Waiting: forgets the image and the framing rectangle and shows a hatched area.
    void Affecte_bEtatAttente(bool bAttente);
    void AffecteEtat(e_Etat_BP eEtat);
    void Affecte_Homothetique(bool b) { m_bHomothetique = b; }
    bool Is_Homothetique() const { return m_bHomothetique; }
    // The framing rectangle stays the caller's.
    void Affecte_pCadrage(CCadrage* pCadrage) { m_pCadrage = pCadrage; }
    CCadrage* Donne_pCadrage() const { return m_pCadrage; }
    void Affecte_CouleurCadrage(COLORREF cr) { m_crCadrage = cr; }
    void Affecte_bAffCadrage(bool b) { m_bAffCadre = b; }
    CSize Donne_TailleImageAffichee(int w, int h);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void OnRButtonDown(UINT nFlags, CPoint point);

protected:
    void Calcule_RectImage(int w, int h);
    void DrawImage(CDC* pDC, COLORREF crCadre);

    CDibLite m_sImage;
    CDibLite* m_pGris; // owned grey copy, made when the button becomes inoperative
    CCadrage* m_pCadrage;
    COLORREF m_crCadrage;
    RECT m_rcImage;
    bool m_bRecalcule;
    bool m_bHomothetique;
    bool m_bAffCadre;
    bool m_bAttente;

    DECLARE_MESSAGE_MAP()
};
