// OLE dates: calendar conversions, status, and text in the user's locale.
#include "framework/COleDateTime.h"
#include "framework/CTime.h"
#include "oledatetime_locales.h"
#include "testing_support.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using marvane_test::ScopedEnv;

TEST(OleDateTime, CalendarConversions) {
    struct Case {
        int y, mo, d, h, mi, s;
        DATE dt;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},      {1899, 12, 31, 0, 0, 0, 1.0},
        {1900, 1, 1, 0, 0, 0, 2.0},        {2000, 1, 1, 12, 0, 0, 36526.5},
        {1899, 12, 29, 6, 0, 0, -1.25},    {1899, 12, 30, 18, 0, 0, 0.75},
        {100, 1, 1, 0, 0, 0, -657434.0},   {9999, 12, 31, 0, 0, 0, 2958465.0},
        {1600, 2, 29, 0, 0, 0, -109512.0},
    };
    for (const auto& c : cases) {
        COleDateTime d(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_EQ(d.GetStatus(), COleDateTime::valid);
        EXPECT_DOUBLE_EQ(d.m_dt, c.dt) << c.y << "-" << c.mo << "-" << c.d;
        COleDateTime back(c.dt);
        EXPECT_EQ(back.GetYear(), c.y);
        EXPECT_EQ(back.GetMonth(), c.mo);
        EXPECT_EQ(back.GetDay(), c.d);
        EXPECT_EQ(back.GetHour(), c.h);
        EXPECT_EQ(back.GetMinute(), c.mi);
        EXPECT_EQ(back.GetSecond(), c.s);
    }
    EXPECT_EQ(COleDateTime(2014, 12, 18, 0, 0, 0).GetDayOfWeek(), 5); // a Thursday
    EXPECT_EQ(COleDateTime(2016, 12, 31, 0, 0, 0).GetDayOfYear(), 366);
}

TEST(OleDateTime, InvalidDatesAndStatus) {
    struct Case {
        int y, mo, d, h, mi, s;
    } bad[] = {{2015, 2, 29, 0, 0, 0}, {2015, 13, 1, 0, 0, 0}, {99, 1, 1, 0, 0, 0},
               {2015, 1, 1, 24, 0, 0}, {2015, 1, 1, 0, 60, 0}, {10000, 1, 1, 0, 0, 0}};
    for (const auto& c : bad) {
        COleDateTime d;
        EXPECT_EQ(d.SetDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s), 1);
        EXPECT_EQ(d.GetStatus(), COleDateTime::invalid);
        EXPECT_EQ(d.GetYear(), AFX_OLE_DATETIME_ERROR);
        EXPECT_EQ(d.Format(), "Invalid DateTime");
    }
    COleDateTime out(3e6); // past 9999
    EXPECT_EQ(out.Format(), "Invalid DateTime");
    COleDateTime n;
    n.SetStatus(COleDateTime::null);
    EXPECT_EQ(n.Format(), "");
}

TEST(OleDateTime, ArithmeticAcrossDayZero) {
    COleDateTime a(1899, 12, 29, 18, 0, 0); // -1.75
    COleDateTime b = a + COleDateTimeSpan(0, 12, 0, 0);
    EXPECT_EQ(b.GetDay(), 30);
    EXPECT_EQ(b.GetHour(), 6);
    EXPECT_LT(a, b);
    EXPECT_DOUBLE_EQ((b - a).GetTotalHours(), 12.0);
}

TEST(OleDateTime, CTimeAndCurrentTime) {
    CTime t(2015, 1, 5, 14, 2, 11);
    COleDateTime d(t);
    EXPECT_EQ(d.GetYear(), 2015);
    EXPECT_EQ(d.GetHour(), 14);
    EXPECT_EQ(d.GetSecond(), 11);
    EXPECT_EQ(COleDateTime::GetCurrentTime().GetStatus(), COleDateTime::valid);
}

TEST(OleDateTime, TextInTheCLocale) {
    ScopedEnv all("LC_ALL", "C");
    struct Case {
        DATE dt;
        const char* text;
    } cases[] = {
        {36526.5, "01/01/2000 12:00:00"}, // short date with a four-digit year, then the time
        {36526.0, "01/01/2000"},          // the date alone at midnight
        {0.75, "18:00:00"},               // the time alone on day 0
        {0.0, "00:00:00"},
        {-1.25, "12/29/1899 06:00:00"},
    };
    for (const auto& c : cases) {
        COleDateTime d(c.dt);
        EXPECT_EQ(d.Format(), c.text);
        COleDateTime back;
        ASSERT_TRUE(back.ParseDateTime(c.text)) << c.text;
        EXPECT_DOUBLE_EQ(back.m_dt, c.dt) << c.text;
    }
    EXPECT_EQ(COleDateTime(36526.5).Format(VAR_DATEVALUEONLY), "01/01/2000");
    EXPECT_EQ(COleDateTime(36526.5).Format(VAR_TIMEVALUEONLY), "12:00:00");
    COleDateTime iso;
    ASSERT_TRUE(iso.ParseDateTime("2014-12-18 10:05:09"));
    EXPECT_EQ(iso, COleDateTime(2014, 12, 18, 10, 5, 9));
    for (const char* bad : {"Invalid DateTime", "", "  ", "13/45/2000", "2000", "12:00 garbage"}) {
        COleDateTime d(5.0);
        EXPECT_FALSE(d.ParseDateTime(bad)) << bad;
        EXPECT_EQ(d.GetStatus(), COleDateTime::invalid);
    }
}

TEST(OleDateTime, TextRoundTripsInUserLocales) {
    struct Case {
        const char* locale;
        const char* expected; // 18 December 2014 10:05:09
    } cases[] = {
        {"fr_FR.UTF-8", "18/12/2014 10:05:09"},
        {"de_DE.UTF-8", "18.12.2014 10:05:09"},
        {"en_US.UTF-8", "12/18/2014 10:05:09 AM"},
    };
    const DATE samples[] = {COleDateTime(2014, 12, 18, 10, 5, 9).m_dt,
                            COleDateTime(1950, 6, 1, 23, 59, 59).m_dt,
                            COleDateTime(2030, 2, 28, 0, 0, 0).m_dt, 0.5, -400.25};
    for (const auto& c : cases) {
        EXPECT_TRUE(marvane_test::RunWithTestLocale(c.locale, [&] {
            EXPECT_EQ(COleDateTime(2014, 12, 18, 10, 5, 9).Format(), c.expected);
            for (DATE dt : samples) {
                CString text = COleDateTime(dt).Format();
                COleDateTime back;
                ASSERT_TRUE(back.ParseDateTime(text)) << c.locale << ": " << text.GetString();
                EXPECT_NEAR(back.m_dt, dt, 1.0 / 86400 / 2) << c.locale << ": " << text.GetString();
            }
        })) << c.locale;
    }
}

// Every locale the system provides (Debian's locales-all, installed by the setup script): each
// date written in the user's locale reads back as itself.
TEST(OleDateTime, TextRoundTripsInEveryLocale) {
    std::vector<std::string> locales;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/locale"))
        if (std::filesystem::exists(e.path() / "LC_TIME"))
            locales.push_back(e.path().filename().string());
    std::sort(locales.begin(), locales.end());
    ASSERT_GT(locales.size(), 400u) << "the package locales-all is missing";
    const COleDateTime samples[] = {
        COleDateTime(2014, 12, 18, 10, 5, 9),   COleDateTime(1850, 3, 4, 0, 0, 0),
        COleDateTime(1950, 6, 1, 23, 59, 59),   COleDateTime(2050, 1, 1, 12, 0, 0),
        COleDateTime(100, 1, 1, 0, 0, 1),       COleDateTime(100, 1, 1, 0, 0, 0),
        COleDateTime(9456, 7, 8, 9, 10, 11),    COleDateTime(9457, 1, 1, 0, 0, 0),
        COleDateTime(9999, 12, 31, 23, 59, 59), COleDateTime(1899, 12, 30, 18, 0, 0),
        COleDateTime(1000, 10, 10, 10, 10, 10), COleDateTime(-400.25)};
    // In a child process: opening hundreds of locales keeps memory of the C library's.
    int failed = marvane_test::RunInChild([&] {
        int bad = 0;
        for (const std::string& name : locales) {
            setenv("LC_ALL", name.c_str(), 1);
            for (const COleDateTime& date : samples) {
                const CString text = date.Format();
                COleDateTime back;
                const bool read = back.ParseDateTime(text);
                if (!read || std::fabs(back.m_dt - date.m_dt) > 1.0 / 86400 / 2) {
                    if (++bad <= 40)
                        ADD_FAILURE()
                            << name << ": " << date.m_dt << " as \"" << text.GetString()
                            << "\" reads " << (read ? "back as another date" : "not at all");
                }
            }
        }
        return bad == 0 ? 0 : 1;
    });
    EXPECT_EQ(failed, 0);
}
