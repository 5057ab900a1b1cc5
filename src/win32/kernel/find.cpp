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
#include <cstdlib>
#include <memory>
#if defined(MARVANE_HAVE_LIBURING)
#include <atomic>
#include <liburing.h>
#include <pthread.h>
#include <sched.h>
#include <unordered_map>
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

constexpr unsigned kStatxMask =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME;

// One folder's listing: the names that matched the pattern, in the order the folder gives them,
// with their entry types and, when read ahead, their statuses.
struct Listing {
    ~Listing() {
        if (dirfd >= 0)
            ::close(dirfd);
    }
    std::string folder;
    std::string pattern;
    std::vector<std::string> names;
    std::vector<unsigned char> types;
    // The folder itself, so that each entry's status is read relative to it (-1: by full path).
    int dirfd = -1;
    // Statuses read ahead for the entries [from, from + status.size()): entry from + i is read
    // by chain i / kChain of requests, and ready[c] tells that chain c is complete. An entry
    // whose read failed keeps a status mask of 0 and is read again on its own. batched: the
    // statuses were asked for and can still be waited for.
    size_t from = 0;
    std::vector<struct statx> status;
    std::vector<char> ready;
    size_t pending = 0;
    bool batched = false;
    // The ring its statuses were asked on.
    unsigned ring = 0;
};

// Lists folder with the entries that match pattern; null (errno set) when it cannot be opened.
std::shared_ptr<Listing> List(const std::string& folder, const std::string& pattern) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return nullptr;
    auto l = std::make_shared<Listing>();
    l->folder = folder;
    l->pattern = pattern;
    const NamePattern match(pattern);
    const bool root = folder == "/";
    while (const struct dirent* de = readdir(dir)) {
        const char* name = de->d_name;
        bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
        if (dots && root)
            continue; // a root folder has no "." or ".." entries
        const size_t length = std::strlen(name);
        if (!match.Matches(name, length))
            continue;
        l->names.emplace_back(name, length);
        l->types.push_back(de->d_type);
    }
    l->dirfd = ::fcntl(::dirfd(dir), F_DUPFD_CLOEXEC, 0);
    closedir(dir);
    return l;
}

std::string Child(const std::string& folder, const std::string& name) {
    if (folder == ".")
        return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// While set on a thread, its listings read ahead the listings and statuses of their sub-folders,
// for a caller that walks down the tree.
thread_local bool t_readAhead = false;

class Engine;

class FindObject : public kernel::KernelObject {
public:
    ~FindObject() override;
    std::shared_ptr<Listing> listing;
    size_t next = 0;
    // The engine that reads this listing's statuses ahead (used on its own thread only).
    Engine* engine = nullptr;
    std::weak_ptr<Engine> engineAlive;
    // Sub-folders whose listings may be read ahead, and the first of them not yet read.
    std::vector<size_t> subfolders;
    size_t nextSubfolder = 0;
};

#if defined(MARVANE_HAVE_LIBURING)
// A fork leaves the child with the parent's ring mapped: the child makes its own.
std::atomic<unsigned> g_forks{0};

// Status reads through io_uring statx requests, made by the kernel's own workers so that they
// overlap each other and the caller's listing of the next folders, without threads of ours. One
// engine per thread, made on first use; none when MARVANE_IO_URING is 0 or the kernel (or a
// sandbox) refuses io_uring or its statx requests, and each status is then read on its own.
//
// A folder's requests go as hard-linked chains of kChain (a chain goes on past a failed
// request): only a chain's last request, and a failed one, posts a completion, so the caller
// takes one completion per chain.
class Engine {
public:
    static constexpr size_t kChain = 32;
    // Entries of listings read ahead and not yet taken by a caller, beyond which no more
    // sub-folders are read ahead.
    static constexpr size_t kAheadEntries = 8192;
    // Statuses asked at once for one listing (a longer one is read in turns of this many).
    static constexpr size_t kWindow = 4096;

    ~Engine() {
        if (m_forks != g_forks.load())
            DropInflight(false);
        else if (m_broken)
            DropInflight(true);
        else
            for (unsigned r = 0; r < m_made; ++r)
                while (InflightOn(r) && Reap(r, true)) {
                }
        for (unsigned r = 0; r < m_made; ++r)
            io_uring_queue_exit(&m_rings[r]);
    }

    // The thread's engine, or null when status reads go one by one.
    static std::shared_ptr<Engine> ForThread() {
        const char* env = std::getenv("MARVANE_IO_URING");
        if (env && std::strcmp(env, "0") == 0)
            return nullptr;
        thread_local std::shared_ptr<Engine> engine;
        thread_local bool refused = false;
        if (engine && engine->m_forks != g_forks.load(std::memory_order_relaxed)) {
            engine->DropInflight(false); // the child's copy of the parent's requests
            engine.reset();
            refused = false;
        }
        if (!engine && !refused) {
            engine = Make();
            refused = !engine;
        }
        if (engine && engine->m_broken)
            return nullptr;
        return engine;
    }

    // Asks for the statuses of the entries of l from first on, kWindow of them at most.
    void Read(const std::shared_ptr<Listing>& l, size_t first = 0) {
        if (m_broken || l->dirfd < 0 || first >= l->names.size())
            return;
        const size_t n = std::min(l->names.size() - first, kWindow);
        const size_t chains = (n + kChain - 1) / kChain;
        l->from = first;
        l->status.assign(n, {});
        l->ready.assign(chains, 0);
        l->pending = chains;
        l->batched = true;
        const unsigned r = l->ring = m_nextRing;
        m_nextRing = (m_nextRing + 1) % m_made;
        io_uring& ring = m_rings[r];
        const uint64_t id = ++m_lastId;
        m_inflight.emplace(id, l);
        for (size_t c = 0; c < chains; ++c) {
            const size_t from = c * kChain, to = std::min(n, from + kChain);
            // A chain never spans two submissions.
            if (io_uring_sq_space_left(&ring) < to - from && !Submit(r))
                return;
            for (size_t i = from; i < to; ++i) {
                io_uring_sqe* sqe = io_uring_get_sqe(&ring);
                while (!sqe) {
                    if (!Submit(r))
                        return;
                    io_uring_sqring_wait(&ring);
                    sqe = io_uring_get_sqe(&ring);
                }
                io_uring_prep_statx(sqe, l->dirfd, l->names[first + i].c_str(),
                                    AT_STATX_SYNC_AS_STAT, kStatxMask, &l->status[i]);
                if (i + 1 < to) {
                    sqe->flags |= IOSQE_IO_HARDLINK | IOSQE_CQE_SKIP_SUCCESS;
                    io_uring_sqe_set_data64(sqe, kFailedInChain);
                } else {
                    io_uring_sqe_set_data64(sqe, (id << 20) | c);
                }
            }
        }
        Submit(r);
    }

    // Waits until chain c of l is complete; false when the ring failed (l is then read one by one).
    bool Wait(Listing& l, size_t c) {
        while (!l.ready[c])
            if (m_broken || !Reap(l.ring, true))
                return false;
        return true;
    }

    // The listing of folder with pattern read ahead by an open listing of this thread, if any.
    std::shared_ptr<Listing> Take(const std::string& folder, const std::string& pattern) {
        Prune();
        for (size_t i = 0; i < m_ahead.size(); ++i) {
            Ahead& a = m_ahead[i];
            if (a.listing->folder != folder || a.listing->pattern != pattern)
                continue;
            std::shared_ptr<Listing> l = std::move(a.listing);
            m_aheadEntries -= l->names.size();
            m_ahead.erase(m_ahead.begin() + static_cast<std::ptrdiff_t>(i));
            return l;
        }
        return nullptr;
    }

    // Registers an open listing whose sub-folders may be read ahead, then reads ahead.
    void Opened(const std::shared_ptr<FindObject>& f) {
        m_open.push_back(f);
        ReadAhead();
    }

    // Forgets the listings read ahead for listings now closed.
    void Prune() {
        std::erase_if(m_ahead, [this](const Ahead& a) {
            if (!a.owner.expired())
                return false;
            m_aheadEntries -= a.listing->names.size();
            return true;
        });
        std::erase_if(m_open, [](const std::weak_ptr<FindObject>& o) { return o.expired(); });
    }

private:
    static constexpr uint64_t kFailedInChain = ~uint64_t{0};

    struct Ahead {
        std::shared_ptr<Listing> listing;
        std::weak_ptr<FindObject> owner;
    };

    Engine() = default;

    // Rings with a kernel submission thread: MARVANE_IO_URING_POLL when set, else one for every
    // five processors this thread may run on, up to kRings.
    static unsigned PollRings() {
        if (const char* env = std::getenv("MARVANE_IO_URING_POLL")) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(env, &end, 10);
            return *env && !*end ? static_cast<unsigned>(std::min<unsigned long>(kRings, n)) : 0;
        }
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return 0;
        return std::min<unsigned>(kRings, static_cast<unsigned>(CPU_COUNT(&set)) / 5);
    }

    static std::shared_ptr<Engine> Make() {
        static const bool atFork = [] {
            pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1); });
            return true;
        }();
        (void)atFork;
        auto e = std::shared_ptr<Engine>(new Engine);
        unsigned features = 0;
        // Rings whose requests a kernel thread takes as they are queued, so that neither the
        // hand-over of each request nor the release of each completed one is paid by this
        // thread; each ring has its own kernel workers.
        for (unsigned r = 0; r < PollRings(); ++r) {
            io_uring_params params{};
            params.flags = IORING_SETUP_CQSIZE | IORING_SETUP_SQPOLL;
            params.sq_thread_idle = kPollIdleMs;
            params.cq_entries = 4096;
            if (io_uring_queue_init_params(1024, &e->m_rings[r], &params) != 0)
                break;
            features = params.features;
            e->m_made = r + 1;
        }
        // Else (too few processors, or a kernel that refuses them) one ring whose completions are
        // handed to this thread at its next system call rather than by interrupting it (kernels
        // before 5.19 refuse that: without it, then).
        for (unsigned flags : {IORING_SETUP_COOP_TASKRUN | IORING_SETUP_TASKRUN_FLAG, 0u}) {
            if (e->m_made)
                break;
            io_uring_params params{};
            params.flags = IORING_SETUP_CQSIZE | flags;
            params.cq_entries = 4096;
            if (io_uring_queue_init_params(256, &e->m_rings[0], &params) == 0) {
                features = params.features;
                e->m_made = 1;
            }
        }
        if (!e->m_made)
            return nullptr;
        e->m_forks = g_forks.load();
        io_uring_probe* probe = io_uring_get_probe_ring(&e->m_rings[0]);
        const bool statx = probe && io_uring_opcode_supported(probe, IORING_OP_STATX);
        if (probe)
            io_uring_free_probe(probe);
        // Chains that go on past a failed request and completions skipped on success.
        const unsigned needed = IORING_FEAT_NODROP | IORING_FEAT_CQE_SKIP;
        if (!statx || (features & needed) != needed)
            return nullptr;
        return e;
    }

    bool Submit(unsigned ring) {
        io_uring& q = m_rings[ring];
        const unsigned queued = q.sq.sqe_tail - q.sq.sqe_head;
        int r;
        do {
            r = io_uring_submit(&q);
            // A full completion queue or a lack of memory clears once completions are taken.
        } while (r == -EINTR || ((r == -EBUSY || r == -EAGAIN) && Reap(ring, false)));
        if (r < 0 || static_cast<unsigned>(r) < queued) {
            // Requests that never went out cannot be told apart from those that did: every
            // listing waiting for the ring is read one by one, and its memory is kept for
            // requests still in flight.
            m_broken = true;
            DropInflight(true);
            return false;
        }
        return true;
    }

    // Takes the completions there are (waiting for one first when wait); false when the ring
    // failed or, without wait, nothing was complete.
    bool Reap(unsigned ring, bool wait) {
        io_uring& q = m_rings[ring];
        io_uring_cqe* cqe = nullptr;
        int r = wait ? io_uring_wait_cqe(&q, &cqe) : io_uring_peek_cqe(&q, &cqe);
        while (wait && r == -EINTR)
            r = io_uring_wait_cqe(&q, &cqe);
        if (r < 0) {
            if (wait) {
                m_broken = true;
                DropInflight(true);
            }
            return false;
        }
        unsigned head, seen = 0;
        io_uring_for_each_cqe(&q, head, cqe) {
            ++seen;
            const uint64_t data = io_uring_cqe_get_data64(cqe);
            if (data == kFailedInChain)
                continue; // its status mask stays 0
            auto it = m_inflight.find(data >> 20);
            if (it == m_inflight.end())
                continue;
            Listing& l = *it->second;
            l.ready[data & 0xfffff] = 1;
            if (--l.pending == 0)
                m_inflight.erase(it);
        }
        io_uring_cq_advance(&q, seen);
        return true;
    }

    bool InflightOn(unsigned ring) const {
        for (const auto& [id, l] : m_inflight)
            if (l->ring == ring)
                return true;
        return false;
    }

    // Listings still waiting for requests are read one by one from now on. keep: their memory
    // stays for good, since the kernel may still write their statuses (not so in a forked
    // child, whose requests write to the parent's memory).
    void DropInflight(bool keep) {
        for (auto& [id, l] : m_inflight) {
            l->batched = false;
            if (keep)
                new std::shared_ptr<Listing>(l); // deliberately never released
        }
        m_inflight.clear();
    }

    // Reads ahead the listings of the open listings' sub-folders, the latest opened first (the
    // order in which a walk down the tree reaches them), within kAheadEntries.
    void ReadAhead() {
        Prune();
        for (auto o = m_open.rbegin(); o != m_open.rend() && m_aheadEntries < kAheadEntries; ++o) {
            std::shared_ptr<FindObject> f = o->lock();
            if (!f)
                continue;
            const Listing& parent = *f->listing;
            while (f->nextSubfolder < f->subfolders.size() && m_aheadEntries < kAheadEntries) {
                const std::string& name = parent.names[f->subfolders[f->nextSubfolder++]];
                std::shared_ptr<Listing> l = List(Child(parent.folder, name), parent.pattern);
                if (!l)
                    continue; // left for the caller to meet
                Read(l);
                if (m_broken)
                    return;
                m_aheadEntries += l->names.size();
                m_ahead.push_back({std::move(l), f});
            }
        }
    }

    static constexpr unsigned kRings = 4;
    // How long an idle submission thread keeps looking for requests before it sleeps.
    static constexpr unsigned kPollIdleMs = 10;
    io_uring m_rings[kRings]{};
    unsigned m_made = 0;
    unsigned m_nextRing = 0;
    unsigned m_forks = 0;
    bool m_broken = false;
    uint64_t m_lastId = 0;
    std::unordered_map<uint64_t, std::shared_ptr<Listing>> m_inflight;
    std::vector<Ahead> m_ahead;
    size_t m_aheadEntries = 0;
    std::vector<std::weak_ptr<FindObject>> m_open;
};
#else
class Engine {
public:
    static std::shared_ptr<Engine> ForThread() { return nullptr; }
    void Read(const std::shared_ptr<Listing>&, size_t = 0) {}
    bool Wait(Listing&, size_t) { return false; }
    std::shared_ptr<Listing> Take(const std::string&, const std::string&) { return nullptr; }
    void Opened(const std::shared_ptr<FindObject>&) {}
    void Prune() {}
    static constexpr size_t kChain = 1;
};
#endif

FindObject::~FindObject() = default;

struct timespec Timespec(const struct statx_timestamp& t) {
    struct timespec ts;
    ts.tv_sec = t.tv_sec;
    ts.tv_nsec = t.tv_nsec;
    return ts;
}

// The status read ahead for entry index, if there is one and this thread may wait for it.
// Entries are met in order: past the statuses asked so far, the next ones are asked.
const struct statx* ReadAheadStatus(FindObject& f, size_t index) {
    Listing& l = *f.listing;
    if (!l.batched)
        return nullptr;
    auto usable = [&]() -> Engine* {
        std::shared_ptr<Engine> e = f.engineAlive.lock();
        return e && e.get() == f.engine && e == Engine::ForThread() ? e.get() : nullptr;
    };
    if (index >= l.from + l.status.size()) {
        Engine* e = usable();
        bool done = e != nullptr;
        for (size_t c = 0; done && c < l.ready.size(); ++c)
            done = e->Wait(l, c); // the buffers are taken again
        if (!done) {
            l.batched = false;
            return nullptr;
        }
        e->Read(f.listing, index);
        if (!l.batched || index >= l.from + l.status.size())
            return nullptr;
    }
    const size_t i = index - l.from, c = i / Engine::kChain;
    if (!l.ready[c]) {
        Engine* e = usable();
        if (!e || !e->Wait(l, c)) {
            l.batched = false;
            return nullptr;
        }
    }
    // The kernel's workers wrote the statuses from other processors: the next ones are fetched
    // while this one is used (the fields read lie in their first 128 bytes).
    if (i + 2 < l.status.size()) {
        __builtin_prefetch(&l.status[i + 2]);
        __builtin_prefetch(reinterpret_cast<const char*>(&l.status[i + 2]) + 64);
    }
    return l.status[i].stx_mask ? &l.status[i] : nullptr;
}

// Waits for the statuses asked for a listing's first entries, so that they are those of the
// folder when the listing was made, however far the kernel's workers have gone.
void WaitForFirstStatuses(FindObject& f) {
    Listing& l = *f.listing;
    if (!l.batched)
        return;
    std::shared_ptr<Engine> e = f.engineAlive.lock();
    for (size_t c = 0; c < l.ready.size(); ++c)
        if (!e || e.get() != f.engine || !e->Wait(l, c)) {
            l.batched = false;
            return;
        }
}

// One entry's data; its status read ahead or else on its own, links followed (a dangling link
// reports itself).
bool Fill(FindObject& f, size_t index, WIN32_FIND_DATAA* fd) {
    const Listing& l = *f.listing;
    const std::string& name = l.names[index];
    if (name.size() >= MAX_PATH)
        return false;
    struct statx sx;
    if (const struct statx* ahead = ReadAheadStatus(f, index)) {
        sx = *ahead;
    } else {
        std::string full;
        int base = l.dirfd;
        const char* path = name.c_str();
        if (base < 0) {
            full = Child(l.folder, name);
            base = AT_FDCWD;
            path = full.c_str();
        }
        if (statx(base, path, AT_STATX_SYNC_AS_STAT, kStatxMask, &sx) != 0 &&
            statx(base, path, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, kStatxMask, &sx) != 0)
            return false;
    }
    struct stat st;
    st.st_mode = sx.stx_mode;
    st.st_size = static_cast<off_t>(sx.stx_size);
    const struct timespec ctime = Timespec(sx.stx_ctime);
    // Every field is set; the name is followed by zeros, as from a cleared structure.
    fd->dwFileAttributes = AttributesOf(st, name);
    fd->ftCreationTime = ToFileTime((sx.stx_mask & STATX_BTIME) ? Timespec(sx.stx_btime) : ctime);
    fd->ftLastAccessTime = ToFileTime(Timespec(sx.stx_atime));
    fd->ftLastWriteTime = ToFileTime(Timespec(sx.stx_mtime));
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    fd->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    fd->nFileSizeLow = static_cast<DWORD>(size);
    fd->dwReserved0 = 0;
    fd->dwReserved1 = 0;
    std::memcpy(fd->cFileName, name.c_str(), name.size());
    std::memset(fd->cFileName + name.size(), 0, sizeof fd->cFileName - name.size());
    std::memset(fd->cAlternateFileName, 0, sizeof fd->cAlternateFileName);
    return true;
}

BOOL Advance(FindObject& f, WIN32_FIND_DATAA* data) {
    while (f.next < f.listing->names.size()) {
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
    std::shared_ptr<Engine> engine = Engine::ForThread();
    const bool readAhead = engine && t_readAhead;
    std::shared_ptr<Listing> listing;
    if (readAhead)
        listing = engine->Take(folder, pattern);
    if (!listing) {
        listing = List(folder, pattern);
        if (!listing) {
            DWORD e = ErrnoToWin32(errno, folder);
            SetLastError(e == ERROR_FILE_NOT_FOUND || e == ERROR_DIRECTORY ? ERROR_PATH_NOT_FOUND
                                                                           : e);
            return INVALID_HANDLE_VALUE;
        }
        // A short listing read alone is quicker one by one than through the kernel's workers.
        if (engine && (readAhead || listing->names.size() > Engine::kChain))
            engine->Read(listing);
    }
    auto f = std::make_shared<FindObject>();
    f->listing = std::move(listing);
    f->engine = engine.get();
    f->engineAlive = engine;
    if (readAhead) {
        const Listing& l = *f->listing;
        for (size_t i = 0; i < l.names.size(); ++i) {
            const std::string& n = l.names[i];
            if (l.types[i] == DT_DIR && n != "." && n != "..")
                f->subfolders.push_back(i);
        }
        engine->Opened(f);
    }
    WaitForFirstStatuses(*f);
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
    if (t_readAhead)
        if (std::shared_ptr<Engine> e = Engine::ForThread())
            e->Prune();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI MarvaneFindReadAhead(BOOL bReadAhead) {
    const BOOL before = t_readAhead ? TRUE : FALSE;
    t_readAhead = bReadAhead != FALSE;
    return before;
}

} // extern "C"
