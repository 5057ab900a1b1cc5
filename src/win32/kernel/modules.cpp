#include "win32/modules.h"

#include "win32/errors.h"
#include "win32/kernel/module_table.h"
#include "win32/kernel/paths.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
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
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = lpLibFileName;
    bool hasFolder = name.find_first_of("/\\") != std::string::npos;
    std::vector<std::string> candidates;
    if (hasFolder) {
        std::string native;
        DWORD err;
        if (!marvane::paths::ToNativeAnyLength(lpLibFileName, native, &err)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        candidates.push_back(native);
    } else {
        if (IsSystemInterfaceName(StemOf(name, false)))
            candidates.push_back(PathOf(Self()));
        // The program's folder, then the current folder, then the loader's own search.
        std::string exe = PathOf(nullptr);
        size_t slash = exe.find_last_of('/');
        if (slash != std::string::npos)
            candidates.push_back(exe.substr(0, slash + 1) + name);
        candidates.push_back("./" + name);
        candidates.push_back(name);
        if (name.find('.') == std::string::npos) {
            candidates.push_back("./" + name + ".dll");
            candidates.push_back(name + ".dll");
        }
    }
    bool sawFile = false;
    for (const auto& c : candidates) {
        struct stat st;
        bool exists = c.find('/') != std::string::npos && stat(c.c_str(), &st) == 0;
        if (c.find('/') != std::string::npos && !exists)
            continue;
        sawFile = sawFile || exists;
        void* dl = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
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
        if (!base) {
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
    SetLastError(sawFile ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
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
