// Language resource modules: real shared objects built by the resource function, copied under a
// prefix into a temporary folder.
#include "CIntlApp.h"
#include "framework/CWinApp.h"
#include "testing_support.h"
#include "win32/windows.h"

#include <filesystem>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

class Modules {
public:
    // Places the modules named by their four digits ("040C") as <dir>/Res<digits>.dll.
    explicit Modules(std::initializer_list<const char*> present) {
        // Pairs each language code with a shared object whose path the build supplies through a
        // macro.
        const std::pair<const char*, const char*> built[] = {{"040C", MARVANE_TEST_LANG_040C},
                                                             {"0409", MARVANE_TEST_LANG_0409},
                                                             {"0407", MARVANE_TEST_LANG_0407}};
        // A code that is not in the table copies nothing and gives no error, so a test that adds a
        // language must extend the table as well.
        for (const char* id : present)
            for (const auto& [digits, file] : built)
                if (std::string(id) == digits)
                    std::filesystem::copy_file(file,
                                               m_dir / ("Res" + std::string(digits) + ".dll"));
    }
    // The prefix as an application writes it: drive, backslashes.
    std::string Prefix() const {
        // The prefix ends inside the file name, not at a folder: code and extension are added to
        // it, so "...\Res" with 040C leads to "...\Res040C.dll".
        std::string p = "C:" + m_dir.path() + "\\Res";
        for (char& c : p)
            if (c == '/')
                c = '\\';
        return p;
    }
    std::string Ini(const std::string& content) const { return m_dir.Write("app.ini", content); }

private:
    TempDir m_dir;
};

// The buffer starts empty, so a string that cannot be loaded comes back as "" and fails the
// comparison with the expected text.
std::string String1(HINSTANCE module) {
    char buf[64] = "";
    LoadStringA(module, 1, buf, sizeof buf);
    return buf;
}

} // namespace

TEST(IntlApp, LoadsTheLanguageOfTheIniFile) {
    // The modules are tried in order: the exact language, its primary language, then US English.
    // 1036 is 0x040C and matches directly. 2060 is 0x080C, whose primary language leads to 0x040C.
    // 66572 is 0x1040C and loses its high part. 1031 is 0x0407, which falls back to 0x0409 when no
    // German module is there.
    struct Case {
        const char* ini;
        std::initializer_list<const char*> present;
        unsigned short lang;
        const char* text;
    } cases[] = {
        {"[INTL]\nLANGID=1036\n", {"040C", "0409"}, 0x040C, "Français"},
        {"[INTL]\nLANGID=2060\n", {"040C"}, 0x040C, "Français"},  // primary language next
        {"[INTL]\nLANGID=66572\n", {"040C"}, 0x040C, "Français"}, // low 16 bits
        {"[INTL]\nLANGID=1031\n", {"0409"}, 0x0409, "English"},   // then US English
        {"[intl]\nlangid = 1031 \n", {"0407", "0409"}, 0x0407, "Deutsch"},
    };
    for (const auto& c : cases) {
        Modules m(c.present);
        CIntlApp app(m.Ini(c.ini).c_str());
        // No language is chosen before the load, whatever the INI file says.
        EXPECT_EQ(app.Donne_LangID(), 0);
        ASSERT_TRUE(app.ChargeDLLRessources(m.Prefix().c_str())) << c.ini;
        EXPECT_EQ(app.Donne_LangID(), c.lang);
        EXPECT_EQ(String1(AfxGetResourceHandle()), c.text);
        app.LibereDLLRessources();
    }
}

TEST(IntlApp, UserLanguageWhenTheIniFileSaysNothing) {
    // LC_ALL overrides the other locale variables, so the user's language is German wherever the
    // test runs.
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    // LANGID stands in another section and must be ignored. German is then wanted but only English
    // is present, so the last fallback applies.
    Modules m({"0409"});
    CIntlApp app(m.Ini("[OTHER]\nLANGID=1036\n").c_str());
    ASSERT_TRUE(app.ChargeDLLRessources(m.Prefix().c_str()));
    EXPECT_EQ(app.Donne_LangID(), 0x0409);
    EXPECT_EQ(String1(AfxGetResourceHandle()), "English");

    Modules de({"0407"});
    // An INI file that does not exist is treated like one without the key, and this time the
    // German module is found.
    CIntlApp missingIni((de.Prefix() + "-no-such.ini").c_str());
    ASSERT_TRUE(missingIni.ChargeDLLRessources(de.Prefix().c_str()));
    EXPECT_EQ(missingIni.Donne_LangID(), 0x0407);
}

TEST(IntlApp, NoModuleLeavesTheResourceHandle) {
    Modules m({});
    HINSTANCE before = AfxGetResourceHandle();
    CIntlApp app(m.Ini("[INTL]\nLANGID=1036\n").c_str());
    EXPECT_FALSE(app.ChargeDLLRessources(m.Prefix().c_str()));
    // After a failure the last language tried remains, so a non-zero language does not prove that
    // a module was loaded.
    EXPECT_EQ(app.Donne_LangID(), 0x0409);
    EXPECT_EQ(AfxGetResourceHandle(), before);
    CIntlApp none(nullptr);
    EXPECT_FALSE(none.ChargeDLLRessources(m.Prefix().c_str()));
}

TEST(IntlApp, CopiesHoldTheirOwnReference) {
    Modules m({"040C"});
    // Created on the heap so that the original can be destroyed while its copies live on.
    auto* app = new CIntlApp(m.Ini("[INTL]\nLANGID=1036\n").c_str());
    ASSERT_TRUE(app->ChargeDLLRessources(m.Prefix().c_str()));
    // The module is kept in a local so that its strings can be read directly, whatever resource
    // handle the application uses later.
    HINSTANCE module = AfxGetResourceHandle();
    CIntlApp copy(*app);
    CIntlApp assigned(nullptr);
    assigned = copy;
    EXPECT_EQ(copy.Donne_LangID(), 0x040C);
    delete app; // releases one reference: the module stays loaded for the copies
    EXPECT_EQ(String1(module), "Français");
    copy.LibereDLLRessources();
    // Two of the three references are gone by now. The one held by the assigned object must be
    // enough to keep the module loaded.
    EXPECT_EQ(String1(module), "Français");
}
