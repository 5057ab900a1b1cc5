#include "CFichier.h"

#include "CRepertoire.h"

#include "fs/fs_paths.h"

#include "framework/Exceptions.h"
#include "win32/drives.h"
#include "win32/files.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define MARVANE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define MARVANE_DEPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define MARVANE_POISON(p, n) ((void)(p), (void)(n))
#define MARVANE_DEPOISON(p, n) ((void)(p), (void)(n))
#endif

using namespace marvane::fs;

namespace {

void CopieTexte(const char* debut, int n, char* psz) {
    if (!psz)
        return;
    std::memcpy(psz, debut, static_cast<size_t>(n));
    psz[n] = '\0';
}

// The last dot of n bytes, or null.
const char* DernierPoint(const char* s, int n) {
    for (int i = n - 1; i >= 0; --i)
        if (s[i] == '.')
            return s + i;
    return nullptr;
}

void StatusVide(CFileStatus& s) {
    s.m_ctime = CTime();
    s.m_mtime = CTime();
    s.m_atime = CTime();
    s.m_size = 0;
    s.m_attribute = 0;
    s.m_szFullName[0] = '\0';
}

// Blocks of the size of a CFichier, cut from slabs of kParSlab; a released block goes to the
// front of the free list. When the last element goes, the slabs are cut anew from the first,
// and those past the first kGardes are handed back: a search that follows another reuses its
// memory instead of taking fresh pages from the system. Objects of larger derived classes come
// from the general allocator. Free blocks are poisoned for the address checker, so that a use
// after release is still caught.
class Reserve {
public:
    static constexpr std::size_t kBloc =
        (sizeof(CFichier) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    static constexpr std::size_t kParSlab = 512;
    static constexpr std::size_t kGardes = 256;

    static Reserve& Globale() {
        // Never destroyed: elements may outlive static objects. A fork waits until no thread is
        // inside the pool, so that the child finds it in order.
        static Reserve* r = [] {
            s_unique = new Reserve;
            pthread_atfork([] { s_unique->m_verrou.lock(); }, [] { s_unique->m_verrou.unlock(); },
                           [] { s_unique->m_verrou.unlock(); });
            return s_unique;
        }();
        return *r;
    }

    void* Prend() {
        std::lock_guard<std::mutex> g(m_verrou);
        if (Libre* l = m_libres) {
            MARVANE_DEPOISON(l, kBloc);
            m_libres = l->suivant;
            ++m_vivants;
            return l;
        }
        if (m_coupes == kParSlab) {
            ++m_courant;
            m_coupes = 0;
        }
        if (m_courant == m_slabs.size()) {
            m_slabs.reserve(m_slabs.size() + 1);
            m_slabs.push_back(static_cast<char*>(::operator new(kBloc* kParSlab)));
        }
        ++m_vivants;
        return m_slabs[m_courant] + kBloc * m_coupes++;
    }

    void Rend(void* p) {
        std::lock_guard<std::mutex> g(m_verrou);
        Libre* l = static_cast<Libre*>(p);
        l->suivant = m_libres;
        m_libres = l;
        MARVANE_POISON(l, kBloc);
        if (--m_vivants > 0)
            return;
        for (std::size_t i = 0; i < m_slabs.size(); ++i) {
            MARVANE_DEPOISON(m_slabs[i], kBloc * kParSlab);
            if (i >= kGardes)
                ::operator delete(m_slabs[i]);
        }
        if (m_slabs.size() > kGardes)
            m_slabs.resize(kGardes);
        m_libres = nullptr;
        m_courant = 0;
        m_coupes = 0;
    }

private:
    struct Libre {
        Libre* suivant;
    };
    static inline Reserve* s_unique = nullptr;
    std::mutex m_verrou;
    std::vector<char*> m_slabs;
    std::size_t m_courant = 0; // the slab blocks are cut from
    std::size_t m_coupes = 0;  // blocks cut from it
    std::size_t m_vivants = 0;
    Libre* m_libres = nullptr;
};

// Made while the library loads, so that no fork can find another thread in the middle of making it.
[[maybe_unused]] const bool kReserveFaite = (Reserve::Globale(), true);

} // namespace

void* CFichier::operator new(std::size_t size) {
    if (size != sizeof(CFichier))
        return ::operator new(size);
    return Reserve::Globale().Prend();
}

void* CFichier::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void CFichier::operator delete(void* p, std::size_t size) noexcept {
    if (!p)
        return;
    if (size != sizeof(CFichier))
        ::operator delete(p);
    else
        Reserve::Globale().Rend(p);
}

CFichier::CFichier(const char* pszNomComplet)
    : m_sNomComplet(pszNomComplet), m_bStatus(false), m_bValide(FALSE), m_pRepertoire(nullptr) {
    StatusVide(m_Status);
}

CFichier::CFichier(CRepertoire& repertoire, const char* pszNom)
    : m_sNomComplet(repertoire.Donne_NomComplet()), m_bStatus(false), m_bValide(FALSE),
      m_pRepertoire(nullptr) {
    StatusVide(m_Status);
    AjouteNom(m_sNomComplet, pszNom);
}

CFichier::CFichier(const CFileFind& trouve)
    : m_sNomComplet(trouve.GetFilePath()), m_bStatus(true), m_bValide(TRUE),
      m_pRepertoire(nullptr) {
    StatusVide(m_Status);
    trouve.GetCreationTime(m_Status.m_ctime);
    trouve.GetLastWriteTime(m_Status.m_mtime);
    trouve.GetLastAccessTime(m_Status.m_atime);
    m_Status.m_size = trouve.GetLength();
    unsigned char a = 0;
    if (trouve.IsReadOnly())
        a |= 0x01;
    if (trouve.IsHidden())
        a |= 0x02;
    if (trouve.IsSystem())
        a |= 0x04;
    if (trouve.IsDirectory())
        a |= 0x10;
    if (trouve.IsArchived())
        a |= 0x20;
    m_Status.m_attribute = a;
}

CFichier::~CFichier() {
    delete m_pRepertoire;
}

void CFichier::MaJDonnees() {
    if (m_bStatus)
        return;
    m_bStatus = true;
    CFileStatus lu;
    m_bValide = CFile::GetStatus(m_sNomComplet, lu);
    if (m_bValide)
        m_Status = lu;
}

void CFichier::Affecte_bStatus(bool bStatus) {
    m_bStatus = bStatus;
}

bool CFichier::EstValide() {
    MaJDonnees();
    return m_bValide != FALSE;
}

unsigned long CFichier::Donne_Taille() {
    MaJDonnees();
    return static_cast<unsigned long>(static_cast<uint32_t>(m_Status.m_size));
}

CTime CFichier::Donne_DateHeureChange() {
    MaJDonnees();
    return m_Status.m_mtime;
}

unsigned char CFichier::Donne_Attributs() {
    MaJDonnees();
    return m_Status.m_attribute;
}

void CFichier::Affecte_LectureSeule(bool bLectureSeule) {
    MaJDonnees();
    if (!m_bValide)
        return;
    if (bLectureSeule)
        m_Status.m_attribute |= 0x01;
    else
        m_Status.m_attribute &= static_cast<unsigned char>(~0x01);
    CFile::SetStatus(m_sNomComplet, m_Status);
}

void CFichier::Affecte_Status(unsigned char attributs) {
    MaJDonnees();
    if (!m_bValide)
        return;
    m_Status.m_attribute |= attributs;
    CFile::SetStatus(m_sNomComplet, m_Status);
}

int CFichier::DebutNom() const {
    return DernierSeparateur(m_sNomComplet, m_sNomComplet.GetLength()) + 1;
}

void CFichier::Donne_NomComplet(char* psz) {
    CopieTexte(m_sNomComplet, m_sNomComplet.GetLength(), psz);
}

void CFichier::Donne_NomFichier(char* psz) {
    int debut = DebutNom();
    CopieTexte(m_sNomComplet.GetString() + debut, m_sNomComplet.GetLength() - debut, psz);
}

void CFichier::Donne_NomExtension(char* psz) {
    int debut = DebutNom();
    const char* nom = m_sNomComplet.GetString() + debut;
    int n = m_sNomComplet.GetLength() - debut;
    const char* point = DernierPoint(nom, n);
    if (point)
        CopieTexte(point + 1, static_cast<int>(nom + n - point - 1), psz);
    else
        CopieTexte(nom, n, psz);
}

void CFichier::Donne_TitreFichier(char* psz) {
    int debut = DebutNom();
    const char* nom = m_sNomComplet.GetString() + debut;
    int n = m_sNomComplet.GetLength() - debut;
    const char* point = DernierPoint(nom, n);
    CopieTexte(nom, point ? static_cast<int>(point - nom) : 0, psz);
}

CRepertoire* CFichier::Donne_pRepertoire() {
    if (!m_pRepertoire) {
        int sep = DernierSeparateur(m_sNomComplet, m_sNomComplet.GetLength());
        CString dossier = sep < 0 ? CString() : m_sNomComplet.Left(sep);
        // A file directly below the host root "/" lives in "/".
        if (sep == 0 && m_sNomComplet[0] == '/')
            dossier = "/";
        m_pRepertoire = new CRepertoire(dossier);
    }
    return m_pRepertoire;
}

bool CFichier::Rename(CFichier& destination) {
    MaJDonnees();
    if (!m_bValide)
        return false;
    try {
        CFile::Rename(m_sNomComplet, destination.m_sNomComplet);
    } catch (CFileException* e) {
        e->Delete();
        return false;
    }
    return true;
}

bool CFichier::EffaceFichier() {
    MaJDonnees();
    if (!m_bValide)
        return true;
    // A link is deleted itself: what it leads to keeps its read-only bit.
    BOOL lien = FALSE;
    MarvaneGetFileIdentityA(m_sNomComplet, nullptr, nullptr, &lien);
    try {
        m_Status.m_attribute &= static_cast<unsigned char>(~0x01);
        if (!lien)
            CFile::SetStatus(m_sNomComplet, m_Status);
        CFile::Remove(m_sNomComplet);
    } catch (CFileException* e) {
        e->Delete();
        return false;
    }
    return true;
}

bool CFichier::CopieFichier(CFichier& destination) {
    MaJDonnees();
    if (!m_bValide)
        return false;
    destination.Affecte_LectureSeule(false);
    return CopyFileA(m_sNomComplet, destination.m_sNomComplet, FALSE) != FALSE;
}

bool CFichier::Comparer(const char* pszFichier1, const char* pszFichier2) {
    if (!pszFichier1 || !pszFichier2)
        return false;
    if (std::strcmp(pszFichier1, pszFichier2) == 0)
        return false;
    CFile f1, f2;
    if (!f1.Open(pszFichier1, 0))
        return false;
    if (!f2.Open(pszFichier2, 0))
        return false;
    bool identiques = false;
    try {
        if (f1.GetLength() != f2.GetLength())
            return false;
        const UINT taille = 4096;
        std::unique_ptr<char[]> b1(new (std::nothrow) char[taille]);
        std::unique_ptr<char[]> b2(new (std::nothrow) char[taille]);
        if (!b1 || !b2)
            return false;
        identiques = true;
        for (;;) {
            UINT n1 = f1.Read(b1.get(), taille);
            UINT n2 = f2.Read(b2.get(), taille);
            if (n1 != n2) {
                identiques = false;
                break;
            }
            if (n1 == 0 || std::memcmp(b1.get(), b2.get(), n1) != 0) {
                identiques = identiques && n1 == 0;
                break;
            }
        }
    } catch (CFileException* e) {
        e->Delete();
        identiques = false;
    }
    return identiques;
}

namespace {

// A folder path resolved by its text, as Windows resolves paths: "." names go, and ".." takes
// away the name before it (x\..\y is y); a ".." with no name before it stays. Names are joined
// with backslashes.
CString ResoutParTexte(const char* debut, int longueur) {
    std::vector<std::string> noms;
    int i = 0;
    while (i < longueur) {
        int j = i;
        while (j < longueur && !EstSeparateur(debut[j]))
            ++j;
        std::string nom(debut + i, static_cast<size_t>(j - i));
        if (nom == ".." && !noms.empty() && noms.back() != "..")
            noms.pop_back();
        else if (!nom.empty() && nom != ".")
            noms.push_back(nom);
        i = j + 1;
    }
    std::string texte;
    for (const std::string& nom : noms)
        texte += (texte.empty() ? "" : "\\") + nom;
    return CString(texte.c_str());
}

} // namespace

bool CFichier::VerifiePathRelatifVersFichier(const char* pszPath, bool bCreation) {
    if (!pszPath)
        return false;
    // A bare name is a file of the current folder.
    int sep = DernierSeparateur(pszPath);
    if (sep < 0)
        return true;
    char courant[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof courant, courant);
    if (n == 0 || n >= sizeof courant)
        return false;
    CString partie = ResoutParTexte(pszPath, sep);
    if (partie.IsEmpty())
        return true; // the folder part comes back to the current folder itself
    CRepertoire repertoire(courant);
    repertoire += partie;
    if (repertoire.EstValide())
        return true;
    if (!bCreation)
        return false;
    // A drive letter cannot be a folder name below the current folder.
    if (partie.GetLength() >= 2 && partie[1] == ':')
        return false;
    return repertoire.CreeRepertoire();
}
