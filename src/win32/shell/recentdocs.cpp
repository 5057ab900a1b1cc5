// SHAddToRecentDocs over the freedesktop recently-used bookmark file.
#include "win32/recentdocs.h"
#include "win32/kernel/file_common.h"
#include "win32/modules.h"
#include "win32/shell/shell_info.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string StorePath() {
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            if (passwd* pw = getpwuid(getuid()))
                home = pw->pw_dir;
        base = std::string(home ? home : "") + "/.local/share";
    }
    return base + "/recently-used.xbel";
}

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// file:// address of an absolute path, with the bytes that addresses may not hold escaped.
std::string FileUri(const std::string& path) {
    std::string out = "file://";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string Now() {
    time_t t = time(nullptr);
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string ProgramName() {
    char buf[4096];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    std::string p(buf, n < sizeof buf ? n : 0);
    size_t cut = p.find_last_of('/');
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n>\n";

std::string Entry(const std::string& uri, const std::string& mime, const std::string& added,
                  const std::string& now, const std::string& app, int count) {
    std::string e = "  <bookmark href=\"" + Escape(uri) + "\" added=\"" + added + "\" modified=\"" +
                    now + "\" visited=\"" + now + "\">\n";
    e += "    <info>\n      <metadata owner=\"http://freedesktop.org\">\n";
    e += "        <mime:mime-type type=\"" + Escape(mime) + "\"/>\n";
    e += "        <bookmark:applications>\n";
    e += "          <bookmark:application name=\"" + Escape(app) + "\" exec=\"" +
         Escape("'" + app + " %u'") + "\" modified=\"" + now + "\" count=\"" +
         std::to_string(count) + "\"/>\n";
    e += "        </bookmark:applications>\n      </metadata>\n    </info>\n  </bookmark>\n";
    return e;
}

// The value of attribute name in the first tag of text, or empty.
std::string Attribute(const std::string& text, const std::string& name) {
    std::string key = " " + name + "=\"";
    size_t at = text.find(key);
    if (at == std::string::npos)
        return {};
    at += key.size();
    size_t end = text.find('"', at);
    return end == std::string::npos ? std::string() : text.substr(at, end - at);
}

bool WriteWhole(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp." + std::to_string(getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

extern "C" {

MARVANE_API void WINAPI SHAddToRecentDocs(UINT uFlags, LPCVOID pv) {
    std::string store = StorePath();
    std::string native;
    if (pv) {
        if (uFlags != SHARD_PATHA || !marvane::files::Native(static_cast<const char*>(pv), native))
            return;
        if (native[0] != '/') {
            char cwd[4096];
            if (!getcwd(cwd, sizeof cwd))
                return;
            native = std::string(cwd) + "/" + native;
        }
        struct stat st;
        if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return; // only documents that exist are listed
    }
    std::string folder = store.substr(0, store.find_last_of('/'));
    for (size_t cut = folder.find('/', 1); cut != std::string::npos;
         cut = folder.find('/', cut + 1))
        mkdir(folder.substr(0, cut).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    int lock = open((store + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return;
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    std::string text;
    {
        std::ifstream in(store, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The bookmarks kept, without the one of this document.
    std::string uri = pv ? FileUri(native) : std::string();
    std::string kept, added = Now();
    int count = 1;
    for (size_t at = text.find("<bookmark "); pv && at != std::string::npos;) {
        size_t end = text.find("</bookmark>", at);
        if (end == std::string::npos)
            break;
        end += 11;
        std::string entry = text.substr(at, end - at);
        if (Attribute(entry, "href") == Escape(uri)) {
            if (std::string a = Attribute(entry, "added"); !a.empty())
                added = a;
            std::string c = Attribute(entry.substr(entry.find("<bookmark:application ")), "count");
            count = c.empty() ? 1 : std::atoi(c.c_str()) + 1;
        } else {
            kept += "  " + entry + "\n";
        }
        at = text.find("<bookmark ", end);
    }
    std::string out = kHeader + kept;
    if (pv) {
        std::string mime = marvane::shell::MimeTypeOf(native);
        out += Entry(uri, mime.empty() ? "application/octet-stream" : mime, added, Now(),
                     ProgramName(), count);
    }
    out += "</xbel>\n";
    WriteWhole(store, out);
    close(lock);
}

} // extern "C"
