#pragma once
// Owner-drawn push button with three display states (rest, active, inoperative), a click
// behaviour per button (push, latch, toggle), optional auto-repeat while held down, and a text
// face on one or several lines or a bitmap face (the bitmap resource of the control's identifier,
// with red and grey silhouettes derived from it for the active and inoperative states). It
// attaches itself to an existing child control of the parent, usually a dialog.
#include "CFonte.h"
#include "framework/Controls.h"

#include <memory>

enum e_Etat_BP : int { Etat_Repos = 0, Etat_Actif = 1, Etat_Inoperant = 2 };
enum e_Style_BP : int { Style_Poussoir = 0, Style_Verrou = 1, Style_Bascule = 2 };
enum e_Justifie : int { Justifie_Centre = 0, Justifie_Droite = 1, Justifie_Gauche = 2 };

class MARVANE_API CBouton3Etats : public CButton {
public:
    CBouton3Etats(UINT nID, CWnd* pParent, e_Style_BP eStyle = Style_Poussoir,
                  e_Justifie eJustifie = Justifie_Centre);
    ~CBouton3Etats() override;

    // Draws the whole face (reflected WM_DRAWITEM).
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    // Sets the window text, shortening its last line with "..." so that it fits the button.
    void AfficheChaineTronquee(const char* szTexte);

    void AffecteEtat(e_Etat_BP eEtat);
    e_Etat_BP DonneEtat() const { return m_eEtat; }
    // Whether the last completed click changed the state.
    bool Donne_ChangeEtat() const { return m_bChangeEtat; }
    void Affecte_Style(e_Style_BP eStyle) { m_eStyle = eStyle; }
    e_Style_BP DonneMode() const { return m_eStyle; }
    void Affecte_Justifie(e_Justifie eJustifie) { m_eJustifie = eJustifie; }
    e_Justifie Donne_Justifie() const { return m_eJustifie; }

    void Affecte_CouleurEtatRepos(COLORREF cr) { m_crCouleurs[Etat_Repos] = cr; }
    void Affecte_CouleurEtatActif(COLORREF cr) { m_crCouleurs[Etat_Actif] = cr; }
    void Affecte_CouleurEtatInoperant(COLORREF cr) { m_crCouleurs[Etat_Inoperant] = cr; }
    void Affecte_CouleurFond(COLORREF cr, bool bRedraw);
    COLORREF DonneCouleurFond() const { return m_crCouleurs[kFond]; }

    // The font stays the caller's; null means the class default font.
    void Affecte_pFonte(CFonte* pFonte) { m_pFonte = pFonte; }
    CFonte* Donne_pFonte() const { return m_pFonte; }
    // The class default font takes the handle of pFonte, which keeps it alive; a font object
    // without a handle changes nothing.
    static void Affecte_FonteDefaut(CFonte* pFonte);

    // Enables auto-repeat: clicks are sent while the button is held, first after nDelaiInitial
    // ms, then at periods divided by dDiviseur down to nPeriodeMin.
    void EnableRepeat(int nDelaiInitial = 500, int nPeriodeMin = 10, double dDiviseur = 2.0);

protected:
    // Draws the window text in the given colour.
    virtual void DrawTextA(CDC* pDC, COLORREF crTexte);

    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnTimer(UINT_PTR nIDEvent);
    BOOL OnEraseBkgnd(CDC* pDC);

    void RedrawNow();

    static constexpr int kFond = 3; // index of the background in the colour table
    static constexpr UINT_PTR kTimerRepeat = 1;

    e_Etat_BP m_eEtat;
    e_Style_BP m_eStyle;
    e_Justifie m_eJustifie;
    COLORREF m_crCouleurs[4]; // rest, active, inoperative, background
    CFonte* m_pFonte;
    int m_nDelaiInitial;
    int m_nPeriodeMin;
    int m_nPeriode;
    double m_dDiviseur;
    DWORD m_dwDernierTemps;
    bool m_bRepeat;
    bool m_bPresse;
    bool m_bChangeEtat;
    bool m_bBitmaps;
    CBitmap m_bmpEtats[3]; // rest, active, inoperative

    // Cleared by the destructor: a handler that calls out (a click sent to the parent) keeps a
    // copy and learns from it whether the object is gone.
    std::shared_ptr<bool> m_pVivant;

    DECLARE_MESSAGE_MAP()

private:
    void LoadFaces(UINT nID);
};
