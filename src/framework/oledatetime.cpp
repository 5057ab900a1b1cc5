// COleDateTime: conversions between day counts and calendar components.
#include "framework/COleDateTime.h"

#include "win32/time.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double kMinDate = -657434.0;        // 1 January 100
constexpr double kMaxDate = 2958465.99999999; // 31 December 9999, end of the day

// Days from 1 January 1970 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30); // OLE day 0, in days from 1970

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

struct Parts {
    int year, month, day, hour, minute, second;
    int64_t civilDay; // days from 1970
};

bool Split(const COleDateTime& d, Parts& p) {
    if (d.m_status != COleDateTime::valid || !(d.m_dt >= kMinDate && d.m_dt <= kMaxDate))
        return false;
    double whole = std::trunc(d.m_dt);
    int64_t days = static_cast<int64_t>(whole);
    int64_t seconds = std::llround(std::fabs(d.m_dt - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1; // the fraction always counts forward from midnight
    }
    p.civilDay = days + kEpochOffset;
    CivilFromDays(p.civilDay, p.year, p.month, p.day);
    p.hour = static_cast<int>(seconds / 3600);
    p.minute = static_cast<int>(seconds / 60 % 60);
    p.second = static_cast<int>(seconds % 60);
    return true;
}

} // namespace

COleDateTime::COleDateTime(DATE dtSrc) : m_dt(dtSrc) {
    m_status = dtSrc >= kMinDate && dtSrc <= kMaxDate ? valid : invalid;
}

COleDateTime::COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
}

COleDateTime::COleDateTime(const SYSTEMTIME& t) {
    SetDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

COleDateTime COleDateTime::GetCurrentTime() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return COleDateTime(t);
}

int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    if (nYear < 100 || nYear > 9999 || nMonth < 1 || nMonth > 12 || nDay < 1 ||
        nDay > DaysInMonth(nYear, nMonth) || nHour < 0 || nHour > 23 || nMin < 0 || nMin > 59 ||
        nSec < 0 || nSec > 59) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    const double days = static_cast<double>(DaysFromCivil(nYear, nMonth, nDay) - kEpochOffset);
    const double time = (nHour * 3600 + nMin * 60 + nSec) / 86400.0;
    m_dt = days >= 0 ? days + time : days - time;
    m_status = valid;
    return 0;
}

int COleDateTime::GetYear() const {
    Parts p;
    return Split(*this, p) ? p.year : -1;
}
int COleDateTime::GetMonth() const {
    Parts p;
    return Split(*this, p) ? p.month : -1;
}
int COleDateTime::GetDay() const {
    Parts p;
    return Split(*this, p) ? p.day : -1;
}
int COleDateTime::GetHour() const {
    Parts p;
    return Split(*this, p) ? p.hour : -1;
}
int COleDateTime::GetMinute() const {
    Parts p;
    return Split(*this, p) ? p.minute : -1;
}
int COleDateTime::GetSecond() const {
    Parts p;
    return Split(*this, p) ? p.second : -1;
}
int COleDateTime::GetDayOfWeek() const {
    Parts p;
    if (!Split(*this, p))
        return -1;
    // 1 January 1970 was a Thursday (5 counting Sunday as 1).
    return static_cast<int>(((p.civilDay + 4) % 7 + 7) % 7) + 1;
}
int COleDateTime::GetDayOfYear() const {
    Parts p;
    if (!Split(*this, p))
        return -1;
    return static_cast<int>(p.civilDay - DaysFromCivil(p.year, 1, 1)) + 1;
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& t) const {
    Parts p;
    if (!Split(*this, p))
        return false;
    t.wYear = static_cast<WORD>(p.year);
    t.wMonth = static_cast<WORD>(p.month);
    t.wDayOfWeek = static_cast<WORD>(GetDayOfWeek() - 1);
    t.wDay = static_cast<WORD>(p.day);
    t.wHour = static_cast<WORD>(p.hour);
    t.wMinute = static_cast<WORD>(p.minute);
    t.wSecond = static_cast<WORD>(p.second);
    t.wMilliseconds = 0;
    return true;
}

bool COleDateTime::operator<(const COleDateTime& d) const {
    // Dates before day 0 carry their time of day forward: compare the moments they name.
    auto moment = [](double v) {
        const double whole = std::trunc(v);
        return whole + std::fabs(v - whole);
    };
    return moment(m_dt) < moment(d.m_dt);
}
