// Counting functions in 32-bit arithmetic, wrap-around and huge arguments.
#include "CCombinatoire.h"

#include "testing_support.h"

#include <chrono>
#include <cstdint>

namespace {

TEST(CCombinatoire, Factorials) {
    EXPECT_EQ(CCombinatoire::Factoriel(0), 1);
    EXPECT_EQ(CCombinatoire::Factoriel(1), 1);
    EXPECT_EQ(CCombinatoire::Factoriel(5), 120);
    EXPECT_EQ(CCombinatoire::Factoriel(12), 479001600);
    // 13! = 6227020800 keeps its low 32 bits, as a signed value.
    EXPECT_EQ(CCombinatoire::Factoriel(13), static_cast<std::int32_t>(6227020800ull & 0xFFFFFFFFu));
    EXPECT_EQ(CCombinatoire::Factoriel(13), 1932053504);
    EXPECT_EQ(CCombinatoire::Factoriel(17),
              static_cast<std::int32_t>(355687428096000ull & 0xFFFFFFFFu));
}

TEST(CCombinatoire, Arrangements) {
    struct Case {
        unsigned int n, k;
        bool rep;
        long expected;
    } cases[] = {
        {5, 2, false, 20},
        {5, 2, true, 25},
        {2, 5, true, 32}, // with repetition n^k holds for n < k too
        {2, 5, false, 0},
        {0, 3, true, 0},
        {1, 7, true, 1},
        {5, 0, false, 1},
        {5, 0, true, 1},
        {0, 0, false, 1},
        {3, 3, true, 27},
        {32, 6, true, 1073741824},
        {40, 6, true, INT32_MIN}, // beyond the signed 32-bit range
        {20, 20, true, INT32_MIN},
        {2, 30, true, 1073741824},
        {2, 31, true, INT32_MIN},
        {3, 40, true, INT32_MIN},
        {46340, 2, true, 2147395584}, // 2147395600 rounded to float
        {46341, 2, true, INT32_MIN},
        {16777217, 1, true, 16777216}, // float stops holding every integer beyond 2^24
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCombinatoire::Arrangements(c.n, c.k, c.rep), c.expected)
            << c.n << " " << c.k << " " << c.rep;
}

TEST(CCombinatoire, Permutations) {
    unsigned int counts[3] = {2, 1, 0};
    EXPECT_EQ(CCombinatoire::Permutations(3, nullptr, false), 6);
    EXPECT_EQ(CCombinatoire::Permutations(3, counts, false), 6);
    EXPECT_EQ(CCombinatoire::Permutations(3, counts, true), 3);
    unsigned int four[4] = {2, 2, 0, 0};
    EXPECT_EQ(CCombinatoire::Permutations(4, four, true), 6);
    // A null count array divides by nothing; a count whose factorial wraps to 0 gives 0.
    EXPECT_EQ(CCombinatoire::Permutations(3, nullptr, true), 6);
    unsigned int big[3] = {40, 0, 0};
    EXPECT_EQ(CCombinatoire::Permutations(3, big, true), 0);
}

TEST(CCombinatoire, Combinations) {
    EXPECT_EQ(CCombinatoire::Combinaisons(5, 2, false), 10);
    EXPECT_EQ(CCombinatoire::Combinaisons(5, 2, true), 15);
    EXPECT_EQ(CCombinatoire::Combinaisons(-5, 3, true), -35);
    EXPECT_EQ(CCombinatoire::Combinaisons(-5, 2, false), 10);
    EXPECT_EQ(CCombinatoire::Combinaisons(-5, 3, false), -10);
    EXPECT_EQ(CCombinatoire::Combinaisons(10, 0, false), 1);
    EXPECT_EQ(CCombinatoire::Combinaisons(3, 5, false), 0);
    // Exact only while the falling product fits: 40*39*38*37*36 wraps before the division.
    const std::uint32_t p = 40u * 39u * 38u * 37u * 36u;
    EXPECT_EQ(CCombinatoire::Combinaisons(40, 5, false), static_cast<std::int32_t>(p) / 120);
}

TEST(CCombinatoire, HugeArgumentsGiveWrappedResultsQuickly) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CCombinatoire::Factoriel(4000000000u), 0);
    EXPECT_EQ(CCombinatoire::Arrangements(4000000000u, 3999999999u, false), 0);
    EXPECT_EQ(CCombinatoire::Arrangements(4000000000u, 4000000000u, true), INT32_MIN);
    EXPECT_EQ(CCombinatoire::Combinaisons(INT32_MIN, 3, false),
              -(static_cast<std::int32_t>(0x80000000u * 0x7FFFFFFFu * 0x7FFFFFFEu) / 6));
    EXPECT_EQ(CCombinatoire::Combinaisons(2000000000, 2000000000u, true), 0);
    EXPECT_EQ(CCombinatoire::Combinaisons(100, 40, false), 0); // 40! wraps to 0: no division
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

} // namespace
