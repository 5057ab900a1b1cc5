#include "CUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>

TEST(CUtil, FindAfterPos) {
    EXPECT_EQ(CUtil::FindAfterPos("abc", "b", 0), 1);
    EXPECT_EQ(CUtil::FindAfterPos("abc", "b", 1), 1);
    EXPECT_EQ(CUtil::FindAfterPos("abc", "b", 2), -1);
    EXPECT_EQ(CUtil::FindAfterPos("abc", "b", 3), -1);
    EXPECT_EQ(CUtil::FindAfterPos("abc", nullptr, 0), -1);
    EXPECT_EQ(CUtil::FindAfterPos("abc", "", 2), 2);
    EXPECT_EQ(CUtil::FindAfterPos("abcabc", "bc", 2), 4);
    // "\xA9" is the second byte of é (C3 A9) and of © (C2 A9): never a match start.
    EXPECT_EQ(CUtil::FindAfterPos("éx", "\xA9x", 0), -1);
    EXPECT_EQ(CUtil::FindAfterPos("xé©", "©", 0), 3);
}

TEST(CUtil, ReplaceInString) {
    char a[] = "a.b.c";
    CUtil::ReplaceInString(a, '.', '_');
    EXPECT_STREQ(a, "a_b_c");
    char b[] = "abc";
    CUtil::ReplaceInString(b, '.', '_');
    EXPECT_STREQ(b, "abc");
    char c[] = "\xC3\xA9.";
    CUtil::ReplaceInString(c, '\xA9', 'x'); // inside a sequence: untouched
    EXPECT_STREQ(c, "\xC3\xA9.");
    char d[] = "ab";
    CUtil::ReplaceInString(d, '\0', 'x');
    EXPECT_STREQ(d, "ab");
}

TEST(CUtil, ToHexa) {
    struct Case {
        const char* text;
        bool ok;
        unsigned long value;
    } cases[] = {
        {"1A", true, 26},
        {"ff", true, 255},
        {"123456789", true, 0x23456789},
        {"12G", false, 0x120},
        {"0x10", false, 0},
        {"", true, 0},
        {"FFFFFFFF", true, 0xFFFFFFFFul},
        {"-1", false, 0},
        {" 1", false, 0},
    };
    for (const Case& c : cases) {
        unsigned long v = 77;
        EXPECT_EQ(ToHexa(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(CUtil, CheckSum) {
    EXPECT_EQ(Calcul_CheckSum("abc", 0), 0x00636261ul);
    EXPECT_EQ(Calcul_CheckSum("abcde", 0), 0x64636204ul);
    EXPECT_EQ(Calcul_CheckSum("x\\abc", 0), 0x62610063ul);
    EXPECT_EQ(Calcul_CheckSum("x/abc", 0), 0x62610063ul);
    EXPECT_EQ(Calcul_CheckSum("abc", 0x11223344), 0x11415125ul);
    EXPECT_EQ(Calcul_CheckSum("C:\\dir\\", 0x12345678), 0x12345678ul);
    EXPECT_EQ(Calcul_CheckSum("", 0xABCDEF01), 0xABCDEF01ul);
    EXPECT_EQ(Calcul_CheckSum("abc", 0x100000000ul), 0x00636261ul); // 32-bit value
    // Names of every length after separators at every offset, with bytes above 0x7f: each
    // byte i of the name at bits 8 * (i % 4).
    for (const std::string dir : {"", "d/", "dd\\", "ddd/", "a\\b/c/", "x/y\\zz\\"})
        for (size_t len = 0; len < 23; ++len) {
            std::string path = dir;
            for (size_t k = 0; k < len; ++k) {
                const char c = static_cast<char>(0x41 + k * 37 % 190);
                path += c == '\\' ? 'Z' : c;
            }
            uint32_t expected = 0x5a5a1234;
            for (size_t i = dir.size(); i < path.size(); ++i)
                expected ^= static_cast<uint32_t>(static_cast<unsigned char>(path[i]))
                            << (8 * (i % 4));
            EXPECT_EQ(Calcul_CheckSum(path.c_str(), 0x5a5a1234), expected) << path;
        }
}

TEST(CUtil, CopiesAndConversions) {
    char copy[16];
    CUtil::ChaineTCharVersChar("héllo", copy);
    EXPECT_STREQ(copy, "héllo");
    CUtil::ChaineCharVersTChar("", copy);
    EXPECT_STREQ(copy, "");

    for (const char* text : {"plain ascii", "", "C:\\dir\\file.txt"}) {
        wchar_t wide[64];
        char back[64];
        CUtil::ChaineTCharVersWChar(text, wide);
        CUtil::ChaineWCharVersTChar(wide, back);
        EXPECT_STREQ(back, text);
    }
    wchar_t wide[16];
    CUtil::ChaineTCharVersWChar("aé€", wide);
    EXPECT_EQ(std::wstring(wide), L"a\u00e9\u20ac");
    // Only wcslen + 1 = 4 bytes are available: whole characters that fit, terminated.
    char narrow[8];
    std::fill(narrow, narrow + 8, 'x');
    CUtil::ChaineWCharVersTChar(wide, narrow);
    EXPECT_STREQ(narrow, "aé");
    EXPECT_EQ(narrow[4], 'x');
}
