#include "CFileFIFO.h"

#include "framework/AfxMessageBox.h"
#include "win32/drives.h"
#include "win32/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

char* CopySeparator(const char* separator) {
    if (!separator || !*separator)
        separator = "\r\n";
    const size_t n = std::strlen(separator) + 1;
    char* copy = new char[n];
    std::memcpy(copy, separator, n);
    return copy;
}

// Ends of the lines of content: after each occurrence of the separator's first character, the
// separator's length further on. A search never goes past the end of the content.
struct LineScan {
    const char* content;
    size_t length;
    char first;
    size_t sepLength;
    size_t pos = 0;

    // The position of the next occurrence, or npos.
    size_t Next() {
        if (pos >= length)
            return std::string::npos;
        const void* hit = std::memchr(content + pos, first, length - pos);
        if (!hit)
            return std::string::npos;
        const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - content);
        pos = at + sepLength;
        return at;
    }
};

// Fills error as a failed open of path does.
void OpenFailed(CFileException* error, const char* path) {
    error->m_lOsError = static_cast<LONG>(GetLastError());
    error->m_cause = CFileException::OsErrorToException(error->m_lOsError);
    error->m_strFileName = path;
}

// Opens the file for reading and writing with exclusive access among additions, creating it when
// missing and never truncating it. Readers may share it, and it may be replaced while open (the
// new content takes its place so). The file is first made to exist by an open that asks for no
// access and shares everything, which never meets another addition's exclusive open; the
// exclusive open then opens an existing file, so a refused addition never removes a file that
// another one has just created and is writing.
HANDLE OpenExclusive(const char* path, CFileException* error) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        ULARGE_INTEGER volume{}, index{}, nowVolume{}, nowIndex{};
        const bool known = MarvaneGetFileIdentityA(path, &volume, &index, nullptr) != FALSE;
        h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        // Another addition that put its new content in place between the name's lookup and the
        // sharing check leaves this open on the file it replaced: that addition was in the
        // way, as a held file is.
        if (h != INVALID_HANDLE_VALUE &&
            (!known || !MarvaneGetFileIdentityA(path, &nowVolume, &nowIndex, nullptr) ||
             nowVolume.QuadPart != volume.QuadPart || nowIndex.QuadPart != index.QuadPart)) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
            SetLastError(ERROR_SHARING_VIOLATION);
        }
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) {
            if (h == INVALID_HANDLE_VALUE)
                OpenFailed(error, path);
            return h;
        }
    }
    // The file could not be made to exist, or was removed meanwhile: the open with creation
    // gives the error of the creation.
    h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        OpenFailed(error, path);
    return h;
}

// A companion file beside path: "." and the name, then the suffix; a name too long for that
// within 255 bytes gives ".~" and a hash of the name, then the suffix.
std::string CompanionOf(const char* path, const char* suffix) {
    const std::string full(path);
    const size_t sep = full.find_last_of("\\/");
    const std::string folder = sep == std::string::npos ? std::string() : full.substr(0, sep + 1);
    const std::string name = sep == std::string::npos ? full : full.substr(sep + 1);
    if (name.size() + 1 + std::strlen(suffix) <= 255)
        return folder + "." + name + suffix;
    unsigned long long h = 1469598103934665603ull;
    for (unsigned char c : name)
        h = (h ^ c) * 1099511628211ull;
    char hash[24];
    std::snprintf(hash, sizeof hash, ".~%016llx", h);
    return folder + hash + suffix;
}

// Additions to one file take turns through a lock file beside it that is never replaced (the
// file itself is, so its identity cannot tell two additions apart once its inode is reused).
// INVALID_HANDLE_VALUE with the last error set when another addition holds it; a null handle
// when the folder refuses the lock file, and the addition then goes on without it.
HANDLE TakeTurn(const char* path) {
    HANDLE h = CreateFileA(CompanionOf(path, ".lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_SHARING_VIOLATION)
        return nullptr;
    return h;
}

} // namespace

CFileFIFO::CFileFIFO(const char* pszFichier, int nNbLignesMax, char* pszSeparateur)
    : m_pszFichier(pszFichier), m_nNbLignesMax(nNbLignesMax),
      m_szSeparateur(CopySeparator(pszSeparateur)), m_bAjouteDebut(true) {}

CFileFIFO::~CFileFIFO() {
    delete[] m_szSeparateur;
}

bool CFileFIFO::Ajoute(const char* pszTexte) {
    const char* text = pszTexte ? pszTexte : "";
    const size_t textLength = std::strlen(text);
    const size_t sepLength = std::strlen(m_szSeparateur);
    struct Turn {
        HANDLE h = INVALID_HANDLE_VALUE;
        ~Turn() {
            if (h && h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        }
    } turn; // released on every way out, after the file
    try {
        CFileException* error = new CFileException;
        turn.h = TakeTurn(m_pszFichier);
        HANDLE h = turn.h == INVALID_HANDLE_VALUE ? INVALID_HANDLE_VALUE
                                                  : OpenExclusive(m_pszFichier, error);
        if (h == INVALID_HANDLE_VALUE) {
            if (turn.h == INVALID_HANDLE_VALUE)
                OpenFailed(error, m_pszFichier);
            throw error;
        }
        error->Delete();
        m_hFile = h;
        m_bCloseOnDelete = TRUE;
        char full[4096];
        const DWORD n = GetFullPathNameA(m_pszFichier, sizeof full, full, nullptr);
        m_strFileName = n > 0 && n < sizeof full ? full : m_pszFichier;

        // The old content, byte for byte.
        const ULONGLONG fileLength = GetLength();
        std::string old(static_cast<size_t>(fileLength), '\0');
        size_t got = 0;
        while (got < old.size()) {
            const UINT chunk = static_cast<UINT>(std::min<size_t>(old.size() - got, 1u << 30));
            const UINT n = Read(old.data() + got, chunk);
            if (n == 0)
                break;
            got += n;
        }
        old.resize(got);

        LineScan scan{old.data(), old.size(), m_szSeparateur[0], sepLength};
        int lines = 0;
        size_t firstLineEnd = std::string::npos; // just after the first line's separator
        size_t keepEnd = old.size();             // top mode: end of the old lines kept
        const int keep = m_nNbLignesMax > 1 ? m_nNbLignesMax - 1 : 0;
        if (m_bAjouteDebut && keep == 0)
            keepEnd = 0;
        for (size_t at; (at = scan.Next()) != std::string::npos;) {
            ++lines;
            const size_t end = std::min(at + sepLength, old.size());
            if (lines == 1)
                firstLineEnd = end;
            if (lines == keep)
                keepEnd = end;
        }

        std::string content;
        content.reserve(old.size() + textLength + sepLength);
        if (m_bAjouteDebut) {
            // Once the file holds the maximum, the oldest lines (at the bottom) make room so
            // that it never holds more than the maximum.
            content.append(text, textLength).append(m_szSeparateur, sepLength);
            content.append(old, 0, lines >= m_nNbLignesMax ? keepEnd : old.size());
        } else {
            const size_t from =
                lines >= m_nNbLignesMax && firstLineEnd != std::string::npos ? firstLineEnd : 0;
            content.append(old, from, std::string::npos);
            content.append(text, textLength).append(m_szSeparateur, sepLength);
        }

        // The new content is built whole beside the file, which it then replaces in one step:
        // a write that fails (full disk, quota, input/output error) leaves the file as it was.
        const std::string companion = CompanionOf(m_pszFichier, ".new");
        CFile next;
        CFileException* nextError = new CFileException;
        if (!next.Open(companion.c_str(),
                       CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, nextError)) {
            if (nextError->m_cause != CFileException::accessDenied)
                throw nextError;
            // A folder that refuses new files still lets its writable file be rewritten in
            // place, as it always was.
            nextError->Delete();
            SeekToBegin();
            Write(content.data(), static_cast<UINT>(content.size()));
            SetLength(content.size());
            Close();
            return true;
        }
        nextError->Delete();
        try {
            next.Write(content.data(), static_cast<UINT>(content.size()));
            next.Close();
            if (!ReplaceFileA(m_pszFichier, companion.c_str(), nullptr, 0, nullptr, nullptr))
                CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
        } catch (CFileException*) {
            next.Abort();
            DeleteFileA(companion.c_str());
            throw;
        }
        Close();
    } catch (CFileException* e) {
        char message[256];
        if (!e->GetErrorMessage(message, sizeof message))
            std::strcpy(message, "No error message is available.");
        AfxMessageBox(message, MB_OK);
        Abort();
        throw;
    }
    return true;
}
