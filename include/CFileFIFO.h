#pragma once
// A small text file of lines with a maximum number of lines; lines are added at the top (newest
// first, the default) or at the bottom (newest last). Each addition opens the file with
// exclusive access, rewrites it whole and closes it.
#include "framework/CFile.h"

class MARVANE_API CFileFIFO : public CFile {
public:
    // The object keeps pszFichier as given: the caller keeps that text alive. A null or empty
    // separator means carriage return and line feed.
    CFileFIFO(const char* pszFichier, int nNbLignesMax, char* pszSeparateur);
    ~CFileFIFO() override;

    // Adds one line; true when done. A failure of the file shows the file error in a message
    // box and passes the CFileException on to the caller. The text must not hold the separator.
    bool Ajoute(const char* pszTexte);
    void Affecte_bAjouteDebut(bool bAjouteDebut) { m_bAjouteDebut = bAjouteDebut; }
    bool Donne_bAjouteDebut() const { return m_bAjouteDebut; }

protected:
    const char* m_pszFichier;
    int m_nNbLignesMax;
    char* m_szSeparateur;
    bool m_bAjouteDebut;
};
