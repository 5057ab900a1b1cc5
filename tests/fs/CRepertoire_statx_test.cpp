// Folder searches with the statuses read through io_uring (the default; MARVANE_IO_URING=1), on
// rings with kernel submission threads or on one ring of the searching thread
// (MARVANE_IO_URING_POLL), and one by one (MARVANE_IO_URING=0): the same entries in the same order
// with the same sizes, times and attributes, whether the kernel takes the requests or refuses
// io_uring.
#include "CRepertoire.h"

#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <linux/filter.h>
#include <linux/io_uring.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <vector>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

// A folder of more entries than one chain of requests takes, with distinct sizes and times,
// sub-folders of their own (read ahead by a walk), a hidden file, a read-only file, names with
// spaces and UTF-8, links to a file and to a folder and a dangling link.
// The tree lies one level down, so that its ".." is a folder that nothing else changes.
std::string MakeTree(const TempDir& top) {
    const std::string root = top / "tree";
    auto at = [&](const std::string& rel) { return root + "/" + rel; };
    auto write = [&](const std::string& rel, const std::string& content) {
        return top.Write("tree/" + rel, content);
    };
    auto stamp = [](const std::string& path, int i) {
        timespec times[2] = {{1600000000 + i * 11, 0}, {1500000000 + i * 13, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    for (int i = 0; i < 300; ++i) {
        std::string name = "f" + std::to_string((i * 37) % 300) + ".dat";
        stamp(write(name, std::string(static_cast<size_t>(i % 97), 'x')), i);
    }
    std::vector<std::string> folders = {"", "sub", "sub/deeper", "with space"};
    for (int d = 0; d < 6; ++d) {
        const std::string folder = "many" + std::to_string(d) + (d % 2 ? "/inner" : "");
        folders.push_back("many" + std::to_string(d));
        if (d % 2)
            folders.push_back(folder);
        for (int i = 0; i < 40 + d * 7; ++i)
            stamp(write(folder + "/g" + std::to_string(i) + ".bin", std::string(d + i, 'g')),
                  d * 100 + i);
    }
    write("sub/inner.txt", "abc");
    write("sub/deeper/z.bin", std::string(1000, 'z'));
    write("with space/a file.txt", "spaced");
    write("\xc3\xa9t\xc3\xa9 d\xe2\x80\x99hiver.txt", "utf8");
    write("with space/\xe6\x97\xa5\xe6\x9c\xac \xe8\xaa\x9e.dat", "nihongo");
    write(".hidden", "h");
    chmod(write("ro.txt", "r").c_str(), 0444);
    symlink(at("ro.txt").c_str(), at("link.txt").c_str());
    symlink(at("missing").c_str(), at("dangling").c_str());
    symlink(at("many2").c_str(), at("many2/inner-link").c_str()); // back to its own folder
    symlink(at("sub").c_str(), at("linked-sub").c_str());
    // Listing a folder or following a link sets its access time (relatime) while that time is
    // not past its change time: put them ahead, so that every listing sees the same times.
    const timespec ahead[2] = {{time(nullptr) + 86400, 0}, {1400000000, 0}};
    for (const std::string& f : folders)
        utimensat(AT_FDCWD, (f.empty() ? root : at(f)).c_str(), ahead, AT_SYMLINK_NOFOLLOW);
    for (const char* l : {"link.txt", "dangling", "many2/inner-link", "linked-sub"})
        utimensat(AT_FDCWD, at(l).c_str(), ahead, AT_SYMLINK_NOFOLLOW);
    utimensat(AT_FDCWD, top.path().c_str(), ahead, 0);
    return root;
}

std::string Describe(const WIN32_FIND_DATAA& d) {
    auto t = [](const FILETIME& f) {
        return std::to_string((static_cast<unsigned long long>(f.dwHighDateTime) << 32) |
                              f.dwLowDateTime);
    };
    return std::string(d.cFileName) + " a=" + std::to_string(d.dwFileAttributes) +
           " s=" + std::to_string(d.nFileSizeHigh) + ":" + std::to_string(d.nFileSizeLow) +
           " c=" + t(d.ftCreationTime) + " w=" + t(d.ftLastWriteTime) +
           " r=" + t(d.ftLastAccessTime);
}

// The first entry where two listings differ, or "" when they are the same.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return a[i] + " | " + b[i];
    return a.size() == b.size()
               ? ""
               : "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

// Every entry a pattern lists, through io_uring (uring null: the default) or one by one ("0").
std::vector<std::string> Find(const std::string& pattern, const char* uring) {
    std::unique_ptr<ScopedEnv> env;
    if (uring)
        env = std::make_unique<ScopedEnv>("MARVANE_IO_URING", uring);
    std::vector<std::string> out;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(pattern.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    do
        out.push_back(Describe(d));
    while (FindNextFileA(h, &d));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    FindClose(h);
    return out;
}

// A search's elements with their sizes, dates and attributes, then its total and check sum.
std::vector<std::string> Search(const std::string& root, e_Masque_Tri tri, const char* uring) {
    std::unique_ptr<ScopedEnv> env;
    if (uring)
        env = std::make_unique<ScopedEnv>("MARVANE_IO_URING", uring);
    CRepertoire r(root.c_str());
    std::vector<std::string> out;
    if (!r.RechercheFichiers("*.*", true, tri))
        return out;
    for (int i = 0; i < r.Donne_NbElementsTrouves(); ++i) {
        CFichier* f = r.Donne_pFichierTrouve(i);
        char name[4096];
        f->Donne_NomComplet(name);
        out.push_back(std::string(name) + " " + std::to_string(f->Donne_Taille()) + " " +
                      std::to_string(f->Donne_DateHeureChange().GetTime()) + " " +
                      std::to_string(f->Donne_Attributs()));
    }
    out.push_back("total " + std::to_string(r.Donne_TailleTotaleRecherche()) + " sum " +
                  std::to_string(r.Donne_CheckSumRecherche()));
    return out;
}

bool Contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(SearchStatx, FindSameBothWays) {
    TempDir top;
    const std::string root = MakeTree(top);
    for (const char* pattern : {"*", "*.dat", "f1*", "sub", "*.txt", "with space/*", "many3/*"}) {
        std::vector<std::string> batched = Find(root + "/" + pattern, nullptr);
        std::vector<std::string> single = Find(root + "/" + pattern, "0");
        EXPECT_FALSE(single.empty()) << pattern;
        EXPECT_EQ(FirstDifference(batched, single), "") << pattern;
    }
    EXPECT_EQ(Find(root + "/*", "0").size(), 300u + 16u); // . and .. included
}

TEST(SearchStatx, RechercheSameBothWays) {
    TempDir top;
    const std::string root = MakeTree(top);
    for (e_Masque_Tri tri : {Tri_Aucun, Tri_Nom, Tri_Taille, Tri_NomComplet}) {
        std::vector<std::string> batched = Search(root, tri, nullptr);
        std::vector<std::string> single = Search(root, tri, "0");
        // 300 + 345 files in the folders of many, 2 below sub met twice (once through the link
        // to it), 3 with spaces or UTF-8 in their names, .hidden, ro.txt, and the two links to
        // files (the dangling one reports itself); the total last.
        EXPECT_EQ(single.size(), 300u + 345u + 4u + 3u + 4u + 1u) << tri;
        EXPECT_EQ(FirstDifference(batched, single), "") << tri;
        EXPECT_TRUE(Contains(batched, "\xe6\x97\xa5\xe6\x9c\xac \xe8\xaa\x9e.dat 7 ")) << tri;
    }
}

// A folder of more entries than the statuses asked at once is read in turns, the same both ways.
TEST(SearchStatx, LongListingReadInTurns) {
    TempDir top;
    for (int i = 0; i < 4096 + 150; ++i)
        top.Write("long/e" + std::to_string(i), std::string(static_cast<size_t>(i % 13), 'e'));
    const timespec ahead[2] = {{time(nullptr) + 86400, 0}, {1400000000, 0}};
    utimensat(AT_FDCWD, (top / "long").c_str(), ahead, 0);
    utimensat(AT_FDCWD, top.path().c_str(), ahead, 0);
    std::vector<std::string> batched = Find(top / "long/*", nullptr);
    EXPECT_EQ(batched.size(), 4096u + 150u + 2u);
    EXPECT_EQ(FirstDifference(batched, Find(top / "long/*", "0")), "");
}

// A sub-folder the user may not list: both ways leave out the same entries and find the rest.
TEST(SearchStatx, UnreadableSubfolderSameBothWays) {
    TempDir top;
    const std::string root = MakeTree(top);
    top.Write("tree/many4/locked/secret.txt", "s");
    top.Write("tree/many4/locked/more/deep.txt", "d");
    chmod(top.path().c_str(), 0755);
    chmod((root + "/many4/locked").c_str(), 0700);
    const int r = marvane_test::RunUnprivileged([&] {
        std::vector<std::string> batched = Search(root, Tri_Nom, nullptr);
        std::vector<std::string> single = Search(root, Tri_Nom, "0");
        if (single.size() < 600)
            return 2;
        if (Contains(single, "secret.txt") || Contains(single, "deep.txt"))
            return 3;
        return FirstDifference(batched, single).empty() ? 0 : 4;
    });
    EXPECT_EQ(r, 0);
}

// A process whose kernel refuses io_uring (here a system-call filter answers "not there")
// reads each status on its own and finds the same; so does one made by fork from a process
// whose ring had requests in flight.
TEST(SearchStatx, KernelRefusesRing) {
    TempDir top;
    const std::string root = MakeTree(top);
    const std::vector<std::string> expected = Search(root, Tri_Nom, "0");
    ASSERT_EQ(FirstDifference(Search(root, Tri_Nom, nullptr), expected), "");
    WIN32_FIND_DATAA d;
    HANDLE open = FindFirstFileA((root + "/*").c_str(), &d); // requests still in flight
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    const int r = marvane_test::RunInChild([&] {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
            return 2;
        io_uring_params p{};
        if (syscall(__NR_io_uring_setup, 4, &p) != -1 || errno != ENOSYS)
            return 3;
        std::vector<std::string> listed{Describe(d)};
        while (FindNextFileA(open, &d))
            listed.push_back(Describe(d));
        if (!FirstDifference(listed, Find(root + "/*", "0")).empty())
            return 4;
        return FirstDifference(Search(root, Tri_Nom, nullptr), expected).empty() ? 0 : 5;
    });
    FindClose(open);
    EXPECT_EQ(r, 0);
}

// A listing opened on one thread and read on another (after the first thread has gone) reads
// the statuses it has not yet met on its own, with the same results.
TEST(SearchStatx, ListingMovesToAnotherThread) {
    TempDir top;
    const std::string root = MakeTree(top);
    const std::vector<std::string> expected = Find(root + "/*", "0");
    for (BOOL readAhead : {FALSE, TRUE}) {
        HANDLE h = INVALID_HANDLE_VALUE;
        std::vector<std::string> listed;
        std::thread opener([&] {
            MarvaneFindReadAhead(readAhead);
            WIN32_FIND_DATAA d;
            h = FindFirstFileA((root + "/*").c_str(), &d);
            if (h != INVALID_HANDLE_VALUE)
                listed.push_back(Describe(d));
        });
        opener.join();
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        std::thread reader([&] {
            WIN32_FIND_DATAA d;
            while (FindNextFileA(h, &d))
                listed.push_back(Describe(d));
        });
        reader.join();
        FindClose(h);
        EXPECT_EQ(FirstDifference(listed, expected), "") << readAhead;
    }
}

// Whether this kernel lets the process make an io_uring with statx requests (5.6 and later)
// and completions skipped on success (5.17), and the library was built with liburing.
bool KernelBatches() {
#if __has_include(<liburing.h>)
    io_uring_params p{};
    const long fd = syscall(__NR_io_uring_setup, 4, &p);
    if (fd < 0)
        return false;
    close(static_cast<int>(fd));
    const unsigned needed = IORING_FEAT_NODROP | IORING_FEAT_CQE_SKIP;
    utsname u{};
    int major = 0, minor = 0;
    return (p.features & needed) == needed && uname(&u) == 0 &&
           std::sscanf(u.release, "%d.%d", &major, &minor) == 2 &&
           (major > 5 || (major == 5 && minor >= 6));
#else
    return false;
#endif
}

// Whether this kernel lets the process make a ring with a kernel submission thread.
bool KernelPolls() {
    io_uring_params p{};
    p.flags = IORING_SETUP_SQPOLL;
    p.sq_thread_idle = 1;
    const long fd = syscall(__NR_io_uring_setup, 4, &p);
    if (fd < 0)
        return false;
    close(static_cast<int>(fd));
    return true;
}

// The io_uring instances this process has open.
int OpenRings() {
    int n = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (const dirent* e = readdir(fds)) {
        char target[64] = {};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
            std::strstr(target, "io_uring"))
            ++n;
    }
    closedir(fds);
    return n;
}

// Each thread makes its rings on first use, as many with kernel submission threads as
// MARVANE_IO_URING_POLL asks (none: one ring of its own), and every kind finds the same.
TEST(SearchStatx, SameOnEveryKindOfRing) {
    TempDir top;
    const std::string root = MakeTree(top);
    const std::vector<std::string> expected = Search(root, Tri_Nom, "0");
    const bool batches = KernelBatches(), polls = KernelPolls();
    for (const char* poll : {"0", "1", "3"}) {
        ScopedEnv env("MARVANE_IO_URING_POLL", poll);
        std::vector<std::string> found;
        int before = 0, made = 0;
        std::thread searcher([&] {
            before = OpenRings();
            found = Search(root, Tri_Nom, nullptr);
            made = OpenRings() - before;
        });
        searcher.join();
        EXPECT_EQ(FirstDifference(found, expected), "") << poll;
        if (batches) {
            EXPECT_EQ(made, poll[0] == '0' || !polls ? 1 : poll[0] - '0') << poll;
        }
    }
}

// A listing made while read-ahead is on reads its sub-folders' listings with it: a file added
// to a sub-folder after its parent was listed is met only by a listing read without io_uring.
TEST(SearchStatx, ReadAheadListsSubfoldersWithParent) {
    TempDir top;
    top.Write("parent/child/old.txt", "o");
    for (const char* uring : {"1", "0"}) {
        ScopedEnv env("MARVANE_IO_URING", uring);
        const BOOL before = MarvaneFindReadAhead(TRUE);
        WIN32_FIND_DATAA d;
        HANDLE parent = FindFirstFileA((top / "parent/*").c_str(), &d);
        ASSERT_NE(parent, INVALID_HANDLE_VALUE);
        const std::string added = top.Write(std::string("parent/child/new") + uring + ".txt", "n");
        std::vector<std::string> names;
        HANDLE child = FindFirstFileA((top / "parent/child/*").c_str(), &d); // the same pattern
        ASSERT_NE(child, INVALID_HANDLE_VALUE);
        do
            if (d.cFileName[0] != '.')
                names.push_back(d.cFileName);
        while (FindNextFileA(child, &d));
        FindClose(child);
        FindClose(parent);
        MarvaneFindReadAhead(before);
        unlink(added.c_str());
        const bool ahead = uring[0] == '1' && KernelBatches();
        EXPECT_EQ(names.size(), ahead ? 1u : 2u) << uring;
    }
}

// The one difference a folder changing during a listing shows: a listing of more entries than
// one chain of requests has read the statuses of all its entries when its first is met, so an
// entry removed after the first call is still reported (with the status it had); read one by
// one, it is skipped.
TEST(SearchStatx, RemovedDuringListing) {
    TempDir top;
    for (const char* uring : {"0", "1"}) {
        const std::string folder = std::string("d") + uring;
        std::vector<std::string> names;
        for (int i = 0; i < 40; ++i) {
            names.push_back("n" + std::to_string(10 + i) + ".txt");
            top.Write(folder + "/" + names.back(), "12345");
        }
        ScopedEnv env("MARVANE_IO_URING", uring);
        WIN32_FIND_DATAA d;
        HANDLE h = FindFirstFileA((top / folder + "/*.txt").c_str(), &d);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        std::vector<std::string> found{d.cFileName};
        // Remove every other entry while the listing is open.
        for (const std::string& name : names)
            if (found[0] != name)
                unlink((top / folder + "/" + name).c_str());
        while (FindNextFileA(h, &d)) {
            found.push_back(d.cFileName);
            EXPECT_EQ(d.nFileSizeLow, 5u);
        }
        FindClose(h);
        const bool batched = uring[0] == '1' && KernelBatches();
        EXPECT_EQ(found.size(), batched ? 40u : 1u) << uring;
    }
}

} // namespace
