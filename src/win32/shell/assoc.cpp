// AssocQueryStringA from the desktop's MIME associations: the shared MIME database gives a
// type for the extension, the mimeapps.list files (then mimeinfo.cache) its default
// application, and that application's desktop entry the strings.
#include "shell_info.h"
#include "win32/errors.h"
#include "win32/shlwapi.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace marvane::files {
std::string HomeDir();
}

namespace {

using Group = std::map<std::string, std::string>;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(sep, start);
        if (end == std::string::npos)
            end = s.size();
        if (end > start)
            out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool IsFile(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One group of a desktop-style file: keys without locale as written.
Group ReadGroup(const std::string& file, const std::string& group) {
    Group g;
    std::ifstream in(file);
    marvane::shell::ReadKeyGroup(in, group, g);
    return g;
}

struct Places {
    std::vector<std::string> lists; // mimeapps.list files, most important first
    std::vector<std::string> apps;  // applications folders, most important first
};

Places PlacesOf(bool user) {
    Places p;
    std::vector<std::string> desktops;
    for (std::string d : Split(Env("XDG_CURRENT_DESKTOP"), ':')) {
        for (char& c : d)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        desktops.push_back(d);
    }
    auto add = [&](const std::string& dir) {
        for (const std::string& d : desktops)
            p.lists.push_back(dir + "/" + d + "-mimeapps.list");
        p.lists.push_back(dir + "/mimeapps.list");
    };
    std::string home = marvane::files::HomeDir();
    if (user) {
        std::string config = Env("XDG_CONFIG_HOME");
        if (config.empty() && !home.empty())
            config = home + "/.config";
        if (!config.empty())
            add(config);
    }
    std::string configDirs = Env("XDG_CONFIG_DIRS");
    for (const std::string& d : Split(configDirs.empty() ? "/etc/xdg" : configDirs, ':'))
        add(d);
    std::vector<std::string> data;
    if (user) {
        std::string dataHome = Env("XDG_DATA_HOME");
        if (dataHome.empty() && !home.empty())
            dataHome = home + "/.local/share";
        if (!dataHome.empty())
            data.push_back(dataHome);
    }
    std::string dataDirs = Env("XDG_DATA_DIRS");
    for (const std::string& d :
         Split(dataDirs.empty() ? "/usr/local/share:/usr/share" : dataDirs, ':'))
        data.push_back(d);
    for (const std::string& d : data) {
        add(d + "/applications");
        p.apps.push_back(d + "/applications");
    }
    return p;
}

// The file of a desktop entry id, or empty.
std::string EntryFile(const Places& p, const std::string& id) {
    for (const std::string& dir : p.apps) {
        std::string f = dir + "/" + id;
        if (IsFile(f))
            return f;
    }
    return {};
}

// The default application's desktop entry for a MIME type, or empty.
std::string DefaultEntry(const Places& p, const std::string& type) {
    for (const char* group : {"Default Applications", "Added Associations"})
        for (const std::string& list : p.lists)
            for (const std::string& id : Split(ReadGroup(list, group)[type], ';'))
                if (std::string f = EntryFile(p, id); !f.empty())
                    return f;
    for (const std::string& dir : p.apps)
        for (const std::string& id :
             Split(ReadGroup(dir + "/mimeinfo.cache", "MIME Cache")[type], ';'))
            if (std::string f = EntryFile(p, id); !f.empty())
                return f;
    return {};
}

// The arguments of an Exec value, with its quoting undone.
std::vector<std::string> ExecArgs(const std::string& exec) {
    std::vector<std::string> args;
    std::string cur;
    bool quoted = false, any = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size()) {
                cur += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ' ' || c == '\t') {
            if (any || !cur.empty())
                args.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    if (any || !cur.empty())
        args.push_back(cur);
    return args;
}

std::string OnPath(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return name;
    std::string path = Env("PATH");
    for (const std::string& dir : Split(path.empty() ? "/usr/local/bin:/usr/bin:/bin" : path, ':'))
        if (std::string f = dir + "/" + name; access(f.c_str(), X_OK) == 0 && IsFile(f))
            return f;
    return {};
}

// An argument as a command line holds it: quoted when it has a space or a quote.
std::string Quote(const std::string& a, bool always) {
    if (!always && !a.empty() && a.find_first_of(" \t\"") == std::string::npos)
        return a;
    std::string out = "\"";
    for (char c : a) {
        if (c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The Exec argument with its field codes: the file ones become %1, the others go.
bool Expand(const std::string& arg, std::string& out, bool& file) {
    if (arg == "%i" || arg == "%c" || arg == "%k")
        return false;
    out.clear();
    file = false;
    for (size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] != '%' || i + 1 == arg.size()) {
            out += arg[i];
            continue;
        }
        char code = arg[++i];
        if (code == '%') {
            out += '%';
        } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
            out += "%1";
            file = true;
        }
    }
    return true;
}

HRESULT Give(const std::string& value, ASSOCF flags, LPSTR out, DWORD* cch) {
    DWORD need = static_cast<DWORD>(value.size() + 1);
    if (!out) {
        *cch = need;
        return S_FALSE;
    }
    if (*cch < need && (flags & ASSOCF_NOTRUNCATE || *cch == 0)) {
        *cch = need;
        return E_POINTER;
    }
    size_t n = need <= *cch ? value.size() : *cch - 1;
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    *cch = static_cast<DWORD>(n + 1);
    return S_OK;
}

} // namespace

namespace marvane::shell {

bool ReadKeyGroup(std::istream& in, const std::string& group,
                  std::map<std::string, std::string>& keys) {
    std::string line;
    bool inside = false, seen = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inside = line == "[" + group + "]";
            seen = seen || inside;
            continue;
        }
        size_t eq = line.find('=');
        if (!inside || eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        size_t start = value.find_first_not_of(' ');
        value = start == std::string::npos ? std::string() : value.substr(start);
        keys.emplace(key, value); // the first occurrence wins
    }
    return seen;
}

} // namespace marvane::shell

extern "C" {

MARVANE_API HRESULT WINAPI AssocQueryStringA(ASSOCF flags, ASSOCSTR str, LPCSTR pszAssoc,
                                             LPCSTR pszExtra, LPSTR pszOut, DWORD* pcchOut) {
    if (!pszAssoc || !*pszAssoc || !pcchOut)
        return E_INVALIDARG;
    const HRESULT none = HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);
    if (pszExtra && *pszExtra && strcasecmp(pszExtra, "open") != 0)
        return none;
    std::string type;
    if (pszAssoc[0] == '.')
        type = marvane::shell::MimeTypeOf(std::string("file") + pszAssoc);
    else if (std::strchr(pszAssoc, '/'))
        type = pszAssoc;
    if (type.empty())
        return none;
    if (str == ASSOCSTR_CONTENTTYPE)
        return Give(type, flags, pszOut, pcchOut);
    if (str == ASSOCSTR_FRIENDLYDOCNAME) {
        std::string comment = marvane::shell::MimeComment(type);
        return comment.empty() ? none : Give(comment, flags, pszOut, pcchOut);
    }
    if (str != ASSOCSTR_COMMAND && str != ASSOCSTR_EXECUTABLE && str != ASSOCSTR_FRIENDLYAPPNAME)
        return none;
    Places places = PlacesOf(!(flags & ASSOCF_NOUSERSETTINGS));
    std::string entry = DefaultEntry(places, type);
    if (entry.empty())
        return none;
    Group g = ReadGroup(entry, "Desktop Entry");
    if (str == ASSOCSTR_FRIENDLYAPPNAME)
        return g["Name"].empty() ? none : Give(g["Name"], flags, pszOut, pcchOut);
    std::vector<std::string> args = ExecArgs(g["Exec"]);
    if (args.empty())
        return none;
    std::string program = OnPath(args[0]);
    if (program.empty())
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (str == ASSOCSTR_EXECUTABLE)
        return Give(program, flags, pszOut, pcchOut);
    std::string command = Quote(program, true);
    bool hasFile = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string a;
        bool file;
        if (!Expand(args[i], a, file))
            continue;
        hasFile |= file;
        command += " " + Quote(a, file);
    }
    if (!hasFile) // the document comes last, as the entry's program takes it
        command += " \"%1\"";
    return Give(command, flags, pszOut, pcchOut);
}

} // extern "C"
