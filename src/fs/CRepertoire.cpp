#include "CRepertoire.h"

#include "CIni.h"
#include "CUtil.h"

#include "fs/fs_paths.h"

#include "win32/drives.h"
#include "win32/files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <array>
#include <memory>
#include <utility>
#include <vector>

using namespace marvane::fs;

// An element waiting for its place in the table, with its sort key.
struct CRepertoire::Attente {
    CObject* element;
    const char* texte; // name or path (owned by the element)
    int64_t valeur;    // date or size
    // The first 16 bytes of the text, big-endian, zero after its end: most comparisons end here
    // without touching the text. suite: the text goes on past them.
    uint64_t tete[2] = {0, 0};
    bool suite = false;

    void PrepareTexte() {
        const size_t n = strnlen(texte, 17);
        unsigned char octets[16] = {};
        std::memcpy(octets, texte, n < 16 ? n : 16);
        for (int w = 0; w < 2; ++w) {
            uint64_t v;
            std::memcpy(&v, octets + 8 * w, 8);
            tete[w] = __builtin_bswap64(v); // x86-64: the bytes were read little-endian
        }
        suite = n > 16;
    }
    // Byte order of the texts (that of strcmp).
    bool TexteAvant(const Attente& b) const {
        if (tete[0] != b.tete[0])
            return tete[0] < b.tete[0];
        if (tete[1] != b.tete[1])
            return tete[1] < b.tete[1];
        if (!suite || !b.suite)
            return !suite && b.suite;
        return std::strcmp(texte + 16, b.texte + 16) < 0;
    }
};

struct CRepertoire::Parcours {
    // Identities (volume, index) of the folders on the walk's path.
    std::vector<std::pair<ULONGLONG, ULONGLONG>> chemin;
    // While a public search runs, elements wait here and are sorted once at its end; a search
    // that sorts nothing puts them straight into the table (direct).
    bool lot = false;
    bool direct = false;
    std::vector<Attente> attente;
};

// Marks the walk's entry into a folder for as long as the folder is being walked; a folder
// already on the path (reached again through a link) is not entered.
class CRepertoire::Entree {
public:
    Entree(CRepertoire& r, const char* path) : m_r(r) {
        if (!r.m_pParcours) {
            r.m_pParcours = new Parcours;
            m_proprietaire = true;
        }
        ULARGE_INTEGER volume, index;
        if (!MarvaneGetFileIdentityA(path, &volume, &index, nullptr))
            return;
        auto id = std::make_pair(volume.QuadPart, index.QuadPart);
        auto& chemin = r.m_pParcours->chemin;
        if (std::find(chemin.begin(), chemin.end(), id) != chemin.end()) {
            m_boucle = true;
            return;
        }
        chemin.push_back(id);
        m_empile = true;
    }
    ~Entree() {
        if (m_empile)
            m_r.m_pParcours->chemin.pop_back();
        if (m_proprietaire) {
            delete m_r.m_pParcours;
            m_r.m_pParcours = nullptr;
        }
    }
    Entree(const Entree&) = delete;
    Entree& operator=(const Entree&) = delete;

    bool Boucle() const { return m_boucle; }

private:
    CRepertoire& m_r;
    bool m_proprietaire = false;
    bool m_empile = false;
    bool m_boucle = false;
};

namespace {

// Stable counting sort of v by the bytes of its elements' keys, the least significant first:
// octet(x, b) is byte b of x's key (0: the least significant), octets of them; a byte that every
// key shares is passed over.
template <class T, class Octet> void TriParOctets(std::vector<T>& v, int octets, Octet octet) {
    const size_t n = v.size();
    if (n < 2)
        return;
    std::vector<std::array<uint32_t, 256>> comptes(static_cast<size_t>(octets));
    for (auto& c : comptes)
        c.fill(0);
    for (const T& x : v)
        for (int b = 0; b < octets; ++b)
            ++comptes[static_cast<size_t>(b)][octet(x, b)];
    std::vector<T> tampon(n);
    T* de = v.data();
    T* vers = tampon.data();
    for (int b = 0; b < octets; ++b) {
        const std::array<uint32_t, 256>& c = comptes[static_cast<size_t>(b)];
        if (c[octet(de[0], b)] == n)
            continue;
        uint32_t place[256];
        uint32_t somme = 0;
        for (int i = 0; i < 256; ++i) {
            place[i] = somme;
            somme += c[static_cast<size_t>(i)];
        }
        for (size_t i = 0; i < n; ++i)
            vers[place[octet(de[i], b)]++] = de[i];
        std::swap(de, vers);
    }
    if (de != v.data())
        std::copy(de, de + n, v.data());
}

bool OrdreConnu(e_Masque_Tri tri) {
    return tri == Tri_Aucun || tri == Tri_Date || tri == Tri_Nom || tri == Tri_NomComplet ||
           tri == Tri_Taille;
}

} // namespace

bool CRepertoire::Avant(const Attente& a, const Attente& b, e_Masque_Tri tri) {
    switch (tri) {
    case Tri_Nom:
    case Tri_NomComplet:
        return a.TexteAvant(b);
    case Tri_Date:
    case Tri_Taille:
        return a.valeur < b.valeur;
    default:
        return false;
    }
}

namespace {

// Splits a pattern list at each "|"; a trailing separator adds no pattern.
std::vector<CString> Masques(const char* liste) {
    std::vector<CString> masques;
    if (!liste || !*liste)
        return masques;
    const char* debut = liste;
    for (const char* p = liste;; ++p) {
        if (*p == '|' || *p == '\0') {
            if (*p == '\0' && p == debut && !masques.empty())
                break;
            masques.emplace_back(debut, static_cast<int>(p - debut));
            if (*p == '\0')
                break;
            debut = p + 1;
        }
    }
    return masques;
}

// The extension of a found entry: the text after the last dot of its name (none without a dot).
CString ExtensionTrouvee(const CString& nom) {
    int point = nom.ReverseFind('.');
    return point < 0 ? CString() : nom.Mid(point + 1);
}

CString Motif(const char* path, const char* masque) {
    return Enfant(CString(path), masque);
}

// Upper-case form for the extension lists: ASCII and other letters that keep their length.
CString Majuscules(const char* texte) {
    CString s(texte);
    s.MakeUpper();
    return s;
}

} // namespace

// Runs one public search: elements found wait, then take their sorted places at once (a stable
// sort gives the order of insertion after all equal keys).
class CRepertoire::Lot {
public:
    Lot(CRepertoire& r, e_Masque_Tri tri)
        : m_r(r), m_tri(tri), m_avant(r.m_pParcours), m_lecture(MarvaneFindReadAhead(TRUE)) {
        r.m_pParcours = new Parcours;
        r.m_pParcours->lot = true;
        r.m_pParcours->direct = !ATrier(Effectif());
    }
    ~Lot() {
        MarvaneFindReadAhead(m_lecture);
        Parcours* p = m_r.m_pParcours;
        auto& v = p->attente;
        e_Masque_Tri tri = Effectif();
        if (ATrier(tri)) {
            for (uint32_t i : Trie(v, tri))
                m_r.m_aTrouves.Add(v[i].element);
        } else {
            for (const Attente& a : v)
                m_r.m_aTrouves.Add(a.element);
        }
        delete p;
        m_r.m_pParcours = m_avant;
    }
    Lot(const Lot&) = delete;
    Lot& operator=(const Lot&) = delete;

private:
    // The order the search's table takes: folders are not sorted by size.
    e_Masque_Tri Effectif() const {
        return m_r.m_bFichiers || m_tri != Tri_Taille ? m_tri : Tri_Aucun;
    }
    static bool ATrier(e_Masque_Tri tri) { return tri != Tri_Aucun && OrdreConnu(tri); }

    // The places in v of its elements in the order std::stable_sort gives with Avant, reached by
    // counting passes over the bytes of the key, from its last to its first (a byte every key
    // shares is passed over), on compact records of the key and the element's place; elements
    // whose heads are equal are then ordered by their whole texts.
    static std::vector<uint32_t> Trie(const std::vector<Attente>& v, e_Masque_Tri tri) {
        const size_t n = v.size();
        std::vector<uint32_t> places(n);
        auto avant = [&v, tri](uint32_t a, uint32_t b) { return Avant(v[a], v[b], tri); };
        if (n < 256 || n > UINT32_MAX) {
            for (size_t i = 0; i < n; ++i)
                places[i] = static_cast<uint32_t>(i);
            std::stable_sort(places.begin(), places.end(), avant);
            return places;
        }
        const bool texte = tri == Tri_Nom || tri == Tri_NomComplet;
        const int mots = texte ? 2 : 1;
        struct Fiche {
            uint64_t cle[2];
            uint32_t place;
        };
        std::vector<Fiche> fiches(n);
        for (size_t i = 0; i < n; ++i) {
            const Attente& a = v[i];
            fiches[i].cle[0] =
                texte ? a.tete[0] : static_cast<uint64_t>(a.valeur) ^ (uint64_t{1} << 63);
            fiches[i].cle[1] = texte ? a.tete[1] : 0;
            fiches[i].place = static_cast<uint32_t>(i);
        }
        // Bytes 0 ... 7 of the second word first, then those of the first.
        TriParOctets(fiches, mots * 8, [mots](const Fiche& f, int b) {
            const int w = mots - 1 - b / 8;
            return static_cast<unsigned>((f.cle[w] >> (8 * (b % 8))) & 0xff);
        });
        for (size_t i = 0; i < n; ++i)
            places[i] = fiches[i].place;
        if (!texte)
            return places;
        for (size_t i = 0; i < n;) {
            size_t j = i + 1;
            while (j < n && fiches[j].cle[0] == fiches[i].cle[0] &&
                   fiches[j].cle[1] == fiches[i].cle[1])
                ++j;
            if (j - i > 1)
                std::stable_sort(places.begin() + static_cast<std::ptrdiff_t>(i),
                                 places.begin() + static_cast<std::ptrdiff_t>(j), avant);
            i = j;
        }
        return places;
    }

    CRepertoire& m_r;
    e_Masque_Tri m_tri;
    Parcours* m_avant;
    // The walk goes down into the sub-folders it lists: their listings are read ahead.
    BOOL m_lecture;
};

CRepertoire::Attente CRepertoire::CleFichier(CFichier* f, e_Masque_Tri tri) {
    Attente a{f, f->m_sNomComplet.GetString(), 0};
    if (tri == Tri_Nom)
        a.texte += DernierSeparateur(a.texte, f->m_sNomComplet.GetLength()) + 1;
    if (tri == Tri_Nom || tri == Tri_NomComplet)
        a.PrepareTexte();
    else if (tri == Tri_Date)
        a.valeur = f->Donne_DateHeureChange().GetTime();
    else if (tri == Tri_Taille)
        a.valeur = static_cast<int64_t>(f->Donne_Taille());
    return a;
}

CRepertoire::Attente CRepertoire::CleRepertoire(CRepertoire* r, e_Masque_Tri tri) {
    Attente a{r, r->Donne_NomComplet(), 0};
    if (tri == Tri_Nom || tri == Tri_NomComplet)
        a.PrepareTexte();
    if (tri == Tri_Date)
        a.valeur = r->Donne_DateHeureChange().GetTime();
    return a;
}

// ---------------------------------------------------------------------------------------------
// Construction and path

CRepertoire::CRepertoire(const char* pszNomComplet)
    : m_sNomComplet(pszNomComplet), m_DateHeureChange(0), m_pLecteur(nullptr),
      m_lTailleTotaleRecherche(0), m_dwCheckSumRecherche(0), m_bFichiers(true),
      m_pParcours(nullptr) {
    CreeLecteur();
    if (!m_pLecteur)
        return;
    int n = m_sNomComplet.GetLength();
    if (m_sNomComplet.Compare(m_pLecteur->Donne_NomLecteur()) != 0 && n > 0 &&
        EstSeparateur(m_sNomComplet[n - 1]) && !(n == 1 && m_sNomComplet[0] == '/'))
        m_sNomComplet.Delete(n - 1);
    if (m_sNomComplet.Compare(m_pLecteur->Donne_NomLecteur()) != 0) {
        CFileStatus status;
        if (CFile::GetStatus(m_sNomComplet, status))
            m_DateHeureChange = status.m_mtime;
    }
}

CRepertoire::CRepertoire(const CRepertoire& source)
    : CObject(), m_sNomComplet(source.m_sNomComplet), m_DateHeureChange(0),
      m_pLecteur(source.m_pLecteur ? new CLecteur(*source.m_pLecteur) : nullptr),
      m_lTailleTotaleRecherche(0), m_dwCheckSumRecherche(0), m_bFichiers(source.m_bFichiers),
      m_pParcours(nullptr) {}

CRepertoire::~CRepertoire() {
    VideTableau();
    delete m_pLecteur;
}

bool CRepertoire::CreeLecteur() {
    const char* p = m_sNomComplet;
    int n = m_sNomComplet.GetLength();
    int reseau = -1;
    for (int i = 0; i + 1 < n; ++i)
        if (EstSeparateur(p[i]) && EstSeparateur(p[i + 1])) {
            reseau = i;
            break;
        }
    CString racine;
    if (reseau < 0) {
        int sep = SeparateurSuivant(p, n, 0);
        if (sep >= 0)
            racine = m_sNomComplet.Left(sep + 1);
        else
            racine = m_sNomComplet + '\\';
    } else {
        int serveur = SeparateurSuivant(p, n, reseau + 2);
        if (serveur < 0)
            return false;
        int partage = SeparateurSuivant(p, n, serveur + 1);
        if (partage >= 0)
            racine = m_sNomComplet.Left(partage + 1);
        else
            racine = m_sNomComplet + '\\';
    }
    m_pLecteur = new CLecteur(racine);
    return true;
}

const char* CRepertoire::Donne_NomComplet() const {
    return m_sNomComplet;
}

const char* CRepertoire::Donne_NomSimple() {
    int sep = DernierSeparateur(m_sNomComplet, m_sNomComplet.GetLength());
    m_sTexte = sep < 0 ? m_sNomComplet : m_sNomComplet.Mid(sep + 1);
    return m_sTexte;
}

CTime CRepertoire::Donne_DateHeureChange() const {
    return m_DateHeureChange;
}

CLecteur* CRepertoire::Donne_pLecteur() {
    return m_pLecteur;
}

bool CRepertoire::EstValide() {
    if (m_pLecteur && m_sNomComplet.CompareNoCase(m_pLecteur->Donne_NomLecteur()) == 0 &&
        m_pLecteur->EstValide())
        return true;
    CFileStatus status;
    return CFile::GetStatus(m_sNomComplet, status) && (status.m_attribute & 0x10) != 0;
}

bool CRepertoire::CreeRepertoire() {
    if (EstValide())
        return true;
    CRepertoire parent(*this);
    if (parent.RepertoireParent() && !parent.EstValide() && !parent.CreeRepertoire())
        return false;
    return CreateDirectoryA(m_sNomComplet, nullptr) != FALSE;
}

bool CRepertoire::RepertoireParent() {
    int sep = DernierSeparateur(m_sNomComplet, m_sNomComplet.GetLength());
    if (sep < 0)
        return false;
    if (sep == 0 && m_sNomComplet[0] == '/') {
        // The host root "/" is its own top.
        if (m_sNomComplet.GetLength() == 1)
            return false;
        m_sNomComplet = "/";
        return true;
    }
    m_sNomComplet = m_sNomComplet.Left(sep);
    return true;
}

bool CRepertoire::DeplaceRepertoire(CRepertoire& destination) {
    return MoveFileA(m_sNomComplet, destination.m_sNomComplet) != FALSE;
}

const char* CRepertoire::ExtraitSousRepertoire(CRepertoire& autre) {
    m_sTexte.Empty();
    int n = autre.m_sNomComplet.GetLength();
    if (m_sNomComplet.GetLength() > n &&
        std::strncmp(m_sNomComplet, autre.m_sNomComplet, static_cast<size_t>(n)) == 0) {
        // Only a path below the other folder has a part relative to it: C:\database is not
        // inside C:\data.
        if (n > 0 && EstSeparateur(autre.m_sNomComplet[n - 1]))
            m_sTexte = m_sNomComplet.Mid(n);
        else if (EstSeparateur(m_sNomComplet[n]))
            m_sTexte = m_sNomComplet.Mid(n + 1);
    }
    return m_sTexte;
}

CRepertoire CRepertoire::operator+=(const char* pszNom) {
    AjouteNom(m_sNomComplet, pszNom);
    return CRepertoire(*this);
}

// ---------------------------------------------------------------------------------------------
// Table of found elements

int CRepertoire::Donne_NbElementsTrouves() const {
    return static_cast<int>(m_aTrouves.GetSize());
}

CFichier* CRepertoire::Donne_pFichierTrouve(int nIndex) {
    if (!m_bFichiers || nIndex < 0 || nIndex >= m_aTrouves.GetSize())
        return nullptr;
    return static_cast<CFichier*>(m_aTrouves.GetAt(nIndex));
}

CRepertoire* CRepertoire::Donne_pRepertoireTrouve(int nIndex) {
    if (m_bFichiers || nIndex < 0 || nIndex >= m_aTrouves.GetSize())
        return nullptr;
    return static_cast<CRepertoire*>(m_aTrouves.GetAt(nIndex));
}

long CRepertoire::Donne_TailleTotaleRecherche() const {
    return m_lTailleTotaleRecherche;
}

unsigned long CRepertoire::Donne_CheckSumRecherche() const {
    return m_dwCheckSumRecherche;
}

void CRepertoire::VideTableau() {
    // Files or folders as m_bFichiers says; both destroy through their virtual destructor.
    // A sorted table lies in no order in memory: its elements are released in the order of
    // their addresses (much the order in which they were made), each fetched ahead.
    const INT_PTR n = m_aTrouves.GetSize();
    std::vector<CObject*> elements(static_cast<size_t>(n));
    for (INT_PTR i = 0; i < n; ++i)
        elements[static_cast<size_t>(i)] = m_aTrouves.GetAt(i);
    TriParOctets(elements, 6, [](CObject* e, int b) {
        return static_cast<unsigned>((reinterpret_cast<uintptr_t>(e) >> (8 * b)) & 0xff);
    });
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i + 8 < elements.size())
            __builtin_prefetch(elements[i + 8]);
        delete elements[i];
    }
    m_aTrouves.RemoveAll();
    m_lTailleTotaleRecherche = 0;
    m_dwCheckSumRecherche = 0;
}

void CRepertoire::AjouteTaille(unsigned long taille) {
    // A signed 32-bit sum that wraps around.
    uint32_t somme =
        static_cast<uint32_t>(m_lTailleTotaleRecherche) + static_cast<uint32_t>(taille);
    m_lTailleTotaleRecherche = static_cast<int32_t>(somme);
}

void CRepertoire::AjouteCheckSum(unsigned long valeur) {
    m_dwCheckSumRecherche = static_cast<uint32_t>(m_dwCheckSumRecherche ^ valeur);
}

bool CRepertoire::AjouteElement(CFichier* pFichier, e_Masque_Tri tri) {
    bool connu = OrdreConnu(tri);
    if (m_pParcours && m_pParcours->lot) {
        if (m_pParcours->direct)
            m_aTrouves.Add(pFichier);
        else
            m_pParcours->attente.push_back(CleFichier(pFichier, connu ? tri : Tri_Aucun));
        return connu;
    }
    INT_PTR place = m_aTrouves.GetSize();
    if (connu && tri != Tri_Aucun) {
        Attente nouveau = CleFichier(pFichier, tri);
        for (INT_PTR i = 0; i < m_aTrouves.GetSize(); ++i)
            if (Avant(nouveau, CleFichier(static_cast<CFichier*>(m_aTrouves.GetAt(i)), tri), tri)) {
                place = i;
                break;
            }
    }
    m_aTrouves.InsertAt(place, pFichier);
    return connu;
}

bool CRepertoire::AjouteElement(CRepertoire* pRepertoire, e_Masque_Tri tri) {
    bool connu = OrdreConnu(tri);
    e_Masque_Tri effectif = connu && tri != Tri_Taille ? tri : Tri_Aucun;
    if (m_pParcours && m_pParcours->lot) {
        if (m_pParcours->direct)
            m_aTrouves.Add(pRepertoire);
        else
            m_pParcours->attente.push_back(CleRepertoire(pRepertoire, effectif));
        return connu;
    }
    INT_PTR place = m_aTrouves.GetSize();
    if (effectif != Tri_Aucun) {
        Attente nouveau = CleRepertoire(pRepertoire, effectif);
        for (INT_PTR i = 0; i < m_aTrouves.GetSize(); ++i)
            if (Avant(nouveau,
                      CleRepertoire(static_cast<CRepertoire*>(m_aTrouves.GetAt(i)), effectif),
                      effectif)) {
                place = i;
                break;
            }
    }
    m_aTrouves.InsertAt(place, pRepertoire);
    return connu;
}

// ---------------------------------------------------------------------------------------------
// Searches

bool CRepertoire::RechercheFichiers(const char* pszMasques, bool bRecursif, e_Masque_Tri tri) {
    VideTableau();
    m_bFichiers = true;
    Lot lot(*this, tri);
    return RechercheFichiersRecursifs(m_sNomComplet, bRecursif, pszMasques, tri);
}

CString CRepertoire::ExtensionsImages() {
    static const char kDefaut[] = "BMP;JPG;JPEG;PNG;TIF;TIFF;GIF";
    if (m_PathIniExtensionImage.IsEmpty() || m_RubriqueIniExtensionImage.IsEmpty())
        return kDefaut;
    char liste[MAX_PATH + 1] = {};
    CIni ini(m_PathIniExtensionImage, m_RubriqueIniExtensionImage);
    if (!ini.Donne(liste, "FILTRE_IMAGES_QVX", kDefaut, m_RubriqueIniExtensionImage,
                   m_PathIniExtensionImage))
        return kDefaut;
    return liste;
}

bool CRepertoire::RechercheImages(bool bRecursif, e_Masque_Tri tri) {
    VideTableau();
    m_bFichiers = true;
    CString extensions = ExtensionsImages();
    Lot lot(*this, tri);
    return RechercheFichiersRecursifsSelonExtension(m_sNomComplet, bRecursif, extensions, tri);
}

bool CRepertoire::RechercheRepertoiresImages(const char* pszMasques, bool bRecursif,
                                             e_Masque_Tri tri) {
    VideTableau();
    m_bFichiers = false;
    CString extensions = ExtensionsImages();
    Lot lot(*this, tri);
    return RechercheRepertoiresRecursifs(m_sNomComplet, bRecursif, extensions, pszMasques, tri);
}

bool CRepertoire::ExisteFichiers(bool bRecursif, const char* pszExtensions) {
    if (pszExtensions && std::strcmp(pszExtensions, "*.*") == 0)
        return true;
    return ExisteFichiersRecursifs(m_sNomComplet, bRecursif, pszExtensions);
}

bool CRepertoire::RechercheRepertoires(const char* pszMasques, bool bRecursif, e_Masque_Tri tri) {
    VideTableau();
    m_bFichiers = false;
    Lot lot(*this, tri);
    return RechercheRepertoiresRecursifs(m_sNomComplet, bRecursif, "*.*", pszMasques, tri);
}

bool CRepertoire::RechercheRepertoiresContenantFichiers(const char* pszExtensions, CString sMasques,
                                                        bool bRecursif, e_Masque_Tri tri) {
    VideTableau();
    m_bFichiers = false;
    Lot lot(*this, tri);
    return RechercheRepertoiresRecursifs(m_sNomComplet, bRecursif, pszExtensions, sMasques, tri);
}

long CRepertoire::Donne_TailleTotale(bool bRecursif) {
    if (!RechercheFichiers("*.*", bRecursif, Tri_Aucun))
        return 0;
    return m_lTailleTotaleRecherche;
}

void CRepertoire::Affecte_PathFichierIniExtensionsImages(const char* pszPath,
                                                         const char* pszRubrique) {
    m_PathIniExtensionImage = pszPath;
    m_RubriqueIniExtensionImage = pszRubrique;
}

bool CRepertoire::RechercheFichiersRecursifs(CString sPath, bool bRecursif, CString sMasques,
                                             e_Masque_Tri tri) {
    Entree entree(*this, sPath);
    if (entree.Boucle())
        return false;
    AjouteCheckSum(Calcul_CheckSum(sPath, 0));
    bool trouve = false;
    for (const CString& masque : Masques(sMasques)) {
        // An empty pattern names the folder itself, not an entry of it: it finds nothing.
        if (masque.IsEmpty())
            continue;
        CFileFind recherche;
        BOOL encore = recherche.FindFile(Motif(sPath, masque));
        while (encore) {
            encore = recherche.FindNextFile();
            if (recherche.IsDots())
                continue;
            if (recherche.IsDirectory()) {
                if (bRecursif &&
                    RechercheFichiersRecursifs(recherche.GetFilePath(), true, sMasques, tri))
                    trouve = true;
                continue;
            }
            trouve = true;
            CFichier* fichier = new CFichier(recherche);
            unsigned long taille = static_cast<uint32_t>(fichier->m_Status.m_size);
            AjouteTaille(taille);
            AjouteCheckSum(Calcul_CheckSum(recherche.GetFileName(), taille));
            AjouteElement(fichier, tri);
        }
    }
    return trouve;
}

bool CRepertoire::RechercheFichiersRecursifsSelonExtension(const char* pszPath, bool bRecursif,
                                                           const char* pszExtensions,
                                                           e_Masque_Tri tri) {
    Entree entree(*this, pszPath);
    if (entree.Boucle())
        return false;
    bool rencontre = false;
    CFileFind recherche;
    BOOL encore = recherche.FindFile(Motif(pszPath, "*.*"));
    while (encore) {
        encore = recherche.FindNextFile();
        if (recherche.IsDots())
            continue;
        if (recherche.IsDirectory()) {
            if (bRecursif && RechercheFichiersRecursifsSelonExtension(recherche.GetFilePath(), true,
                                                                      pszExtensions, tri))
                rencontre = true;
            continue;
        }
        rencontre = true;
        if (!ExisteExtension(pszExtensions, ExtensionTrouvee(recherche.GetFileName())))
            continue;
        CFichier* fichier = new CFichier(recherche);
        AjouteTaille(static_cast<uint32_t>(fichier->m_Status.m_size));
        AjouteElement(fichier, tri);
    }
    return rencontre;
}

bool CRepertoire::ExisteFichiersRecursifs(const char* pszPath, bool bRecursif,
                                          const char* pszExtensions) {
    if (pszExtensions && std::strcmp(pszExtensions, "*.*") == 0)
        return true;
    Entree entree(*this, pszPath);
    if (entree.Boucle())
        return false;
    CFileFind recherche;
    BOOL encore = recherche.FindFile(Motif(pszPath, "*.*"));
    while (encore) {
        encore = recherche.FindNextFile();
        if (recherche.IsDots())
            continue;
        if (recherche.IsDirectory()) {
            if (bRecursif && ExisteFichiersRecursifs(recherche.GetFilePath(), true, pszExtensions))
                return true;
            continue;
        }
        if (ExisteExtension(pszExtensions, ExtensionTrouvee(recherche.GetFileName())))
            return true;
    }
    return false;
}

bool CRepertoire::RechercheRepertoiresRecursifs(const char* pszPath, bool bRecursif,
                                                const char* pszExtensions, const char* pszMasques,
                                                e_Masque_Tri tri) {
    Entree entree(*this, pszPath);
    if (entree.Boucle())
        return false;
    bool rencontre = false;
    for (const CString& masque : Masques(pszMasques)) {
        if (masque.IsEmpty())
            continue;
        CFileFind recherche;
        BOOL encore = recherche.FindFile(Motif(pszPath, masque));
        while (encore) {
            encore = recherche.FindNextFile();
            if (recherche.IsDots() || !recherche.IsDirectory())
                continue;
            rencontre = true;
            CString chemin = recherche.GetFilePath();
            CRepertoire* repertoire = new CRepertoire(chemin);
            if (!repertoire->ExisteFichiers(true, pszExtensions)) {
                delete repertoire;
                continue;
            }
            AjouteElement(repertoire, tri);
            AjouteCheckSum(Calcul_CheckSum(chemin, 0));
            if (bRecursif)
                RechercheRepertoiresRecursifs(chemin, true, pszExtensions, masque, tri);
        }
    }
    return rencontre;
}

bool CRepertoire::ExisteExtension(const char* pszExtensions, const char* pszExtension) {
    if (!pszExtensions)
        return false;
    if (std::strcmp(pszExtensions, "*.*") == 0)
        return true;
    if (!pszExtension || !*pszExtension)
        return true;
    return Majuscules(pszExtensions).Find(Majuscules(pszExtension)) >= 0;
}

// ---------------------------------------------------------------------------------------------
// Copies and deletes

bool CRepertoire::EffaceRepertoire() {
    if (!EstValide())
        return false;
    BOOL lien = FALSE;
    if (MarvaneGetFileIdentityA(m_sNomComplet, nullptr, nullptr, &lien) && lien) {
        // A folder named by a link: the link goes, never what it leads to.
        CString nom = m_sNomComplet;
        while (nom.GetLength() > 1 && (nom.Right(1) == "\\" || nom.Right(1) == "/"))
            nom = nom.Left(nom.GetLength() - 1);
        return DeleteFileA(nom) != FALSE;
    }
    return EffaceRepertoireRecursif(m_sNomComplet, true);
}

bool CRepertoire::EffaceContenuRepertoire() {
    if (!EstValide())
        return false;
    return EffaceRepertoireRecursif(m_sNomComplet, false);
}

bool CRepertoire::EffaceRepertoireRecursif(const char* pszPath, bool bEffaceRepertoire) {
    Entree entree(*this, pszPath);
    if (entree.Boucle())
        return false;
    bool resultat = true;
    CFileFind recherche;
    BOOL encore = recherche.FindFile(Motif(pszPath, "*.*"));
    while (encore) {
        encore = recherche.FindNextFile();
        if (recherche.IsDots())
            continue;
        CString chemin = recherche.GetFilePath();
        if (recherche.IsDirectory()) {
            BOOL lien = FALSE;
            MarvaneGetFileIdentityA(chemin, nullptr, nullptr, &lien);
            if (lien) {
                // A link to a folder goes, never what it leads to.
                if (!DeleteFileA(chemin))
                    resultat = false;
            } else if (!EffaceRepertoireRecursif(chemin, true)) {
                resultat = false;
            }
            continue;
        }
        BOOL lien = FALSE;
        if (!MarvaneGetFileIdentityA(chemin, nullptr, nullptr, &lien) || lien) {
            // A link goes itself, never what it leads to; one that leads nowhere has no status
            // to read but is still an entry of the folder. A file gone since the walk met it
            // counts as deleted.
            if (!DeleteFileA(chemin) && (lien || (GetLastError() != ERROR_FILE_NOT_FOUND &&
                                                  GetLastError() != ERROR_PATH_NOT_FOUND)))
                resultat = false;
            continue;
        }
        CFichier fichier(chemin);
        if (!fichier.EffaceFichier())
            resultat = false;
    }
    recherche.Close();
    if (bEffaceRepertoire && !RemoveDirectoryA(pszPath))
        resultat = false;
    return resultat;
}

bool CRepertoire::CopieFichiers(CRepertoire& destination, const char* pszMasques, bool bRecursif,
                                bool bEcrase) {
    bool resultat = true;
    // Nothing can be copied into a folder that cannot be made: that is a failure.
    if (!destination.CreeRepertoire())
        return false;
    RechercheFichiers(pszMasques, bRecursif, Tri_Aucun);
    // The finder names the entries of a folder given relative to the current folder by their
    // full path: their sub-folders are cut relative to that form as well.
    CRepertoire complet(*this);
    if (bRecursif) {
        char full[MAX_PATH];
        DWORD n = GetFullPathNameA(m_sNomComplet, MAX_PATH, full, nullptr);
        if (n > 0 && n < MAX_PATH)
            complet.m_sNomComplet = full;
    }
    for (INT_PTR i = 0; i < m_aTrouves.GetSize(); ++i) {
        CFichier* source = static_cast<CFichier*>(m_aTrouves.GetAt(i));
        CRepertoire cible(destination);
        if (bRecursif) {
            CRepertoire* dossier = source->Donne_pRepertoire();
            const char* relatif = dossier->ExtraitSousRepertoire(*this);
            if (!*relatif)
                relatif = dossier->ExtraitSousRepertoire(complet);
            cible += relatif;
            cible.CreeRepertoire();
        }
        std::vector<char> nom(static_cast<size_t>(source->m_sNomComplet.GetLength()) + 1);
        source->Donne_NomFichier(nom.data());
        CFichier fichierCible(cible, nom.data());
        if (!bEcrase && fichierCible.EstValide())
            continue;
        try {
            if (!source->CopieFichier(fichierCible))
                resultat = false;
        } catch (CFileException* e) {
            // The target's read-only bit could not be cleared: this copy fails, the others go on.
            e->Delete();
            resultat = false;
        }
    }
    return resultat;
}

bool CRepertoire::CopieRepertoire(CRepertoire& destination, const char* pszMasques, bool bEcrase) {
    return CopieRepertoireRecursive(m_sNomComplet, destination.m_sNomComplet, pszMasques, bEcrase);
}

bool CRepertoire::CopieRepertoireRecursive(const char* pszSource, const char* pszDestination,
                                           const char* pszMasques, bool bEcrase) {
    Entree entree(*this, pszSource);
    if (entree.Boucle())
        return false;
    bool resultat = false;
    CFileFind recherche;
    BOOL encore = recherche.FindFile(Motif(pszSource, "*.*"));
    while (encore) {
        encore = recherche.FindNextFile();
        if (recherche.IsDots() || !recherche.IsDirectory())
            continue;
        CString cible = Enfant(CString(pszDestination), recherche.GetFileName());
        if (CopieRepertoireRecursive(recherche.GetFilePath(), cible, pszMasques, bEcrase))
            resultat = true;
    }
    recherche.Close();
    CRepertoire source(pszSource);
    CRepertoire destination(pszDestination);
    if (source.CopieFichiers(destination, pszMasques, false, bEcrase))
        resultat = true;
    return resultat;
}
