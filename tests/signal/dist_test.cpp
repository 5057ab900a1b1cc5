// Index/value pairs: both orderings, stable sorts of the list, the dump.
#include "CDist.h"
#include "LDist.h"

#include "testing_support.h"

#include <vector>

namespace {

// Turns the list into plain pairs in list order, which the tests can compare as a whole with a
// literal.
std::vector<std::pair<int, int>> Pairs(const LDist& l) {
    std::vector<std::pair<int, int>> v;
    for (const CDist& d : l)
        v.emplace_back(d.m_nIndex, d.m_nValeur);
    return v;
}

class DistTest : public ::testing::Test {
protected:
    // The flag is static, and both the tests and the sorts change it. Clearing it after each test
    // gives the next one the ordering by index that it starts from.
    void TearDown() override { CDist::m_bTriParValeur = false; }
};

TEST_F(DistTest, OrderingFollowsTheFlag) {
    EXPECT_FALSE(CDist::m_bTriParValeur);
    CDist a(1, 9), b(2, 5);
    // With the flag clear the index decides, so 1 comes before 2 whatever the values 9 and 5 say.
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(a > b);
    CDist::m_bTriParValeur = true;
    EXPECT_TRUE(a < b); // larger value first
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(b > a);
    CDist n(-3, -7), p(4, 2);
    // By value in descending order, 2 comes before -7.
    EXPECT_TRUE(p < n);
    CDist::m_bTriParValeur = false;
    EXPECT_TRUE(n < p); // signed
}

TEST_F(DistTest, EqualityComparesValuesOnly) {
    for (bool flag : {false, true}) {
        CDist::m_bTriParValeur = flag;
        // Equality ignores both the flag and the index, so two entries can be equal while the
        // ordering still puts one before the other.
        EXPECT_TRUE(CDist(1, 4) == CDist(2, 4));
        EXPECT_FALSE(CDist(1, 4) != CDist(2, 4));
        EXPECT_TRUE(CDist(1, 4) != CDist(1, 5));
    }
    CDist d;
    EXPECT_EQ(d.m_nIndex, 0);
    EXPECT_EQ(d.m_nValeur, 0);
    d = CDist(3, 8);
    EXPECT_EQ(d.m_nIndex, 3);
    EXPECT_EQ(d.m_nValeur, 8);
}

TEST_F(DistTest, SortsAreStableAndDump) {
    LDist l;
    l.push_back(CDist(2, 5));
    l.push_back(CDist(0, 5));
    l.push_back(CDist(1, 9));
    l.push_back(CDist(3, 1));
    l.TriParIndex();
    EXPECT_EQ(Pairs(l), (std::vector<std::pair<int, int>>{{0, 5}, {1, 9}, {2, 5}, {3, 1}}));
    // Indices 0 and 2 share the value 5. The list is already in index order, and a stable sort
    // must keep 0 ahead of 2.
    l.TriParValeur();
    EXPECT_TRUE(CDist::m_bTriParValeur);
    EXPECT_EQ(Pairs(l), (std::vector<std::pair<int, int>>{{1, 9}, {0, 5}, {2, 5}, {3, 1}}));
    // The copy is taken before the list is sorted again, and its front must stay (1, 9).
    LDist copy(l);
    l.TriParIndex();
    EXPECT_FALSE(CDist::m_bTriParValeur);
    EXPECT_EQ(Pairs(copy).front(), (std::pair<int, int>{1, 9}));

    marvane_test::TempDir dir;
    const std::string file = dir / "dump.txt";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    l.dump(f, "L");
    // A null file must be accepted and write nothing: the expected text holds only the first dump.
    l.dump(nullptr, "ignored");
    // Closing flushes the text, so the file is complete before it is read back.
    fclose(f);
    EXPECT_EQ(marvane_test::ReadFile(file), "L\ni=0,v=5\ni=1,v=9\ni=2,v=5\ni=3,v=1\n");
}

} // namespace
