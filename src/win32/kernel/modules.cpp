#include "win32/modules.h"

#include "win32/errors.h"
#include "win32/kernel/module_table.h"
#include "win32/kernel/paths.h"
#include "win32/kernel/utf8.h"
#include "win32/kernel_more.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace marvane::modules {
namespace {

std::mutex& Lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::map<HMODULE, std::vector<void*>>& LoadedTable() {
    static auto* t = new std::map<HMODULE, std::vector<void*>>;
    return *t;
}

struct Found {
    std::string path;
    uintptr_t base = 0;
    bool main = false;
};

uintptr_t SegmentBase(const dl_phdr_info* info) {
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD)
            return info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
    return info->dlpi_addr;
}

std::vector<Found> Enumerate() {
    std::vector<Found> out;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* v = static_cast<std::vector<Found>*>(data);
            Found f;
            f.base = SegmentBase(info);
            f.main = v->empty();
            f.path = info->dlpi_name ? info->dlpi_name : "";
            v->push_back(f);
            return 0;
        },
        &out);
    if (!out.empty() && out.front().path.empty()) {
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0)
            out.front().path.assign(buf, static_cast<size_t>(n));
    }
    return out;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// "libFoo_Bar.so.6" -> "foo_bar", "Res040C.dll" -> "res040c".
std::string StemOf(const std::string& path, bool stripLib) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name = Lower(name);
    size_t so = name.find(".so");
    if (so != std::string::npos && (so + 3 == name.size() || name[so + 3] == '.'))
        name.resize(so);
    else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
        name.resize(name.size() - 4);
    if (stripLib && name.rfind("lib", 0) == 0 && name.size() > 3)
        name = name.substr(3);
    return name;
}

bool IsSystemInterfaceName(const std::string& stem) {
    static const char* names[] = {"kernel32", "user32",   "gdi32",    "shell32",
                                  "ole32",    "comctl32", "advapi32", "oleaut32",
                                  "comdlg32", "ntdll",    "shlwapi"};
    for (const char* n : names)
        if (stem == n)
            return true;
    return false;
}

int Anchor;

} // namespace

HMODULE Self() {
    Dl_info info;
    if (dladdr(&Anchor, &info) && info.dli_fbase)
        return static_cast<HMODULE>(info.dli_fbase);
    return nullptr;
}

std::string PathOf(HMODULE module) {
    auto all = Enumerate();
    if (!module)
        return all.empty() ? std::string() : all.front().path;
    for (const auto& f : all)
        if (reinterpret_cast<HMODULE>(f.base) == module)
            return f.path;
    return {};
}

void* FindSymbol(HMODULE module, const char* name) {
    // One walk of the loaded objects names both the module's file and the main program.
    auto all = Enumerate();
    if (all.empty())
        return nullptr;
    HMODULE mainBase = reinterpret_cast<HMODULE>(all.front().base);
    HMODULE want = module ? module : mainBase;
    const Found* found = nullptr;
    for (const auto& f : all)
        if (reinterpret_cast<HMODULE>(f.base) == want) {
            found = &f;
            break;
        }
    if (!found || found->path.empty())
        return nullptr;
    void* dl = dlopen(want == mainBase ? nullptr : found->path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!dl)
        return nullptr;
    void* sym = dlsym(dl, name);
    dlclose(dl);
    if (!sym)
        return nullptr;
    Dl_info info;
    if (!dladdr(sym, &info))
        return nullptr;
    return static_cast<HMODULE>(info.dli_fbase) == want ? sym : nullptr;
}

struct SearchFolder {
    std::string given;  // as the caller wrote it
    std::string native; // absolute host folder
};

struct SearchState {
    std::optional<SearchFolder> dllDirectory; // SetDllDirectoryA; an empty one is ""
    DWORD defaultFlags = 0;                   // SetDefaultDllDirectories; 0: the standard order
    std::vector<std::pair<DLL_DIRECTORY_COOKIE, SearchFolder>> userFolders;
    uintptr_t nextCookie = 0x100;
};

SearchState& Search() {
    static auto* s = new SearchState;
    return *s;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A folder for the search as an absolute host path with "." and ".." resolved. A relative one
// is taken from the current folder at the time of the call when allowed, else refused.
bool ResolveFolder(const char* path, bool allowRelative, std::string& out) {
    std::string native;
    DWORD err;
    if (!marvane::paths::ToNativeAnyLength(path, native, &err)) {
        SetLastError(err);
        return false;
    }
    std::filesystem::path p(native);
    if (!p.is_absolute()) {
        if (!allowRelative) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        std::error_code ec;
        auto cwd = std::filesystem::current_path(ec);
        if (ec) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        p = cwd / p;
    }
    out = p.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return true;
}

std::string FolderOfProgram() {
    std::string exe = PathOf(nullptr);
    size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// What LoadLibraryA tries for a name, in order: files, or a bare name handed to the loader's own
// search of the system's libraries.
struct Candidate {
    std::string file;
    bool loaderSearch = false;
};

struct Plan {
    std::vector<Candidate> files;
    DWORD error = ERROR_SUCCESS;
};

Plan PlanSearch(const std::string& name, DWORD flags) {
    Plan plan;
    const DWORD searchBits = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                             LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                             LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if ((flags & searchBits) && (flags & LOAD_WITH_ALTERED_SEARCH_PATH)) {
        plan.error = ERROR_INVALID_PARAMETER;
        return plan;
    }
    bool hasFolder = name.find_first_of("/\\") != std::string::npos;
    std::string native;
    DWORD err;
    if (!marvane::paths::ToNativeAnyLength(name.c_str(), native, &err)) {
        plan.error = ERROR_MOD_NOT_FOUND;
        return plan;
    }
    if (hasFolder && !native.empty() && native[0] == '/') {
        // A full path names the one file to load.
        plan.files.push_back({native});
        return plan;
    }

    SearchState search;
    {
        std::lock_guard<std::mutex> g(Lock());
        search = Search();
    }
    DWORD safe = flags & searchBits;
    if (!safe)
        safe = search.defaultFlags;
    if (safe & LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)
        safe |= LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                LOAD_LIBRARY_SEARCH_SYSTEM32;
    // The folder of the module is only searched for its dependencies, so a name without a full
    // path has nothing to be found by it.
    if (safe && !(safe & ~LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR)) {
        plan.error = ERROR_INVALID_PARAMETER;
        return plan;
    }
    if (safe && hasFolder) {
        plan.error = ERROR_INVALID_PARAMETER;
        return plan;
    }

    // A name without an extension is tried as written and with ".dll"; a trailing '.' keeps it
    // from getting one.
    std::vector<std::string> names;
    if (!hasFolder && native.size() > 1 && native.back() == '.') {
        names.push_back(native.substr(0, native.size() - 1));
    } else {
        names.push_back(native);
        size_t slash = native.find_last_of('/');
        if (native.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
            names.push_back(native + ".dll");
    }
    auto inFolder = [&](const std::string& folder) {
        if (folder.empty())
            return;
        for (const auto& n : names)
            plan.files.push_back({folder == "/" ? "/" + n : folder + "/" + n});
    };
    // The system interface's own names always name this library, as known modules do.
    if (!hasFolder && IsSystemInterfaceName(StemOf(native, false)))
        plan.files.push_back({PathOf(Self())});
    auto system = [&] {
        if (!hasFolder)
            for (const auto& n : names)
                plan.files.push_back({n, true});
    };

    if (safe) {
        if (safe & LOAD_LIBRARY_SEARCH_APPLICATION_DIR)
            inFolder(FolderOfProgram());
        if (safe & LOAD_LIBRARY_SEARCH_USER_DIRS) {
            for (const auto& f : search.userFolders)
                inFolder(f.second.native);
            if (search.dllDirectory)
                inFolder(search.dllDirectory->native);
        }
        if (safe & LOAD_LIBRARY_SEARCH_SYSTEM32)
            system();
        return plan;
    }
    // The standard order: the program's folder, the folder given to SetDllDirectoryA, the
    // system's libraries, the current folder (left out once SetDllDirectoryA was given a folder
    // or ""), then the absolute folders of PATH.
    inFolder(FolderOfProgram());
    if (search.dllDirectory)
        inFolder(search.dllDirectory->native);
    system();
    if (!search.dllDirectory) {
        std::error_code ec;
        auto cwd = std::filesystem::current_path(ec);
        if (!ec)
            inFolder(cwd.string());
    }
    if (const char* path = getenv("PATH")) {
        std::string list = path;
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            std::string dir = list.substr(start, end == std::string::npos ? end : end - start);
            if (!dir.empty() && dir[0] == '/')
                inFolder(dir);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return plan;
}

HMODULE Load(LPCSTR fileName, DWORD flags) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Plan plan = PlanSearch(fileName, flags);
    if (plan.error != ERROR_SUCCESS) {
        SetLastError(plan.error);
        return nullptr;
    }
    bool sawFile = false, denied = false;
    for (const auto& c : plan.files) {
        const std::string& target = c.file;
        if (!c.loaderSearch) {
            if (!IsRegularFile(target))
                continue;
            if (access(target.c_str(), R_OK) != 0) {
                denied = true;
                continue;
            }
            sawFile = true;
        }
        void* dl = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!dl)
            continue;
        link_map* lm = nullptr;
        if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm) {
            dlclose(dl);
            continue;
        }
        // The module's base: the first loaded segment of the object named by the link map.
        HMODULE base = nullptr;
        std::string lmName = lm->l_name ? lm->l_name : "";
        for (const auto& f : Enumerate())
            if (!lmName.empty() && f.path == lmName)
                base = reinterpret_cast<HMODULE>(f.base);
        // A relative folder in the loader's own search path would reach into the current
        // folder, which only the standard order searches, and by name.
        if (!base || (c.loaderSearch && lmName[0] != '/')) {
            dlclose(dl);
            continue;
        }
        {
            std::lock_guard<std::mutex> g(Lock());
            LoadedTable()[base].push_back(dl);
        }
        SetLastError(ERROR_SUCCESS);
        return base;
    }
    SetLastError(sawFile  ? ERROR_BAD_EXE_FORMAT
                 : denied ? ERROR_ACCESS_DENIED
                          : ERROR_MOD_NOT_FOUND);
    return nullptr;
}

} // namespace marvane::modules

using namespace marvane::modules;

extern "C" {

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    auto all = Enumerate();
    if (!lpModuleName) {
        SetLastError(ERROR_SUCCESS);
        return all.empty() ? nullptr : reinterpret_cast<HMODULE>(all.front().base);
    }
    std::string wanted = lpModuleName;
    bool hasFolder = wanted.find_first_of("/\\") != std::string::npos;
    std::string stem = StemOf(wanted, false);
    if (!hasFolder && IsSystemInterfaceName(stem)) {
        SetLastError(ERROR_SUCCESS);
        return Self();
    }
    std::string native;
    if (hasFolder) {
        DWORD err;
        if (!marvane::paths::ToNativeAnyLength(lpModuleName, native, &err)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
    }
    for (const auto& f : all) {
        if (f.path.empty())
            continue;
        bool match = hasFolder ? f.path == native
                               : (StemOf(f.path, false) == stem || StemOf(f.path, true) == stem);
        if (match) {
            SetLastError(ERROR_SUCCESS);
            return reinterpret_cast<HMODULE>(f.base);
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
    if (!phModule) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phModule = nullptr;
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        Dl_info info;
        if (!dladdr(lpModuleName, &info) || !info.dli_fbase) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        *phModule = static_cast<HMODULE>(info.dli_fbase);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    *phModule = GetModuleHandleA(lpModuleName);
    return *phModule != nullptr;
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path = PathOf(hModule);
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() + 1 > nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    return Load(lpLibFileName, 0);
}

HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    if (hFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Load(lpLibFileName, dwFlags);
}

BOOL WINAPI SetDllDirectoryA(LPCSTR lpPathName) {
    std::optional<SearchFolder> folder;
    if (lpPathName) {
        folder.emplace();
        folder->given = lpPathName;
        if (*lpPathName && !ResolveFolder(lpPathName, true, folder->native))
            return FALSE;
    }
    std::lock_guard<std::mutex> g(Lock());
    Search().dllDirectory = std::move(folder);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD WINAPI GetDllDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string given;
    {
        std::lock_guard<std::mutex> g(Lock());
        if (Search().dllDirectory)
            given = Search().dllDirectory->given;
    }
    SetLastError(ERROR_SUCCESS);
    if (given.empty()) {
        if (lpBuffer && nBufferLength)
            *lpBuffer = 0;
        return 0;
    }
    if (!lpBuffer || nBufferLength < given.size() + 1)
        return static_cast<DWORD>(given.size() + 1);
    std::memcpy(lpBuffer, given.c_str(), given.size() + 1);
    return static_cast<DWORD>(given.size());
}

BOOL WINAPI SetDefaultDllDirectories(DWORD DirectoryFlags) {
    const DWORD allowed = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                          LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if (!DirectoryFlags || (DirectoryFlags & ~allowed)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(Lock());
    Search().defaultFlags = DirectoryFlags;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DLL_DIRECTORY_COOKIE WINAPI AddDllDirectory(PCWSTR NewDirectory) {
    if (!NewDirectory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string narrow;
    for (const WCHAR* w = NewDirectory; *w; ++w)
        marvane::utf8::Encode(static_cast<char32_t>(*w), narrow);
    SearchFolder folder;
    folder.given = narrow;
    if (narrow.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!ResolveFolder(narrow.c_str(), false, folder.native))
        return nullptr;
    std::lock_guard<std::mutex> g(Lock());
    auto& search = Search();
    auto* cookie = reinterpret_cast<DLL_DIRECTORY_COOKIE>(search.nextCookie++);
    search.userFolders.emplace_back(cookie, std::move(folder));
    SetLastError(ERROR_SUCCESS);
    return cookie;
}

BOOL WINAPI RemoveDllDirectory(DLL_DIRECTORY_COOKIE Cookie) {
    std::lock_guard<std::mutex> g(Lock());
    auto& folders = Search().userFolders;
    for (auto it = folders.begin(); it != folders.end(); ++it)
        if (it->first == Cookie) {
            folders.erase(it);
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    void* dl = nullptr;
    {
        std::lock_guard<std::mutex> g(Lock());
        auto it = LoadedTable().find(hLibModule);
        if (it == LoadedTable().end() || it->second.empty()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        dl = it->second.back();
        it->second.pop_back();
        if (it->second.empty())
            LoadedTable().erase(it);
    }
    dlclose(dl);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (!lpProcName || IS_INTRESOURCE(lpProcName)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (PathOf(hModule).empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* sym = FindSymbol(hModule, lpProcName);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<FARPROC>(sym);
}
}
