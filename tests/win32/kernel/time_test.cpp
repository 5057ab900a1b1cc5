#include "win32/windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace {

struct TestClock {
    TestClock() { MarvaneTestClockEnable(TRUE); }
    ~TestClock() { MarvaneTestClockEnable(FALSE); }
};

FILETIME FromSystem(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms) {
    SYSTEMTIME st = {y, mo, 0, d, h, mi, s, ms};
    FILETIME ft = {};
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    return ft;
}

ULONGLONG Ticks(const FILETIME& ft) {
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

} // namespace

TEST(TestClock, SleepAdvancesInsteadOfWaiting) {
    TestClock clock;
    MarvaneTestClockSet(1000);
    EXPECT_EQ(GetTickCount64(), 1000u);
    auto start = std::chrono::steady_clock::now();
    Sleep(60000);
    EXPECT_EQ(SleepEx(500, FALSE), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(GetTickCount64(), 61500u);
    MarvaneTestClockAdvance(500);
    EXPECT_EQ(GetTickCount(), 62000u);
    LARGE_INTEGER freq, count;
    ASSERT_TRUE(QueryPerformanceFrequency(&freq));
    ASSERT_TRUE(QueryPerformanceCounter(&count));
    EXPECT_EQ(count.QuadPart / (freq.QuadPart / 1000), 62000);
}

TEST(TestClock, TickCountWrapsAt32Bits) {
    TestClock clock;
    MarvaneTestClockSet(0xFFFFFFFFull - 10);
    DWORD before = GetTickCount();
    MarvaneTestClockAdvance(20);
    EXPECT_EQ(GetTickCount(), 9u);
    EXPECT_EQ(GetTickCount() - before, 20u); // unsigned differences survive the wrap
    EXPECT_EQ(GetTickCount64(), 0x100000009ull);
}

TEST(TestClock, DisabledClockIsRealAndMonotonic) {
    EXPECT_FALSE(MarvaneTestClockEnabled());
    ULONGLONG a = GetTickCount64();
    Sleep(20);
    ULONGLONG b = GetTickCount64();
    EXPECT_GE(b - a, 19u);
    EXPECT_LT(b - a, 5000u);
}

TEST(FileTime, KnownDatesConvertBothWays) {
    struct Case {
        SYSTEMTIME st;
        ULONGLONG ticks;
    } cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},                     // Monday
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull}, // Thursday
        {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
        {{2024, 12, 2, 31, 23, 59, 59, 999}, 133801631999990000ull},
    };
    for (const Case& c : cases) {
        FILETIME ft = FromSystem(c.st.wYear, c.st.wMonth, c.st.wDay, c.st.wHour, c.st.wMinute,
                                 c.st.wSecond, c.st.wMilliseconds);
        EXPECT_EQ(Ticks(ft), c.ticks) << c.st.wYear;
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wDayOfWeek, c.st.wDayOfWeek);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    }
}

TEST(FileTime, InvalidFieldsAreRefused) {
    SYSTEMTIME bad[] = {
        {2023, 2, 0, 29, 0, 0, 0, 0}, {1600, 12, 0, 31, 0, 0, 0, 0},  {2024, 13, 0, 1, 0, 0, 0, 0},
        {2024, 1, 0, 1, 24, 0, 0, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000}, {2024, 4, 0, 31, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& st : bad) {
        FILETIME ft;
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    FILETIME huge = {0, 0x80000000u};
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
}

TEST(FileTime, NowLocalAndCompare) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULONGLONG unixTicks =
        116444736000000000ull + static_cast<ULONGLONG>(time(nullptr)) * 10000000ull;
    EXPECT_LT(Ticks(now) > unixTicks ? Ticks(now) - unixTicks : unixTicks - Ticks(now),
              30000000ull);
    SYSTEMTIME sys, local;
    GetSystemTime(&sys);
    GetLocalTime(&local);
    EXPECT_GE(sys.wYear, 2024);
    FILETIME localFt, back;
    ASSERT_TRUE(FileTimeToLocalFileTime(&now, &localFt));
    ASSERT_TRUE(LocalFileTimeToFileTime(&localFt, &back));
    EXPECT_EQ(Ticks(back), Ticks(now));
    time_t t = time(nullptr);
    tm lt;
    localtime_r(&t, &lt);
    EXPECT_EQ(static_cast<long long>(Ticks(localFt) - Ticks(now)), lt.tm_gmtoff * 10000000ll);

    FILETIME a = {5, 1}, b = {6, 1}, c = {0, 2};
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &a), 0);
    EXPECT_EQ(CompareFileTime(&b, &c), -1); // high part dominates
}
