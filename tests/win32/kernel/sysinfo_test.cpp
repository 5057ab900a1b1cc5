#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;

TEST(SystemInfo, MachineFilesAndCodePages) {
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(si.dwPageSize, (DWORD)sysconf(_SC_PAGESIZE));
    EXPECT_EQ(si.dwAllocationGranularity, 65536u);
    EXPECT_GE(si.dwNumberOfProcessors, 1u);
    EXPECT_TRUE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
    EXPECT_FALSE(IsProcessorFeaturePresent(9999));

    TempDir dir;
    std::string path = dir.Write("f.txt", "x");
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(GetFileType(f), (DWORD)FILE_TYPE_DISK);
    CloseHandle(f);
    HANDLE r, w;
    ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
    EXPECT_EQ(GetFileType(r), (DWORD)FILE_TYPE_PIPE);
    CloseHandle(r);
    CloseHandle(w);
    EXPECT_EQ(GetFileType(nullptr), (DWORD)FILE_TYPE_UNKNOWN);

    char name[MAX_PATH];
    UINT n = GetTempFileNameA(dir.path().c_str(), "pictures", 0, name);
    ASSERT_NE(n, 0u);
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(std::filesystem::path(name).filename().string().substr(0, 3), "pic");
    EXPECT_NE(GetTempFileNameA(dir.path().c_str(), "pictures", 0, name), n); // another one
    EXPECT_EQ(GetTempFileNameA("C:\\data", "ab", 0x2F, name), 0x2Fu);
    EXPECT_STREQ(name, "C:\\data\\ab2F.TMP");
    EXPECT_EQ(GetTempFileNameA((dir / "missing").c_str(), "x", 0, name), 0u);

    CPINFO cp{};
    EXPECT_TRUE(GetCPInfo(CP_ACP, &cp));
    EXPECT_EQ(cp.MaxCharSize, 4u);
    EXPECT_TRUE(IsValidCodePage(65001));
    EXPECT_FALSE(IsValidCodePage(932));
    EXPECT_FALSE(GetCPInfo(932, &cp));
}

TEST(SystemInfo, ThisProcess) {
    FILETIME created, exited, kernel, user;
    ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user));
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    EXPECT_LE(CompareFileTime(&created, &now), 0);
    ULARGE_INTEGER c{}, t{};
    c.LowPart = created.dwLowDateTime;
    c.HighPart = created.dwHighDateTime;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    EXPECT_LT(t.QuadPart - c.QuadPart, 3600ull * 10000000ull); // started within the hour
    char exe[4096];
    DWORD size = sizeof exe;
    ASSERT_TRUE(QueryFullProcessImageNameA(GetCurrentProcess(), 0, exe, &size));
    EXPECT_EQ(std::filesystem::canonical("/proc/self/exe").string(), exe);
    int rc = marvane_test::RunInChild([] {
        if (!SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS))
            return 1;
        return GetPriorityClass(GetCurrentProcess()) == BELOW_NORMAL_PRIORITY_CLASS ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
    rc = marvane_test::RunUnprivileged([] {
        return !SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS) &&
                       GetLastError() == ERROR_ACCESS_DENIED
                   ? 0
                   : 1;
    });
    EXPECT_EQ(rc, 0);

    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snap, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 pe{};
    pe.dwSize = sizeof pe;
    bool found = false;
    for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe))
        if (pe.th32ProcessID == (DWORD)getpid()) {
            found = true;
            EXPECT_EQ(pe.th32ParentProcessID, (DWORD)getppid());
            EXPECT_STREQ(pe.szExeFile, "test_win32_kernel");
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
    CloseHandle(snap);
}

TEST(Atoms, CountedCaseInsensitiveAndIntegers) {
    WORD a = GlobalAddAtomA("MarvaneViewer.Refresh");
    ASSERT_GE(a, 0xC000);
    EXPECT_EQ(GlobalAddAtomA("marvaneviewer.refresh"), a);
    EXPECT_EQ(GlobalFindAtomA("MARVANEVIEWER.REFRESH"), a);
    char name[64];
    EXPECT_EQ(GlobalGetAtomNameA(a, name, sizeof name), 21u);
    EXPECT_STREQ(name, "MarvaneViewer.Refresh");
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtomA("MarvaneViewer.Refresh"), a); // still counted once
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtomA("MarvaneViewer.Refresh"), 0);
    EXPECT_EQ(GlobalAddAtomA("#123"), 123);
    EXPECT_EQ(GlobalGetAtomNameA(123, name, sizeof name), 4u);
    EXPECT_STREQ(name, "#123");
    EXPECT_EQ(GlobalAddAtomA(""), 0);
}

TEST(TimeZones, RulesOfAZoneAndConversions) {
    ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    TIME_ZONE_INFORMATION z{};
    DWORD id = GetTimeZoneInformation(&z);
    EXPECT_TRUE(id == TIME_ZONE_ID_STANDARD || id == TIME_ZONE_ID_DAYLIGHT);
    EXPECT_EQ(z.Bias, -60);
    EXPECT_EQ(z.DaylightBias, -60);
    EXPECT_EQ(z.DaylightDate.wMonth, 3);
    EXPECT_EQ(z.DaylightDate.wDay, 5);
    EXPECT_EQ(z.DaylightDate.wDayOfWeek, 0);
    EXPECT_EQ(z.DaylightDate.wHour, 2);
    EXPECT_EQ(z.StandardDate.wMonth, 10);
    EXPECT_EQ(z.StandardDate.wHour, 3);
    EXPECT_EQ(z.StandardName[0], L'C');
    struct Case {
        WORD month, day, hour, minute;
        WORD wantHour;
    } cases[] = {
        {1, 15, 12, 0, 13}, {7, 1, 12, 0, 14},
        {3, 29, 0, 59, 1},  {3, 29, 1, 0, 3},  // the change on the last Sunday of March
        {10, 25, 0, 59, 2}, {10, 25, 1, 0, 2}, // and back on the last Sunday of October
    };
    for (const auto& c : cases) {
        SYSTEMTIME utc{};
        utc.wYear = 2026;
        utc.wMonth = c.month;
        utc.wDay = c.day;
        utc.wHour = c.hour;
        utc.wMinute = c.minute;
        SYSTEMTIME byRule{}, byLibrary{}, back{};
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&z, &utc, &byRule));
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &byLibrary));
        EXPECT_EQ(byRule.wHour, c.wantHour) << c.month << "/" << c.day << " " << c.hour;
        EXPECT_EQ(byLibrary.wHour, c.wantHour);
        EXPECT_EQ(byRule.wMinute, c.minute);
        ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(&z, &byRule, &back));
        if (!(c.month == 10 && c.hour == 0)) { // the repeated hour reads as standard time
            EXPECT_EQ(back.wHour, c.hour);
        }
    }
    SYSTEMTIME bad{};
    SYSTEMTIME out{};
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&z, &bad, &out));
    ScopedEnv utc("TZ", "UTC0");
    tzset();
    EXPECT_EQ(GetTimeZoneInformation(&z), (DWORD)TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(z.Bias, 0);
}

TEST(Keyboard, CharactersAndKeys) {
    EXPECT_TRUE(IsCharAlphaNumericA('7'));
    EXPECT_TRUE(IsCharAlphaA('q'));
    EXPECT_FALSE(IsCharAlphaA('-'));
    EXPECT_FALSE(IsCharAlphaA('\xc3')); // the lead byte of a longer character
    EXPECT_TRUE(IsCharUpperA('Q'));
    EXPECT_TRUE(IsCharLowerA('q'));
    EXPECT_TRUE(IsCharAlphaW(L'\u00e9'));
    EXPECT_EQ(MapVirtualKeyA('A', MAPVK_VK_TO_VSC), 0x1Eu);
    EXPECT_EQ(MapVirtualKeyA(0x1E, MAPVK_VSC_TO_VK), (UINT)'A');
    EXPECT_EQ(MapVirtualKeyA(VK_RETURN, MAPVK_VK_TO_VSC), 0x1Cu);
    EXPECT_EQ(MapVirtualKeyA(0xBC, MAPVK_VK_TO_CHAR), (UINT)',');
    EXPECT_EQ(MapVirtualKeyA(0x36, MAPVK_VSC_TO_VK_EX), 0xA1u);
    EXPECT_EQ(MapVirtualKeyA(0xFF, MAPVK_VK_TO_VSC), 0u);
    EXPECT_EQ(LOWORD((ULONG_PTR)GetKeyboardLayout(0)), GetUserDefaultLangID());
    UINT old = GetCaretBlinkTime();
    EXPECT_TRUE(SetCaretBlinkTime(250));
    EXPECT_EQ(GetCaretBlinkTime(), 250u);
    SetCaretBlinkTime(old);
}
