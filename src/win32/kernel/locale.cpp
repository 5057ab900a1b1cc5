// The user's language from the locale environment, and OLE Automation dates: calendar
// conversions and text in the C library's time locale.
#include "win32/locale.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <string>

namespace {

struct LangEntry {
    const char* language;
    const char* country; // nullptr: the language's entry for an unlisted country
    LANGID id;
};

// The first entry of a language is its default country.
const LangEntry kLanguages[] = {
    {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409}, {"en", "IE", 0x1809}, {"en", "ZA", 0x1C09}, {"en", "IN", 0x4009},
    {"en", "SG", 0x4809}, {"fr", "FR", 0x040C}, {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C},
    {"fr", "CH", 0x100C}, {"fr", "LU", 0x140C}, {"fr", "MC", 0x180C}, {"de", "DE", 0x0407},
    {"de", "CH", 0x0807}, {"de", "AT", 0x0C07}, {"de", "LU", 0x1007}, {"de", "LI", 0x1407},
    {"it", "IT", 0x0410}, {"it", "CH", 0x0810}, {"es", "ES", 0x0C0A}, {"es", "MX", 0x080A},
    {"es", "AR", 0x2C0A}, {"es", "CO", 0x240A}, {"es", "CL", 0x340A}, {"es", "US", 0x540A},
    {"pt", "BR", 0x0416}, {"pt", "PT", 0x0816}, {"nl", "NL", 0x0413}, {"nl", "BE", 0x0813},
    {"sv", "SE", 0x041D}, {"sv", "FI", 0x081D}, {"da", "DK", 0x0406}, {"nb", "NO", 0x0414},
    {"no", "NO", 0x0414}, {"nn", "NO", 0x0814}, {"fi", "FI", 0x040B}, {"is", "IS", 0x040F},
    {"pl", "PL", 0x0415}, {"cs", "CZ", 0x0405}, {"sk", "SK", 0x041B}, {"hu", "HU", 0x040E},
    {"ro", "RO", 0x0418}, {"bg", "BG", 0x0402}, {"hr", "HR", 0x041A}, {"sl", "SI", 0x0424},
    {"sr", "RS", 0x241A}, {"el", "GR", 0x0408}, {"tr", "TR", 0x041F}, {"ru", "RU", 0x0419},
    {"uk", "UA", 0x0422}, {"be", "BY", 0x0423}, {"lt", "LT", 0x0427}, {"lv", "LV", 0x0426},
    {"et", "EE", 0x0425}, {"ca", "ES", 0x0403}, {"eu", "ES", 0x042D}, {"gl", "ES", 0x0456},
    {"ga", "IE", 0x083C}, {"mt", "MT", 0x043A}, {"lb", "LU", 0x046E}, {"ja", "JP", 0x0411},
    {"ko", "KR", 0x0412}, {"zh", "CN", 0x0804}, {"zh", "TW", 0x0404}, {"zh", "HK", 0x0C04},
    {"zh", "SG", 0x1004}, {"zh", "MO", 0x1404}, {"th", "TH", 0x041E}, {"vi", "VN", 0x042A},
    {"id", "ID", 0x0421}, {"ms", "MY", 0x043E}, {"hi", "IN", 0x0439}, {"bn", "IN", 0x0445},
    {"ta", "IN", 0x0449}, {"he", "IL", 0x040D}, {"ar", "SA", 0x0401}, {"ar", "EG", 0x0C01},
    {"ar", "MA", 0x1801}, {"fa", "IR", 0x0429}, {"ur", "PK", 0x0420}, {"fil", "PH", 0x0464},
};

const char* LocaleVariable(const char* const* names, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (const char* v = std::getenv(names[i]); v && *v)
            return v;
    return nullptr;
}

LANGID LangIdOf(const char* locale) {
    if (!locale || !*locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0 ||
        std::strncmp(locale, "C.", 2) == 0)
        return 0x0409;
    std::string language, country;
    const char* p = locale;
    while (*p && std::isalpha(static_cast<unsigned char>(*p)))
        language += static_cast<char>(std::tolower(static_cast<unsigned char>(*p++)));
    if (*p == '_' || *p == '-') {
        ++p;
        while (*p && std::isalpha(static_cast<unsigned char>(*p)))
            country += static_cast<char>(std::toupper(static_cast<unsigned char>(*p++)));
    }
    const LangEntry* first = nullptr;
    for (const auto& e : kLanguages) {
        if (language != e.language)
            continue;
        if (!first)
            first = &e;
        if (country == e.country)
            return e.id;
    }
    return first ? first->id : 0x0409;
}

// --- calendar ---

constexpr double kMinDate = -657434.0;        // 1 January 100
constexpr double kMaxDate = 2958465.99999999; // 31 December 9999, end of the day
constexpr long kUnixEpochDay = 25569;         // 1 January 1970 as a day number

// Days since 1 January 1970 of a civil date (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<long>(yoe) + era * 400 + (m <= 2);
}

bool LeapYear(long y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(long y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && LeapYear(y) ? 29 : days[m - 1];
}

// Day number and seconds into the day of a date, rounded to the second.
bool Split(DATE date, long& day, long& seconds) {
    // The first day runs from kMinDate down to (not reaching) kMinDate - 1: before day 0 the
    // fraction is subtracted.
    if (!(date > kMinDate - 1.0 && date <= kMaxDate))
        return false;
    double whole = std::trunc(date);
    double fraction = std::fabs(date - whole);
    day = static_cast<long>(whole);
    seconds = std::lround(fraction * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    return true;
}

DATE Join(long day, long seconds) {
    double fraction = seconds / 86400.0;
    return day >= 0 ? day + fraction : day - fraction;
}

bool ToTm(DATE date, struct tm& tm) {
    long day, seconds;
    if (!Split(date, day, seconds))
        return false;
    long y;
    unsigned m, d;
    long unixDay = day - kUnixEpochDay;
    CivilFromDays(unixDay, y, m, d);
    if (y < 100 || y > 9999)
        return false;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_year = static_cast<int>(y - 1900);
    tm.tm_mon = static_cast<int>(m - 1);
    tm.tm_mday = static_cast<int>(d);
    tm.tm_hour = static_cast<int>(seconds / 3600);
    tm.tm_min = static_cast<int>(seconds / 60 % 60);
    tm.tm_sec = static_cast<int>(seconds % 60);
    long wd = (unixDay % 7 + 11) % 7; // 1 January 1970 was a Thursday
    tm.tm_wday = static_cast<int>(wd);
    tm.tm_yday = static_cast<int>(unixDay - DaysFromCivil(y, 1, 1));
    return true;
}

bool FromParts(long y, long m, long d, long h, long mi, long s, DATE& out) {
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 ||
        d > static_cast<long>(DaysInMonth(y, static_cast<unsigned>(m))) || h < 0 || h > 23 ||
        mi < 0 || mi > 59 || s < 0 || s > 59)
        return false;
    long day = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + kUnixEpochDay;
    out = Join(day, h * 3600 + mi * 60 + s);
    return true;
}

// --- locale formats ---

struct TimeLocale {
    locale_t loc = nullptr;
    std::string key;
    std::string dateFormat, timeFormat, shortYearDateFormat;
};

std::mutex g_localeMutex;
TimeLocale g_locale;

std::string EnvKey() {
    std::string key;
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG", "LOCPATH"}) {
        const char* v = std::getenv(name);
        key += v ? v : "";
        key += '\n';
    }
    return key;
}

// Runs fn(locale, date format, time format, date format with two-digit years) with the
// current time locale.
template <class Fn> auto WithTimeLocale(Fn fn) {
    std::lock_guard<std::mutex> lock(g_localeMutex);
    std::string key = EnvKey();
    if (!g_locale.loc || g_locale.key != key) {
        locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
        if (!loc)
            loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
        if (g_locale.loc)
            freelocale(g_locale.loc);
        g_locale.loc = loc;
        g_locale.key = key;
        std::string d = loc ? nl_langinfo_l(D_FMT, loc) : "%m/%d/%y";
        std::string t = loc ? nl_langinfo_l(T_FMT, loc) : "%H:%M:%S";
        if (d.empty())
            d = "%m/%d/%y";
        if (t.empty())
            t = "%H:%M:%S";
        g_locale.shortYearDateFormat = d;
        // Four-digit years, so that every date reads back as itself: a century and a year in
        // the century, in alternative digits or not, and two-digit years become the year.
        for (const char* pair : {"%OC%Oy", "%C%y", "%Oy"})
            for (size_t i = 0; (i = d.find(pair, i)) != std::string::npos;)
                d.replace(i, std::strlen(pair), "%y");
        for (size_t i = 0; (i = d.find("%y", i)) != std::string::npos; i += 2)
            d[i + 1] = 'Y';
        for (size_t i = 0; (i = d.find("%D", i)) != std::string::npos;)
            d.replace(i, 2, "%m/%d/%Y");
        g_locale.dateFormat = d;
        g_locale.timeFormat = t;
    }
    return fn(g_locale.loc, g_locale.dateFormat, g_locale.timeFormat, g_locale.shortYearDateFormat);
}

// The time of day that every locale reads back: 24 hours, with seconds.
const std::string kPlainTime = "%H:%M:%S";

// Parses all of text (blanks around it aside) with format; true when it matched entirely.
bool ParseWith(const char* text, const std::string& format, locale_t loc, struct tm& tm) {
    std::memset(&tm, 0, sizeof tm);
    tm.tm_mday = 1;
    tm.tm_year = -1900 - 1; // marks "no year read"
    const char* end =
        loc ? strptime_l(text, format.c_str(), &tm, loc) : strptime(text, format.c_str(), &tm);
    if (!end)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == 0;
}

// Reads text (leading blanks already skipped) with the locale's forms, then the fixed ones.
bool ParseText(const char* text, DWORD dwFlags, locale_t loc, const std::string& d,
               const std::string& t, const std::string& shortYear, DATE* pDate) {
    struct Form {
        std::string format;
        bool date, time;
    };
    const Form forms[] = {
        {d + " " + t, true, true},
        {d, true, false},
        {t, false, true},
        {d + " " + kPlainTime, true, true},
        {shortYear + " " + t, true, true},
        {shortYear, true, false},
        {"%Y-%m-%d %H:%M:%S", true, true},
        {"%Y-%m-%dT%H:%M:%S", true, true},
        {"%Y-%m-%d %H:%M", true, true},
        {"%Y-%m-%d", true, false},
        {"%H:%M:%S", false, true},
        {"%H:%M", false, true},
    };
    for (const auto& f : forms) {
        struct tm tm;
        if (!ParseWith(text, f.format, loc, tm))
            continue;
        long y = f.date ? tm.tm_year + 1900L : 1899, m = f.date ? tm.tm_mon + 1 : 12,
             dd = f.date ? tm.tm_mday : 30;
        long h = f.time ? tm.tm_hour : 0, mi = f.time ? tm.tm_min : 0, s = f.time ? tm.tm_sec : 0;
        if (f.date && tm.tm_year == -1900 - 1)
            continue; // the format read no year
        if (dwFlags & VAR_TIMEVALUEONLY)
            y = 1899, m = 12, dd = 30;
        if (dwFlags & VAR_DATEVALUEONLY)
            h = mi = s = 0;
        DATE result;
        if (FromParts(y, m, dd, h, mi, s, result)) {
            *pDate = result;
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" {

LANGID WINAPI GetUserDefaultLangID(void) {
    static const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    SetLastError(ERROR_SUCCESS);
    return LangIdOf(LocaleVariable(names, 3));
}

LCID WINAPI GetUserDefaultLCID(void) {
    return MAKELCID(GetUserDefaultLangID(), SORT_DEFAULT);
}

LANGID WINAPI GetSystemDefaultLangID(void) {
    static const char* const names[] = {"LANG"};
    SetLastError(ERROR_SUCCESS);
    return LangIdOf(LocaleVariable(names, 1));
}

LCID WINAPI GetSystemDefaultLCID(void) {
    return MAKELCID(GetSystemDefaultLangID(), SORT_DEFAULT);
}

INT WINAPI SystemTimeToVariantTime(LPSYSTEMTIME st, DATE* pvtime) {
    if (!st || !pvtime ||
        !FromParts(st->wYear, st->wMonth, st->wDay, st->wHour, st->wMinute, st->wSecond, *pvtime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

INT WINAPI VariantTimeToSystemTime(DATE vtime, LPSYSTEMTIME st) {
    struct tm tm;
    if (!st || !ToTm(vtime, tm)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    st->wYear = static_cast<WORD>(tm.tm_year + 1900);
    st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st->wDay = static_cast<WORD>(tm.tm_mday);
    st->wHour = static_cast<WORD>(tm.tm_hour);
    st->wMinute = static_cast<WORD>(tm.tm_min);
    st->wSecond = static_cast<WORD>(tm.tm_sec);
    st->wMilliseconds = 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

int WINAPI MarvaneDateToTextA(DATE date, DWORD dwFlags, LPSTR lpBuffer, int cchBuffer) {
    struct tm tm;
    long day = 0, seconds = 0;
    if (!lpBuffer || cchBuffer <= 0 || !Split(date, day, seconds) || !ToTm(date, tm)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool wantDate = !(dwFlags & VAR_TIMEVALUEONLY) && (day != 0 || (dwFlags & VAR_DATEVALUEONLY));
    bool wantTime = !(dwFlags & VAR_DATEVALUEONLY) && (seconds != 0 || !wantDate);
    // The text that should read back: what a reader of this text gets.
    const DATE expected = Join(wantDate ? day : 0, wantTime ? seconds : 0);
    char out[512];
    size_t n = WithTimeLocale([&](locale_t loc, const std::string& d, const std::string& t,
                                  const std::string& shortYear) {
        // The locale's own form first; where it does not read back as the same date (a time
        // without seconds or with unreadable marks, years the locale's era writes too long),
        // its date with a plain time, then the fixed form.
        const std::string formats[] = {d + " " + t, d + " " + kPlainTime, "%Y-%m-%d " + kPlainTime,
                                       t,           kPlainTime,           d,
                                       "%Y-%m-%d"};
        const std::string* choices[3];
        if (wantDate && wantTime)
            choices[0] = &formats[0], choices[1] = &formats[1], choices[2] = &formats[2];
        else if (wantDate)
            choices[0] = &formats[5], choices[1] = &formats[6], choices[2] = &formats[6];
        else
            choices[0] = &formats[3], choices[1] = &formats[4], choices[2] = &formats[4];
        size_t written = 0;
        for (const std::string* format : choices) {
            written = loc ? strftime_l(out, sizeof out, format->c_str(), &tm, loc)
                          : strftime(out, sizeof out, format->c_str(), &tm);
            if (written == 0)
                continue;
            const char* text = out;
            while (*text == ' ' || *text == '\t')
                ++text;
            DATE back;
            if (ParseText(text, 0, loc, d, t, shortYear, &back) && back == expected)
                break;
        }
        return written;
    });
    if (n == 0 || n >= static_cast<size_t>(cchBuffer)) {
        if (cchBuffer > 0)
            lpBuffer[0] = 0;
        SetLastError(n == 0 ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, out, n + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(n);
}

BOOL WINAPI MarvaneTextToDateA(LPCSTR lpText, DWORD dwFlags, DATE* pDate) {
    if (!lpText || !pDate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    while (*lpText == ' ' || *lpText == '\t')
        ++lpText;
    if (!*lpText) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    bool ok = WithTimeLocale([&](locale_t loc, const std::string& d, const std::string& t,
                                 const std::string& shortYear) {
        return ParseText(lpText, dwFlags, loc, d, t, shortYear, pDate);
    });
    SetLastError(ok ? ERROR_SUCCESS : ERROR_INVALID_DATA);
    return ok ? TRUE : FALSE;
}

} // extern "C"
