// The configuration trace: a companion INI file "<folder>\<title>_log.txt" per INI file read,
// emptied the first time this process traces into it, holding for each key read the value used.
#include "CIni.h"

#include "config/trace_files.h"
#include "win32/files.h"
#include "win32/kernel.h"
#include "win32/profile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kTraceBuffer = 256;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Folder (before the last separator) and title (the name before its last dot) of an INI file. A
// name without a folder is the profile service's: it lives in the Windows folder.
void FolderAndTitle(const char* file, std::string& folder, std::string& title) {
    std::string f(file);
    size_t sep = std::string::npos;
    for (size_t i = f.size(); i-- > 0;)
        if (IsSeparator(f[i])) {
            sep = i;
            break;
        }
    std::string name;
    if (sep == std::string::npos) {
        char dir[MAX_PATH];
        UINT n = GetWindowsDirectoryA(dir, sizeof dir);
        folder = n > 0 && n < sizeof dir ? std::string(dir, n) : std::string();
        name = f;
        // A drive-relative name ("C:app.ini") keeps its drive as its folder.
        if (f.size() >= 2 && f[1] == ':') {
            folder = f.substr(0, 2);
            name = f.substr(2);
        }
    } else {
        folder = f.substr(0, sep);
        name = f.substr(sep + 1);
    }
    size_t dot = name.rfind('.');
    title = dot == std::string::npos ? std::string() : name.substr(0, dot);
}

bool Fits(const std::string& s) {
    return s.size() < kTraceBuffer;
}

bool Exists(const char* path) {
    HANDLE h =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

} // namespace

void CIni::ConfigTraceIni(const char* value, const char* key, const char* def, const char* section,
                          const char* file) {
    if (!file || !*file || !key)
        return;
    const char* v = value ? value : "";
    const char* d = def ? def : "";
    std::string folder, title;
    FolderAndTitle(file, folder, title);
    std::string log = folder + "\\" + title + "_log.txt";
    std::string marker = folder + "\\" + ".\\ini.txt";
    if (!Fits(log) || !Fits(marker))
        return; // names past the trace's buffers are not traced

    bool all = Exists(marker.c_str());
    bool differs = std::strcmp(v, d) != 0;
    if (!all && !differs)
        return;

    auto& table = marvane::config::g_traceFiles;
    DWORD disposition = 0;
    for (auto& slot : table.names) {
        if (slot.IsEmpty()) {
            slot = log.c_str();
            disposition = CREATE_ALWAYS; // first use in this process: start it anew
            break;
        }
        if (slot == log.c_str()) {
            disposition = OPEN_ALWAYS;
            break;
        }
    }
    if (disposition == 0)
        return; // the table is full

    HANDLE h = CreateFileA(log.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    char text[kTraceBuffer];
    if (differs)
        std::snprintf(text, sizeof text, "%s instead of default %s", v, d);
    else
        std::snprintf(text, sizeof text, "%s", v);
    WritePrivateProfileStringA(section, key, text, log.c_str());
    CloseHandle(h);
}
