// System and process information, file types, temporary names, code pages, atoms, process
// snapshots, time zones, character classes and keyboard queries.
#include "win32/sysinfo.h"
#include "win32/errors.h"
#include "win32/kernel/file_common.h"
#include "win32/kernel/handles.h"
#include "win32/kernel/serial_port.h"
#include "win32/kernel/pipe_object.h"
#include "win32/locale.h"
#include "win32/text.h"
#include "win32/time.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <locale.h>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace marvane;

namespace {

constexpr int64_t kEpochDiff = 116444736000000000LL; // 1601 to 1970 in 100 ns

FILETIME ToFileTime(int64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks),
                    static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
}

pid_t PidOf(HANDLE h) {
    if (h == GetCurrentProcess())
        return getpid();
    DWORD pid = GetProcessId(h);
    return pid ? static_cast<pid_t>(pid) : -1;
}

// Fields of /proc/<pid>/stat after the command name (field 3 is index 0).
bool StatFields(pid_t pid, std::vector<std::string>& fields, std::string* name = nullptr) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return false;
    if (name)
        *name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string f;
    while (rest >> f)
        fields.push_back(f);
    return fields.size() > 20;
}

// ------------------------------------------------------------------------------ atoms
struct AtomTable {
    std::mutex lock;
    std::map<WORD, std::pair<std::string, int>> byAtom;
    WORD next = 0xC000;
};
AtomTable& Atoms() {
    static auto* t = new AtomTable;
    return *t;
}

bool IntegerAtom(LPCSTR s, WORD& out) {
    if (IS_INTRESOURCE(s)) {
        out = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(s));
        return true;
    }
    if (s[0] != '#')
        return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(s + 1, &end, 10);
    if (*end || v == 0 || v >= 0xC000)
        return false;
    out = static_cast<WORD>(v);
    return true;
}

// ------------------------------------------------------------------------------ snapshots
class Snapshot final : public kernel::KernelObject {
public:
    std::vector<PROCESSENTRY32> entries;
    size_t next = 0;
};

bool FillEntry(const Snapshot& s, LPPROCESSENTRY32 out, size_t index) {
    if (!out || out->dwSize < sizeof(PROCESSENTRY32)) {
        SetLastError(ERROR_BAD_LENGTH);
        return false;
    }
    if (index >= s.entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return false;
    }
    *out = s.entries[index];
    return true;
}

// ------------------------------------------------------------------------------ time zones
int DaysIn(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d[m - 1] + (m == 2 && leap);
}

int Weekday(int y, int m, int d) { // 0 Sunday
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

int64_t ToSeconds(const SYSTEMTIME& t) {
    struct tm tm {};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    return static_cast<int64_t>(timegm(&tm));
}

SYSTEMTIME FromSeconds(int64_t s, WORD ms) {
    time_t tt = static_cast<time_t>(s);
    struct tm tm {};
    gmtime_r(&tt, &tm);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(tm.tm_year + 1900);
    t.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    t.wDay = static_cast<WORD>(tm.tm_mday);
    t.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    t.wHour = static_cast<WORD>(tm.tm_hour);
    t.wMinute = static_cast<WORD>(tm.tm_min);
    t.wSecond = static_cast<WORD>(tm.tm_sec);
    t.wMilliseconds = ms;
    return t;
}

bool ValidTime(const SYSTEMTIME* t) {
    return t && t->wYear >= 1601 && t->wYear <= 30827 && t->wMonth >= 1 && t->wMonth <= 12 &&
           t->wDay >= 1 && t->wDay <= DaysIn(t->wYear, t->wMonth) && t->wHour < 24 &&
           t->wMinute < 60 && t->wSecond < 60 && t->wMilliseconds < 1000;
}

// The local wall-clock second (as seconds since 1970 of that wall time) of a yearly change.
int64_t ChangeOf(const SYSTEMTIME& rule, int year) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(rule.wYear ? rule.wYear : year);
    t.wMonth = rule.wMonth;
    if (rule.wYear) {
        t.wDay = rule.wDay;
    } else {
        int first = Weekday(year, rule.wMonth, 1);
        int day = 1 + (rule.wDayOfWeek - first + 7) % 7 + 7 * (rule.wDay - 1);
        while (day > DaysIn(year, rule.wMonth))
            day -= 7; // week 5 is the last one
        t.wDay = static_cast<WORD>(day);
    }
    t.wHour = rule.wHour;
    t.wMinute = rule.wMinute;
    t.wSecond = rule.wSecond;
    return ToSeconds(t);
}

// Whether a UTC second falls in daylight time by the zone's rules.
bool InDaylight(const TIME_ZONE_INFORMATION& z, int64_t utc, int year) {
    if (z.StandardDate.wMonth == 0 || z.DaylightDate.wMonth == 0)
        return false;
    int64_t start = ChangeOf(z.DaylightDate, year) + 60LL * (z.Bias + z.StandardBias);
    int64_t end = ChangeOf(z.StandardDate, year) + 60LL * (z.Bias + z.DaylightBias);
    return start < end ? (utc >= start && utc < end) : (utc >= start || utc < end);
}

void CopyName(WCHAR* out, const char* name) {
    std::memset(out, 0, 32 * sizeof(WCHAR));
    for (int i = 0; i < 31 && name && name[i]; ++i)
        out[i] = static_cast<unsigned char>(name[i]);
}

// The rule (month, weekday, week) of a change at local time t.
SYSTEMTIME RuleOf(const struct tm& t) {
    SYSTEMTIME r{};
    r.wMonth = static_cast<WORD>(t.tm_mon + 1);
    r.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    int week = (t.tm_mday - 1) / 7 + 1;
    if (t.tm_mday + 7 > DaysIn(t.tm_year + 1900, t.tm_mon + 1))
        week = 5;
    r.wDay = static_cast<WORD>(week);
    r.wHour = static_cast<WORD>(t.tm_hour);
    r.wMinute = static_cast<WORD>(t.tm_min);
    return r;
}

// ------------------------------------------------------------------------------ keyboard
struct KeyScan {
    BYTE vk, scan;
    char ch;
};
const KeyScan kKeys[] = {
    {0x1B, 0x01, 27},  {'1', 0x02, '1'},  {'2', 0x03, '2'},   {'3', 0x04, '3'},  {'4', 0x05, '4'},
    {'5', 0x06, '5'},  {'6', 0x07, '6'},  {'7', 0x08, '7'},   {'8', 0x09, '8'},  {'9', 0x0A, '9'},
    {'0', 0x0B, '0'},  {0xBD, 0x0C, '-'}, {0xBB, 0x0D, '='},  {0x08, 0x0E, 8},   {0x09, 0x0F, 9},
    {'Q', 0x10, 'Q'},  {'W', 0x11, 'W'},  {'E', 0x12, 'E'},   {'R', 0x13, 'R'},  {'T', 0x14, 'T'},
    {'Y', 0x15, 'Y'},  {'U', 0x16, 'U'},  {'I', 0x17, 'I'},   {'O', 0x18, 'O'},  {'P', 0x19, 'P'},
    {0xDB, 0x1A, '['}, {0xDD, 0x1B, ']'}, {0x0D, 0x1C, 13},   {0x11, 0x1D, 0},   {'A', 0x1E, 'A'},
    {'S', 0x1F, 'S'},  {'D', 0x20, 'D'},  {'F', 0x21, 'F'},   {'G', 0x22, 'G'},  {'H', 0x23, 'H'},
    {'J', 0x24, 'J'},  {'K', 0x25, 'K'},  {'L', 0x26, 'L'},   {0xBA, 0x27, ';'}, {0xDE, 0x28, '\''},
    {0xC0, 0x29, '`'}, {0x10, 0x2A, 0},   {0xDC, 0x2B, '\\'}, {'Z', 0x2C, 'Z'},  {'X', 0x2D, 'X'},
    {'C', 0x2E, 'C'},  {'V', 0x2F, 'V'},  {'B', 0x30, 'B'},   {'N', 0x31, 'N'},  {'M', 0x32, 'M'},
    {0xBC, 0x33, ','}, {0xBE, 0x34, '.'}, {0xBF, 0x35, '/'},  {0x6A, 0x37, '*'}, {0x12, 0x38, 0},
    {0x20, 0x39, ' '}, {0x14, 0x3A, 0},   {0x70, 0x3B, 0},    {0x71, 0x3C, 0},   {0x72, 0x3D, 0},
    {0x73, 0x3E, 0},   {0x74, 0x3F, 0},   {0x75, 0x40, 0},    {0x76, 0x41, 0},   {0x77, 0x42, 0},
    {0x78, 0x43, 0},   {0x79, 0x44, 0},   {0x90, 0x45, 0},    {0x91, 0x46, 0},   {0x24, 0x47, 0},
    {0x26, 0x48, 0},   {0x21, 0x49, 0},   {0x6D, 0x4A, '-'},  {0x25, 0x4B, 0},   {0x0C, 0x4C, 0},
    {0x27, 0x4D, 0},   {0x6B, 0x4E, '+'}, {0x23, 0x4F, 0},    {0x28, 0x50, 0},   {0x22, 0x51, 0},
    {0x2D, 0x52, 0},   {0x2E, 0x53, 0},   {0x7A, 0x57, 0},    {0x7B, 0x58, 0},
};

std::atomic<UINT> g_caretBlink{530};

// Character classes of every character, whatever the program's own locale.
locale_t Utf8Locale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return loc;
}

} // namespace

extern "C" {

MARVANE_API void WINAPI GetSystemInfo(LPSYSTEM_INFO si) {
    if (!si)
        return;
    std::memset(si, 0, sizeof *si);
    si->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    si->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
    si->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
    si->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>((uintptr_t{1} << 47) - 0x10001);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    si->dwNumberOfProcessors = static_cast<DWORD>(n > 0 ? n : 1);
    si->dwActiveProcessorMask = si->dwNumberOfProcessors >= 64
                                    ? ~DWORD_PTR{0}
                                    : (DWORD_PTR{1} << si->dwNumberOfProcessors) - 1;
    si->dwProcessorType = PROCESSOR_AMD_X8664;
    si->dwAllocationGranularity = 64 * 1024;
    si->wProcessorLevel = 6;
}

MARVANE_API void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO si) {
    GetSystemInfo(si);
}

MARVANE_API BOOL WINAPI IsProcessorFeaturePresent(DWORD f) {
    switch (f) {
    case PF_MMX_INSTRUCTIONS_AVAILABLE:
    case PF_XMMI_INSTRUCTIONS_AVAILABLE:
    case PF_XMMI64_INSTRUCTIONS_AVAILABLE:
    case PF_RDTSC_INSTRUCTION_AVAILABLE:
    case PF_NX_ENABLED:
        return TRUE; // every x86-64 processor
    case PF_SSE3_INSTRUCTIONS_AVAILABLE:
        return __builtin_cpu_supports("sse3");
    case PF_SSSE3_INSTRUCTIONS_AVAILABLE:
        return __builtin_cpu_supports("ssse3");
    case PF_SSE4_1_INSTRUCTIONS_AVAILABLE:
        return __builtin_cpu_supports("sse4.1");
    case PF_SSE4_2_INSTRUCTIONS_AVAILABLE:
        return __builtin_cpu_supports("sse4.2");
    case PF_AVX_INSTRUCTIONS_AVAILABLE:
        return __builtin_cpu_supports("avx");
    case PF_AVX2_INSTRUCTIONS_AVAILABLE:
        return __builtin_cpu_supports("avx2");
    case PF_AVX512F_INSTRUCTIONS_AVAILABLE:
        return __builtin_cpu_supports("avx512f");
    case PF_COMPARE_EXCHANGE128: {
        unsigned a, b, c, d;
        __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1), "c"(0));
        return (c >> 13) & 1;
    }
    default:
        return FALSE;
    }
}

MARVANE_API DWORD WINAPI GetFileType(HANDLE hFile) {
    if (serial::PortOf(hFile)) {
        SetLastError(NO_ERROR);
        return FILE_TYPE_CHAR;
    }
    if (pipes::PipeOf(hFile)) {
        SetLastError(NO_ERROR);
        return FILE_TYPE_PIPE;
    }
    int fd = files::DescriptorOf(hFile);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FILE_TYPE_UNKNOWN;
    }
    SetLastError(NO_ERROR);
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return FILE_TYPE_PIPE;
    if (S_ISCHR(st.st_mode))
        return FILE_TYPE_CHAR;
    return FILE_TYPE_DISK;
}

MARVANE_API UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                                         LPSTR lpTempFileName) {
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string dir = lpPathName;
    char sep = dir.find('\\') != std::string::npos ? '\\' : '/';
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/')
        dir += sep;
    std::string prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : "";
    auto nameOf = [&](UINT n) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
        return dir + prefix + hex + ".TMP";
    };
    UINT unique = uUnique & 0xFFFF;
    if (uUnique) {
        std::string name = nameOf(unique);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return unique;
    }
    DWORD attrs = GetFileAttributesA(lpPathName);
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    UINT start = (GetTickCount() ^ static_cast<UINT>(getpid())) & 0xFFFF;
    for (UINT i = 0; i < 0xFFFF; ++i) {
        UINT n = (start + i) % 0xFFFF + 1;
        std::string name = nameOf(n);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
            return n;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return 0;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

MARVANE_API BOOL WINAPI IsValidCodePage(UINT CodePage) {
    return CodePage == 65001 || CodePage == 20127 || CodePage == 1252 || CodePage == 28591;
}

MARVANE_API BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO info) {
    if (CodePage == CP_ACP || CodePage == CP_OEMCP || CodePage == 1 /* CP_MACCP */)
        CodePage = 65001;
    if (!info || !IsValidCodePage(CodePage)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memset(info, 0, sizeof *info);
    info->MaxCharSize = CodePage == 65001 ? 4 : 1;
    info->DefaultChar[0] = '?';
    return TRUE;
}

MARVANE_API BOOL WINAPI GetProcessTimes(HANDLE hProcess, LPFILETIME lpCreationTime,
                                        LPFILETIME lpExitTime, LPFILETIME lpKernelTime,
                                        LPFILETIME lpUserTime) {
    pid_t pid = PidOf(hProcess);
    std::vector<std::string> f;
    if (pid <= 0 || !StatFields(pid, f)) {
        SetLastError(pid <= 0 ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    long hz = sysconf(_SC_CLK_TCK);
    auto ticks = [&](size_t i) { return std::stoll(f[i]) * 10000000LL / hz; };
    // Boot time from /proc/stat for the start time, which counts from boot.
    int64_t boot = 0;
    std::ifstream st("/proc/stat");
    for (std::string line; std::getline(st, line);)
        if (line.compare(0, 6, "btime ") == 0)
            boot = std::stoll(line.substr(6));
    if (lpCreationTime)
        *lpCreationTime = ToFileTime(boot * 10000000LL + ticks(19) + kEpochDiff);
    if (lpExitTime)
        *lpExitTime = ToFileTime(0);
    if (lpUserTime)
        *lpUserTime = ToFileTime(ticks(11));
    if (lpKernelTime)
        *lpKernelTime = ToFileTime(ticks(12));
    return TRUE;
}

MARVANE_API BOOL WINAPI SetPriorityClass(HANDLE hProcess, DWORD dwPriorityClass) {
    int nice;
    switch (dwPriorityClass) {
    case IDLE_PRIORITY_CLASS:
        nice = 19;
        break;
    case BELOW_NORMAL_PRIORITY_CLASS:
        nice = 10;
        break;
    case NORMAL_PRIORITY_CLASS:
        nice = 0;
        break;
    case ABOVE_NORMAL_PRIORITY_CLASS:
        nice = -5;
        break;
    case HIGH_PRIORITY_CLASS:
        nice = -10;
        break;
    case REALTIME_PRIORITY_CLASS:
        nice = -20;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pid_t pid = PidOf(hProcess);
    if (pid <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice) != 0) {
        SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED
                                                       : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

MARVANE_API DWORD WINAPI GetPriorityClass(HANDLE hProcess) {
    pid_t pid = PidOf(hProcess);
    if (pid <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
    if (nice == -1 && errno) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return nice >= 15   ? IDLE_PRIORITY_CLASS
           : nice >= 5  ? BELOW_NORMAL_PRIORITY_CLASS
           : nice > -5  ? NORMAL_PRIORITY_CLASS
           : nice > -10 ? ABOVE_NORMAL_PRIORITY_CLASS
           : nice > -20 ? HIGH_PRIORITY_CLASS
                        : REALTIME_PRIORITY_CLASS;
}

MARVANE_API BOOL WINAPI QueryFullProcessImageNameA(HANDLE hProcess, DWORD, LPSTR lpExeName,
                                                   PDWORD lpdwSize) {
    pid_t pid = PidOf(hProcess);
    if (pid <= 0 || !lpExeName || !lpdwSize) {
        SetLastError(pid <= 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char buf[4096];
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
    if (n < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (static_cast<DWORD>(n) + 1 > *lpdwSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpExeName, buf, n);
    lpExeName[n] = '\0';
    *lpdwSize = static_cast<DWORD>(n);
    return TRUE;
}

MARVANE_API WORD WINAPI GlobalAddAtomA(LPCSTR lpString) {
    WORD atom;
    if (!lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (IntegerAtom(lpString, atom))
        return atom;
    size_t len = std::strlen(lpString);
    if (len == 0 || len > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& t = Atoms();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto& [a, entry] : t.byAtom)
        if (strcasecmp(entry.first.c_str(), lpString) == 0) {
            ++entry.second;
            return a;
        }
    if (t.byAtom.size() >= 0x3FFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    while (t.byAtom.count(t.next))
        t.next = t.next == 0xFFFF ? 0xC000 : t.next + 1;
    WORD a = t.next;
    t.byAtom[a] = {lpString, 1};
    return a;
}

MARVANE_API WORD WINAPI GlobalFindAtomA(LPCSTR lpString) {
    WORD atom;
    if (!lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (IntegerAtom(lpString, atom))
        return atom;
    auto& t = Atoms();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto& [a, entry] : t.byAtom)
        if (strcasecmp(entry.first.c_str(), lpString) == 0)
            return a;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
}

MARVANE_API WORD WINAPI GlobalDeleteAtom(WORD nAtom) {
    if (nAtom < 0xC000)
        return 0; // integer atoms have nothing to delete
    auto& t = Atoms();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.byAtom.find(nAtom);
    if (it == t.byAtom.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nAtom;
    }
    if (--it->second.second == 0)
        t.byAtom.erase(it);
    return 0;
}

MARVANE_API UINT WINAPI GlobalGetAtomNameA(WORD nAtom, LPSTR lpBuffer, int nSize) {
    if (!lpBuffer || nSize <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name;
    if (nAtom > 0 && nAtom < 0xC000) {
        name = "#" + std::to_string(nAtom);
    } else {
        auto& t = Atoms();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.byAtom.find(nAtom);
        if (it == t.byAtom.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        name = it->second.first;
    }
    size_t n = name.size() < static_cast<size_t>(nSize - 1) ? name.size() : nSize - 1;
    std::memcpy(lpBuffer, name.data(), n);
    lpBuffer[n] = '\0';
    return static_cast<UINT>(n);
}

MARVANE_API HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
    if (!(dwFlags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    auto snap = std::make_shared<Snapshot>();
    DIR* d = opendir("/proc");
    if (!d) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (*end || pid <= 0)
            continue;
        std::vector<std::string> f;
        std::string name;
        if (!StatFields(static_cast<pid_t>(pid), f, &name))
            continue;
        PROCESSENTRY32 pe{};
        pe.dwSize = sizeof pe;
        pe.th32ProcessID = static_cast<DWORD>(pid);
        pe.th32ParentProcessID = static_cast<DWORD>(std::stol(f[1]));
        pe.cntThreads = static_cast<DWORD>(std::stol(f[17]));
        pe.pcPriClassBase = 8;
        char exe[4096];
        ssize_t n =
            readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
        if (n > 0) {
            exe[n] = '\0';
            const char* base = std::strrchr(exe, '/');
            name = base ? base + 1 : exe;
        }
        std::snprintf(pe.szExeFile, sizeof pe.szExeFile, "%s", name.c_str());
        snap->entries.push_back(pe);
    }
    closedir(d);
    return kernel::NewHandle(snap);
}

MARVANE_API BOOL WINAPI Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) {
    auto s = kernel::LookupHandleAs<Snapshot>(hSnapshot);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    s->next = 1;
    return FillEntry(*s, lppe, 0);
}

MARVANE_API BOOL WINAPI Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) {
    auto s = kernel::LookupHandleAs<Snapshot>(hSnapshot);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return FillEntry(*s, lppe, s->next++);
}

MARVANE_API DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tz) {
    if (!tz) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    std::memset(tz, 0, sizeof *tz);
    tzset();
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    int year = local.tm_year + 1900;
    // Offsets and the changes of this year, found hour by hour.
    struct tm jan {};
    jan.tm_year = year - 1900;
    jan.tm_mday = 1;
    jan.tm_isdst = -1;
    time_t t0 = timegm(&jan);
    long stdOffset = 0, dstOffset = 0;
    bool haveStd = false, haveDst = false;
    struct tm prev {};
    time_t prevT = t0;
    localtime_r(&prevT, &prev);
    for (time_t t = t0; t < t0 + 366 * 86400; t += 3600) {
        struct tm cur {};
        localtime_r(&t, &cur);
        if (cur.tm_isdst > 0 && !haveDst) {
            dstOffset = cur.tm_gmtoff;
            haveDst = true;
        }
        if (cur.tm_isdst == 0 && !haveStd) {
            stdOffset = cur.tm_gmtoff;
            haveStd = true;
        }
        if (t != t0 && cur.tm_isdst != prev.tm_isdst) {
            // The change as a rule, in the wall time that was in force just before it.
            time_t before = t - 1;
            struct tm was {};
            localtime_r(&before, &was);
            was.tm_sec += 1;
            time_t wall = timegm(&was);
            struct tm w {};
            gmtime_r(&wall, &w);
            if (cur.tm_isdst > 0)
                tz->DaylightDate = RuleOf(w);
            else
                tz->StandardDate = RuleOf(w);
        }
        prev = cur;
    }
    if (!haveStd)
        stdOffset = local.tm_gmtoff;
    tz->Bias = static_cast<LONG>(-stdOffset / 60);
    tz->StandardBias = 0;
    tz->DaylightBias = haveDst ? static_cast<LONG>(-(dstOffset - stdOffset) / 60) : 0;
    CopyName(tz->StandardName, tzname[0]);
    CopyName(tz->DaylightName, tzname[1]);
    if (!haveDst) {
        tz->DaylightDate = SYSTEMTIME{};
        tz->StandardDate = SYSTEMTIME{};
        return TIME_ZONE_ID_UNKNOWN;
    }
    return local.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

MARVANE_API BOOL WINAPI SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone,
                                                        const SYSTEMTIME* utc, LPSYSTEMTIME local) {
    if (!ValidTime(utc) || !local) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t s = ToSeconds(*utc);
    if (!zone) {
        time_t tt = static_cast<time_t>(s);
        struct tm tm {};
        localtime_r(&tt, &tm);
        *local = FromSeconds(s + tm.tm_gmtoff, utc->wMilliseconds);
        return TRUE;
    }
    bool dst = InDaylight(*zone, s, utc->wYear);
    LONG bias = zone->Bias + (dst ? zone->DaylightBias : zone->StandardBias);
    *local = FromSeconds(s - 60LL * bias, utc->wMilliseconds);
    return TRUE;
}

MARVANE_API BOOL WINAPI TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone,
                                                        const SYSTEMTIME* local, LPSYSTEMTIME utc) {
    if (!ValidTime(local) || !utc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t s = ToSeconds(*local);
    if (!zone) {
        struct tm tm {};
        tm.tm_year = local->wYear - 1900;
        tm.tm_mon = local->wMonth - 1;
        tm.tm_mday = local->wDay;
        tm.tm_hour = local->wHour;
        tm.tm_min = local->wMinute;
        tm.tm_sec = local->wSecond;
        tm.tm_isdst = -1;
        time_t t = mktime(&tm);
        *utc = FromSeconds(static_cast<int64_t>(t), local->wMilliseconds);
        return TRUE;
    }
    // Standard time unless that instant is in daylight time: the repeated hour of the autumn
    // change reads as standard time, the skipped hour of spring as daylight time.
    int64_t asStd = s + 60LL * (zone->Bias + zone->StandardBias);
    int64_t asDst = s + 60LL * (zone->Bias + zone->DaylightBias);
    *utc =
        FromSeconds(InDaylight(*zone, asStd, local->wYear) ? asDst : asStd, local->wMilliseconds);
    return TRUE;
}

// A byte of UTF-8 past ASCII is part of a character, never a character of its own.
MARVANE_API BOOL WINAPI IsCharAlphaA(CHAR ch) {
    return ch > 0 && std::isalpha(ch);
}
MARVANE_API BOOL WINAPI IsCharAlphaNumericA(CHAR ch) {
    return ch > 0 && std::isalnum(ch);
}
MARVANE_API BOOL WINAPI IsCharUpperA(CHAR ch) {
    return ch > 0 && std::isupper(ch);
}
MARVANE_API BOOL WINAPI IsCharLowerA(CHAR ch) {
    return ch > 0 && std::islower(ch);
}
MARVANE_API BOOL WINAPI IsCharAlphaW(WCHAR ch) {
    return iswalpha_l(static_cast<wint_t>(ch), Utf8Locale()) != 0;
}
MARVANE_API BOOL WINAPI IsCharAlphaNumericW(WCHAR ch) {
    return iswalnum_l(static_cast<wint_t>(ch), Utf8Locale()) != 0;
}

MARVANE_API UINT WINAPI MapVirtualKeyA(UINT uCode, UINT uMapType) {
    for (const auto& k : kKeys) {
        switch (uMapType) {
        case MAPVK_VK_TO_VSC:
            if (k.vk == uCode || (uCode == 0xA0 && k.scan == 0x2A) ||
                (uCode == 0xA2 && k.scan == 0x1D) || (uCode == 0xA4 && k.scan == 0x38))
                return k.scan;
            break;
        case MAPVK_VSC_TO_VK:
        case MAPVK_VSC_TO_VK_EX:
            if (k.scan == uCode) {
                if (uMapType == MAPVK_VSC_TO_VK_EX && k.vk == 0x10)
                    return 0xA0; // left shift
                if (uMapType == MAPVK_VSC_TO_VK_EX && k.vk == 0x11)
                    return 0xA2;
                if (uMapType == MAPVK_VSC_TO_VK_EX && k.vk == 0x12)
                    return 0xA4;
                return k.vk;
            }
            if (uCode == 0x36)
                return uMapType == MAPVK_VSC_TO_VK_EX ? 0xA1 : 0x10; // right shift
            break;
        case MAPVK_VK_TO_CHAR:
            if (k.vk == uCode)
                return static_cast<unsigned char>(k.ch);
            break;
        default:
            return 0;
        }
    }
    return 0;
}

MARVANE_API HKL WINAPI GetKeyboardLayout(DWORD) {
    LANGID id = GetUserDefaultLangID();
    return reinterpret_cast<HKL>(static_cast<ULONG_PTR>(MAKELONG(id, id)));
}

MARVANE_API UINT WINAPI GetCaretBlinkTime(void) {
    return g_caretBlink.load();
}

MARVANE_API BOOL WINAPI SetCaretBlinkTime(UINT uMSeconds) {
    g_caretBlink.store(uMSeconds);
    return TRUE;
}

} // extern "C"
