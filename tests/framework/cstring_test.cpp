/*
 * Checks CString from construction to formatting, mostly by comparing the resulting text with a
 * literal. Many tests edit one string step by step, so a later expectation holds only if the
 * earlier edits ran. Null pointers, positions outside the text, sources inside the string's own
 * buffer and characters longer than one byte are covered as well.
 */
#include "framework/CString.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CString, ConstructionAndConcatenation) {
    CString a("abc"), b('x', 3), c("hello", 2), empty((const char*)nullptr);
    EXPECT_STREQ(a, "abc");
    EXPECT_STREQ(b, "xxx");
    EXPECT_STREQ(c, "he");
    EXPECT_TRUE(empty.IsEmpty());
    CString d = a + "-" + b + '!';
    EXPECT_STREQ(d, "abc-xxx!");
    EXPECT_EQ(d.GetLength(), 8);
    CString& alias = d;
    d = alias; // self-assignment keeps the text
    EXPECT_STREQ(d, "abc-xxx!");
    // The source lies inside the buffer being replaced, so the text must not be freed or
    // overwritten before it is copied. Offset 4 skips "abc-".
    d = static_cast<const char*>(d) + 4; // assignment from its own buffer
    EXPECT_STREQ(d, "xxx!");
}

TEST(CString, BufferAccess) {
    CString s;
    char* p = s.GetBuffer(10);
    std::strcpy(p, "12345");
    // Without an argument the length is taken from the terminator that strcpy wrote, hence 5.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 5);
    p = s.GetBufferSetLength(3);
    EXPECT_EQ(s.GetLength(), 3);
    p[0] = 'x';
    // An explicit length cuts the text: "x23" becomes "x2".
    s.ReleaseBuffer(2);
    EXPECT_STREQ(s, "x2");
}

TEST(CString, FindAndExtract) {
    CString s("C:\\dir\\file.txt");
    EXPECT_EQ(s.Find('\\'), 2);
    EXPECT_EQ(s.Find('\\', 3), 6);
    EXPECT_EQ(s.Find("file"), 7);
    EXPECT_EQ(s.Find("zzz"), -1);
    EXPECT_EQ(s.Find('x', 100), -1);
    EXPECT_EQ(s.ReverseFind('\\'), 6);
    EXPECT_STREQ(s.Left(2), "C:");
    EXPECT_STREQ(s.Mid(7), "file.txt");
    EXPECT_STREQ(s.Mid(7, 4), "file");
    // Positions and counts outside the text are clamped, giving an empty or whole string instead
    // of an error.
    EXPECT_STREQ(s.Mid(50), "");
    EXPECT_STREQ(s.Right(3), "txt");
    EXPECT_STREQ(s.Right(100), s);
    EXPECT_STREQ(s.Left(-1), "");
}

TEST(CString, EditInPlace) {
    CString s("  a.b.c \t");
    s.Trim();
    EXPECT_STREQ(s, "a.b.c");
    EXPECT_EQ(s.Replace('.', '_'), 2);
    EXPECT_STREQ(s, "a_b_c");
    EXPECT_EQ(s.Replace("_", "--"), 2);
    EXPECT_STREQ(s, "a--b--c");
    // Remove returns the number of characters taken out, two pairs of dashes here.
    EXPECT_EQ(s.Remove('-'), 4);
    s.Insert(1, "XY");
    EXPECT_STREQ(s, "aXYbc");
    s.Delete(1, 2);
    EXPECT_STREQ(s, "abc");
    CString t("xxhixx");
    t.TrimLeft('x');
    EXPECT_STREQ(t, "hixx");
    t.TrimRight("x");
    EXPECT_STREQ(t, "hi");
}

TEST(CString, CaseAndCompare) {
    CString s("Été déjà");
    s.MakeUpper();
    EXPECT_STREQ(s, "ÉTÉ DÉJÀ");
    s.MakeLower();
    EXPECT_STREQ(s, "été déjà");
    EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
    EXPECT_EQ(CString("ÉTÉ").CompareNoCase("été"), 0);
    EXPECT_LT(CString("abc").Compare("abd"), 0);
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_TRUE(CString("a") == "a");
    CString r("aé");
    // Reversal goes by character; swapping single bytes would break the accented letter.
    r.MakeReverse();
    EXPECT_STREQ(r, "éa");
}

TEST(CString, Format) {
    CString s;
    s.Format("%d-%s-%.2f", 42, "x", 1.5);
    EXPECT_STREQ(s, "42-x-1.50");
    // Long enough to show that the result is not cut to a small fixed buffer.
    std::string big(5000, 'q');
    s.Format("%s", big.c_str());
    EXPECT_EQ(s.GetLength(), 5000);
    s.AppendFormat("%c", '!');
    EXPECT_EQ(s.GetLength(), 5001);
}

TEST(CString, Tokenize) {
    CString s("a,,b;c");
    int pos = 0;
    std::vector<std::string> parts;
    // Tokenize sets pos to -1 when no token is left, so pos is tested after each call. The empty
    // piece between the two commas is skipped.
    for (CString t = s.Tokenize(",;", pos); pos != -1; t = s.Tokenize(",;", pos))
        parts.emplace_back(t);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(CString, FromWideText) {
    EXPECT_STREQ(CString(L"aé€😀"), "aé€😀");
    const wchar_t unpaired[] = {L'x', static_cast<wchar_t>(0xD800), L'y', 0};
    EXPECT_STREQ(CString(unpaired), "x?y"); // no narrow form: the default character
    CString s("old");
    s = static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}
