#include "CFileFIFO.h"

#include "framework/AfxMessageBox.h"
#include "win32/windows.h"

#include <algorithm>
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

// Opens the file for reading and writing with exclusive access, creating it when missing and
// never truncating it. The file is first made to exist by an open that asks for no access and
// shares everything, which never meets another addition's exclusive open; the exclusive open
// then opens an existing file, so a refused addition never removes a file that another one has
// just created and is writing.
bool OpenExclusive(CFile& file, const char* path, CFileException* error) {
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        if (file.Open(path, CFile::modeReadWrite | CFile::shareExclusive, error))
            return true;
        if (error->m_cause != CFileException::fileNotFound)
            return false;
    }
    // The file could not be made to exist, or was removed meanwhile: the open with creation
    // gives the error of the creation.
    return file.Open(path,
                     CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite |
                         CFile::shareExclusive,
                     error) != FALSE;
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
    try {
        CFileException* error = new CFileException;
        if (!OpenExclusive(*this, m_pszFichier, error))
            throw error;
        error->Delete();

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

        SeekToBegin();
        Write(content.data(), static_cast<UINT>(content.size()));
        SetLength(content.size());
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
