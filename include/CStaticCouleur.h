#pragma once
// A static text drawn in one centred line with its own text, background and border colours; a
// bitmap resource with the control's identifier, when there is one, is shown instead.
#include "framework/Controls.h"

class MARVANE_API CStaticCouleur : public CStatic {
public:
    // Attaches to no window.
    explicit CStaticCouleur(COLORREF crFond = 0xFFFFFF, COLORREF crTexte = 0x000000);
    // Attaches to the parent's child control nID (when pParent is not null) and loads bitmap nID
    // from the current resource module.
    CStaticCouleur(UINT nID, CWnd* pParent, COLORREF crFond, COLORREF crTexte);
    ~CStaticCouleur() override;
    CStaticCouleur(const CStaticCouleur&) = delete;
    CStaticCouleur& operator=(const CStaticCouleur&) = delete;

    // Each setter redraws at once, and only when the value changes; a new border colour also
    // switches the border on.
    void AffecteCouleurFond(COLORREF cr);
    void AffecteCouleurTexte(COLORREF cr);
    void AffecteCouleurBorder(COLORREF cr);
    void AffectebBordure(bool b);
    COLORREF DonneCouleurFond() const { return m_crFond; }
    COLORREF DonneCouleurTexte() const { return m_crTexte; }
    COLORREF DonneCouleurBorder() const { return m_crBordure; }
    bool DonnebBordure() const { return m_bBordure; }

    // Changes the text and redraws only when the text differs from the shown one.
    void SetWindowTextA(const char* text);
    void SetWindowText(const char* text) { SetWindowTextA(text); }
    // Shortens text with "..." until it fits within the client width + 2 pixels, then shows it.
    void AfficheChaineTronquee(const char* text);

protected:
    void OnPaint();
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    void Redessine();

    COLORREF m_crTexte;
    COLORREF m_crFond;
    COLORREF m_crBordure;
    bool m_bBordure;
    bool m_bBitmapCharge;
    CBitmap m_Bitmap;
    CBrush m_brFond; // answer to the colour request; remade when the background colour changes

    DECLARE_MESSAGE_MAP()
};
