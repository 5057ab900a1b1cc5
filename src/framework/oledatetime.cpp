#include "framework/COleDateTime.h"

#include "framework/CTime.h"
#include "win32/time.h"

#include <cmath>

namespace {

// A date on a line that runs forward: for days before 30 December 1899 the fraction counts
// forward from midnight although the stored value is negative.
double Linear(DATE dt) {
    double whole = std::trunc(dt);
    return whole + std::fabs(dt - whole);
}

DATE FromLinear(double linear) {
    double day = std::floor(linear);
    double fraction = linear - day;
    return day >= 0 ? day + fraction : day - fraction;
}

bool Parts(const COleDateTime& d, SYSTEMTIME& st) {
    return d.GetStatus() == COleDateTime::valid && VariantTimeToSystemTime(d.m_dt, &st);
}

bool LocalParts(time_t t, SYSTEMTIME& st) {
    struct tm tm;
    if (!localtime_r(&t, &tm))
        return false;
    st = SYSTEMTIME{};
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    return true;
}

} // namespace

COleDateTimeSpan::COleDateTimeSpan(long lDays, int nHours, int nMins, int nSecs) {
    SetDateTimeSpan(lDays, nHours, nMins, nSecs);
}

void COleDateTimeSpan::SetDateTimeSpan(long lDays, int nHours, int nMins, int nSecs) {
    m_span = lDays + ((nHours * 60.0 + nMins) * 60.0 + nSecs) / 86400.0;
    m_status = valid;
}

COleDateTime::COleDateTime(DATE dtSrc) : m_dt(dtSrc), m_status(valid) {}

COleDateTime::COleDateTime(time_t timeSrc) : m_dt(0), m_status(valid) {
    *this = timeSrc;
}

COleDateTime::COleDateTime(const SYSTEMTIME& st) : m_dt(0), m_status(valid) {
    SYSTEMTIME copy = st;
    if (!SystemTimeToVariantTime(&copy, &m_dt)) {
        m_dt = 0;
        m_status = invalid;
    }
}

COleDateTime::COleDateTime(const CTime& timeSrc)
    : COleDateTime(static_cast<time_t>(timeSrc.GetTime())) {}

COleDateTime::COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
    : m_dt(0), m_status(valid) {
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
}

COleDateTime COleDateTime::GetCurrentTime() {
    return COleDateTime(std::time(nullptr));
}

COleDateTime& COleDateTime::operator=(DATE dtSrc) {
    m_dt = dtSrc;
    m_status = valid;
    return *this;
}

COleDateTime& COleDateTime::operator=(const time_t& timeSrc) {
    SYSTEMTIME st;
    m_status = LocalParts(timeSrc, st) && SystemTimeToVariantTime(&st, &m_dt) ? valid : invalid;
    if (m_status != valid)
        m_dt = 0;
    return *this;
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& sysTime) const {
    return Parts(*this, sysTime);
}

int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    SYSTEMTIME st{};
    bool ok = nYear >= 0 && nYear <= 0xFFFF && nMonth >= 0 && nMonth <= 0xFFFF && nDay >= 0 &&
              nDay <= 0xFFFF && nHour >= 0 && nHour <= 0xFFFF && nMin >= 0 && nMin <= 0xFFFF &&
              nSec >= 0 && nSec <= 0xFFFF;
    if (ok) {
        st.wYear = static_cast<WORD>(nYear);
        st.wMonth = static_cast<WORD>(nMonth);
        st.wDay = static_cast<WORD>(nDay);
        st.wHour = static_cast<WORD>(nHour);
        st.wMinute = static_cast<WORD>(nMin);
        st.wSecond = static_cast<WORD>(nSec);
        ok = SystemTimeToVariantTime(&st, &m_dt);
    }
    m_status = ok ? valid : invalid;
    if (!ok)
        m_dt = 0;
    return ok ? 0 : 1;
}

int COleDateTime::SetDate(int nYear, int nMonth, int nDay) {
    return SetDateTime(nYear, nMonth, nDay, 0, 0, 0);
}

int COleDateTime::SetTime(int nHour, int nMin, int nSec) {
    return SetDateTime(1899, 12, 30, nHour, nMin, nSec);
}

#define MARVANE_OLE_PART(name, expr)                                                               \
    int COleDateTime::name() const {                                                               \
        SYSTEMTIME st;                                                                             \
        return Parts(*this, st) ? (expr) : AFX_OLE_DATETIME_ERROR;                                 \
    }
MARVANE_OLE_PART(GetYear, st.wYear)
MARVANE_OLE_PART(GetMonth, st.wMonth)
MARVANE_OLE_PART(GetDay, st.wDay)
MARVANE_OLE_PART(GetHour, st.wHour)
MARVANE_OLE_PART(GetMinute, st.wMinute)
MARVANE_OLE_PART(GetSecond, st.wSecond)
MARVANE_OLE_PART(GetDayOfWeek, st.wDayOfWeek + 1)
#undef MARVANE_OLE_PART

int COleDateTime::GetDayOfYear() const {
    SYSTEMTIME st;
    if (!Parts(*this, st))
        return AFX_OLE_DATETIME_ERROR;
    SYSTEMTIME first{};
    first.wYear = st.wYear;
    first.wMonth = 1;
    first.wDay = 1;
    DATE a, b;
    SystemTimeToVariantTime(&first, &a);
    SYSTEMTIME day = st;
    day.wHour = day.wMinute = day.wSecond = 0;
    SystemTimeToVariantTime(&day, &b);
    return static_cast<int>(std::lround(b - a)) + 1;
}

CString COleDateTime::Format(DWORD dwFlags, LCID) const {
    if (m_status == null)
        return CString();
    char buf[256];
    if (m_status != valid || MarvaneDateToTextA(m_dt, dwFlags, buf, sizeof buf) <= 0)
        return CString("Invalid DateTime");
    return CString(buf);
}

CString COleDateTime::Format(LPCSTR lpszFormat) const {
    if (m_status == null)
        return CString();
    SYSTEMTIME st;
    if (!lpszFormat || !Parts(*this, st))
        return CString("Invalid DateTime");
    struct tm tm {};
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    tm.tm_sec = st.wSecond;
    tm.tm_wday = st.wDayOfWeek;
    tm.tm_yday = GetDayOfYear() - 1;
    char buf[512];
    size_t n = std::strftime(buf, sizeof buf, lpszFormat, &tm);
    return CString(buf, static_cast<int>(n));
}

bool COleDateTime::ParseDateTime(LPCSTR lpszDate, DWORD dwFlags, LCID) {
    DATE dt;
    if (lpszDate && MarvaneTextToDateA(lpszDate, dwFlags, &dt)) {
        m_dt = dt;
        m_status = valid;
        return true;
    }
    m_dt = 0;
    m_status = invalid;
    return false;
}

bool COleDateTime::operator==(const COleDateTime& o) const {
    return m_status == o.m_status && (m_status != valid || m_dt == o.m_dt);
}

bool COleDateTime::operator<(const COleDateTime& o) const {
    return Linear(m_dt) < Linear(o.m_dt);
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
    COleDateTime r;
    if (m_status != valid || span.m_status != COleDateTimeSpan::valid) {
        r.m_status = m_status == null || span.m_status == COleDateTimeSpan::null ? null : invalid;
        return r;
    }
    r.m_dt = FromLinear(Linear(m_dt) + span.m_span);
    return r;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
    COleDateTimeSpan negated(-span.m_span);
    negated.m_status = span.m_status;
    return *this + negated;
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& date) const {
    COleDateTimeSpan s(Linear(m_dt) - Linear(date.m_dt));
    if (m_status != valid || date.m_status != valid)
        s.m_status = COleDateTimeSpan::invalid;
    return s;
}
