/*
 * Runs CRepertoire over real folders in a temporary directory, with drive letters and a share
 * mapped onto it through environment variables, and over path texts that need no disk. Most tests
 * walk a table of cases and build a fresh object for each row, so no row depends on the one
 * before. Variables, working directory and file times are set before the objects that depend on
 * them are built.
 */
#include "CRepertoire.h"

#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;
namespace fs = std::filesystem;

namespace {

// Opens the protected insertion for tests.
class Table : public CRepertoire {
public:
    using CRepertoire::AjouteElement;
    using CRepertoire::CRepertoire;
};

std::string Name(CFichier* f) {
    char buf[MAX_PATH * 2];
    f->Donne_NomFichier(buf);
    return buf;
}

// Sets access and modification time to the same whole second, so a test can expect an exact date
// or force two files to tie.
void SetTime(const std::string& p, time_t when) {
    struct utimbuf u {
        when, when
    };
    utime(p.c_str(), &u);
}

} // namespace

TEST(CRepertoire, PathsAreNormalisedAgainstTheirDrive) {
    TempDir t;
    fs::create_directories(t / "data/sub");
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    ScopedEnv share("MARVANE_SHARE_srv_pub", t.path());
    // X: and the share lead to the temporary folder. Q is cleared so that a value in the caller's
    // environment cannot give the Q rows a folder.
    unsetenv("MARVANE_DRIVE_Q");
    struct Case {
        const char* path;
        const char* stored;
        const char* drive; // null: no drive object
        bool valid;
        bool dated;
    };
    const Case cases[] = {
        {"X:\\", "X:", "X:", true, false},
        {"X:", "X:", "X:", true, false},
        {"x:", "x:", "x:", true, false},
        {"X:\\data\\", "X:\\data", "X:", true, true},
        {"X:/data/sub", "X:/data/sub", "X:", true, true},
        {"X:\\missing", "X:\\missing", "X:", false, false},
        {"Q:\\data", "Q:\\data", "Q:", false, false},
        {"Q:\\", "Q:", "Q:", false, false},
        {"\\\\srv\\pub\\data", "\\\\srv\\pub\\data", "\\\\srv\\pub", true, true},
        {"\\\\srv\\pub", "\\\\srv\\pub", "\\\\srv\\pub", true, false},
        {"\\\\srv", "\\\\srv", nullptr, false, false},
        {"/", "/", "/", true, false},
    };
    for (const Case& c : cases) {
        CRepertoire r(c.path);
        EXPECT_STREQ(r.Donne_NomComplet(), c.stored) << c.path;
        if (c.drive) {
            ASSERT_NE(r.Donne_pLecteur(), nullptr) << c.path;
            EXPECT_STREQ(r.Donne_pLecteur()->Donne_NomLecteur(), c.drive) << c.path;
        } else {
            EXPECT_EQ(r.Donne_pLecteur(), nullptr) << c.path;
        }
        EXPECT_EQ(r.EstValide(), c.valid) << c.path;
        EXPECT_EQ(r.Donne_DateHeureChange().GetTime() != 0, c.dated) << c.path;
    }

    // A native path hangs off the host root.
    CRepertoire native((t / "data").c_str());
    EXPECT_STREQ(native.Donne_pLecteur()->Donne_NomLecteur(), "/");
    EXPECT_TRUE(native.EstValide());

    // A relative name is its own (invalid) drive; it exists when the folder does.
    std::string old = fs::current_path();
    // The working directory belongs to the whole process, so it is put back once the relative
    // names are checked.
    fs::current_path(t.path());
    CRepertoire rel("data");
    EXPECT_STREQ(rel.Donne_pLecteur()->Donne_NomLecteur(), "data");
    EXPECT_FALSE(rel.Donne_pLecteur()->EstValide());
    EXPECT_TRUE(rel.EstValide());
    EXPECT_FALSE(CRepertoire("nothing").EstValide());
    fs::current_path(old);

    // A file is not a folder.
    t.Write("file", "x");
    EXPECT_FALSE(CRepertoire("X:\\file").EstValide());
}

TEST(CRepertoire, DateAndCopies) {
    TempDir t;
    fs::create_directories(t / "d");
    SetTime(t / "d", 1500000000);
    CRepertoire d((t / "d").c_str());
    EXPECT_EQ(d.Donne_DateHeureChange().GetTime(), 1500000000);
    CRepertoire copie(d);
    EXPECT_STREQ(copie.Donne_NomComplet(), d.Donne_NomComplet());
    // A copy keeps the path but starts with no date, and its drive is a separate object that
    // merely compares equal, so the two pointers must differ.
    EXPECT_EQ(copie.Donne_DateHeureChange().GetTime(), 0);
    ASSERT_NE(copie.Donne_pLecteur(), nullptr);
    EXPECT_NE(copie.Donne_pLecteur(), d.Donne_pLecteur());
    EXPECT_TRUE(*copie.Donne_pLecteur() == *d.Donne_pLecteur());
}

TEST(CRepertoire, ParentSimpleNameAndAppending) {
    CRepertoire r("C:\\a\\b");
    EXPECT_STREQ(r.Donne_NomSimple(), "b");
    EXPECT_TRUE(r.RepertoireParent());
    EXPECT_STREQ(r.Donne_NomComplet(), "C:\\a");
    EXPECT_TRUE(r.RepertoireParent());
    EXPECT_STREQ(r.Donne_NomComplet(), "C:");
    EXPECT_STREQ(r.Donne_NomSimple(), "C:");
    EXPECT_FALSE(r.RepertoireParent());
    EXPECT_STREQ(r.Donne_NomComplet(), "C:");

    CRepertoire n("/usr/lib");
    EXPECT_TRUE(n.RepertoireParent());
    EXPECT_STREQ(n.Donne_NomComplet(), "/usr");
    EXPECT_TRUE(n.RepertoireParent());
    EXPECT_STREQ(n.Donne_NomComplet(), "/");
    EXPECT_FALSE(n.RepertoireParent());

    struct Case {
        const char* name;
        const char* result;
    };
    // One separator joins the two parts: sub and \sub give the same result. A null name or a lone
    // backslash changes nothing, and /sub keeps its own slash, which leaves C:\data/sub with mixed
    // separators.
    const Case cases[] = {{"sub", "C:\\data\\sub"}, {"\\sub", "C:\\data\\sub"},
                          {"", "C:\\data"},         {"\\", "C:\\data"},
                          {nullptr, "C:\\data"},    {"a\\b", "C:\\data\\a\\b"},
                          {"/sub", "C:\\data/sub"}};
    for (const Case& c : cases) {
        CRepertoire d("C:\\data");
        CRepertoire copie = (d += c.name);
        EXPECT_STREQ(d.Donne_NomComplet(), c.result);
        EXPECT_STREQ(copie.Donne_NomComplet(), c.result);
        EXPECT_EQ(copie.Donne_DateHeureChange().GetTime(), 0);
    }
    // The root already ends in its separator, so no second one may be added.
    CRepertoire root("/");
    root += "tmp";
    EXPECT_STREQ(root.Donne_NomComplet(), "/tmp");
}

TEST(CRepertoire, RelativePart) {
    struct Case {
        const char* path;
        const char* other;
        const char* rest;
    };
    // The remainder comes without its leading separator: C:\data\sub\x against C:\data leaves
    // sub\x. Against the root /, which is itself the separator, /tmp still leaves tmp. The
    // database and DATA rows probe a shared prefix and a difference in case.
    const Case cases[] = {
        {"C:\\data\\sub\\x", "C:\\data", "sub\\x"},
        {"C:\\data", "C:\\data", ""},
        {"C:\\other", "C:\\data", ""},
        {"C:\\database", "C:\\data", ""},
        {"C:\\DATA\\sub", "C:\\data", ""},
        {"C:\\data\\sub", "C:", "data\\sub"},
        {"/tmp/a/b", "/tmp", "a/b"},
        {"/tmp", "/", "tmp"},
    };
    for (const Case& c : cases) {
        CRepertoire r(c.path), o(c.other);
        EXPECT_STREQ(r.ExtraitSousRepertoire(o), c.rest) << c.path << " / " << c.other;
    }
}

TEST(CRepertoire, CreatesMissingLevels) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    CRepertoire r("X:\\x\\y\\z");
    EXPECT_FALSE(r.EstValide());
    EXPECT_TRUE(r.CreeRepertoire());
    EXPECT_TRUE(fs::is_directory(t / "x/y/z"));
    EXPECT_TRUE(r.CreeRepertoire()) << "an existing folder is left as it is";
    EXPECT_TRUE(CRepertoire((t / "n1/n2").c_str()).CreeRepertoire());
    EXPECT_TRUE(fs::is_directory(t / "n1/n2"));

    t.Write("file", "x");
    EXPECT_FALSE(CRepertoire("X:\\file\\sub").CreeRepertoire());
    unsetenv("MARVANE_DRIVE_Q");
    EXPECT_FALSE(CRepertoire("Q:\\a").CreeRepertoire());

    // Refused below a folder the user cannot write; the levels made stay.
    fs::create_directories(t / "ro");
    // The temporary folder is opened to other users so that the unprivileged run can reach ro,
    // whose mode 0555 forbids new entries. Permission bits do not hold back a superuser, hence the
    // helper. The lambda yields 1 for a created folder, so 0 means refused.
    chmod(t.path().c_str(), 0777);
    chmod((t / "ro").c_str(), 0555);
    int r2 = marvane_test::RunUnprivileged(
        [&] { return CRepertoire((t / "ro/a/b").c_str()).CreeRepertoire() ? 1 : 0; });
    EXPECT_EQ(r2, 0);
    EXPECT_FALSE(fs::exists(t / "ro/a"));
}

TEST(CRepertoire, MovesAFolder) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    t.Write("a/f.txt", "x");
    fs::create_directories(t / "taken");
    CRepertoire a("X:\\a"), taken("X:\\taken"), b("X:\\b");
    EXPECT_FALSE(a.DeplaceRepertoire(taken));
    EXPECT_TRUE(a.DeplaceRepertoire(b));
    EXPECT_TRUE(fs::exists(t / "b/f.txt"));
    // The object is not renamed with its folder: it still holds the old path.
    EXPECT_STREQ(a.Donne_NomComplet(), "X:\\a");
}

TEST(CRepertoire, InsertionIsStableInEveryOrder) {
    TempDir t;
    struct F {
        const char* name;
        size_t size;
        time_t when;
    };
    // The values hold deliberate ties: three files of 10 bytes, two dated 200 and two dated 300.
    // B.txt and b.txt differ only in case, and a.txt is a prefix of a.txt2.
    const F files[] = {{"c.txt", 30, 300},
                       {"a.txt", 10, 200},
                       {"B.txt", 20, 200},
                       {"b.txt", 10, 100},
                       {"a.txt2", 10, 300}};
    for (const F& f : files) {
        std::string p = t.Write(f.name, std::string(f.size, 'x'));
        SetTime(p, f.when);
    }
    // Inserts in array order, so tied files must come back in that order. The test never deletes
    // the objects it passes to the table.
    auto fill = [&](Table& table, e_Masque_Tri tri) {
        for (const F& f : files)
            EXPECT_TRUE(table.AjouteElement(new CFichier((t / f.name).c_str()), tri));
    };
    auto names = [](Table& table) {
        std::vector<std::string> v;
        for (int i = 0; i < table.Donne_NbElementsTrouves(); ++i)
            v.push_back(Name(table.Donne_pFichierTrouve(i)));
        return v;
    };
    struct Case {
        e_Masque_Tri tri;
        std::vector<std::string> order;
    };
    // For Tri_Taille the three 10-byte files keep their arrival order a.txt, b.txt, a.txt2,
    // followed by B.txt at 20 and c.txt at 30. Names compare by character code, so B (66) comes
    // before a (97), and the shorter a.txt comes before a.txt2.
    const Case cases[] = {
        {Tri_Aucun, {"c.txt", "a.txt", "B.txt", "b.txt", "a.txt2"}},
        {Tri_Taille, {"a.txt", "b.txt", "a.txt2", "B.txt", "c.txt"}},
        {Tri_Nom, {"B.txt", "a.txt", "a.txt2", "b.txt", "c.txt"}},
        {Tri_Date, {"b.txt", "a.txt", "B.txt", "c.txt", "a.txt2"}},
        {Tri_NomComplet, {"B.txt", "a.txt", "a.txt2", "b.txt", "c.txt"}},
    };
    for (const Case& c : cases) {
        Table table(t.path().c_str());
        fill(table, c.tri);
        EXPECT_EQ(names(table), c.order) << c.tri;
    }

    Table odd(t.path().c_str());
    EXPECT_TRUE(odd.AjouteElement(new CFichier((t / "c.txt").c_str()), Tri_Taille));
    // With the values 3 and 16 the call returns false, yet the file is kept and appended: a.txt
    // lands after the larger c.txt.
    EXPECT_FALSE(odd.AjouteElement(new CFichier((t / "a.txt").c_str()), e_Masque_Tri(3)));
    EXPECT_FALSE(odd.AjouteElement(new CFichier((t / "b.txt").c_str()), e_Masque_Tri(16)));
    EXPECT_EQ(names(odd), (std::vector<std::string>{"c.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(odd.Donne_pFichierTrouve(-1), nullptr);
    EXPECT_EQ(odd.Donne_pFichierTrouve(3), nullptr);
    EXPECT_EQ(odd.Donne_pRepertoireTrouve(0), nullptr) << "the table holds files";

    // Folders: by full path, by date, and in order of discovery for sizes.
    for (const char* d : {"z", "m", "a"})
        fs::create_directories(t / (std::string("dirs/") + d));
    SetTime(t / "dirs/z", 100);
    SetTime(t / "dirs/m", 300);
    SetTime(t / "dirs/a", 200);
    struct DCase {
        e_Masque_Tri tri;
        std::vector<std::string> order;
    };
    // Dates of 100 for z, 200 for a and 300 for m give the Tri_Date row its order. The arrival
    // order z, m, a differs from both sorted ones, so an unsorted table would be noticed.
    const DCase dcases[] = {
        {Tri_Nom, {"a", "m", "z"}}, {Tri_Date, {"z", "a", "m"}}, {Tri_Taille, {"z", "m", "a"}}};
    for (const DCase& c : dcases) {
        Table table(t.path().c_str());
        // An empty folder search leaves an empty table of folders.
        EXPECT_FALSE(table.RechercheRepertoires("", false, Tri_Aucun));
        for (const char* d : {"z", "m", "a"})
            table.AjouteElement(new CRepertoire((t / (std::string("dirs/") + d)).c_str()), c.tri);
        std::vector<std::string> v;
        for (int i = 0; i < table.Donne_NbElementsTrouves(); ++i)
            v.push_back(table.Donne_pRepertoireTrouve(i)->Donne_NomSimple());
        EXPECT_EQ(v, c.order) << c.tri;
    }
}
