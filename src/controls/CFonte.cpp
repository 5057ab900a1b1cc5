// Font descriptions: key=value items separated by commas, applied over the default record.
#include "CFonte.h"

#include "framework/CWinApp.h"
#include "win32/resources.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Fields not named here stay zero, including the character set, so a description only has to state
// what differs from a 12-high ARIAL of weight 500.
LOGFONTA InitialDefault() {
    LOGFONTA lf{};
    lf.lfHeight = 12;
    lf.lfWeight = 500;
    std::strcpy(lf.lfFaceName, "ARIAL");
    return lf;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// White space is ASCII, which never occurs inside a UTF-8 sequence: trimming bytes is safe.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b]))
        b++;
    while (e > b && IsSpace(s[e - 1]))
        e--;
    return s.substr(b, e - b);
}

// Copies a face name into the 32-byte field, cut to whole UTF-8 characters.
void CopyFace(char (&dst)[LF_FACESIZE], const char* src) {
    size_t n = std::strlen(src);
    if (n > LF_FACESIZE - 1) {
        n = LF_FACESIZE - 1;
        // src[n] is the first byte left out. While it is a continuation byte the cut lies inside a
        // character, so n steps back. With 30 ASCII bytes and then a two-byte character, n goes
        // from 31 to 30 and the character is dropped whole.
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
            n--;
    }
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Decimal integer as atoi reads it, clamped to the range of int.
int ToInt(const std::string& s) {
    // Text without leading digits gives 0. The comparisons below matter where long is wider than
    // int; elsewhere strtol has already saturated.
    long v = std::strtol(s.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

} // namespace

LOGFONTA CFonte::m_sLogFontDefaut = InitialDefault();

CFonte::CFonte() = default;
CFonte::~CFonte() = default;

// Edits lf in place: keys absent from the description keep the values the caller put there. Each
// path returns true, even when nothing was applied.
bool CFonte::Parse(const char* szDescription, LOGFONTA& lf) {
    if (!szDescription)
        return true;
    std::string text;
    // A pointer whose high part is zero is not text but a string resource number, as made by
    // MAKEINTRESOURCE.
    if (IS_INTRESOURCE(szDescription)) {
        const char* stored = nullptr;
        UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(szDescription));
        int n = ::LoadStringA(AfxGetResourceHandle(), id, reinterpret_cast<LPSTR>(&stored), 0);
        if (n <= 0 || !stored)
            return true;
        text.assign(stored, static_cast<size_t>(n));
    } else {
        text = szDescription;
    }
    bool last = false;
    while (!last) {
        // The key is all the text before the next '=', so an item without one joins the key that
        // follows: "X,H=20" yields the unknown key "X,H" and is ignored. " H = 20 , FN=Arial"
        // yields H with 20, then FN with Arial, whose missing comma ends the loop.
        size_t eq = text.find('=');
        if (eq == std::string::npos)
            break;
        std::string key = text.substr(0, eq);
        text.erase(0, eq + 1);
        std::string value;
        size_t comma = text.find(',');
        if (comma != std::string::npos) {
            value = text.substr(0, comma);
            text.erase(0, comma + 1);
        } else {
            value = text;
            last = true;
        }
        key = Trim(key);
        value = Trim(value);
        // Keys are case-sensitive, unknown ones are skipped, and a repeated key overwrites the
        // earlier value.
        if (key == "H")
            lf.lfHeight = ToInt(value);
        else if (key == "FW")
            lf.lfWeight = ToInt(value);
        else if (key == "CS")
            lf.lfCharSet = static_cast<BYTE>(ToInt(value) & 0xFF);
        else if (key == "FN")
            CopyFace(lf.lfFaceName, value.c_str());
    }
    return true;
}

bool CFonte::Realise(const LOGFONTA& lf) {
    HFONT h = ::CreateFontIndirectA(&lf);
    if (!h)
        return false;
    // Once attached, the handle belongs to this object. If Attach refuses it, it must be deleted
    // here or it would leak.
    if (!Attach(h)) {
        ::DeleteObject(h);
        return false;
    }
    return true;
}

bool CFonte::Cree(int nHeight, int nWeight, const char* szFaceName) {
    // An existing font is kept and the arguments are ignored, still reporting success.
    if (m_hObject)
        return true;
    LOGFONTA lf = m_sLogFontDefaut;
    lf.lfHeight = nHeight;
    lf.lfWeight = nWeight;
    if (szFaceName)
        CopyFace(lf.lfFaceName, szFaceName);
    return Realise(lf);
}

bool CFonte::Cree(const char* szDescription) {
    if (m_hObject)
        return true;
    // Working on a copy keeps this font's description out of the shared default.
    LOGFONTA lf = m_sLogFontDefaut;
    if (szDescription)
        Parse(szDescription, lf);
    return Realise(lf);
}

// Changes the record that later Cree calls start from; fonts already created keep their look.
// Successive calls accumulate, since each edits the current default.
void CFonte::Affecte_Defaut(const char* szDescription) {
    Parse(szDescription, m_sLogFontDefaut);
}
