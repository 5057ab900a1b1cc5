// Sample curve: one allocated double per sample, running minimum, maximum and sum.
#include "CCourbe1D.h"

#include "framework/Exceptions.h"

namespace {

[[noreturn]] void ThrowInvalidArg() {
    AfxThrowInvalidArgException();
}

} // namespace

CCourbe1D::CCourbe1D(unsigned long couleur)
    : m_dMin(0.0), m_dMax(0.0), m_dSomme(0.0), m_dwCouleur(static_cast<COLORREF>(couleur)),
      m_dEchelle(1.0), m_dOffset(0.0) {}

// The array holds bare pointers, so the samples have to be deleted through RaZ before it goes
// away.
CCourbe1D::~CCourbe1D() {
    RaZ();
}

void CCourbe1D::Serialize(CArchive&) {}

void CCourbe1D::Add(double x) {
    m_Echantillons.Add(new double(x));
    // The first sample sets both extremes; otherwise the initial zeros would take part, and
    // samples 5 and 7 would leave a minimum of 0.
    if (m_Echantillons.GetSize() == 1) {
        m_dMin = x;
        m_dMax = x;
    } else {
        if (x <= m_dMin)
            m_dMin = x;
        if (x >= m_dMax)
            m_dMax = x;
    }
    m_dSomme += x;
}

void CCourbe1D::RaZ() {
    for (INT_PTR i = 0; i < m_Echantillons.GetSize(); ++i)
        delete m_Echantillons[i];
    // Drops the pointers just deleted, so no later call can reach them. Colour, scale and offset
    // keep their values.
    m_Echantillons.RemoveAll();
    m_dMin = 0.0;
    m_dMax = 0.0;
    m_dSomme = 0.0;
}

int CCourbe1D::Donne_NbEchantillons() const {
    return static_cast<int>(m_Echantillons.GetSize());
}

// A negative index throws, while one past the end gives 0.0, which a caller cannot tell from a
// stored zero.
double CCourbe1D::Donne_Val(int nIndex) const {
    if (nIndex < 0)
        ThrowInvalidArg();
    if (nIndex >= m_Echantillons.GetSize())
        return 0.0;
    return *m_Echantillons[nIndex];
}

double CCourbe1D::Donne_ValTransforme(int nIndex) const {
    if (nIndex < 0)
        ThrowInvalidArg();
    if (nIndex >= m_Echantillons.GetSize())
        return 0.0;
    return Transforme(*m_Echantillons[nIndex]);
}

// With no samples this is 0.0 / 0.0, hence NaN.
double CCourbe1D::Donne_Moyenne() const {
    return m_dSomme / static_cast<double>(m_Echantillons.GetSize());
}

// Stored samples, extremes and sum stay untransformed.
void CCourbe1D::Transformation(double a, double b) {
    m_dEchelle = a;
    m_dOffset = b;
}

void CCourbe1D::Affecte_Couleur(unsigned long couleur) {
    m_dwCouleur = static_cast<COLORREF>(couleur);
}
