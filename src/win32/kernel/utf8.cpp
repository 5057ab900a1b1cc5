#include "win32/kernel/utf8.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>

namespace marvane::utf8 {

size_t SequenceLength(const unsigned char* s, size_t n) {
    if (n == 0)
        return 0;
    unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    size_t len;
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    char32_t cp = c & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

char32_t Decode(const char* s, size_t n, size_t* consumed) {
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    size_t len = SequenceLength(u, n);
    if (len == 0) {
        *consumed = n == 0 ? 0 : 1;
        return kReplacement;
    }
    *consumed = len;
    if (len == 1)
        return u[0];
    char32_t cp = u[0] & (0x7F >> len);
    for (size_t i = 1; i < len; ++i)
        cp = (cp << 6) | (u[i] & 0x3F);
    return cp;
}

size_t EncodedLength(char32_t cp) {
    if (cp < 0x80)
        return 1;
    if (cp < 0x800)
        return 2;
    if (cp < 0x10000)
        return 3;
    return 4;
}

void Encode(char32_t cp, std::string& out) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUtf16(const unsigned char* units, size_t n, std::string& out) {
    auto at = [units](size_t i) { return char32_t(units[2 * i] | units[2 * i + 1] << 8); };
    for (size_t i = 0; i < n; ++i) {
        char32_t c = at(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && at(i + 1) >= 0xDC00 && at(i + 1) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (at(i + 1) - 0xDC00);
            ++i;
        }
        Encode(c, out); // a lone surrogate encodes as U+FFFD
    }
}

namespace {
locale_t Utf8Locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (!l)
            l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}
} // namespace

char32_t ToUpper(char32_t cp) {
    if (cp < 0x80)
        return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    locale_t loc = Utf8Locale();
    return loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc))
               : static_cast<char32_t>(towupper(static_cast<wint_t>(cp)));
}

char32_t ToLower(char32_t cp) {
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    locale_t loc = Utf8Locale();
    return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc))
               : static_cast<char32_t>(towlower(static_cast<wint_t>(cp)));
}

void MapInPlace(char* s, size_t n, bool upper) {
    size_t i = 0;
    std::string enc;
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (upper && c >= 'a' && c <= 'z')
                s[i] = static_cast<char>(c - 32);
            else if (!upper && c >= 'A' && c <= 'Z')
                s[i] = static_cast<char>(c + 32);
            ++i;
            continue;
        }
        size_t len = SequenceLength(reinterpret_cast<unsigned char*>(s + i), n - i);
        if (len == 0) {
            ++i;
            continue;
        }
        size_t used;
        char32_t cp = Decode(s + i, len, &used);
        char32_t mapped = upper ? ToUpper(cp) : ToLower(cp);
        if (mapped != cp && EncodedLength(mapped) == len) {
            enc.clear();
            Encode(mapped, enc);
            std::memcpy(s + i, enc.data(), len);
        }
        i += len;
    }
}

int CompareNoCase(const char* a, const char* b) {
    size_t na = std::strlen(a), nb = std::strlen(b);
    size_t i = 0, j = 0;
    while (i < na && j < nb) {
        size_t ua, ub;
        char32_t ca = ToLower(Decode(a + i, na - i, &ua));
        char32_t cb = ToLower(Decode(b + j, nb - j, &ub));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        i += ua;
        j += ub;
    }
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

} // namespace marvane::utf8
