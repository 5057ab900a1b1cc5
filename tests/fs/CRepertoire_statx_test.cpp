// Folder searches with the statuses read in io_uring batches (MARVANE_IO_URING=1) and one by
// one: the same entries in the same order with the same sizes, times and attributes.
#include "CRepertoire.h"

#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <cstdio>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

// A folder of more entries than one batch takes, with distinct sizes and times, a sub-folder,
// a hidden file, a read-only file, a link to a file and a dangling link.
// The tree lies one level down, so that its ".." is a folder that nothing else changes.
std::string MakeTree(const TempDir& top) {
    const std::string root = top / "tree";
    auto at = [&](const std::string& rel) { return root + "/" + rel; };
    auto write = [&](const std::string& rel, const std::string& content) {
        return top.Write("tree/" + rel, content);
    };
    for (int i = 0; i < 300; ++i) {
        std::string name = "f" + std::to_string((i * 37) % 300) + ".dat";
        std::string path = write(name, std::string(static_cast<size_t>(i % 97), 'x'));
        timespec times[2] = {{1600000000 + i * 11, 0}, {1500000000 + i * 13, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    write("sub/inner.txt", "abc");
    write("sub/deeper/z.bin", std::string(1000, 'z'));
    write(".hidden", "h");
    chmod(write("ro.txt", "r").c_str(), 0444);
    symlink(at("ro.txt").c_str(), at("link.txt").c_str());
    symlink(at("missing").c_str(), at("dangling").c_str());
    // Listing a folder or following a link sets its access time (relatime) while that time is
    // not past its change time: put them ahead, so that every listing sees the same times.
    const timespec ahead[2] = {{time(nullptr) + 86400, 0}, {1400000000, 0}};
    for (const char* p : {"", "/sub", "/sub/deeper", "/link.txt", "/dangling"})
        utimensat(AT_FDCWD, (root + p).c_str(), ahead, AT_SYMLINK_NOFOLLOW);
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

std::vector<std::string> Find(const std::string& pattern, const char* uring) {
    ScopedEnv env("MARVANE_IO_URING", uring);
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

std::vector<std::string> Search(const std::string& root, e_Masque_Tri tri, const char* uring,
                                long* total, unsigned long* sum) {
    ScopedEnv env("MARVANE_IO_URING", uring);
    CRepertoire r(root.c_str());
    EXPECT_TRUE(r.RechercheFichiers("*.*", true, tri));
    std::vector<std::string> out;
    for (int i = 0; i < r.Donne_NbElementsTrouves(); ++i) {
        CFichier* f = r.Donne_pFichierTrouve(i);
        char name[4096];
        f->Donne_NomComplet(name);
        out.push_back(std::string(name) + " " + std::to_string(f->Donne_Taille()) + " " +
                      std::to_string(f->Donne_DateHeureChange().GetTime()) + " " +
                      std::to_string(f->Donne_Attributs()));
    }
    *total = r.Donne_TailleTotaleRecherche();
    *sum = r.Donne_CheckSumRecherche();
    return out;
}

TEST(SearchStatx, FindSameBothWays) {
    TempDir top;
    const std::string root = MakeTree(top);
    for (const char* pattern : {"*", "*.dat", "f1*", "sub", "*.txt"}) {
        std::vector<std::string> batched = Find(root + "/" + pattern, "1");
        std::vector<std::string> single = Find(root + "/" + pattern, "0");
        EXPECT_FALSE(single.empty()) << pattern;
        EXPECT_EQ(FirstDifference(batched, single), "") << pattern;
    }
    EXPECT_EQ(Find(root + "/*", "0").size(), 300u + 7u); // . and .. included
}

TEST(SearchStatx, RechercheSameBothWays) {
    TempDir top;
    const std::string root = MakeTree(top);
    for (e_Masque_Tri tri : {Tri_Aucun, Tri_Nom, Tri_Taille}) {
        long t1 = 0, t2 = 0;
        unsigned long s1 = 0, s2 = 0;
        std::vector<std::string> batched = Search(root, tri, "1", &t1, &s1);
        std::vector<std::string> single = Search(root, tri, "0", &t2, &s2);
        EXPECT_EQ(single.size(), 300u + 6u) << tri; // the dangling link reports itself
        EXPECT_EQ(FirstDifference(batched, single), "") << tri;
        EXPECT_EQ(t1, t2) << tri;
        EXPECT_EQ(s1, s2) << tri;
    }
}

// Whether this kernel lets the process make an io_uring with statx requests (5.6 and later),
// and the library was built with liburing.
bool KernelBatches() {
#if __has_include(<liburing.h>)
    io_uring_params p{};
    const long fd = syscall(__NR_io_uring_setup, 4, &p);
    if (fd < 0)
        return false;
    close(static_cast<int>(fd));
    utsname u{};
    int major = 0, minor = 0;
    return uname(&u) == 0 && std::sscanf(u.release, "%d.%d", &major, &minor) == 2 &&
           (major > 5 || (major == 5 && minor >= 6));
#else
    return false;
#endif
}

// The one difference a folder changing during a listing shows: a batch has read the statuses
// of the entries ahead, so an entry removed after the first call is still reported (with the
// status it had); read one by one, it is skipped.
TEST(SearchStatx, RemovedDuringListing) {
    TempDir top;
    for (const char* uring : {"0", "1"}) {
        const std::string dir = top / (std::string("d") + uring);
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            top.Write(std::string("d") + uring + "/" + name, name);
        ScopedEnv env("MARVANE_IO_URING", uring);
        WIN32_FIND_DATAA d;
        HANDLE h = FindFirstFileA((dir + "/*.txt").c_str(), &d);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        std::vector<std::string> names{d.cFileName};
        // Remove every other entry while the listing is open.
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            if (names[0] != name)
                unlink((dir + "/" + name).c_str());
        while (FindNextFileA(h, &d)) {
            names.push_back(d.cFileName);
            EXPECT_EQ(d.nFileSizeLow, 5u);
        }
        FindClose(h);
        const bool batched = uring[0] == '1' && KernelBatches();
        EXPECT_EQ(names.size(), batched ? 4u : 1u) << uring;
    }
}

} // namespace
