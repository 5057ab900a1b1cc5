// SHOpenFolderAndSelectItems: the desktop's file manager shows the items through its D-Bus
// interface, or the folder is opened as ShellExecuteA opens folders.
#include "shell_ids.h"
#include "shell_run.h"
#include "win32/errors.h"
#include "win32/shellexec.h"
#include "win32/shellfolder.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using marvane::shell::IdTexts;
using marvane::shell::OnPath;
using marvane::shell::PathOfIds;

bool SessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 &&
           S_ISSOCK(st.st_mode);
}

// A file URI: every byte but the unreserved ones and '/' written as %XX.
std::string FileUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::string Absolute(std::string p) {
    if (!p.empty() && p[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            p = std::string(cwd) + "/" + p;
    }
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// Runs a program with these arguments (no shell) and waits for it; true when it exits with 0.
bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ShowItems(const std::vector<std::string>& uris) {
    if (!SessionBus())
        return false;
    if (std::string gdbus = OnPath("gdbus"); !gdbus.empty()) {
        // a text array of strings; the URIs hold no quote or backslash
        std::string list = "[";
        for (size_t i = 0; i < uris.size(); ++i)
            list += (i ? ", '" : "'") + uris[i] + "'";
        list += "]";
        return Run({gdbus, "call", "--session", "--timeout", "5", "--dest",
                    "org.freedesktop.FileManager1", "--object-path",
                    "/org/freedesktop/FileManager1", "--method",
                    "org.freedesktop.FileManager1.ShowItems", list, ""});
    }
    if (std::string send = OnPath("dbus-send"); !send.empty()) {
        // items separated by commas, which the URIs hold only escaped
        std::string list = "array:string:";
        for (size_t i = 0; i < uris.size(); ++i)
            list += (i ? "," : "") + uris[i];
        return Run({send, "--session", "--print-reply", "--reply-timeout=5000",
                    "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                    "org.freedesktop.FileManager1.ShowItems", list, "string:"});
    }
    return false;
}

std::string ParentOf(const std::string& p) {
    size_t slash = p.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : p.substr(0, slash);
}

} // namespace

extern "C" {

MARVANE_API HRESULT WINAPI SHOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE pidlFolder, UINT cidl,
                                                      PCUITEMID_CHILD_ARRAY apidl, DWORD) {
    std::vector<std::string> texts;
    if (!pidlFolder || (cidl && !apidl) || !IdTexts(pidlFolder, texts))
        return E_INVALIDARG;
    std::string folder = Absolute(PathOfIds(marvane::shell::DesktopPath(), texts));
    std::vector<std::string> items;
    if (cidl == 0) { // the list names the one item to select
        items.push_back(folder);
        folder = ParentOf(folder);
    }
    for (UINT i = 0; i < cidl; ++i) {
        std::vector<std::string> child;
        if (!apidl[i] || !IdTexts(apidl[i], child))
            return E_INVALIDARG;
        items.push_back(Absolute(PathOfIds(folder, child)));
    }
    std::vector<std::string> uris;
    for (const std::string& item : items)
        uris.push_back(FileUri(item));
    if (ShowItems(uris))
        return S_OK;
    INT_PTR r = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (r > 32)
        return S_OK;
    return HRESULT_FROM_WIN32(r == SE_ERR_FNF   ? ERROR_FILE_NOT_FOUND
                              : r == SE_ERR_PNF ? ERROR_PATH_NOT_FOUND
                                                : ERROR_NO_ASSOCIATION);
}

} // extern "C"
