// ShellExecuteA/ExA: documents, folders and addresses through the desktop's opener, programs
// started directly.
#include "win32/shellexec.h"
#include "shell_run.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/kernel/paths.h"
#include "win32/process.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace marvane;
using marvane::shell::OnPath;

namespace {

// "scheme:rest" with a scheme of two letters or more (one letter is a drive).
bool IsAddress(const char* s) {
    if (!std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    size_t i = 1;
    while (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-' ||
           s[i] == '.')
        ++i;
    return s[i] == ':' && i >= 2;
}

std::string Quoted(const std::string& s) {
    std::string out = "\"";
    size_t b = 0;
    for (char c : s) {
        if (c == '\\') {
            ++b;
            continue;
        }
        out.append(c == '"' ? 2 * b + 1 : b, '\\');
        b = 0;
        out += c;
    }
    out.append(2 * b, '\\');
    return out + "\"";
}

// Starts a command line; returns an SE_ERR_ code or 33 for success.
INT_PTR Start(const std::string& commandLine, const char* directory, HANDLE* process) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory, &si,
                        &pi)) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND   ? SE_ERR_FNF
               : e == ERROR_DIRECTORY      ? SE_ERR_PNF
               : e == ERROR_ACCESS_DENIED  ? SE_ERR_ACCESSDENIED
               : e == ERROR_BAD_EXE_FORMAT ? ERROR_BAD_FORMAT
                                           : SE_ERR_OOM;
    }
    CloseHandle(pi.hThread);
    if (process)
        *process = pi.hProcess;
    else
        CloseHandle(pi.hProcess);
    return 33;
}

INT_PTR Execute(LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, HANDLE* process) {
    if (process)
        *process = nullptr;
    if (!file || !*file)
        return SE_ERR_FNF;
    bool open = !verb || !*verb || strcasecmp(verb, "open") == 0;
    bool explore = verb && strcasecmp(verb, "explore") == 0;
    if (!open && !explore)
        return SE_ERR_NOASSOC;
    std::string opener = OnPath("xdg-open");
    if (IsAddress(file) && !(file[1] == ':')) {
        if (explore)
            return SE_ERR_NOASSOC;
        if (opener.empty())
            return SE_ERR_NOASSOC;
        return Start(Quoted(opener) + " " + Quoted(file), directory, process);
    }
    // Relative names are taken from the given folder, as the shell does.
    std::string name = file;
    bool relative = !(paths::IsSeparator(name[0]) || (name.size() >= 2 && name[1] == ':'));
    if (relative && directory && *directory)
        name = std::string(directory) + "\\" + name;
    std::string native;
    DWORD error = 0;
    if (!paths::ToNative(name.c_str(), native, &error))
        return error == ERROR_PATH_NOT_FOUND ? SE_ERR_PNF : SE_ERR_FNF;
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        if (relative && !parameters) // a program named without a folder is searched for
            return Start(Quoted(file), directory, process);
        if (relative)
            return Start(Quoted(file) + " " + parameters, directory, process);
        return errno == ENOTDIR ? SE_ERR_PNF : SE_ERR_FNF;
    }
    if (native[0] != '/') { // never let a name pass for an option of the opener
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            native = std::string(cwd) + "/" + native;
    }
    if (S_ISDIR(st.st_mode) || explore) {
        if (!S_ISDIR(st.st_mode))
            return SE_ERR_NOASSOC;
        return opener.empty() ? SE_ERR_NOASSOC
                              : Start(Quoted(opener) + " " + Quoted(native), directory, process);
    }
    if (S_ISREG(st.st_mode) && access(native.c_str(), X_OK) == 0)
        return Start(Quoted(native) +
                         (parameters && *parameters ? " " + std::string(parameters) : ""),
                     directory, process);
    return opener.empty() ? SE_ERR_NOASSOC
                          : Start(Quoted(opener) + " " + Quoted(native), directory, process);
}

} // namespace

extern "C" {

MARVANE_API HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile,
                                           LPCSTR lpParameters, LPCSTR lpDirectory, INT) {
    if (!lpFile)
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0));
    return reinterpret_cast<HINSTANCE>(
        Execute(lpOperation, lpFile, lpParameters, lpDirectory, nullptr));
}

MARVANE_API BOOL WINAPI ShellExecuteExA(SHELLEXECUTEINFOA* info) {
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HANDLE process = nullptr;
    std::string file = info->lpFile ? info->lpFile : "";
    if ((info->fMask & SEE_MASK_DOENVSUBST) && !file.empty()) {
        DWORD need = ExpandEnvironmentStringsA(file.c_str(), nullptr, 0);
        std::string expanded(need, '\0');
        ExpandEnvironmentStringsA(file.c_str(), expanded.data(), need);
        file = expanded.c_str();
    }
    INT_PTR r = Execute(info->lpVerb, file.c_str(), info->lpParameters, info->lpDirectory,
                        (info->fMask & SEE_MASK_NOCLOSEPROCESS) ? &process : nullptr);
    info->hInstApp = reinterpret_cast<HINSTANCE>(r);
    info->hProcess = process;
    if (r > 32)
        return TRUE;
    SetLastError(r == SE_ERR_FNF            ? ERROR_FILE_NOT_FOUND
                 : r == SE_ERR_PNF          ? ERROR_PATH_NOT_FOUND
                 : r == SE_ERR_ACCESSDENIED ? ERROR_ACCESS_DENIED
                 : r == SE_ERR_NOASSOC      ? ERROR_NO_ASSOCIATION
                 : r == ERROR_BAD_FORMAT    ? ERROR_BAD_EXE_FORMAT
                                            : ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
}

} // extern "C"

namespace marvane::shell {

std::string OnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        std::string dir =
            all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

} // namespace marvane::shell
