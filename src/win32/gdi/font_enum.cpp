// Font enumeration over the faces fontconfig lists, outline metrics of a realised face, and the
// character-set table.
#include "gdi_internal.h"
#include "gdi_text.h"
#include "win32/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include <map>
#include <string>
#include <strings.h>
#include <vector>

namespace marvane::gdi {
namespace {

struct CharsetEntry {
    BYTE charset;
    UINT codePage;
    int bit; // code-page bit of FONTSIGNATURE::fsCsb[0]
    const char* script;
};

// The documented correspondence of character sets, ANSI code pages and code-page bits.
constexpr CharsetEntry kCharsets[] = {
    {ANSI_CHARSET, 1252, 0, "Western"},          {EASTEUROPE_CHARSET, 1250, 1, "Central European"},
    {RUSSIAN_CHARSET, 1251, 2, "Cyrillic"},      {GREEK_CHARSET, 1253, 3, "Greek"},
    {TURKISH_CHARSET, 1254, 4, "Turkish"},       {HEBREW_CHARSET, 1255, 5, "Hebrew"},
    {ARABIC_CHARSET, 1256, 6, "Arabic"},         {BALTIC_CHARSET, 1257, 7, "Baltic"},
    {VIETNAMESE_CHARSET, 1258, 8, "Vietnamese"}, {THAI_CHARSET, 874, 16, "Thai"},
    {SHIFTJIS_CHARSET, 932, 17, "Japanese"},     {GB2312_CHARSET, 936, 18, "CHINESE_GB2312"},
    {HANGUL_CHARSET, 949, 19, "Hangul"},         {CHINESEBIG5_CHARSET, 950, 20, "CHINESE_BIG5"},
    {JOHAB_CHARSET, 1361, 21, "Johab"},          {SYMBOL_CHARSET, 42, 31, "Symbol"},
};

const CharsetEntry* ByCharset(UINT cs) {
    for (const auto& e : kCharsets)
        if (e.charset == cs)
            return &e;
    return nullptr;
}

// A character that each code page's script has, for faces without code-page bits.
char32_t Probe(int bit) {
    switch (bit) {
    case 0:
        return U'\u00E9';
    case 1:
        return U'\u0150';
    case 2:
        return U'\u0416';
    case 3:
        return U'\u03A9';
    case 4:
        return U'\u011E';
    case 5:
        return U'\u05D0';
    case 6:
        return U'\u0627';
    case 7:
        return U'\u0116';
    case 8:
        return U'\u1EA0';
    case 16:
        return U'\u0E01';
    case 17:
        return U'\u3042';
    case 18:
    case 20:
        return U'\u4E2D';
    case 19:
    case 21:
        return U'\uAC00';
    }
    return 0;
}

struct Style {
    std::string style, full;
    int weight = FW_NORMAL;
    bool italic = false;
    DWORD fontType = 0; // TRUETYPE_FONTTYPE or 0 (other scalable outlines)
    DWORD ntmFlags = 0;
    FONTSIGNATURE sig{};
    std::vector<BYTE> charsets;
    TEXTMETRICA tm{};
    BYTE pitchAndFamily = 0;
    UINT sizeEM = 0, cellHeight = 0, avgWidth = 0;
};

struct Family {
    std::string name;
    std::vector<Style> styles;
};

std::string Last(FcPattern* p, const char* object) {
    FcChar8* v = nullptr;
    std::string out;
    for (int i = 0; FcPatternGetString(p, object, i, &v) == FcResultMatch; ++i)
        out = reinterpret_cast<const char*>(v);
    return out;
}

int FcToWeight(int fc) {
    int w = FcWeightToOpenType(fc);
    return std::clamp((w + 50) / 100 * 100, 100, 900);
}

BYTE FamilyBits(const TT_OS2* os2, bool fixed) {
    if (fixed)
        return FF_MODERN;
    if (!os2 || os2->version == 0xFFFF)
        return FF_DONTCARE;
    switch ((os2->sFamilyClass >> 8) & 0xFF) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
        return FF_ROMAN;
    case 8:
        return FF_SWISS;
    case 10:
        return FF_SCRIPT;
    case 9:
    case 12:
        return FF_DECORATIVE;
    }
    return FF_DONTCARE;
}

// The style's figures from the face the engine realises for its logical font.
bool Describe(const std::string& name, Style& s) {
    LOGFONTA lf{};
    lf.lfHeight = 16;
    lf.lfWeight = s.weight;
    lf.lfItalic = s.italic;
    std::strncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
    auto f = Realize(lf);
    if (!f || !f->face)
        return false;
    FT_Face face = f->face;
    FillTextMetrics(*f, &s.tm);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    bool haveOs2 = os2 && os2->version != 0xFFFF;
    const char* format = FT_Get_Font_Format(face);
    bool sfnt = FT_IS_SFNT(face);
    bool cff = format && std::strcmp(format, "CFF") == 0;
    s.fontType = sfnt ? TRUETYPE_FONTTYPE : 0;
    s.ntmFlags = sfnt ? (cff ? NTM_PS_OPENTYPE : NTM_TT_OPENTYPE) : NTM_TYPE1;
    if (s.italic)
        s.ntmFlags |= NTM_ITALIC;
    if (s.weight >= FW_BOLD)
        s.ntmFlags |= NTM_BOLD;
    if (!s.italic && s.weight < FW_BOLD)
        s.ntmFlags |= NTM_REGULAR;
    if (haveOs2) {
        s.sig.fsUsb[0] = DWORD(os2->ulUnicodeRange1);
        s.sig.fsUsb[1] = DWORD(os2->ulUnicodeRange2);
        s.sig.fsUsb[2] = DWORD(os2->ulUnicodeRange3);
        s.sig.fsUsb[3] = DWORD(os2->ulUnicodeRange4);
        if (os2->version >= 1) {
            s.sig.fsCsb[0] = DWORD(os2->ulCodePageRange1);
            s.sig.fsCsb[1] = DWORD(os2->ulCodePageRange2);
        }
    }
    // A face of the symbolic class, with a symbol character map or without Latin letters is a
    // symbol face.
    bool symbol = !FT_Get_Char_Index(face, 'A') && !FT_Get_Char_Index(face, 'a');
    symbol |= haveOs2 && ((os2->sFamilyClass >> 8) & 0xFF) == 12;
    for (int i = 0; i < face->num_charmaps; ++i)
        symbol |= face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL;
    if (symbol) {
        s.sig.fsCsb[0] |= 1u << 31;
        s.charsets.push_back(SYMBOL_CHARSET);
    } else {
        if (s.sig.fsCsb[0] == 0) {
            // No code-page bits: the scripts whose letters the face has.
            for (const auto& e : kCharsets)
                if (e.bit != 31 && FT_Get_Char_Index(face, Probe(e.bit)))
                    s.sig.fsCsb[0] |= 1u << e.bit;
            if (s.sig.fsCsb[0] == 0)
                s.sig.fsCsb[0] = 1; // a Latin face with few letters
        }
        for (const auto& e : kCharsets)
            if (s.sig.fsCsb[0] & (1u << e.bit))
                s.charsets.push_back(e.charset);
    }
    bool fixed = FT_IS_FIXED_WIDTH(face);
    BYTE family = FamilyBits(haveOs2 ? os2 : nullptr, fixed);
    s.pitchAndFamily = BYTE((fixed ? FIXED_PITCH : VARIABLE_PITCH) | family);
    s.tm.tmPitchAndFamily =
        BYTE((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | (sfnt ? TMPF_TRUETYPE : 0) | family);
    s.tm.tmWeight = s.weight;
    s.sizeEM = face->units_per_EM;
    s.cellHeight = haveOs2 ? UINT(os2->usWinAscent + os2->usWinDescent)
                           : UINT(face->ascender - face->descender);
    s.avgWidth = haveOs2 && os2->xAvgCharWidth > 0 ? UINT(os2->xAvgCharWidth) : s.sizeEM / 2;
    return true;
}

// The scalable faces fontconfig lists, by face name; read once a process.
const std::vector<Family>& Families() {
    static std::vector<Family> all = [] {
        std::vector<Family> out;
        if (!FontconfigReady())
            return out;
        FcPattern* pat = FcPatternCreate();
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_WEIGHT, FC_SLANT,
                                           FC_FONTFORMAT, nullptr);
        FcFontSet* set = FcFontList(nullptr, pat, os);
        FcObjectSetDestroy(os);
        FcPatternDestroy(pat);
        if (!set)
            return out;
        // name -> style -> (weight, italic, full name)
        std::map<std::string, std::map<std::string, Style>,
                 bool (*)(const std::string&, const std::string&)>
            byName([](const std::string& a, const std::string& b) {
                return strcasecmp(a.c_str(), b.c_str()) < 0;
            });
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* p = set->fonts[i];
            std::string name = Last(p, FC_FAMILY); // the face's own family comes last
            if (name.empty())
                continue;
            if (name.size() > LF_FACESIZE - 1)
                name.resize(LF_FACESIZE - 1);
            Style s;
            s.style = Last(p, FC_STYLE);
            s.full = Last(p, FC_FULLNAME);
            if (s.full.empty())
                s.full = name + (s.style.empty() ? "" : " " + s.style);
            int w = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(p, FC_WEIGHT, 0, &w);
            FcPatternGetInteger(p, FC_SLANT, 0, &slant);
            s.weight = FcToWeight(w);
            s.italic = slant != FC_SLANT_ROMAN;
            auto& styles = byName[name];
            if (!styles.count(s.style))
                styles.emplace(s.style, std::move(s));
        }
        FcFontSetDestroy(set);
        for (auto& [name, styles] : byName) {
            Family fam{name, {}};
            for (auto& [key, s] : styles)
                if (Describe(name, s))
                    fam.styles.push_back(std::move(s));
            std::sort(fam.styles.begin(), fam.styles.end(), [](const Style& a, const Style& b) {
                return std::tie(a.weight, a.italic) < std::tie(b.weight, b.italic);
            });
            if (!fam.styles.empty())
                out.push_back(std::move(fam));
        }
        return out;
    }();
    return all;
}

bool Has(const Style& s, BYTE charset) {
    return std::find(s.charsets.begin(), s.charsets.end(), charset) != s.charsets.end();
}

// The style that stands for its face in a character set (DEFAULT_CHARSET: in any): the one
// nearest a regular weight, upright first; null when no style has the set.
const Style* Representative(const Family& f, BYTE charset) {
    const Style* best = nullptr;
    auto cost = [](const Style& s) { return std::abs(s.weight - FW_NORMAL) * 2 + s.italic; };
    for (const Style& s : f.styles)
        if ((charset == DEFAULT_CHARSET || Has(s, charset)) && (!best || cost(s) < cost(*best)))
            best = &s;
    return best;
}

struct Entry {
    ENUMLOGFONTEXA elf{};
    NEWTEXTMETRICEXA ntm{};
    DWORD type = 0;
};

void Copy(BYTE* dst, size_t n, const std::string& s) {
    size_t k = std::min(n - 1, s.size());
    std::memcpy(dst, s.data(), k);
    dst[k] = 0;
}

Entry Make(const Family& f, const Style& s, BYTE charset) {
    Entry e;
    LOGFONTA& lf = e.elf.elfLogFont;
    lf.lfHeight = s.tm.tmHeight;
    lf.lfWidth = s.tm.tmAveCharWidth;
    lf.lfWeight = s.weight;
    lf.lfItalic = s.italic;
    lf.lfCharSet = charset;
    lf.lfOutPrecision = OUT_STROKE_PRECIS; // a scalable face
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfPitchAndFamily = s.pitchAndFamily;
    Copy(reinterpret_cast<BYTE*>(lf.lfFaceName), LF_FACESIZE, f.name);
    Copy(e.elf.elfFullName, LF_FULLFACESIZE, s.full);
    Copy(e.elf.elfStyle, LF_FACESIZE, s.style);
    const CharsetEntry* ce = ByCharset(charset);
    Copy(e.elf.elfScript, LF_FACESIZE, ce ? ce->script : "");
    NEWTEXTMETRICA& n = e.ntm.ntmTm;
    static_assert(offsetof(NEWTEXTMETRICA, tmCharSet) == offsetof(TEXTMETRICA, tmCharSet));
    std::memcpy(&n, &s.tm, sizeof(TEXTMETRICA));
    n.tmCharSet = charset;
    n.ntmFlags = s.ntmFlags;
    n.ntmSizeEM = s.sizeEM;
    n.ntmCellHeight = s.cellHeight;
    n.ntmAvgWidth = s.avgWidth;
    e.ntm.ntmFontSig = s.sig;
    e.type = s.fontType;
    return e;
}

// The entries for a face name (empty: every face) and character set (DEFAULT_CHARSET: all);
// with allStyles each style, else one style per face. perCharset gives a face once per
// character set, else once with its first one.
std::vector<Entry> Collect(const std::string& name, BYTE charset, bool perCharset) {
    std::vector<Entry> out;
    Guard g(Lock());
    for (const Family& f : Families()) {
        if (!name.empty() && strcasecmp(name.c_str(), f.name.c_str()) != 0)
            continue;
        // The character sets asked for: the given one, or every set of the face's styles.
        std::vector<BYTE> sets;
        if (charset != DEFAULT_CHARSET) {
            sets.push_back(charset);
        } else {
            for (const Style& s : f.styles)
                for (BYTE cs : s.charsets)
                    if (std::find(sets.begin(), sets.end(), cs) == sets.end())
                        sets.push_back(cs);
            if (!perCharset && !sets.empty())
                sets.resize(1);
        }
        for (BYTE cs : sets) {
            if (name.empty()) {
                if (const Style* s = Representative(f, cs))
                    out.push_back(Make(f, *s, cs));
                continue;
            }
            for (const Style& s : f.styles)
                if (Has(s, cs))
                    out.push_back(Make(f, s, cs));
        }
    }
    return out;
}

int Run(const std::vector<Entry>& entries, FONTENUMPROCA proc, LPARAM lp) {
    int r = 1;
    for (const Entry& e : entries) {
        r = proc(&e.elf.elfLogFont, reinterpret_cast<const TEXTMETRICA*>(&e.ntm), e.type, lp);
        if (r == 0)
            break;
    }
    return r;
}

bool CheckDC(HDC hdc) {
    Guard g(Lock());
    return DCOf(hdc) != nullptr;
}

// A name from the face's naming table (Windows English first, then Macintosh Roman).
std::string SfntName(FT_Face face, FT_UShort id) {
    std::string mac;
    FT_UInt n = FT_Get_Sfnt_Name_Count(face);
    std::string best;
    int bestScore = -1;
    for (FT_UInt i = 0; i < n; ++i) {
        FT_SfntName nm;
        if (FT_Get_Sfnt_Name(face, i, &nm) != 0 || nm.name_id != id)
            continue;
        std::string text;
        int score = -1;
        if (nm.platform_id == TT_PLATFORM_MICROSOFT &&
            (nm.encoding_id == TT_MS_ID_UNICODE_CS || nm.encoding_id == TT_MS_ID_SYMBOL_CS)) {
            for (FT_UInt k = 0; k + 1 < nm.string_len; k += 2) {
                unsigned c = unsigned(nm.string[k]) << 8 | nm.string[k + 1];
                if (c < 0x80) {
                    text += char(c);
                } else if (c < 0x800) {
                    text += char(0xC0 | (c >> 6));
                    text += char(0x80 | (c & 0x3F));
                } else {
                    text += char(0xE0 | (c >> 12));
                    text += char(0x80 | ((c >> 6) & 0x3F));
                    text += char(0x80 | (c & 0x3F));
                }
            }
            score = nm.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 3 : 2;
        } else if (nm.platform_id == TT_PLATFORM_MACINTOSH && nm.encoding_id == TT_MAC_ID_ROMAN) {
            for (FT_UInt k = 0; k < nm.string_len; ++k)
                if (nm.string[k] < 0x80)
                    text += char(nm.string[k]);
            score = 1;
        }
        if (score > bestScore && !text.empty()) {
            bestScore = score;
            best = text;
        }
    }
    return best;
}

} // namespace
} // namespace marvane::gdi

using namespace marvane::gdi;

extern "C" {

int WINAPI EnumFontFamiliesExA(HDC hdc, LPLOGFONTA lf, FONTENUMPROCA proc, LPARAM lp, DWORD) {
    if (!lf || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!CheckDC(hdc))
        return 0;
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, lf->lfFaceName, LF_FACESIZE);
    return Run(Collect(name, lf->lfCharSet, true), proc, lp);
}

int WINAPI EnumFontFamiliesA(HDC hdc, LPCSTR family, FONTENUMPROCA proc, LPARAM lp) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!CheckDC(hdc))
        return 0;
    return Run(Collect(family ? family : "", DEFAULT_CHARSET, false), proc, lp);
}

int WINAPI EnumFontsA(HDC hdc, LPCSTR face, FONTENUMPROCA proc, LPARAM lp) {
    return EnumFontFamiliesA(hdc, face, proc, lp);
}

UINT WINAPI GetOutlineTextMetricsA(HDC hdc, UINT cb, LPOUTLINETEXTMETRICA potm) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return 0;
    FontFace* f = FaceOf(dc->st);
    if (!f || !f->face) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    FT_Face face = f->face;
    FT_Fixed xs = face->size->metrics.x_scale, ys = face->size->metrics.y_scale;
    auto X = [&](FT_Long v) { return int(std::lround(FT_MulFix(v, xs) / 64.0)); };
    auto Y = [&](FT_Long v) { return int(std::lround(FT_MulFix(v, ys) / 64.0)); };
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version == 0xFFFF)
        os2 = nullptr;
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));

    OUTLINETEXTMETRICA o{};
    FillTextMetrics(*f, &o.otmTextMetrics);
    const LOGFONTA& lf = f->lf;
    if (os2) {
        std::memcpy(&o.otmPanoseNumber, os2->panose, sizeof o.otmPanoseNumber);
        o.otmfsSelection = os2->fsSelection & 0x3F;
        o.otmfsType = os2->fsType;
        o.otmAscent = Y(os2->sTypoAscender);
        o.otmDescent = Y(os2->sTypoDescender);
        o.otmLineGap = UINT(std::max(0, Y(os2->sTypoLineGap)));
        if (os2->version >= 2) {
            o.otmsCapEmHeight = UINT(std::max(0, Y(os2->sCapHeight)));
            o.otmsXHeight = UINT(std::max(0, Y(os2->sxHeight)));
        }
        o.otmptSubscriptSize = POINT{X(os2->ySubscriptXSize), Y(os2->ySubscriptYSize)};
        o.otmptSubscriptOffset = POINT{X(os2->ySubscriptXOffset), Y(os2->ySubscriptYOffset)};
        o.otmptSuperscriptSize = POINT{X(os2->ySuperscriptXSize), Y(os2->ySuperscriptYSize)};
        o.otmptSuperscriptOffset = POINT{X(os2->ySuperscriptXOffset), Y(os2->ySuperscriptYOffset)};
        o.otmsStrikeoutSize = UINT(std::max(0, Y(os2->yStrikeoutSize)));
        o.otmsStrikeoutPosition = Y(os2->yStrikeoutPosition);
    } else {
        o.otmAscent = Y(face->ascender);
        o.otmDescent = Y(face->descender);
        o.otmLineGap = UINT(std::max(0, Y(face->height - face->ascender + face->descender)));
        o.otmsStrikeoutSize = UINT(std::max(1, Y(face->underline_thickness)));
        o.otmsStrikeoutPosition = f->strikePos;
    }
    // The simulations of the logical font show in the selection bits.
    if (lf.lfItalic)
        o.otmfsSelection |= 0x01;
    if (lf.lfUnderline)
        o.otmfsSelection |= 0x02;
    if (lf.lfStrikeOut)
        o.otmfsSelection |= 0x10;
    if (f->weight >= FW_BOLD)
        o.otmfsSelection |= 0x20;
    if (hhea) {
        o.otmsCharSlopeRise = hhea->caret_Slope_Rise;
        o.otmsCharSlopeRun = hhea->caret_Slope_Run;
        o.otmMacAscent = Y(hhea->Ascender);
        o.otmMacDescent = Y(hhea->Descender);
        o.otmMacLineGap = UINT(std::max(0, Y(hhea->Line_Gap)));
    } else {
        o.otmsCharSlopeRise = 1;
        o.otmMacAscent = Y(face->ascender);
        o.otmMacDescent = Y(face->descender);
    }
    if (post)
        o.otmItalicAngle = int(std::lround(double(post->italicAngle) * 10.0 / 65536.0));
    o.otmEMSquare = face->units_per_EM;
    o.otmrcFontBox =
        RECT{X(face->bbox.xMin), Y(face->bbox.yMax), X(face->bbox.xMax), Y(face->bbox.yMin)};
    o.otmusMinimumPPEM = head ? head->Lowest_Rec_PPEM : 0;
    // The post table's figures as they are (FreeType moves its position by half the thickness).
    o.otmsUnderscoreSize = Y(post ? post->underlineThickness : face->underline_thickness);
    o.otmsUnderscorePosition = Y(post ? post->underlinePosition : face->underline_position);

    std::string family = f->family;
    std::string style = face->style_name ? face->style_name : "";
    std::string faceName, fullName;
    if (FT_IS_SFNT(face)) {
        if (std::string s = SfntName(face, TT_NAME_ID_FONT_FAMILY); !s.empty())
            family = s;
        if (std::string s = SfntName(face, TT_NAME_ID_FONT_SUBFAMILY); !s.empty())
            style = s;
        faceName = SfntName(face, TT_NAME_ID_FULL_NAME);
        fullName = SfntName(face, TT_NAME_ID_UNIQUE_ID);
    }
    if (faceName.empty())
        faceName = style.empty() || style == "Regular" ? family : family + " " + style;
    if (fullName.empty())
        fullName = faceName;

    std::vector<char> block(sizeof o);
    auto add = [&](const std::string& s) {
        size_t at = block.size();
        block.insert(block.end(), s.begin(), s.end());
        block.push_back(0);
        return reinterpret_cast<PSTR>(static_cast<uintptr_t>(at));
    };
    o.otmpFamilyName = add(family);
    o.otmpFaceName = add(faceName);
    o.otmpStyleName = add(style);
    o.otmpFullName = add(fullName);
    o.otmSize = UINT(block.size());
    std::memcpy(block.data(), &o, sizeof o);
    SetLastError(ERROR_SUCCESS);
    if (!potm)
        return o.otmSize;
    UINT n = std::min<UINT>(cb, o.otmSize);
    std::memcpy(potm, block.data(), n);
    return n;
}

BOOL WINAPI TranslateCharsetInfo(DWORD* src, LPCHARSETINFO cs, DWORD flags) {
    if (!cs)
        return FALSE;
    const CharsetEntry* hit = nullptr;
    uintptr_t value = reinterpret_cast<uintptr_t>(src);
    switch (flags) {
    case TCI_SRCCHARSET:
        hit = ByCharset(UINT(value & 0xFFFF));
        break;
    case TCI_SRCCODEPAGE:
        for (const auto& e : kCharsets)
            if (e.codePage == UINT(value & 0xFFFF))
                hit = &e;
        break;
    case TCI_SRCFONTSIG:
        if (src)
            for (int bit = 0; bit < 32 && !hit; ++bit)
                if (src[0] & (1u << bit))
                    for (const auto& e : kCharsets)
                        if (e.bit == bit)
                            hit = &e;
        break;
    }
    if (!hit)
        return FALSE;
    *cs = CHARSETINFO{};
    cs->ciCharset = hit->charset;
    cs->ciACP = hit->codePage;
    cs->fs.fsCsb[0] = 1u << hit->bit;
    return TRUE;
}

} // extern "C"
