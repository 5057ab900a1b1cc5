// CFileFind: a cursor over FindFirstFileA / FindNextFileA.
#include "framework/CFileFind.h"

#include "file_path.h"

#include <cstring>

using namespace marvane::framework;

IMPLEMENT_DYNAMIC(CFileFind, CObject)

CFileFind::CFileFind()
    : m_pFoundInfo(nullptr), m_pNextInfo(nullptr), m_hContext(nullptr), m_chDirSeparator('\\') {}

CFileFind::~CFileFind() {
    Close();
}

void CFileFind::Close() {
    delete m_pFoundInfo;
    delete m_pNextInfo;
    m_pFoundInfo = nullptr;
    m_pNextInfo = nullptr;
    if (m_hContext && m_hContext != INVALID_HANDLE_VALUE)
        FindClose(m_hContext);
    m_hContext = nullptr;
    m_strRoot.Empty();
}

BOOL CFileFind::FindFile(LPCTSTR pstrName, DWORD) {
    Close();
    CString pattern = pstrName && *pstrName ? CString(pstrName) : CString("*.*");
    m_pNextInfo = new WIN32_FIND_DATAA;
    m_hContext = FindFirstFileA(pattern, m_pNextInfo);
    if (m_hContext == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        Close();
        SetLastError(e);
        return FALSE;
    }
    // The root keeps the caller's text when it is absolute; a relative pattern is made full.
    CString full = FullPath(pattern);
    int i = full.GetLength();
    while (i > 0 && !IsSep(full[i - 1]))
        --i;
    if (i == 0) {
        m_strRoot.Empty();
        m_chDirSeparator = '/';
    } else {
        m_chDirSeparator = full[i - 1];
        int keep = i - 1;
        // A root folder keeps its separator: "/", "C:\".
        if (keep == 0 || (keep == 2 && full[1] == ':'))
            keep = i;
        m_strRoot = full.Left(keep);
    }
    return TRUE;
}

BOOL CFileFind::FindNextFile() {
    if (!m_hContext || m_hContext == INVALID_HANDLE_VALUE || !m_pNextInfo)
        return FALSE;
    if (!m_pFoundInfo)
        m_pFoundInfo = new WIN32_FIND_DATAA;
    std::swap(m_pFoundInfo, m_pNextInfo);
    return FindNextFileA(m_hContext, m_pNextInfo);
}

CString CFileFind::GetFileName() const {
    return m_pFoundInfo ? CString(m_pFoundInfo->cFileName) : CString();
}

CString CFileFind::GetFilePath() const {
    if (!m_pFoundInfo)
        return CString();
    // Sized once: a search takes the path of every element it finds.
    const int root = m_strRoot.GetLength();
    const bool sep = root > 0 && !IsSep(m_strRoot[root - 1]);
    const int name = static_cast<int>(std::strlen(m_pFoundInfo->cFileName));
    CString path;
    path.Preallocate(root + (sep ? 1 : 0) + name);
    path.Append(m_strRoot, root);
    if (sep)
        path.AppendChar(m_chDirSeparator);
    path.Append(m_pFoundInfo->cFileName, name);
    return path;
}

CString CFileFind::GetFileTitle() const {
    return TitleOf(GetFileName());
}

CString CFileFind::GetFileURL() const {
    if (!m_pFoundInfo)
        return CString();
    return CString("file://") + GetFilePath();
}

CString CFileFind::GetRoot() const {
    return m_strRoot;
}

ULONGLONG CFileFind::GetLength() const {
    if (!m_pFoundInfo)
        return 0;
    return (static_cast<ULONGLONG>(m_pFoundInfo->nFileSizeHigh) << 32) | m_pFoundInfo->nFileSizeLow;
}

#define MARVANE_FIND_TIME(Name, field)                                                             \
    BOOL CFileFind::Name(CTime& refTime) const {                                                   \
        if (!m_pFoundInfo)                                                                         \
            return FALSE;                                                                          \
        refTime = TimeOf(m_pFoundInfo->field);                                                     \
        return TRUE;                                                                               \
    }                                                                                              \
    BOOL CFileFind::Name(FILETIME* pTimeStamp) const {                                             \
        if (!m_pFoundInfo || !pTimeStamp)                                                          \
            return FALSE;                                                                          \
        *pTimeStamp = m_pFoundInfo->field;                                                         \
        return TRUE;                                                                               \
    }
MARVANE_FIND_TIME(GetCreationTime, ftCreationTime)
MARVANE_FIND_TIME(GetLastAccessTime, ftLastAccessTime)
MARVANE_FIND_TIME(GetLastWriteTime, ftLastWriteTime)
#undef MARVANE_FIND_TIME

BOOL CFileFind::MatchesMask(DWORD dwMask) const {
    return m_pFoundInfo && (m_pFoundInfo->dwFileAttributes & dwMask) != 0;
}

BOOL CFileFind::IsDots() const {
    if (!m_pFoundInfo || !IsDirectory())
        return FALSE;
    const char* n = m_pFoundInfo->cFileName;
    return (n[0] == '.' && n[1] == '\0') || (n[0] == '.' && n[1] == '.' && n[2] == '\0');
}
