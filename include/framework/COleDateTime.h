#pragma once
// Dates as OLE Automation dates: a double counting days from 30 December 1899 (its fraction the
// time of day; for dates before that day the fraction still counts forward from midnight), plus
// a status. Valid dates run from 1 January 100 to 31 December 9999.
#include "win32/types.h"

typedef double DATE;

class MARVANE_API COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default; // 30 December 1899, midnight, valid
    COleDateTime(DATE dtSrc);
    // Invalid when a component is out of range.
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    COleDateTime(const SYSTEMTIME& systimeSrc);

    // The local time, to the second.
    static COleDateTime GetCurrentTime();

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    // 0 when done; 1 (and the status invalid) for components out of range.
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    int SetDate(int nYear, int nMonth, int nDay) {
        return SetDateTime(nYear, nMonth, nDay, 0, 0, 0);
    }

    // Components, rounded to the second; -1 unless the date is valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday
    int GetDayOfYear() const; // 1 = 1 January
    // false unless the date is valid.
    bool GetAsSystemTime(SYSTEMTIME& sysTime) const;

    operator DATE() const { return m_dt; }
    bool operator==(const COleDateTime& d) const {
        return m_status == d.m_status && m_dt == d.m_dt;
    }
    bool operator!=(const COleDateTime& d) const { return !(*this == d); }
    bool operator<(const COleDateTime& d) const;
    bool operator>(const COleDateTime& d) const { return d < *this; }
    bool operator<=(const COleDateTime& d) const { return !(d < *this); }
    bool operator>=(const COleDateTime& d) const { return !(*this < d); }

    DATE m_dt = 0;
    DateTimeStatus m_status = valid;
};
