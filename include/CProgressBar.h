#pragma once
// Owner-drawn button that shows a percentage as a bar with "n %" in its middle; the text changes
// colour where the bar passes under it. Drawn through an off-screen bitmap.
#include "CFonte.h"
#include "framework/Controls.h"

class MARVANE_API CProgressBar : public CButton {
public:
    // Attaches to the parent's child control nID (when pParent is not null) and makes it
    // owner-drawn.
    CProgressBar(UINT nID, CWnd* pParent);
    ~CProgressBar() override;
    CProgressBar(const CProgressBar&) = delete;
    CProgressBar& operator=(const CProgressBar&) = delete;

    // p limited to 0 ... 100; redraws at once only when the percentage changes.
    void Affecte_Pourcentage(int p);
    void Augmente_Pourcentage(int delta);
    int Donne_Pourcentage() const { return m_nPourcentage; }

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    CFonte m_Fonte;
    int m_nPourcentage;
    bool m_bFonteCreee;

    DECLARE_MESSAGE_MAP()
};
