// Ported code's names: every ...A function and structure of the system interface has its
// generic name in the list the generic header is made from, and the names and helpers of
// <windows.h>, <tchar.h> and <afxwin.h> are what Windows programs expect.
#include <afxwin.h>
#include <shlwapi.h>
#include <tchar.h>

#include "testing_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> ListedNames() {
    std::ifstream in(std::string(MARVANE_SOURCE_DIR) + "/cmake/GenericNames.txt");
    std::set<std::string> names;
    std::string kind, name;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        if (line.empty() || line[0] == '#' || !(fields >> kind >> name))
            continue;
        names.insert(name);
    }
    return names;
}

TEST(GenericNames, EveryNarrowNameHasItsGenericName) {
    std::set<std::string> listed = ListedNames();
    ASSERT_FALSE(listed.empty());
    const std::regex function(R"(MARVANE_API[^(]*\b([A-Za-z_][A-Za-z0-9_]*A)\s*\()");
    const std::regex record(R"(^\}\s*([A-Za-z_][A-Za-z0-9_]*A)\b)");
    const std::regex macro(
        R"(^#define\s+([A-Za-z_][A-Za-z0-9_]*)\s+([A-Za-z_][A-Za-z0-9_]*A)\s*$)");
    std::set<std::string> missing, byMacro;
    std::vector<std::string> found;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(MARVANE_SOURCE_DIR) + "/include/win32")) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, function) && m[1].str().rfind("Marvane", 0) != 0)
                found.push_back(m[1]);
            else if (std::regex_search(line, m, record))
                found.push_back(m[1]);
            else if (std::regex_search(line, m, macro) && m[1].str() + "A" == m[2].str())
                byMacro.insert(m[2]);
        }
    }
    ASSERT_GT(found.size(), 100u);
    for (const std::string& name : found)
        if (!listed.count(name) && !byMacro.count(name))
            missing.insert(name);
    std::string text;
    for (const std::string& name : missing)
        text += " " + name;
    EXPECT_TRUE(missing.empty()) << "add these to cmake/GenericNames.txt:" << text;
}

TEST(GenericNames, NamesResolveToTheNarrowForms) {
    static_assert(&MessageBox == &MessageBoxA);
    static_assert(&SendMessage == &SendMessageA);
    static_assert(&LoadString == &LoadStringA);
    static_assert(&SetDlgItemText == &SetDlgItemTextA);
    static_assert(&GetModuleFileName == &GetModuleFileNameA);
    static_assert(&LoadImage == &LoadImageA);
    static_assert(&PathMatchSpec == &PathMatchSpecA);
    static_assert(&GetProfileString == &GetProfileStringA);
    static_assert(std::is_same_v<LOGFONT, LOGFONTA>);
    static_assert(std::is_same_v<LPTVINSERTSTRUCT, LPTVINSERTSTRUCTA>);
    static_assert(std::is_same_v<WNDCLASSEX, WNDCLASSEXA>);
    static_assert(std::is_same_v<TCHAR, char> && std::is_same_v<LPCTSTR, const char*>);
    EXPECT_STREQ(WC_BUTTON, WC_BUTTONA);
    EXPECT_EQ(TVM_INSERTITEM, TVM_INSERTITEMA);
    char buf[MAX_PATH];
    EXPECT_GT(GetModuleFileName(nullptr, buf, MAX_PATH), 0u);
}

TEST(GenericNames, HelpersOfTheHeaders) {
    int values[7];
    ZeroMemory(values, sizeof values);
    EXPECT_EQ(_countof(values), 7u);
    EXPECT_EQ(values[6], 0);
    EXPECT_EQ(min(3, 9), 3);
    EXPECT_EQ(max(3u, 9u), 9u);
    TCHAR text[16];
    _tcscpy_s(text, _countof(text), _T("abc"));
    EXPECT_EQ(_tcslen(text), 3u);
    EXPECT_EQ(_tcsicmp(text, _T("ABC")), 0);
    EXPECT_EQ(_ttoi(_T("42")), 42);
    EXPECT_EQ(strcpy_s(text, 4, "abcd"), ERANGE);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(sprintf_s(text, "%d-%s", 7, "x"), 3);
    EXPECT_STREQ(text, "7-x");
    EXPECT_EQ(strncpy_s(text, 3, "abcdef", _TRUNCATE), 80);
    EXPECT_STREQ(text, "ab");
    int* p = DEBUG_NEW int(5);
    EXPECT_EQ(*p, 5);
    delete p;
    int evaluated = 0;
    VERIFY(++evaluated == 1);
    EXPECT_EQ(evaluated, 1);
    ASSERT_TRUE(true);
}

TEST(GenericNames, TraceFormsWriteTheDebugOutput) {
    static std::string seen;
    seen.clear();
    MarvaneSetDebugReceiver([](void*, const char* text) { seen += text; }, nullptr);
    TRACE("plain %d\n", 1);
    TRACE(traceAppMsg, 0, "category %s\n", "form");
    TRACE0("zero\n");
    TRACE2("two %d %d\n", 1, 2);
    MarvaneSetDebugReceiver(nullptr, nullptr);
    EXPECT_EQ(seen, "plain 1\ncategory form\nzero\ntwo 1 2\n");
}

TEST(GenericNames, FailedAssertionStopsTheProgram) {
    int r = marvane_test::RunInChild([] {
        freopen("/dev/null", "w", stderr);
        ASSERT(1 + 1 == 3);
        return 0;
    });
    EXPECT_EQ(r, -SIGABRT);
}

} // namespace
