#include "win32/kernel/paths.h"

#include "win32/errors.h"

#include <cstdlib>
#include <cstring>

namespace marvane::paths {

namespace {

std::string Slashes(const char* s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string JoinRoot(const std::string& root, const std::string& rest) {
    // rest is what followed the drive or share, already with '/' separators.
    std::string base = root;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (rest.empty())
        return base;
    if (base == "/")
        return rest.front() == '/' ? rest : "/" + rest;
    return rest.front() == '/' ? base + rest : base + "/" + rest;
}

const char* Env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return (v && *v) ? v : nullptr;
}

} // namespace

std::string DriveRoot(char letter) {
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 32);
    if (letter < 'A' || letter > 'Z')
        return {};
    std::string name = "MARVANE_DRIVE_";
    name += letter;
    if (const char* v = Env(name))
        return Slashes(v);
    if (letter == 'C')
        return "/";
    return {};
}

bool IsDeviceName(const char* path) {
    return path && IsSeparator(path[0]) && IsSeparator(path[1]) &&
           (path[2] == '.' || path[2] == '?') && IsSeparator(path[3]);
}

namespace {

bool Translate(const char* path, std::string& native, DWORD* error, bool limited) {
    DWORD dummy;
    if (!error)
        error = &dummy;
    if (!path) {
        *error = ERROR_INVALID_PARAMETER;
        return false;
    }
    size_t len = std::strlen(path);
    if (limited && len >= MAX_PATH) {
        *error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    if (len == 0) {
        *error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':') {
        std::string root = DriveRoot(path[0]);
        if (root.empty()) {
            *error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        native = JoinRoot(root, Slashes(path + 2));
        return true;
    }
    if (IsSeparator(path[0]) && IsSeparator(path[1])) {
        if (IsDeviceName(path)) {
            *error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        const char* p = path + 2;
        const char* serverEnd = p;
        while (*serverEnd && !IsSeparator(*serverEnd))
            ++serverEnd;
        const char* share = *serverEnd ? serverEnd + 1 : serverEnd;
        const char* shareEnd = share;
        while (*shareEnd && !IsSeparator(*shareEnd))
            ++shareEnd;
        if (serverEnd == p || shareEnd == share) {
            *error = ERROR_BAD_NETPATH;
            return false;
        }
        std::string server(p, serverEnd), shareName(share, shareEnd);
        std::string var = "MARVANE_SHARE_" + server + "_" + shareName;
        const char* v = Env(var);
        if (!v) {
            std::string upper = var;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 32);
            v = Env(upper);
        }
        if (!v) {
            *error = ERROR_BAD_NETPATH;
            return false;
        }
        native = JoinRoot(Slashes(v), Slashes(shareEnd));
        return true;
    }
    native = Slashes(path);
    return true;
}

} // namespace

bool ToNative(const char* path, std::string& native, DWORD* error) {
    return Translate(path, native, error, true);
}

bool ToNativeAnyLength(const char* path, std::string& native, DWORD* error) {
    return Translate(path, native, error, false);
}

} // namespace marvane::paths
