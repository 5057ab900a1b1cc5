// File finding: FindFirstFileA / FindNextFileA over a folder listing with Windows wildcards.
#include "file_common.h"
#include "handles.h"
#include "utf8.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace marvane;
using namespace marvane::files;

namespace {

// Lower-case code points of s into out (reused between names, so no allocation per entry).
void Fold(const char* s, size_t n, std::u32string& out) {
    out.clear();
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++i;
            continue;
        }
        size_t used = 1;
        char32_t cp = utf8::Decode(s + i, n - i, &used);
        out.push_back(utf8::ToLower(cp));
        i += used ? used : 1;
    }
}

// A pattern made of '*' alone matches every name.
bool MatchesAll(const std::u32string& p) {
    return p.find_first_not_of(U'*') == std::u32string::npos;
}

// '*' any run, '?' one character; iterative with one back-track point.
bool Match(const std::u32string& p, const std::u32string& n) {
    size_t pi = 0, ni = 0, star = std::u32string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == U'*') {
            star = pi++;
            mark = ni;
        } else if (star != std::u32string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*')
        ++pi;
    return pi == p.size();
}

} // namespace

NamePattern::NamePattern(std::string pattern) {
    if (pattern == "*.*")
        pattern = "*";
    m_noExtension = pattern.size() >= 2 && pattern.back() == '.' &&
                    pattern.find_first_of("*?") != std::string::npos;
    if (m_noExtension)
        pattern.pop_back();
    Fold(pattern.data(), pattern.size(), m_folded);
    m_all = MatchesAll(m_folded);
}

bool NamePattern::Matches(const char* name, size_t length) const {
    bool dots =
        (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
    if (m_noExtension && !dots && std::memchr(name, '.', length))
        return false;
    if (m_all)
        return true;
    Fold(name, length, m_scratch);
    return Match(m_folded, m_scratch);
}

namespace {

class FindObject : public kernel::KernelObject {
public:
    ~FindObject() override {
        if (dirfd >= 0)
            ::close(dirfd);
    }
    std::string folder;
    std::vector<std::string> names;
    size_t next = 0;
    // The folder itself, so that each entry's status is read relative to it (-1: by full path).
    int dirfd = -1;
};

struct timespec Timespec(const struct statx_timestamp& t) {
    struct timespec ts;
    ts.tv_sec = t.tv_sec;
    ts.tv_nsec = t.tv_nsec;
    return ts;
}

// One status read per entry, links followed (a dangling link reports itself).
bool Fill(const FindObject& f, const std::string& name, WIN32_FIND_DATAA* fd) {
    if (name.size() >= MAX_PATH)
        return false;
    std::string full;
    int base = f.dirfd;
    const char* path = name.c_str();
    if (base < 0) {
        full = f.folder == "/" ? "/" + name : f.folder + "/" + name;
        base = AT_FDCWD;
        path = full.c_str();
    }
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    struct statx sx;
    if (statx(base, path, AT_STATX_SYNC_AS_STAT, mask, &sx) != 0 &&
        statx(base, path, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, mask, &sx) != 0)
        return false;
    struct stat st;
    std::memset(&st, 0, sizeof st);
    st.st_mode = sx.stx_mode;
    st.st_size = static_cast<off_t>(sx.stx_size);
    st.st_atim = Timespec(sx.stx_atime);
    st.st_mtim = Timespec(sx.stx_mtime);
    st.st_ctim = Timespec(sx.stx_ctime);
    std::memset(fd, 0, sizeof(*fd));
    fd->dwFileAttributes = AttributesOf(st, name);
    fd->ftCreationTime =
        ToFileTime((sx.stx_mask & STATX_BTIME) ? Timespec(sx.stx_btime) : st.st_ctim);
    fd->ftLastAccessTime = ToFileTime(st.st_atim);
    fd->ftLastWriteTime = ToFileTime(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    fd->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    fd->nFileSizeLow = static_cast<DWORD>(size);
    std::memcpy(fd->cFileName, name.c_str(), name.size() + 1);
    return true;
}

BOOL Advance(FindObject& f, WIN32_FIND_DATAA* data) {
    while (f.next < f.names.size()) {
        const std::string& name = f.names[f.next++];
        if (Fill(f, name, data)) {
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    }
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
}

} // namespace

extern "C" {

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string native;
    if (!Native(lpFileName, native))
        return INVALID_HANDLE_VALUE;
    size_t slash = native.find_last_of('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : native.substr(0, slash);
    std::string pattern = slash == std::string::npos ? native : native.substr(slash + 1);
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        DWORD e = ErrnoToWin32(errno, folder);
        SetLastError(e == ERROR_FILE_NOT_FOUND || e == ERROR_DIRECTORY ? ERROR_PATH_NOT_FOUND : e);
        return INVALID_HANDLE_VALUE;
    }
    auto f = std::make_shared<FindObject>();
    f->folder = folder;
    const NamePattern match(pattern);
    bool root = folder == "/";
    while (const struct dirent* de = readdir(dir)) {
        const char* name = de->d_name;
        bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
        if (dots && root)
            continue; // a root folder has no "." or ".." entries
        if (!match.Matches(name, std::strlen(name)))
            continue;
        f->names.emplace_back(name);
    }
    f->dirfd = ::fcntl(::dirfd(dir), F_DUPFD_CLOEXEC, 0);
    closedir(dir);
    if (!Advance(*f, lpFindFileData)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = kernel::NewHandle(f);
    SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    auto f = kernel::LookupHandleAs<FindObject>(hFindFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Advance(*f, lpFindFileData);
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
    if (!kernel::LookupHandleAs<FindObject>(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    kernel::CloseKernelHandle(hFindFile);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
