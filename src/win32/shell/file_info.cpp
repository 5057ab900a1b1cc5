// SHGetFileInfoA: display names (drive roots as the shell shows them: the volume's label or the
// kind of drive, then the letter), type names, attributes and icons of files, folders and drives.
#include "shell_info.h"
#include "win32/folderpicker.h"

#include "win32/drives.h"
#include "win32/files.h"
#include "win32/kernel/paths.h"
#include "win32/shell.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace marvane::shell {
namespace {

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

bool IsHostPath(const char* p) {
    return p[0] == '/' && p[1] != '/';
}

std::string Trimmed(std::string s) {
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// The drive letter of a root text (X:, X:\ or X:/), or 0.
char RootLetter(const std::string& p) {
    if (p.size() < 2 || p.size() > 3 || !std::isalpha((unsigned char)p[0]) || p[1] != ':')
        return 0;
    if (p.size() == 3 && !IsSep(p[2]))
        return 0;
    return (char)std::toupper((unsigned char)p[0]);
}

std::string DriveKind(UINT type) {
    switch (type) {
    case DRIVE_REMOVABLE:
        return "Removable Disk";
    case DRIVE_CDROM:
        return "CD Drive";
    case DRIVE_REMOTE:
        return "Network Drive";
    default:
        return "Local Disk";
    }
}

// The mount table escapes space, tab, newline and backslash as three octal digits.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
            s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += (char)((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The file system type and source of the mount that holds a resolved folder.
bool MountOf(const std::string& folder, std::string& fstype, std::string& source) {
    const char* table = std::getenv("MARVANE_MOUNTINFO");
    std::ifstream in(table && *table ? table : "/proc/self/mountinfo");
    std::string line;
    size_t best = 0;
    bool found = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string w;
        while (fields >> w)
            f.push_back(w);
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        if (f.size() < 7 || dash + 2 >= f.size())
            continue;
        std::string point = Unescape(f[4]);
        bool holds = point == "/" || folder == point ||
                     (folder.compare(0, point.size(), point) == 0 && folder[point.size()] == '/');
        if (holds && (!found || point.size() >= best)) {
            best = point.size();
            fstype = f[dash + 1];
            source = Unescape(f[dash + 2]);
            found = true;
        }
    }
    return found;
}

std::string TrimLabel(const char* p, size_t n) {
    std::string s(p, strnlen(p, n));
    while (!s.empty() && (s.back() == ' ' || s.back() == 0))
        s.pop_back();
    return s;
}

// The label that the file system keeps in its own header (ext2/3/4, FAT, XFS), read from the
// mount's device or image when it can be read; empty otherwise.
std::string FileSystemLabel(char letter) {
    std::string root = marvane::paths::DriveRoot(letter);
    char resolved[PATH_MAX];
    if (root.empty() || !realpath(root.c_str(), resolved))
        return {};
    std::string fstype, source;
    if (!MountOf(resolved, fstype, source) || source.empty() || source[0] != '/')
        return {};
    struct stat st;
    if (::stat(source.c_str(), &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)))
        return {};
    std::ifstream dev(source, std::ios::binary);
    char head[2048] = {};
    dev.read(head, sizeof head);
    size_t got = (size_t)dev.gcount();
    auto u8 = [&](size_t i) { return (unsigned char)head[i]; };
    if ((fstype == "ext2" || fstype == "ext3" || fstype == "ext4") && got >= 1160 &&
        u8(1080) == 0x53 && u8(1081) == 0xEF)
        return TrimLabel(head + 1144, 16);
    if ((fstype == "vfat" || fstype == "msdos") && got >= 512 && u8(510) == 0x55 &&
        u8(511) == 0xAA) {
        std::string label;
        if (std::memcmp(head + 82, "FAT32", 5) == 0)
            label = TrimLabel(head + 71, 11);
        else if (std::memcmp(head + 54, "FAT", 3) == 0)
            label = TrimLabel(head + 43, 11);
        return label == "NO NAME" ? std::string() : label;
    }
    if (fstype == "xfs" && got >= 120 && std::memcmp(head, "XFSB", 4) == 0)
        return TrimLabel(head + 108, 12);
    return {};
}

std::string DisplayNameOfDrive(char letter, UINT type) {
    char root[4] = {letter, ':', '\\', 0};
    char label[MAX_PATH + 1] = {};
    std::string name;
    if (GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0) &&
        label[0])
        name = label;
    else
        name = FileSystemLabel(letter);
    if (name.empty())
        name = DriveKind(type);
    return name + " (" + letter + ":)";
}

std::string LastName(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && IsSep(path[end - 1]))
        end--;
    if (end == 0)
        return path;
    size_t start = end;
    while (start > 0 && !IsSep(path[start - 1]))
        start--;
    return path.substr(start, end - start);
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = (char)std::toupper((unsigned char)c);
    return s;
}

std::string FileTypeName(const std::string& name) {
    std::string comment = MimeComment(MimeTypeOf(name));
    if (!comment.empty()) {
        comment[0] = (char)std::toupper((unsigned char)comment[0]);
        return comment;
    }
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return "File";
    return Upper(name.substr(dot + 1)) + " File";
}

std::vector<std::string> FileIconNames(const std::string& name) {
    std::vector<std::string> names = MimeIconNames(MimeTypeOf(name));
    names.push_back("text-x-generic");
    return names;
}

bool SameFolder(const std::string& a, const std::string& b) {
    char ra[PATH_MAX], rb[PATH_MAX];
    if (a.empty() || b.empty())
        return false;
    if (realpath(a.c_str(), ra) && realpath(b.c_str(), rb))
        return std::strcmp(ra, rb) == 0;
    return Trimmed(a) == Trimmed(b);
}

bool IsSpecial(const std::string& native, int csidl) {
    char buf[MAX_PATH];
    if (!SHGetSpecialFolderPathA(nullptr, buf, csidl, FALSE))
        return false;
    return SameFolder(native, buf);
}

bool HasSubfolder(const std::string& native) {
    DIR* d = ::opendir(native.c_str());
    if (!d)
        return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        struct stat st;
        std::string p = native + "/" + e->d_name;
        if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// The icon names to try for an item, best first. native is empty when the file system is not
// asked.
std::vector<std::string> IconNames(char letter, UINT driveType, bool folder, bool open,
                                   const std::string& native, const std::string& name) {
    std::vector<std::string> names;
    if (letter) {
        if (driveType == DRIVE_REMOVABLE)
            names = {"drive-removable-media"};
        else if (driveType == DRIVE_CDROM)
            names = {"media-optical", "drive-optical"};
        else if (driveType == DRIVE_REMOTE)
            names = {"folder-remote", "drive-harddisk"};
        else
            names = {"drive-harddisk"};
    } else if (folder) {
        if (!native.empty() && IsSpecial(native, CSIDL_DESKTOP))
            names = {"user-desktop"};
        else if (!native.empty() && IsSpecial(native, CSIDL_PERSONAL))
            names = {"folder-documents"};
        names.push_back(open ? "folder-open" : "folder");
        if (open)
            names.push_back("folder");
    } else {
        names = FileIconNames(name);
    }
    return names;
}

void Copy(char* dst, size_t size, const std::string& s) {
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(dst, s.data(), n);
    dst[n] = 0;
}

} // namespace
} // namespace marvane::shell

extern "C" {

DWORD WINAPI MarvaneShellPathFromHostA(LPCSTR pszHostPath, LPSTR pszPath, DWORD cch) {
    using namespace marvane::shell;
    if (!pszHostPath || !IsHostPath(pszHostPath) || (!pszPath && cch)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string host = Trimmed(pszHostPath);
    std::string best;
    char letter = 0;
    for (char c = 'A'; c <= 'Z'; ++c) {
        std::string root = marvane::paths::DriveRoot(c);
        if (root.empty())
            continue;
        root = Trimmed(root);
        bool holds = root == "/" || host == root ||
                     (host.compare(0, root.size(), root) == 0 && host[root.size()] == '/');
        if (holds && (letter == 0 || root.size() > best.size())) {
            best = root;
            letter = c;
        }
    }
    if (!letter) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::string rest =
        best == "/" ? host.substr(1) : host.substr(std::min(host.size(), best.size() + 1));
    std::string out = std::string(1, letter) + ":\\" + rest;
    for (char& ch : out)
        if (ch == '/')
            ch = '\\';
    if (out.size() + 1 > cch) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(pszPath, out.c_str(), out.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return (DWORD)out.size();
}

DWORD_PTR WINAPI SHGetFileInfoA(LPCSTR pszPath, DWORD dwFileAttributes, SHFILEINFOA* psfi,
                                UINT cbFileInfo, UINT uFlags) {
    using namespace marvane::shell;
    if (pszPath && (uFlags & SHGFI_PIDL)) { // an item identifier list in place of the path
        char listed[MAX_PATH];
        if (!SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(pszPath), listed)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return SHGetFileInfoA(listed, dwFileAttributes, psfi, cbFileInfo, uFlags & ~SHGFI_PIDL);
    }
    if (!pszPath || (psfi && cbFileInfo < sizeof(SHFILEINFOA))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (std::strlen(pszPath) >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    // Host paths on a drive are seen as the shell sees them, so that drive roots are known.
    std::string path = pszPath;
    if (IsHostPath(pszPath)) {
        char shellPath[MAX_PATH];
        if (MarvaneShellPathFromHostA(pszPath, shellPath, sizeof shellPath))
            path = shellPath;
    }
    const bool useAttributes = (uFlags & SHGFI_USEFILEATTRIBUTES) != 0;
    const char letter = RootLetter(path);
    UINT driveType = DRIVE_NO_ROOT_DIR;
    DWORD attributes = dwFileAttributes;
    std::string native;
    if (!useAttributes) {
        DWORD error = ERROR_SUCCESS;
        if (!marvane::paths::ToNative(path.c_str(), native, &error)) {
            SetLastError(error);
            return 0;
        }
        attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return 0; // GetFileAttributesA has set the error
    } else if (letter) {
        attributes = FILE_ATTRIBUTE_DIRECTORY;
    }
    if (letter) {
        char root[4] = {letter, ':', '\\', 0};
        driveType = GetDriveTypeA(root);
        if (useAttributes && driveType == DRIVE_NO_ROOT_DIR)
            driveType = DRIVE_FIXED;
    }
    if (uFlags & SHGFI_EXETYPE) {
        SetLastError(ERROR_SUCCESS);
        return 0; // no Windows executables on this platform
    }
    const bool folder = letter || (attributes & FILE_ATTRIBUTE_DIRECTORY);
    const std::string name = LastName(path);

    SHFILEINFOA out{};
    if (psfi) {
        out.hIcon = psfi->hIcon;
        out.iIcon = psfi->iIcon;
        out.dwAttributes = psfi->dwAttributes;
        std::memcpy(out.szDisplayName, psfi->szDisplayName, sizeof out.szDisplayName);
        std::memcpy(out.szTypeName, psfi->szTypeName, sizeof out.szTypeName);
    }
    if (uFlags & SHGFI_DISPLAYNAME)
        Copy(out.szDisplayName, sizeof out.szDisplayName,
             letter ? DisplayNameOfDrive(letter, driveType) : name);
    if (uFlags & SHGFI_TYPENAME)
        Copy(out.szTypeName, sizeof out.szTypeName,
             letter   ? DriveKind(driveType)
             : folder ? std::string("File Folder")
                      : FileTypeName(name));
    if (uFlags & SHGFI_ATTRIBUTES) {
        DWORD a = SFGAO_FILESYSTEM | SFGAO_CANLINK | SFGAO_HASPROPSHEET;
        if (folder)
            a |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_STORAGE | SFGAO_STORAGEANCESTOR;
        else
            a |= SFGAO_STREAM;
        if (!letter)
            a |= SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE;
        if (driveType == DRIVE_REMOVABLE || driveType == DRIVE_CDROM)
            a |= SFGAO_REMOVABLE;
        if (attributes & FILE_ATTRIBUTE_READONLY)
            a |= SFGAO_READONLY;
        if ((attributes & FILE_ATTRIBUTE_HIDDEN) && !letter)
            a |= SFGAO_HIDDEN;
        if (folder && !useAttributes && HasSubfolder(native))
            a |= SFGAO_HASSUBFOLDER;
        if (uFlags & SHGFI_ATTR_SPECIFIED)
            a &= psfi ? psfi->dwAttributes : 0;
        out.dwAttributes = a;
    }
    DWORD_PTR result = 1;
    const UINT iconFlags = SHGFI_ICON | SHGFI_SYSICONINDEX | SHGFI_ICONLOCATION;
    std::vector<std::string> names;
    if (uFlags & iconFlags)
        names = IconNames(letter, driveType, folder, (uFlags & SHGFI_OPENICON) != 0,
                          useAttributes ? std::string() : native, name);
    const bool small = (uFlags & SHGFI_SMALLICON) != 0;
    if (uFlags & SHGFI_ICONLOCATION) {
        // The theme's picture file; empty when the library's own picture stands in.
        std::string file;
        for (size_t i = 0; i < names.size() && file.empty(); ++i)
            file = LookupIcon(names[i], small ? 16 : 32);
        Copy(out.szDisplayName, sizeof out.szDisplayName, file);
        out.iIcon = 0;
    }
    if (uFlags & (SHGFI_ICON | SHGFI_SYSICONINDEX)) {
        int index = SystemIconIndex(names);
        HIMAGELIST list = MarvaneGetSystemImageList(small);
        if (index < 0 || !list) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        out.iIcon = index;
        if (uFlags & SHGFI_ICON) {
            out.hIcon = ImageList_GetIcon(list, index, ILD_NORMAL);
            if (!out.hIcon)
                return 0;
        }
        if (uFlags & SHGFI_SYSICONINDEX)
            result = (DWORD_PTR)list;
    }
    if (psfi)
        *psfi = out;
    SetLastError(ERROR_SUCCESS);
    return result;
}
}
