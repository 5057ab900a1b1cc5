// File finding: FindFirstFileA / FindNextFileA over a folder listing with Windows wildcards.
#include "file_common.h"
#include "handles.h"
#include "utf8.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#if defined(MARVANE_HAVE_LIBURING)
#include <cstdlib>
#include <liburing.h>
#include <memory>
#endif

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

// Wildcards as Windows reads a file name pattern: '*' before a dot matches up to the name's last
// dot at most (DOS star), every '?' matches one character or nothing at a dot or at the end of
// the name (DOS question mark), and a dot before '?' or '*' matches a dot or the end of the name
// (DOS dot). Other '*' match any run. The marks stand outside the code points.
constexpr char32_t kStar = 0x110001, kDosStar = 0x110002, kDosQm = 0x110003, kDosDot = 0x110004;

std::u32string Compile(const std::u32string& p) {
    std::u32string out(p);
    for (size_t i = 0; i < p.size(); ++i) {
        const char32_t next = i + 1 < p.size() ? p[i + 1] : 0;
        if (p[i] == U'*')
            out[i] = next == U'.' ? kDosStar : kStar;
        else if (p[i] == U'?')
            out[i] = kDosQm;
        else if (p[i] == U'.' && (next == U'?' || next == U'*'))
            out[i] = kDosDot;
    }
    return out;
}

// Whether the compiled pattern p matches the whole name n: the set of name positions that the
// pattern read so far can reach, advanced one element of the pattern at a time. at and next are
// the caller's, reused between names.
bool Match(const std::u32string& p, const std::u32string& n, std::vector<char>& at,
           std::vector<char>& next) {
    const size_t len = n.size();
    size_t lastDot = n.rfind(U'.');
    if (lastDot == std::u32string::npos)
        lastDot = len;
    at.assign(len + 1, 0);
    at[0] = 1;
    for (char32_t c : p) {
        next.assign(len + 1, 0);
        bool any = false;
        for (size_t i = 0; i <= len; ++i) {
            if (!at[i])
                continue;
            if (c == kStar) {
                std::fill(next.begin() + static_cast<std::ptrdiff_t>(i), next.end(), 1);
                any = true;
                break;
            }
            if (c == kDosStar) {
                const size_t end = i <= lastDot ? lastDot : len;
                for (size_t j = i; j <= end; ++j)
                    next[j] = 1;
                any = true;
            } else if (c == kDosQm) {
                if (i == len || n[i] == U'.')
                    next[i] = 1;
                else
                    next[i + 1] = 1;
                any = true;
            } else if (c == kDosDot) {
                if (i == len)
                    next[i] = 1, any = true;
                else if (n[i] == U'.')
                    next[i + 1] = 1, any = true;
            } else if (i < len && n[i] == c) {
                next[i + 1] = 1;
                any = true;
            }
        }
        if (!any)
            return false;
        at.swap(next);
    }
    return at[len] != 0;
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
    m_folded = Compile(m_folded);
}

bool NamePattern::Matches(const char* name, size_t length) const {
    bool dots =
        (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
    if (m_noExtension && !dots && std::memchr(name, '.', length))
        return false;
    if (m_all)
        return true;
    Fold(name, length, m_scratch);
    return Match(m_folded, m_scratch, m_at, m_next);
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
    // Statuses read ahead in one batch for names [batchFrom, batchFrom + batch.size()): the
    // result of each request (0, or minus the error) and the status it read.
    size_t batchFrom = 0;
    std::vector<int> batchResult;
    std::vector<struct statx> batch;
};

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

#if defined(MARVANE_HAVE_LIBURING)
// Status reads in batches through io_uring statx requests: the kernel runs the requests of a
// batch concurrently, so their waits overlap without threads of ours. Used when
// MARVANE_IO_URING is 1 (on the kernels measured, the kernel's worker threads made a search
// slower than one status read after the other while the statuses were cached). One ring per
// thread, made on first use; null when not asked for or when the kernel (or a sandbox) refuses
// io_uring or its statx requests, and the caller then reads each status on its own.
class StatxRing {
public:
    static constexpr unsigned kDepth = 256;

    static StatxRing* ForThread() {
        const char* env = std::getenv("MARVANE_IO_URING");
        if (!env || std::strcmp(env, "1") != 0)
            return nullptr;
        thread_local std::unique_ptr<StatxRing> ring = Make();
        return ring.get();
    }

    ~StatxRing() { io_uring_queue_exit(&m_ring); }

    // Reads the statuses of names [from, from + count) relative to dirfd (count <= kDepth),
    // links followed; false when the ring failed (nothing is known then).
    bool Read(int dirfd, const std::vector<std::string>& names, size_t from, size_t count,
              std::vector<int>& result, std::vector<struct statx>& out) {
        result.assign(count, -EAGAIN);
        out.resize(count);
        for (size_t i = 0; i < count; ++i) {
            io_uring_sqe* sqe = io_uring_get_sqe(&m_ring);
            if (!sqe)
                return false;
            io_uring_prep_statx(sqe, dirfd, names[from + i].c_str(), AT_STATX_SYNC_AS_STAT,
                                kStatxMask, &out[i]);
            io_uring_sqe_set_data64(sqe, i);
        }
        size_t done = 0;
        int r = io_uring_submit(&m_ring);
        if (r < 0 || static_cast<size_t>(r) != count) {
            // Requests that never went out would complete later into freed memory: drop the
            // ring for good, after the ones that went out.
            Drain(r < 0 ? 0 : static_cast<size_t>(r));
            m_broken = true;
            return false;
        }
        while (done < count) {
            io_uring_cqe* cqe = nullptr;
            r = io_uring_wait_cqe(&m_ring, &cqe);
            if (r == -EINTR)
                continue;
            if (r < 0) {
                m_broken = true;
                return false;
            }
            const uint64_t i = io_uring_cqe_get_data64(cqe);
            if (i < count)
                result[i] = cqe->res;
            io_uring_cqe_seen(&m_ring, cqe);
            ++done;
        }
        return true;
    }

    bool Broken() const { return m_broken; }

private:
    static std::unique_ptr<StatxRing> Make() {
        auto ring = std::unique_ptr<StatxRing>(new StatxRing);
        if (io_uring_queue_init(kDepth, &ring->m_ring, 0) != 0)
            return nullptr;
        io_uring_probe* probe = io_uring_get_probe_ring(&ring->m_ring);
        const bool statx = probe && io_uring_opcode_supported(probe, IORING_OP_STATX);
        if (probe)
            io_uring_free_probe(probe);
        if (!statx)
            return nullptr;
        return ring;
    }
    StatxRing() = default;

    void Drain(size_t submitted) {
        for (size_t done = 0; done < submitted;) {
            io_uring_cqe* cqe = nullptr;
            int r = io_uring_wait_cqe(&m_ring, &cqe);
            if (r == -EINTR)
                continue;
            if (r < 0)
                return;
            io_uring_cqe_seen(&m_ring, cqe);
            ++done;
        }
    }

    io_uring m_ring{};
    bool m_broken = false;
};
#endif

// Reads ahead the statuses of the names from f.next on in one batch, when a ring is there.
void ReadAhead(FindObject& f) {
    f.batchFrom = f.next;
    f.batchResult.clear();
    f.batch.clear();
#if defined(MARVANE_HAVE_LIBURING)
    if (f.dirfd < 0 || f.names.size() - f.next < 2)
        return;
    StatxRing* ring = StatxRing::ForThread();
    if (!ring || ring->Broken())
        return;
    const size_t count = std::min<size_t>(f.names.size() - f.next, StatxRing::kDepth);
    if (!ring->Read(f.dirfd, f.names, f.next, count, f.batchResult, f.batch)) {
        f.batchResult.clear();
        f.batch.clear();
    }
#endif
}

struct timespec Timespec(const struct statx_timestamp& t) {
    struct timespec ts;
    ts.tv_sec = t.tv_sec;
    ts.tv_nsec = t.tv_nsec;
    return ts;
}

// One status read per entry, links followed (a dangling link reports itself).
bool Fill(const FindObject& f, size_t index, WIN32_FIND_DATAA* fd) {
    const std::string& name = f.names[index];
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
    const unsigned mask = kStatxMask;
    struct statx sx;
    const size_t b = index - f.batchFrom;
    if (index >= f.batchFrom && b < f.batchResult.size() && f.batchResult[b] == 0) {
        sx = f.batch[b]; // read ahead, as the first read below would have
    } else if (statx(base, path, AT_STATX_SYNC_AS_STAT, mask, &sx) != 0 &&
               statx(base, path, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, mask, &sx) != 0) {
        return false;
    }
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
        if (f.next >= f.batchFrom + f.batch.size())
            ReadAhead(f);
        if (Fill(f, f.next++, data)) {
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
