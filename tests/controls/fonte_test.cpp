// Font descriptions: the grammar, the default record and creation.
#include "CFonte.h"

#include "framework/CWinApp.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Opens Parse and keeps the default record as it was before each case.
struct Fonte : CFonte {
    using CFonte::Parse;
};

// The default record is static and shared by the whole program. It is copied when the test object
// is built and put back afterwards, so a test that changes it cannot disturb InitialDefault,
// whatever the order of the tests.
struct FonteTest : ::testing::Test {
    LOGFONTA saved = CFonte::m_sLogFontDefaut;
    void TearDown() override { CFonte::m_sLogFontDefaut = saved; }
};

// Parses on top of a copy of the current default, so unnamed fields show the default's values. It
// uses EXPECT because the ASSERT macros cannot be used in a function that returns a value.
LOGFONTA Parsed(const char* d) {
    LOGFONTA lf = CFonte::m_sLogFontDefaut;
    EXPECT_TRUE(Fonte::Parse(d, lf));
    return lf;
}

TEST_F(FonteTest, InitialDefault) {
    const LOGFONTA& lf = CFonte::m_sLogFontDefaut;
    EXPECT_EQ(lf.lfHeight, 12);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(lf.lfWeight, 500);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_EQ(lf.lfCharSet, 0);
    EXPECT_STREQ(lf.lfFaceName, "ARIAL");
}

TEST_F(FonteTest, DescriptionTable) {
    // Rules the rows pin down: blanks around keys and values go, inner ones stay; keys are
    // case-sensitive; a value may contain '='; the last of repeated keys wins; unknown keys and a
    // trailing comma do no harm. Numbers stop at the first non-digit, give 0 without digits and
    // saturate at the largest LONG. The character set keeps one byte: 258 - 256 = 2. After the
    // bare FW the name Arial is not taken, as the default's capitals show.
    struct Case {
        const char* text;
        LONG height, weight;
        BYTE charset;
        const char* face;
    } cases[] = {
        {"H=16,FW=700,FN=Courier New", 16, 700, 0, "Courier New"},
        {" H = 16 , FW = 700 , FN = Courier New ", 16, 700, 0, "Courier New"},
        {"\tH=16\r\n,FW=700,\vFN=Courier New\f", 16, 700, 0, "Courier New"},
        {"h=20", 12, 500, 0, "ARIAL"},
        {"H=12,FW,FN=Arial", 12, 500, 0, "ARIAL"},
        {"FN=a=b", 12, 500, 0, "a=b"},
        {"CS=2", 12, 500, 2, "ARIAL"},
        {"CS=258", 12, 500, 2, "ARIAL"},
        {"H=12pt", 12, 500, 0, "ARIAL"},
        {"H=abc", 0, 500, 0, "ARIAL"},
        {"H=-14", -14, 500, 0, "ARIAL"},
        {"", 12, 500, 0, "ARIAL"},
        {"H=20,H=30", 30, 500, 0, "ARIAL"},
        {"XX=1,FW=300", 12, 300, 0, "ARIAL"},
        {"FW=300,", 12, 300, 0, "ARIAL"},
        {"H=99999999999", 2147483647, 500, 0, "ARIAL"},
    };
    for (const Case& c : cases) {
        LOGFONTA lf = Parsed(c.text);
        EXPECT_EQ(lf.lfHeight, c.height) << c.text;
        EXPECT_EQ(lf.lfWeight, c.weight) << c.text;
        EXPECT_EQ(lf.lfCharSet, c.charset) << c.text;
        EXPECT_STREQ(lf.lfFaceName, c.face) << c.text;
        // No row names these two fields, so they must keep the default's 0.
        EXPECT_EQ(lf.lfItalic, 0) << c.text;
        EXPECT_EQ(lf.lfQuality, 0) << c.text;
    }
}

TEST_F(FonteTest, FieldsNotNamedKeepTheStart) {
    // The starting values differ from the default record, so a Parse that began again from the
    // default would be noticed.
    LOGFONTA lf{};
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    lf.lfWidth = 7;
    lf.lfQuality = 3;
    std::strcpy(lf.lfFaceName, "Start");
    Fonte::Parse("H=9", lf);
    EXPECT_EQ(lf.lfHeight, 9);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfWidth, 7);
    EXPECT_EQ(lf.lfQuality, 3);
    EXPECT_STREQ(lf.lfFaceName, "Start");
}

TEST_F(FonteTest, LongFaceIsCutToWholeCharacters) {
    // The face field holds 32 bytes with its terminator, so 31 remain for the name, and a UTF-8
    // character is kept whole or dropped. In the last row 28 + 3 = 31 bytes fit exactly and the
    // second three-byte character goes.
    struct Case {
        std::string face, kept;
    } cases[] = {
        {std::string(40, 'x'), std::string(31, 'x')},
        {std::string(31, 'y'), std::string(31, 'y')},
        // 30 ASCII bytes then a two-byte character: it would end at byte 32, so it goes.
        {std::string(30, 'a') + "\xC3\xA9" + "zz", std::string(30, 'a')},
        // 29 bytes then a two-byte character: it ends at byte 31 and stays.
        {std::string(29, 'a') + "\xC3\xA9" + "zz", std::string(29, 'a') + "\xC3\xA9"},
        {std::string(28, 'a') + "\xE2\x82\xAC\xE2\x82\xAC", std::string(28, 'a') + "\xE2\x82\xAC"},
    };
    // Checks both ways in, the parsed description and the separate arguments, which must cut the
    // name alike.
    for (const Case& c : cases) {
        LOGFONTA lf = Parsed(("FN=" + c.face).c_str());
        EXPECT_EQ(std::string(lf.lfFaceName), c.kept);
        CFonte f;
        ASSERT_TRUE(f.Cree(10, 400, c.face.c_str()));
        LOGFONTA got{};
        ASSERT_GT(f.GetLogFont(&got), 0);
        EXPECT_EQ(std::string(got.lfFaceName), c.kept);
    }
}

TEST_F(FonteTest, CreeFromArguments) {
    CFonte f;
    // The object owns no font until Cree is called.
    EXPECT_EQ(f.GetSafeHandle(), nullptr);
    ASSERT_TRUE(f.Cree(20, 700, "Courier New"));
    LOGFONTA lf{};
    ASSERT_GT(f.GetLogFont(&lf), 0);
    EXPECT_EQ(lf.lfHeight, 20);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_STREQ(lf.lfFaceName, "Courier New");

    CFonte g;
    // A null face falls back to the default's. lf still holds the first font's values here, so
    // ARIAL must come from this second font.
    ASSERT_TRUE(g.Cree(14, 400, nullptr));
    ASSERT_GT(g.GetLogFont(&lf), 0);
    EXPECT_EQ(lf.lfHeight, 14);
    EXPECT_STREQ(lf.lfFaceName, "ARIAL");
}

TEST_F(FonteTest, SecondCreeKeepsTheFirstFont) {
    CFonte f;
    ASSERT_TRUE(f.Cree("H=16,FN=Courier New"));
    HGDIOBJ first = f.GetSafeHandle();
    // Once a font exists, both forms of Cree report success and leave it alone. The unchanged
    // handle and the height of 16 show that the new description was ignored.
    EXPECT_TRUE(f.Cree("H=30"));
    EXPECT_TRUE(f.Cree(40, 100, "Tahoma"));
    EXPECT_EQ(f.GetSafeHandle(), first);
    LOGFONTA lf{};
    f.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, 16);
    EXPECT_STREQ(lf.lfFaceName, "Courier New");
}

TEST_F(FonteTest, DefaultChangesLaterCreations) {
    // The description is merged into the present default: the weight it does not name stays 500. A
    // null description then creates the font from the default as it stands.
    CFonte::Affecte_Defaut("FN=Tahoma,H=11");
    CFonte f;
    ASSERT_TRUE(f.Cree(nullptr));
    LOGFONTA lf{};
    f.GetLogFont(&lf);
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
    EXPECT_EQ(lf.lfHeight, 11);
    EXPECT_EQ(lf.lfWeight, 500);
    // The face text is measured with the matched font: a real font was realised.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, f.GetSafeHandle());
    SIZE sz{};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, "Tahoma", 6, &sz));
    EXPECT_GT(sz.cx, 0);
    // The font must be out of the context before f, which owns it, is destroyed.
    SelectObject(dc, old);
    DeleteDC(dc);
}

// Descriptions given as string-resource identifiers come from the current resource module.
TEST_F(FonteTest, DescriptionFromStringResource) {
    HMODULE mod = LoadLibraryA(MARVANE_CONTROLS_RES);
    ASSERT_NE(mod, nullptr);
    // Kept to be put back at the end, since the resource module is shared by the whole program.
    HINSTANCE before = AfxGetResourceHandle();
    AfxSetResourceHandle(mod);
    // The pointer carries a small number instead of an address, so Parse has to recognise it
    // before reading any text.
    LOGFONTA lf = Parsed(MAKEINTRESOURCEA(300));
    EXPECT_EQ(lf.lfHeight, 18);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_STREQ(lf.lfFaceName, "Courier New");
    // An identifier without a string changes nothing.
    lf = Parsed(MAKEINTRESOURCEA(399));
    // Parsed also expects TRUE from Parse, so an identifier without a string counts as success.
    // The values are the default's, not those left in lf by the call before.
    EXPECT_EQ(lf.lfHeight, 12);
    EXPECT_STREQ(lf.lfFaceName, "ARIAL");

    CFonte::Affecte_Defaut(MAKEINTRESOURCEA(301));
    CFonte f;
    // The description names height and face itself and so overrides the new default. The checks on
    // the default afterwards show that creating a font does not write back to it.
    ASSERT_TRUE(f.Cree(MAKEINTRESOURCEA(300)));
    f.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, 18);
    EXPECT_STREQ(lf.lfFaceName, "Courier New");
    EXPECT_EQ(CFonte::m_sLogFontDefaut.lfHeight, 11);
    EXPECT_STREQ(CFonte::m_sLogFontDefaut.lfFaceName, "Tahoma");
    // The earlier handle goes back before the module is released; otherwise the current resource
    // module would be one already unloaded.
    AfxSetResourceHandle(before);
    FreeLibrary(mod);
}

} // namespace
