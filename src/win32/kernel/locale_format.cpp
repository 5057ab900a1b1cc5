// Locale information, dates, times and numbers in Windows' pictures, and locale collation, over
// the C library's locales.
#include "win32/kernel/locale_names.h"
#include "win32/nls.h"
#include "win32/time.h"

#include "win32/text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Takes a locale id as "the user's own" when it is zero, one of the two default ids, or has a
// neutral primary language. LocaleOf and LangIdOfLcid both test for the invariant id before they
// call this, and then go to the environment for a match.
bool IsDefault(LCID lcid) {
    LANGID id = LANGIDFROMLCID(lcid);
    return lcid == 0 || id == LANG_USER_DEFAULT || id == LANG_SYSTEM_DEFAULT ||
           PRIMARYLANGID(id) == LANG_NEUTRAL;
}

// The C library locale name of the environment for a category.
std::string EnvironmentLocale(const char* categoryVar) {
    // This is the C library's own precedence: LC_ALL overrides the category's variable, which
    // overrides LANG. A variable set to an empty string counts as unset, so LC_ALL="" with
    // LANG=de_DE.UTF-8 yields the LANG value.
    for (const char* v : {"LC_ALL", categoryVar, "LANG"})
        if (const char* s = std::getenv(v); s && *s)
            return s;
    return "C";
}

// The C library locale for lcid, or null when it is not installed (cached for the process).
locale_t LocaleOf(LCID lcid, const char* categoryVar = "LC_TIME") {
    // Builds a list of candidate names first, then returns the first one that is cached or can be
    // opened. Callers get a shared handle owned by the cache, so they must not free it.
    std::string name;
    std::vector<std::string> tries;
    if (LANGIDFROMLCID(lcid) == LOCALE_INVARIANT) {
        tries = {"C"};
    } else if (IsDefault(lcid)) {
        // The trailing "C" keeps a default id usable when the environment names a locale that is
        // not installed.
        tries = {EnvironmentLocale(categoryVar), "C"};
    } else {
        std::string language, country;
        // An id with no known language codes gives null, which the exported functions report as
        // ERROR_INVALID_PARAMETER.
        if (!marvane::locale::CodesOfLangId(LANGIDFROMLCID(lcid), language, country))
            return nullptr;
        std::string base = country.empty() ? language : language + "_" + country;
        // For codes de and DE the tries are de_DE.UTF-8, de_DE.utf8 and de_DE. The UTF-8 names
        // come first because the rest of the code treats narrow text as UTF-8: Widen converts from
        // CP_UTF8 and InfoText reports code page 65001.
        tries = {base + ".UTF-8", base + ".utf8", base};
    }
    static std::mutex lock;
    // The map is allocated once and not destroyed, so handles already given out stay valid even
    // while static objects are torn down at exit. The mutex covers both the lookup and the insert,
    // so two threads cannot open the same name twice.
    static auto* cache = new std::map<std::string, locale_t>;
    std::lock_guard<std::mutex> g(lock);
    for (const auto& t : tries) {
        auto it = cache->find(t);
        if (it != cache->end())
            return it->second;
        locale_t loc = newlocale(LC_ALL_MASK, t.c_str(), nullptr);
        // Only successes are stored. A name that fails is tried again on the next call, so a
        // locale that becomes available later can still be found.
        if (loc) {
            (*cache)[t] = loc;
            return loc;
        }
    }
    return nullptr;
}

// Resolves default ids to a concrete language id through the environment, so that InfoText can
// look up codes and print the id. The invariant id is passed through unchanged, and InfoText
// handles it specially.
LANGID LangIdOfLcid(LCID lcid) {
    if (LANGIDFROMLCID(lcid) == LOCALE_INVARIANT)
        return LOCALE_INVARIANT;
    if (IsDefault(lcid))
        return marvane::locale::LangIdOfLocaleName(EnvironmentLocale("LC_TIME").c_str());
    return LANGIDFROMLCID(lcid);
}

// Copies the text at once, because the pointer from nl_langinfo_l belongs to the C library.
std::string Info(locale_t loc, nl_item item) {
    return nl_langinfo_l(item, loc);
}

// strftime-style format into a Windows picture.
std::string Picture(locale_t loc, const std::string& fmt) {
    // Literal characters collect in their own buffer and are written out when the next field
    // arrives. This lets a whole stretch of text be quoted as one unit instead of letter by
    // letter.
    std::string out, literal;
    auto flushLiteral = [&] {
        if (literal.empty())
            return;
        // Quotes are needed only when the text holds a letter, which Expand could take for a
        // field, or an apostrophe, which would open a quotation. A plain "/" or ". " goes out
        // bare, while " de " becomes "' de '". An apostrophe inside the quotes is doubled, which
        // Expand reads back as one.
        bool needsQuotes = false;
        for (char c : literal)
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'')
                needsQuotes = true;
        if (needsQuotes) {
            out += '\'';
            for (char c : literal)
                out += c == '\'' ? std::string("''") : std::string(1, c);
            out += '\'';
        } else {
            out += literal;
        }
        literal.clear();
    };
    // Pending literal text must go out before the field code, or the two would change places.
    auto code = [&](const std::string& s) {
        flushLiteral();
        out += s;
    };
    for (size_t i = 0; i < fmt.size(); ++i) {
        // A lone percent sign at the very end has no conversion letter after it and is kept as
        // text.
        if (fmt[i] != '%' || i + 1 >= fmt.size()) {
            literal += fmt[i];
            continue;
        }
        char c = fmt[++i];
        // Skips the modifiers and padding flags between the percent sign and the conversion
        // letter, so "%Ey" is handled as "%y" and "%OH" as "%H".
        while ((c == 'E' || c == 'O' || c == '-' || c == '_' || c == '0' || c == '^' || c == '#') &&
               i + 1 < fmt.size())
            c = fmt[++i];
        switch (c) {
        case 'd':
            code("dd");
            break;
        case 'e':
            code("d");
            break;
        case 'm':
            code("MM");
            break;
        case 'y':
            code("yy");
            break;
        case 'Y':
        case 'G':
        case 'C':
            code("yyyy");
            break;
        case 'b':
        case 'h':
            code("MMM");
            break;
        case 'B':
            code("MMMM");
            break;
        case 'a':
            code("ddd");
            break;
        case 'A':
            code("dddd");
            break;
        case 'D':
            code("MM/dd/yy");
            break;
        case 'F':
            code("yyyy-MM-dd");
            break;
        case 'x':
            // Composite conversions expand through the locale's own format string. The flush comes
            // first so that text already collected stays ahead of the nested picture, which does
            // its own quoting.
            flushLiteral();
            out += Picture(loc, Info(loc, D_FMT));
            break;
        case 'H':
            code("HH");
            break;
        case 'k':
            code("H");
            break;
        case 'I':
            code("hh");
            break;
        case 'l':
            code("h");
            break;
        case 'M':
            code("mm");
            break;
        case 'S':
            code("ss");
            break;
        case 'p':
        case 'P':
            code("tt");
            break;
        case 'T':
            code("HH:mm:ss");
            break;
        case 'R':
            code("HH:mm");
            break;
        case 'r':
            flushLiteral();
            out += Picture(loc, Info(loc, T_FMT_AMPM));
            break;
        case 'X':
            flushLiteral();
            out += Picture(loc, Info(loc, T_FMT));
            break;
        case 'n':
            literal += '\n';
            break;
        case 't':
            literal += '\t';
            break;
        case '%':
            literal += '%';
            break;
        default:
            break; // zones and week numbers have no picture
        }
    }
    // Text after the last field is still in the buffer here. As an example, "%d.%m.%Y" ends as
    // "dd.MM.yyyy", and "%H:%M:%S %Z" ends as "HH:mm:ss" once the space left by the dropped zone
    // is trimmed.
    flushLiteral();
    // Spaces left at the ends by dropped fields.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The C locale stands for the invariant locale, whose pictures keep four-digit years.
bool IsInvariant(locale_t loc) {
    // Comparing handles works because LocaleOf returns the same cached handle for the name "C"
    // every time. A default id that resolves to "C" therefore counts as invariant too.
    return loc == LocaleOf(MAKELCID(LOCALE_INVARIANT, 0));
}

// The invariant case needs a fixed picture because the C locale's date format is "%m/%d/%y", which
// Picture would turn into the two-digit "MM/dd/yy".
std::string ShortDate(locale_t loc) {
    return IsInvariant(loc) ? "MM/dd/yyyy" : Picture(loc, Info(loc, D_FMT));
}

// 0 month-day-year, 1 day-month-year, 2 year-month-day.
int DateOrder(const std::string& pic) {
    // Compares the positions where the fields first occur. "MM/dd/yyyy" gives M=0, d=3, y=6 and so
    // 0; "dd.MM.yyyy" gives 1; "yyyy-MM-dd" gives 2. A field that is absent has position npos and
    // so counts as last.
    size_t d = pic.find('d'), m = pic.find('M'), y = pic.find('y');
    if (y < m && y < d)
        return 2;
    return d < m ? 1 : 0;
}

// The C library has no long date without a time, so the picture is chosen from three fixed layouts
// by the field order of the short date. Only the order follows the locale here; the day and month
// names are filled in later by Expand.
std::string LongDate(locale_t loc) {
    if (IsInvariant(loc))
        return "dddd, dd MMMM yyyy";
    switch (DateOrder(ShortDate(loc))) {
    case 0:
        return "dddd, MMMM d, yyyy";
    case 1:
        return "dddd d MMMM yyyy";
    default:
        return "yyyy MMMM d";
    }
}

// Returns the text between the first run of a field letter and the next letter. For "dd.MM.yyyy"
// and 'd' the run ends at 2 and the next letter is at 3, which leaves ".". The result is empty
// when the field does not occur.
std::string Separator(const std::string& pic, char field) {
    size_t a = pic.find(field);
    if (a == std::string::npos)
        return "";
    size_t b = a;
    while (b < pic.size() && pic[b] == field)
        ++b;
    size_t e = b;
    while (e < pic.size() && !std::isalpha(static_cast<unsigned char>(pic[e])))
        ++e;
    std::string s = pic.substr(b, e - b);
    // Quote marks are part of the picture's syntax and not of the separator, so they are taken
    // out.
    s.erase(std::remove(s.begin(), s.end(), '\''), s.end());
    return s;
}

std::string TimePicture(locale_t loc) {
    return Picture(loc, Info(loc, T_FMT));
}

// Turns the C library's byte string of group sizes into Windows' text form, which GetNumberFormatA
// parses again. Sizes run from the right of the number: bytes 3 and 2 become "3;2;0", where the
// final 0 means that the last size repeats.
std::string GroupingText(locale_t loc) {
    const char* g = nl_langinfo_l(GROUPING, loc);
    std::vector<int> sizes;
    for (; g && *g && *g != CHAR_MAX; ++g)
        sizes.push_back(*g);
    // With no sizes the text is a bare "0", which GetNumberFormatA reads as no grouping at all.
    if (sizes.empty())
        return "0";
    // The last group repeats: "3;3" in the C library is Windows' "3;0".
    while (sizes.size() >= 2 && sizes.back() == sizes[sizes.size() - 2])
        sizes.pop_back();
    std::string out;
    for (int v : sizes)
        out += std::to_string(v) + ";";
    return out + "0";
}

// Guards the std::string constructor, which must not be given a null pointer.
std::string Field(const char* s) {
    return s ? s : "";
}

// The text of an information type; false for an unknown type.
bool InfoText(LCID lcid, locale_t loc, LCTYPE type, std::string& out, DWORD& number,
              bool& isNumber) {
    // Only types answered through num set this flag. GetLocaleInfoA uses it to refuse
    // LOCALE_RETURN_NUMBER for types that are text, including those whose text looks like a
    // number.
    isNumber = false;
    auto num = [&](DWORD v) {
        number = v;
        isNumber = true;
        out = std::to_string(v);
        return true;
    };
    LANGID id = LangIdOfLcid(lcid);
    std::string language, country;
    // The invariant id has no codes of its own, so the lookup uses 0x0409 for it and the ISO names
    // come out as those of US English.
    marvane::locale::CodesOfLangId(id == LOCALE_INVARIANT ? 0x0409 : id, language, country);
    if (type >= LOCALE_SDAYNAME1 && type <= LOCALE_SDAYNAME7) {
        int d = static_cast<int>(type - LOCALE_SDAYNAME1); // Monday first
        // Windows numbers the days from Monday, while DAY_1 is Sunday. Monday has d=0 and maps to
        // DAY_1 + 1; Sunday has d=6 and wraps round to DAY_1 + 0.
        out = Info(loc, static_cast<nl_item>(DAY_1 + (d + 1) % 7));
        return true;
    }
    if (type >= LOCALE_SABBREVDAYNAME1 && type <= LOCALE_SABBREVDAYNAME7) {
        int d = static_cast<int>(type - LOCALE_SABBREVDAYNAME1);
        out = Info(loc, static_cast<nl_item>(ABDAY_1 + (d + 1) % 7));
        return true;
    }
    if (type >= LOCALE_SMONTHNAME1 && type <= LOCALE_SMONTHNAME12) {
        // The ALTMON names are the forms used when a month stands alone. They differ from the MON
        // names in languages that inflect the month next to a day number. Expand makes the same
        // distinction.
        out = Info(loc, static_cast<nl_item>(ALTMON_1 + (type - LOCALE_SMONTHNAME1)));
        return true;
    }
    if (type >= LOCALE_SABBREVMONTHNAME1 && type <= LOCALE_SABBREVMONTHNAME12) {
        out = Info(loc, static_cast<nl_item>(_NL_ABALTMON_1 + (type - LOCALE_SABBREVMONTHNAME1)));
        return true;
    }
    switch (type) {
    case LOCALE_ILANGUAGE: {
        char buf[8];
        // Four hex digits with leading zeros and no prefix, so 0x0409 prints as "0409".
        std::snprintf(buf, sizeof buf, "%04x", id);
        out = buf;
        return true;
    }
    case LOCALE_SENGLANGUAGE:
        out = IsInvariant(loc) ? "Invariant Language"
                               : Field(nl_langinfo_l(_NL_IDENTIFICATION_LANGUAGE, loc));
        return true;
    case LOCALE_SENGCOUNTRY:
    case LOCALE_SCOUNTRY:
        out = IsInvariant(loc) ? "Invariant Country"
                               : Field(nl_langinfo_l(_NL_IDENTIFICATION_TERRITORY, loc));
        return true;
    case LOCALE_SLANGUAGE: // in English, the language of this interface's texts
        out = IsInvariant(loc) ? "Invariant Language (Invariant Country)"
                               : Field(nl_langinfo_l(_NL_IDENTIFICATION_LANGUAGE, loc)) + " (" +
                                     Field(nl_langinfo_l(_NL_IDENTIFICATION_TERRITORY, loc)) + ")";
        return true;
    case LOCALE_SISO639LANGNAME:
        out = language;
        return true;
    case LOCALE_SISO3166CTRYNAME:
        out = country;
        return true;
    case LOCALE_SNAME:
        out = country.empty() ? language : language + "-" + country;
        return true;
    case LOCALE_IDEFAULTLANGUAGE: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04x", id);
        out = buf;
        return true;
    }
    case LOCALE_IDEFAULTCODEPAGE:
    case LOCALE_IDEFAULTANSICODEPAGE:
        return num(65001);
    case LOCALE_SLIST:
        // A list separator must not clash with the decimal separator, so locales that write 1,5
        // separate lists with a semicolon.
        out = Info(loc, RADIXCHAR) == "," ? ";" : ",";
        return true;
    case LOCALE_IMEASURE:
        // The C library stores the measurement system as a raw byte, 1 for metric and 2 for US.
        // Windows uses 0 for metric and 1 for US.
        return num(*nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc) == 2 ? 1 : 0);
    case LOCALE_SDECIMAL:
        out = Info(loc, RADIXCHAR);
        return true;
    case LOCALE_STHOUSAND:
        out = Info(loc, THOUSEP);
        return true;
    case LOCALE_SGROUPING:
        out = GroupingText(loc);
        return true;
    case LOCALE_IDIGITS:
        // This value and the fixed answers for the leading zero and the negative order match the
        // defaults GetNumberFormatA uses without a caller's format. Change them together, or the
        // two functions will disagree.
        return num(2);
    case LOCALE_ILZERO:
        return num(1);
    case LOCALE_INEGNUMBER:
        return num(1);
    case LOCALE_SNATIVEDIGITS:
        out = "0123456789";
        return true;
    case LOCALE_SCURRENCY: {
        // The first character of CRNCYSTR tells where the symbol goes: '-' before the amount, '+'
        // after it, '.' in place of the radix character. It is not part of the symbol, so "-$"
        // becomes "$".
        out = Info(loc, CRNCYSTR);
        if (!out.empty() && (out[0] == '-' || out[0] == '+' || out[0] == '.'))
            out.erase(0, 1);
        return true;
    }
    case LOCALE_SINTLSYMBOL: {
        // The C library's international symbol is a three-letter code followed by a separator
        // character, so "USD " has to be trimmed to "USD".
        out = Info(loc, __INT_CURR_SYMBOL);
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        return true;
    }
    case LOCALE_SMONDECIMALSEP:
        out = Field(nl_langinfo_l(__MON_DECIMAL_POINT, loc));
        return true;
    case LOCALE_SMONTHOUSANDSEP:
        out = Field(nl_langinfo_l(__MON_THOUSANDS_SEP, loc));
        return true;
    case LOCALE_ICURRDIGITS: {
        int d = *nl_langinfo_l(__FRAC_DIGITS, loc);
        // CHAR_MAX is the C library's mark for "not specified", as in the C locale, and must not
        // be reported as a digit count.
        return num(d == CHAR_MAX ? 2 : static_cast<DWORD>(d));
    }
    case LOCALE_SSHORTDATE:
        out = ShortDate(loc);
        return true;
    case LOCALE_SLONGDATE:
        out = LongDate(loc);
        return true;
    case LOCALE_SYEARMONTH:
        out = DateOrder(ShortDate(loc)) == 2 ? "yyyy MMMM" : "MMMM yyyy";
        return true;
    case LOCALE_STIMEFORMAT:
        out = TimePicture(loc);
        return true;
    case LOCALE_SDATE: {
        std::string pic = ShortDate(loc);
        // The separator is read after whichever field comes first, so the letter depends on the
        // date order: 'M' for "MM/dd/yyyy", 'd' for "dd.MM.yyyy", 'y' for "yyyy-MM-dd".
        out = Separator(pic, DateOrder(pic) == 2 ? 'y' : DateOrder(pic) == 1 ? 'd' : 'M');
        return true;
    }
    case LOCALE_STIME:
        out = Separator(TimePicture(loc),
                        TimePicture(loc).find('H') != std::string::npos ? 'H' : 'h');
        return true;
    case LOCALE_IDATE:
    case LOCALE_ILDATE:
        return num(static_cast<DWORD>(DateOrder(ShortDate(loc))));
    case LOCALE_ITIME:
        return num(TimePicture(loc).find('H') != std::string::npos ? 1 : 0);
    case LOCALE_ICENTURY:
        return num(ShortDate(loc).find("yyyy") != std::string::npos ? 1 : 0);
    case LOCALE_ITLZERO: {
        std::string t = TimePicture(loc);
        return num(t.find("HH") != std::string::npos || t.find("hh") != std::string::npos);
    }
    case LOCALE_IDAYLZERO:
        return num(ShortDate(loc).find("dd") != std::string::npos ? 1 : 0);
    case LOCALE_IMONLZERO:
        return num(ShortDate(loc).find("MM") != std::string::npos ? 1 : 0);
    case LOCALE_S1159:
        out = Info(loc, AM_STR);
        return true;
    case LOCALE_S2359:
        out = Info(loc, PM_STR);
        return true;
    case LOCALE_IFIRSTDAYOFWEEK: {
        // The C library counts from the week's first day (1) of its calendar, which starts on a
        // Sunday or a Monday; Windows counts 0 for Monday.
        int first = *nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, loc); // 1 = Sunday of the base week
        int day = (first + 5) % 7;                               // 0 = Monday
        return num(static_cast<DWORD>(day));
    }
    case LOCALE_SPOSITIVESIGN:
        out = Field(nl_langinfo_l(__POSITIVE_SIGN, loc));
        return true;
    case LOCALE_SNEGATIVESIGN: {
        out = Field(nl_langinfo_l(__NEGATIVE_SIGN, loc));
        // An empty sign, as the C locale has, would make negative numbers look positive to a
        // caller that builds them from this text.
        if (out.empty())
            out = "-";
        return true;
    }
    default:
        return false;
    }
}

// Shared ending of the text functions, following the Windows convention. A size of zero asks for
// the length needed, and a buffer that is too small fails without being written to. Both the size
// and the return value include the terminating null, so "abc" needs 4.
int CopyResult(const std::string& text, LPSTR out, int cch) {
    int need = static_cast<int>(text.size()) + 1;
    if (cch == 0)
        return need;
    if (!out || cch < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text.c_str(), need);
    return need;
}

// Must pass before Expand runs on a date, since the month indexes tables and name constants there.
// The weekday in the structure is not checked, because Expand works it out from the date itself.
bool ValidDate(const SYSTEMTIME& t) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.wYear < 1 || t.wYear > 9999 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1)
        return false;
    bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
    // The comparison adds one day in February of a leap year. 2000 is a leap year through the 400
    // rule, while 1900 is not.
    int limit = days[t.wMonth - 1] + (t.wMonth == 2 && leap);
    return t.wDay <= limit;
}

int DayOfWeek(int y, int m, int d) { // 0 = Sunday
    // One offset per month. January and February count with the previous year, so that a leap day
    // falls at the end of the counted year. For 29 February 2024, y becomes 2023 and the sum is
    // 2023 + 505 - 20 + 5 + 3 + 29 = 2545, which leaves 4, a Thursday.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

// The width is a minimum: 7 at width 2 gives "07", and a longer number is not cut.
std::string Pad(int v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    return buf;
}

// Expands a picture; date true for date fields, false for time fields.
std::string Expand(locale_t loc, const std::string& pic, const SYSTEMTIME& t, bool date) {
    std::string out;
    // A picture such as "MMMM yyyy" has no day and takes the stand-alone month names, while "d
    // MMMM" takes the names used beside a day.
    bool dayNumber = pic.find('d') != std::string::npos; // genitive month names then
    for (size_t i = 0; i < pic.size();) {
        char c = pic[i];
        // A doubled apostrophe outside a quotation stands for one apostrophe. This test must come
        // before the one that opens a quotation.
        if (c == '\'' && i + 1 < pic.size() && pic[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
        }
        if (c == '\'') {
            // Copies quoted text unchanged, with a doubled apostrophe inside it giving one. If the
            // closing quote is missing, the text runs to the end of the picture and the outer loop
            // then stops.
            size_t j = i + 1;
            for (; j < pic.size(); ++j) {
                if (pic[j] == '\'') {
                    if (j + 1 < pic.size() && pic[j + 1] == '\'') {
                        out += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                out += pic[j];
            }
            i = j + 1;
            continue;
        }
        // The length of the run of equal letters selects the form of the field, so "d", "dd",
        // "ddd" and "dddd" are four different fields.
        size_t n = 1;
        while (i + n < pic.size() && pic[i + n] == c)
            ++n;
        bool used = true;
        if (date && c == 'd') {
            if (n == 1)
                out += std::to_string(t.wDay);
            else if (n == 2)
                out += Pad(t.wDay, 2);
            else {
                int dow = DayOfWeek(t.wYear, t.wMonth, t.wDay);
                // DayOfWeek counts from Sunday as 0, and so do the C library's day constants, so
                // the value is added directly.
                out += Info(loc, static_cast<nl_item>((n == 3 ? ABDAY_1 : DAY_1) + dow));
            }
        } else if (date && c == 'M') {
            if (n == 1)
                out += std::to_string(t.wMonth);
            else if (n == 2)
                out += Pad(t.wMonth, 2);
            else if (n == 3)
                out += Info(loc, static_cast<nl_item>((dayNumber ? ABMON_1 : _NL_ABALTMON_1) +
                                                      t.wMonth - 1));
            else
                out +=
                    Info(loc, static_cast<nl_item>((dayNumber ? MON_1 : ALTMON_1) + t.wMonth - 1));
        } else if (date && c == 'y') {
            // For the year 2005, "y" gives 5, "yy" gives 05, and three or more letters give 2005.
            if (n == 1)
                out += std::to_string(t.wYear % 100);
            else if (n == 2)
                out += Pad(t.wYear % 100, 2);
            else
                out += Pad(t.wYear, 4);
        } else if (date && c == 'g') {
            out += "A.D.";
        } else if (!date && (c == 'h' || c == 'H')) {
            int h = t.wHour;
            if (c == 'h') {
                // The twelve-hour clock has no zero: hour 0 and hour 12 both print as 12, and hour
                // 13 prints as 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += n == 1 ? std::to_string(h) : Pad(h, 2);
        } else if (!date && c == 'm') {
            out += n == 1 ? std::to_string(t.wMinute) : Pad(t.wMinute, 2);
        } else if (!date && c == 's') {
            out += n == 1 ? std::to_string(t.wSecond) : Pad(t.wSecond, 2);
        } else if (!date && c == 't') {
            std::string marker = Info(loc, t.wHour < 12 ? AM_STR : PM_STR);
            out += n == 1 ? marker.substr(0, marker.empty() ? 0 : 1) : marker;
        } else {
            used = false;
        }
        // Separators, unknown letters, and letters of the other kind are copied as they stand. A
        // 'd' in a time picture stays a 'd'.
        if (!used)
            out.append(n, c);
        i += n;
    }
    return out;
}

// Removes the fields of a time picture that flags drop, with the separators before them.
std::string TrimTime(std::string pic, DWORD flags) {
    auto dropField = [&](char field) {
        // Repeats until the field letter is gone, because a picture may hold the same field more
        // than once.
        for (;;) {
            size_t a = pic.find(field);
            if (a == std::string::npos)
                return;
            size_t b = a;
            while (b < pic.size() && pic[b] == field)
                ++b;
            // Widens the cut to the left over the separator. Dropping 's' from "HH:mm:ss" cuts
            // positions 5 to 8 and leaves "HH:mm"; from "hh:mm:ss tt" it leaves "hh:mm tt", as the
            // space after the field is kept.
            size_t start = a;
            while (start > 0 && !std::isalpha(static_cast<unsigned char>(pic[start - 1])))
                --start;
            // Dropping 't' from "tt hh:mm" has nothing to cut on the left, so the space after it
            // goes and "hh:mm" remains.
            if (start == 0) { // a leading field takes the separator after it
                while (b < pic.size() && !std::isalpha(static_cast<unsigned char>(pic[b])))
                    ++b;
            }
            pic.erase(start, b - start);
        }
    };
    if (flags & TIME_NOMINUTESORSECONDS) {
        dropField('s');
        dropField('m');
    } else if (flags & TIME_NOSECONDS) {
        dropField('s');
    }
    if (flags & TIME_NOTIMEMARKER)
        dropField('t');
    // With a 24-hour clock the AM/PM marker has no use, so it is dropped along with the change of
    // letter: "hh:mm:ss tt" becomes "HH:mm:ss".
    if (flags & TIME_FORCE24HOURFORMAT) {
        for (auto& c : pic)
            if (c == 'h')
                c = 'H';
        dropField('t');
    }
    return pic;
}

// A negative length means that the text ends at its null. The length is measured here, so the
// conversion does not include the terminator in the result. The first call asks for the size and
// the second fills the string; text that cannot be converted gives an empty string.
std::wstring Widen(const char* s, int n) {
    if (n < 0)
        n = static_cast<int>(std::strlen(s));
    int w = MultiByteToWideChar(CP_UTF8, 0, s, n, nullptr, 0);
    std::wstring out(w > 0 ? w : 0, L'\0');
    if (w > 0)
        MultiByteToWideChar(CP_UTF8, 0, s, n, out.data(), w);
    return out;
}

} // namespace

extern "C" {

MARVANE_API int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
    if (cchData < 0 || (cchData && !lpLCData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool returnNumber = LCType & LOCALE_RETURN_NUMBER;
    // The modifier bits must be removed before InfoText compares the type for equality.
    LCTYPE type = LCType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
    locale_t loc = LocaleOf(Locale, "LC_TIME");
    if (!loc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string text;
    DWORD number = 0;
    bool isNumber = false;
    // An unknown type and a request for a text type as a number both fail with the same error.
    if (!InfoText(Locale, loc, type, text, number, isNumber) || (returnNumber && !isNumber)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (returnNumber) {
        // In number mode the buffer receives the binary DWORD and not its digits, and the size
        // asked for or returned is 4.
        constexpr int need = sizeof(DWORD);
        if (cchData == 0)
            return need;
        if (cchData < need) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(lpLCData, &number, sizeof number);
        return need;
    }
    return CopyResult(text, lpLCData, cchData);
}

MARVANE_API int WINAPI GetDateFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate,
                                      LPCSTR lpFormat, LPSTR lpDateStr, int cchDate) {
    DWORD kinds = dwFlags & (DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH);
    // Clearing the lowest set bit leaves something only if more than one bit was set, so this
    // refuses two picture kinds at once. A kind is also refused next to a caller's picture, since
    // each would choose the layout.
    if ((kinds & (kinds - 1)) || (lpFormat && kinds)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (cchDate < 0 || (cchDate && !lpDateStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    locale_t loc = LocaleOf(Locale, "LC_TIME");
    if (!loc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SYSTEMTIME t;
    if (lpDate)
        t = *lpDate;
    else
        GetLocalTime(&t);
    if (!ValidDate(t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A caller's picture wins, then the long date, then year and month. The short date is used
    // when no kind is given.
    std::string pic = lpFormat                    ? std::string(lpFormat)
                      : (dwFlags & DATE_LONGDATE) ? LongDate(loc)
                      : (dwFlags & DATE_YEARMONTH)
                          ? (DateOrder(ShortDate(loc)) == 2 ? "yyyy MMMM" : "MMMM yyyy")
                          : ShortDate(loc);
    return CopyResult(Expand(loc, pic, t, true), lpDateStr, cchDate);
}

MARVANE_API int WINAPI GetTimeFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime,
                                      LPCSTR lpFormat, LPSTR lpTimeStr, int cchTime) {
    if (cchTime < 0 || (cchTime && !lpTimeStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    locale_t loc = LocaleOf(Locale, "LC_TIME");
    if (!loc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SYSTEMTIME t;
    if (lpTime)
        t = *lpTime;
    else
        GetLocalTime(&t);
    // Only the time members are checked, because Expand reads no date member for a time picture. A
    // caller may leave the date part unset.
    if (t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 || t.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The flags trim a caller's picture in the same way as the locale's own.
    std::string pic = TrimTime(lpFormat ? std::string(lpFormat) : TimePicture(loc), dwFlags);
    return CopyResult(Expand(loc, pic, t, false), lpTimeStr, cchTime);
}

MARVANE_API int WINAPI GetNumberFormatA(LCID Locale, DWORD dwFlags, LPCSTR lpValue,
                                        const NUMBERFMTA* lpFormat, LPSTR lpNumberStr,
                                        int cchNumber) {
    if (!lpValue || cchNumber < 0 || (cchNumber && !lpNumberStr) ||
        (lpFormat && (dwFlags & LOCALE_NOUSEROVERRIDE))) {
        SetLastError(lpFormat && (dwFlags & LOCALE_NOUSEROVERRIDE) ? ERROR_INVALID_FLAGS
                                                                   : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The value: [-]digits[.digits]
    const char* p = lpValue;
    bool negative = *p == '-';
    if (negative)
        ++p;
    // The grammar is strict: an optional minus, digits, and an optional point with digits. Any
    // character left over is an error, as are signs, spaces and separators. "5." and ".5" pass,
    // while "." fails because both parts are empty.
    std::string whole, frac;
    while (*p >= '0' && *p <= '9')
        whole += *p++;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9')
            frac += *p++;
    }
    if (*p || (whole.empty() && frac.empty())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The digit count, leading zero and negative order stay at these values when no format is
    // given. The separators and grouping are then replaced by those of the locale.
    UINT digits = 2, leadingZero = 1, negativeOrder = 1;
    std::string decimal = ".", thousand = ",", grouping = "3;0";
    if (lpFormat) {
        digits = lpFormat->NumDigits;
        leadingZero = lpFormat->LeadingZero;
        negativeOrder = lpFormat->NegativeOrder;
        decimal = lpFormat->lpDecimalSep ? lpFormat->lpDecimalSep : "";
        thousand = lpFormat->lpThousandSep ? lpFormat->lpThousandSep : "";
        // 3 is "3;0", 32 "3;2;0", 320 "3;2" (the last group does not repeat).
        std::string g = std::to_string(lpFormat->Grouping);
        grouping.clear();
        // A trailing zero in the caller's number means that the last group does not repeat, the
        // reverse of the text form, where "0" at the end means that it does. A value of just 0
        // becomes "0;0", which yields no sizes below and so no grouping.
        bool repeat = g.back() != '0' || g == "0";
        if (!repeat)
            g.pop_back();
        for (char c : g) {
            if (!grouping.empty())
                grouping += ';';
            grouping += c;
        }
        if (repeat)
            grouping += ";0";
        if (negativeOrder > 4 || digits > 9) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    } else {
        locale_t loc = LocaleOf(Locale, "LC_NUMERIC");
        if (!loc) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        decimal = Info(loc, RADIXCHAR);
        thousand = Info(loc, THOUSEP);
        grouping = GroupingText(loc);
    }
    // Round half away from zero to the digits asked for.
    if (frac.size() > digits) {
        bool up = frac[digits] >= '5';
        frac.resize(digits);
        if (up) {
            // The carry runs through both parts as one string of digits. For 999.995 and two
            // digits, "99999" turns to "00000", a 1 is put in front, and the split from the right
            // gives 1000 and 00. With .5 and no digits the string is empty, and the inserted 1 is
            // the result.
            std::string all = whole + frac;
            int i = static_cast<int>(all.size()) - 1;
            for (; i >= 0; --i) {
                if (all[i] == '9') {
                    all[i] = '0';
                } else {
                    ++all[i];
                    break;
                }
            }
            if (i < 0)
                all.insert(all.begin(), '1');
            whole = all.substr(0, all.size() - frac.size());
            frac = all.substr(all.size() - frac.size());
        }
    } else {
        frac.append(digits - frac.size(), '0');
    }
    // When every digit is zero, find_first_not_of gives npos, and the minimum turns that into the
    // full length, leaving the part empty.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    // Decided after rounding, so that -0.001 with two digits prints as 0.00 without a minus sign.
    bool zero = whole.empty() && frac.find_first_not_of('0') == std::string::npos;
    if (whole.empty() && leadingZero)
        whole = "0";
    // Groups from the right.
    std::vector<int> sizes;
    bool repeatLast = false;
    for (size_t i = 0; i < grouping.size();) {
        size_t j = grouping.find(';', i);
        int v = std::atoi(grouping.substr(i, j == std::string::npos ? j : j - i).c_str());
        // A zero ends the list and marks the last size as repeating. Without it, digits beyond the
        // listed groups stay together.
        if (v == 0) {
            repeatLast = true;
            break;
        }
        sizes.push_back(v);
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    std::string grouped;
    {
        std::string rest = whole;
        size_t gi = 0;
        std::vector<std::string> parts;
        while (!rest.empty()) {
            // With sizes 3 and 2, 12345678 becomes 1,23,45,678 if the last size repeats and
            // 123,45,678 if it does not.
            int size =
                gi < sizes.size() ? sizes[gi] : (repeatLast && !sizes.empty() ? sizes.back() : 0);
            // A size equal to the remaining length also ends the loop. Otherwise "123" would leave
            // an empty part in front and print a leading separator.
            if (size <= 0 || static_cast<size_t>(size) >= rest.size()) {
                parts.push_back(rest);
                break;
            }
            parts.push_back(rest.substr(rest.size() - size));
            rest.resize(rest.size() - size);
            ++gi;
        }
        // The parts were collected from the right, so they are joined in reverse, with a separator
        // after each but the final one.
        for (size_t i = parts.size(); i-- > 0;) {
            grouped += parts[i];
            if (i)
                grouped += thousand;
        }
    }
    // With no decimal digits the decimal separator is left out as well.
    std::string number = grouped + (digits ? decimal + frac : "");
    if (negative && !zero) {
        switch (negativeOrder) {
        case 0:
            number = "(" + number + ")";
            break;
        case 1:
            number = "-" + number;
            break;
        case 2:
            number = "- " + number;
            break;
        case 3:
            number += "-";
            break;
        default:
            number += " -";
            break;
        }
    }
    return CopyResult(number, lpNumberStr, cchNumber);
}

MARVANE_API int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1,
                                      int cchCount1, LPCSTR lpString2, int cchCount2) {
    if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    locale_t loc = LocaleOf(Locale, "LC_COLLATE");
    if (!loc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto prepare = [&](std::wstring s, bool dropPunctuation) {
        std::wstring out;
        for (wchar_t c : s) {
            // Stops at the first null, so a count that includes the terminator compares the same
            // as -1 does.
            if (c == 0)
                break;
            if ((dwCmpFlags & NORM_IGNORESYMBOLS) && (std::iswpunct(c) || std::iswspace(c)))
                continue;
            if (dropPunctuation && (c == L'-' || c == L'\''))
                continue;
            if (dwCmpFlags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE))
                c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), loc));
            out += c;
        }
        return out;
    };
    std::wstring a = Widen(lpString1, cchCount1), b = Widen(lpString2, cchCount2);
    auto isSymbol = [](wchar_t c) { return !std::iswalnum(static_cast<wint_t>(c)); };
    // Runs of letters collate in the locale; symbols sort before them by code point (string
    // sort), numbers by value with SORT_DIGITSASNUMBERS.
    auto compare = [&](const std::wstring& x, const std::wstring& y) {
        size_t i = 0, j = 0;
        while (i < x.size() && j < y.size()) {
            bool sx = isSymbol(x[i]), sy = isSymbol(y[j]);
            // A symbol against a letter or digit decides at once for the symbol. Two equal symbols
            // are stepped over, and two different ones are ordered by code point.
            if (sx || sy) {
                if (sx != sy)
                    return sx ? -1 : 1;
                if (x[i] != y[j])
                    return x[i] < y[j] ? -1 : 1;
                ++i;
                ++j;
                continue;
            }
            bool dx = std::iswdigit(x[i]), dy = std::iswdigit(y[j]);
            if ((dwCmpFlags & SORT_DIGITSASNUMBERS) && dx && dy) {
                size_t ie = i, je = j;
                while (ie < x.size() && std::iswdigit(x[ie]))
                    ++ie;
                while (je < y.size() && std::iswdigit(y[je]))
                    ++je;
                std::wstring nx = x.substr(i, ie - i), ny = y.substr(j, je - j);
                // Without leading zeros the longer number is the larger, and numbers of equal
                // length compare digit by digit. This avoids any overflow on long runs. In
                // "file10" and "file9" the digits have lengths 2 and 1, so "file10" comes later.
                nx.erase(0, std::min(nx.find_first_not_of(L'0'), nx.size()));
                ny.erase(0, std::min(ny.find_first_not_of(L'0'), ny.size()));
                if (nx.size() != ny.size())
                    return nx.size() < ny.size() ? -1 : 1;
                if (int c = nx.compare(ny))
                    return c;
                i = ie;
                j = je;
                continue;
            }
            auto runEnd = [&](const std::wstring& s, size_t k) {
                // With SORT_DIGITSASNUMBERS a run also ends where letters and digits meet, so that
                // the number branch above gets to see the digits. The run holds at least one
                // character, because both callers start it on a character that is not a symbol.
                bool digits = (dwCmpFlags & SORT_DIGITSASNUMBERS) && std::iswdigit(s[k]);
                while (
                    k < s.size() && !isSymbol(s[k]) &&
                    (!(dwCmpFlags & SORT_DIGITSASNUMBERS) || (std::iswdigit(s[k]) != 0) == digits))
                    ++k;
                return k;
            };
            size_t ie = runEnd(x, i), je = runEnd(y, j);
            std::wstring rx = x.substr(i, ie - i), ry = y.substr(j, je - j);
            if (rx != ry) {
                // A run that is a prefix of the other continues against what follows it.
                size_t n = std::min(rx.size(), ry.size());
                // For "ab-c" and "abc" the runs are "ab" and "abc". Both sides move on by two, and
                // '-' then meets 'c' and sorts first. Both positions advance by at least one here,
                // so the loop ends.
                if (rx.compare(0, n, ry, 0, n) == 0) {
                    if (rx.size() < ry.size()) {
                        i = ie;
                        j += n;
                    } else {
                        i += n;
                        j = je;
                    }
                    continue;
                }
                int c = wcscoll_l(rx.c_str(), ry.c_str(), loc);
                if (c)
                    return c;
                // The locale may rank two different runs as equal. Code point order then decides,
                // so that different runs do not compare as equal.
                return rx < ry ? -1 : 1;
            }
            i = ie;
            j = je;
        }
        // Whichever string still has characters left comes later.
        return i < x.size() ? 1 : j < y.size() ? -1 : 0;
    };
    std::wstring pa = prepare(a, false), pb = prepare(b, false);
    int r = 0;
    if (!(dwCmpFlags & SORT_STRINGSORT)) {
        // Word sort: hyphens and apostrophes count only to break a tie, the word with more of
        // them coming last.
        std::wstring wa = prepare(a, true), wb = prepare(b, true);
        // "co-op" and "coop" are equal without the hyphen, and the longer one then comes later.
        // With SORT_STRINGSORT this step is skipped, and the hyphen sorts "co-op" first.
        r = compare(wa, wb);
        if (r == 0 && pa.size() != pb.size())
            r = pa.size() < pb.size() ? -1 : 1;
    }
    if (r == 0)
        r = compare(pa, pb);
    // The three results are all nonzero, which leaves 0 free to mean failure.
    return r < 0 ? CSTR_LESS_THAN : r > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

// Follows LC_MESSAGES, the category for interface texts, where the date and time functions follow
// LC_TIME. With no variable set the answer is 0x0409, US English.
MARVANE_API LANGID WINAPI GetUserDefaultUILanguage(void) {
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* s = std::getenv(v); s && *s)
            return marvane::locale::LangIdOfLocaleName(s);
    return 0x0409;
}

// There is no separate system setting here: the environment of the process decides both.
MARVANE_API LANGID WINAPI GetSystemDefaultUILanguage(void) {
    return GetUserDefaultUILanguage();
}

// No locale is kept per thread; each thread gets the user's default.
MARVANE_API LCID WINAPI GetThreadLocale(void) {
    return GetUserDefaultLCID();
}

} // extern "C"
