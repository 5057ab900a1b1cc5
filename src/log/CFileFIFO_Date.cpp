#include "CFileFIFO_Date.h"

#include <cstring>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace {

constexpr size_t kMaxDateText = 255;

std::string Put(const std::tm& tm, const char* format) {
    std::ostringstream out;
    out.imbue(std::locale::classic()); // English day and month names
    out << std::put_time(&tm, format);
    return out.str();
}

// Resolves the # flag of the date formats: %#d, %#H, %#I, %#j, %#m, %#M, %#S, %#U, %#w, %#W,
// %#y and %#Y give their number without leading zeros, %#c and %#x the long date (and time);
// on any other conversion the flag is ignored.
std::string WithoutFlags(const std::tm& tm, const char* format) {
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        if (p[1] != '#') {
            out.append(p, 2); // "%%" stays whole, so "%%#d" is the literal text %#d
            ++p;
            continue;
        }
        const char c = p[2];
        if (!c) {
            out += "%#";
            break;
        }
        p += 2;
        if (c == 'c') {
            out += "%A, %B %d, %Y, %H:%M:%S";
        } else if (c == 'x') {
            out += "%A, %B %d, %Y";
        } else if (std::strchr("dHIjmMSUwWyY", c)) {
            const char conversion[] = {'%', c, 0};
            const std::string number = Put(tm, conversion);
            const size_t zeros = number.find_first_not_of('0');
            out += zeros == std::string::npos ? std::string("0") : number.substr(zeros);
        } else {
            out += '%';
            out += c;
        }
    }
    return out;
}

std::string DateText(const COleDateTime& date, const char* format) {
    if (date.GetStatus() == COleDateTime::null)
        return std::string();
    SYSTEMTIME t;
    if (date.GetStatus() != COleDateTime::valid || !date.GetAsSystemTime(t))
        return "Invalid DateTime";
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    tm.tm_wday = t.wDayOfWeek;
    tm.tm_yday = date.GetDayOfYear() - 1;
    tm.tm_isdst = -1;
    // The zone in force at that local date (%z, %Z): taken from a normalised copy, so that the
    // date's own fields stay as given even inside a clock change.
    std::tm zone = tm;
    if (std::mktime(&zone) != static_cast<std::time_t>(-1)) {
        tm.tm_isdst = zone.tm_isdst;
        tm.tm_gmtoff = zone.tm_gmtoff;
        tm.tm_zone = zone.tm_zone;
    }
    std::string text =
        Put(tm, std::strchr(format, '#') ? WithoutFlags(tm, format).c_str() : format);
    if (text.size() > kMaxDateText) {
        size_t n = kMaxDateText;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n; // never split a character
        text.resize(n);
    }
    return text;
}

} // namespace

CFileFIFO_Date::CFileFIFO_Date(const char* pszFichier, int nNbLignesMax, const char* pszFormatDate,
                               const char* pszSeparateurDate, char* pszSeparateur)
    : CFileFIFO(pszFichier, nNbLignesMax, pszSeparateur),
      m_sFormatDate(pszFormatDate ? pszFormatDate : ""),
      m_sSeparateurDate(pszSeparateurDate ? pszSeparateurDate : "") {}

CFileFIFO_Date::~CFileFIFO_Date() = default;

bool CFileFIFO_Date::Ajoute(const char* pszTexte, COleDateTime* pDate) {
    const COleDateTime date = pDate ? *pDate : COleDateTime::GetCurrentTime();
    std::string line = DateText(date, m_sFormatDate);
    line += static_cast<const char*>(m_sSeparateurDate);
    line += pszTexte ? pszTexte : "";
    return CFileFIFO::Ajoute(line.c_str());
}
