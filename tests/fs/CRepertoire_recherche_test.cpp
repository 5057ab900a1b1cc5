#include "CRepertoire.h"
#include "CUtil.h"

#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;
namespace fs = std::filesystem;

namespace {

class Dossier : public CRepertoire {
public:
    using CRepertoire::AjouteElement;
    using CRepertoire::CRepertoire;
    using CRepertoire::ExisteExtension;
};

std::vector<std::string> Paths(CRepertoire& r) {
    std::vector<std::string> v;
    for (int i = 0; i < r.Donne_NbElementsTrouves(); ++i) {
        if (CFichier* f = r.Donne_pFichierTrouve(i)) {
            char buf[4096];
            f->Donne_NomComplet(buf);
            v.push_back(buf);
        } else {
            v.push_back(r.Donne_pRepertoireTrouve(i)->Donne_NomComplet());
        }
    }
    return v;
}

// Paths relative to a root, separators as '/'.
std::vector<std::string> Relative(CRepertoire& r, const std::string& root) {
    std::vector<std::string> v;
    for (std::string p : Paths(r)) {
        std::replace(p.begin(), p.end(), '\\', '/');
        v.push_back(p.substr(root.size() + 1));
    }
    return v;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(Recherche, PatternsChooseFilesAndTheFoldersEntered) {
    TempDir t;
    t.Write("top.txt", "1");
    t.Write("top.dat", "22");
    t.Write("a/in_a.txt", "333");
    t.Write("b/in_b.txt", "4444");
    t.Write("b.txt/deep.txt", "55555");
    t.Write(".hidden.txt", "666666");
    CRepertoire r(t.path().c_str());

    EXPECT_TRUE(r.RechercheFichiers("*.txt", true, Tri_Aucun));
    EXPECT_EQ(Sorted(Relative(r, t.path())),
              (std::vector<std::string>{".hidden.txt", "b.txt/deep.txt", "top.txt"}))
        << "only folders whose names match are entered";
    EXPECT_EQ(r.Donne_TailleTotaleRecherche(), 1 + 5 + 6);

    EXPECT_TRUE(r.RechercheFichiers("*.*", true, Tri_Aucun));
    EXPECT_EQ(r.Donne_NbElementsTrouves(), 6);
    EXPECT_EQ(r.Donne_TailleTotaleRecherche(), 21);
    EXPECT_EQ(r.Donne_TailleTotale(true), 21);
    EXPECT_EQ(r.Donne_NbElementsTrouves(), 6) << "the table keeps every file found";
    EXPECT_EQ(r.Donne_TailleTotale(false), 1 + 2 + 6);

    EXPECT_TRUE(r.RechercheFichiers("*.txt|*.t*", false, Tri_Nom));
    EXPECT_EQ(Relative(r, t.path()),
              (std::vector<std::string>{".hidden.txt", ".hidden.txt", "top.txt", "top.txt"}));

    EXPECT_TRUE(r.RechercheFichiers("*.dat|", false, Tri_Aucun)) << "a trailing | adds nothing";
    EXPECT_EQ(r.Donne_NbElementsTrouves(), 1);
    EXPECT_TRUE(r.RechercheFichiers("|*.dat", false, Tri_Aucun));
    EXPECT_EQ(r.Donne_NbElementsTrouves(), 1);
    EXPECT_FALSE(r.RechercheFichiers("*.none", true, Tri_Aucun));

    EXPECT_FALSE(r.RechercheFichiers("", true, Tri_Aucun));
    EXPECT_EQ(r.Donne_NbElementsTrouves(), 0);
    EXPECT_EQ(r.Donne_TailleTotaleRecherche(), 0);
    EXPECT_EQ(r.Donne_CheckSumRecherche(), Calcul_CheckSum(t.path().c_str(), 0));

    CRepertoire missing((t / "missing").c_str());
    EXPECT_FALSE(missing.RechercheFichiers("*.*", true, Tri_Aucun));
    EXPECT_EQ(missing.Donne_TailleTotale(true), 0);
}

// The searches follow the system's wildcard rules: a trailing ".*" also takes names without an
// extension (files, and the folders entered), and '?' matches nothing before a dot.
TEST(Recherche, PatternsFollowTheSystemsWildcards) {
    TempDir t;
    t.Write("noext", "1");
    t.Write("a.txt", "22");
    t.Write("ab.txt", "333");
    t.Write("box/fox", "4444");
    t.Write("box/b.txt", "55555");
    CRepertoire r(t.path().c_str());
    EXPECT_TRUE(r.RechercheFichiers("*x*.*", true, Tri_Nom));
    EXPECT_EQ(Relative(r, t.path()),
              (std::vector<std::string>{"a.txt", "ab.txt", "box/b.txt", "box/fox", "noext"}));
    EXPECT_TRUE(r.RechercheFichiers("a?.txt", false, Tri_Nom));
    EXPECT_EQ(Relative(r, t.path()), (std::vector<std::string>{"a.txt", "ab.txt"}));
    EXPECT_TRUE(r.RechercheRepertoires("b?x.*", false, Tri_Nom));
    EXPECT_EQ(Relative(r, t.path()), (std::vector<std::string>{"box"}));
}

TEST(Recherche, DepthFirstDiscoveryAndSortedOrders) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    t.Write("z.bin", std::string(3, 'x'));
    t.Write("sub/A.bin", std::string(1, 'x'));
    t.Write("sub/b.bin", std::string(3, 'x'));
    t.Write("sub/deeper/a.bin", std::string(2, 'x'));
    t.Write("y.bin", std::string(1, 'x'));
    CRepertoire r("X:\\");
    ASSERT_TRUE(r.RechercheFichiers("*.*", true, Tri_Aucun));
    std::vector<std::string> found = Paths(r);
    ASSERT_EQ(found.size(), 5u);
    // The files of a sub-folder stand together, deeper ones among them.
    auto pos = [&](const std::string& p) {
        return std::find(found.begin(), found.end(), p) - found.begin();
    };
    long a = pos("X:\\sub\\A.bin"), b = pos("X:\\sub\\b.bin"), d = pos("X:\\sub\\deeper\\a.bin");
    EXPECT_LT(std::max({a, b, d}) - std::min({a, b, d}), 3);

    ASSERT_TRUE(r.RechercheFichiers("*.*", true, Tri_Nom));
    std::vector<std::string> names;
    for (int i = 0; i < r.Donne_NbElementsTrouves(); ++i) {
        char buf[MAX_PATH];
        r.Donne_pFichierTrouve(i)->Donne_NomFichier(buf);
        names.push_back(buf);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A.bin", "a.bin", "b.bin", "y.bin", "z.bin"}));

    ASSERT_TRUE(r.RechercheFichiers("*.*", true, Tri_NomComplet));
    EXPECT_EQ(Paths(r),
              (std::vector<std::string>{"X:\\sub\\A.bin", "X:\\sub\\b.bin",
                                        "X:\\sub\\deeper\\a.bin", "X:\\y.bin", "X:\\z.bin"}));

    // Sizes: equal keys keep their order of discovery.
    ASSERT_TRUE(r.RechercheFichiers("*.*", true, Tri_Taille));
    std::vector<std::string> bySize = Paths(r);
    std::vector<std::string> expected;
    for (unsigned long size : {1ul, 2ul, 3ul})
        for (const std::string& p : found) {
            CFichier f(p.c_str());
            if (f.Donne_Taille() == size)
                expected.push_back(p);
        }
    EXPECT_EQ(bySize, expected);
}

// The sorted table of a search is exactly what inserting each element found, in order of
// discovery, gives.
void ExpectSearchOrderEqualsInsertion(const TempDir& t) {
    for (e_Masque_Tri tri : {Tri_Nom, Tri_NomComplet, Tri_Taille, Tri_Date}) {
        Dossier search(t.path().c_str());
        ASSERT_TRUE(search.RechercheFichiers("*.*", true, Tri_Aucun));
        std::vector<std::string> discovered = Paths(search);
        Dossier one(t.path().c_str());
        for (const std::string& p : discovered)
            one.AjouteElement(new CFichier(p.c_str()), tri);
        ASSERT_TRUE(search.RechercheFichiers("*.*", true, tri));
        EXPECT_EQ(Paths(search), Paths(one)) << tri;
    }
}

void Stamp(const std::string& path, time_t when) {
    struct timespec ts[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), ts, 0);
}

TEST(Recherche, SearchOrderEqualsOneByOneInsertion) {
    TempDir t;
    for (int d = 0; d < 6; ++d)
        for (int f = 0; f < 12; ++f) {
            std::string name =
                "d" + std::to_string(d) + "/f" + std::to_string(f % 4) + ".x" + std::to_string(f);
            Stamp(t.Write(name, std::string(static_cast<size_t>(f % 3), 'x')), 1000 + (f % 2) * 10);
        }
    ExpectSearchOrderEqualsInsertion(t);
}

// The same for a search large enough to be sorted by counting passes over the keys: names that
// share their first sixteen bytes or more, short and UTF-8 names, equal sizes, equal dates and
// dates before 1970.
TEST(Recherche, LargeSearchOrderEqualsOneByOneInsertion) {
    TempDir t;
    const char* stems[] = {"a-long-shared-beginning-", "a-long-shared-beginning",  "b", "",
                           "\xc3\xa9t\xc3\xa9-",       "A-long-shared-beginning-x"};
    for (int d = 0; d < 4; ++d)
        for (int f = 0; f < 90; ++f) {
            const std::string name = "d" + std::to_string(d % 3) + std::string(d, 'z') + "/" +
                                     stems[f % 6] + std::to_string((f * 7) % 31) + "." +
                                     std::to_string(f);
            Stamp(t.Write(name, std::string(static_cast<size_t>(f % 5), 'x')),
                  (f % 3 - 1) * 86400 * 400 + (f % 4) * 7);
        }
    ExpectSearchOrderEqualsInsertion(t);
}

TEST(Recherche, ChecksumAndTotals) {
    TempDir t;
    t.Write("a.txt", "12345");
    t.Write("s/b.txt", "123");
    CRepertoire r(t.path().c_str());
    ASSERT_TRUE(r.RechercheFichiers("*.*", true, Tri_Aucun));
    unsigned long sum = r.Donne_CheckSumRecherche();
    unsigned long expected = Calcul_CheckSum(t.path().c_str(), 0) ^
                             Calcul_CheckSum((t / "s").c_str(), 0) ^ Calcul_CheckSum("a.txt", 5) ^
                             Calcul_CheckSum("b.txt", 3);
    EXPECT_EQ(sum, expected);
    for (e_Masque_Tri tri : {Tri_Nom, Tri_Taille, Tri_Date, Tri_NomComplet}) {
        ASSERT_TRUE(r.RechercheFichiers("*.*", true, tri));
        EXPECT_EQ(r.Donne_CheckSumRecherche(), sum);
        EXPECT_EQ(r.Donne_TailleTotaleRecherche(), 8);
    }
    fs::rename(t / "a.txt", t / "c.txt");
    ASSERT_TRUE(r.RechercheFichiers("*.*", true, Tri_Aucun));
    EXPECT_NE(r.Donne_CheckSumRecherche(), sum);
}

TEST(Recherche, SizeTotalWrapsAsA32BitSum) {
    TempDir t;
    for (const char* n : {"a", "b"}) {
        t.Write(n, "");
        fs::resize_file(t / n, 0x7FFFFFF0ull + 0x100000000ull); // low 32 bits: 0x7FFFFFF0
    }
    CRepertoire r(t.path().c_str());
    EXPECT_EQ(r.Donne_TailleTotale(false), static_cast<long>(static_cast<int32_t>(0xFFFFFFE0u)));
}

TEST(Recherche, ExtensionLists) {
    Dossier d("C:\\");
    struct Case {
        const char* list;
        const char* ext;
        bool accepted;
    };
    const Case cases[] = {{"BMP;JPEG", "PEG", true}, {"BMP;JPEG", "jpg", false},
                          {"BMP;JPEG", "", true},    {"JPG|BMP", "bmp", true},
                          {"JPGBMP", "GB", true},    {"*.*", "anything", true},
                          {"*.*X", "TIF", false},    {"tif", "TIF", true}};
    for (const Case& c : cases)
        EXPECT_EQ(d.ExisteExtension(c.list, c.ext), c.accepted) << c.list << " " << c.ext;

    TempDir t;
    t.Write("deep/er/photo.JPG", "x");
    t.Write("doc/readme.txt", "x");
    CRepertoire r(t.path().c_str());
    EXPECT_TRUE(r.ExisteFichiers(true, "jpg"));
    EXPECT_FALSE(r.ExisteFichiers(false, "jpg"));
    EXPECT_FALSE(r.ExisteFichiers(true, "bmp"));
    EXPECT_TRUE(CRepertoire((t / "missing").c_str()).ExisteFichiers(false, "*.*"));
    EXPECT_FALSE(CRepertoire((t / "missing").c_str()).ExisteFichiers(false, "jpg"));
    t.Write("plain/README", "x");
    EXPECT_TRUE(CRepertoire((t / "plain").c_str()).ExisteFichiers(false, "BMP"))
        << "a file without a dot is accepted by every list";
}

TEST(Recherche, FolderSearches) {
    TempDir t;
    t.Write("alpha/apple/x.jpg", "x");
    t.Write("alpha/banana/y.jpg", "x");
    t.Write("alpha/avocado/z.txt", "x");
    t.Write("beta/berry/w.txt", "x");
    t.Write("beta/almond/v.txt", "x");
    fs::create_directories(t / "gamma/ant");
    t.Write("empty_of_jpg/sub/deeper/pic.jpg", "x");
    CRepertoire r(t.path().c_str());

    EXPECT_TRUE(r.RechercheRepertoires("a*|b*", true, Tri_Nom));
    EXPECT_EQ(
        Relative(r, t.path()),
        (std::vector<std::string>{"alpha", "alpha/apple", "alpha/avocado", "beta", "beta/berry"}))
        << "below a folder found by a*, only a* folders are looked for";
    unsigned long sum = 0;
    for (const std::string& p : Paths(r))
        sum ^= Calcul_CheckSum(p.c_str(), 0);
    EXPECT_EQ(r.Donne_CheckSumRecherche(), sum);
    EXPECT_EQ(r.Donne_pFichierTrouve(0), nullptr) << "the table holds folders";
    EXPECT_NE(r.Donne_pRepertoireTrouve(0)->Donne_DateHeureChange().GetTime(), 0);

    EXPECT_FALSE(r.RechercheRepertoires("zz*", true, Tri_Aucun));
    EXPECT_FALSE(
        CRepertoire((t / "alpha/apple").c_str()).RechercheRepertoires("*", true, Tri_Aucun));

    EXPECT_TRUE(r.RechercheRepertoiresContenantFichiers("JPG", "*", true, Tri_Nom));
    EXPECT_EQ(Relative(r, t.path()),
              (std::vector<std::string>{"alpha", "alpha/apple", "alpha/banana", "empty_of_jpg",
                                        "empty_of_jpg/sub", "empty_of_jpg/sub/deeper"}));
    // Met but not kept: still reported as found.
    EXPECT_TRUE(r.RechercheRepertoiresContenantFichiers("BMP", "g*", true, Tri_Nom));
    EXPECT_EQ(r.Donne_NbElementsTrouves(), 0);
}

TEST(Recherche, FolderDatesOrderTheirSearch) {
    TempDir t;
    for (const char* d : {"one", "two", "three"})
        fs::create_directories(t / d);
    std::map<std::string, time_t> when = {{"one", 300}, {"two", 100}, {"three", 200}};
    for (auto& [d, w] : when) {
        struct timespec ts[2] = {{w, 0}, {w, 0}};
        utimensat(AT_FDCWD, (t / d).c_str(), ts, 0);
    }
    CRepertoire r(t.path().c_str());
    ASSERT_TRUE(r.RechercheRepertoires("*", false, Tri_Date));
    EXPECT_EQ(Relative(r, t.path()), (std::vector<std::string>{"two", "three", "one"}));
}

TEST(Recherche, LinksBackToTheWalkAreNotEnteredAgain) {
    TempDir t;
    t.Write("a/f1.txt", "1");
    t.Write("a/b/f2.txt", "22");
    t.Write("outside/o.txt", "333");
    fs::create_directory_symlink(t / "a", t / "a/b/loop");
    fs::create_directory_symlink(t / "a/b", t / "a/b/self");
    fs::create_directory_symlink(t / "outside", t / "a/out");
    CRepertoire r((t / "a").c_str());
    EXPECT_TRUE(r.RechercheFichiers("*.*", true, Tri_Nom));
    EXPECT_EQ(Sorted(Relative(r, t / "a")),
              (std::vector<std::string>{"b/f2.txt", "f1.txt", "out/o.txt"}));
    EXPECT_EQ(r.Donne_TailleTotaleRecherche(), 6);

    EXPECT_TRUE(r.RechercheRepertoires("*", true, Tri_Nom));
    EXPECT_EQ(Relative(r, t / "a"), (std::vector<std::string>{"b", "b/loop", "b/self", "out"}))
        << "a looping link is met but not entered";
    EXPECT_FALSE(r.ExisteFichiers(true, "nothing-like-this"));
    EXPECT_TRUE(r.RechercheRepertoiresContenantFichiers("TXT", "*", true, Tri_Nom));
    EXPECT_EQ(r.Donne_NbElementsTrouves(), 4);
}

TEST(Recherche, TheHostRootIsWalkedLikeAnyFolder) {
    TempDir t;
    // The first folder of the temporary folder's path, looked for from the host root.
    const std::string top = t.path().substr(1, t.path().find('/', 1) - 1);
    CRepertoire racine("/");
    ASSERT_TRUE(racine.RechercheRepertoires(top.c_str(), false, Tri_Aucun));
    ASSERT_EQ(racine.Donne_NbElementsTrouves(), 1);
    CRepertoire* trouve = racine.Donne_pRepertoireTrouve(0);
    EXPECT_EQ(std::string(trouve->Donne_NomComplet()), "/" + top);
    EXPECT_TRUE(trouve->EstValide());
    EXPECT_NE(trouve->Donne_DateHeureChange().GetTime(), 0);
    EXPECT_EQ(racine.Donne_CheckSumRecherche(), Calcul_CheckSum(("/" + top).c_str(), 0));
    EXPECT_FALSE(racine.RechercheRepertoires("|", false, Tri_Aucun)) << "an empty pattern";
}

TEST(Recherche, NamesThatAreNotUtf8) {
    TempDir t;
    const std::string latin1 = "caf\xe9.txt", raw = "\xff\xfe.txt", plain = "b.txt";
    for (const std::string& n : {latin1, raw, plain})
        t.Write(n, n);
    CRepertoire r(t.path().c_str());
    ASSERT_TRUE(r.RechercheFichiers("*.txt", false, Tri_Nom));
    EXPECT_EQ(Relative(r, t.path()), (std::vector<std::string>{plain, latin1, raw}));
}

TEST(Recherche, UnreadableFoldersAreSkipped) {
    TempDir t;
    t.Write("ok/f.txt", "x");
    t.Write("locked/secret.txt", "x");
    t.Write("top.txt", "x");
    chmod(t.path().c_str(), 0755);
    chmod((t / "ok").c_str(), 0755);
    chmod((t / "locked").c_str(), 0700);
    int r = marvane_test::RunUnprivileged([&] {
        CRepertoire d(t.path().c_str());
        if (!d.RechercheFichiers("*.*", true, Tri_Nom))
            return 2;
        if (d.Donne_NbElementsTrouves() != 2)
            return 10 + d.Donne_NbElementsTrouves();
        if (!d.RechercheRepertoires("*", true, Tri_Nom) || d.Donne_NbElementsTrouves() != 2)
            return 3;
        return 0;
    });
    EXPECT_EQ(r, 0);
}

TEST(Recherche, DeepTreesAndLongPaths) {
    TempDir t;
    std::string rel;
    for (int i = 0; i < 300; ++i) {
        rel += "d/";
        t.Write(rel + "f", "x");
    }
    CRepertoire r(t.path().c_str());
    ASSERT_TRUE(r.RechercheFichiers("*.*", true, Tri_Nom));
    int reachable = 0;
    std::string path = t.path();
    for (int i = 0; i < 300; ++i) {
        path += "/d";
        if (path.size() + 4 < MAX_PATH)
            ++reachable;
    }
    EXPECT_GE(r.Donne_NbElementsTrouves(), reachable - 1);
    EXPECT_LE(r.Donne_NbElementsTrouves(), reachable);
    for (const std::string& p : Paths(r))
        EXPECT_LT(p.size(), static_cast<size_t>(MAX_PATH));

    std::string longPath = t.path() + "/" + std::string(300, 'n');
    CRepertoire longFolder(longPath.c_str());
    EXPECT_FALSE(longFolder.EstValide());
    EXPECT_FALSE(longFolder.RechercheFichiers("*.*", true, Tri_Aucun));
    EXPECT_FALSE(longFolder.CreeRepertoire());
    EXPECT_STREQ(longFolder.Donne_NomSimple(), std::string(300, 'n').c_str());
    CFichier longFile((longPath + "/file.name.ext").c_str());
    std::vector<char> buf(longPath.size() + 20);
    longFile.Donne_NomExtension(buf.data());
    EXPECT_STREQ(buf.data(), "ext");
    EXPECT_FALSE(longFile.EstValide());
}

TEST(Recherche, ImageSearches) {
    TempDir t;
    for (const char* n : {"a.bmp", "b.JPG", "c.jpeg", "d.png", "e.tif", "f.gif", "g.txt", "README",
                          "h.webp", "sub/i.Tiff", "sub/deeper/j.png", "docs/k.txt"})
        t.Write(n, "xx");
    struct Restore {
        ~Restore() { CRepertoire::Affecte_PathFichierIniExtensionsImages(nullptr, nullptr); }
    } restore;
    CRepertoire::Affecte_PathFichierIniExtensionsImages(nullptr, nullptr);
    EXPECT_STREQ(CRepertoire::m_PathIniExtensionImage, "");
    CRepertoire r(t.path().c_str());
    ASSERT_TRUE(r.RechercheImages(false, Tri_Nom));
    EXPECT_EQ(Relative(r, t.path()), (std::vector<std::string>{"README", "a.bmp", "b.JPG", "c.jpeg",
                                                               "d.png", "e.tif", "f.gif"}));
    EXPECT_EQ(r.Donne_TailleTotaleRecherche(), 14);
    ASSERT_TRUE(r.RechercheImages(true, Tri_Nom));
    EXPECT_EQ(r.Donne_NbElementsTrouves(), 9);
    EXPECT_TRUE(CRepertoire((t / "docs").c_str()).RechercheImages(true, Tri_Nom))
        << "a file was met, though none was an image";

    ASSERT_TRUE(r.RechercheRepertoiresImages("*", true, Tri_Nom));
    EXPECT_EQ(Relative(r, t.path()), (std::vector<std::string>{"sub", "sub/deeper"}));

    // The list of the configuration file, when it holds one.
    TempDir conf;
    std::string ini = conf.Write("filters.ini", "[IMAGES]\nFILTRE_IMAGES_QVX=TXT|WEBP\n");
    CRepertoire::Affecte_PathFichierIniExtensionsImages(ini.c_str(), "IMAGES");
    EXPECT_STREQ(CRepertoire::m_RubriqueIniExtensionImage, "IMAGES");
    ASSERT_TRUE(r.RechercheImages(false, Tri_Nom));
    EXPECT_EQ(Relative(r, t.path()), (std::vector<std::string>{"README", "g.txt", "h.webp"}));
    ASSERT_TRUE(r.RechercheRepertoiresImages("*", false, Tri_Nom));
    EXPECT_EQ(Relative(r, t.path()), (std::vector<std::string>{"docs"}));

    CRepertoire::Affecte_PathFichierIniExtensionsImages(ini.c_str(), "OTHER");
    ASSERT_TRUE(r.RechercheImages(false, Tri_Nom));
    EXPECT_EQ(r.Donne_NbElementsTrouves(), 7) << "no key: the common image extensions";
}
