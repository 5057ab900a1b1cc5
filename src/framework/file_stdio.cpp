// CStdioFile: buffered reading, text-mode line ends and line reading.
#include "framework/CFile.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CStdioFile, CFile)

CStdioFile::CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
    CFileException* e = new CFileException;
    if (!Open(lpszFileName, nOpenFlags, e))
        throw e;
    e->Delete();
}

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    m_buf.clear();
    m_pos = 0;
    m_bText = !(nOpenFlags & typeBinary);
    return CFile::Open(lpszFileName, nOpenFlags & ~(typeText | typeBinary), pError);
}

void CStdioFile::Close() {
    m_buf.clear();
    m_pos = 0;
    CFile::Close();
}

void CStdioFile::Abort() {
    m_buf.clear();
    m_pos = 0;
    CFile::Abort();
}

// Gives the unread part of the read buffer back to the file position.
void CStdioFile::DropReadBuffer() const {
    if (m_pos < m_buf.size() && m_hFile != hFileNull) {
        LARGE_INTEGER d;
        d.QuadPart = -static_cast<LONGLONG>(m_buf.size() - m_pos);
        SetFilePointerEx(m_hFile, d, nullptr, FILE_CURRENT);
    }
    m_buf.clear();
    m_pos = 0;
}

bool CStdioFile::Fill() {
    char chunk[8192];
    UINT n = CFile::Read(chunk, sizeof chunk);
    m_buf.assign(chunk, n);
    m_pos = 0;
    return n > 0;
}

int CStdioFile::NextByte() {
    if (m_pos >= m_buf.size() && !Fill())
        return -1;
    return static_cast<unsigned char>(m_buf[m_pos++]);
}

int CStdioFile::PeekByte() {
    if (m_pos >= m_buf.size() && !Fill())
        return -1;
    return static_cast<unsigned char>(m_buf[m_pos]);
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
    CheckOpen();
    char* out = static_cast<char*>(lpBuf);
    UINT done = 0;
    if (!m_bText) {
        size_t avail = m_buf.size() - m_pos;
        size_t take = avail < nCount ? avail : nCount;
        std::memcpy(out, m_buf.data() + m_pos, take);
        m_pos += take;
        done = static_cast<UINT>(take);
        if (done < nCount)
            done += CFile::Read(out + done, nCount - done);
        return done;
    }
    while (done < nCount) {
        int c = NextByte();
        if (c < 0)
            break;
        if (c == '\r' && PeekByte() == '\n')
            c = NextByte();
        out[done++] = static_cast<char>(c);
    }
    return done;
}

void CStdioFile::Write(const void* lpBuf, UINT nCount) {
    CheckOpen();
    DropReadBuffer();
    if (!m_bText) {
        CFile::Write(lpBuf, nCount);
        return;
    }
    const char* in = static_cast<const char*>(lpBuf);
    std::string text;
    text.reserve(nCount + nCount / 16 + 2);
    for (UINT i = 0; i < nCount; ++i) {
        if (in[i] == '\n')
            text += '\r';
        text += in[i];
    }
    CFile::Write(text.data(), static_cast<UINT>(text.size()));
}

void CStdioFile::WriteString(LPCTSTR lpsz) {
    if (!lpsz)
        CFileException::ThrowOsError(ERROR_INVALID_PARAMETER, m_strFileName);
    Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
}

LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax) {
    CheckOpen();
    if (!lpsz || nMax == 0)
        return nullptr;
    UINT n = 0;
    while (n + 1 < nMax) {
        char c;
        if (Read(&c, 1) != 1)
            break;
        lpsz[n++] = c;
        if (c == '\n')
            break;
    }
    lpsz[n] = '\0';
    return n == 0 && nMax > 1 ? nullptr : lpsz;
}

BOOL CStdioFile::ReadString(CString& rString) {
    CheckOpen();
    std::string line;
    bool any = false;
    for (;;) {
        char c;
        if (Read(&c, 1) != 1)
            break;
        any = true;
        if (c == '\n')
            break;
        line += c;
    }
    rString = CString(line);
    return any;
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom) {
    CheckOpen();
    DropReadBuffer();
    return CFile::Seek(lOff, nFrom);
}

ULONGLONG CStdioFile::GetPosition() const {
    ULONGLONG raw = CFile::GetPosition();
    return raw - (m_buf.size() - m_pos);
}

ULONGLONG CStdioFile::GetLength() const {
    return CFile::GetLength();
}

void CStdioFile::SetLength(ULONGLONG dwNewLen) {
    CheckOpen();
    DropReadBuffer();
    CFile::SetLength(dwNewLen);
}

void CStdioFile::Flush() {
    if (m_hFile == hFileNull)
        return;
    DropReadBuffer();
    CFile::Flush();
}
