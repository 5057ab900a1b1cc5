/*
 * Looks for a file or folder by name, first in the current folder, then in the system folder or a
 * special shell folder with a sub-folder. The caller's buffer works both ways: on entry it may
 * hold the "NO ECHO" marker, and on return it holds the last path that fitted. Search and
 * CheckGlobal therefore read the marker first, then compose a path into the buffer, test it there
 * and, unless muted, append one outcome line to the diagnostic file.
 */
#include "config/sdk_search.h"

#include "CFichier.h"
#include "CRepertoire.h"
#include "win32/files.h"
#include "win32/kernel.h"
#include "win32/shell.h"
#include <ctime>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace marvane::config {

namespace {

bool EchoOn(const char* result) {
    // Eight bytes take in the terminator, so "NO ECHOES" does not mute the report. The caller's
    // buffer must have eight readable bytes on entry.
    return std::memcmp(result, "NO ECHO", 8) != 0;
}

bool FileReadable(const char* path) {
    // The wide sharing flags let a file that another process holds open for writing or deletion
    // still count as found. A folder fails here, since opening one needs the backup-semantics
    // flag.
    HANDLE h =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

bool FolderExists(const char* path) {
    CRepertoire folder(path);
    return folder.EstValide();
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
    // OPEN_ALWAYS leaves the file pointer at the start, so without this seek the new line would
    // overwrite the oldest ones.
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
}

// Writes "a\b" (or "a\b\c") into result when it fits capacity.
bool Compose(char* result, size_t capacity, const std::string& text) {
    // The extra byte is the terminator: a capacity of 8 takes 7 characters. On refusal the result
    // keeps its previous content.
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
    // The spare zeroed byte keeps the text terminated even if fn fills the whole size it is given.
    std::vector<char> buf(size + 1, 0);
    if (!fn(buf.data(), size))
        return false;
    out = buf.data();
    return true;
}

} // namespace

std::string TimeText(const char* path) {
    CFichier entry(path);
    CTime when = entry.Donne_DateHeureChange();
    struct tm tm;
    // A zero time counts as unreadable, and the range checks protect the indexing of the two name
    // tables below.
    if (when.GetTime() == 0 || !when.GetLocalTm(&tm) || tm.tm_wday < 0 || tm.tm_wday > 6 ||
        tm.tm_mon < 0 || tm.tm_mon > 11)
        return {};
    // The "C" locale's names, whatever locale the application chose.
    static const char* const days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
    static const char* const months[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
    char text[128];
    // tm_year counts from 1900, so 114 prints as 2014.
    std::snprintf(text, sizeof text, "%s, %s %02d, %d at %02d:%02d:%02d", days[tm.tm_wday],
                  months[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

bool Search(char* result, size_t capacity, const char* name, Target target,
            const SecondPlace& place, const SearchSettings& settings) {
    // Read before the first Compose, which overwrites the marker.
    bool echo = EchoOn(result);
    const char* n = name ? name : "";
    bool found = false;
    std::string folder;
    if (ReadFolder(settings.workingBuffer, folder,
                   [](char* b, size_t size) {
                       // When the buffer is too small the call returns the size it needs, so only
                       // a value below size means the folder was written.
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
                // FALSE asks the shell not to create a folder that does not exist.
                return SHGetSpecialFolderPathA(nullptr, b, place.csidl, FALSE) != FALSE;
            });
            have = have && folder.size() < settings.workingBuffer;
            second = folder + "\\" + (place.subFolder ? place.subFolder : "") + "\\" + n;
        }
        // The second path is built even when the folder could not be read; have keeps it from
        // being used.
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
    // The test runs only once the path has been copied; otherwise it would look at the buffer's
    // old content.
    bool found = Compose(result, capacity, p) && Test(result, target);
    if (echo)
        Report(result, found, p, settings);
    return found;
}

void StartDiagnostic(const char* file, bool empty) {
    if (!file || !*file)
        return;
    // CREATE_ALWAYS truncates an existing file, while OPEN_ALWAYS keeps its lines.
    HANDLE h = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           empty ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
}

} // namespace marvane::config
