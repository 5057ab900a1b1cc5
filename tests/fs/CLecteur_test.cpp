#include "CLecteur.h"

#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/statvfs.h>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;

TEST(CLecteur, KeepsTheRootWithoutOneTrailingSeparator) {
    struct Case {
        const char* root;
        const char* name;
    };
    const Case cases[] = {{"C:\\", "C:"},
                          {"C:", "C:"},
                          {"c:", "c:"},
                          {"C:/", "C:"},
                          {"D:\\\\", "D:\\"},
                          {"\\\\srv\\share\\", "\\\\srv\\share"},
                          {"\\\\srv\\share", "\\\\srv\\share"},
                          {"\\", ""},
                          {"", ""},
                          {nullptr, ""},
                          {"/", "/"},
                          {"data", "data"}};
    for (const Case& c : cases)
        EXPECT_STREQ(CLecteur(c.root).Donne_NomLecteur(), c.name) << (c.root ? c.root : "null");

    EXPECT_TRUE(CLecteur("C:\\") == CLecteur("C:"));
    EXPECT_FALSE(CLecteur("c:") == CLecteur("C:"));
}

TEST(CLecteur, TypeIsAskedOnceAndRemembered) {
    TempDir t;
    unsetenv("MARVANE_DRIVE_Q");
    CLecteur absent("Q:\\");
    EXPECT_FALSE(absent.EstValide());
    EXPECT_EQ(absent.Donne_TypeLecteur(), TypeLecteur_SansRacine);
    {
        ScopedEnv q("MARVANE_DRIVE_Q", t.path());
        EXPECT_FALSE(absent.EstValide()) << "the first answer is kept";
        CLecteur copie(absent);
        EXPECT_FALSE(copie.EstValide()) << "a copy keeps the remembered type";
        CLecteur frais("Q:");
        EXPECT_TRUE(frais.EstValide());
        EXPECT_NE(frais.Donne_TypeLecteur(), TypeLecteur_SansRacine);
        absent = frais;
        EXPECT_TRUE(absent.EstValide()) << "assignment copies the remembered type";
    }
    EXPECT_TRUE(absent.EstValide());

    struct Case {
        const char* root;
        bool valid;
    };
    ScopedEnv share("MARVANE_SHARE_srv_pub", t.path());
    const Case cases[] = {
        {"C:", true}, {"", false}, {"data", false}, {"\\\\srv\\pub", true}, {"\\\\srv\\no", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CLecteur(c.root).EstValide(), c.valid) << c.root;
    EXPECT_EQ(CLecteur("\\\\srv\\pub").Donne_TypeLecteur(), TypeLecteur_Reseau);
    ScopedEnv r("MARVANE_DRIVE_R", "/dev/shm");
    EXPECT_EQ(CLecteur("R:").Donne_TypeLecteur(), TypeLecteur_RamDisk);
}

TEST(CLecteur, SpaceAndSerialNumber) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    CLecteur lecteur("X:\\");
    ULARGE_INTEGER libre{}, total{};
    ASSERT_TRUE(lecteur.Donne_EspaceLibre(libre));
    ASSERT_TRUE(lecteur.Donne_EspaceTotal(total));
    struct statvfs vfs;
    ASSERT_EQ(statvfs(t.path().c_str(), &vfs), 0);
    EXPECT_EQ(total.QuadPart, static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize);
    EXPECT_LE(libre.QuadPart, total.QuadPart);

    unsigned long serial = 0;
    EXPECT_TRUE(CLecteur("C:").Donne_InfoSupport(&serial));
    EXPECT_NE(serial, 0u);
    EXPECT_LE(serial, 0xFFFFFFFFul);

    unsetenv("MARVANE_DRIVE_Q");
    CLecteur absent("Q:");
    ULARGE_INTEGER keep;
    keep.QuadPart = 99;
    EXPECT_FALSE(absent.Donne_EspaceLibre(keep));
    EXPECT_FALSE(absent.Donne_EspaceTotal(keep));
    EXPECT_EQ(keep.QuadPart, 99u);
    unsigned long s = 5;
    EXPECT_FALSE(absent.Donne_InfoSupport(&s));
    EXPECT_EQ(s, 5u);
    EXPECT_FALSE(CLecteur("data").Donne_InfoSupport(&s));
}

TEST(CLecteur, FormatingReportsTheMissingTool) {
    struct Seen {
        std::string text;
        UINT type = 0xFFFF;
        int count = 0;
    } seen;
    MarvaneSetMessageBoxHandler(
        [](HWND, LPCSTR text, LPCSTR, UINT type, void* ctx) {
            auto* s = static_cast<Seen*>(ctx);
            s->text = text;
            s->type = type;
            ++s->count;
            return IDOK;
        },
        &seen);
    EXPECT_FALSE(CLecteur::FormateDisquette());
    MarvaneSetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.text, "Erreur a LoadLibrary");
    EXPECT_EQ(seen.type, static_cast<UINT>(MB_OK));
}
