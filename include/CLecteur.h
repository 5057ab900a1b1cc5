#pragma once
// The drive or network share that holds a folder, named by the text of its root.
#include "framework/CString.h"
#include "win32/types.h"

enum eTypeLecteur {
    TypeLecteur_Inconnu = 0,
    TypeLecteur_SansRacine = 1,
    TypeLecteur_Amovible = 2,
    TypeLecteur_Fixe = 3,
    TypeLecteur_Reseau = 4,
    TypeLecteur_CDRom = 5,
    TypeLecteur_RamDisk = 6
};

class MARVANE_API CLecteur {
public:
    // Keeps the root without one trailing separator (C:\ is kept as C:); asks nothing yet.
    CLecteur(const char* pszRacine);
    CLecteur(const CLecteur& source);
    CLecteur& operator=(const CLecteur& source);
    virtual ~CLecteur();

    // Names compared with case significant.
    bool operator==(const CLecteur& autre) const;

    const char* Donne_NomLecteur() const;
    // Asked of the system once per object, then remembered.
    eTypeLecteur Donne_TypeLecteur();
    bool EstValide();
    // Total free bytes of the volume (not only those available to the caller).
    bool Donne_EspaceLibre(ULARGE_INTEGER& espace);
    bool Donne_EspaceTotal(ULARGE_INTEGER& espace);
    bool Donne_InfoSupport(unsigned long* pNumeroSerie);

    // Opens the system's floppy-format dialog; this platform has none.
    static bool FormateDisquette();

protected:
    CString m_sNomLecteur;
    int m_nTypeLecteur;
};
