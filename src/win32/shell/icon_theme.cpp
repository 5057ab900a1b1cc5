// Freedesktop icon themes (index.theme, folders by size; PNG images only) and the shared MIME
// database (globs, descriptions and icon names).
#include "shell_info.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <fstream>
#include <map>
#include <mutex>
#include <png.h>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace marvane::files {
// Finds themed PNG icons, decodes them into pixels and derives MIME types, descriptions and icon
// names from file names. A file name can pass through MimeTypeOf and MimeIconNames to LookupIcon,
// whose result LoadPng scales to the wanted size. Both the icon and the MIME searches use the
// folder order of DataDirs, where earlier folders take precedence. The theme chain is read from
// disk on every lookup, while the MIME tables are cached in g_mime, which is used under
// g_mimeLock. MarvaneLookupIconA offers the icon search to C callers.
std::string HomeDir();
} // namespace marvane::files

namespace marvane::shell {
namespace {

// An unset variable and an empty one give the same result, so callers need just one test before
// applying a default.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

bool IsFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Empty fields are dropped, so "a,,b," gives "a" and "b".
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep))
        if (!cur.empty())
            out.push_back(cur);
    return out;
}

// Carriage returns are stripped too, so files with CRLF line ends read the same.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// ---- Themes -------------------------------------------------------------------------------------

struct ThemeDir {
    // Relative to the theme's folder, and also the name of the section in index.theme that
    // describes it.
    std::string path;
    int size = 0;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    int scale = 1;
    enum { Fixed, Scalable, Threshold } type = Threshold;
};

struct Theme {
    // Kept in the order of the Directories key, which decides between folders that fit equally
    // well.
    std::vector<ThemeDir> dirs;
    std::vector<std::string> inherits;
};

// Sections and keys of an index.theme file.
std::map<std::string, std::map<std::string, std::string>> ReadIni(const std::string& file) {
    std::map<std::string, std::map<std::string, std::string>> out;
    std::ifstream in(file);
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        // Only the first equals sign separates, so a value may contain more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // A repeated key takes its last value, and a repeated section adds to the earlier one.
        // Keys before the first heading land under an empty section name.
        out[section][Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
    }
    return out;
}

int ToInt(const std::map<std::string, std::string>& keys, const char* key, int fallback) {
    auto it = keys.find(key);
    if (it == keys.end())
        return fallback;
    char* end = nullptr;
    long v = std::strtol(it->second.c_str(), &end, 10);
    // Takes values from 1 to 99999 and falls back for anything else, including text without a
    // leading number. Trailing text is ignored: "48px" gives 48. An overflowing number is clamped
    // by strtol and then fails the range check.
    return end != it->second.c_str() && v > 0 && v < 100000 ? (int)v : fallback;
}

// The order is the search order: the user's own icons come before those of the data folders.
std::vector<std::string> IconBaseDirs() {
    std::vector<std::string> out;
    std::string home = marvane::files::HomeDir();
    if (!home.empty())
        out.push_back(home + "/.icons");
    for (const std::string& d : DataDirs())
        out.push_back(d + "/icons");
    return out;
}

// The first base folder with an index.theme defines the theme; later ones aren't merged in.
// FindInTheme still looks for the images under every base, so a theme's icons can be spread over
// several.
bool LoadTheme(const std::vector<std::string>& bases, const std::string& name, Theme& theme) {
    for (const std::string& base : bases) {
        std::string index = base + "/" + name + "/index.theme";
        if (!IsFile(index))
            continue;
        auto ini = ReadIni(index);
        auto& head = ini["Icon Theme"];
        for (const std::string& d : Split(head["Directories"], ',')) {
            // A folder that is listed but has no section is left out, as its size is unknown.
            auto it = ini.find(d);
            if (it == ini.end())
                continue;
            const auto& keys = it->second;
            ThemeDir td;
            td.path = d;
            td.size = ToInt(keys, "Size", 0);
            if (td.size <= 0)
                continue;
            td.scale = ToInt(keys, "Scale", 1);
            // The size has to be read before this, since it is the default for both limits.
            td.minSize = ToInt(keys, "MinSize", td.size);
            td.maxSize = ToInt(keys, "MaxSize", td.size);
            td.threshold = ToInt(keys, "Threshold", 2);
            auto type = keys.find("Type");
            // A missing or unknown type counts as Threshold, the default of the icon theme
            // specification.
            std::string t = type == keys.end() ? "Threshold" : type->second;
            td.type = t == "Fixed"      ? ThemeDir::Fixed
                      : t == "Scalable" ? ThemeDir::Scalable
                                        : ThemeDir::Threshold;
            theme.dirs.push_back(td);
        }
        theme.inherits = Split(head["Inherits"], ',');
        return true;
    }
    return false;
}

bool Matches(const ThemeDir& d, int size) {
    switch (d.type) {
    case ThemeDir::Fixed:
        return d.size == size;
    case ThemeDir::Scalable:
        return d.minSize <= size && size <= d.maxSize;
    default:
        // With size 48 and threshold 2, wanted sizes from 46 to 50 match.
        return d.size - d.threshold <= size && size <= d.size + d.threshold;
    }
}

// How many pixels the wanted size lies outside what the folder covers; 0 means it fits. A Scalable
// folder from 16 to 32 gives 8 for size 40 and 0 for size 24.
int Distance(const ThemeDir& d, int size) {
    switch (d.type) {
    case ThemeDir::Fixed:
        return std::abs(d.size - size);
    case ThemeDir::Scalable:
        return size < d.minSize ? d.minSize - size : size > d.maxSize ? size - d.maxSize : 0;
    default:
        return size < d.size - d.threshold   ? d.minSize - size
               : size > d.size + d.threshold ? size - d.maxSize
                                             : 0;
    }
}

// Works in two passes. The first takes the icon from a folder that matches the size, the second
// from the nearest folder that has it. An empty result means the theme lacks the icon as a PNG at
// scale 1.
std::string FindInTheme(const std::vector<std::string>& bases, const std::string& themeName,
                        const Theme& theme, const std::string& name, int size) {
    for (const ThemeDir& d : theme.dirs) {
        // Folders for other scales hold images with more pixels than their nominal size says, so
        // both passes leave them out.
        if (d.scale != 1 || !Matches(d, size))
            continue;
        for (const std::string& base : bases) {
            std::string f = base + "/" + themeName + "/" + d.path + "/" + name + ".png";
            if (IsFile(f))
                return f;
        }
    }
    std::string best;
    int bestDistance = INT_MAX;
    for (const ThemeDir& d : theme.dirs) {
        if (d.scale != 1)
            continue;
        int dist = Distance(d, size);
        // Compared before the disk is touched, which saves file checks. Since an equal distance is
        // skipped, the folder listed first wins a tie: for size 40, fixed folders of 32 and 48 are
        // both 8 away.
        if (dist >= bestDistance)
            continue;
        for (const std::string& base : bases) {
            std::string f = base + "/" + themeName + "/" + d.path + "/" + name + ".png";
            if (IsFile(f)) {
                best = f;
                bestDistance = dist;
                break;
            }
        }
    }
    return best;
}

// The theme the desktop settings name (GTK's settings file), or empty.
std::string DesktopThemeName() {
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty())
        config = marvane::files::HomeDir() + "/.config";
    // The first file with a nonempty theme name wins, so the GTK 4 setting precedes the GTK 3 one.
    for (const char* file : {"/gtk-4.0/settings.ini", "/gtk-3.0/settings.ini"}) {
        auto ini = ReadIni(config + file);
        auto s = ini.find("Settings");
        if (s == ini.end())
            continue;
        auto it = s->second.find("gtk-icon-theme-name");
        if (it != s->second.end() && !it->second.empty())
            return it->second;
    }
    return {};
}

// The themes to look in, in order: the chosen one, what it inherits (depth first), hicolor.
std::vector<std::pair<std::string, Theme>> ThemeChain(const std::vector<std::string>& bases) {
    std::vector<std::pair<std::string, Theme>> chain;
    std::set<std::string> seen;
    // The environment variable overrides the desktop's setting; Adwaita is the choice when neither
    // names a theme.
    std::string first = Env("MARVANE_ICON_THEME");
    if (first.empty())
        first = DesktopThemeName();
    if (first.empty())
        first = "Adwaita";
    // Adwaita stands behind the chosen theme, as the desktop's toolkit falls back on it.
    std::vector<std::string> pending{first, "Adwaita"};
    // Bounds the work for long inheritance chains to 32 loaded themes, not counting hicolor.
    while (!pending.empty() && chain.size() < 32) {
        std::string n = pending.front();
        pending.erase(pending.begin());
        // hicolor is held back so that it comes last even when a theme inherits it. The set of
        // seen names ends inheritance loops and keeps a theme at its first position. A name with a
        // slash would be a path rather than a theme folder.
        if (n == "hicolor" || n.find('/') != std::string::npos || !seen.insert(n).second)
            continue;
        Theme t;
        if (!LoadTheme(bases, n, t))
            continue;
        // Putting the parents in front makes the walk depth first. If the first theme inherits B
        // and C, the list becomes B, C, Adwaita, and the parents of B then go before C. This must
        // happen before the theme is moved into the chain, which takes its inherits list along.
        pending.insert(pending.begin(), t.inherits.begin(), t.inherits.end());
        chain.emplace_back(n, std::move(t));
    }
    Theme hicolor;
    if (LoadTheme(bases, "hicolor", hicolor))
        chain.emplace_back("hicolor", std::move(hicolor));
    return chain;
}

// ---- MIME database ------------------------------------------------------------------------------

struct Glob {
    int weight;
    std::string type;
    std::string pattern;
    bool caseSensitive;
};

struct MimeData {
    std::string key; // the data folders it was read from
    std::vector<Glob> globs;
    // Both map a MIME type to an icon name: one for the exact type, one for its general kind.
    std::map<std::string, std::string> icons, generic;
};

// Guards g_mime. Mime() returns a reference into it, so a caller must hold the lock until it has
// finished with the data, not just during the call.
std::mutex g_mimeLock;
MimeData g_mime;

std::string Lower(std::string s) {
    // The cast matters: tolower is undefined for negative values, which bytes above 127 are where
    // char is signed.
    for (char& c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
}

void ReadPairs(const std::string& file, std::map<std::string, std::string>& into) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        size_t c = line.find(':');
        if (line.empty() || line[0] == '#' || c == std::string::npos)
            continue;
        // emplace keeps an existing entry, so the data folder read first wins over later ones.
        into.emplace(line.substr(0, c), Trim(line.substr(c + 1)));
    }
}

// Must be called with g_mimeLock held. The tables are read again when the list of data folders
// changes, but changes to the files in the same folders aren't noticed.
const MimeData& Mime() {
    std::vector<std::string> dirs = DataDirs();
    std::string key;
    for (const std::string& d : dirs)
        key += d + "\n";
    // A fresh g_mime has an empty key, so an empty key must not count as a cache hit.
    if (g_mime.key == key && !key.empty())
        return g_mime;
    MimeData m;
    m.key = key;
    for (const std::string& d : dirs) {
        std::ifstream in(d + "/mime/globs2");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::vector<std::string> f;
            size_t start = 0;
            // Splits off the first three fields. "50:text/x-csrc:*.c:cs" gives the weight, type
            // and pattern, and leaves start at the flags "cs". With no third colon the pattern is
            // the rest of the line, and npos marks the absence of flags.
            for (int i = 0; i < 3; ++i) {
                size_t c = line.find(':', start);
                if (c == std::string::npos) {
                    f.push_back(line.substr(start));
                    start = std::string::npos;
                    break;
                }
                f.push_back(line.substr(start, c - start));
                start = c + 1;
            }
            std::string flags = start == std::string::npos ? "" : line.substr(start);
            if (f.size() < 3 || f[1].empty() || f[2].empty())
                continue;
            m.globs.push_back(
                Glob{std::atoi(f[0].c_str()), f[1], f[2], flags.find("cs") != std::string::npos});
        }
        ReadPairs(d + "/mime/icons", m.icons);
        ReadPairs(d + "/mime/generic-icons", m.generic);
    }
    // Replaced in one step after everything is read; references from earlier calls see their data
    // vanish here.
    g_mime = std::move(m);
    return g_mime;
}

// Tells whole file names such as "makefile" from patterns with wildcards.
bool Literal(const std::string& p) {
    return p.find_first_of("*?[") == std::string::npos;
}

} // namespace

// The order is the precedence: the user's data folder first, then the system ones. Unset variables
// get the defaults of the XDG base directory specification.
std::vector<std::string> DataDirs() {
    std::vector<std::string> out;
    std::string home = Env("XDG_DATA_HOME");
    if (home.empty() && !marvane::files::HomeDir().empty())
        home = marvane::files::HomeDir() + "/.local/share";
    if (!home.empty())
        out.push_back(home);
    std::string dirs = Env("XDG_DATA_DIRS");
    if (dirs.empty())
        dirs = "/usr/local/share:/usr/share";
    for (const std::string& d : Split(dirs, ':'))
        if (std::find(out.begin(), out.end(), d) == out.end())
            out.push_back(d);
    return out;
}

// Returns the path of a PNG, or an empty string. The theme order counts for more than the size: an
// icon of a distant size in the first theme is preferred to an exact one in a later theme.
std::string LookupIcon(const std::string& name, int size) {
    if (name.empty() || name.find('/') != std::string::npos || size <= 0)
        return {};
    std::vector<std::string> bases = IconBaseDirs();
    for (const auto& [themeName, theme] : ThemeChain(bases)) {
        std::string f = FindInTheme(bases, themeName, theme, name, size);
        if (!f.empty())
            return f;
    }
    // Last resort: these images belong to no theme, and the wanted size plays no part in choosing
    // them.
    for (const std::string& d : DataDirs()) {
        std::string f = d + "/pixmaps/" + name + ".png";
        if (IsFile(f))
            return f;
    }
    return {};
}

// Fills pixels with size by size values of the form 0xAARRGGBB, with colours not multiplied by
// alpha. Images that aren't square are stretched to fit. On failure pixels keeps its old content.
// The size must be positive, as nothing here checks it.
bool LoadPng(const std::string& file, int size, std::vector<uint32_t>& pixels) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, file.c_str()))
        return false;
    // Set before PNG_IMAGE_SIZE is used, which computes the buffer size from the format; libpng
    // then converts to four bytes per pixel.
    img.format = PNG_FORMAT_RGBA;
    // The limit keeps the decoded buffer to at most 4096 * 4096 * 4 bytes, which is 64 MiB.
    if (img.width == 0 || img.height == 0 || img.width > 4096 || img.height > 4096) {
        png_image_free(&img);
        return false;
    }
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    const int w = (int)img.width, h = (int)img.height;
    pixels.assign(size_t(size) * size, 0);
    // Area average with alpha weighting, so that transparent pixels do not darken the edges.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The source columns this pixel covers, the end being exclusive. Shrinking 64 to 16, x
            // = 1 covers 4 to 7. Enlarging 16 to 48, x = 1 would cover none, as both ends round to
            // 0, so the maximum makes it column 0.
            int x0 = x * w / size, x1 = std::max(x0 + 1, (x + 1) * w / size);
            int y0 = y * h / size, y1 = std::max(y0 + 1, (y + 1) * h / size);
            double r = 0, g = 0, b = 0, a = 0;
            int n = 0;
            for (int sy = y0; sy < y1 && sy < h; ++sy)
                for (int sx = x0; sx < x1 && sx < w; ++sx) {
                    const uint8_t* p = &rgba[(size_t(sy) * w + sx) * 4];
                    double pa = p[3];
                    r += p[0] * pa;
                    g += p[1] * pa;
                    b += p[2] * pa;
                    a += pa;
                    n++;
                }
            // A wholly transparent area keeps the zero set above; this also avoids dividing by
            // zero.
            if (!n || a <= 0)
                continue;
            // Dividing by the alpha sum undoes the weighting. One opaque red and one transparent
            // pixel give 255 * 255 / 255, so red stays 255, while alpha averages over both pixels
            // to 128.
            auto ch = [&](double v) { return (uint32_t)std::clamp(v / a + 0.5, 0.0, 255.0); };
            uint32_t alpha = (uint32_t)std::clamp(a / n + 0.5, 0.0, 255.0);
            pixels[size_t(y) * size + x] = (alpha << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
        }
    return true;
}

std::string MimeTypeOf(const std::string& fileName) {
    // Held to the end, because best points into the shared table; the return value is a copy.
    std::lock_guard<std::mutex> g(g_mimeLock);
    const MimeData& m = Mime();
    std::string lower = Lower(fileName);
    // Literal names first, then the pattern of the highest weight, the longest of equal weights.
    const Glob* best = nullptr;
    for (const Glob& gl : m.globs) {
        if (!Literal(gl.pattern))
            continue;
        // Among literal names of equal weight the one read first stays, so earlier data folders
        // win.
        if (gl.caseSensitive ? gl.pattern == fileName : Lower(gl.pattern) == lower)
            if (!best || gl.weight > best->weight)
                best = &gl;
    }
    // Returning here lets a literal name beat any wildcard pattern, whatever the weights.
    if (best)
        return best->type;
    for (const Glob& gl : m.globs) {
        if (Literal(gl.pattern))
            continue;
        bool hit = gl.caseSensitive ? fnmatch(gl.pattern.c_str(), fileName.c_str(), 0) == 0
                                    : fnmatch(Lower(gl.pattern).c_str(), lower.c_str(), 0) == 0;
        if (!hit)
            continue;
        // For "a.tar.gz" both "*.gz" and "*.tar.gz" match; at equal weight the longer pattern
        // decides.
        if (!best || gl.weight > best->weight ||
            (gl.weight == best->weight && gl.pattern.size() > best->pattern.size()))
            best = &gl;
    }
    return best ? best->type : std::string();
}

std::string MimeComment(const std::string& type) {
    // The type becomes part of a file path below, so ".." is refused to stay inside the mime
    // folder.
    if (type.empty() || type.find("..") != std::string::npos)
        return {};
    for (const std::string& d : DataDirs()) {
        std::ifstream in(d + "/mime/" + type + ".xml");
        if (!in)
            continue;
        std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Finds just the plain tag. Translated comments carry a language attribute and so don't
        // match.
        size_t at = xml.find("<comment>");
        if (at == std::string::npos)
            continue;
        // Steps over the 9 characters of the opening tag.
        at += 9;
        size_t end = xml.find("</comment>", at);
        if (end == std::string::npos)
            continue;
        std::string raw = xml.substr(at, end - at), out;
        static const std::pair<const char*, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        // One pass from left to right, so decoded text isn't decoded again: "&amp;lt;" becomes
        // "&lt;" and not "<".
        for (size_t i = 0; i < raw.size(); ++i) {
            bool done = false;
            for (auto& [e, c] : entities)
                if (raw.compare(i, std::strlen(e), e) == 0) {
                    out += c;
                    // One less than the entity's length, as the loop adds the last step itself.
                    i += std::strlen(e) - 1;
                    done = true;
                    break;
                }
            if (!done)
                out += raw[i];
        }
        return Trim(out);
    }
    return {};
}

// Names to try in order, from specific to general. For "image/png" that is the database's own icon
// if it lists one, "image-png", the listed generic icon, and "image-x-generic". Names can repeat,
// and none is checked for existence.
std::vector<std::string> MimeIconNames(const std::string& type) {
    std::vector<std::string> out;
    if (type.empty())
        return out;
    std::lock_guard<std::mutex> g(g_mimeLock);
    const MimeData& m = Mime();
    auto icon = m.icons.find(type);
    if (icon != m.icons.end())
        out.push_back(icon->second);
    std::string dashed = type;
    std::replace(dashed.begin(), dashed.end(), '/', '-');
    out.push_back(dashed);
    auto generic = m.generic.find(type);
    if (generic != m.generic.end())
        out.push_back(generic->second);
    out.push_back(type.substr(0, type.find('/')) + "-x-generic");
    return out;
}

} // namespace marvane::shell

extern "C" {

// Returns the path length without the terminator on success and 0 on failure. A buffer that is too
// small gives the needed size including the terminator, so a null buffer with cch 0 asks for the
// size.
DWORD WINAPI MarvaneLookupIconA(LPCSTR pszName, int nSize, LPSTR pszPath, DWORD cch) {
    if (!pszName || (!pszPath && cch)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string f = marvane::shell::LookupIcon(pszName, nSize);
    if (f.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // A path of 30 characters needs cch of at least 31. With less, the result is 31 and the buffer
    // stays untouched; since that result is nonzero too, callers must compare it with cch or check
    // the last error.
    if (f.size() + 1 > cch) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return (DWORD)f.size() + 1;
    }
    std::memcpy(pszPath, f.c_str(), f.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return (DWORD)f.size();
}
}
