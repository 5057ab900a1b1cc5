#pragma once
// Three-state button whose face is one bitmap resource, centred, greyed by the system when the
// button is inoperative.
#include "CBouton3Etats.h"

class MARVANE_API CBouton1Bitmap : public CBouton3Etats {
public:
    CBouton1Bitmap(UINT nID, UINT nBitmapID, CWnd* pParent, e_Style_BP eStyle = Style_Poussoir);
    ~CBouton1Bitmap() override;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    void DrawBitmap(CDC* pDC, int nInset);
    void DrawTextA(CDC* pDC, COLORREF crTexte) override;

    CBitmap m_bitmap;
};
