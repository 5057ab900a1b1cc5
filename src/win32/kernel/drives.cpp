// Drive letters and shares over the host's mounts: the type comes from the mount table and the
// block devices, space and volume identity from statvfs.
#include "win32/drives.h"

#include "win32/kernel/paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

struct Mount {
    std::string point;
    std::string fstype;
    std::string source;
    unsigned major = 0;
    unsigned minor = 0;
};

const char* EnvOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : fallback;
}

// The mount table escapes space, tab, newline and backslash as three octal digits.
std::string Unescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
            s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out +=
                static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> f;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ')
            ++j;
        if (j > i)
            f.push_back(line.substr(i, j - i));
        i = j;
    }
    return f;
}

// Reads the mount table (MARVANE_MOUNTINFO may name another file in the same format).
bool ReadMounts(std::vector<Mount>& mounts) {
    std::ifstream in(EnvOr("MARVANE_MOUNTINFO", "/proc/self/mountinfo"));
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Fields(line);
        // id parent major:minor root point options [optional...] - fstype source super
        if (f.size() < 7)
            continue;
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        if (dash + 1 >= f.size())
            continue;
        Mount m;
        m.point = Unescape(f[4]);
        m.fstype = f[dash + 1];
        m.source = dash + 2 < f.size() ? Unescape(f[dash + 2]) : std::string();
        unsigned maj = 0, min = 0;
        if (std::sscanf(f[2].c_str(), "%u:%u", &maj, &min) == 2) {
            m.major = maj;
            m.minor = min;
        }
        mounts.push_back(std::move(m));
    }
    return !mounts.empty();
}

bool Contains(const std::string& point, const std::string& path) {
    if (point == "/")
        return true;
    return path.compare(0, point.size(), point) == 0 &&
           (path.size() == point.size() || path[point.size()] == '/');
}

// The mount that holds an absolute, resolved path: the longest mount point containing it; of
// equal ones the last mounted (it covers the others).
const Mount* MountOf(const std::vector<Mount>& mounts, const std::string& path) {
    const Mount* best = nullptr;
    for (const Mount& m : mounts)
        if (Contains(m.point, path) && (!best || m.point.size() >= best->point.size()))
            best = &m;
    return best;
}

bool InList(const std::string& s, std::initializer_list<const char*> list) {
    for (const char* item : list)
        if (s == item)
            return true;
    return false;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

UINT BlockDeviceType(unsigned maj, unsigned min) {
    std::string sys = EnvOr("MARVANE_SYS_BLOCK", "/sys/dev/block");
    std::string dev = sys + "/" + std::to_string(maj) + ":" + std::to_string(min);
    char resolved[PATH_MAX];
    if (!::realpath(dev.c_str(), resolved))
        return DRIVE_FIXED;
    std::string dir = resolved;
    std::string name = dir.substr(dir.rfind('/') + 1);
    if (maj == 11 || name.rfind("sr", 0) == 0)
        return DRIVE_CDROM;
    if (name.rfind("zram", 0) == 0 || (maj == 1 && name.rfind("ram", 0) == 0))
        return DRIVE_RAMDISK;
    // A partition carries the removable flag of the disk that holds it.
    std::string disk = Exists(dir + "/partition") ? dir.substr(0, dir.rfind('/')) : dir;
    if (ReadFirstLine(disk + "/removable") == "1")
        return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

UINT Classify(const Mount& m) {
    std::string fs = m.fstype;
    for (char& c : fs)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    if (InList(fs, {"tmpfs", "ramfs"}))
        return DRIVE_RAMDISK;
    if (InList(fs, {"iso9660", "udf", "cdfs"}))
        return DRIVE_CDROM;
    if (InList(fs, {"nfs",           "nfs4",         "cifs",
                    "smb3",          "smbfs",        "ncpfs",
                    "afs",           "coda",         "9p",
                    "ceph",          "glusterfs",    "lustre",
                    "davfs",         "sshfs",        "fuse.sshfs",
                    "fuse.rclone",   "fuse.davfs2",  "fuse.glusterfs",
                    "fuse.s3fs",     "fuse.gcsfuse", "fuse.curlftpfs",
                    "fuse.smbnetfs", "fuse.cephfs"}))
        return DRIVE_REMOTE;
    unsigned maj = m.major, min = m.minor;
    if (maj == 0 && m.source.rfind("/dev/", 0) == 0) {
        struct stat st;
        if (::stat(m.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
            maj = major(st.st_rdev);
            min = minor(st.st_rdev);
        }
    }
    if (maj != 0)
        return BlockDeviceType(maj, min);
    return DRIVE_FIXED;
}

std::string Resolve(const std::string& folder) {
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved))
        return {};
    return resolved;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentFolder() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string Slashes(const char* s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// Length of the \\server\share prefix of a UNC text, or 0 when it has none.
size_t ShareLength(const char* p) {
    using marvane::paths::IsSeparator;
    if (!IsSeparator(p[0]) || !IsSeparator(p[1]))
        return 0;
    size_t i = 2;
    while (p[i] && !IsSeparator(p[i]))
        ++i;
    if (i == 2 || !p[i])
        return 0;
    size_t share = ++i;
    while (p[i] && !IsSeparator(p[i]))
        ++i;
    return i > share ? i : 0;
}

struct Root {
    std::string folder; // host folder
    bool share = false;
};

// Finds the host folder of a root text: a drive letter (C: or C:\), a share (\\server\share or
// with a separator after it) or a native folder (/...). Sets *error and returns false otherwise.
bool RootFolder(LPCSTR text, bool separatorRequired, Root& root, DWORD* error) {
    using marvane::paths::IsSeparator;
    if (!text) {
        root.folder = CurrentFolder();
        if (root.folder.empty()) {
            *error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        return true;
    }
    size_t len = std::strlen(text);
    if (len >= MAX_PATH) {
        *error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    if (IsLetter(text[0]) && text[1] == ':') {
        if (len > 3 || (len == 3 && !IsSeparator(text[2]))) {
            *error = ERROR_DIR_NOT_ROOT;
            return false;
        }
        if (len == 2 && separatorRequired) {
            *error = ERROR_INVALID_NAME;
            return false;
        }
        root.folder = marvane::paths::DriveRoot(text[0]);
        if (root.folder.empty()) {
            *error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        return true;
    }
    if (size_t n = ShareLength(text)) {
        if (len > n + 1 || (len == n && separatorRequired)) {
            *error = len > n + 1 ? ERROR_DIR_NOT_ROOT : ERROR_INVALID_NAME;
            return false;
        }
        std::string native;
        if (!marvane::paths::ToNative(std::string(text, n).c_str(), native, error))
            return false;
        root.folder = native;
        root.share = true;
        return true;
    }
    if (text[0] == '/') {
        if (separatorRequired && !IsSeparator(text[len - 1])) {
            *error = ERROR_INVALID_NAME;
            return false;
        }
        root.folder = Slashes(text);
        return true;
    }
    *error = len == 0 ? ERROR_PATH_NOT_FOUND : ERROR_DIR_NOT_ROOT;
    return false;
}

DWORD FromErrno(int e) {
    switch (e) {
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOTDIR:
        return ERROR_DIRECTORY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// FNV-1a, used when the file system gives no identifier of its own.
DWORD Fnv(const std::string& s, DWORD h = 2166136261u) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Volume labels as udev publishes them, with \xNN escapes.
std::string LabelOf(const std::string& source) {
    if (source.rfind("/dev/", 0) != 0)
        return {};
    std::string device = Resolve(source);
    if (device.empty())
        return {};
    const std::string dir = "/dev/disk/by-label";
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return {};
    std::string label;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        if (Resolve(dir + "/" + e->d_name) != device)
            continue;
        const char* n = e->d_name;
        for (size_t i = 0; n[i]; ++i) {
            unsigned v;
            if (n[i] == '\\' && n[i + 1] == 'x' && std::sscanf(n + i + 2, "%2x", &v) == 1) {
                label += static_cast<char>(v);
                i += 3;
            } else {
                label += n[i];
            }
        }
        break;
    }
    ::closedir(d);
    return label;
}

bool CopyName(const std::string& name, LPSTR buffer, DWORD size) {
    if (!buffer)
        return true;
    if (size > MAX_PATH + 1)
        size = MAX_PATH + 1;
    if (name.size() + 1 > size)
        return false;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

} // namespace

extern "C" {

DWORD WINAPI GetLogicalDrives(void) {
    DWORD mask = 0;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (!marvane::paths::DriveRoot(c).empty())
            mask |= 1u << (c - 'A');
    SetLastError(ERROR_SUCCESS);
    return mask;
}

DWORD WINAPI GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer) {
    DWORD mask = GetLogicalDrives();
    std::string all;
    for (int i = 0; i < 26; ++i)
        if (mask & (1u << i)) {
            all += static_cast<char>('A' + i);
            all += ":\\";
            all += '\0';
        }
    DWORD needed = static_cast<DWORD>(all.size() + 1);
    if (!lpBuffer || nBufferLength < needed) {
        SetLastError(ERROR_SUCCESS);
        return needed;
    }
    std::memcpy(lpBuffer, all.data(), all.size());
    lpBuffer[all.size()] = '\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(all.size());
}

UINT WINAPI GetDriveTypeA(LPCSTR lpRootPathName) {
    Root root;
    DWORD error = ERROR_SUCCESS;
    if (!RootFolder(lpRootPathName, false, root, &error) || !IsFolder(root.folder)) {
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_PATH_NOT_FOUND);
        return DRIVE_NO_ROOT_DIR;
    }
    SetLastError(ERROR_SUCCESS);
    if (root.share)
        return DRIVE_REMOTE;
    std::vector<Mount> mounts;
    std::string resolved = Resolve(root.folder);
    const Mount* m = resolved.empty() || !ReadMounts(mounts) ? nullptr : MountOf(mounts, resolved);
    return m ? Classify(*m) : DRIVE_UNKNOWN;
}

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName,
                                PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                PULARGE_INTEGER lpTotalNumberOfBytes,
                                PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
    std::string native;
    DWORD error = ERROR_SUCCESS;
    if (!lpDirectoryName) {
        native = CurrentFolder();
        if (native.empty()) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
    } else if (!marvane::paths::ToNative(lpDirectoryName, native, &error)) {
        SetLastError(error);
        return FALSE;
    }
    struct statvfs vfs;
    if (::statvfs(native.c_str(), &vfs) != 0) {
        SetLastError(FromErrno(errno));
        return FALSE;
    }
    if (!IsFolder(native)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    if (lpFreeBytesAvailableToCaller)
        lpFreeBytesAvailableToCaller->QuadPart = static_cast<ULONGLONG>(vfs.f_bavail) * unit;
    if (lpTotalNumberOfBytes)
        lpTotalNumberOfBytes->QuadPart = static_cast<ULONGLONG>(vfs.f_blocks) * unit;
    if (lpTotalNumberOfFreeBytes)
        lpTotalNumberOfFreeBytes->QuadPart = static_cast<ULONGLONG>(vfs.f_bfree) * unit;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer,
                                  DWORD nVolumeNameSize, LPDWORD lpVolumeSerialNumber,
                                  LPDWORD lpMaximumComponentLength, LPDWORD lpFileSystemFlags,
                                  LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
    Root root;
    DWORD error = ERROR_SUCCESS;
    if (!RootFolder(lpRootPathName, true, root, &error)) {
        SetLastError(error);
        return FALSE;
    }
    struct statvfs vfs;
    if (::statvfs(root.folder.c_str(), &vfs) != 0) {
        SetLastError(FromErrno(errno));
        return FALSE;
    }
    if (!IsFolder(root.folder)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    std::vector<Mount> mounts;
    std::string resolved = Resolve(root.folder);
    const Mount* m = resolved.empty() || !ReadMounts(mounts) ? nullptr : MountOf(mounts, resolved);
    std::string fstype = m ? m->fstype : std::string();
    std::string label = m ? LabelOf(m->source) : std::string();
    if (!CopyName(label, lpVolumeNameBuffer, nVolumeNameSize) ||
        !CopyName(fstype, lpFileSystemNameBuffer, nFileSystemNameSize)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    if (lpVolumeSerialNumber) {
        unsigned long long id = vfs.f_fsid;
        DWORD serial = static_cast<DWORD>(id) ^ static_cast<DWORD>(id >> 32);
        if (serial == 0) {
            struct stat st;
            // Folded from what names the mount instead.
            DWORD h = Fnv(m ? m->point : resolved);
            if (m)
                h = Fnv(m->source, h);
            if (::stat(root.folder.c_str(), &st) == 0)
                h = Fnv(std::to_string(static_cast<unsigned long long>(st.st_dev)), h);
            serial = h;
        }
        *lpVolumeSerialNumber = serial ? serial : 1;
    }
    if (lpMaximumComponentLength)
        *lpMaximumComponentLength = static_cast<DWORD>(vfs.f_namemax);
    if (lpFileSystemFlags) {
        DWORD flags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
        if (!InList(fstype, {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "iso9660", "cifs", "smb3"}))
            flags |= FILE_CASE_SENSITIVE_SEARCH;
        if (vfs.f_flag & ST_RDONLY)
            flags |= FILE_READ_ONLY_VOLUME;
        *lpFileSystemFlags = flags;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
}
