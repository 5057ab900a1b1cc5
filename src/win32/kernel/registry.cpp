// The registry over two store files. A store is a text file:
//   MARVANE REGISTRY 1
//   [path\of\key]
//   "name"=<type>:<hex bytes>
// names percent-encoded where they hold '%', '"', '[', ']', '=', control characters (and '\'
// in value names). Reads reparse the file when it changed; changes take an exclusive lock on a
// companion lock file, reread, change, write a temporary file and rename it over the store.
#include "win32/registry.h"
#include "win32/kernel/profile_parse.h"
#include "win32/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The default value of a key has an empty name. data holds the bytes as they were set, so a string
// has its terminating null only if the caller's size counted it.
struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

struct Key {
    // Holds the full path in the spelling it was created with, such as Software\Foo. Serialize
    // writes it as the header line, and LastName cuts off the last component for enumeration. It
    // is empty for the root.
    std::string name; // last component as created
    std::vector<Value> values;
    int64_t written = 0; // FILETIME of the last change
};

// Keys lie flat in one sorted map instead of nested, so the subkeys of a key form one unbroken run
// that starts at its folded path plus '\'. Children and DeleteKey walk that run.
struct Tree {
    std::map<std::string, Key> keys; // by folded full path; "" is the root
};

std::string Fold(std::string_view s) {
    std::string out;
    marvane::profile::FoldInto(s, out);
    return out;
}

int64_t NowFileTime() {
    using namespace std::chrono;
    auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // FILETIME counts steps of 100 ns from 1601, the system clock counts from 1970, and the
    // constant is the gap. One second after the start of 1970 gives 10000000 + 116444736000000000
    // = 116444736010000000.
    return since / 100 + 116444736000000000LL;
}

// Escapes what would break the line format: line ends, as control characters, and the quotes,
// brackets and '=' that Parse looks for. '%' must be escaped too, or Decode would misread it. In a
// key path '\' is the separator and stays. "a=b" becomes "a%3Db".
std::string Encode(const std::string& s, bool valueName) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F || c == '%' || c == '"' || c == '[' || c == ']' || c == '=' ||
            (valueName && c == '\\')) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
}

// Undoes Encode and takes hex digits of either case. For "%3D", h is 3 and l is 13, which gives
// byte 61, '='. It fails on a '%' without two hex digits behind it, and out then holds only the
// part before.
bool Decode(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size())
            return false;
        int h = HexDigit(s[i + 1]), l = HexDigit(s[i + 2]);
        if (h < 0 || l < 0)
            return false;
        out += static_cast<char>(h * 16 + l);
        i += 2;
    }
    return true;
}

// Writes keys in map order, which puts a key before its subkeys, and values in the order they have
// in the key.
std::string Serialize(const Tree& t) {
    std::string out = "MARVANE REGISTRY 1\n";
    static const char* hex = "0123456789abcdef";
    for (const auto& [folded, key] : t.keys) {
        (void)folded;
        out += '[';
        out += Encode(key.name, false);
        out += "]\n";
        for (const auto& v : key.values) {
            out += '"';
            out += Encode(v.name, true);
            out += "\"=";
            out += std::to_string(v.type);
            out += ':';
            for (unsigned char c : v.data) {
                out += hex[c >> 4];
                out += hex[c & 15];
            }
            out += '\n';
        }
    }
    return out;
}

// Key lines carry the full path, kept case as created; the root is "[]".
bool Parse(const std::string& text, Tree& t) {
    t.keys.clear();
    t.keys[""] = Key{};
    size_t pos = text.find('\n');
    // The first line must match in full. Without a line end pos is npos and the whole text is
    // compared; an empty file therefore fails.
    if (text.compare(0, pos, "MARVANE REGISTRY 1") != 0)
        return false;
    // Values ahead of the first header go to the root. The pointer stays good while keys are
    // added, because std::map doesn't move its elements.
    Key* current = &t.keys[""];
    while (pos != std::string::npos && pos + 1 < text.size()) {
        size_t start = pos + 1;
        pos = text.find('\n', start);
        std::string_view line(text.data() + start,
                              (pos == std::string::npos ? text.size() : pos) - start);
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string path;
            if (!Decode(line.substr(1, line.size() - 2), path))
                return false;
            // Two headers whose paths fold alike share one entry: their values add up and the
            // later spelling stays.
            Key& k = t.keys[Fold(path)];
            k.name = path;
            current = &k;
            continue;
        }
        // Encode escapes quotes and '=' in names, so the first "= ends the name. For "ab"=1:6869,
        // eq is 3 and colon is 6: the name is the 2 characters from 1, the type the 1 character
        // from 5, and the data the 2 bytes of "hi".
        size_t eq = line.find("\"=");
        size_t colon = eq == std::string_view::npos ? eq : line.find(':', eq);
        if (line.front() != '"' || colon == std::string_view::npos)
            return false;
        Value v;
        if (!Decode(line.substr(1, eq - 1), v.name))
            return false;
        v.type = static_cast<DWORD>(
            std::strtoul(std::string(line.substr(eq + 2, colon - eq - 2)).c_str(), nullptr, 10));
        std::string_view hexes = line.substr(colon + 1);
        if (hexes.size() % 2)
            return false;
        for (size_t i = 0; i < hexes.size(); i += 2) {
            int h = HexDigit(hexes[i]), l = HexDigit(hexes[i + 1]);
            if (h < 0 || l < 0)
                return false;
            v.data += static_cast<char>(h * 16 + l);
        }
        current->values.push_back(std::move(v));
    }
    // Every key's parents exist.
    std::vector<std::string> missing;
    // Climbs each path: for A\B\C it checks A\B, then A. A parent without a header line gets an
    // entry after the loop; without it, Children would not list that parent and enumeration from
    // the root could not reach the key.
    for (const auto& [folded, key] : t.keys) {
        std::string name = key.name;
        for (size_t cut = name.rfind('\\'); cut != std::string::npos;
             cut = name.rfind('\\', cut - 1)) {
            std::string parent = name.substr(0, cut);
            if (!t.keys.count(Fold(parent)))
                missing.push_back(parent);
            // With cut at 0, cut - 1 would wrap to npos and the search would begin again at the
            // end.
            if (cut == 0)
                break;
        }
    }
    for (const auto& p : missing)
        t.keys[Fold(p)].name = p;
    return true;
}

// ------------------------------------------------------------------------- the two stores

std::string UserConfigFolder() {
    // A variable that is set but empty counts as unset. Without HOME, the folder comes from the
    // password entry of the real user id.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return x;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (passwd* pw = getpwuid(getuid()))
            home = pw->pw_dir;
    }
    return std::string(home ? home : "") + "/.config";
}

class Store {
public:
    explicit Store(bool machine) : m_machine(machine) {}

    // Worked out anew at each access, so a changed variable takes effect at the next one; Refresh
    // then sees a different file by its stamp.
    std::string Path() const {
        const char* env =
            std::getenv(m_machine ? "MARVANE_REGISTRY_MACHINE" : "MARVANE_REGISTRY_USER");
        if (env && *env)
            return env;
        return m_machine ? std::string("/var/lib/marvane/machine.reg")
                         : UserConfigFolder() + "/marvane/user.reg";
    }

    // Runs f on a current copy of the tree.
    template <class F> LSTATUS Read(F&& f) {
        // The mutex is held while f runs and isn't recursive, so f must not call Read or Change of
        // the same store. It must also copy out what it needs, as a later Refresh may replace the
        // tree.
        std::lock_guard<std::mutex> g(m_lock);
        // Reading takes no file lock: Write puts a finished file in place by rename, so a reader
        // opens either the old file or the new one, not a mixture.
        LSTATUS s = Refresh(Path());
        if (s != ERROR_SUCCESS)
            return s;
        return f(static_cast<const Tree&>(m_tree));
    }

    // Runs f on the tree under the store's exclusive lock and writes the result when f returns
    // ERROR_SUCCESS and says it changed something.
    template <class F> LSTATUS Change(F&& f) {
        std::lock_guard<std::mutex> g(m_lock);
        std::string path = Path();
        // The lock file lies beside the store, so its folder has to exist before the open.
        LSTATUS s = MakeFolders(path);
        if (s != ERROR_SUCCESS)
            return s;
        // The lock is on a file of its own because Write replaces the store by rename. A lock on
        // the store itself would stay with the old file, and the next process would lock the new
        // one at the same time.
        int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock < 0)
            return errno == EACCES || errno == EPERM || errno == EROFS ? ERROR_ACCESS_DENIED
                                                                       : ERROR_CANTWRITE;
        // A signal can interrupt the wait, which then starts over.
        while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
        m_stamp = {}; // always reread under the lock
        s = Refresh(path);
        bool changed = false;
        // f works directly on m_tree and reports through changed whether there is anything to
        // write.
        if (s == ERROR_SUCCESS)
            s = f(m_tree, changed);
        if (s == ERROR_SUCCESS && changed)
            s = Write(path);
        // A failed f or Write may leave m_tree with edits that the file doesn't hold. Clearing the
        // stamp makes the next Refresh parse the file again and drop them.
        if (s != ERROR_SUCCESS)
            m_stamp = {};
        // Closing the descriptor gives up the lock. It comes last so that rereading, changing and
        // writing are one step for other processes that change the store.
        close(lock);
        return s;
    }

private:
    // Tells whether the file is still the one last parsed. Device and inode are compared as well,
    // since a rename puts another file under the same path, perhaps with the same size and time.
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        // No file has size -1, so a cleared stamp matches none and forces a reread.
        off_t size = -1;
        struct timespec mtime {};
        bool operator==(const Stamp& o) const {
            return dev == o.dev && ino == o.ino && size == o.size &&
                   mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
        }
    };

    LSTATUS Refresh(const std::string& path) {
        struct stat st;
        // A store that was never written is no error: it reads as a tree with just the root.
        if (stat(path.c_str(), &st) != 0) {
            m_tree.keys.clear();
            m_tree.keys[""] = Key{};
            m_stamp = {};
            return errno == ENOENT || errno == ENOTDIR ? ERROR_SUCCESS : ERROR_CANTREAD;
        }
        // Taken before the file is read. If another process replaces the file in between, the new
        // content is kept with the old stamp, the next call sees a difference and parses again.
        // The other order could pair old content with a new stamp and hide the change.
        Stamp now{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
        if (now == m_stamp && !m_tree.keys.empty())
            return ERROR_SUCCESS;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
        std::string text;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
        // Parse may have filled part of the tree before it failed, so the tree goes back to the
        // bare root, and the cleared stamp makes the next call try again.
        if (!Parse(text, m_tree)) {
            m_tree.keys.clear();
            m_tree.keys[""] = Key{};
            m_stamp = {};
            return ERROR_BADDB;
        }
        m_stamp = now;
        return ERROR_SUCCESS;
    }

    static LSTATUS MakeFolders(const std::string& path) {
        // Makes each folder above the file in turn, starting behind a leading '/'.
        // /var/lib/marvane/machine.reg gives /var, /var/lib and /var/lib/marvane; the file name
        // has no '/' behind it and is left alone. Folders that exist are fine.
        for (size_t cut = path.find('/', 1); cut != std::string::npos;
             cut = path.find('/', cut + 1)) {
            std::string dir = path.substr(0, cut);
            if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
                return errno == EACCES || errno == EPERM || errno == EROFS ? ERROR_ACCESS_DENIED
                                                                           : ERROR_CANTWRITE;
        }
        return ERROR_SUCCESS;
    }

    LSTATUS Write(const std::string& path) {
        // Lies in the store's own folder, because rename can't cross file systems. The process id
        // keeps two processes from sharing a file, and m_lock does so for the threads of this one.
        std::string tmp = path + ".tmp." + std::to_string(getpid());
        int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return errno == EACCES || errno == EPERM || errno == EROFS ? ERROR_ACCESS_DENIED
                                                                       : ERROR_CANTWRITE;
        std::string text = Serialize(m_tree);
        size_t done = 0;
        bool ok = true;
        // write may take only part of the data or be interrupted by a signal, so the loop goes on
        // from done until all bytes are out.
        while (done < text.size()) {
            ssize_t w = write(fd, text.data() + done, text.size() - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += static_cast<size_t>(w);
        }
        // The data has to be on disk before the rename, or a crash could leave the store's name on
        // an incomplete file.
        ok = ok && fsync(fd) == 0;
        // close stands first in the test, so the descriptor is released even when an earlier step
        // failed.
        ok = close(fd) == 0 && ok;
        if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
            unlink(tmp.c_str());
            return ERROR_CANTWRITE;
        }
        struct stat st;
        // m_tree already matches the file just written. Taking its stamp spares the next Read from
        // parsing it again.
        if (stat(path.c_str(), &st) == 0)
            m_stamp = Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
        return ERROR_SUCCESS;
    }

    bool m_machine;
    std::mutex m_lock;
    Tree m_tree;
    Stamp m_stamp;
};

Store& UserStore() {
    // Made at first use and not destroyed, so handles can keep plain pointers to it and calls made
    // during exit still find it.
    static auto* s = new Store(false);
    return *s;
}
Store& MachineStore() {
    static auto* s = new Store(true);
    return *s;
}

// ------------------------------------------------------------------------------- handles

struct KeyHandle {
    Store* store;
    // A path and not a pointer to a Key, since Refresh may rebuild the tree between two calls.
    // Each call looks the key up again, which is how a handle to a key that has since been deleted
    // comes to give ERROR_KEY_DELETED.
    std::string path; // as opened, without leading or trailing separators
    REGSAM access;
    bool none = false; // HKEY_USERS: holds nothing
    bool root = false; // a predefined key: exists before anything is written below it
};

// Guards the set of open handles. Membership in that set is what makes a value that isn't
// predefined a valid HKEY.
std::mutex g_handleLock;
std::set<KeyHandle*>& Handles() {
    static auto* h = new std::set<KeyHandle*>;
    return *h;
}

// Predefined keys are 32-bit negative values, sign-extended to a pointer as on Windows.
LONG_PTR RootOf(HKEY h) {
    return reinterpret_cast<LONG_PTR>(h);
}
constexpr LONG_PTR kRoot(unsigned v) {
    // The cast to the signed 32-bit LONG comes first, so that widening carries the sign along:
    // 0x80000001 becomes -2147483647.
    return static_cast<LONG>(v);
}

bool IsPredefined(HKEY h) {
    // In signed order the range runs from -2147483648 to -2147483642. It takes in values that
    // Resolve has no case for, such as 0x80000004.
    return RootOf(h) >= kRoot(0x80000000u) && RootOf(h) <= kRoot(0x80000006u);
}

// Joins a base path and a subkey path, dropping empty components.
std::string Join(const std::string& base, const char* sub) {
    std::string out = base;
    if (!sub)
        return out;
    std::string part;
    for (const char* p = sub;; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!part.empty()) {
                if (!out.empty())
                    out += '\\';
                out += part;
                part.clear();
            }
            if (!*p)
                break;
        } else {
            part += *p;
        }
    }
    return out;
}

// The key a handle names: its store and path. False for an unknown handle.
bool Resolve(HKEY h, KeyHandle& out) {
    switch (RootOf(h)) {
    case kRoot(0x80000000u):
        // This key is a window into the machine store: the same keys are reached through
        // 0x80000002 with Software\Classes in front.
        out = {&MachineStore(), "Software\\Classes", KEY_ALL_ACCESS, false, true};
        return true;
    case kRoot(0x80000001u):
        out = {&UserStore(), "", KEY_ALL_ACCESS, false, true};
        return true;
    case kRoot(0x80000002u):
        out = {&MachineStore(), "", KEY_ALL_ACCESS, false, true};
        return true;
    case kRoot(0x80000003u):
        // none is set, so Exists says no to each path below this handle, and the changing calls
        // refuse it before they reach the store.
        out = {&MachineStore(), "", KEY_READ, true, true};
        return true;
    case kRoot(0x80000005u):
        out = {&MachineStore(), "System\\CurrentControlSet\\Hardware Profiles\\Current",
               KEY_ALL_ACCESS, false, true};
        return true;
    default:
        break;
    }
    // A predefined value without a case above is no pointer to a KeyHandle and is refused before
    // the lookup.
    if (IsPredefined(h))
        return false;
    std::lock_guard<std::mutex> g(g_handleLock);
    // The value is only compared with the known pointers and not followed, so an arbitrary number
    // fails here without being read from. The copy is made under the lock because RegCloseKey may
    // delete the original once the lock is free.
    auto* k = reinterpret_cast<KeyHandle*>(h);
    if (!Handles().count(k))
        return false;
    out = *k;
    return true;
}

HKEY NewKeyHandle(const KeyHandle& k) {
    auto* h = new KeyHandle(k);
    std::lock_guard<std::mutex> g(g_handleLock);
    Handles().insert(h);
    return reinterpret_cast<HKEY>(h);
}

// Predefined roots exist even before anything was written below them.
bool Exists(const Tree& t, const KeyHandle& k, const std::string& path) {
    if (k.none)
        return false;
    // The test against k.path limits the exception to the predefined key itself; whatever lies
    // below it must be in the tree.
    return t.keys.count(Fold(path)) || (k.root && path == k.path);
}

// Makes the key and its missing parents; true when something was made.
bool EnsureKey(Tree& t, const std::string& path) {
    bool made = false;
    // Cuts the path at each '\' and once more at its end: A\B gives A at i = 1 and A\B at i = 3.
    // The lookup creates a missing entry, whose empty name marks it as new; an existing key keeps
    // its spelling and time. An empty path makes nothing.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '\\')
            continue;
        std::string prefix = path.substr(0, i);
        if (prefix.empty())
            continue;
        Key& k = t.keys[Fold(prefix)];
        if (k.name.empty()) {
            k.name = prefix;
            k.written = NowFileTime();
            made = true;
        }
    }
    return made;
}

const Key* FindKey(const Tree& t, const std::string& path) {
    auto it = t.keys.find(Fold(path));
    return it == t.keys.end() ? nullptr : &it->second;
}

const Value* FindValue(const Key* k, const char* name) {
    if (!k)
        return nullptr;
    // A null name stands for the default value, which is stored under the empty name.
    std::string n = name ? name : "";
    for (const auto& v : k->values)
        if (marvane::profile::EqualNoCase(v.name, n))
            return &v;
    return nullptr;
}

// Direct subkeys of path, alphabetically without regard to case.
std::vector<const Key*> Children(const Tree& t, const std::string& path) {
    // The run of entries that start with the prefix holds subkeys at every depth, and a further
    // '\' behind the prefix rules out the deeper ones. For path A the prefix is a\, so a\b is
    // taken and a\b\c is not. For the root the prefix is empty, and the size test leaves out the
    // root itself.
    std::string prefix = path.empty() ? "" : Fold(path) + "\\";
    std::vector<const Key*> out;
    for (auto it = t.keys.lower_bound(prefix); it != t.keys.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        if (it->first.size() > prefix.size() &&
            it->first.find('\\', prefix.size()) == std::string::npos)
            out.push_back(&it->second);
    }
    return out;
}

std::string LastName(const std::string& path) {
    size_t cut = path.rfind('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

LSTATUS CopyData(const std::string& data, LPBYTE out, LPDWORD size) {
    // A null size is accepted only without a buffer. A null buffer asks for the size. With 5 bytes
    // stored and room for 3, nothing is copied, the size becomes 5 and the call returns
    // ERROR_MORE_DATA.
    if (!size)
        return out ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD need = static_cast<DWORD>(data.size());
    if (!out) {
        *size = need;
        return ERROR_SUCCESS;
    }
    if (*size < need) {
        *size = need;
        return ERROR_MORE_DATA;
    }
    std::memcpy(out, data.data(), need);
    *size = need;
    return ERROR_SUCCESS;
}

LSTATUS CopyName(const std::string& name, LPSTR out, LPDWORD chars) {
    if (!out || !chars)
        return ERROR_INVALID_PARAMETER;
    // The room must include the terminating null, but the length given back doesn't count it:
    // "abc" needs 4 and reports 3. When the room is too small, *chars stays as it was.
    if (*chars < name.size() + 1)
        return ERROR_MORE_DATA;
    std::memcpy(out, name.c_str(), name.size() + 1);
    *chars = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LSTATUS OpenOrCreate(HKEY hKey, LPCSTR lpSubKey, REGSAM sam, PHKEY phkResult, bool create,
                     LPDWORD disposition) {
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    KeyHandle base;
    if (!Resolve(hKey, base))
        return ERROR_INVALID_HANDLE;
    std::string path = Join(base.path, lpSubKey);
    // root is passed on only when the path is still the base's own, so a handle to a subkey can't
    // claim to exist without an entry. none is passed on to whatever is opened below.
    KeyHandle result{base.store, path, sam ? sam : KEY_ALL_ACCESS, base.none,
                     base.root && path == base.path};
    LSTATUS s;
    if (!create) {
        s = base.store->Read([&](const Tree& t) -> LSTATUS {
            // The base is tested before the subkey, so that a handle whose own key is gone gives
            // ERROR_KEY_DELETED and not the error for a missing subkey.
            if (!Exists(t, base, base.path))
                return base.none ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
            return Exists(t, base, path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
    } else {
        if (base.none)
            return ERROR_ACCESS_DENIED;
        // The right is needed only to go below the base; an empty subkey names the base itself and
        // passes.
        if (!(base.access & KEY_CREATE_SUB_KEY) && path != base.path)
            return ERROR_ACCESS_DENIED;
        s = base.store->Change([&](Tree& t, bool& changed) -> LSTATUS {
            if (!Exists(t, base, base.path))
                return ERROR_KEY_DELETED;
            // Must be asked before EnsureKey, which would make the answer true in any case.
            bool existed = t.keys.count(Fold(path)) != 0;
            if (disposition)
                *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
            changed = EnsureKey(t, path);
            return ERROR_SUCCESS;
        });
    }
    if (s == ERROR_SUCCESS)
        *phkResult = NewKeyHandle(result);
    return s;
}

} // namespace

extern "C" {

MARVANE_API LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired,
                                         PHKEY phkResult) {
    return OpenOrCreate(hKey, lpSubKey, samDesired, phkResult, false, nullptr);
}

MARVANE_API LSTATUS WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    // A predefined key comes back as itself, with no KeyHandle behind it. RegCloseKey accepts such
    // a value and does nothing, so callers can close the result either way.
    if (phkResult && (!lpSubKey || !*lpSubKey) && IsPredefined(hKey)) {
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    return OpenOrCreate(hKey, lpSubKey, KEY_ALL_ACCESS, phkResult, false, nullptr);
}

MARVANE_API LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR,
                                           DWORD dwOptions, REGSAM samDesired,
                                           const LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                                           LPDWORD lpdwDisposition) {
    // Created keys are written to the store file, so one that is meant not to last can't be
    // offered.
    if (dwOptions & REG_OPTION_VOLATILE)
        return ERROR_NOT_SUPPORTED;
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    return OpenOrCreate(hKey, lpSubKey, samDesired, phkResult, true, lpdwDisposition);
}

MARVANE_API LSTATUS WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    if (phkResult && (!lpSubKey || !*lpSubKey) && IsPredefined(hKey)) {
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    return OpenOrCreate(hKey, lpSubKey ? lpSubKey : "", KEY_ALL_ACCESS, phkResult, true, nullptr);
}

MARVANE_API LSTATUS WINAPI RegCloseKey(HKEY hKey) {
    if (IsPredefined(hKey))
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> g(g_handleLock);
    auto* k = reinterpret_cast<KeyHandle*>(hKey);
    // The handle leaves the set before it is deleted, under the lock that Resolve takes, so no
    // other call can copy it once it is freed. A value that isn't in the set is refused and not
    // deleted.
    if (!Handles().erase(k))
        return ERROR_INVALID_HANDLE;
    delete k;
    return ERROR_SUCCESS;
}

MARVANE_API LSTATUS WINAPI RegFlushKey(HKEY hKey) {
    KeyHandle k;
    // Every change reaches the disk before the call that made it returns.
    return Resolve(hKey, k) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

MARVANE_API LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType,
                                            LPBYTE lpData, LPDWORD lpcbData) {
    KeyHandle k;
    if (!Resolve(hKey, k))
        return ERROR_INVALID_HANDLE;
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    if (!(k.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    return k.store->Read([&](const Tree& t) -> LSTATUS {
        if (!Exists(t, k, k.path))
            return k.none ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        const Value* v = FindValue(FindKey(t, k.path), lpValueName);
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        // The type is set before CopyData runs, so the caller gets it even with a null buffer or
        // one that is too small.
        if (lpType)
            *lpType = v->type;
        return CopyData(v->data, lpData, lpcbData);
    });
}

MARVANE_API LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType,
                                          const BYTE* lpData, DWORD cbData) {
    KeyHandle k;
    if (!Resolve(hKey, k))
        return ERROR_INVALID_HANDLE;
    if (!lpData && cbData)
        return ERROR_NOACCESS;
    if (k.none || !(k.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    // A null pointer with size 0 is allowed and stores a value without data.
    std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
    std::string name = lpValueName ? lpValueName : "";
    return k.store->Change([&](Tree& t, bool& changed) -> LSTATUS {
        if (!Exists(t, k, k.path))
            return ERROR_KEY_DELETED;
        // A predefined key may exist without an entry, so its path is made real before a value is
        // put in it. For an empty path nothing is made, as Refresh leaves the root in the tree.
        EnsureKey(t, k.path);
        Key& key = t.keys[Fold(k.path)];
        changed = true;
        key.written = NowFileTime();
        for (auto& v : key.values)
            if (marvane::profile::EqualNoCase(v.name, name)) {
                // Only type and data are replaced; the value keeps its first spelling and its
                // place in the enumeration.
                v.type = dwType;
                v.data = data;
                return ERROR_SUCCESS;
            }
        key.values.push_back(Value{name, dwType, data});
        return ERROR_SUCCESS;
    });
}

MARVANE_API LSTATUS WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData,
                                          PLONG lpcbData) {
    HKEY sub = hKey;
    if (lpSubKey && *lpSubKey) {
        LSTATUS s = RegOpenKeyExA(hKey, lpSubKey, 0, KEY_QUERY_VALUE, &sub);
        if (s != ERROR_SUCCESS)
            return s;
    }
    DWORD type = 0, size = lpcbData ? static_cast<DWORD>(*lpcbData) : 0;
    LSTATUS s = RegQueryValueExA(sub, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(lpData),
                                 lpcbData ? &size : nullptr);
    if (s == ERROR_FILE_NOT_FOUND) { // an unset default value reads as empty text
        s = ERROR_SUCCESS;
        // Counts the terminating null, which is all there is to an empty text.
        size = 1;
        if (lpData && lpcbData && *lpcbData >= 1)
            lpData[0] = '\0';
        else if (lpData)
            s = ERROR_MORE_DATA;
    } else if (s == ERROR_SUCCESS && type != REG_SZ) {
        s = ERROR_INVALID_DATA;
    }
    if (lpcbData)
        *lpcbData = static_cast<LONG>(size);
    // Only a handle opened here is closed; hKey stays the caller's.
    if (sub != hKey)
        RegCloseKey(sub);
    return s;
}

MARVANE_API LSTATUS WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData,
                                        DWORD) {
    if (dwType != REG_SZ || !lpData)
        return ERROR_INVALID_PARAMETER;
    HKEY sub = hKey;
    if (lpSubKey && *lpSubKey) {
        LSTATUS s =
            RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &sub, nullptr);
        if (s != ERROR_SUCCESS)
            return s;
    }
    // The size comes from the text and not from the last parameter: "abc" is stored as 4 bytes,
    // with its null.
    LSTATUS s = RegSetValueExA(sub, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpData),
                               static_cast<DWORD>(std::strlen(lpData) + 1));
    if (sub != hKey)
        RegCloseKey(sub);
    return s;
}

MARVANE_API LSTATUS WINAPI RegGetValueA(HKEY hkey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags,
                                        LPDWORD pdwType, PVOID pvData, LPDWORD pcbData) {
    if ((pvData && !pcbData) || !(dwFlags & RRF_RT_ANY))
        return ERROR_INVALID_PARAMETER;
    HKEY key = hkey;
    if (lpSubKey && *lpSubKey) {
        LSTATUS s = RegOpenKeyExA(hkey, lpSubKey, 0, KEY_QUERY_VALUE, &key);
        if (s != ERROR_SUCCESS)
            return s;
    }
    DWORD type = 0, size = 0;
    std::string data;
    // The first query has no buffer and fetches just type and size, the second fills a string of
    // that size. On this private copy the steps below can add nulls or expand variables before the
    // result is handed out.
    LSTATUS s = RegQueryValueExA(key, lpValue, nullptr, &type, nullptr, &size);
    if (s == ERROR_SUCCESS) {
        data.resize(size);
        s = RegQueryValueExA(key, lpValue, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()),
                             &size);
        data.resize(size);
    }
    if (key != hkey)
        RegCloseKey(key);
    auto fail = [&](LSTATUS code) {
        if ((dwFlags & RRF_ZEROONFAILURE) && pvData && pcbData)
            std::memset(pvData, 0, *pcbData);
        return code;
    };
    if (s != ERROR_SUCCESS)
        return fail(s);
    bool isString = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    if (isString) {
        // Stored data may lack its terminators, and callers rely on them. A list of strings needs
        // two nulls at its end, so "a" with one null gets a second and an empty value gets both.
        // The other string types need one.
        if (type == REG_MULTI_SZ) {
            while (data.size() < 2 || data[data.size() - 1] != '\0' ||
                   data[data.size() - 2] != '\0')
                data.push_back('\0');
        } else if (data.empty() || data.back() != '\0') {
            data.push_back('\0');
        }
    }
    if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
        // The call without a buffer returns the length needed, with the null counted, and the
        // second call fills a string of that length.
        DWORD need = ExpandEnvironmentStringsA(data.c_str(), nullptr, 0);
        std::string expanded(need, '\0');
        ExpandEnvironmentStringsA(data.c_str(), expanded.data(), need);
        data = expanded;
        // An expanded value is plain text from here on, so a request for either REG_SZ or
        // REG_EXPAND_SZ accepts it.
        type = REG_SZ;
        if (!(dwFlags & (RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ)))
            return fail(ERROR_UNSUPPORTED_TYPE);
    } else {
        DWORD bit = 0;
        switch (type) {
        case REG_NONE:
            bit = RRF_RT_REG_NONE;
            break;
        case REG_SZ:
            bit = RRF_RT_REG_SZ;
            break;
        case REG_EXPAND_SZ:
            bit = RRF_RT_REG_EXPAND_SZ;
            break;
        case REG_BINARY:
            bit = RRF_RT_REG_BINARY;
            break;
        case REG_DWORD:
            bit = RRF_RT_REG_DWORD;
            break;
        case REG_MULTI_SZ:
            bit = RRF_RT_REG_MULTI_SZ;
            break;
        case REG_QWORD:
            bit = RRF_RT_REG_QWORD;
            break;
        default:
            // A type without a flag of its own passes only when the request has all the bits of
            // RRF_RT_ANY.
            bit = 0;
            break;
        }
        bool anyType = (dwFlags & RRF_RT_ANY) == RRF_RT_ANY;
        if (!anyType && !(dwFlags & bit))
            return fail(ERROR_UNSUPPORTED_TYPE);
        // A binary value read as a DWORD or a QWORD must have that size.
        DWORD wanted = dwFlags & RRF_RT_ANY;
        // RRF_RT_DWORD and RRF_RT_QWORD each join the binary flag with that of the number type,
        // and the size rule holds only for exactly that mask. A request with the binary flag alone
        // takes 3 bytes as they are.
        if (type == REG_BINARY && ((wanted == RRF_RT_DWORD && data.size() != 4) ||
                                   (wanted == RRF_RT_QWORD && data.size() != 8)))
            return fail(ERROR_DATATYPE_MISMATCH);
    }
    if (pdwType)
        *pdwType = type;
    LSTATUS r = CopyData(data, static_cast<LPBYTE>(pvData), pcbData);
    return r == ERROR_SUCCESS ? r : fail(r);
}

MARVANE_API LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    KeyHandle k;
    if (!Resolve(hKey, k))
        return ERROR_INVALID_HANDLE;
    if (k.none || !(k.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::string name = lpValueName ? lpValueName : "";
    return k.store->Change([&](Tree& t, bool& changed) -> LSTATUS {
        if (!Exists(t, k, k.path))
            return ERROR_KEY_DELETED;
        auto it = t.keys.find(Fold(k.path));
        // A predefined key that was never written passes Exists without an entry, and so has no
        // value to delete.
        if (it == t.keys.end())
            return ERROR_FILE_NOT_FOUND;
        auto& values = it->second.values;
        for (auto v = values.begin(); v != values.end(); ++v)
            if (marvane::profile::EqualNoCase(v->name, name)) {
                values.erase(v);
                it->second.written = NowFileTime();
                changed = true;
                return ERROR_SUCCESS;
            }
        return ERROR_FILE_NOT_FOUND;
    });
}

static LSTATUS DeleteKey(HKEY hKey, LPCSTR lpSubKey, bool tree) {
    KeyHandle k;
    if (!Resolve(hKey, k))
        return ERROR_INVALID_HANDLE;
    if (k.none)
        return ERROR_ACCESS_DENIED;
    // An empty subkey names the handle's own key, and a predefined one can't be removed. With tree
    // set the call goes on, as that empties the key and leaves it in place.
    if (!tree && (!lpSubKey || !*lpSubKey) && IsPredefined(hKey))
        return ERROR_ACCESS_DENIED;
    std::string path = Join(k.path, lpSubKey);
    return k.store->Change([&](Tree& t, bool& changed) -> LSTATUS {
        if (!Exists(t, k, k.path))
            return ERROR_KEY_DELETED;
        std::string folded = Fold(path);
        if (!t.keys.count(folded) && path != k.path)
            return ERROR_FILE_NOT_FOUND;
        // Tells whether the key itself goes too. It is false only for a tree deletion without a
        // subkey, which removes what is below the handle's key and keeps the key.
        bool self = !tree || path != k.path;
        std::string prefix = folded.empty() ? "" : folded + "\\";
        auto first = t.keys.lower_bound(prefix);
        auto last = first;
        while (last != t.keys.end() && last->first.compare(0, prefix.size(), prefix) == 0)
            ++last;
        if (!tree && first != last)
            return ERROR_ACCESS_DENIED; // a key with subkeys is deleted with RegDeleteTree
        if (tree) {
            t.keys.erase(first, last);
            if (!self) { // the key itself stays, emptied
                // Emptying the root has erased its own entry with the rest, so the lookup makes it
                // anew.
                Key& key = t.keys[folded];
                key.values.clear();
                if (key.name.empty())
                    key.name = path;
            }
        }
        // The entry with the empty path is the root and is kept.
        if (self && !folded.empty())
            t.keys.erase(folded);
        changed = true;
        return ERROR_SUCCESS;
    });
}

MARVANE_API LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, lpSubKey, false);
}

MARVANE_API LSTATUS WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
    return DeleteKey(hKey, lpSubKey, true);
}

MARVANE_API LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                         LPDWORD, LPSTR lpClass, LPDWORD lpcchClass,
                                         PFILETIME lpftLastWriteTime) {
    KeyHandle k;
    if (!Resolve(hKey, k))
        return ERROR_INVALID_HANDLE;
    if (!(k.access & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    return k.store->Read([&](const Tree& t) -> LSTATUS {
        if (k.none)
            return ERROR_NO_MORE_ITEMS;
        if (!Exists(t, k, k.path))
            return ERROR_KEY_DELETED;
        // The list is built again for each call, so dwIndex refers to the subkeys as they are now.
        // A caller that deletes subkey 0 finds the next one at 0 again, and counting upward while
        // deleting would skip some.
        auto children = Children(t, k.path);
        if (dwIndex >= children.size())
            return ERROR_NO_MORE_ITEMS;
        const Key* c = children[dwIndex];
        LSTATUS s = CopyName(LastName(c->name), lpName, lpcchName);
        if (s != ERROR_SUCCESS)
            return s;
        if (lpClass && lpcchClass && *lpcchClass) {
            lpClass[0] = '\0';
            *lpcchClass = 0;
        }
        if (lpftLastWriteTime) {
            // The cast keeps the low 32 bits, and the shift brings down the high ones.
            lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(c->written);
            lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(c->written >> 32);
        }
        return ERROR_SUCCESS;
    });
}

MARVANE_API LSTATUS WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    // RegEnumKeyExA writes the name's length back through this pointer, so it gets a local copy;
    // this form has no way to report the length.
    DWORD n = cchName;
    return RegEnumKeyExA(hKey, dwIndex, lpName, &n, nullptr, nullptr, nullptr, nullptr);
}

MARVANE_API LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName,
                                         LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                                         LPBYTE lpData, LPDWORD lpcbData) {
    KeyHandle k;
    if (!Resolve(hKey, k))
        return ERROR_INVALID_HANDLE;
    if (!(k.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    return k.store->Read([&](const Tree& t) -> LSTATUS {
        if (k.none)
            return ERROR_NO_MORE_ITEMS;
        if (!Exists(t, k, k.path))
            return ERROR_KEY_DELETED;
        const Key* key = FindKey(t, k.path);
        // key is null for a predefined key that has no entry yet, which counts as having no
        // values.
        if (!key || dwIndex >= key->values.size())
            return ERROR_NO_MORE_ITEMS;
        const Value& v = key->values[dwIndex];
        // The name goes first: if it doesn't fit, neither type nor data is filled in.
        LSTATUS s = CopyName(v.name, lpValueName, lpcchValueName);
        if (s != ERROR_SUCCESS)
            return s;
        if (lpType)
            *lpType = v.type;
        return CopyData(v.data, lpData, lpcbData);
    });
}

MARVANE_API LSTATUS WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD,
                                            LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                                            LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                            LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                            LPDWORD lpcbSecurityDescriptor,
                                            PFILETIME lpftLastWriteTime) {
    KeyHandle k;
    if (!Resolve(hKey, k))
        return ERROR_INVALID_HANDLE;
    return k.store->Read([&](const Tree& t) -> LSTATUS {
        if (!k.none && !Exists(t, k, k.path))
            return ERROR_KEY_DELETED;
        // A handle with none set reports zero subkeys and values here and doesn't fail, while a
        // deleted key is caught above.
        std::vector<const Key*> children = k.none ? std::vector<const Key*>{} : Children(t, k.path);
        const Key* key = k.none ? nullptr : FindKey(t, k.path);
        DWORD maxSub = 0, maxName = 0, maxValue = 0;
        // Name lengths don't count the terminating null, so a caller that sizes a buffer for
        // CopyName has to add 1. Data lengths are the stored bytes, with a null included if it was
        // stored.
        for (const Key* c : children)
            maxSub = std::max<DWORD>(maxSub, static_cast<DWORD>(LastName(c->name).size()));
        if (key)
            for (const auto& v : key->values) {
                maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
                maxValue = std::max<DWORD>(maxValue, static_cast<DWORD>(v.data.size()));
            }
        if (lpClass && lpcchClass && *lpcchClass)
            lpClass[0] = '\0';
        if (lpcchClass)
            *lpcchClass = 0;
        if (lpcSubKeys)
            *lpcSubKeys = static_cast<DWORD>(children.size());
        if (lpcbMaxSubKeyLen)
            *lpcbMaxSubKeyLen = maxSub;
        if (lpcbMaxClassLen)
            *lpcbMaxClassLen = 0;
        if (lpcValues)
            *lpcValues = key ? static_cast<DWORD>(key->values.size()) : 0;
        if (lpcbMaxValueNameLen)
            *lpcbMaxValueNameLen = maxName;
        if (lpcbMaxValueLen)
            *lpcbMaxValueLen = maxValue;
        if (lpcbSecurityDescriptor)
            *lpcbSecurityDescriptor = 0;
        if (lpftLastWriteTime) {
            // A key that exists without an entry has no time of change and reports 0.
            int64_t w = key ? key->written : 0;
            lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(w);
            lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(w >> 32);
        }
        return ERROR_SUCCESS;
    });
}

} // extern "C"
