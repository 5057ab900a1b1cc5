#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::wstring ToWide(const std::string& s, DWORD flags = 0) {
    int n = MultiByteToWideChar(CP_UTF8, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    if (n > 0) {
        EXPECT_EQ(
            MultiByteToWideChar(CP_UTF8, flags, s.data(), static_cast<int>(s.size()), w.data(), n),
            n);
    }
    return w;
}

std::string ToNarrow(const std::wstring& w, BOOL* used = nullptr) {
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, used);
    std::string s(static_cast<size_t>(n), '\0');
    if (n > 0) {
        EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n,
                                      nullptr, used),
                  n);
    }
    return s;
}

} // namespace

TEST(TextConv, ValidTextRoundTripsExactly) {
    for (const char* text : {"plain", "aé€😀z", "\xF4\x8F\xBF\xBF", "中文 текст"}) {
        std::wstring w = ToWide(text);
        BOOL used = TRUE;
        EXPECT_EQ(ToNarrow(w, &used), text);
        EXPECT_FALSE(used);
    }
    EXPECT_EQ(ToWide("aé€😀"), std::wstring(L"a\u00e9\u20ac\U0001F600"));
}

TEST(TextConv, MalformedInputBecomesReplacementOrFails) {
    struct Case {
        const char* in;
        std::wstring out;
    } cases[] = {
        {"a\xC3z", L"a\uFFFDz"},                 // truncated sequence
        {"\xC0\xAF", L"\uFFFD\uFFFD"},           // overlong form
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {"\xFF", L"\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToWide(c.in), c.out) << c.in;
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.in, -1, nullptr, 0), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
}

TEST(TextConv, UnmappableWideUsesDefaultChar) {
    std::wstring w = {L'a', static_cast<wchar_t>(0xD800), L'b', static_cast<wchar_t>(0x110000)};
    BOOL used = FALSE;
    EXPECT_EQ(ToNarrow(w, &used), "a?b?");
    EXPECT_TRUE(used);
    char buf[16];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, w.data(), 2, buf, sizeof buf, "#", nullptr), 2);
    EXPECT_EQ(std::string(buf, 2), "a#");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w.data(), 2, buf, sizeof buf,
                                  nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(TextConv, TerminatorSizeQueryAndShortBuffers) {
    const char* text = "é€";
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 3); // terminator counted
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 2, nullptr, 0), 1);
    wchar_t wbuf[4] = {L'x', L'x', L'x', L'x'};
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wbuf, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(wbuf[2], L'x'); // never past the capacity
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wbuf, 3), 3);
    EXPECT_EQ(std::wstring(wbuf), L"\u00e9\u20ac");

    const wchar_t* wide = L"\u00e9\u20ac";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr), 6);
    char nbuf[8];
    std::memset(nbuf, 'x', sizeof nbuf);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nbuf, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(nbuf[4], 'x');
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nbuf, 6, nullptr, nullptr), 6);
    EXPECT_STREQ(nbuf, "é€");
}

TEST(TextConv, BadArgumentsAndUtf32) {
    wchar_t w[4];
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", -1, w, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 0, w, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, w, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0x100, "a", -1, w, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));

    const wchar_t* wide = L"A\U0001F600";
    char units[16];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF32, 0, wide, 2, units, sizeof units, nullptr, nullptr), 8);
    wchar_t back[2];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF32, 0, units, 8, back, 2), 2);
    EXPECT_EQ(std::wstring(back, 2), std::wstring(wide, 2));
    const uint32_t terminated[] = {0x41, 0x1F600, 0};
    EXPECT_EQ(
        MultiByteToWideChar(CP_UTF32, 0, reinterpret_cast<const char*>(terminated), -1, nullptr, 0),
        3);
}

TEST(TextConv, LeadBytes) {
    EXPECT_FALSE(IsDBCSLeadByte('a'));
    EXPECT_FALSE(IsDBCSLeadByte(0x80)); // continuation
    EXPECT_FALSE(IsDBCSLeadByte(0xC1)); // only overlong forms start with it
    EXPECT_TRUE(IsDBCSLeadByte(0xC3));
    EXPECT_TRUE(IsDBCSLeadByteEx(CP_UTF8, 0xF0));
    EXPECT_FALSE(IsDBCSLeadByte(0xF5));
}
