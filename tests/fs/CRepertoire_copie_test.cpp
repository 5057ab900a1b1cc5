#include "CRepertoire.h"

#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

using marvane_test::ReadFile;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;
namespace fs = std::filesystem;

TEST(Efface, DeletesTreesWithReadOnlyAndHiddenFiles) {
    TempDir t;
    t.Write("tree/a.txt", "x");
    t.Write("tree/.hidden", "x");
    std::string ro = t.Write("tree/sub/ro.txt", "x");
    chmod(ro.c_str(), 0444);
    fs::create_directories(t / "tree/empty/deeper");
    CRepertoire tree((t / "tree").c_str());
    EXPECT_TRUE(tree.EffaceRepertoire());
    EXPECT_FALSE(fs::exists(t / "tree"));
    EXPECT_FALSE(tree.EffaceRepertoire()) << "a missing folder";
    EXPECT_FALSE(tree.EffaceContenuRepertoire());

    t.Write("keep/a.txt", "x");
    t.Write("keep/s/b.txt", "x");
    CRepertoire keep((t / "keep").c_str());
    EXPECT_TRUE(keep.EffaceContenuRepertoire());
    EXPECT_TRUE(fs::is_directory(t / "keep"));
    EXPECT_TRUE(fs::is_empty(t / "keep"));
}

TEST(Efface, ALockedFileStaysWithItsFolders) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    t.Write("top/a.txt", "x");
    t.Write("top/sub/other.txt", "x");
    std::string locked = t.Write("top/sub/locked.txt", "x");
    t.Write("top/free/b.txt", "x");
    CFile holder;
    ASSERT_TRUE(holder.Open(locked.c_str(), CFile::modeRead | CFile::shareExclusive));
    CRepertoire top("X:\\top");
    EXPECT_FALSE(top.EffaceContenuRepertoire());
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_FALSE(fs::exists(t / "top/a.txt"));
    EXPECT_FALSE(fs::exists(t / "top/sub/other.txt"));
    EXPECT_FALSE(fs::exists(t / "top/free"));
    EXPECT_TRUE(fs::is_directory(t / "top"));
    holder.Close();
}

TEST(Efface, ALinkedFolderGoesButNotWhatItLeadsTo) {
    TempDir t;
    t.Write("outside/precious.txt", "keep me");
    t.Write("tree/a.txt", "x");
    fs::create_directory_symlink(t / "outside", t / "tree/link");
    fs::create_directory_symlink(t / "tree", t / "tree/loop");
    CRepertoire tree((t / "tree").c_str());
    EXPECT_TRUE(tree.EffaceRepertoire());
    EXPECT_EQ(ReadFile(t / "outside/precious.txt"), "keep me");
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / "tree")));
}

// A folder object named by a link to a folder: deleting it removes the link alone; emptying it
// empties the folder it leads to.
TEST(Efface, AFolderNamedByALinkGoesAlone) {
    TempDir t;
    t.Write("real/precious.txt", "keep me");
    t.Write("real/sub/b.txt", "b");
    fs::create_directory_symlink(t / "real", t / "alias");
    for (const std::string& name : {t / "alias", t / "alias/"}) {
        if (!fs::exists(fs::symlink_status(t / "alias")))
            fs::create_directory_symlink(t / "real", t / "alias");
        CRepertoire alias(name.c_str());
        EXPECT_TRUE(alias.EffaceRepertoire()) << name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(t / "alias"))) << name;
        EXPECT_EQ(ReadFile(t / "real/precious.txt"), "keep me") << name;
        EXPECT_EQ(ReadFile(t / "real/sub/b.txt"), "b") << name;
    }
    fs::create_directory_symlink(t / "real", t / "alias");
    CRepertoire alias((t / "alias").c_str());
    EXPECT_TRUE(alias.EffaceContenuRepertoire());
    EXPECT_TRUE(fs::is_symlink(t / "alias"));
    EXPECT_TRUE(fs::is_empty(t / "real"));
}

TEST(Efface, LinksToFilesGoWithoutTouchingWhatTheyLeadTo) {
    TempDir t;
    std::string precious = t.Write("outside/ro.txt", "keep me");
    chmod(precious.c_str(), 0444);
    t.Write("tree/a.txt", "x");
    fs::create_directories(t / "tree/sub");
    fs::create_symlink(precious, t / "tree/link.txt");
    fs::create_symlink(t / "nowhere", t / "tree/sub/dangling");
    auto mode = [&] {
        struct stat st;
        return stat(precious.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    CRepertoire tree((t / "tree").c_str());
    EXPECT_TRUE(tree.EffaceRepertoire());
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / "tree")));
    EXPECT_EQ(ReadFile(precious), "keep me");
    EXPECT_EQ(mode(), 0444u) << "the target keeps its read-only bit";

    // A file object named by a link deletes the link alone.
    fs::create_symlink(precious, t / "alias.txt");
    CFichier alias((t / "alias.txt").c_str());
    EXPECT_TRUE(alias.EffaceFichier());
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / "alias.txt")));
    EXPECT_EQ(mode(), 0444u);
}

TEST(Copie, FilesByPatternWithAndWithoutOverwrite) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    t.Write("src/a.txt", "new a");
    t.Write("src/b.txt", "new b");
    t.Write("src/c.dat", "c");
    t.Write("src/sub/d.txt", "d");
    std::string old = t.Write("dst/a.txt", "old a");
    CRepertoire src("X:\\src"), dst("X:\\dst");
    EXPECT_TRUE(src.CopieFichiers(dst, "*.txt", false, false));
    EXPECT_EQ(ReadFile(t / "dst/a.txt"), "old a");
    EXPECT_EQ(ReadFile(t / "dst/b.txt"), "new b");
    EXPECT_FALSE(fs::exists(t / "dst/c.dat"));
    EXPECT_FALSE(fs::exists(t / "dst/sub"));
    EXPECT_EQ(src.Donne_NbElementsTrouves(), 2) << "the table holds the files copied";

    chmod(old.c_str(), 0444);
    EXPECT_TRUE(src.CopieFichiers(dst, "*.txt", false, true));
    EXPECT_EQ(ReadFile(t / "dst/a.txt"), "new a");
}

TEST(Copie, RecursiveFilesKeepTheirSubFolders) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    t.Write("src/x/y/f.txt", "f");
    t.Write("src/top.txt", "t");
    fs::create_directories(t / "src/empty");
    CRepertoire src("X:\\src"), dst("X:\\out\\new");
    EXPECT_TRUE(src.CopieFichiers(dst, "*.*", true, false));
    EXPECT_EQ(ReadFile(t / "out/new/x/y/f.txt"), "f");
    EXPECT_EQ(ReadFile(t / "out/new/top.txt"), "t");
    EXPECT_FALSE(fs::exists(t / "out/new/empty")) << "only folders that receive files";

    // A native source path works the same way.
    CRepertoire nsrc((t / "src").c_str()), ndst((t / "native").c_str());
    EXPECT_TRUE(nsrc.CopieFichiers(ndst, "*.*", true, false));
    EXPECT_EQ(ReadFile(t / "native/x/y/f.txt"), "f");

    // Names that are not UTF-8 are copied byte for byte.
    const std::string odd = "\xff\xfe-caf\xe9.bin";
    t.Write("odd/" + odd, odd);
    CRepertoire osrc((t / "odd").c_str()), odst((t / "odd_copy").c_str());
    EXPECT_TRUE(osrc.CopieFichiers(odst, "*.*", true, false));
    EXPECT_EQ(ReadFile(t / ("odd_copy/" + odd)), odd);
}

TEST(Copie, ARelativeSourceKeepsItsSubFolders) {
    TempDir t;
    t.Write("src/x/y/f.txt", "deep");
    t.Write("src/x/f.txt", "middle");
    t.Write("src/f.txt", "top");
    std::string old = fs::current_path();
    fs::current_path(t.path());
    for (const char* name : {"src", ".\\src", "src\\"}) {
        fs::remove_all(t / "dst");
        CRepertoire src(name), dst("dst");
        EXPECT_TRUE(src.CopieFichiers(dst, "*.*", true, false)) << name;
        EXPECT_EQ(ReadFile(t / "dst/x/y/f.txt"), "deep") << name;
        EXPECT_EQ(ReadFile(t / "dst/x/f.txt"), "middle") << name;
        EXPECT_EQ(ReadFile(t / "dst/f.txt"), "top") << name;
    }
    fs::current_path(old);
}

TEST(Copie, ADestinationThatCannotBeMadeIsAFailure) {
    TempDir t;
    t.Write("src/a.txt", "a");
    t.Write("file", "x");
    CRepertoire src((t / "src").c_str()), dst((t / "file/sub").c_str());
    EXPECT_FALSE(src.CopieFichiers(dst, "*.*", false, true));
    CRepertoire missing((t / "missing").c_str()), dst2((t / "made").c_str());
    EXPECT_TRUE(missing.CopieFichiers(dst2, "*.*", true, true));
    EXPECT_TRUE(fs::is_directory(t / "made"));
}

TEST(Copie, AFailedCopyLetsTheOthersThrough) {
    TempDir t;
    t.Write("src/a.txt", "a");
    std::string secret = t.Write("src/b.txt", "b");
    t.Write("src/c.txt", "c");
    chmod(t.path().c_str(), 0777);
    chmod((t / "src").c_str(), 0755);
    chmod(secret.c_str(), 0600);
    int r = marvane_test::RunUnprivileged([&] {
        CRepertoire src((t / "src").c_str()), dst((t / "dst").c_str());
        if (src.CopieFichiers(dst, "*.txt", false, true))
            return 1;
        return fs::exists(t / "dst/a.txt") && fs::exists(t / "dst/c.txt") &&
                       !fs::exists(t / "dst/b.txt")
                   ? 0
                   : 2;
    });
    EXPECT_EQ(r, 0);
}

TEST(Copie, WholeTreesKeepEveryFolder) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    t.Write("src/p.jpg", "p");
    t.Write("src/n.txt", "n");
    t.Write("src/a/q.jpg", "q");
    t.Write("src/a/b/r.txt", "r");
    fs::create_directories(t / "src/empty/inner");
    CRepertoire src("X:\\src"), dst("X:\\dst");
    EXPECT_TRUE(src.CopieRepertoire(dst, "*.jpg", false));
    for (const char* d : {"dst", "dst/a", "dst/a/b", "dst/empty", "dst/empty/inner"})
        EXPECT_TRUE(fs::is_directory(t / d)) << d;
    EXPECT_EQ(ReadFile(t / "dst/p.jpg"), "p");
    EXPECT_EQ(ReadFile(t / "dst/a/q.jpg"), "q");
    EXPECT_FALSE(fs::exists(t / "dst/n.txt"));
    EXPECT_FALSE(fs::exists(t / "dst/a/b/r.txt"));

    CRepertoire all("X:\\all");
    EXPECT_TRUE(src.CopieRepertoire(all, "*.*", false));
    EXPECT_EQ(ReadFile(t / "all/a/b/r.txt"), "r");

    // A link back into the tree is not followed forever.
    fs::create_directory_symlink(t / "src", t / "src/a/back");
    CRepertoire again("X:\\again");
    EXPECT_TRUE(src.CopieRepertoire(again, "*.*", false));
    EXPECT_EQ(ReadFile(t / "again/a/q.jpg"), "q");
}
