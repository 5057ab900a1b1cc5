// Private profile files: parsed files are kept in a cache that a change by any process
// invalidates (device, inode, size, modification and change times); writes build the new file
// beside the old one and rename it over, under a lock file shared by every process.
#include "win32/profile.h"

#include "win32/files.h"

#include "win32/kernel/paths.h"
#include "win32/kernel/profile_parse.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

using marvane::profile::Document;
using marvane::profile::Line;
using marvane::profile::Section;

namespace {

constexpr size_t kCacheCapacity = 64;

DWORD ErrnoToWin32(int e, bool creating = false) {
    switch (e) {
    case ENOENT:
        return creating ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// The Windows folder, as GetWindowsDirectoryA gives it.
std::string WindowsFolder() {
    char buf[4096];
    UINT n = GetWindowsDirectoryA(buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string(".");
}

// The host path of a profile file name; a name without a folder lives in the Windows folder.
bool Resolve(LPCSTR fileName, std::string& native, DWORD* error) {
    if (!fileName)
        fileName = "win.ini";
    if (!*fileName) {
        *error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    if (!marvane::paths::ToNative(fileName, native, error))
        return false;
    bool bare =
        std::strpbrk(fileName, "\\/") == nullptr &&
        !(((fileName[0] | 0x20) >= 'a' && (fileName[0] | 0x20) <= 'z') && fileName[1] == ':');
    if (bare)
        native = WindowsFolder() + "/" + native;
    return true;
}

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};

    static Identity Of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const Identity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct CacheEntry {
    Identity id;
    std::shared_ptr<const Document> doc;
    uint64_t lastUse = 0;
};

std::mutex g_cacheMutex;
std::unordered_map<std::string, CacheEntry>& Cache() {
    static auto* cache = new std::unordered_map<std::string, CacheEntry>(); // lives to the end
    return *cache;
}
uint64_t g_useClock = 0;

std::shared_ptr<const Document> CacheLookup(const std::string& path, const Identity& id) {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto& cache = Cache();
    auto it = cache.find(path);
    if (it == cache.end() || !(it->second.id == id))
        return nullptr;
    it->second.lastUse = ++g_useClock;
    return it->second.doc;
}

void CacheStore(const std::string& path, const Identity& id, std::shared_ptr<const Document> doc) {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto& cache = Cache();
    if (cache.size() >= kCacheCapacity && cache.find(path) == cache.end()) {
        auto oldest = cache.begin();
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        cache.erase(oldest);
    }
    CacheEntry& e = cache[path];
    e.id = id;
    e.doc = std::move(doc);
    e.lastUse = ++g_useClock;
}

// Reads and parses the file at path. Returns nullptr and sets *error when it cannot be read.
std::shared_ptr<const Document> ReadAndParse(const std::string& path, DWORD* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = ErrnoToWin32(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = ERROR_ACCESS_DENIED;
        close(fd);
        return nullptr;
    }
    std::string data;
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == data.size())
            data.resize(got + 65536); // the file grew since fstat
        ssize_t r = read(fd, data.data() + got, data.size() - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            *error = ERROR_READ_FAULT;
            close(fd);
            return nullptr;
        }
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    data.resize(got);
    struct stat after;
    if (fstat(fd, &after) != 0)
        after = st;
    close(fd);
    auto doc = std::make_shared<const Document>(Document::Parse(data));
    CacheStore(path, Identity::Of(after), doc);
    return doc;
}

// The parsed file, from the cache while it is unchanged. nullptr when missing or unreadable.
std::shared_ptr<const Document> Load(const std::string& path, DWORD* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = ErrnoToWin32(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    if (auto doc = CacheLookup(path, Identity::Of(st)))
        return doc;
    return ReadAndParse(path, error);
}

// Opens (doc, error) for a read call.
std::shared_ptr<const Document> LoadNamed(LPCSTR fileName, DWORD* error) {
    std::string path;
    *error = ERROR_SUCCESS;
    if (!Resolve(fileName, path, error))
        return nullptr;
    return Load(path, error);
}

// A section or key name as given, without its leading and trailing spaces and tabs (names in
// the file are read so).
std::string_view NameOf(LPCSTR s) {
    std::string_view v = s ? s : "";
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

bool HasLineBreak(LPCSTR s) {
    return s && std::strpbrk(s, "\r\n") != nullptr;
}

// Text up to its first zero byte (values may hold zero bytes read from a broken file).
std::string_view CText(std::string_view s) {
    size_t z = s.find('\0');
    return z == std::string_view::npos ? s : s.substr(0, z);
}

DWORD CopyText(std::string_view s, LPSTR buf, DWORD size) {
    s = CText(s);
    size_t n = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return static_cast<DWORD>(n);
}

// Texts each followed by a zero, a second zero at the end. When they do not fit, the last one is
// cut and followed by two zeros, and the result is size - 2.
template <class List> DWORD CopyList(const List& items, LPSTR buf, DWORD size) {
    if (size < 2) {
        buf[0] = 0;
        return 0;
    }
    size_t pos = 0;
    for (const auto& item : items) {
        std::string_view s = CText(item);
        if (pos + s.size() + 1 > size - 1) {
            // pos is at most size - 1: the previous text's zero then stands at size - 2.
            size_t room = pos + 2 <= size ? size - 2 - pos : 0;
            std::memcpy(buf + pos, s.data(), room);
            buf[size - 2] = 0;
            buf[size - 1] = 0;
            return size - 2;
        }
        std::memcpy(buf + pos, s.data(), s.size());
        pos += s.size();
        buf[pos++] = 0;
    }
    buf[pos] = 0;
    if (pos == 0)
        buf[1] = 0;
    return static_cast<DWORD>(pos == 0 ? 0 : pos);
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
};

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t w = write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// The start of the names of a profile file's lock and temporary companions, "." and the file's
// name; a name too long for that and a suffix within the file system's 255 bytes is cut (at a
// character boundary) and followed by a hash of the whole name, so that every process still
// picks the same companions.
std::string CompanionStem(const std::string& base) {
    constexpr size_t kNameMax = 255, kSuffixMax = 5; // ".lock", ".tmp"
    if (1 + base.size() + kSuffixMax <= kNameMax)
        return std::string(1, '.').append(base);
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : base)
        h = (h ^ c) * 1099511628211ull;
    size_t keep = 200;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(h));
    std::string stem(1, '.');
    stem.append(base, 0, keep);
    stem.append(hash);
    return stem;
}

// Applies edit (Document& -> bool changed) to the file under the inter-process lock and replaces
// the file atomically when it changed.
template <class Edit> BOOL Modify(LPCSTR fileName, Edit edit) {
    std::string path;
    DWORD error = ERROR_SUCCESS;
    if (!Resolve(fileName, path, &error)) {
        SetLastError(error);
        return FALSE;
    }
    // Write through a symbolic link to the file it names.
    struct stat lst;
    if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string prefix = (dir == "/" ? std::string("/") : dir + "/") + CompanionStem(base);

    Fd lock;
    std::string lockName = prefix + ".lock";
    lock.fd = open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (lock.fd < 0 && errno == EACCES) {
        // Another user's lock file: locking needs no write access. When there is none, the
        // folder refused the creation and that refusal is the answer.
        lock.fd = open(lockName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (lock.fd < 0)
            errno = EACCES;
    }
    if (lock.fd < 0) {
        SetLastError(ErrnoToWin32(errno, true));
        return FALSE;
    }
    while (flock(lock.fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            SetLastError(ERROR_LOCK_VIOLATION);
            return FALSE;
        }
    }

    struct stat st;
    bool existed = stat(path.c_str(), &st) == 0;
    std::shared_ptr<const Document> current;
    if (existed) {
        if (!S_ISREG(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // The read-only bit (no owner write permission) is honoured whoever asks.
        if (!(st.st_mode & S_IWUSR)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (access(path.c_str(), W_OK) != 0) {
            SetLastError(ErrnoToWin32(errno));
            return FALSE;
        }
        current = CacheLookup(path, Identity::Of(st));
        if (!current)
            current = ReadAndParse(path, &error);
        if (!current) {
            SetLastError(error);
            return FALSE;
        }
    } else if (errno != ENOENT) {
        SetLastError(ErrnoToWin32(errno, true));
        return FALSE;
    }

    auto next = std::make_shared<Document>(current ? *current : Document());
    if (!edit(*next)) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    std::string data = next->Serialize();

    std::string temp = prefix + ".tmp";
    unlink(temp.c_str()); // left by a writer that was killed; the lock makes it ours
    Fd out;
    out.fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out.fd < 0) {
        SetLastError(ErrnoToWin32(errno, true));
        return FALSE;
    }
    bool ok = WriteAll(out.fd, data);
    int savedErrno = errno;
    if (ok && existed) {
        fchmod(out.fd, st.st_mode & 07777);
        if (geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0))
            (void)!fchown(out.fd, st.st_uid, st.st_gid);
    }
    if (close(out.fd) != 0 && ok)
        ok = false, savedErrno = errno;
    out.fd = -1;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        if (ok)
            savedErrno = errno;
        unlink(temp.c_str());
        SetLastError(savedErrno == ENOSPC ? ERROR_DISK_FULL : ErrnoToWin32(savedErrno, true));
        return FALSE;
    }
    struct stat now;
    if (stat(path.c_str(), &now) == 0)
        CacheStore(path, Identity::Of(now), std::move(next));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// The value of a key, or nullptr.
const Line* FindValue(const Document* doc, LPCSTR app, LPCSTR key) {
    if (!doc)
        return nullptr;
    const Section* s = doc->FindSection(NameOf(app));
    return s ? doc->FindKey(*s, NameOf(key)) : nullptr;
}

} // namespace

extern "C" {

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                      LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD error;
    auto doc = LoadNamed(lpFileName, &error);
    DWORD result;
    if (!lpAppName) {
        // Every header in file order, a repeated section as often as it appears.
        result = doc ? CopyList(doc->Headers(), lpReturnedString, nSize)
                     : CopyList(std::vector<std::string_view>(), lpReturnedString, nSize);
    } else if (!lpKeyName) {
        // Every key line of the section in file order, repeated names included.
        std::vector<std::string_view> names;
        if (const Section* s = doc ? doc->FindSection(NameOf(lpAppName)) : nullptr)
            for (const Line* l : doc->KeyLines(*s))
                names.push_back(doc->Name(*l));
        result = CopyList(names, lpReturnedString, nSize);
    } else if (const Line* line = FindValue(doc.get(), lpAppName, lpKeyName)) {
        result = CopyText(doc->Value(*line), lpReturnedString, nSize);
    } else {
        std::string_view def = lpDefault ? lpDefault : "";
        while (!def.empty() && (def.back() == ' ' || def.back() == '\t'))
            def.remove_suffix(1);
        result = CopyText(def, lpReturnedString, nSize);
    }
    SetLastError(error);
    return result;
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault,
                                  LPCSTR lpFileName) {
    DWORD error;
    auto doc = LoadNamed(lpFileName, &error);
    SetLastError(error);
    if (!lpAppName || !lpKeyName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(nDefault);
    }
    const Line* line = FindValue(doc.get(), lpAppName, lpKeyName);
    std::string_view v = line ? CText(doc->Value(*line)) : std::string_view();
    if (v.empty())
        return static_cast<UINT>(nDefault);
    size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+'))
        negative = v[i++] == '-';
    int64_t value = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        value = value * 10 + (v[i] - '0');
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        value = 2147483647LL;
    return static_cast<UINT>(static_cast<INT>(value));
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                       LPCSTR lpFileName) {
    if (!lpReturnedString || nSize == 0 || !lpAppName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD error;
    auto doc = LoadNamed(lpFileName, &error);
    std::vector<std::string> lines;
    if (const Section* s = doc ? doc->FindSection(NameOf(lpAppName)) : nullptr) {
        for (const Line* l : doc->KeyLines(*s)) {
            std::string text(doc->Name(*l));
            text += '=';
            text += doc->RawValue(*l);
            lines.push_back(std::move(text));
        }
    }
    DWORD result = CopyList(lines, lpReturnedString, nSize);
    SetLastError(error);
    return result;
}

DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize,
                                            LPCSTR lpFileName) {
    if (!lpszReturnBuffer || nSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD error;
    auto doc = LoadNamed(lpFileName, &error);
    DWORD result = doc ? CopyList(doc->SectionNames(), lpszReturnBuffer, nSize)
                       : CopyList(std::vector<std::string_view>(), lpszReturnBuffer, nSize);
    SetLastError(error);
    return result;
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                       LPCSTR lpFileName) {
    if (!lpAppName) {
        // All null: flush. Every write already reached the file.
        if (!lpKeyName && !lpString) {
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A line break would turn the text into other lines of the file.
    if (HasLineBreak(lpAppName) || HasLineBreak(lpKeyName) || HasLineBreak(lpString)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string_view app = NameOf(lpAppName), key = NameOf(lpKeyName);
    if (!lpKeyName)
        return Modify(lpFileName, [&](Document& d) { return d.DeleteSection(app); });
    if (!lpString)
        return Modify(lpFileName, [&](Document& d) { return d.DeleteKey(app, key); });
    return Modify(lpFileName, [&](Document& d) { return d.SetKey(app, key, lpString); });
}

BOOL WINAPI WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) {
    if (!lpAppName || HasLineBreak(lpAppName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string_view app = NameOf(lpAppName);
    if (!lpString)
        return Modify(lpFileName, [&](Document& d) { return d.DeleteSection(app); });
    std::vector<std::string> lines;
    for (const char* p = lpString; *p; p += std::strlen(p) + 1) {
        if (HasLineBreak(p)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        lines.emplace_back(p);
    }
    return Modify(lpFileName, [&](Document& d) { return d.ReplaceSection(app, lines); });
}

DWORD WINAPI GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize) {
    return GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize,
                                    "win.ini");
}

BOOL WINAPI WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString) {
    return WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, "win.ini");
}

UINT WINAPI GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) {
    return GetPrivateProfileIntA(lpAppName, lpKeyName, nDefault, "win.ini");
}

} // extern "C"
