#pragma once
// Growing series of double samples with a colour, running minimum, maximum and sum, and a
// linear transformation a * x + b applied when values are read for display.
#include "framework/CObject.h"
#include "framework/Collections.h"

class CArchive;

class MARVANE_API CCourbe1D : public CObject {
public:
    explicit CCourbe1D(unsigned long couleur = 0xFFFFFF);
    ~CCourbe1D() override;
    virtual void Serialize(CArchive& ar);

    void Add(double x);
    void RaZ();
    int Donne_NbEchantillons() const;
    // 0.0 at or beyond the count; a negative index raises the framework's invalid-argument
    // exception.
    double Donne_Val(int nIndex) const;
    double Donne_ValTransforme(int nIndex) const;
    double Donne_ValMin() const { return m_dMin; }
    double Donne_ValMax() const { return m_dMax; }
    double Donne_ValMinTransforme() const { return Transforme(m_dMin); }
    double Donne_ValMaxTransforme() const { return Transforme(m_dMax); }
    double Donne_SommeEchantillons() const { return m_dSomme; }
    double Donne_Moyenne() const;
    void Transformation(double a, double b);
    double Transforme(double x) const { return m_dEchelle * x + m_dOffset; }
    void Affecte_Couleur(unsigned long couleur);
    unsigned long Donne_Couleur() const { return m_dwCouleur; }

private:
    CTypedPtrArray<CPtrArray, double*> m_Echantillons; // one allocated double per sample, owned
    double m_dMin;
    double m_dMax;
    double m_dSomme;
    COLORREF m_dwCouleur;
    double m_dEchelle;
    double m_dOffset;
};
