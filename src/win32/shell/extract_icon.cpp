// ExtractIconExA and ExtractIconA: icons of .ico files and of modules' resources.
#include "win32/errors.h"
#include "win32/gdi.h"
#include "win32/kernel/paths.h"
#include "win32/modules.h"
#include "win32/resources.h"
#include "win32/shellexec.h"
#include "win32/user.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The icon groups of a module, in the order of its resource directory.
struct Group {
    bool isId;
    WORD id;
    std::string text;
    LPCSTR Name() const { return isId ? MAKEINTRESOURCEA(id) : text.c_str(); }
};

BOOL CALLBACK Collect(HMODULE, LPCSTR, LPSTR name, LONG_PTR out) {
    auto* groups = reinterpret_cast<std::vector<Group>*>(out);
    if (IS_INTRESOURCE(name))
        groups->push_back({true, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)), {}});
    else
        groups->push_back({false, 0, name});
    return TRUE;
}

bool IsIconFile(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char head[6];
    bool ok = std::fread(head, 1, 6, f) == 6 && head[0] == 0 && head[1] == 0 && head[2] == 1 &&
              head[3] == 0 && (head[4] | head[5]) != 0;
    std::fclose(f);
    return ok;
}

HICON Load(HMODULE module, LPCSTR name, int size, UINT flags) {
    return static_cast<HICON>(LoadImageA(module, name, IMAGE_ICON, size, size, flags));
}

// Fills up to n icons of each size asked for from index (or, for index < -1, from the group
// whose identifier is -index); the count extracted, or the number of icons for a query.
UINT Extract(const char* file, int index, HICON* large, HICON* small, UINT n) {
    bool query = index == -1 && !large && !small;
    int big = GetSystemMetrics(SM_CXICON), little = GetSystemMetrics(SM_CXSMICON);
    std::string native;
    DWORD error = 0;
    if (!marvane::paths::ToNative(file, native, &error))
        native = file;
    if (IsIconFile(native.c_str())) { // one icon, in the sizes the file holds
        if (query)
            return 1;
        if (index != 0 || n == 0)
            return 0;
        if (large)
            large[0] = Load(nullptr, file, big, LR_LOADFROMFILE);
        if (small)
            small[0] = Load(nullptr, file, little, LR_LOADFROMFILE);
        return ((large && large[0]) || (small && small[0])) ? 1 : 0;
    }
    HMODULE module = LoadLibraryA(file);
    if (!module)
        return 0;
    std::vector<Group> groups;
    EnumResourceNamesA(module, MAKEINTRESOURCEA(14), Collect, reinterpret_cast<LONG_PTR>(&groups));
    UINT done = 0;
    if (query) {
        done = static_cast<UINT>(groups.size());
    } else {
        size_t first = groups.size();
        if (index >= 0) {
            first = static_cast<size_t>(index);
        } else {
            for (size_t i = 0; i < groups.size(); ++i)
                if (groups[i].isId && groups[i].id == -index)
                    first = i;
        }
        for (size_t i = first; i < groups.size() && done < n; ++i, ++done) {
            if (large)
                large[done] = Load(module, groups[i].Name(), big, 0);
            if (small)
                small[done] = Load(module, groups[i].Name(), little, 0);
        }
    }
    FreeLibrary(module);
    return done;
}

} // namespace

extern "C" {

MARVANE_API UINT WINAPI ExtractIconExA(LPCSTR lpszFile, int nIconIndex, HICON* phiconLarge,
                                       HICON* phiconSmall, UINT nIcons) {
    if (!lpszFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Extract(lpszFile, nIconIndex, phiconLarge, phiconSmall, nIcons);
}

MARVANE_API HICON WINAPI ExtractIconA(HINSTANCE, LPCSTR pszExeFileName, UINT nIconIndex) {
    if (!pszExeFileName)
        return nullptr;
    int index = static_cast<int>(nIconIndex);
    if (index == -1)
        return reinterpret_cast<HICON>(
            static_cast<ULONG_PTR>(Extract(pszExeFileName, -1, nullptr, nullptr, 0)));
    HICON icon = nullptr;
    Extract(pszExeFileName, index, &icon, nullptr, 1);
    return icon;
}

} // extern "C"
