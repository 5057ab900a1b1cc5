#pragma once
// An integer setting worked by a minus and a plus button, shown in a text window. Not a window:
// the dialog forwards the clicks of its buttons to Process.
#include "framework/CWnd.h"

class MARVANE_API CReglageUpDown {
public:
    // The value starts as given, not limited to the bounds; pIgnored is not used.
    CReglageUpDown(CWnd* pMoins, CWnd* pPlus, int nMin, int nMax, CWnd* pTexte, CWnd* pIgnored,
                   int nInitial, int nPas);
    CReglageUpDown(const CReglageUpDown& r) = default;
    CReglageUpDown& operator=(const CReglageUpDown& r) = default;
    virtual ~CReglageUpDown();

    // Limits v to the maximum, then to the minimum (the minimum wins if the bounds cross).
    void Affecte_Value(int v);
    int Donne_Value() const { return m_nValue; }
    // Minus, plus, then the text window (reset to 0 within the bounds), compared by identity;
    // true when one of them is the clicked window. The text is refreshed in every case.
    bool Process(CWnd* pClicked);

protected:
    void MaJTexte();

    int m_nValue;
    int m_nPas;
    int m_nMin;
    int m_nMax;
    CWnd* m_pMoins;
    CWnd* m_pPlus;
    CWnd* m_pTexte;
};
