/*
 * Reads and writes typed values in an INI file through the Windows profile functions. The object
 * remembers a current file and section: in nearly all calls a non-null argument replaces the
 * remembered one for later calls too, and null reuses it. Writes turn the value into text and end
 * in Write. Numeric reads go through the int or double form of Donne, which also reports the value
 * used to ConfigTraceIni.
 */
#include "CIni.h"

#include "framework/CWinApp.h"
#include "win32/profile.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kValueSize = 260;

// strtol with base 10 (leading blanks, optional sign, digits), clamped to 32 bits; 0 when there
// are no digits.
int ParseInt(const char* s) {
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        // Clamping at each digit keeps v from overflowing however long the text is. The bound is
        // 2^31, not INT32_MAX, so that -2147483648 can still be reached; the positive side is cut
        // at the return.
        if (v > 2147483648LL)
            v = 2147483648LL;
    }
    if (negative)
        v = -v;
    return v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

// strtod rules, independent of the C library's numeric locale: leading blanks, optional sign,
// digits with an optional dot, optional exponent; 0.0 when no number starts the text.
double ParseDouble(const char* s) {
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    // from_chars takes a minus sign itself, so without this test "--5" would be read as 5 instead
    // of 0.
    if (*s == '+' || *s == '-')
        return 0.0;
    double v = 0.0;
    auto r = std::from_chars(s, s + std::strlen(s), v, std::chars_format::general);
    // from_chars leaves v unchanged when the number is out of range, so the exponent's sign
    // decides: 1e999 gives infinity, 1e-999 gives 0.
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the range of double: strtod gives infinity or 0.
        const char* e = s;
        while (*e == '.' || (*e >= '0' && *e <= '9'))
            ++e;
        v = (*e == 'e' || *e == 'E') && e[1] == '-' ? 0.0 : HUGE_VAL;
    } else if (r.ec != std::errc()) {
        v = 0.0;
    }
    return negative ? -v : v;
}

// %f: fixed point, six decimals, a dot whatever the C library's locale.
void FormatDouble(double v, char* out, size_t size) {
    // One byte is held back for the terminator. The largest double has 309 digits before the dot;
    // with sign, dot and six decimals that is 317 characters, which fits the 400-byte buffers of
    // the callers. A failed conversion gives an empty text.
    auto r = std::to_chars(out, out + size - 1, v, std::chars_format::fixed, 6);
    *(r.ec == std::errc() ? r.ptr : out) = 0;
}

} // namespace

CIni::CIni() {
    Constructeur(nullptr, nullptr);
}

CIni::CIni(const char* file) {
    Constructeur(file, nullptr);
}

CIni::CIni(const char* file, const char* section) {
    Constructeur(file, section);
}

CIni::~CIni() = default;

// A null file falls back on the application's profile name, or on an empty name when there is no
// application object or it has none. A null section becomes empty.
void CIni::Constructeur(const char* file, const char* section) {
    m_Section = section ? section : "";
    if (file) {
        m_FicIni = file;
    } else {
        CWinApp* app = AfxGetApp();
        m_FicIni = app && app->m_pszProfileName ? app->m_pszProfileName : "";
    }
}

// Sets the current section if one is given and returns the one now in force. An empty string
// counts as given and replaces the old one; Donne_FicIni works the same way for the file.
const char* CIni::Donne_Section(const char* section) {
    if (section)
        m_Section = section;
    return m_Section;
}

const char* CIni::Donne_FicIni(const char* file) {
    if (file)
        m_FicIni = file;
    return m_FicIni;
}

// Every write and deletion ends here. To the profile service a null text means deleting the key,
// which is what Delete relies on, and a null key means deleting the whole section.
bool CIni::Write(const char* text, const char* key, const char* section, const char* file) {
    const char* f = Donne_FicIni(file);
    const char* s = Donne_Section(section);
    bool ok = WritePrivateProfileStringA(s, key, text, f) != FALSE;
    // Taken before the next call, which can overwrite the thread's last error.
    const DWORD error = GetLastError();
    // With section, key and text all null, the profile service flushes its cached copy of the
    // file.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, f);
    if (!ok)
        SetLastError(error); // the flush succeeds; the failure's code is the one to keep
    return ok;
}

bool CIni::Affecte(const char* value, const char* key, const char* section, const char* file) {
    // A null text would delete the key; the value written is the empty text then.
    return Write(value ? value : "", key, section, file);
}

bool CIni::Affecte(int value, const char* key, const char* section, const char* file) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return Write(text, key, section, file);
}

bool CIni::Affecte(unsigned char value, const char* key, const char* section, const char* file) {
    return Affecte(static_cast<int>(value), key, section, file);
}

bool CIni::Affecte(bool value, const char* key, const char* section, const char* file) {
    return Write(value ? "1" : "0", key, section, file);
}

bool CIni::Affecte(double value, const char* key, const char* section, const char* file) {
    char text[400];
    FormatDouble(value, text, sizeof text);
    return Write(text, key, section, file);
}

// Writes the three low bytes in decimal, lowest first, in the order DonneCouleur reads them:
// 0x00336699 becomes "153,102,51". Higher bits are dropped.
bool CIni::AffecteCouleur(unsigned long colour, const char* key, const char* section,
                          const char* file) {
    char text[16];
    std::snprintf(text, sizeof text, "%d,%d,%d", static_cast<int>(colour & 0xFF),
                  static_cast<int>((colour >> 8) & 0xFF), static_cast<int>((colour >> 16) & 0xFF));
    return Affecte(text, key, section, file);
}

bool CIni::Delete(const char* key, const char* section, const char* file) {
    return Write(nullptr, key, section, file);
}

// The integer read that the bool, unsigned char, short, unsigned short and unsigned int forms
// build on. An empty text stands for a missing key, so a key with an empty value also gives def
// and false. Text without digits counts as found and gives 0.
bool CIni::Donne(int* value, const char* key, int def, const char* section, const char* file) {
    const char* f = Donne_FicIni(file);
    const char* s = Donne_Section(section);
    char text[kValueSize];
    GetPrivateProfileStringA(s, key, "", text, kValueSize, f);
    bool found = text[0] != 0;
    int v = found ? ParseInt(text) : def;
    // A null value is allowed: the key is still read and traced, and the result still tells
    // whether it was found.
    if (value)
        *value = v;
    char used[16], dflt[16];
    std::snprintf(used, sizeof used, "%d", v);
    std::snprintf(dflt, sizeof dflt, "%d", def);
    ConfigTraceIni(used, key, dflt, s, f);
    return found;
}

bool CIni::Donne(double* value, const char* key, double def, const char* section,
                 const char* file) {
    const char* f = Donne_FicIni(file);
    const char* s = Donne_Section(section);
    char text[kValueSize];
    GetPrivateProfileStringA(s, key, "", text, kValueSize, f);
    bool found = text[0] != 0;
    // Accepts a decimal comma by turning the first one into a dot: "3,14" is read as 3.14.
    if (char* comma = std::strchr(text, ','))
        *comma = '.';
    double v = found ? ParseDouble(text) : def;
    if (value)
        *value = v;
    char used[400], dflt[400];
    FormatDouble(v, used, sizeof used);
    FormatDouble(def, dflt, sizeof dflt);
    ConfigTraceIni(used, key, dflt, s, f);
    return found;
}

bool CIni::Donne(bool* value, const char* key, bool def, const char* section, const char* file) {
    int v = 0;
    // Any non-zero number is true. A word such as "true" has no digits, so it reads as 0 and gives
    // false with found set.
    bool found = Donne(&v, key, def ? 1 : 0, section, file);
    if (value)
        *value = v != 0;
    return found;
}

bool CIni::Donne(unsigned char* value, const char* key, unsigned char def, const char* section,
                 const char* file) {
    int v = 0;
    bool found = Donne(&v, key, static_cast<int>(def), section, file);
    // Only the low byte is kept, so 300 gives 44.
    if (value)
        *value = static_cast<unsigned char>(v & 0xFF);
    return found;
}

bool CIni::Donne(short* value, const char* key, short def, const char* section, const char* file) {
    int v = 0;
    bool found = Donne(&v, key, static_cast<int>(def), section, file);
    // The low 16 bits are taken as a signed number, so 40000 gives -25536.
    if (value)
        *value = static_cast<short>(static_cast<uint16_t>(v & 0xFFFF));
    return found;
}

bool CIni::Donne(unsigned short* value, const char* key, unsigned short def, const char* section,
                 const char* file) {
    int v = 0;
    bool found = Donne(&v, key, static_cast<int>(def), section, file);
    if (value)
        *value = static_cast<unsigned short>(v & 0xFFFF);
    return found;
}

bool CIni::Donne(unsigned int* value, const char* key, unsigned int def, const char* section,
                 const char* file) {
    int v = 0;
    // A default above INT32_MAX survives the trip through int and back. Stored text is parsed as
    // signed: "-1" gives 4294967295, and numbers above 2147483647 give 2147483647.
    bool found = Donne(&v, key, static_cast<int>(def), section, file);
    if (value)
        *value = static_cast<unsigned int>(v);
    return found;
}

bool CIni::Donne(float* value, const char* key, float def, const char* section, const char* file) {
    double v = 0;
    bool found = Donne(&v, key, static_cast<double>(def), section, file);
    if (value)
        *value = static_cast<float>(v);
    return found;
}

namespace {
// Truncation toward zero to a 64-bit integer, saturating (NaN gives 0).
int64_t Truncate(double v) {
    if (std::isnan(v))
        return 0;
    // As a double this literal is 2^63, the first value too large for int64_t. It has to be caught
    // before the cast, whose result would be undefined.
    if (v >= 9223372036854775807.0)
        return INT64_MAX;
    if (v <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}
} // namespace

// Reads through the double form, so decimals and exponents are accepted: "12.9" gives 12 and "1e3"
// gives 1000.
bool CIni::Donne(long* value, const char* key, long def, const char* section, const char* file) {
    double v = 0;
    bool found = Donne(&v, key, static_cast<double>(def), section, file);
    if (value) {
        // A 32-bit value, as on Windows: values beyond it are clamped.
        int64_t t = Truncate(v);
        *value = t > INT32_MAX ? INT32_MAX : (t < INT32_MIN ? INT32_MIN : static_cast<long>(t));
    }
    return found;
}

bool CIni::Donne(unsigned long* value, const char* key, long def, const char* section,
                 const char* file) {
    double v = 0;
    bool found = Donne(&v, key, static_cast<double>(def), section, file);
    // Keeps the value modulo 2^32: -1 gives 4294967295 and 4294967296 gives 0.
    if (value)
        *value = static_cast<uint32_t>(static_cast<uint64_t>(Truncate(v)));
    return found;
}

// Unlike the other reads, this one uses section and file exactly as passed; it neither falls back
// on the remembered ones nor changes them. The result says whether the text is non-empty, so a
// non-empty default also gives true.
bool CIni::Donne(const char* buffer, const char* key, const char* def, const char* section,
                 const char* file) {
    char text[kValueSize];
    const char* d = def ? def : "";
    GetPrivateProfileStringA(section, key, d, text, kValueSize, file);
    bool found = text[0] != 0;
    ConfigTraceIni(text, key, d, section, file);
    // The buffer is written to despite its const type. It must hold kValueSize (260) bytes,
    // because everything after the text is filled with zeros.
    if (buffer) {
        size_t n = std::strlen(text);
        char* out = const_cast<char*>(buffer);
        std::memcpy(out, text, n);
        std::memset(out + n, 0, kValueSize - n);
    }
    return found;
}

bool CIni::Affecte(COleDateTime& value, const char* key, const char* section, const char* file) {
    CString text = value.Format();
    return Affecte(static_cast<const char*>(text), key, section, file);
}

bool CIni::Donne(COleDateTime& value, const char* key, const char* def, const char* section,
                 const char* file) {
    const char* f = Donne_FicIni(file);
    const char* s = Donne_Section(section);
    char text[kValueSize];
    GetPrivateProfileStringA(s, key, "", text, kValueSize, f);
    // True means that the key had some text, not that it parsed as a date. The overload with a
    // COleDateTime default also requires a valid date.
    if (text[0]) {
        value.ParseDateTime(text);
        return true;
    }
    value.ParseDateTime(def ? def : "");
    return false;
}

bool CIni::Donne(COleDateTime& value, const char* key, COleDateTime def, const char* section,
                 const char* file) {
    const char* f = Donne_FicIni(file);
    const char* s = Donne_Section(section);
    char text[kValueSize];
    GetPrivateProfileStringA(s, key, "", text, kValueSize, f);
    // Text that does not parse is treated like a missing key: value gets def and the result is
    // false.
    if (text[0] && value.ParseDateTime(text) && value.GetStatus() != COleDateTime::invalid)
        return true;
    value = def;
    return false;
}

// A missing or empty key stores def, while a text with fewer than three parts leaves *colour as it
// was. Both return false.
bool CIni::DonneCouleur(unsigned long* colour, const char* key, unsigned long def,
                        const char* section, const char* file) {
    const char* f = Donne_FicIni(file);
    const char* s = Donne_Section(section);
    char text[kValueSize];
    GetPrivateProfileStringA(s, key, "", text, kValueSize, f);
    if (!text[0]) {
        if (colour)
            *colour = def;
        return false;
    }
    int parts[3];
    int count = 0;
    const char* p = text;
    while (count < 3) {
        // Runs of separators are skipped, so empty parts do not count: "255,,0;128" gives 255, 0
        // and 128. Anything after the third part is ignored.
        while (*p == ',' || *p == ';')
            ++p;
        if (!*p)
            break;
        parts[count++] = ParseInt(p);
        while (*p && *p != ',' && *p != ';')
            ++p;
    }
    if (count < 3)
        return false;
    if (colour)
        *colour = static_cast<unsigned long>(parts[0] & 0xFF) |
                  (static_cast<unsigned long>(parts[1] & 0xFF) << 8) |
                  (static_cast<unsigned long>(parts[2] & 0xFF) << 16);
    return true;
}
