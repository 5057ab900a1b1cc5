// Private profile files with broken content: defined results, no overrun, nothing lost on write.
#include "testing_support.h"
#include "win32/windows.h"

#include <filesystem>
#include <map>
#include <random>
#include <vector>

using marvane_test::ReadFile;
using marvane_test::TempDir;

namespace {

std::vector<std::string> Split(const std::vector<char>& buf, DWORD n) {
    std::vector<std::string> out;
    for (size_t i = 0; i < n && buf[i]; i += out.back().size() + 1)
        out.emplace_back(buf.data() + i);
    return out;
}

std::vector<std::string> Sections(const std::string& f) {
    std::vector<char> buf(1 << 16, '#');
    DWORD n = GetPrivateProfileSectionNamesA(buf.data(), static_cast<DWORD>(buf.size()), f.c_str());
    return Split(buf, n);
}

std::vector<std::string> Keys(const std::string& section, const std::string& f) {
    std::vector<char> buf(1 << 16, '#');
    DWORD n = GetPrivateProfileStringA(section.c_str(), nullptr, "", buf.data(),
                                       static_cast<DWORD>(buf.size()), f.c_str());
    return Split(buf, n);
}

std::string Value(const std::string& section, const std::string& key, const std::string& f) {
    std::vector<char> buf(1 << 16, '#');
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", buf.data(),
                             static_cast<DWORD>(buf.size()), f.c_str());
    return buf.data();
}

// Every value reachable through the listings.
std::map<std::string, std::string> AllValues(const std::string& f) {
    std::map<std::string, std::string> out;
    for (const auto& s : Sections(f))
        for (const auto& k : Keys(s, f))
            out[s + "\n" + k] = Value(s, k, f);
    return out;
}

// Reading and listing the file works; adding a key keeps every other value and every line.
void CheckSurvivesWrite(const std::string& f) {
    auto before = AllValues(f);
    std::string original = ReadFile(f);
    ASSERT_TRUE(WritePrivateProfileStringA("added section", "added", "yes", f.c_str()));
    EXPECT_EQ(Value("added section", "added", f), "yes");
    auto after = AllValues(f);
    after.erase("added section\nadded");
    EXPECT_EQ(before, after);
    // Every original line is still there, in order (line ends aside).
    std::string now = ReadFile(f);
    size_t at = 0;
    for (size_t i = 0; i < original.size();) {
        size_t e = original.find_first_of("\r\n", i);
        std::string line = original.substr(i, e == std::string::npos ? std::string::npos : e - i);
        if (!line.empty() && line.find("\xEF\xBB\xBF") != 0) {
            size_t found = now.find(line, at);
            ASSERT_NE(found, std::string::npos) << "line lost";
            at = found + line.size();
        }
        if (e == std::string::npos)
            break;
        i = e + 1;
    }
}

} // namespace

TEST(ProfileBadInput, DefinedResults) {
    TempDir dir;
    std::string longLine(10 * 1024 * 1024, 'v');
    std::mt19937 rng(7);
    std::string garbage(64 * 1024, 0);
    for (char& c : garbage)
        c = static_cast<char>(rng());
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> sections;
    } cases[] = {
        {"nul", std::string("[s]\nk=a\0b\nz=1\n\0[t]\n", 19), {"s"}},
        {"no_equals", "[s]\njust text\nk=1\n", {"s"}},
        {"no_bracket", "[open\nk=1\n[ok]\nx=2", {"open", "ok"}},
        {"no_final_end", "[s]\nk=1", {"s"}},
        {"long_line", "[s]\nlong=" + longLine + "\nafter=1\n", {"s"}},
        {"empty", "", {}},
        {"only_bom", "\xEF\xBB\xBF", {}},
        {"keys_before_section", "orphan=1\n[s]\nk=1\n", {"s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string f = dir.Write(c.name, c.content);
        EXPECT_EQ(Sections(f), c.sections);
        CheckSurvivesWrite(f);
    }
    std::string f = dir.Write("nul2", cases[0].content);
    EXPECT_EQ(Value("s", "k", f), "a"); // the value up to its zero byte
    EXPECT_EQ(Value("s", "z", f), "1");
    f = dir.Write("nb", cases[2].content);
    EXPECT_EQ(Value("open", "k", f), "1");
    f = dir.Write("ll", cases[4].content);
    std::vector<char> small(300, '#');
    DWORD n = GetPrivateProfileStringA("s", "long", "", small.data(), 260, f.c_str());
    EXPECT_EQ(n, 259u);
    EXPECT_EQ(small[259], 0);
    EXPECT_EQ(small[260], '#');
    EXPECT_EQ(Value("s", "after", f), "1");
    EXPECT_EQ(Value("s", "orphan", dir / "keys_before_section"), "<none>");

    f = dir.Write("garbage", garbage);
    AllValues(f);
    CheckSurvivesWrite(f);
}

TEST(ProfileBadInput, SeedCorpusReplays) {
    TempDir dir;
    std::filesystem::path corpus =
        std::filesystem::path(MARVANE_SOURCE_DIR) / "tests/win32/kernel/profile_fuzz/corpus";
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::string f = dir.Write(entry.path().filename().string(), ReadFile(entry.path()));
        CheckSurvivesWrite(f);
        ++count;
    }
    EXPECT_GT(count, 0u);
}
