#include "CFileFIFO_Date.h"

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace {

constexpr size_t kMaxDateText = 255;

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
    std::ostringstream out;
    out.imbue(std::locale::classic()); // English day and month names
    out << std::put_time(&tm, format);
    std::string text = out.str();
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
