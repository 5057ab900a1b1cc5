#pragma once
// A shell shortcut: set its target and details, save it to a file, or load one and read it.
#include "win32/shelllink.h"
#include "win32/types.h"

class MARVANE_API CLien {
public:
    // Initialises COM for the thread with the first live object and creates the link object;
    // sets the target when path is not null.
    CLien(const char* path = nullptr);
    // Copies share the link object.
    CLien(const CLien& other);
    CLien& operator=(const CLien& other);
    // Releases the link object; the last live object of the thread uninitialises COM.
    virtual ~CLien();

    void Affecte_Chemin(const char* path);
    void Affecte_Arguments(const char* arguments);
    void Affecte_CheminTravail(const char* folder);
    void Affecte_Description(const char* description);
    void Affecte_Icone(const char* file, int index);
    // Virtual key in the low byte, HOTKEYF_* modifiers in the high byte.
    void Affecte_Accelerateur(WORD hotKey);
    void Affecte_CommandeShow(int showCommand);

    // Saves to or loads from fileName (at most 259 characters). Failures are not reported; a
    // failed load keeps the previous settings.
    void SauvegarderVers(const char* fileName);
    void ChargerDepuis(const char* fileName);

    // The target; valid until the next call on this object. Empty without a link object.
    const char* Donne_Chemin(WIN32_FIND_DATAA* findData = nullptr);

protected:
    IShellLinkA* m_pShellLink;

private:
    IPersistFile* PersistFile();

    char m_szChemin[MAX_PATH];
};
