/*
 * Stores a moment as seconds since 1970-01-01 UTC in m_time and converts it to and from calendar
 * fields, SYSTEMTIME, FILETIME and text. Constructors turn their input into that count, and a
 * failed mktime or a zero FILETIME gives 0. Each read starts again from m_time through GetLocalTm
 * or GetGmtTm, so no broken-down time is cached. CTimeSpan::Format is separate: it expands its own
 * four codes without strftime.
 */
#include "framework/CTime.h"

#include <cstdio>
#include <ctime>

namespace {
constexpr int64_t kEpochDiff100ns = 116444736000000000LL; // 1601-01-01 to 1970-01-01

// mktime reads the fields as local time and carries out-of-range ones over, so day 32 of January
// becomes 1 February. A negative dst lets the C library decide whether daylight saving applies.
int64_t FromLocalFields(int y, int mo, int d, int h, int mi, int s, int dst) {
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = dst < 0 ? -1 : (dst > 0 ? 1 : 0);
    time_t r = mktime(&t);
    return r == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(r);
}
} // namespace

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
    : m_time(FromLocalFields(nYear, nMonth, nDay, nHour, nMin, nSec, nDST)) {}

CTime::CTime(const SYSTEMTIME& st, int nDST)
    : m_time(st.wYear < 1900 ? 0
                             : FromLocalFields(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                                               st.wSecond, nDST)) {}

CTime::CTime(const FILETIME& ft, int nDST) {
    (void)nDST;
    int64_t v = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // A tick is 100 ns, so ten million make a second: kEpochDiff100ns + 25000000 gives 2, with the
    // fraction dropped. A zero FILETIME counts as no time and stays 0.
    m_time = v == 0 ? 0 : (v - kEpochDiff100ns) / 10000000LL;
}

bool CTime::IsValidFILETIME(const FILETIME& ft) {
    int64_t v = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return v >= kEpochDiff100ns;
}

CTime CTime::GetCurrentTime() {
    return CTime(static_cast<int64_t>(::time(nullptr)));
}

struct tm* CTime::GetLocalTm(struct tm* ptm) const {
    if (!ptm)
        return nullptr;
    time_t t = static_cast<time_t>(m_time);
    return localtime_r(&t, ptm);
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const {
    if (!ptm)
        return nullptr;
    time_t t = static_cast<time_t>(m_time);
    return gmtime_r(&t, ptm);
}

bool CTime::GetAsSystemTime(SYSTEMTIME& st) const {
    struct tm t;
    if (!GetLocalTm(&t))
        return false;
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    // Both structures count Sunday as 0, so no shift is needed; GetDayOfWeek adds 1 and gives 1
    // for Sunday.
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    st.wMilliseconds = 0;
    return true;
}

#define MARVANE_CTIME_FIELD(name, expr)                                                            \
    int CTime::name() const {                                                                      \
        struct tm t;                                                                               \
        return GetLocalTm(&t) ? (expr) : 0;                                                        \
    }
MARVANE_CTIME_FIELD(GetYear, t.tm_year + 1900)
MARVANE_CTIME_FIELD(GetMonth, t.tm_mon + 1)
MARVANE_CTIME_FIELD(GetDay, t.tm_mday)
MARVANE_CTIME_FIELD(GetHour, t.tm_hour)
MARVANE_CTIME_FIELD(GetMinute, t.tm_min)
MARVANE_CTIME_FIELD(GetSecond, t.tm_sec)
MARVANE_CTIME_FIELD(GetDayOfWeek, t.tm_wday + 1)
#undef MARVANE_CTIME_FIELD

namespace {
CString FormatTm(const struct tm* t, const char* fmt) {
    if (!t || !fmt || !*fmt)
        return CString();
    char buf[1024];
    size_t n = strftime(buf, sizeof buf, fmt, t);
    // strftime returns 0 when the text would not fit in 1024 bytes and leaves buf undefined;
    // passing n as the length then yields an empty string.
    return CString(buf, static_cast<int>(n));
}
} // namespace

CString CTime::Format(const char* pszFormat) const {
    struct tm t;
    return FormatTm(GetLocalTm(&t), pszFormat);
}

CString CTime::FormatGmt(const char* pszFormat) const {
    struct tm t;
    return FormatTm(GetGmtTm(&t), pszFormat);
}

CString CTimeSpan::Format(const char* pszFormat) const {
    CString out;
    if (!pszFormat)
        return out;
    char buf[32];
    for (const char* p = pszFormat; *p; ++p) {
        // A lone '%' at the end is copied as it is, since there is no code after it.
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;
        switch (*p) {
        case 'D':
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(GetDays()));
            out += buf;
            break;
        case 'H':
            std::snprintf(buf, sizeof buf, "%02ld", static_cast<long>(GetHours()));
            out += buf;
            break;
        case 'M':
            std::snprintf(buf, sizeof buf, "%02ld", static_cast<long>(GetMinutes()));
            out += buf;
            break;
        case 'S':
            std::snprintf(buf, sizeof buf, "%02ld", static_cast<long>(GetSeconds()));
            out += buf;
            break;
        default:
            // An unknown code loses its '%', so "%%" prints one percent sign.
            out += *p;
        }
    }
    return out;
}
