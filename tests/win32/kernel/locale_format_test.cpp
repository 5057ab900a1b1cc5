#include "win32/windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const LCID kEnUs = MAKELCID(0x0409, SORT_DEFAULT);
const LCID kFrFr = MAKELCID(0x040C, SORT_DEFAULT);
const LCID kDeDe = MAKELCID(0x0407, SORT_DEFAULT);
const LCID kRuRu = MAKELCID(0x0419, SORT_DEFAULT);
const LCID kInvariant = MAKELCID(LOCALE_INVARIANT, SORT_DEFAULT);

std::string Info(LCID lcid, LCTYPE type) {
    char buf[128];
    int n = GetLocaleInfoA(lcid, type, buf, sizeof buf);
    return n ? std::string(buf) : "<" + std::to_string(GetLastError()) + ">";
}

std::string Date(LCID lcid, DWORD flags, const char* picture, WORD y, WORD m, WORD d) {
    SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = m;
    t.wDay = d;
    t.wDayOfWeek = 5; // ignored
    char buf[128];
    int n = GetDateFormatA(lcid, flags, &t, picture, buf, sizeof buf);
    return n ? std::string(buf) : "<" + std::to_string(GetLastError()) + ">";
}

std::string Time(LCID lcid, DWORD flags, const char* picture, WORD h, WORD m, WORD s) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 24;
    t.wHour = h;
    t.wMinute = m;
    t.wSecond = s;
    char buf[64];
    int n = GetTimeFormatA(lcid, flags, &t, picture, buf, sizeof buf);
    return n ? std::string(buf) : "<" + std::to_string(GetLastError()) + ">";
}

std::string Number(LCID lcid, const char* value, const NUMBERFMTA* fmt = nullptr) {
    char buf[64];
    int n = GetNumberFormatA(lcid, 0, value, fmt, buf, sizeof buf);
    return n ? std::string(buf) : "<" + std::to_string(GetLastError()) + ">";
}

} // namespace

TEST(LocaleInfo, ThreeLocales) {
    struct Case {
        LCID lcid;
        LCTYPE type;
        const char* want;
    } cases[] = {
        {kEnUs, LOCALE_SDECIMAL, "."},
        {kFrFr, LOCALE_SDECIMAL, ","},
        {kDeDe, LOCALE_STHOUSAND, "."},
        {kEnUs, LOCALE_SGROUPING, "3;0"},
        {kFrFr, LOCALE_SMONTHNAME1, "janvier"},
        {kDeDe, LOCALE_SDAYNAME1, "Montag"},
        {kEnUs, LOCALE_SDAYNAME7, "Sunday"},
        {kEnUs, LOCALE_SABBREVMONTHNAME12, "Dec"},
        {kFrFr, LOCALE_SISO639LANGNAME, "fr"},
        {kFrFr, LOCALE_SISO3166CTRYNAME, "FR"},
        {kFrFr, LOCALE_SNAME, "fr-FR"},
        {kFrFr, LOCALE_ILANGUAGE, "040c"},
        {kFrFr, LOCALE_SENGLANGUAGE, "French"},
        {kDeDe, LOCALE_SENGCOUNTRY, "Germany"},
        {kEnUs, LOCALE_SSHORTDATE, "MM/dd/yyyy"},
        {kDeDe, LOCALE_SSHORTDATE, "dd.MM.yyyy"},
        {kFrFr, LOCALE_SSHORTDATE, "dd/MM/yyyy"},
        {kDeDe, LOCALE_SDATE, "."},
        {kEnUs, LOCALE_IDATE, "0"},
        {kFrFr, LOCALE_IDATE, "1"},
        {kFrFr, LOCALE_STIMEFORMAT, "HH:mm:ss"},
        {kEnUs, LOCALE_ITIME, "0"},
        {kDeDe, LOCALE_ITIME, "1"},
        {kEnUs, LOCALE_S1159, "AM"},
        {kEnUs, LOCALE_IFIRSTDAYOFWEEK, "6"},
        {kFrFr, LOCALE_IFIRSTDAYOFWEEK, "0"},
        {kEnUs, LOCALE_IMEASURE, "1"},
        {kFrFr, LOCALE_IMEASURE, "0"},
        {kFrFr, LOCALE_SLIST, ";"},
        {kInvariant, LOCALE_SSHORTDATE, "MM/dd/yyyy"},
        {kEnUs, 0x7777, "<1004>"},
        {MAKELCID(0x0C7F, 0), LOCALE_SDECIMAL, "<87>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Info(c.lcid, c.type), c.want) << std::hex << c.lcid << " " << c.type;
    EXPECT_EQ(GetLocaleInfoA(kEnUs, LOCALE_SDECIMAL, nullptr, 0), 2);
    char one[1];
    EXPECT_EQ(GetLocaleInfoA(kEnUs, LOCALE_SMONTHNAME1, one, 1), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    DWORD idate = 9;
    EXPECT_EQ(GetLocaleInfoA(kFrFr, LOCALE_IDATE | LOCALE_RETURN_NUMBER, (LPSTR)&idate, 4), 4);
    EXPECT_EQ(idate, 1u);
}

TEST(DateFormat, PicturesAndLocales) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {Date(kEnUs, DATE_SHORTDATE, nullptr, 2026, 3, 7), "03/07/2026"},
        {Date(kFrFr, DATE_SHORTDATE, nullptr, 2026, 3, 7), "07/03/2026"},
        {Date(kDeDe, DATE_SHORTDATE, nullptr, 2026, 3, 7), "07.03.2026"},
        {Date(kEnUs, DATE_LONGDATE, nullptr, 2026, 12, 24), "Thursday, December 24, 2026"},
        {Date(kFrFr, DATE_LONGDATE, nullptr, 2026, 12, 24), "jeudi 24 décembre 2026"},
        {Date(kDeDe, DATE_LONGDATE, nullptr, 2026, 12, 24), "Donnerstag 24 Dezember 2026"},
        {Date(kEnUs, DATE_YEARMONTH, nullptr, 2026, 12, 24), "December 2026"},
        {Date(kEnUs, 0, "d M y yy yyyy ddd MMM gg", 2009, 1, 5), "5 1 9 09 2009 Mon Jan A.D."},
        {Date(kEnUs, 0, "'Day' d 'of' MMMM, ''yy", 2009, 1, 5), "Day 5 of January, '09"},
        // Russian months: genitive with a day number, nominative without.
        {Date(kRuRu, 0, "d MMMM", 2026, 3, 8), "8 марта"},
        {Date(kRuRu, 0, "MMMM yyyy", 2026, 3, 8), "Март 2026"},
        {Date(kEnUs, 0, "yyyy", 100, 1, 1), "0100"},
        {Date(kEnUs, DATE_SHORTDATE, nullptr, 2025, 2, 29), "<87>"},
        {Date(kEnUs, DATE_SHORTDATE, "d", 2025, 2, 1), "<1004>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(TimeFormat, PicturesAndFlags) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {Time(kEnUs, 0, nullptr, 15, 4, 5), "03:04:05 PM"},
        {Time(kDeDe, 0, nullptr, 15, 4, 5), "15:04:05"},
        {Time(kEnUs, TIME_NOSECONDS, nullptr, 15, 4, 5), "03:04 PM"},
        {Time(kEnUs, TIME_NOMINUTESORSECONDS, nullptr, 9, 4, 5), "09 AM"},
        {Time(kEnUs, TIME_FORCE24HOURFORMAT, nullptr, 15, 4, 5), "15:04:05"},
        {Time(kEnUs, 0, "h:m:s t", 0, 4, 5), "12:4:5 A"},
        {Time(kEnUs, TIME_NOTIMEMARKER, "hh:mm tt", 13, 0, 0), "01:00"},
        {Time(kEnUs, 0, "HH'h'mm", 7, 30, 0), "07h30"},
        {Time(kEnUs, 0, nullptr, 24, 0, 0), "<87>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(NumberFormat, LocalesAndExplicitFormats) {
    EXPECT_EQ(Number(kEnUs, "1234567.891"), "1,234,567.89");
    EXPECT_EQ(Number(kDeDe, "-1234567.5"), "-1.234.567,50");
    EXPECT_EQ(Number(kFrFr, "1234.5"), "1\u202f234,50");
    char dec[] = ".", sep[] = ",";
    NUMBERFMTA f{3, 0, 32, dec, sep, 0};
    EXPECT_EQ(Number(kEnUs, "-12345678.9995", &f), "(1,23,45,679.000)");
    f = {0, 1, 3, dec, sep, 3};
    EXPECT_EQ(Number(kEnUs, "-0.4", &f), "0");
    EXPECT_EQ(Number(kEnUs, "-999.5", &f), "1,000-");
    f = {2, 0, 0, dec, sep, 1};
    EXPECT_EQ(Number(kEnUs, ".256", &f), ".26");
    f = {1, 1, 320, dec, sep, 1};
    EXPECT_EQ(Number(kEnUs, "123456789", &f), "1234,56,789.0");
    EXPECT_EQ(Number(kEnUs, "12a"), "<87>");
    EXPECT_EQ(Number(kEnUs, "-"), "<87>");
}

TEST(CompareString, CaseSymbolsWordsAndNumbers) {
    struct Case {
        LCID lcid;
        DWORD flags;
        const char *a, *b;
        int want;
    } cases[] = {
        {kEnUs, 0, "apple", "Banana", CSTR_LESS_THAN},
        {kEnUs, NORM_IGNORECASE, "HELLO", "hello", CSTR_EQUAL},
        {kEnUs, 0, "HELLO", "hello", CSTR_GREATER_THAN},
        {kEnUs, NORM_IGNORESYMBOLS, "a-b c", "abc", CSTR_EQUAL},
        {kEnUs, 0, "co-op", "coop", CSTR_GREATER_THAN},
        {kEnUs, 0, "co-op", "copy", CSTR_LESS_THAN},
        {kEnUs, SORT_STRINGSORT, "co-op", "coa", CSTR_LESS_THAN},
        {kEnUs, SORT_DIGITSASNUMBERS, "img10", "img9", CSTR_GREATER_THAN},
        {kEnUs, 0, "img10", "img9", CSTR_LESS_THAN},
        {kFrFr, 0, "\xc3\xa9t\xc3\xa9", "f", CSTR_LESS_THAN},
        {kFrFr, NORM_IGNORECASE, "\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9", CSTR_EQUAL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareStringA(c.lcid, c.flags, c.a, -1, c.b, -1), c.want) << c.a << " " << c.b;
    EXPECT_EQ(CompareStringA(kEnUs, 0, "abcdef", 3, "abc", -1), CSTR_EQUAL);
    EXPECT_EQ(CompareStringA(kEnUs, 0, nullptr, -1, "abc", -1), 0);
}
