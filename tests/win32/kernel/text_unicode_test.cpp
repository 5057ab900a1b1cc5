#include "win32/windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Text as UTF-16 in little-endian order (big-endian when swapped).
std::string Utf16(const std::u16string& s, bool swapped = false) {
    std::string out;
    for (char16_t c : s) {
        char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out += swapped ? hi : lo;
        out += swapped ? lo : hi;
    }
    return out;
}

constexpr int kAll = -1;

struct Case {
    const char* what;
    std::string bytes;
    int asked; // kAll: lpiResult is null, and the mask is checked by a second call asking all
    int found;
    BOOL unicode;
};

} // namespace

TEST(IsTextUnicode, TestsAndResults) {
    const int ascii = IS_TEXT_UNICODE_ASCII16, stats = IS_TEXT_UNICODE_STATISTICS,
              controls = IS_TEXT_UNICODE_CONTROLS, nulls = IS_TEXT_UNICODE_NULL_BYTES;
    const Case cases[] = {
        {"ASCII as UTF-16", Utf16(u"Hello"), kAll, ascii | stats | nulls, TRUE},
        {"with line ends", Utf16(u"Hi there\r\n"), kAll, ascii | stats | controls | nulls, TRUE},
        {"signature", Utf16(u"\uFEFFab"), kAll, IS_TEXT_UNICODE_SIGNATURE | ascii | stats | nulls,
         TRUE},
        {"signature alone", Utf16(u"\uFEFF\u4E2D"), kAll, IS_TEXT_UNICODE_SIGNATURE, TRUE},
        {"big-endian with signature", Utf16(u"\uFEFFHi", true), kAll,
         IS_TEXT_UNICODE_REVERSE_SIGNATURE | IS_TEXT_UNICODE_REVERSE_ASCII16 |
             IS_TEXT_UNICODE_REVERSE_STATISTICS | nulls,
         FALSE},
        {"Cyrillic", Utf16(u"Привет"), kAll, stats, TRUE},
        {"CJK with an ideographic space", Utf16(u"日本語\u3000テキスト"), kAll,
         stats | controls | nulls, TRUE},
        {"8-bit text", "Hello world!", kAll, 0, FALSE},
        {"UTF-8 text",
         "Gr\xc3\xbc\xc3\x9f"
         "e aus K\xc3\xb6ln!",
         kAll, 0, FALSE},
        {"odd length", Utf16(u"He") + "l", kAll, IS_TEXT_UNICODE_ODD_LENGTH | ascii | stats | nulls,
         FALSE},
        {"embedded 0", std::string("A\0\0\0B\0", 6), kAll,
         IS_TEXT_UNICODE_ILLEGAL_CHARS | stats | nulls, FALSE},
        {"terminating 0", Utf16(u"AB") + std::string(2, '\0'), kAll, ascii | stats | nulls, TRUE},
        {"packed CR LF", "\r\n\r\n", kAll, IS_TEXT_UNICODE_ILLEGAL_CHARS, FALSE},
        {"0xFFFF", Utf16(u"ab\uFFFF"), kAll, IS_TEXT_UNICODE_ILLEGAL_CHARS | nulls, FALSE},
        {"embedded reversed signature", Utf16(u"ab\uFFFEcd"), kAll,
         IS_TEXT_UNICODE_ILLEGAL_CHARS | nulls, FALSE},
        {"only the signature asked", Utf16(u"Hello"), IS_TEXT_UNICODE_SIGNATURE, 0, FALSE},
        {"only controls asked", Utf16(u"\t"), IS_TEXT_UNICODE_CONTROLS, controls, TRUE},
        {"reversed tests alone", Utf16(u"Hi", true), IS_TEXT_UNICODE_REVERSE_MASK,
         IS_TEXT_UNICODE_REVERSE_ASCII16 | IS_TEXT_UNICODE_REVERSE_STATISTICS, TRUE},
        {"reversed text, all tests", Utf16(u"Hi", true), kAll,
         IS_TEXT_UNICODE_REVERSE_ASCII16 | IS_TEXT_UNICODE_REVERSE_STATISTICS | nulls, FALSE},
        {"a failing test not asked", Utf16(u"He") + "l", IS_TEXT_UNICODE_UNICODE_MASK,
         ascii | stats, TRUE},
        {"one byte", "a", kAll, IS_TEXT_UNICODE_ODD_LENGTH, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int size = static_cast<int>(c.bytes.size());
        if (c.asked == kAll) {
            EXPECT_EQ(IsTextUnicode(c.bytes.data(), size, nullptr), c.unicode);
            int all = IS_TEXT_UNICODE_UNICODE_MASK | IS_TEXT_UNICODE_REVERSE_MASK |
                      IS_TEXT_UNICODE_NOT_UNICODE_MASK | IS_TEXT_UNICODE_NOT_ASCII_MASK;
            EXPECT_EQ(IsTextUnicode(c.bytes.data(), size, &all), c.unicode);
            EXPECT_EQ(all, c.found) << std::hex << all;
        } else {
            int asked = c.asked;
            EXPECT_EQ(IsTextUnicode(c.bytes.data(), size, &asked), c.unicode);
            EXPECT_EQ(asked, c.found) << std::hex << asked;
        }
    }
}

TEST(IsTextUnicode, NothingToTest) {
    int result = IS_TEXT_UNICODE_UNICODE_MASK;
    EXPECT_FALSE(IsTextUnicode(nullptr, 4, &result));
    EXPECT_EQ(result, 0);
    result = IS_TEXT_UNICODE_UNICODE_MASK;
    EXPECT_FALSE(IsTextUnicode("ab", 0, &result));
    EXPECT_EQ(result, 0);
}
