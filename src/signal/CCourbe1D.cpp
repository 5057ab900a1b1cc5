// Sample curve: one allocated double per sample, running minimum, maximum and sum.
#include "CCourbe1D.h"

#include "framework/CException.h"
#if __has_include("framework/Exceptions.h")
#include "framework/Exceptions.h"
#define MARVANE_HAVE_INVALID_ARG 1
#endif

namespace {

[[noreturn]] void ThrowInvalidArg() {
#ifdef MARVANE_HAVE_INVALID_ARG
    AfxThrowInvalidArgException();
#else
    throw new CException();
#endif
}

} // namespace

CCourbe1D::CCourbe1D(unsigned long couleur)
    : m_dMin(0.0), m_dMax(0.0), m_dSomme(0.0), m_dwCouleur(static_cast<COLORREF>(couleur)),
      m_dEchelle(1.0), m_dOffset(0.0) {}

CCourbe1D::~CCourbe1D() {
    RaZ();
}

void CCourbe1D::Serialize(CArchive&) {}

void CCourbe1D::Add(double x) {
    m_Echantillons.push_back(new double(x));
    if (m_Echantillons.size() == 1) {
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
    for (double* p : m_Echantillons)
        delete p;
    m_Echantillons.clear();
    m_dMin = 0.0;
    m_dMax = 0.0;
    m_dSomme = 0.0;
}

int CCourbe1D::Donne_NbEchantillons() const {
    return static_cast<int>(m_Echantillons.size());
}

double CCourbe1D::Donne_Val(int nIndex) const {
    if (nIndex < 0)
        ThrowInvalidArg();
    if (static_cast<std::size_t>(nIndex) >= m_Echantillons.size())
        return 0.0;
    return *m_Echantillons[static_cast<std::size_t>(nIndex)];
}

double CCourbe1D::Donne_ValTransforme(int nIndex) const {
    if (nIndex < 0)
        ThrowInvalidArg();
    if (static_cast<std::size_t>(nIndex) >= m_Echantillons.size())
        return 0.0;
    return Transforme(*m_Echantillons[static_cast<std::size_t>(nIndex)]);
}

double CCourbe1D::Donne_Moyenne() const {
    return m_dSomme / static_cast<double>(m_Echantillons.size());
}

void CCourbe1D::Transformation(double a, double b) {
    m_dEchelle = a;
    m_dOffset = b;
}

void CCourbe1D::Affecte_Couleur(unsigned long couleur) {
    m_dwCouleur = static_cast<COLORREF>(couleur);
}
