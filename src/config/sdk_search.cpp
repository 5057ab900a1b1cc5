#include "config/sdk_search.h"

#include "win32/files.h"
#include "win32/kernel.h"
#include "win32/shell.h"
#include "win32/time.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace marvane::config {

namespace {

bool EchoOn(const char* result) {
    return std::memcmp(result, "NO ECHO", 8) != 0;
}

bool FileReadable(const char* path) {
    HANDLE h =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

bool FolderExists(const char* path) {
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Test(const char* path, Target target) {
    return target == Target::File ? FileReadable(path) : FolderExists(path);
}

// Appends a line (its line feed written as carriage return and line feed).
void AppendLine(const char* file, const std::string& line) {
    if (!file || !*file)
        return;
    HANDLE h = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    std::string text;
    for (char c : line) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
}

// Writes "a\b" (or "a\b\c") into result when it fits capacity.
bool Compose(char* result, size_t capacity, const std::string& text) {
    if (text.size() + 1 > capacity)
        return false;
    std::memcpy(result, text.c_str(), text.size() + 1);
    return true;
}

void Report(const char* result, bool found, const char* name, const SearchSettings& s) {
    if (found)
        AppendLine(s.diagnosticFile,
                   "use " + std::string(result) + " - modified " + TimeText(result) + "\n");
    else
        AppendLine(s.diagnosticFile, std::string(name ? name : "") + " not found.\n");
}

// A folder read by fn into a buffer of the working size; false when it does not fit.
template <class Fn> bool ReadFolder(size_t size, std::string& out, Fn fn) {
    std::vector<char> buf(size + 1, 0);
    if (!fn(buf.data(), size))
        return false;
    out = buf.data();
    return true;
}

} // namespace

std::string TimeText(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    FILETIME local;
    SYSTEMTIME st;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
        !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
        !FileTimeToSystemTime(&local, &st))
        return {};
    static const char* const days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
    static const char* const months[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
    if (st.wDayOfWeek > 6 || st.wMonth < 1 || st.wMonth > 12)
        return {};
    char text[128];
    std::snprintf(text, sizeof text, "%s, %s %02u, %u at %02u:%02u:%02u", days[st.wDayOfWeek],
                  months[st.wMonth - 1], st.wDay, st.wYear, st.wHour, st.wMinute, st.wSecond);
    return text;
}

bool Search(char* result, size_t capacity, const char* name, Target target,
            const SecondPlace& place, const SearchSettings& settings) {
    bool echo = EchoOn(result);
    const char* n = name ? name : "";
    bool found = false;
    std::string folder;
    if (ReadFolder(settings.workingBuffer, folder,
                   [](char* b, size_t size) {
                       DWORD r = GetCurrentDirectoryA(static_cast<DWORD>(size), b);
                       return r > 0 && r < size;
                   }) &&
        Compose(result, capacity, folder + "\\" + n))
        found = Test(result, target);
    if (!found) {
        bool have;
        std::string second;
        if (place.system) {
            have = ReadFolder(settings.workingBuffer, folder, [](char* b, size_t size) {
                UINT r = GetSystemDirectoryA(b, static_cast<UINT>(size));
                return r > 0 && r < size;
            });
            second = folder + "\\" + n;
        } else {
            // The shell reads into MAX_PATH bytes; a folder past the working buffer is refused.
            have = ReadFolder(MAX_PATH, folder, [&](char* b, size_t) {
                return SHGetSpecialFolderPathA(nullptr, b, place.csidl, FALSE) != FALSE;
            });
            have = have && folder.size() < settings.workingBuffer;
            second = folder + "\\" + (place.subFolder ? place.subFolder : "") + "\\" + n;
        }
        if (have && Compose(result, capacity, second))
            found = Test(result, target);
    }
    if (echo)
        Report(result, found, n, settings);
    return found;
}

bool CheckGlobal(char* result, size_t capacity, const char* path, Target target,
                 const SearchSettings& settings) {
    bool echo = EchoOn(result);
    const char* p = path ? path : "";
    bool found = Compose(result, capacity, p) && Test(result, target);
    if (echo)
        Report(result, found, p, settings);
    return found;
}

void StartDiagnostic(const char* file, bool empty) {
    if (!file || !*file)
        return;
    HANDLE h = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           empty ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
}

} // namespace marvane::config
