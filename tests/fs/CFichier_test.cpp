#include "CFichier.h"
#include "CRepertoire.h"

#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using marvane_test::ReadFile;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;
namespace fs = std::filesystem;

namespace {

// Name parts into a buffer of exactly the path's length plus one.
std::string Part(CFichier& f, void (CFichier::*part)(char*), const char* path) {
    std::vector<char> buf(std::strlen(path) + 1, '#');
    (f.*part)(buf.data());
    return std::string(buf.data());
}

bool IsReadOnlyOnDisk(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

} // namespace

TEST(CFichier, NameParts) {
    struct Case {
        const char* path;
        const char* name;
        const char* ext;
        const char* title;
    };
    const Case cases[] = {
        {"C:\\dir\\b.c.txt", "b.c.txt", "txt", "b.c"},
        {"C:\\dir\\README", "README", "README", ""},
        {"name.ext", "name.ext", "ext", "name"},
        {"C:\\a.d\\file", "file", "file", ""},
        {"C:\\dir\\", "", "", ""},
        {"C:\\dir\\.profile", ".profile", "profile", ""},
        {"/home/ann/photo.jpeg", "photo.jpeg", "jpeg", "photo"},
        {"C:\\mixed/sep\\x.y", "x.y", "y", "x"},
        {"C:\\été\\café.crème", "café.crème", "crème", "café"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        CFichier f(c.path);
        EXPECT_EQ(Part(f, &CFichier::Donne_NomComplet, c.path), c.path);
        EXPECT_EQ(Part(f, &CFichier::Donne_NomFichier, c.path), c.name) << c.path;
        EXPECT_EQ(Part(f, &CFichier::Donne_NomExtension, c.path), c.ext) << c.path;
        EXPECT_EQ(Part(f, &CFichier::Donne_TitreFichier, c.path), c.title) << c.path;
    }
    CFichier nul(static_cast<const char*>(nullptr));
    char buf[4];
    nul.Donne_NomComplet(buf);
    EXPECT_STREQ(buf, "");
}

TEST(CFichier, MadeFromAFolderAndAName) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    CRepertoire data("X:\\data");
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {{"f.txt", "X:\\data\\f.txt"},
                          {"\\f.txt", "X:\\data\\f.txt"},
                          {"", "X:\\data"},
                          {"\\", "X:\\data"},
                          {nullptr, "X:\\data"},
                          {"sub\\f", "X:\\data\\sub\\f"}};
    for (const Case& c : cases) {
        CFichier f(data, c.name);
        EXPECT_EQ(Part(f, &CFichier::Donne_NomComplet, c.path), c.path);
    }
}

TEST(CFichier, MissingFile) {
    TempDir t;
    CFichier f((t / "missing.txt").c_str());
    EXPECT_FALSE(f.EstValide());
    EXPECT_EQ(f.Donne_Taille(), 0u);
    EXPECT_EQ(f.Donne_DateHeureChange().GetTime(), 0);
    EXPECT_EQ(f.Donne_Attributs(), 0);
    f.Affecte_LectureSeule(true);
    f.Affecte_Status(0x02);
    EXPECT_EQ(f.Donne_Attributs(), 0);
    EXPECT_TRUE(f.EffaceFichier());
    CFichier dest((t / "dest.txt").c_str());
    EXPECT_FALSE(f.CopieFichier(dest));
    EXPECT_FALSE(f.Rename(dest));
    EXPECT_FALSE(fs::exists(t / "dest.txt"));
}

TEST(CFichier, StatusIsReadOnceAndKept) {
    TempDir t;
    std::string p = t.Write("f.bin", "12345");
    CFichier f(p.c_str());
    fs::resize_file(p, 9); // before the first query: seen
    EXPECT_TRUE(f.EstValide());
    EXPECT_EQ(f.Donne_Taille(), 9u);
    EXPECT_EQ(f.Donne_Attributs() & 0x20, 0x20) << "a regular file is archived";
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(f.Donne_DateHeureChange().GetTime(), st.st_mtime);

    fs::resize_file(p, 20);
    EXPECT_EQ(f.Donne_Taille(), 9u) << "kept until asked to read again";
    fs::remove(p);
    EXPECT_TRUE(f.EstValide());
    f.Affecte_bStatus(false);
    EXPECT_FALSE(f.EstValide());
    EXPECT_EQ(f.Donne_Taille(), 9u) << "a failed read keeps the stale values";
}

TEST(CFichier, AttributesOfFoldersHiddenAndReadOnlyFiles) {
    TempDir t;
    std::string hidden = t.Write(".cache", "x");
    std::string ro = t.Write("ro.txt", "x");
    chmod(ro.c_str(), 0444);
    fs::create_directory(t / "sub");
    EXPECT_EQ(CFichier(hidden.c_str()).Donne_Attributs() & 0x02, 0x02);
    EXPECT_EQ(CFichier(ro.c_str()).Donne_Attributs() & 0x01, 0x01);
    CFichier dossier((t / "sub").c_str());
    EXPECT_TRUE(dossier.EstValide());
    EXPECT_EQ(dossier.Donne_Attributs() & 0x10, 0x10);
}

TEST(CFichier, SearchEntryValuesNeedNoDisk) {
    TempDir t;
    std::string p = t.Write("f.txt", "abcdef");
    chmod(p.c_str(), 0444);
    CFileFind ff;
    ASSERT_TRUE(ff.FindFile((t / "*.txt").c_str()));
    ff.FindNextFile();
    CFichier f(ff);
    fs::remove(p);
    EXPECT_TRUE(f.EstValide());
    EXPECT_EQ(f.Donne_Taille(), 6u);
    EXPECT_EQ(f.Donne_Attributs() & 0x21, 0x21);
    EXPECT_NE(f.Donne_DateHeureChange().GetTime(), 0);
    std::string path = p;
    EXPECT_EQ(Part(f, &CFichier::Donne_NomFichier, path.c_str()), "f.txt");
    f.Affecte_bStatus(false);
    EXPECT_FALSE(f.EstValide());

    // A copy from an entry whose file has gone fails.
    CFichier dest((t / "copy.txt").c_str());
    f.Affecte_bStatus(true);
    EXPECT_FALSE(f.CopieFichier(dest));
}

TEST(CFichier, ReadOnlyBitAndAttributesWriteBack) {
    TempDir t;
    std::string p = t.Write("f.txt", "x");
    CFichier f(p.c_str());
    f.Affecte_LectureSeule(true);
    EXPECT_TRUE(IsReadOnlyOnDisk(p));
    EXPECT_EQ(f.Donne_Attributs() & 0x01, 0x01);
    f.Affecte_LectureSeule(false);
    EXPECT_FALSE(IsReadOnlyOnDisk(p));
    f.Affecte_Status(0x01);
    EXPECT_TRUE(IsReadOnlyOnDisk(p));
    f.Affecte_Status(0x00);
    EXPECT_TRUE(IsReadOnlyOnDisk(p)) << "Affecte_Status never clears a bit";
}

TEST(CFichier, RefusedAttributeWriteRaisesTheFileException) {
    TempDir t;
    std::string p = t.Write("root.txt", "x");
    chmod(t.path().c_str(), 0755);
    int r = marvane_test::RunUnprivileged([&] {
        CFichier f(p.c_str());
        if (!f.EstValide())
            return 2;
        try {
            f.Affecte_LectureSeule(true);
        } catch (CFileException* e) {
            e->Delete();
            // Deleting is refused too, and reported by the result.
            CFichier g(p.c_str());
            return g.EffaceFichier() ? 4 : 0;
        }
        return 3;
    });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(fs::exists(p));
}

TEST(CFichier, DeleteClearsTheReadOnlyBit) {
    TempDir t;
    std::string p = t.Write("ro.txt", "x");
    chmod(p.c_str(), 0444);
    CFichier f(p.c_str());
    EXPECT_TRUE(f.EffaceFichier());
    EXPECT_FALSE(fs::exists(p));
}

TEST(CFichier, CopyOverwritesAReadOnlyDestination) {
    TempDir t;
    std::string src = t.Write("src.txt", "new content");
    std::string dst = t.Write("dst.txt", "old");
    chmod(dst.c_str(), 0444);
    CFichier s(src.c_str()), d(dst.c_str());
    EXPECT_TRUE(s.CopieFichier(d));
    EXPECT_EQ(ReadFile(dst), "new content");
    EXPECT_FALSE(IsReadOnlyOnDisk(dst));

    CFichier fresh((t / "fresh.txt").c_str());
    EXPECT_TRUE(s.CopieFichier(fresh));
    EXPECT_EQ(ReadFile(t / "fresh.txt"), "new content");
    EXPECT_FALSE(fresh.EstValide()) << "the destination's status stays as read before the copy";
}

TEST(CFichier, RenameMovesWithoutReplacing) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    t.Write("a.txt", "A");
    t.Write("taken.txt", "T");
    fs::create_directory(t / "sub");
    CFichier a("X:\\a.txt");
    CFichier taken("X:\\taken.txt");
    EXPECT_FALSE(a.Rename(taken));
    EXPECT_EQ(ReadFile(t / "taken.txt"), "T");
    CFichier moved("X:\\sub\\b.txt");
    EXPECT_TRUE(a.Rename(moved));
    EXPECT_EQ(ReadFile(t / "sub/b.txt"), "A");
    EXPECT_FALSE(fs::exists(t / "a.txt"));
    char buf[16];
    a.Donne_NomComplet(buf);
    EXPECT_STREQ(buf, "X:\\a.txt");
}

TEST(CFichier, Comparer) {
    TempDir t;
    std::string big(10000, 'z');
    std::string bigOther = big;
    bigOther[9000] = 'y';
    std::string lastByte = "abcdef", lastOther = "abcdeg";
    t.Write("e1", "");
    t.Write("e2", "");
    t.Write("b1", big);
    t.Write("b2", big);
    t.Write("b3", bigOther);
    t.Write("l1", lastByte);
    t.Write("l2", lastOther);
    t.Write("short", "abc");
    fs::create_directory(t / "d");
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {t / "e1", t / "e2", true},       {t / "b1", t / "b2", true},
        {t / "b1", t / "b3", false},      {t / "l1", t / "l2", false},
        {t / "l1", t / "short", false},   {t / "b1", t / "b1", false},
        {t / "b1", t / "./b1", false},    {t / "b1", t / "missing", false},
        {t / "missing", t / "b1", false}, {t / "d", t / "d/.", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFichier::Comparer(c.a.c_str(), c.b.c_str()), c.same) << c.a << " " << c.b;
    EXPECT_FALSE(CFichier::Comparer(nullptr, (t / "b1").c_str()));
    EXPECT_FALSE(CFichier::Comparer((t / "b1").c_str(), nullptr));
}

TEST(CFichier, SizeIsTheLow32Bits) {
    TempDir t;
    std::string p = t / "sparse";
    t.Write("sparse", "");
    fs::resize_file(p, (1ull << 32) + 5);
    EXPECT_EQ(CFichier(p.c_str()).Donne_Taille(), 5u);
}

TEST(CFichier, FolderOfTheFile) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    CFichier f("X:\\a\\b\\f.txt");
    CRepertoire* r = f.Donne_pRepertoire();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r, f.Donne_pRepertoire());
    EXPECT_STREQ(r->Donne_NomComplet(), "X:\\a\\b");
    CFichier bare("f.txt");
    EXPECT_STREQ(bare.Donne_pRepertoire()->Donne_NomComplet(), "");
    CFichier top("/f.txt");
    EXPECT_STREQ(top.Donne_pRepertoire()->Donne_NomComplet(), "/");
}

TEST(CFichier, RelativeFolderOfAPath) {
    TempDir t;
    std::string old = fs::current_path();
    fs::current_path(t.path());
    EXPECT_TRUE(CFichier::VerifiePathRelatifVersFichier("f.log", false));
    EXPECT_FALSE(CFichier::VerifiePathRelatifVersFichier("sub\\dir\\f.log", false));
    EXPECT_FALSE(fs::exists(t / "sub"));
    EXPECT_TRUE(CFichier::VerifiePathRelatifVersFichier("sub\\dir\\f.log", true));
    EXPECT_TRUE(fs::is_directory(t / "sub/dir"));
    EXPECT_TRUE(CFichier::VerifiePathRelatifVersFichier("sub/dir/g.log", false));
    EXPECT_FALSE(CFichier::VerifiePathRelatifVersFichier("C:\\logs\\f.log", true));
    EXPECT_FALSE(fs::exists(t / "C:"));
    EXPECT_FALSE(CFichier::VerifiePathRelatifVersFichier(nullptr, true));
    // ".." after a folder name is resolved by text first, as Windows does.
    EXPECT_FALSE(CFichier::VerifiePathRelatifVersFichier("x\\..\\y\\f.log", false));
    EXPECT_TRUE(CFichier::VerifiePathRelatifVersFichier("x\\..\\y\\.\\z\\f.log", true));
    EXPECT_TRUE(fs::is_directory(t / "y/z"));
    EXPECT_FALSE(fs::exists(t / "x"));
    EXPECT_TRUE(CFichier::VerifiePathRelatifVersFichier("a\\b\\..\\..\\f.log", false));
    EXPECT_TRUE(CFichier::VerifiePathRelatifVersFichier("y/z/../z/f.log", false));
    fs::current_path(old);

    // A bare name lives in the current folder, however long that folder's path is.
    std::string deep = t.path();
    while (deep.size() <= MAX_PATH)
        deep += "/" + std::string(40, 'd');
    fs::create_directories(deep);
    int r = marvane_test::RunInChild([&] {
        if (chdir(deep.c_str()) != 0)
            return 2;
        return CFichier::VerifiePathRelatifVersFichier("f.log", false) ? 0 : 1;
    });
    EXPECT_EQ(r, 0);
}

namespace {

// A class of the caller's that adds to CFichier: its objects are larger than the pool's blocks.
class FichierNote : public CFichier {
public:
    FichierNote(const char* path, int note) : CFichier(path), m_note(note) {}
    int m_note;
    char m_plus[200] = {};
};

} // namespace

// Elements come and go through every form of new and delete, from threads at once and in
// numbers that take many slabs, each keeping its own contents.
TEST(CFichier, EveryFormOfNewAndDelete) {
    std::vector<CFichier*> made;
    for (int i = 0; i < 3000; ++i)
        made.push_back(i % 3 == 0   ? new CFichier(("/p/" + std::to_string(i)).c_str())
                       : i % 3 == 1 ? new (std::nothrow)
                                          CFichier(("/p/" + std::to_string(i)).c_str())
                                    : new FichierNote(("/p/" + std::to_string(i)).c_str(), i));
    for (int i = 0; i < 3000; ++i) {
        char name[64];
        made[static_cast<size_t>(i)]->Donne_NomComplet(name);
        EXPECT_EQ(std::string(name), "/p/" + std::to_string(i));
        if (i % 3 == 2) {
            EXPECT_EQ(static_cast<FichierNote*>(made[static_cast<size_t>(i)])->m_note, i);
        }
    }
    for (size_t i = 0; i < made.size(); i += 2)
        delete made[i];
    std::vector<std::thread> threads;
    std::vector<std::vector<CFichier*>> per(4);
    for (size_t t = 0; t < per.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i)
                per[t].push_back(new CFichier("/t"));
            for (CFichier* f : per[t])
                delete f;
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 1; i < made.size(); i += 2)
        delete made[i];
    alignas(CFichier) unsigned char place[sizeof(CFichier)];
    CFichier* in = new (place) CFichier("/placed");
    char name[16];
    in->Donne_NomComplet(name);
    EXPECT_STREQ(name, "/placed");
    in->~CFichier();
}

#if defined(__SANITIZE_ADDRESS__)
// A released element's memory stays out of bounds for the address checker.
TEST(CFichierDeathTest, UseAfterDeleteIsCaught) {
    EXPECT_DEATH(
        {
            CFichier* keep = new CFichier("/keep"); // the pool keeps its slab
            CFichier* f = new CFichier("/gone");
            delete f;
            volatile const char* p = reinterpret_cast<volatile const char*>(f);
            (void)p[sizeof(void*) + 8];
            delete keep;
        },
        "use-after-poison");
}
#endif

// A child made by fork while another thread is inside the pool can still make and release
// elements: the fork waits for the pool to be free.
TEST(CFichier, PoolUsableAfterForkDuringUse) {
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread churn([&] {
        while (!stop) {
            delete new CFichier("/churn");
            ++rounds;
        }
    });
    // Forks start once the thread is busy with the pool.
    while (rounds.load() == 0)
        std::this_thread::yield();
    int stuck = 0;
    for (int i = 0; i < 100 && stuck == 0; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            delete new CFichier("/child");
            _exit(0);
        }
        int status = -1;
        bool done = false;
        for (int w = 0; w < 500 && !done; ++w) { // up to 5 s
            done = waitpid(pid, &status, WNOHANG) == pid;
            if (!done)
                usleep(10000);
        }
        if (!done) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ++stuck;
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++stuck;
        }
    }
    stop = true;
    churn.join();
    EXPECT_EQ(stuck, 0);
}
