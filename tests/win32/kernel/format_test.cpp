/*
 * Checks message formatting, wsprintfA and MulDiv by comparing exact text and numbers. Two helpers
 * wrap FormatMessageA, one for system error texts and one for format strings with variable
 * arguments, and turn its buffer and length into strings the tests can compare. Cases that depend
 * on buffer size, allocation or argument arrays call FormatMessageA directly.
 */
#include "win32/windows.h"
#include "win32/format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <fstream>
#include <regex>
#include <string>

namespace {

// Inserts are ignored because no arguments are passed, so a text containing %1 keeps it. Failure
// gives an empty string.
std::string FromSystem(DWORD code, DWORD flags = 0) {
    char buf[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | flags,
                             nullptr, code, 0, buf, sizeof buf, nullptr);
    return n ? std::string(buf, n) : std::string();
}

// A failure is returned as text with its error code, so a mismatch in the table shows why the call
// failed.
std::string FromString(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char buf[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING, fmt, 0, 0, buf, sizeof buf, &ap);
    va_end(ap);
    return n ? std::string(buf, n) : "<fail " + std::to_string(GetLastError()) + ">";
}

} // namespace

TEST(FormatMessage, SystemTexts) {
    EXPECT_EQ(FromSystem(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.\r\n");
    EXPECT_EQ(FromSystem(ERROR_ACCESS_DENIED), "Access is denied.\r\n");
    // The width mask flag drops the line break at the end of the text.
    EXPECT_EQ(FromSystem(ERROR_ACCESS_DENIED, FORMAT_MESSAGE_MAX_WIDTH_MASK), "Access is denied.");
    EXPECT_EQ(FromSystem(ERROR_BAD_EXE_FORMAT), "%1 is not a valid Win32 application.\r\n");
    char buf[16];
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xDEAD, 0, buf, 16, nullptr), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MR_MID_NOT_FOUND);
    // Code 2 has a text, but 16 characters cannot hold it, and the call fails instead of cutting
    // it short.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, buf, 16, nullptr), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}

// Every error code the system interface defines has its text.
TEST(FormatMessage, EveryDefinedCodeHasText) {
    std::ifstream in(MARVANE_SOURCE_DIR "/include/win32/errors.h");
    ASSERT_TRUE(in);
    std::string line;
    // Picks up only codes defined as plain decimal numbers with an L suffix.
    std::regex def(R"(#define (ERROR_\w+) (\d+)L)");
    int seen = 0;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, def)) {
            ++seen;
            EXPECT_FALSE(FromSystem(std::stoul(m[2])).empty()) << m[1];
        }
    }
    // Keeps the test from passing without checking anything if the pattern stops matching the
    // header.
    EXPECT_GT(seen, 50);
}

TEST(FormatMessage, Inserts) {
    // An insert without a format is taken as a string. In "%1!*s!" the star takes its width from
    // the arguments first, so 4 and "ab" give two spaces and "ab". "%0" ends the text, which drops
    // " cut".
    struct Case {
        std::string got, want;
    } cases[] = {
        {FromString("%1 and %2", "a", "b"), "a and b"},
        {FromString("%2 then %1, %2 again", "x", "y"), "y then x, y again"},
        {FromString("%1!d! items, %2!04X!", 42, 0xBEEF), "42 items, BEEF"},
        {FromString("%1!-5s!|", "ab"), "ab   |"},
        {FromString("%1!*s!|", 4, "ab"), "  ab|"},
        {FromString("100%% %1%0 cut", "sure"), "100% sure"},
        {FromString("a%nb%tc%rd%.%!", 0), "a\r\nb\tc\rd.!"},
        {FromString("%1!I64u!", (unsigned long long)1 << 40), "1099511627776"},
        {FromString("%1!d!", -7), "-7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(FormatMessage, ArgumentArrayIgnoreInsertsAndAllocation) {
    // With the array flag each insert takes one pointer-sized slot, and the array is passed
    // through the va_list parameter by a cast.
    DWORD_PTR args[] = {(DWORD_PTR) "one", (DWORD_PTR)2};
    char buf[64];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1-%2!u!",
                             0, 0, buf, sizeof buf, (va_list*)args);
    EXPECT_EQ(std::string(buf, n), "one-2");
    n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "%1!d! %2 %%", 0,
                       0, buf, sizeof buf, nullptr);
    EXPECT_EQ(std::string(buf, n), "%1!d! %2 %");
    LPSTR text = nullptr;
    // With the allocate flag the buffer argument is really the address of a pointer that receives
    // the new buffer, hence the cast. The caller owns that buffer and frees it with LocalFree.
    n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, ERROR_INVALID_PARAMETER, 0, (LPSTR)&text, 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "The parameter is incorrect.\r\n");
    EXPECT_EQ(n, strlen(text));
    EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(FormatMessage, WidthBreaksBetweenWords) {
    char buf[128];
    // The low byte of the flags is the line width. "alpha beta" fills exactly 10 columns, so
    // "gamma" moves down. "delta zeta" would also fit in 10, so the break between them comes from
    // %n.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | 10, "alpha beta gamma\r\ndelta%nzeta", 0,
                             0, buf, sizeof buf, nullptr);
    EXPECT_EQ(std::string(buf, n), "alpha beta\r\ngamma\r\ndelta\r\nzeta");
}

TEST(Wsprintf, WindowsConversions) {
    char out[1100];
    // The fields take 2, 5, 3 and 10 characters, and three bars bring the count to 23.
    EXPECT_EQ(wsprintfA(out, "%d|%5d|%-3u|%lu", -3, 42, 7u, (DWORD)4000000000u), 23);
    EXPECT_STREQ(out, "-3|   42|7  |4000000000");
    // %S takes a wide string, and its last character comes out as two UTF-8 bytes.
    wsprintfA(out, "%s %c %x %X %08lx %S", "str", 'c', 255, 255, (DWORD)0xBEEF, L"wide\u00e9");
    EXPECT_STREQ(out, "str c ff FF 0000beef wide\xc3\xa9");
    // %hd keeps the low 16 bits: 70000 - 65536 = 4464.
    wsprintfA(out, "%I64d %hd", (long long)-1 << 40, 70000);
    EXPECT_STREQ(out, "-1099511627776 4464");
    std::string big(2000, 'x');
    // Output stops at 1024 bytes including the zero, so 1023 are counted, and the 1100-byte buffer
    // has room for them.
    EXPECT_EQ(wsprintfA(out, "%s", big.c_str()), 1023);
}

// The product needs 64 bits, and halves round away from zero: 5 * 3 / -2 is -7.5 and gives -8. A
// zero divisor or a result too big for an int gives -1, as with 0x40000000 * 4. The lowest int is
// still a valid result, and so is -1 itself, from -1 * 1 / 2.
TEST(MulDiv, RoundsAndRefuses) {
    struct Case {
        int a, b, c, want;
    } cases[] = {
        {1, 1, 2, 1},
        {-1, 1, 2, -1},
        {3, 2, 4, 2},
        {10, 20, 3, 67},
        {5, 3, -2, -8},
        {100, 96, 72, 133},
        {8, 96, 72, 11},
        {1, 1, 0, -1},
        {0x40000000, 4, 1, -1},
        {-0x40000000, 4, 2, -0x7FFFFFFF - 1},
        {2000000000, 2000000000, 2000000000, 2000000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}
