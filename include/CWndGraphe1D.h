#pragma once
// Child window that plots sample curves against a common vertical range, newest sample at the
// right edge, with axis ticks, value graduations labelled to one decimal and a centred title.
// Painted through an off-screen bitmap. The window class "CWndGraphe1D" is registered when the
// library loads, so dialog templates of any module can hold the window; attach the object to it
// (SubclassDlgItem), add curves and invalidate the window when they change.
#include "CBouton3Etats.h"
#include "CCourbe1D.h"
#include "CFonte.h"
#include "framework/CWnd.h"
#include "framework/Collections.h"

class MARVANE_API CWndGraphe1D : public CWnd {
public:
    // A step below one pixel is taken as one.
    explicit CWndGraphe1D(int nPas = 10, const char* szTitre = nullptr, COLORREF crTitre = 0xFF0000,
                          COLORREF crTrace = 0x888888, COLORREF crFond = 0xFFFFFF,
                          COLORREF crAxes = 0x000000);
    ~CWndGraphe1D() override;
    CWndGraphe1D(const CWndGraphe1D&) = delete;
    CWndGraphe1D& operator=(const CWndGraphe1D&) = delete;

    // Registers the window class "CWndGraphe1D" (global); 1 on success, 0 on failure or when it
    // is already registered.
    static int RegisterWndClass(HINSTANCE hInstance);

    // The curve stays the caller's, alive as long as the window may paint; no redraw.
    void Add(CCourbe1D* pCourbe);
    // Forces the vertical range for the life of the object and sets the graduation step.
    void ForcePlage(double dMin, double dMax, double dPas);
    // A negative step is taken as 0: only the lowest and the highest value are graduated.
    void Affecte_DeltaGradYGlobal(double dPas);
    double Donne_DeltaGradYGlobal() const { return m_dDeltaGradY; }

    // Draws text (cut to its first 99 bytes, whole characters) line by line in the rectangle.
    void DrawTextA(CDC* pDC, const char* szTexte, COLORREF crTexte, CRect* pRect, CFont* pFont,
                   e_Justifie eJustifie);
    void DrawText(CDC* pDC, const char* szTexte, COLORREF crTexte, CRect* pRect, CFont* pFont,
                  e_Justifie eJustifie) {
        DrawTextA(pDC, szTexte, crTexte, pRect, pFont, eJustifie);
    }

protected:
    void OnPaint();
    // Draws the whole picture of a client rectangle rc into pDC.
    void Dessine(CDC* pDC, const CRect& rc);

    CDC m_MemDC;
    CBitmap m_MemBitmap;
    CTypedPtrArray<CPtrArray, CCourbe1D*> m_Courbes;
    int m_nMargeDroite;
    int m_nMargeGauche;
    int m_nMargeBas;
    int m_nMargeHaut;
    int m_nPas;
    COLORREF m_crTrace;
    COLORREF m_crFond;
    COLORREF m_crAxes;
    double m_dMinForce;
    double m_dMaxForce;
    double m_dDeltaGradY;
    bool m_bPlageForcee;
    int m_nTickX;
    bool m_bAxeX;
    int m_nTickY;
    bool m_bAxeY;
    CString m_sTitre;
    COLORREF m_crTitre;
    CFonte m_FonteTitre;
    CFonte m_FonteLabels;
    int m_nOffsetLabel;

    DECLARE_MESSAGE_MAP()

private:
    HGDIOBJ m_hOldBitmap = nullptr; // the memory context's bitmap before ours
};
