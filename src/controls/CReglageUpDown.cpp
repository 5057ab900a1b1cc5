#include "CReglageUpDown.h"

#include <climits>
#include <cstdio>

namespace {

// value ± step without overflow: the result saturates at the int range before the bounds apply.
int Saturate(long long v) {
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

} // namespace

CReglageUpDown::CReglageUpDown(CWnd* pMoins, CWnd* pPlus, int nMin, int nMax, CWnd* pTexte, CWnd*,
                               int nInitial, int nPas)
    : m_nValue(nInitial), m_nPas(nPas), m_nMin(nMin), m_nMax(nMax), m_pMoins(pMoins),
      m_pPlus(pPlus), m_pTexte(pTexte) {
    MaJTexte();
}

CReglageUpDown::~CReglageUpDown() = default;

void CReglageUpDown::Affecte_Value(int v) {
    if (v > m_nMax)
        v = m_nMax;
    if (v < m_nMin)
        v = m_nMin;
    m_nValue = v;
    MaJTexte();
}

bool CReglageUpDown::Process(CWnd* pClicked) {
    bool matched = false;
    // A null window is no click: it never matches a missing text window.
    if (pClicked && pClicked == m_pMoins) {
        Affecte_Value(Saturate((long long)m_nValue - m_nPas));
        matched = true;
    }
    if (pClicked && pClicked == m_pPlus) {
        Affecte_Value(Saturate((long long)m_nValue + m_nPas));
        matched = true;
    }
    if (pClicked && pClicked == m_pTexte) {
        Affecte_Value(0);
        matched = true;
    }
    MaJTexte();
    return matched;
}

void CReglageUpDown::MaJTexte() {
    if (!m_pTexte || !m_pTexte->GetSafeHwnd())
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", m_nValue);
    m_pTexte->SetWindowText(text);
}
