// Font enumeration against the faces fontconfig lists, outline metrics against FreeType's figures
// for the same face, and the character-set table. The faces the cases name are the Liberation
// faces that scripts/setup installs.
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <map>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

std::string LastString(FcPattern* p, const char* object) {
    FcChar8* v = nullptr;
    std::string out;
    for (int i = 0; FcPatternGetString(p, object, i, &v) == FcResultMatch; ++i)
        out = reinterpret_cast<const char*>(v);
    return out;
}

// fontconfig's scalable faces: each face's own family name (the last one listed) -> its styles.
std::map<std::string, std::set<std::string>, NoCase> FontconfigFaces() {
    std::map<std::string, std::set<std::string>, NoCase> out;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_STYLE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    for (int i = 0; set && i < set->nfont; ++i) {
        std::string name = LastString(set->fonts[i], FC_FAMILY);
        if (!name.empty())
            out[name.substr(0, LF_FACESIZE - 1)].insert(LastString(set->fonts[i], FC_STYLE));
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return out;
}

struct Seen {
    ENUMLOGFONTEXA elf;
    NEWTEXTMETRICEXA ntm;
    DWORD type;
};

int CALLBACK Record(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM lp) {
    Seen s{};
    std::memcpy(&s.elf, lf, sizeof s.elf);
    std::memcpy(&s.ntm, tm, sizeof s.ntm);
    s.type = type;
    reinterpret_cast<std::vector<Seen>*>(lp)->push_back(s);
    return 1;
}

class Fonts : public ::testing::Test {
protected:
    void SetUp() override { dc = CreateCompatibleDC(nullptr); }
    void TearDown() override { DeleteDC(dc); }
    std::vector<Seen> Families(const char* name) {
        std::vector<Seen> out;
        EXPECT_NE(EnumFontFamiliesA(dc, name, Record, (LPARAM)&out), 0);
        return out;
    }
    std::vector<Seen> FamiliesEx(const char* name, BYTE charset) {
        LOGFONTA lf{};
        lf.lfCharSet = charset;
        std::strncpy(lf.lfFaceName, name, LF_FACESIZE - 1);
        std::vector<Seen> out;
        EXPECT_NE(EnumFontFamiliesExA(dc, &lf, Record, (LPARAM)&out, 0), 0);
        return out;
    }
    HDC dc = nullptr;
};

TEST_F(Fonts, EveryFaceOnceWithoutAName) {
    auto expected = FontconfigFaces();
    ASSERT_FALSE(expected.empty());
    for (const char* how : {"EnumFontFamiliesA", "EnumFontsA"}) {
        SCOPED_TRACE(how);
        std::vector<Seen> seen;
        if (std::string(how) == "EnumFontsA")
            EnumFontsA(dc, nullptr, Record, (LPARAM)&seen);
        else
            seen = Families(nullptr);
        std::map<std::string, int, NoCase> count;
        for (const Seen& s : seen)
            ++count[s.elf.elfLogFont.lfFaceName];
        for (const auto& [name, styles] : expected)
            EXPECT_EQ(count[name], 1) << name;
        EXPECT_EQ(count.size(), expected.size());
    }
}

TEST_F(Fonts, ANameGivesEachStyle) {
    auto expected = FontconfigFaces();
    for (const char* face :
         {"Liberation Sans", "Liberation Mono", "Liberation Serif", "Liberation Sans Narrow"}) {
        SCOPED_TRACE(face);
        ASSERT_TRUE(expected.count(face)) << "scripts/setup installs this face";
        std::set<std::string> styles;
        for (const Seen& s : Families(face)) {
            EXPECT_STREQ(s.elf.elfLogFont.lfFaceName, face);
            styles.insert(reinterpret_cast<const char*>(s.elf.elfStyle));
            // The style's flags agree with its logical font.
            DWORD flags = s.ntm.ntmTm.ntmFlags;
            EXPECT_EQ((flags & NTM_ITALIC) != 0, s.elf.elfLogFont.lfItalic != 0);
            EXPECT_EQ((flags & NTM_BOLD) != 0, s.elf.elfLogFont.lfWeight >= FW_BOLD);
            EXPECT_EQ((flags & NTM_REGULAR) != 0,
                      !s.elf.elfLogFont.lfItalic && s.elf.elfLogFont.lfWeight < FW_BOLD);
            EXPECT_EQ(s.ntm.ntmTm.tmItalic, s.elf.elfLogFont.lfItalic);
            EXPECT_EQ(s.ntm.ntmTm.tmWeight, s.elf.elfLogFont.lfWeight);
        }
        EXPECT_EQ(styles, expected[face]);
    }
}

TEST_F(Fonts, TypeAndPitchOfTheFaces) {
    struct Case {
        const char* face;
        BYTE pitch;
        BYTE family;
    } cases[] = {
        {"Liberation Sans", VARIABLE_PITCH, FF_SWISS},
        {"Liberation Serif", VARIABLE_PITCH, FF_ROMAN},
        {"Liberation Mono", FIXED_PITCH, FF_MODERN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        auto seen = Families(c.face);
        ASSERT_FALSE(seen.empty());
        for (const Seen& s : seen) {
            EXPECT_EQ(s.type, (DWORD)TRUETYPE_FONTTYPE);
            EXPECT_EQ(s.elf.elfLogFont.lfPitchAndFamily & 3, c.pitch);
            EXPECT_EQ(s.elf.elfLogFont.lfPitchAndFamily & 0xF0, c.family);
            // TMPF_FIXED_PITCH set means a variable pitch.
            EXPECT_EQ((s.ntm.ntmTm.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0,
                      c.pitch == VARIABLE_PITCH);
            EXPECT_NE(s.ntm.ntmTm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
            EXPECT_GT(s.ntm.ntmTm.ntmSizeEM, 0u);
        }
    }
}

TEST_F(Fonts, EnumeratedFontGivesTheEnumeratedMetrics) {
    for (const Seen& s : Families("Liberation Serif")) {
        SCOPED_TRACE(reinterpret_cast<const char*>(s.elf.elfStyle));
        HFONT f = CreateFontIndirectA(&s.elf.elfLogFont);
        HGDIOBJ old = SelectObject(dc, f);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(dc, &tm));
        EXPECT_EQ(tm.tmHeight, s.ntm.ntmTm.tmHeight);
        EXPECT_EQ(tm.tmAscent, s.ntm.ntmTm.tmAscent);
        EXPECT_EQ(tm.tmAveCharWidth, s.ntm.ntmTm.tmAveCharWidth);
        char name[LF_FACESIZE] = {};
        GetTextFaceA(dc, sizeof name, name);
        EXPECT_STREQ(name, "Liberation Serif");
        SelectObject(dc, old);
        DeleteObject(f);
    }
}

TEST_F(Fonts, CharacterSetsOfTheFaces) {
    // Without a name: one entry per face and character set, each pair once.
    std::set<std::pair<std::string, int>> pairs;
    for (const Seen& s : FamiliesEx("", DEFAULT_CHARSET))
        EXPECT_TRUE(pairs.emplace(s.elf.elfLogFont.lfFaceName, s.elf.elfLogFont.lfCharSet).second)
            << s.elf.elfLogFont.lfFaceName << " " << int(s.elf.elfLogFont.lfCharSet);
    EXPECT_TRUE(pairs.count({"Liberation Sans", ANSI_CHARSET}));
    EXPECT_TRUE(pairs.count({"Liberation Sans", RUSSIAN_CHARSET}));
    EXPECT_TRUE(pairs.count({"Liberation Sans", GREEK_CHARSET}));
    EXPECT_FALSE(pairs.count({"Liberation Sans", SYMBOL_CHARSET}));
    EXPECT_FALSE(pairs.count({"Liberation Sans", HEBREW_CHARSET})); // its code pages have none

    // Each entry's character set is one its signature holds, named by its script.
    for (const Seen& s : FamiliesEx("Liberation Sans", DEFAULT_CHARSET)) {
        CHARSETINFO ci{};
        ASSERT_TRUE(TranslateCharsetInfo((DWORD*)(UINT_PTR)s.elf.elfLogFont.lfCharSet, &ci,
                                         TCI_SRCCHARSET));
        EXPECT_NE(s.ntm.ntmFontSig.fsCsb[0] & ci.fs.fsCsb[0], 0u);
        EXPECT_NE(s.elf.elfScript[0], 0);
        EXPECT_EQ(s.ntm.ntmTm.tmCharSet, s.elf.elfLogFont.lfCharSet);
    }

    // A character set keeps to the faces that have it: those the unfiltered entries give it.
    for (BYTE charset : {RUSSIAN_CHARSET, HEBREW_CHARSET, SYMBOL_CHARSET}) {
        SCOPED_TRACE(int(charset));
        std::set<std::string> expected, names;
        for (const auto& [name, cs] : pairs)
            if (cs == charset)
                expected.insert(name);
        for (const Seen& s : FamiliesEx("", charset)) {
            EXPECT_EQ(s.elf.elfLogFont.lfCharSet, charset);
            names.insert(s.elf.elfLogFont.lfFaceName);
        }
        EXPECT_EQ(names, expected);
    }
    std::set<std::string> cyrillic;
    for (const Seen& s : FamiliesEx("", RUSSIAN_CHARSET))
        cyrillic.insert(s.elf.elfLogFont.lfFaceName);
    EXPECT_TRUE(cyrillic.count("Liberation Mono"));
}

int CALLBACK StopAt(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM lp) {
    int& left = *reinterpret_cast<int*>(lp);
    return --left > 0 ? 5 : 0;
}
int CALLBACK Seven(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM lp) {
    ++*reinterpret_cast<int*>(lp);
    return 7;
}

TEST_F(Fonts, CallbackValuesAndRefusals) {
    int left = 3;
    EXPECT_EQ(EnumFontFamiliesA(dc, nullptr, StopAt, (LPARAM)&left), 0);
    EXPECT_EQ(left, 0); // stopped at the third face
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    left = 1;
    EXPECT_EQ(EnumFontFamiliesExA(dc, &lf, StopAt, (LPARAM)&left, 0), 0);
    EXPECT_EQ(left, 0);

    int calls = 0;
    EXPECT_EQ(EnumFontFamiliesA(dc, "Liberation Mono", Seven, (LPARAM)&calls), 7);
    EXPECT_EQ(calls, 4);
    calls = 0;
    EXPECT_EQ(EnumFontFamiliesA(dc, "No Such Face Here", Seven, (LPARAM)&calls), 1);
    EXPECT_EQ(calls, 0);

    EXPECT_EQ(EnumFontFamiliesA(dc, nullptr, nullptr, 0), 0);
    EXPECT_EQ(EnumFontFamiliesExA(dc, nullptr, Seven, (LPARAM)&calls, 0), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(EnumFontFamiliesA((HDC)(UINT_PTR)0x5A5A5A, nullptr, Seven, (LPARAM)&calls), 0);
    EXPECT_EQ(calls, 0);
}

// ---- Outline metrics -----------------------------------------------------------------------

struct FtFace {
    explicit FtFace(const char* family, int weight, bool italic, int ppem) {
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        FcPattern* m = FcFontMatch(nullptr, pat, &res);
        FcPatternDestroy(pat);
        FcChar8* file = nullptr;
        int index = 0;
        if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(m, FC_INDEX, 0, &index);
            FT_Init_FreeType(&lib);
            if (FT_New_Face(lib, reinterpret_cast<const char*>(file), index, &face) != 0)
                face = nullptr;
            else
                FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem));
        }
        if (m)
            FcPatternDestroy(m);
    }
    ~FtFace() {
        if (face)
            FT_Done_Face(face);
        if (lib)
            FT_Done_FreeType(lib);
    }
    int Y(FT_Long v) const {
        return int(std::lround(FT_MulFix(v, face->size->metrics.y_scale) / 64.0));
    }
    int X(FT_Long v) const {
        return int(std::lround(FT_MulFix(v, face->size->metrics.x_scale) / 64.0));
    }
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
};

TEST_F(Fonts, OutlineMetricsAreTheFacesFigures) {
    struct Case {
        const char* face;
        int ppem, weight;
        bool italic;
    } cases[] = {
        {"Liberation Sans", 20, FW_NORMAL, false},
        {"Liberation Serif", 33, FW_BOLD, true},
        {"Liberation Mono", 13, FW_NORMAL, false},
        {"Liberation Sans Narrow", 48, FW_NORMAL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        HFONT f = CreateFontA(-c.ppem, 0, 0, 0, c.weight, c.italic, 0, 0, 0, 0, 0, 0, 0, c.face);
        HGDIOBJ old = SelectObject(dc, f);
        FtFace ft(c.face, c.weight, c.italic, c.ppem);
        ASSERT_NE(ft.face, nullptr);
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_OS2));
        auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_HHEA));
        auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_POST));
        ASSERT_TRUE(os2 && hhea && post);

        UINT need = GetOutlineTextMetricsA(dc, 0, nullptr);
        ASSERT_GT(need, sizeof(OUTLINETEXTMETRICA));
        std::vector<char> buf(need + 16, '\x5A');
        ASSERT_EQ(GetOutlineTextMetricsA(dc, need, (LPOUTLINETEXTMETRICA)buf.data()), need);
        EXPECT_EQ(buf[need], '\x5A'); // nothing past the size asked
        OUTLINETEXTMETRICA o;
        std::memcpy(&o, buf.data(), sizeof o);
        EXPECT_EQ(o.otmSize, need);

        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        EXPECT_EQ(std::memcmp(&tm, &o.otmTextMetrics, sizeof tm), 0);
        EXPECT_EQ(o.otmEMSquare, ft.face->units_per_EM);
        EXPECT_EQ(o.otmAscent, ft.Y(os2->sTypoAscender));
        EXPECT_EQ(o.otmDescent, ft.Y(os2->sTypoDescender));
        EXPECT_LT(o.otmDescent, 0);
        EXPECT_EQ((int)o.otmLineGap, ft.Y(os2->sTypoLineGap));
        EXPECT_EQ(o.otmMacAscent, ft.Y(hhea->Ascender));
        EXPECT_EQ(o.otmMacDescent, ft.Y(hhea->Descender));
        EXPECT_EQ((int)o.otmsXHeight, os2->version >= 2 ? ft.Y(os2->sxHeight) : 0);
        EXPECT_EQ(o.otmrcFontBox.left, ft.X(ft.face->bbox.xMin));
        EXPECT_EQ(o.otmrcFontBox.top, ft.Y(ft.face->bbox.yMax));
        EXPECT_EQ(o.otmrcFontBox.right, ft.X(ft.face->bbox.xMax));
        EXPECT_EQ(o.otmrcFontBox.bottom, ft.Y(ft.face->bbox.yMin));
        EXPECT_EQ(o.otmsUnderscorePosition, ft.Y(post->underlinePosition));
        EXPECT_EQ(o.otmsUnderscoreSize, ft.Y(post->underlineThickness));
        EXPECT_EQ(o.otmsStrikeoutPosition, ft.Y(os2->yStrikeoutPosition));
        EXPECT_EQ(o.otmptSuperscriptOffset.y, ft.Y(os2->ySuperscriptYOffset));
        EXPECT_EQ(o.otmItalicAngle, (int)std::lround(post->italicAngle * 10.0 / 65536.0));
        EXPECT_EQ(o.otmItalicAngle < 0, c.italic);
        EXPECT_EQ(std::memcmp(&o.otmPanoseNumber, os2->panose, 10), 0);
        EXPECT_EQ(o.otmfsType, os2->fsType);
        EXPECT_EQ((o.otmfsSelection & 0x01) != 0, c.italic);
        EXPECT_EQ((o.otmfsSelection & 0x20) != 0, c.weight >= FW_BOLD);

        // The strings follow the structure, each ended within the block.
        auto str = [&](PSTR off) -> std::string {
            size_t at = (size_t)(uintptr_t)off;
            EXPECT_GE(at, sizeof o);
            EXPECT_LT(at, need);
            if (at < sizeof o || at >= need)
                return {};
            EXPECT_NE(std::memchr(buf.data() + at, 0, need - at), nullptr);
            return buf.data() + at;
        };
        EXPECT_EQ(str(o.otmpFamilyName), ft.face->family_name);
        EXPECT_EQ(str(o.otmpStyleName), ft.face->style_name);
        std::string faceName = str(o.otmpFaceName);
        EXPECT_EQ(faceName.rfind(c.face, 0), 0u) << faceName;
        EXPECT_FALSE(str(o.otmpFullName).empty());
        SelectObject(dc, old);
        DeleteObject(f);
    }
}

TEST_F(Fonts, OutlineMetricsIntoAShortBuffer) {
    HFONT f = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Liberation Sans");
    HGDIOBJ old = SelectObject(dc, f);
    std::vector<char> buf(sizeof(OUTLINETEXTMETRICA) + 8, '\x5A');
    EXPECT_EQ(
        GetOutlineTextMetricsA(dc, sizeof(OUTLINETEXTMETRICA), (LPOUTLINETEXTMETRICA)buf.data()),
        sizeof(OUTLINETEXTMETRICA));
    OUTLINETEXTMETRICA o;
    std::memcpy(&o, buf.data(), sizeof o);
    EXPECT_EQ(o.otmSize, GetOutlineTextMetricsA(dc, 0, nullptr));
    EXPECT_EQ(o.otmTextMetrics.tmAscent + o.otmTextMetrics.tmDescent, o.otmTextMetrics.tmHeight);
    EXPECT_EQ(buf[sizeof o], '\x5A');
    SelectObject(dc, old);
    DeleteObject(f);
    EXPECT_EQ(GetOutlineTextMetricsA((HDC)(UINT_PTR)0x5A5A5A, 0, nullptr), 0u);
}

// ---- Character sets ------------------------------------------------------------------------

TEST(CharsetInfo, TheTableBothWays) {
    struct Row {
        UINT charset, codePage;
        int bit;
    } rows[] = {
        {ANSI_CHARSET, 1252, 0},   {EASTEUROPE_CHARSET, 1250, 1},  {RUSSIAN_CHARSET, 1251, 2},
        {GREEK_CHARSET, 1253, 3},  {TURKISH_CHARSET, 1254, 4},     {HEBREW_CHARSET, 1255, 5},
        {ARABIC_CHARSET, 1256, 6}, {BALTIC_CHARSET, 1257, 7},      {VIETNAMESE_CHARSET, 1258, 8},
        {THAI_CHARSET, 874, 16},   {SHIFTJIS_CHARSET, 932, 17},    {GB2312_CHARSET, 936, 18},
        {HANGUL_CHARSET, 949, 19}, {CHINESEBIG5_CHARSET, 950, 20}, {JOHAB_CHARSET, 1361, 21},
        {SYMBOL_CHARSET, 42, 31},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.codePage);
        DWORD sig[2] = {1u << r.bit, 0};
        struct From {
            DWORD* src;
            DWORD flags;
        } froms[] = {{(DWORD*)(UINT_PTR)r.charset, TCI_SRCCHARSET},
                     {(DWORD*)(UINT_PTR)r.codePage, TCI_SRCCODEPAGE},
                     {sig, TCI_SRCFONTSIG}};
        for (const From& f : froms) {
            CHARSETINFO ci;
            std::memset(&ci, 0x5A, sizeof ci);
            ASSERT_TRUE(TranslateCharsetInfo(f.src, &ci, f.flags)) << f.flags;
            EXPECT_EQ(ci.ciCharset, r.charset);
            EXPECT_EQ(ci.ciACP, r.codePage);
            EXPECT_EQ(ci.fs.fsCsb[0], 1u << r.bit);
            EXPECT_EQ(ci.fs.fsCsb[1], 0u);
        }
    }
}

TEST(CharsetInfo, SignaturesAndUnknownValues) {
    CHARSETINFO ci{};
    DWORD several[2] = {(1u << 2) | (1u << 17), 0}; // the lowest code page bit wins
    ASSERT_TRUE(TranslateCharsetInfo(several, &ci, TCI_SRCFONTSIG));
    EXPECT_EQ(ci.ciCharset, (UINT)RUSSIAN_CHARSET);
    DWORD reserved[2] = {1u << 12, 0};
    EXPECT_FALSE(TranslateCharsetInfo(reserved, &ci, TCI_SRCFONTSIG));
    DWORD none[2] = {0, 0};
    EXPECT_FALSE(TranslateCharsetInfo(none, &ci, TCI_SRCFONTSIG));
    EXPECT_FALSE(TranslateCharsetInfo((DWORD*)(UINT_PTR)99, &ci, TCI_SRCCHARSET));
    EXPECT_FALSE(TranslateCharsetInfo((DWORD*)(UINT_PTR)437, &ci, TCI_SRCCODEPAGE));
    EXPECT_FALSE(TranslateCharsetInfo((DWORD*)(UINT_PTR)ANSI_CHARSET, nullptr, TCI_SRCCHARSET));
    EXPECT_FALSE(TranslateCharsetInfo((DWORD*)(UINT_PTR)ANSI_CHARSET, &ci, 7));
}

} // namespace
