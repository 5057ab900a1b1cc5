#include "framework/CString.h"
#include "framework/CWinApp.h"

#include "win32/modules.h"
#include "win32/resources.h"
#include "win32/text.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// Wide text through the system's conversion (UTF-32 to UTF-8, the default character for what
// has no narrow form).
std::string FromWide(const wchar_t* p) {
    std::string out;
    if (!p || !*p)
        return out;
    int n = WideCharToMultiByte(CP_UTF8, 0, p, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return out;
    out.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, p, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

bool InSet(char c, const char* set) {
    return c != 0 && std::strchr(set, c) != nullptr;
}

} // namespace

CString::CString(const char* pch, int nLength) {
    if (pch && nLength > 0)
        m_str.assign(pch, static_cast<size_t>(nLength));
}

CString::CString(char ch, int nRepeat) {
    if (nRepeat > 0)
        m_str.assign(static_cast<size_t>(nRepeat), ch);
}

CString::CString(const wchar_t* pwsz) : m_str(FromWide(pwsz)) {}

CString& CString::operator=(const char* psz) {
    if (!psz)
        m_str.clear();
    else if (psz >= m_str.data() && psz <= m_str.data() + m_str.size())
        m_str = std::string(psz); // assignment from our own buffer
    else
        m_str.assign(psz);
    return *this;
}

CString& CString::operator=(char ch) {
    m_str.assign(1, ch);
    return *this;
}

CString& CString::operator=(const wchar_t* pwsz) {
    m_str = FromWide(pwsz);
    return *this;
}

CString& CString::operator+=(const CString& s) {
    m_str += s.m_str;
    return *this;
}

CString& CString::operator+=(const char* psz) {
    if (psz)
        m_str += std::string(psz);
    return *this;
}

CString& CString::operator+=(char ch) {
    m_str.push_back(ch);
    return *this;
}

void CString::Append(const char* psz, int nLength) {
    if (psz && nLength > 0)
        m_str.append(psz, static_cast<size_t>(nLength));
}

char CString::GetAt(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetLength())
        return 0;
    return m_str[static_cast<size_t>(nIndex)];
}

void CString::SetAt(int nIndex, char ch) {
    if (nIndex >= 0 && nIndex < GetLength())
        m_str[static_cast<size_t>(nIndex)] = ch;
}

char* CString::GetBuffer(int nMinBufLength) {
    if (nMinBufLength > GetLength())
        m_str.resize(static_cast<size_t>(nMinBufLength), '\0');
    return m_str.data();
}

char* CString::GetBufferSetLength(int nNewLength) {
    if (nNewLength < 0)
        nNewLength = 0;
    m_str.resize(static_cast<size_t>(nNewLength), '\0');
    return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength) {
    size_t n;
    if (nNewLength < 0)
        n = std::strlen(m_str.c_str());
    else
        n = static_cast<size_t>(nNewLength);
    if (n > m_str.size())
        n = m_str.size();
    m_str.resize(n);
}

void CString::Preallocate(int nLength) {
    if (nLength > 0)
        m_str.reserve(static_cast<size_t>(nLength));
}

void CString::FormatV(const char* pszFormat, va_list args) {
    if (!pszFormat) {
        m_str.clear();
        return;
    }
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (n < 0) {
        m_str.clear();
        return;
    }
    std::string out(static_cast<size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, pszFormat, args);
    m_str = std::move(out);
}

void CString::Format(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormat(const char* pszFormat, ...) {
    CString more;
    va_list args;
    va_start(args, pszFormat);
    more.FormatV(pszFormat, args);
    va_end(args);
    m_str += more.m_str;
}

int CString::Find(char ch, int nStart) const {
    if (nStart < 0 || nStart >= GetLength())
        return -1;
    size_t p = m_str.find(ch, static_cast<size_t>(nStart));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* pszSub, int nStart) const {
    if (!pszSub || nStart < 0 || nStart > GetLength())
        return -1;
    size_t p = m_str.find(pszSub, static_cast<size_t>(nStart));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const {
    size_t p = m_str.rfind(ch);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char* pszCharSet) const {
    if (!pszCharSet)
        return -1;
    size_t p = m_str.find_first_of(pszCharSet);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

CString CString::Left(int nCount) const {
    if (nCount <= 0)
        return CString();
    if (nCount >= GetLength())
        return *this;
    return CString(m_str.substr(0, static_cast<size_t>(nCount)));
}

CString CString::Mid(int nFirst) const {
    return Mid(nFirst, GetLength() - (nFirst < 0 ? 0 : nFirst));
}

CString CString::Mid(int nFirst, int nCount) const {
    if (nFirst < 0)
        nFirst = 0;
    if (nCount < 0)
        nCount = 0;
    if (nFirst >= GetLength())
        return CString();
    if (nCount > GetLength() - nFirst)
        nCount = GetLength() - nFirst;
    return CString(m_str.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

CString CString::Right(int nCount) const {
    if (nCount <= 0)
        return CString();
    if (nCount >= GetLength())
        return *this;
    return CString(m_str.substr(m_str.size() - static_cast<size_t>(nCount)));
}

CString CString::SpanIncluding(const char* pszCharSet) const {
    if (!pszCharSet)
        return CString();
    size_t n = std::strspn(m_str.c_str(), pszCharSet);
    return Left(static_cast<int>(n));
}

CString CString::SpanExcluding(const char* pszCharSet) const {
    if (!pszCharSet)
        return *this;
    size_t n = std::strcspn(m_str.c_str(), pszCharSet);
    return Left(static_cast<int>(n));
}

CString CString::Tokenize(const char* pszTokens, int& iStart) const {
    if (iStart < 0 || iStart >= GetLength() || !pszTokens || !*pszTokens) {
        if (pszTokens && !*pszTokens && iStart >= 0 && iStart < GetLength()) {
            CString all = Mid(iStart);
            iStart = GetLength();
            return all;
        }
        iStart = -1;
        return CString();
    }
    size_t start = m_str.find_first_not_of(pszTokens, static_cast<size_t>(iStart));
    if (start == std::string::npos) {
        iStart = -1;
        return CString();
    }
    size_t end = m_str.find_first_of(pszTokens, start);
    if (end == std::string::npos)
        end = m_str.size();
    iStart = static_cast<int>(end + (end < m_str.size() ? 1 : 0));
    return CString(m_str.substr(start, end - start));
}

CString& CString::MakeUpper() {
    CharUpperBuffA(m_str.data(), static_cast<DWORD>(m_str.size()));
    return *this;
}

CString& CString::MakeLower() {
    CharLowerBuffA(m_str.data(), static_cast<DWORD>(m_str.size()));
    return *this;
}

CString& CString::MakeReverse() {
    // Reverse by characters so multibyte sequences stay whole.
    std::string out;
    out.reserve(m_str.size());
    const char* p = m_str.c_str();
    const char* end = p + m_str.size();
    std::vector<std::pair<size_t, size_t>> chars;
    for (const char* q = p; q < end;) {
        const char* n = CharNextA(q);
        if (n == q)
            n = q + 1;
        chars.emplace_back(static_cast<size_t>(q - p), static_cast<size_t>(n - q));
        q = n;
    }
    for (auto it = chars.rbegin(); it != chars.rend(); ++it)
        out.append(m_str, it->first, it->second);
    m_str = std::move(out);
    return *this;
}

CString& CString::Trim() {
    return TrimRight().TrimLeft();
}
CString& CString::Trim(char chTarget) {
    return TrimRight(chTarget).TrimLeft(chTarget);
}
CString& CString::Trim(const char* pszTargets) {
    return TrimRight(pszTargets).TrimLeft(pszTargets);
}

CString& CString::TrimLeft() {
    return TrimLeft(" \t\r\n\v\f");
}
CString& CString::TrimLeft(char chTarget) {
    size_t i = 0;
    while (i < m_str.size() && m_str[i] == chTarget)
        ++i;
    m_str.erase(0, i);
    return *this;
}
CString& CString::TrimLeft(const char* pszTargets) {
    if (!pszTargets)
        return *this;
    size_t i = 0;
    while (i < m_str.size() && InSet(m_str[i], pszTargets))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    return TrimRight(" \t\r\n\v\f");
}
CString& CString::TrimRight(char chTarget) {
    while (!m_str.empty() && m_str.back() == chTarget)
        m_str.pop_back();
    return *this;
}
CString& CString::TrimRight(const char* pszTargets) {
    if (!pszTargets)
        return *this;
    while (!m_str.empty() && InSet(m_str.back(), pszTargets))
        m_str.pop_back();
    return *this;
}

int CString::Replace(char chOld, char chNew) {
    int n = 0;
    if (chOld == chNew)
        return 0;
    for (char& c : m_str)
        if (c == chOld) {
            c = chNew;
            ++n;
        }
    return n;
}

int CString::Replace(const char* pszOld, const char* pszNew) {
    if (!pszOld || !*pszOld)
        return 0;
    std::string from(pszOld), to(pszNew ? pszNew : "");
    std::string out;
    int n = 0;
    size_t pos = 0;
    for (;;) {
        size_t f = m_str.find(from, pos);
        if (f == std::string::npos)
            break;
        out.append(m_str, pos, f - pos);
        out += to;
        pos = f + from.size();
        ++n;
    }
    if (n) {
        out.append(m_str, pos, std::string::npos);
        m_str = std::move(out);
    }
    return n;
}

int CString::Remove(char ch) {
    size_t before = m_str.size();
    std::string out;
    out.reserve(before);
    for (char c : m_str)
        if (c != ch)
            out.push_back(c);
    m_str = std::move(out);
    return static_cast<int>(before - m_str.size());
}

int CString::Insert(int nIndex, char ch) {
    if (nIndex < 0)
        nIndex = 0;
    if (nIndex > GetLength())
        nIndex = GetLength();
    m_str.insert(static_cast<size_t>(nIndex), 1, ch);
    return GetLength();
}

int CString::Insert(int nIndex, const char* psz) {
    if (nIndex < 0)
        nIndex = 0;
    if (nIndex > GetLength())
        nIndex = GetLength();
    if (psz)
        m_str.insert(static_cast<size_t>(nIndex), std::string(psz));
    return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
    if (nIndex < 0)
        nIndex = 0;
    if (nCount > 0 && nIndex < GetLength())
        m_str.erase(static_cast<size_t>(nIndex), static_cast<size_t>(nCount));
    return GetLength();
}

int CString::Compare(const char* psz) const {
    int r = std::strcmp(m_str.c_str(), psz ? psz : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* psz) const {
    return lstrcmpiA(m_str.c_str(), psz ? psz : "");
}

CString operator+(const CString& a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(const CString& a, const char* b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(const char* a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(const CString& a, char b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(char a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

BOOL CString::LoadString(UINT nID) {
    // Strings come from the framework's current resource module.
    const char* text = nullptr;
    int n = LoadStringA(AfxGetResourceHandle(), nID, reinterpret_cast<LPSTR>(&text), 0);
    if (text == nullptr || n <= 0)
        return FALSE;
    m_str.assign(text, static_cast<size_t>(n));
    return TRUE;
}
