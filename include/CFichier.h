#pragma once
// One file named by its path: name parts, status read once on demand, copy, rename, delete and
// byte comparison.
#include "framework/CFile.h"
#include "framework/CFileFind.h"
#include "framework/CObject.h"
#include "framework/CString.h"
#include "framework/CTime.h"

#include <cstddef>
#include <new>

class CRepertoire;

class MARVANE_API CFichier : public CObject {
    friend class CRepertoire;

public:
    // The path as given; the file system is not touched.
    CFichier(const char* pszNomComplet);
    // The folder's path, one separator, then the name (an empty name or a single separator names
    // the folder itself).
    CFichier(CRepertoire& repertoire, const char* pszNom);
    // Everything from the entry: the object never reads the file system until
    // Affecte_bStatus(false).
    CFichier(const CFileFind& trouve);
    ~CFichier() override;

    // Searches make and release elements by the hundred thousand: they come from a pool of the
    // class's own, whose memory goes back once no element is left.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* p, std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size, const std::nothrow_t&) noexcept {
        operator delete(p, size);
    }
    static void operator delete(void*, void*) noexcept {}

    void Affecte_bStatus(bool bStatus);
    bool EstValide();
    // Low 32 bits of the size.
    unsigned long Donne_Taille();
    CTime Donne_DateHeureChange();
    unsigned char Donne_Attributs();
    // Write the status back; a refusal raises CFileException.
    void Affecte_LectureSeule(bool bLectureSeule);
    void Affecte_Status(unsigned char attributs);

    // Each copies its part, terminated, into a buffer of at least the path's length plus one.
    void Donne_NomComplet(char* psz);
    void Donne_NomFichier(char* psz);
    void Donne_NomExtension(char* psz);
    void Donne_TitreFichier(char* psz);

    // The folder that holds the file, made on first call and owned by this object.
    CRepertoire* Donne_pRepertoire();
    bool Rename(CFichier& destination);
    bool EffaceFichier();
    bool CopieFichier(CFichier& destination);

    // True when two different texts name files with the same bytes.
    static bool Comparer(const char* pszFichier1, const char* pszFichier2);
    // Checks (and creates when asked) the folder part of a path relative to the current folder.
    static bool VerifiePathRelatifVersFichier(const char* pszPath, bool bCreation);

protected:
    void MaJDonnees();

    CString m_sNomComplet;
    CFileStatus m_Status;
    bool m_bStatus;
    BOOL m_bValide;
    CRepertoire* m_pRepertoire;

private:
    // Offset of the file name in m_sNomComplet.
    int DebutNom() const;
};
