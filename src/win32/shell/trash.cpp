// The desktop's trash: items moved whole, with a .trashinfo record written before the move.
#include "shell_trash.h"
#include "../kernel/file_common.h"
#include "win32/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace marvane::shell {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

std::string ParentOf(const std::string& p) {
    size_t s = p.find_last_of('/');
    if (s == std::string::npos)
        return ".";
    return s == 0 ? "/" : p.substr(0, s);
}

std::string NameOf(const std::string& p) {
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// An absolute path without "." and ".." components and repeated separators (the item itself is
// not resolved: a link is trashed as a link).
std::string Absolute(const std::string& p) {
    std::string in = p;
    if (in.empty() || in[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        in = std::string(cwd ? cwd : "/") + "/" + in;
        std::free(cwd);
    }
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        size_t j = in.find('/', i);
        if (j == std::string::npos)
            j = in.size();
        std::string part = in.substr(i, j - i);
        if (part == "..") {
            size_t s = out.find_last_of('/');
            out.erase(s == std::string::npos ? 0 : s);
        } else if (!part.empty() && part != ".") {
            out += "/" + part;
        }
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

// The folder at the top of the file system that holds path.
std::string MountTop(const std::string& path, dev_t dev) {
    std::string top = path;
    while (top != "/") {
        std::string up = ParentOf(top);
        struct stat st;
        if (::lstat(up.c_str(), &st) != 0 || st.st_dev != dev)
            break;
        top = up;
    }
    return top;
}

// A folder made for the current user alone, or an existing one that is a real folder of ours.
bool OwnFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool TrashFolders(const std::string& trash) {
    return OwnFolder(trash) && OwnFolder(trash + "/files") && OwnFolder(trash + "/info");
}

// Percent-encodes every byte but the unreserved characters and '/'.
std::string Escaped(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

DWORD WinError(int err, const std::string& native) {
    return files::ErrnoToWin32(err, native);
}

// Writes the record and moves the item under a name free in both folders.
DWORD MoveInto(const std::string& trash, const std::string& item, const std::string& recorded) {
    char when[32];
    time_t now = ::time(nullptr);
    struct tm tmv;
    ::localtime_r(&now, &tmv);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &tmv);
    std::string record =
        "[Trash Info]\nPath=" + Escaped(recorded) + "\nDeletionDate=" + when + "\n";
    std::string base = NameOf(item);
    for (int n = 1; n < 100000; ++n) {
        std::string name = n == 1 ? base : base + "." + std::to_string(n);
        std::string info = trash + "/info/" + name + ".trashinfo";
        int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return WinError(errno, info);
        }
        bool written = ::write(fd, record.data(), record.size()) == ssize_t(record.size());
        int werr = errno;
        if (::close(fd) != 0 && written) {
            written = false;
            werr = errno;
        }
        if (!written) {
            ::unlink(info.c_str());
            return WinError(werr, info);
        }
        std::string dest = trash + "/files/" + name;
        if (::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0)
            return ERROR_SUCCESS;
        int err = errno;
        ::unlink(info.c_str());
        if (err == EEXIST)
            continue; // a stray item without its record: try the next name
        return WinError(err, item);
    }
    return ERROR_FILE_EXISTS;
}

} // namespace

std::string HomeTrash() {
    std::string data = Env("XDG_DATA_HOME");
    if (data.empty()) {
        std::string home = Env("HOME");
        if (home.empty())
            if (const struct passwd* pw = ::getpwuid(::getuid()))
                home = pw->pw_dir ? pw->pw_dir : "";
        data = (home.empty() ? std::string("/") : home) + "/.local/share";
    }
    return data + "/Trash";
}

DWORD MoveToTrash(const std::string& native) {
    std::string item = Absolute(native);
    struct stat st;
    if (::lstat(item.c_str(), &st) != 0)
        return WinError(errno, item);
    if (item == "/")
        return ERROR_ACCESS_DENIED;
    std::string home = HomeTrash();
    // the home trash's own file system: the first existing folder on the way to it
    std::string probe = home;
    struct stat hs;
    while (::stat(probe.c_str(), &hs) != 0 && probe != "/")
        probe = ParentOf(probe);
    if (hs.st_dev == st.st_dev) {
        for (size_t at = 1; (at = home.find('/', at)) != std::string::npos; ++at)
            ::mkdir(home.substr(0, at).c_str(), 0700); // the data folder's own chain
        if (!TrashFolders(home))
            return WinError(errno, home);
        if (Absolute(home).compare(0, item.size() + 1, item + "/") == 0 || Absolute(home) == item)
            return ERROR_ACCESS_DENIED; // the trash itself, or a folder that holds it
        return MoveInto(home, item, item);
    }
    // another file system: its shared .Trash/<uid> when the administrator made one (a sticky
    // folder, not a link), else .Trash-<uid>; records name the item relative to the top
    std::string top = MountTop(item, st.st_dev);
    if (top == item)
        return ERROR_ACCESS_DENIED;
    std::string uid = std::to_string(::getuid());
    std::string shared = (top == "/" ? std::string() : top) + "/.Trash";
    struct stat ss;
    std::string trash;
    if (::lstat(shared.c_str(), &ss) == 0 && S_ISDIR(ss.st_mode) && (ss.st_mode & S_ISVTX) &&
        TrashFolders(shared + "/" + uid))
        trash = shared + "/" + uid;
    else if (TrashFolders(shared + "-" + uid))
        trash = shared + "-" + uid;
    else
        return ERROR_NOT_SAME_DEVICE;
    std::string relative = top == "/" ? item.substr(1) : item.substr(top.size() + 1);
    return MoveInto(trash, item, relative);
}

} // namespace marvane::shell
