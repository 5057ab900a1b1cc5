#pragma once
// Three-state button whose face is one icon resource (at most 32 x 32), centred, greyed by the
// system when the button is inoperative.
#include "CBouton3Etats.h"

class MARVANE_API CBoutonIcon : public CBouton3Etats {
public:
    CBoutonIcon(UINT nID, UINT nIconID, CWnd* pParent, e_Style_BP eStyle = Style_Poussoir);
    ~CBoutonIcon() override;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    void DrawIcon(CDC* pDC, int nInset);
    void DrawTextA(CDC* pDC, COLORREF crTexte) override;

    HICON m_hIcon; // a shared resource icon: not destroyed with the button
};
