/*
 * Holds a point in time or a length of time as one signed 64-bit count of seconds, so arithmetic
 * and comparison are plain integer operations. The two types meet in the operators: a time plus or
 * minus a span is a time, and the difference of two times is a span. A span is split into days,
 * hours, minutes and seconds by integer division, while a time goes through calendar structures.
 * The inline arithmetic does not check for overflow.
 */
#pragma once
// Absolute times in seconds since 1970 (UTC) and spans between them.
#include "framework/CString.h"
#include "win32/types.h"

#include <ctime>

class MARVANE_API CTimeSpan {
public:
    CTimeSpan() = default;
    CTimeSpan(int64_t time) : m_timeSpan(time) {}
    // The days are widened to 64 bits first, so the whole sum is done in 64 bits. The parts need
    // not stay in their usual ranges: 1 day, 2 hours, 3 minutes and 4 seconds give 93784, and 90
    // minutes alone give 5400.
    CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
        : m_timeSpan(((static_cast<int64_t>(lDays) * 24 + nHours) * 60 + nMins) * 60 + nSecs) {}

    int64_t GetDays() const { return m_timeSpan / (24 * 3600); }
    int64_t GetTotalHours() const { return m_timeSpan / 3600; }
    // The hours left after the whole days: 93784 seconds are 26 total hours and 1 day, so 26 - 24
    // = 2. Division truncates towards zero, so a negative span has negative parts: -93784 gives -1
    // day and -2 hours.
    LONG GetHours() const { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
    int64_t GetTotalMinutes() const { return m_timeSpan / 60; }
    LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
    int64_t GetTotalSeconds() const { return m_timeSpan; }
    LONG GetSeconds() const { return static_cast<LONG>(m_timeSpan - GetTotalMinutes() * 60); }
    int64_t GetTimeSpan() const { return m_timeSpan; }

    CTimeSpan operator+(CTimeSpan s) const { return CTimeSpan(m_timeSpan + s.m_timeSpan); }
    CTimeSpan operator-(CTimeSpan s) const { return CTimeSpan(m_timeSpan - s.m_timeSpan); }
    CTimeSpan& operator+=(CTimeSpan s) {
        m_timeSpan += s.m_timeSpan;
        return *this;
    }
    CTimeSpan& operator-=(CTimeSpan s) {
        m_timeSpan -= s.m_timeSpan;
        return *this;
    }
    bool operator==(CTimeSpan s) const { return m_timeSpan == s.m_timeSpan; }
    bool operator!=(CTimeSpan s) const { return m_timeSpan != s.m_timeSpan; }
    bool operator<(CTimeSpan s) const { return m_timeSpan < s.m_timeSpan; }
    bool operator>(CTimeSpan s) const { return m_timeSpan > s.m_timeSpan; }
    bool operator<=(CTimeSpan s) const { return m_timeSpan <= s.m_timeSpan; }
    bool operator>=(CTimeSpan s) const { return m_timeSpan >= s.m_timeSpan; }

    // %D days, %H hours, %M minutes, %S seconds, %% percent.
    CString Format(const char* pszFormat) const;

private:
    int64_t m_timeSpan = 0;
};

class MARVANE_API CTime {
public:
    CTime() = default;
    CTime(int64_t time) : m_time(time) {}
    // Local time fields; nDST -1 lets the C library decide daylight saving.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
    CTime(const SYSTEMTIME& st, int nDST = -1);
    CTime(const FILETIME& ft, int nDST = -1);

    static CTime GetCurrentTime();
    static bool IsValidFILETIME(const FILETIME& ft);

    int64_t GetTime() const { return m_time; }
    struct tm* GetLocalTm(struct tm* ptm) const;
    struct tm* GetGmtTm(struct tm* ptm) const;
    bool GetAsSystemTime(SYSTEMTIME& st) const;

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday

    // strftime formats in local time (Format) or UTC (FormatGmt).
    CString Format(const char* pszFormat) const;
    CString FormatGmt(const char* pszFormat) const;

    CTime operator+(CTimeSpan s) const { return CTime(m_time + s.GetTimeSpan()); }
    CTime operator-(CTimeSpan s) const { return CTime(m_time - s.GetTimeSpan()); }
    // Negative when t is the later time. A plain integer converts to either operand type, so "now
    // - 60" is ambiguous and has to be written "now - CTimeSpan(60)".
    CTimeSpan operator-(CTime t) const { return CTimeSpan(m_time - t.m_time); }
    CTime& operator+=(CTimeSpan s) {
        m_time += s.GetTimeSpan();
        return *this;
    }
    CTime& operator-=(CTimeSpan s) {
        m_time -= s.GetTimeSpan();
        return *this;
    }
    bool operator==(CTime t) const { return m_time == t.m_time; }
    bool operator!=(CTime t) const { return m_time != t.m_time; }
    bool operator<(CTime t) const { return m_time < t.m_time; }
    bool operator>(CTime t) const { return m_time > t.m_time; }
    bool operator<=(CTime t) const { return m_time <= t.m_time; }
    bool operator>=(CTime t) const { return m_time >= t.m_time; }

private:
    int64_t m_time = 0;
};
