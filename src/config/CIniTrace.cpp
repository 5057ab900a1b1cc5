// The configuration trace: a companion INI file "<folder>\<title>_log.txt" per INI file read,
// emptied the first time this process traces into it, holding for each key read the value used.
#include "CIni.h"

#include "CFichier.h"
#include "CRepertoire.h"
#include "config/trace_files.h"
#include "win32/files.h"
#include "win32/kernel.h"
#include "win32/profile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kTraceBuffer = 256;

// Folder and title (the name before its last dot) of an INI file, as the file object gives them.
// A name without a folder is the profile service's: it lives in the Windows folder.
void FolderAndTitle(const char* file, std::string& folder, std::string& title) {
    bool hasFolder = std::strpbrk(file, "\\/") != nullptr;
    bool driveOnly = !hasFolder && file[0] && file[1] == ':'; // "X:app.ini"
    CFichier entry(driveOnly ? file + 2 : file);
    std::vector<char> buf(std::strlen(file) + 1, 0);
    entry.Donne_TitreFichier(buf.data());
    title = buf.data();
    if (hasFolder) {
        folder = entry.Donne_pRepertoire()->Donne_NomComplet();
    } else if (driveOnly) {
        folder.assign(file, 2);
    } else {
        char dir[MAX_PATH];
        UINT n = GetWindowsDirectoryA(dir, sizeof dir);
        folder = n > 0 && n < sizeof dir ? std::string(dir, n) : std::string();
    }
}

bool Fits(const std::string& s) {
    return s.size() < kTraceBuffer;
}

// The marker counts when it can be opened for reading.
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
