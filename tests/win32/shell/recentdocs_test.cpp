#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <string>

using marvane_test::ReadFile;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(RecentDocs, AddRefreshAndClear) {
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", dir / "data");
    std::string a = dir.Write("pictures/a b.png", "png");
    std::string b = dir.Write("pictures/c&d.jpg", "jpg");
    SHAddToRecentDocs(SHARD_PATHA, a.c_str());
    SHAddToRecentDocs(SHARD_PATHA, b.c_str());
    SHAddToRecentDocs(SHARD_PATHA, a.c_str()); // a second use of the same document
    SHAddToRecentDocs(SHARD_PATHA, (dir / "missing.png").c_str());
    std::string xbel = ReadFile(dir / "data/recently-used.xbel");
    EXPECT_EQ(xbel.rfind("<?xml", 0), 0u);
    EXPECT_EQ(Count(xbel, "<bookmark "), 2);
    EXPECT_NE(xbel.find("href=\"file://" + dir.path() + "/pictures/a%20b.png\""), std::string::npos)
        << xbel;
    EXPECT_NE(xbel.find("/pictures/c%26d.jpg"), std::string::npos);
    EXPECT_NE(xbel.find("count=\"2\""), std::string::npos);
    EXPECT_NE(xbel.find("type=\"image/png\""), std::string::npos);
    EXPECT_NE(xbel.find("name=\"test_win32_shell\""), std::string::npos);
    EXPECT_LT(xbel.find("c%26d.jpg"), xbel.find("a%20b.png")); // the latest comes last
    EXPECT_EQ(Count(xbel, "</xbel>"), 1);
    SHAddToRecentDocs(SHARD_PATHA, nullptr);
    EXPECT_EQ(Count(ReadFile(dir / "data/recently-used.xbel"), "<bookmark "), 0);
}
