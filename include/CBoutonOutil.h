#pragma once
// A small movable marker over a parent window (typically over an image): a dotted circle, a
// dotted rectangle or a 32 x 32 icon, with an optional caption, that the user drags with the
// left button inside a bounding rectangle of the parent. The parent's drawing shows through:
// nothing is erased, only outlines and transparent text are drawn. Each drag step sends the
// parent WM_USER + 30 (wParam = the control identifier). Held more than two seconds, a tool with
// the timer option blinks.
#include "CBouton3Etats.h"

enum e_Forme : int { Forme_Cercle = 0, Forme_Rectangle = 1, Forme_Icone = 2 };

// Notification of a drag step.
#define WM_BOUTONOUTIL_DEPLACE (WM_USER + 30)

class MARVANE_API CBoutonOutil : public CBouton3Etats {
public:
    // pBornes (parent client coordinates) stays the caller's; null bounds mean the parent's
    // client area. An icon tool is 32 x 32; with nIconID 0 it is a circle.
    CBoutonOutil(UINT nID, CWnd* pParent, CRect* pBornes, bool bActiveTimer, e_Forme eForme,
                 UINT nIconID, COLORREF crCouleur1, COLORREF crCouleur2);
    ~CBoutonOutil() override;
    CBoutonOutil(const CBoutonOutil&) = delete;
    CBoutonOutil& operator=(const CBoutonOutil&) = delete;

    // Moves by offset when the moved rectangle stays inside the bounds (the parent repaints
    // where the tool was in every case).
    void Deplace(CSize offset);
    // Moves the top-left corner (screen coordinates) and keeps the bottom-right one.
    void Positionne(CPoint corner);
    // Grows by nTaille on every side (shrinks when negative).
    void Redimensionne(int nTaille);
    CSize Donne_DernDeplacement() const { return m_szDernDeplacement; }
    // Takes effect at the next press.
    void Affecte_bActiveTimer(bool b) { m_bActiveTimer = b; }
    bool Donne_bActiveTimer() const { return m_bActiveTimer; }

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    void DrawCercle(CDC* pDC, CRect* rc, LPDRAWITEMSTRUCT lpDrawItemStruct);
    void DrawRectangle(CDC* pDC, CRect* rc, LPDRAWITEMSTRUCT lpDrawItemStruct);
    void DrawIcon(CDC* pDC, CRect* rc, LPDRAWITEMSTRUCT lpDrawItemStruct);

    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnTimer(UINT_PTR nIDEvent);
    BOOL OnEraseBkgnd(CDC* pDC);

    // The window rectangle in the parent's client coordinates.
    CRect RectDansParent() const;
    CRect Bornes() const;
    // Moves to r (parent client coordinates) with a repaint when r fits the bounds.
    bool PlaceSiDansBornes(const CRect& r);

    static constexpr UINT_PTR kTimerClignote = 1;

    HICON m_hIcon;
    POINT m_ptDernierCurseur;
    COLORREF m_crCouleur1;
    COLORREF m_crCouleur2;
    DWORD m_dwTempsAppui;
    CSize m_szDernDeplacement;
    CRect* m_pBornes;
    e_Forme m_eForme;
    bool m_bClignote;
    bool m_bActiveTimer;
    bool m_bDeplacement;

    DECLARE_MESSAGE_MAP()
};
