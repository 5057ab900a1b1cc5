#pragma once
// Image zone: an owner-drawn three-state button that shows one device-independent bitmap as
// large as possible with its proportions kept, centred, framed in the colour of the button's
// state; the rest of the control shows the button-face colour. The image is not copied.
#include "CBouton3Etats.h"
#include "CDibLite.h"

class MARVANE_API CZoneImage : public CBouton3Etats {
public:
    CZoneImage(UINT nID, CWnd* pParent, e_Style_BP eStyle = Style_Poussoir);
    ~CZoneImage() override;

    // Shows this image from the next drawing on (the caller invalidates the control and keeps
    // both blocks alive while they are shown); null pointers remove the image.
    void Affecte_pBitmapInfo(BITMAPINFO* pHeader, void* pBits);
    // Recomputes the image rectangle for an image of w x h (0, 0: the image's own size).
    CSize Donne_TailleImageAffichee(int w, int h);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    void Calcule_RectImage(int w, int h);
    void DrawImage(CDC* pDC, COLORREF crCadre);

    CDibLite m_sImage;
    RECT m_rcImage;
    bool m_bRecalcule;
};
