// Tick counts (real or the test clock), wall-clock time and file-time arithmetic.
#include "win32/time.h"
#include "win32/errors.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace {

std::atomic<bool> g_testClock{false};
std::atomic<uint64_t> g_testMs{0};

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;
constexpr uint64_t kTicksPerMs = 10000;
constexpr uint64_t kTicksPerDay = 864000000000ull;
// The largest file time Windows converts: 30827-12-31 23:59:59.999.
constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;

uint64_t RealMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

uint64_t NowMs() {
    return g_testClock.load() ? g_testMs.load() : RealMs();
}

uint64_t ToU64(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

void FromU64(uint64_t v, FILETIME& ft) {
    ft.dwLowDateTime = static_cast<DWORD>(v);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
}

// Days since 1601-01-01 for a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + 134774; // 1970 -> 1601 base
}

void CivilFromDays(int64_t days1601, int64_t& y, unsigned& m, unsigned& d) {
    int64_t z = days1601 - 134774 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool Leap(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(unsigned y, unsigned m) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && Leap(y) ? 29 : kDays[m - 1];
}

void SplitTicks(uint64_t ticks, SYSTEMTIME& st) {
    int64_t days = static_cast<int64_t>(ticks / kTicksPerDay);
    uint64_t rest = ticks % kTicksPerDay;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
    uint64_t ms = rest / kTicksPerMs;
    st.wMilliseconds = static_cast<WORD>(ms % 1000);
    st.wSecond = static_cast<WORD>(ms / 1000 % 60);
    st.wMinute = static_cast<WORD>(ms / 60000 % 60);
    st.wHour = static_cast<WORD>(ms / 3600000);
}

uint64_t RealFileTimeNow() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return kUnixEpochTicks + static_cast<uint64_t>(ts.tv_sec) * 10000000ull +
           static_cast<uint64_t>(ts.tv_nsec) / 100;
}

// The current offset of local time from UTC, in 100-ns units.
int64_t LocalBiasTicks() {
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    return static_cast<int64_t>(local.tm_gmtoff) * 10000000ll;
}

void RealSleep(DWORD ms) {
    if (ms == INFINITE) {
        for (;;)
            pause();
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

} // namespace

extern "C" {

DWORD WINAPI GetTickCount(void) {
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(NowMs());
}

ULONGLONG WINAPI GetTickCount64(void) {
    SetLastError(ERROR_SUCCESS);
    return NowMs();
}

void WINAPI Sleep(DWORD dwMilliseconds) {
    SetLastError(ERROR_SUCCESS);
    if (g_testClock.load() && dwMilliseconds != INFINITE) {
        g_testMs.fetch_add(dwMilliseconds);
        return;
    }
    RealSleep(dwMilliseconds);
}

DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL) {
    Sleep(dwMilliseconds);
    return 0;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (lpPerformanceCount == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (g_testClock.load()) {
        lpPerformanceCount->QuadPart = static_cast<LONGLONG>(g_testMs.load() * 1000000ull);
    } else {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        lpPerformanceCount->QuadPart =
            static_cast<LONGLONG>(ts.tv_sec) * 1000000000ll + static_cast<LONGLONG>(ts.tv_nsec);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (lpFrequency == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpFrequency->QuadPart = 1000000000ll; // nanoseconds
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    SetLastError(ERROR_SUCCESS);
    if (lpSystemTimeAsFileTime != nullptr)
        FromU64(RealFileTimeNow(), *lpSystemTimeAsFileTime);
}

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    SetLastError(ERROR_SUCCESS);
    if (lpSystemTime != nullptr)
        SplitTicks(RealFileTimeNow(), *lpSystemTime);
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    SetLastError(ERROR_SUCCESS);
    if (lpSystemTime != nullptr)
        SplitTicks(
            static_cast<uint64_t>(static_cast<int64_t>(RealFileTimeNow()) + LocalBiasTicks()),
            *lpSystemTime);
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    if (lpFileTime == nullptr || lpSystemTime == nullptr || ToU64(*lpFileTime) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SplitTicks(ToU64(*lpFileTime), *lpSystemTime);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME lpFileTime) {
    if (st == nullptr || lpFileTime == nullptr || st->wYear < 1601 || st->wYear > 30827 ||
        st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
        st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint64_t days = static_cast<uint64_t>(DaysFromCivil(st->wYear, st->wMonth, st->wDay));
    uint64_t ms =
        ((st->wHour * 60ull + st->wMinute) * 60ull + st->wSecond) * 1000ull + st->wMilliseconds;
    FromU64(days * kTicksPerDay + ms * kTicksPerMs, *lpFileTime);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

static BOOL ShiftFileTime(const FILETIME* in, LPFILETIME out, int64_t delta) {
    if (in == nullptr || out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t v = static_cast<int64_t>(ToU64(*in) & kMaxFileTime) + delta;
    if (v < 0 || ToU64(*in) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FromU64(static_cast<uint64_t>(v), *out);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
    return ShiftFileTime(lpFileTime, lpLocalFileTime, LocalBiasTicks());
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
    return ShiftFileTime(lpLocalFileTime, lpFileTime, -LocalBiasTicks());
}

LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
    SetLastError(ERROR_SUCCESS);
    uint64_t x = ToU64(*a), y = ToU64(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void WINAPI MarvaneTestClockEnable(BOOL bEnable) {
    SetLastError(ERROR_SUCCESS);
    if (bEnable && !g_testClock.load()) {
        if (g_testMs.load() == 0)
            g_testMs.store(RealMs());
        g_testClock.store(true);
    } else if (!bEnable) {
        g_testClock.store(false);
        g_testMs.store(0);
    }
}

BOOL WINAPI MarvaneTestClockEnabled(void) {
    SetLastError(ERROR_SUCCESS);
    return g_testClock.load() ? TRUE : FALSE;
}

void WINAPI MarvaneTestClockAdvance(DWORD dwMilliseconds) {
    SetLastError(ERROR_SUCCESS);
    g_testMs.fetch_add(dwMilliseconds);
}

void WINAPI MarvaneTestClockSet(ULONGLONG ullMilliseconds) {
    SetLastError(ERROR_SUCCESS);
    g_testMs.store(ullMilliseconds);
}

} // extern "C"
