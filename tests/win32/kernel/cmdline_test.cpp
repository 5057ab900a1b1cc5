// CommandLineToArgvW: the program name's own rule, quoting and backslashes, one LocalAlloc block.
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::wstring>;

Args Parse(const wchar_t* line) {
    int n = -1;
    LPWSTR* argv = CommandLineToArgvW(line, &n);
    EXPECT_NE(argv, nullptr);
    Args out;
    if (!argv)
        return out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(argv[i]);
    EXPECT_EQ(argv[n], nullptr);
    EXPECT_EQ(LocalFree(argv), nullptr); // one block
    return out;
}

} // namespace

TEST(CommandLineToArgv, DocumentedRules) {
    struct Case {
        const wchar_t* line;
        Args want;
    } cases[] = {
        // The program name ends at the first blank, or at the closing quote when quoted;
        // backslashes and quotes mean nothing special in it.
        {LR"(C:\a\"b c)", {LR"(C:\a\"b)", L"c"}},
        {LR"("C:\dir\" x)", {LR"(C:\dir\)", L"x"}},
        {LR"("a b"c d)", {L"a b", L"c", L"d"}},
        {LR"(p"q r)", {LR"(p"q)", L"r"}},
        // Leading blanks give an empty program name; trailing blanks are ignored.
        {L"  a b", {L"", L"a", L"b"}},
        {L"p a  \t ", {L"p", L"a"}},
        // Quotes toggle the quoted mode anywhere in an argument.
        {LR"(p a"b c"d)", {L"p", L"ab cd"}},
        {LR"(p "" "a b")", {L"p", L"", L"a b"}},
        {LR"(p "unclosed arg)", {L"p", L"unclosed arg"}},
        // 2n backslashes and a quote: n backslashes and the quote toggles.
        {LR"(p a\\"b c")", {L"p", LR"(a\b c)"}},
        {LR"(p \\\\"x y")", {L"p", LR"(\\x y)"}},
        // 2n+1 backslashes and a quote: n backslashes and a literal quote.
        {LR"(p a\"b)", {L"p", LR"(a"b)"}},
        {LR"(p \\\"x)", {L"p", LR"(\"x)"}},
        {LR"(p "a\"b c")", {L"p", LR"(a"b c)"}},
        // Backslashes without a quote are themselves.
        {LR"(p a\\b\ c\)", {L"p", LR"(a\\b\)", LR"(c\)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.line), c.want) << std::wstring(c.line).size();
}

TEST(CommandLineToArgv, EmptyLineAndMissingCount) {
    Args self = Parse(L"");
    ASSERT_EQ(self.size(), 1u);
    char path[4096];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    EXPECT_EQ(self[0], std::wstring(path, path + n));
    SetLastError(0);
    EXPECT_EQ(CommandLineToArgvW(L"p a", nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
