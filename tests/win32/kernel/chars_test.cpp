#include "win32/windows.h"

#include <gtest/gtest.h>

#include <string>

TEST(Chars, NextStepsOverWholeSequences) {
    const char* s = "aé€😀";
    const char* p = s;
    std::vector<size_t> steps;
    while (*p) {
        const char* n = CharNextA(p);
        steps.push_back(static_cast<size_t>(n - p));
        p = n;
    }
    EXPECT_EQ(steps, (std::vector<size_t>{1, 2, 3, 4}));
    EXPECT_EQ(CharNextA(p), p); // at the end it stays
    EXPECT_EQ(CharPrevA(s, s + 3), s + 1);
    const char bad[] = "\xC3x";
    EXPECT_EQ(CharNextA(bad), bad + 1); // a malformed lead byte counts alone
}

TEST(Chars, CaseMappingKeepsLength) {
    char a[] = "abc àé ß ı";
    CharUpperA(a);
    EXPECT_STREQ(a, "ABC ÀÉ ß ı"); // ß and dotless i have no same-length upper form
    CharLowerA(a);
    EXPECT_STREQ(a, "abc àé ß ı");
    EXPECT_EQ(lstrcmpiA("Straße", "STRASSE") == 0, false);
    EXPECT_EQ(lstrcmpiA("ÉCOLE", "école"), 0);
    EXPECT_LT(lstrcmpiA("a", "B"), 0);
    char buf[4];
    lstrcpynA(buf, "abcdef", 4);
    EXPECT_STREQ(buf, "abc");
}
