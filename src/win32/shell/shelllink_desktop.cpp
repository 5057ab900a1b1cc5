// Shortcuts as freedesktop desktop entries.
//
// The entry is what desktop launchers read (Type, Name, Comment, Exec, Path, Icon); the
// X-Marvane-* keys keep the exact texts and numbers, so that a shortcut reads back as written.
// An entry without them is read from its standard keys: the first word of Exec is the target,
// the rest the arguments.
#include "shell_info.h"
#include "win32/kernel/paths.h"
#include "win32/shell/shelllink_object.h"

#include <map>
#include <sstream>

namespace marvane::shell {
namespace {

// Escapes for a string value: backslash, line breaks, tab, a leading space.
std::string EscapeValue(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case ' ':
            out += i == 0 ? "\\s" : " ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string UnescapeValue(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One Exec word: quoted when it holds a reserved character; '%' doubled.
std::string ExecWord(const std::string& s) {
    bool quote = s.empty();
    std::string body;
    for (char c : s) {
        if (std::string(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string::npos)
            quote = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            body += '\\';
        body += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return quote ? "\"" + body + "\"" : body;
}

// The first word of an Exec line (quotes and escapes removed) and the rest of the line.
void SplitExec(const std::string& exec, std::string* first, std::string* rest) {
    size_t i = 0;
    std::string word;
    bool quoted = false;
    for (; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size())
                word += exec[++i];
            else if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ' ' || c == '\t') {
            break;
        } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            word += '%';
            ++i;
        } else {
            word += c;
        }
    }
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t'))
        ++i;
    *first = word;
    *rest = exec.substr(i);
}

std::string Native(const std::string& path) {
    std::string native;
    DWORD error = 0;
    if (!path.empty() && marvane::paths::ToNative(path.c_str(), native, &error))
        return native;
    return path;
}

std::string FileTitle(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool ParseInt(const std::string& s, long long* v) {
    try {
        size_t used = 0;
        *v = std::stoll(s, &used, 10);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

} // namespace

std::string EncodeDesktopEntry(const LinkData& link) {
    std::ostringstream out;
    std::string name = !link.description.empty() ? link.description : FileTitle(link.path);
    out << "[Desktop Entry]\n";
    out << "Type=Application\n";
    out << "Version=1.5\n";
    out << "Name=" << EscapeValue(name.empty() ? "Shortcut" : name) << "\n";
    if (!link.description.empty())
        out << "Comment=" << EscapeValue(link.description) << "\n";
    if (!link.path.empty()) {
        std::string exec = ExecWord(Native(link.path));
        if (!link.arguments.empty())
            exec += " " + link.arguments;
        out << "Exec=" << EscapeValue(exec) << "\n";
    }
    if (!link.workingDirectory.empty())
        out << "Path=" << EscapeValue(Native(link.workingDirectory)) << "\n";
    if (!link.iconLocation.empty())
        out << "Icon=" << EscapeValue(Native(link.iconLocation)) << "\n";
    out << "X-Marvane-Target=" << EscapeValue(link.path) << "\n";
    out << "X-Marvane-Arguments=" << EscapeValue(link.arguments) << "\n";
    out << "X-Marvane-WorkingDirectory=" << EscapeValue(link.workingDirectory) << "\n";
    out << "X-Marvane-Description=" << EscapeValue(link.description) << "\n";
    out << "X-Marvane-RelativePath=" << EscapeValue(link.relativePath) << "\n";
    out << "X-Marvane-IconLocation=" << EscapeValue(link.iconLocation) << "\n";
    out << "X-Marvane-IconIndex=" << link.iconIndex << "\n";
    out << "X-Marvane-HotKey=" << link.hotkey << "\n";
    out << "X-Marvane-ShowCommand=" << link.showCommand << "\n";
    return out.str();
}

bool DecodeDesktopEntry(const std::string& text, LinkData* result) {
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    if (!ReadKeyGroup(in, "Desktop Entry", keys))
        return false;
    for (auto& [key, value] : keys)
        value = UnescapeValue(value);
    auto get = [&](const char* k, std::string* v) {
        auto it = keys.find(k);
        if (it == keys.end())
            return false;
        *v = it->second;
        return true;
    };
    LinkData link;
    if (get("X-Marvane-Target", &link.path)) {
        get("X-Marvane-Arguments", &link.arguments);
        get("X-Marvane-WorkingDirectory", &link.workingDirectory);
        get("X-Marvane-Description", &link.description);
        get("X-Marvane-RelativePath", &link.relativePath);
        get("X-Marvane-IconLocation", &link.iconLocation);
    } else {
        std::string exec;
        if (get("Exec", &exec))
            SplitExec(exec, &link.path, &link.arguments);
        get("Path", &link.workingDirectory);
        get("Icon", &link.iconLocation);
        if (!get("Comment", &link.description))
            get("Name", &link.description);
    }
    std::string number;
    long long v = 0;
    if (get("X-Marvane-IconIndex", &number) && ParseInt(number, &v))
        link.iconIndex = static_cast<int>(v);
    if (get("X-Marvane-HotKey", &number) && ParseInt(number, &v) && v >= 0 && v <= 0xFFFF)
        link.hotkey = static_cast<WORD>(v);
    if (get("X-Marvane-ShowCommand", &number) && ParseInt(number, &v))
        link.showCommand = static_cast<int>(v);
    *result = std::move(link);
    return true;
}

} // namespace marvane::shell
