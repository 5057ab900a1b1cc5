// CFile, CFileStatus and CFileException.
#include "framework/CFile.h"

#include "file_path.h"

#include <cstring>

using namespace marvane::framework;

IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

// ---- CFileException

int CFileException::OsErrorToException(LONG lOsError) {
    // Folds many system codes into few causes, for example ERROR_PATH_NOT_FOUND and
    // ERROR_INVALID_NAME both into badPath. Codes not listed become genericException. The original
    // code is kept separately in m_lOsError where finer detail is needed.
    switch (lOsError) {
    case 0:
        return none;
    case ERROR_FILE_NOT_FOUND:
        return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANNOT_MAKE:
    case ERROR_DIR_NOT_EMPTY:
        return accessDenied;
    case ERROR_INVALID_HANDLE:
        return invalidFile;
    case ERROR_CURRENT_DIRECTORY:
        return removeCurrentDir;
    case ERROR_NO_MORE_FILES:
        return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
        return badSeek;
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
        return hardIO;
    case ERROR_SHARING_VIOLATION:
        return sharingViolation;
    case ERROR_LOCK_VIOLATION:
        return lockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return diskFull;
    case ERROR_HANDLE_EOF:
        return endOfFile;
    default:
        return genericException;
    }
}

// Throws only for a nonzero code; with 0 it returns and the caller carries on.
void CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName) {
    if (lOsError != 0)
        throw new CFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
    throw new CFileException(cause, lOsError, lpszFileName);
}

BOOL CFileException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    if (pnHelpContext)
        *pnHelpContext = 0;
    // Indexed by m_cause, so the order must match the cause values, 0 for none up to 14 for
    // endOfFile. A new cause needs its text at the same position.
    static const char* const texts[] = {
        "No error occurred while accessing %s.",
        "An unexpected error occurred while accessing %s.",
        "%s was not found.",
        "%s contains an invalid path.",
        "%s could not be opened because there are too many open files.",
        "Access to %s was denied.",
        "An invalid file handle was associated with %s.",
        "%s could not be removed because it is the current directory.",
        "%s could not be created because the directory is full.",
        "Seek failed on %s.",
        "A hardware I/O error was reported while accessing %s.",
        "A sharing violation occurred while accessing %s.",
        "A locking violation occurred while accessing %s.",
        "Disk full while accessing %s.",
        "An attempt was made to access %s past its end.",
    };
    int cause = m_cause;
    // A cause outside the table gets the general text instead of reading past the array.
    if (cause < 0 || cause >= static_cast<int>(sizeof texts / sizeof texts[0]))
        cause = genericException;
    CString name = m_strFileName.IsEmpty() ? CString("an unnamed file") : m_strFileName;
    std::string text = texts[cause];
    // Each text must contain %s, or find gives npos and replace throws. This is plain replacement,
    // not formatting, so a percent sign in the file name stays as it is: "%s was not found." with
    // a.txt becomes "a.txt was not found."
    text.replace(text.find("%s"), 2, static_cast<const char*>(name));
    AfxCopyMessage(lpszError, nMaxError, text.c_str());
    return TRUE;
}

// ---- CFile

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

// Wraps a handle without taking it over: the destructor leaves it open, though an explicit Close
// or Abort does close it. No name is known, so error texts speak of an unnamed file.
CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {
    // Open reports failure through this object, which is then thrown as it is. On success it was
    // not needed and is released.
    CFileException* e = new CFileException;
    if (!Open(lpszFileName, nOpenFlags, e))
        throw e;
    e->Delete();
}

// Closes only a handle that Open obtained, and ignores errors, since a destructor should not
// throw. Call Close to learn of a failure.
CFile::~CFile() {
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        CloseHandle(m_hFile);
}

// Translates the open flags into CreateFile arguments. Failure returns FALSE and, if pError is
// given, fills it; nothing is thrown for a system error. A file already open is dropped first,
// even if the new open then fails.
BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    if (m_hFile != hFileNull)
        Abort();
    DWORD access = 0;
    // The low two bits select the access mode. A pattern that is none of the three modes is
    // rejected before the file is touched.
    switch (nOpenFlags & 3) {
    case modeRead:
        access = GENERIC_READ;
        break;
    case modeWrite:
        access = GENERIC_WRITE;
        break;
    case modeReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    default:
        if (pError) {
            pError->m_cause = CFileException::genericException;
            pError->m_lOsError = ERROR_INVALID_PARAMETER;
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    // Compatibility mode allows no other opener, as exclusive mode does.
    DWORD share = 0;
    // The flags say what to deny while Windows wants what to allow, so the sense is reversed:
    // denying writes means sharing reads.
    switch (nOpenFlags & 0x70) {
    case shareDenyWrite:
        share = FILE_SHARE_READ;
        break;
    case shareDenyRead:
        share = FILE_SHARE_WRITE;
        break;
    case shareDenyNone:
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
    default:
        share = 0;
        break;
    }
    DWORD disposition = OPEN_EXISTING;
    // Without modeCreate the file must exist. With it, an existing file is emptied, unless
    // modeNoTruncate is also given, which opens it with its content kept.
    if (nOpenFlags & modeCreate)
        disposition = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (nOpenFlags & osWriteThrough)
        flags |= FILE_FLAG_WRITE_THROUGH;
    if (nOpenFlags & osRandomAccess)
        flags |= FILE_FLAG_RANDOM_ACCESS;
    if (nOpenFlags & osSequentialScan)
        flags |= FILE_FLAG_SEQUENTIAL_SCAN;
    HANDLE h = CreateFileA(lpszFileName, access, share, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (pError) {
            // Fetch the error code first, since later calls could overwrite it.
            pError->m_lOsError = static_cast<LONG>(GetLastError());
            pError->m_cause = CFileException::OsErrorToException(pError->m_lOsError);
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    m_hFile = h;
    m_bCloseOnDelete = TRUE;
    // This name, not the caller's string, is what GetStatus looks up later and what error texts
    // show.
    m_strFileName = FullPath(lpszFileName);
    return TRUE;
}

void CFile::CheckOpen() const {
    if (m_hFile == hFileNull)
        CFileException::ThrowOsError(ERROR_INVALID_HANDLE, m_strFileName);
}

// Closes the handle even if it was only wrapped, and does nothing on a closed file. The object is
// reset before any throw, so the destructor won't close the handle a second time and the object
// can be opened again.
void CFile::Close() {
    BOOL ok = TRUE;
    DWORD error = 0;
    if (m_hFile != hFileNull) {
        ok = CloseHandle(m_hFile);
        error = GetLastError();
    }
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    // The exception needs the name after the member has been emptied.
    CString name = m_strFileName;
    m_strFileName.Empty();
    if (!ok)
        CFileException::ThrowOsError(static_cast<LONG>(error), name);
}

// Like Close, but a failure to close is ignored rather than thrown.
void CFile::Abort() {
    if (m_hFile != hFileNull)
        CloseHandle(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

// Returns the number of bytes read, which is less than nCount near the end of the file and 0 at
// the end. Reaching the end is not an error here.
UINT CFile::Read(void* lpBuf, UINT nCount) {
    CheckOpen();
    if (nCount == 0)
        return 0;
    DWORD read = 0;
    if (!ReadFile(m_hFile, lpBuf, nCount, &read, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return read;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    CheckOpen();
    if (nCount == 0)
        return;
    DWORD written = 0;
    if (!WriteFile(m_hFile, lpBuf, nCount, &written, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    // A write that succeeds but stores fewer bytes than asked is reported as a full disk.
    if (written != nCount)
        AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
}

// nFrom goes unchanged to Windows as the move method, so its values must agree with FILE_BEGIN,
// FILE_CURRENT and FILE_END. Returns the new position counted from the start of the file.
ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    CheckOpen();
    LARGE_INTEGER d, out;
    d.QuadPart = lOff;
    if (!SetFilePointerEx(m_hFile, d, &out, nFrom))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(out.QuadPart);
}

ULONGLONG CFile::GetPosition() const {
    CheckOpen();
    LARGE_INTEGER d, out;
    // Moving by 0 from the current place changes nothing and yields the position.
    d.QuadPart = 0;
    if (!SetFilePointerEx(m_hFile, d, &out, FILE_CURRENT))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(out.QuadPart);
}

ULONGLONG CFile::GetLength() const {
    CheckOpen();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_hFile, &size))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(size.QuadPart);
}

// Leaves the file position at the new end, so callers that need the old one must save it. The
// qualified call runs this class's Seek even if a derived class overrides it.
void CFile::SetLength(ULONGLONG dwNewLen) {
    CFile::Seek(static_cast<LONGLONG>(dwNewLen), begin);
    if (!SetEndOfFile(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::Flush() {
    // Flushing a closed file is silently accepted, unlike reading or writing, which throw.
    if (m_hFile == hFileNull)
        return;
    if (!FlushFileBuffers(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

CString CFile::GetFileName() const {
    return NameOf(m_strFileName);
}

CString CFile::GetFileTitle() const {
    return TitleOf(NameOf(m_strFileName));
}

static void FillStatus(CFileStatus& s, const WIN32_FILE_ATTRIBUTE_DATA& d) {
    s.m_ctime = TimeOf(d.ftCreationTime);
    s.m_atime = TimeOf(d.ftLastAccessTime);
    s.m_mtime = TimeOf(d.ftLastWriteTime);
    // The halves are joined after widening, or the shift would lose the high part: high 1 and low
    // 5 give 4294967301.
    s.m_size = (static_cast<ULONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    // Only the low eight attribute bits are kept, so 0x2020 is stored as 0x20. SetStatus compares
    // just these bits for that reason.
    s.m_attribute = static_cast<BYTE>(d.dwFileAttributes);
}

// A name that doesn't fit with its terminator is left empty rather than cut, since a shortened
// path could name another file. With MAX_PATH at 260, the longest name kept has 259 characters.
static void CopyName(CFileStatus& s, const char* name) {
    s.m_szFullName[0] = '\0';
    size_t n = std::strlen(name);
    if (n < MAX_PATH)
        std::memcpy(s.m_szFullName, name, n + 1);
}

// Takes times and size from the open handle but attributes by name. If that lookup fails, as it
// may for a wrapped handle without a name, the attributes are 0 and the call still succeeds.
BOOL CFile::GetStatus(CFileStatus& rStatus) const {
    std::memset(rStatus.m_szFullName, 0, sizeof rStatus.m_szFullName);
    if (m_hFile == hFileNull)
        return FALSE;
    FILETIME c, a, w;
    LARGE_INTEGER size;
    if (!GetFileTime(m_hFile, &c, &a, &w) || !GetFileSizeEx(m_hFile, &size))
        return FALSE;
    // Packing the values into this structure lets both GetStatus versions share FillStatus.
    WIN32_FILE_ATTRIBUTE_DATA d{};
    d.ftCreationTime = c;
    d.ftLastAccessTime = a;
    d.ftLastWriteTime = w;
    d.nFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(size.QuadPart) >> 32);
    d.nFileSizeLow = static_cast<DWORD>(size.QuadPart);
    DWORD attr = GetFileAttributesA(m_strFileName);
    d.dwFileAttributes = attr == INVALID_FILE_ATTRIBUTES ? 0 : attr;
    FillStatus(rStatus, d);
    CopyName(rStatus, m_strFileName);
    return TRUE;
}

// Works by name without opening the file. On failure only the name is cleared; the other fields
// keep their old values.
BOOL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExA(lpszFileName, GetFileExInfoStandard, &d)) {
        rStatus.m_szFullName[0] = '\0';
        return FALSE;
    }
    FillStatus(rStatus, d);
    CopyName(rStatus, FullPath(lpszFileName));
    return TRUE;
}

// Applies times and attributes in a fixed order: lift read-only, set the times, then write the
// attributes. The attributes come last because a read-only file could not be opened for writing.
void CFile::SetStatus(LPCTSTR lpszFileName, const CFileStatus& status) {
    DWORD attr = GetFileAttributesA(lpszFileName);
    if (attr == INVALID_FILE_ATTRIBUTES)
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
    DWORD wanted = status.m_attribute;
    // A read-only file takes its times only once writable again.
    if ((attr & FILE_ATTRIBUTE_READONLY) &&
        !SetFileAttributesA(lpszFileName, attr & ~FILE_ATTRIBUTE_READONLY))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
    // A time of 0 means leave that time alone. If all three are 0, the file is not opened at all.
    if (status.m_mtime.GetTime() != 0 || status.m_atime.GetTime() != 0 ||
        status.m_ctime.GetTime() != 0) {
        // The backup flag is what allows a directory to be opened this way.
        HANDLE h = CreateFileA(lpszFileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // Save the code before restoring read-only, because that call can replace the last
            // error.
            DWORD e = GetLastError();
            if (attr & FILE_ATTRIBUTE_READONLY)
                SetFileAttributesA(lpszFileName, attr);
            CFileException::ThrowOsError(static_cast<LONG>(e), lpszFileName);
        }
        FILETIME c = FileTimeOf(status.m_ctime), a = FileTimeOf(status.m_atime),
                 w = FileTimeOf(status.m_mtime);
        BOOL ok = SetFileTime(h, status.m_ctime.GetTime() ? &c : nullptr,
                              status.m_atime.GetTime() ? &a : nullptr,
                              status.m_mtime.GetTime() ? &w : nullptr);
        DWORD e = GetLastError();
        CloseHandle(h);
        if (!ok) {
            if (attr & FILE_ATTRIBUTE_READONLY)
                SetFileAttributesA(lpszFileName, attr);
            CFileException::ThrowOsError(static_cast<LONG>(e), lpszFileName);
        }
    }
    // Read-only was lifted above, so it has to be written back even when nothing differs: 0x21
    // wanted on 0x21 still needs the call, while 0x20 on 0x20 does not.
    if (((attr ^ wanted) & 0xFF) || (attr & FILE_ATTRIBUTE_READONLY)) {
        if (!SetFileAttributesA(lpszFileName, wanted))
            CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
    }
}

// An error carries the old name, even when the new one is the cause, for example because it
// already exists.
void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
    if (!MoveFileA(lpszOldName, lpszNewName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszOldName);
}

// Windows refuses to delete a read-only file; that arrives here as an exception with the cause
// accessDenied.
void CFile::Remove(LPCTSTR lpszFileName) {
    if (!DeleteFileA(lpszFileName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
}
