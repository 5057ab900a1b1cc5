// The user's language from the locale environment.
#include "testing_support.h"
#include "win32/windows.h"

using marvane_test::ScopedEnv;

TEST(Locale, UserDefaultLangIdFromEnvironment) {
    struct Case {
        const char* locale;
        LANGID id;
    } cases[] = {
        {"fr_FR.UTF-8", 0x040C}, {"fr_BE.UTF-8", 0x080C}, {"fr_CA", 0x0C0C},
        {"de_DE.UTF-8", 0x0407}, {"de_CH", 0x0807},       {"en_US.UTF-8", 0x0409},
        {"en_GB.UTF-8", 0x0809}, {"ja_JP.UTF-8", 0x0411}, {"zh_CN.UTF-8", 0x0804},
        {"zh_TW.UTF-8", 0x0404}, {"ko_KR.UTF-8", 0x0412}, {"it_IT@euro", 0x0410},
        {"es_ES.UTF-8", 0x0C0A}, {"pt_BR.UTF-8", 0x0416}, {"nl_BE.UTF-8", 0x0813},
        {"ru_RU.UTF-8", 0x0419}, {"pl_PL.UTF-8", 0x0415}, {"fr_XX.UTF-8", 0x040C},
        {"fr", 0x040C},          {"C", 0x0409},           {"POSIX", 0x0409},
        {"C.UTF-8", 0x0409},     {"xx_YY", 0x0409},
    };
    ScopedEnv messages("LC_MESSAGES", "");
    ScopedEnv lang("LANG", "");
    for (const auto& c : cases) {
        ScopedEnv all("LC_ALL", c.locale);
        EXPECT_EQ(GetUserDefaultLangID(), c.id) << c.locale;
        EXPECT_EQ(PRIMARYLANGID(GetUserDefaultLCID()), PRIMARYLANGID(c.id));
    }
}

TEST(Locale, VariablesInOrder) {
    ScopedEnv all("LC_ALL", "");
    ScopedEnv messages("LC_MESSAGES", "");
    ScopedEnv lang("LANG", "");
    EXPECT_EQ(GetUserDefaultLangID(), 0x0409); // nothing set
    ScopedEnv l("LANG", "de_DE.UTF-8");
    EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
    ScopedEnv m("LC_MESSAGES", "ja_JP.UTF-8");
    EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
    ScopedEnv a("LC_ALL", "fr_BE.UTF-8");
    EXPECT_EQ(GetUserDefaultLangID(), 0x080C);
}

TEST(Locale, VariantTimeConversions) {
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(-1.25, &st));
    EXPECT_EQ(st.wYear, 1899);
    EXPECT_EQ(st.wMonth, 12);
    EXPECT_EQ(st.wDay, 29);
    EXPECT_EQ(st.wHour, 6);
    DATE d = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &d));
    EXPECT_DOUBLE_EQ(d, -1.25);
    // Rounded to the nearest second, carrying into the next day.
    ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 0.1 / 86400, &st));
    EXPECT_EQ(st.wDay, 31);
    EXPECT_EQ(st.wHour, 0);
    EXPECT_FALSE(VariantTimeToSystemTime(3e6, &st));
    EXPECT_FALSE(VariantTimeToSystemTime(-7e5, &st));
    char buf[4];
    EXPECT_EQ(MarvaneDateToTextA(36526.5, 0, buf, sizeof buf), 0); // too small
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}
