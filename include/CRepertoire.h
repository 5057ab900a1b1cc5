#pragma once
// One folder named by its path, with its drive, its date and a sorted table of the files or
// folders that its searches find; recursive copies and deletes.
#include "CFichier.h"
#include "CLecteur.h"

#include "framework/CObject.h"
#include "framework/CString.h"
#include "framework/CTime.h"
#include "framework/Collections.h"

// Order of the found-element table (one value at a time, ascending, stable).
enum e_Masque_Tri { Tri_Aucun = 0, Tri_Date = 1, Tri_Nom = 2, Tri_NomComplet = 4, Tri_Taille = 8 };

class MARVANE_API CRepertoire : public CObject {
    friend class CFichier;

public:
    CRepertoire(const char* pszNomComplet);
    // Path, kind of table and its own drive object; date 0, empty table.
    CRepertoire(const CRepertoire& source);
    CRepertoire& operator=(const CRepertoire&) = delete;
    ~CRepertoire() override;

    const char* Donne_NomComplet() const;
    const char* Donne_NomSimple();
    CTime Donne_DateHeureChange() const;
    CLecteur* Donne_pLecteur();
    bool EstValide();
    bool CreeRepertoire();
    bool RepertoireParent();
    bool DeplaceRepertoire(CRepertoire& destination);
    const char* ExtraitSousRepertoire(CRepertoire& autre);
    CRepertoire operator+=(const char* pszNom);

    int Donne_NbElementsTrouves() const;
    CFichier* Donne_pFichierTrouve(int nIndex);
    CRepertoire* Donne_pRepertoireTrouve(int nIndex);
    long Donne_TailleTotaleRecherche() const;
    unsigned long Donne_CheckSumRecherche() const;

    // Searches: each empties the table first. Patterns are wildcards separated by "|";
    // extension lists are free text in which an extension must occur.
    bool RechercheFichiers(const char* pszMasques, bool bRecursif, e_Masque_Tri tri);
    // Image files: the extension list is the key "FILTRE_IMAGES_QVX" of the file and section set
    // by Affecte_PathFichierIniExtensionsImages, else BMP;JPG;JPEG;PNG;TIF;TIFF;GIF.
    bool RechercheImages(bool bRecursif, e_Masque_Tri tri);
    bool ExisteFichiers(bool bRecursif, const char* pszExtensions);
    bool RechercheRepertoires(const char* pszMasques, bool bRecursif, e_Masque_Tri tri);
    bool RechercheRepertoiresContenantFichiers(const char* pszExtensions, CString sMasques,
                                               bool bRecursif, e_Masque_Tri tri);
    bool RechercheRepertoiresImages(const char* pszMasques, bool bRecursif, e_Masque_Tri tri);
    long Donne_TailleTotale(bool bRecursif);
    static void Affecte_PathFichierIniExtensionsImages(const char* pszPath,
                                                       const char* pszRubrique);

    // Copies and deletes.
    bool EffaceRepertoire();
    bool EffaceContenuRepertoire();
    bool CopieFichiers(CRepertoire& destination, const char* pszMasques, bool bRecursif,
                       bool bEcrase);
    bool CopieRepertoire(CRepertoire& destination, const char* pszMasques, bool bEcrase);

    static CString m_PathIniExtensionImage;
    static CString m_RubriqueIniExtensionImage;

protected:
    bool CreeLecteur();
    void VideTableau();
    bool AjouteElement(CFichier* pFichier, e_Masque_Tri tri);
    bool AjouteElement(CRepertoire* pRepertoire, e_Masque_Tri tri);

    bool RechercheFichiersRecursifs(CString sPath, bool bRecursif, CString sMasques,
                                    e_Masque_Tri tri);
    bool RechercheFichiersRecursifsSelonExtension(const char* pszPath, bool bRecursif,
                                                  const char* pszExtensions, e_Masque_Tri tri);
    bool ExisteFichiersRecursifs(const char* pszPath, bool bRecursif, const char* pszExtensions);
    bool RechercheRepertoiresRecursifs(const char* pszPath, bool bRecursif,
                                       const char* pszExtensions, const char* pszMasques,
                                       e_Masque_Tri tri);
    bool ExisteExtension(const char* pszExtensions, const char* pszExtension);

    bool EffaceRepertoireRecursif(const char* pszPath, bool bEffaceRepertoire);
    bool CopieRepertoireRecursive(const char* pszSource, const char* pszDestination,
                                  const char* pszMasques, bool bEcrase);

    CString m_sNomComplet;
    CTime m_DateHeureChange;
    CLecteur* m_pLecteur;
    long m_lTailleTotaleRecherche;
    unsigned long m_dwCheckSumRecherche;
    CObArray m_aTrouves;
    bool m_bFichiers;

private:
    struct Attente;
    struct Parcours;
    class Entree;
    class Lot;

    static Attente CleFichier(CFichier* pFichier, e_Masque_Tri tri);
    static Attente CleRepertoire(CRepertoire* pRepertoire, e_Masque_Tri tri);
    static bool Avant(const Attente& a, const Attente& b, e_Masque_Tri tri);

    static CString ExtensionsImages();
    void AjouteTaille(unsigned long taille);
    void AjouteCheckSum(unsigned long valeur);

    // Texts handed out by Donne_NomSimple and ExtraitSousRepertoire.
    CString m_sTexte;
    // State of the walk in progress: folders on its path, elements waiting to be sorted.
    Parcours* m_pParcours;
};
