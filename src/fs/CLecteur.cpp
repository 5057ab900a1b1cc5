#include "CLecteur.h"

#include "win32/drives.h"
#include "win32/msgbox.h"

CLecteur::CLecteur(const char* pszRacine) : m_sNomLecteur(pszRacine), m_nTypeLecteur(-1) {
    int n = m_sNomLecteur.GetLength();
    // The host root "/" names itself: removing its separator would leave nothing.
    if (n > 1 && (m_sNomLecteur[n - 1] == '\\' || m_sNomLecteur[n - 1] == '/'))
        m_sNomLecteur.Delete(n - 1);
    else if (n == 1 && m_sNomLecteur[0] == '\\')
        m_sNomLecteur.Empty();
}

CLecteur::CLecteur(const CLecteur& source)
    : m_sNomLecteur(source.m_sNomLecteur), m_nTypeLecteur(source.m_nTypeLecteur) {}

CLecteur& CLecteur::operator=(const CLecteur& source) {
    m_sNomLecteur = source.m_sNomLecteur;
    m_nTypeLecteur = source.m_nTypeLecteur;
    return *this;
}

CLecteur::~CLecteur() = default;

bool CLecteur::operator==(const CLecteur& autre) const {
    return m_sNomLecteur.Compare(autre.m_sNomLecteur) == 0;
}

const char* CLecteur::Donne_NomLecteur() const {
    return m_sNomLecteur;
}

eTypeLecteur CLecteur::Donne_TypeLecteur() {
    if (m_nTypeLecteur < 0) {
        CString racine = m_sNomLecteur;
        if (!racine.IsEmpty())
            racine += '\\';
        m_nTypeLecteur = static_cast<int>(GetDriveTypeA(racine));
    }
    return static_cast<eTypeLecteur>(m_nTypeLecteur);
}

bool CLecteur::EstValide() {
    eTypeLecteur type = Donne_TypeLecteur();
    return type != TypeLecteur_Inconnu && type != TypeLecteur_SansRacine;
}

bool CLecteur::Donne_EspaceLibre(ULARGE_INTEGER& espace) {
    ULARGE_INTEGER disponible, total, libre;
    if (!GetDiskFreeSpaceExA(m_sNomLecteur, &disponible, &total, &libre))
        return false;
    espace = libre;
    return true;
}

bool CLecteur::Donne_EspaceTotal(ULARGE_INTEGER& espace) {
    ULARGE_INTEGER disponible, total, libre;
    if (!GetDiskFreeSpaceExA(m_sNomLecteur, &disponible, &total, &libre))
        return false;
    espace = total;
    return true;
}

bool CLecteur::Donne_InfoSupport(unsigned long* pNumeroSerie) {
    CString racine = m_sNomLecteur + '\\';
    DWORD serie = 0;
    if (!GetVolumeInformationA(racine, nullptr, 0, &serie, nullptr, nullptr, nullptr, 0))
        return false;
    if (pNumeroSerie)
        *pNumeroSerie = serie;
    return true;
}

bool CLecteur::FormateDisquette() {
    // No floppy-format tool exists here: report it as a missing shell library.
    MessageBoxA(nullptr, "Erreur a LoadLibrary", nullptr, MB_OK);
    return false;
}
