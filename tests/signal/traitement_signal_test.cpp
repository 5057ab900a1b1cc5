// Signal statistics in single precision, shared sample arrays and the text dump.
#include "CTraitementSignal.h"

#include "testing_support.h"

#include <cmath>
#include <initializer_list>

namespace {

CTraitementSignal Make(std::initializer_list<float> v) {
    CTraitementSignal s(static_cast<unsigned int>(v.size()));
    unsigned int i = 0;
    for (float x : v)
        s.m_pEchantillons[i++] = x;
    return s;
}

TEST(CTraitementSignal, NewSignalHoldsZeros) {
    CTraitementSignal s(4);
    ASSERT_EQ(s.m_nNbEchantillons, 4u);
    for (unsigned int i = 0; i < 4; ++i)
        EXPECT_EQ(s.m_pEchantillons[i], 0.0f);
}

TEST(CTraitementSignal, MeanAndDeviation) {
    CTraitementSignal s = Make({1, 2, 3, 4});
    EXPECT_EQ(s.Mean(), 2.5f);
    float m = 0, d = 0;
    EXPECT_EQ(s.St_deviation(&m, &d), d);
    EXPECT_EQ(m, 2.5f);
    EXPECT_FLOAT_EQ(d, 1.1180340f);
    EXPECT_EQ(s.St_deviation(nullptr, nullptr), d);
}

TEST(CTraitementSignal, SumsRoundToFloat) {
    // 2^24 + 1 + 1: each addition rounds to float and loses the ones.
    CTraitementSignal s = Make({16777216.0f, 1.0f, 1.0f});
    EXPECT_EQ(s.Mean(), static_cast<float>(16777216.0f / 3.0f));
}

TEST(CTraitementSignal, EmptyAndConstantSignals) {
    CTraitementSignal e(0);
    EXPECT_TRUE(std::isnan(e.Mean()));
    float v = 1, m = 1;
    unsigned int i = 9;
    EXPECT_EQ(e.Max(&v, &i), -3.4028235e38f);
    EXPECT_EQ(v, -3.4028235e38f);
    EXPECT_EQ(i, 0u);
    EXPECT_TRUE(std::isnan(e.St_deviation(&m, nullptr)));
    EXPECT_TRUE(std::isnan(m));
    EXPECT_EQ(e.MaxLocal(&v, &i), -1.0f);
    // A constant signal: rounding may make q - m^2 negative, whose root is not a number; when it
    // is exactly 0 the deviation is 0.
    CTraitementSignal c = Make({0.1f, 0.1f, 0.1f});
    float dev = c.St_deviation(nullptr, nullptr);
    EXPECT_TRUE(std::isnan(dev) || dev >= 0.0f);
}

TEST(CTraitementSignal, GlobalMaximum) {
    CTraitementSignal s = Make({3, 7, 7, 2});
    float v = 0;
    unsigned int i = 9;
    EXPECT_EQ(s.Max(&v, &i), 7.0f);
    EXPECT_EQ(v, 7.0f);
    EXPECT_EQ(i, 1u);
    CTraitementSignal n = Make({NAN, 2, NAN, 5, 1});
    EXPECT_EQ(n.Max(nullptr, &i), 5.0f);
    EXPECT_EQ(i, 3u);
}

TEST(CTraitementSignal, FirstLocalMaximum) {
    struct Case {
        std::initializer_list<float> samples;
        float value;
        unsigned int index;
    } cases[] = {
        {{1, 3, 2, 5, 4}, 3, 1},
        {{1, 2, 3}, -1, 0},
        {{2, 2, 1}, -1, 0},
        {{}, -1, 0},
        {{5}, -1, 0},
        {{1, 9}, -1, 0},
        {{0, 4, 4, 0}, -1, 0},
        {{0, 1, 0, 8, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        CTraitementSignal s = Make(c.samples);
        float v = 0;
        unsigned int i = 99;
        EXPECT_EQ(s.MaxLocal(&v, &i), c.value) << c.samples.size();
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(i, c.index);
    }
}

TEST(CTraitementSignal, Correlation) {
    CTraitementSignal a = Make({1, 2, 3});
    CTraitementSignal r(3);
    r.Correlation(&a, &a);
    EXPECT_EQ(r.m_pEchantillons[0], 2.0f / 3.0f);
    EXPECT_EQ(r.m_pEchantillons[1], 0.0f);
    EXPECT_EQ(r.m_pEchantillons[2], -1.0f / 3.0f);
    // In place: the lags come from the samples as they were.
    a.Correlation(&a, &a);
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(a.m_pEchantillons[i], r.m_pEchantillons[i]);
}

TEST(CTraitementSignal, CorrelationRefusesShortOrMissingSignals) {
    CTraitementSignal a = Make({1, 2, 3}), shortOne = Make({1, 2});
    CTraitementSignal r = Make({7, 7, 7});
    r.Correlation(&a, &shortOne);
    r.Correlation(nullptr, &a);
    r.Correlation(&a, nullptr);
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(r.m_pEchantillons[i], 7.0f);
    // Longer inputs are fine: only the first N samples take part, their means use all samples.
    CTraitementSignal longer = Make({1, 2, 3, 10});
    CTraitementSignal two(2);
    two.Correlation(&longer, &longer);
    const float m = 4.0f;
    EXPECT_EQ(two.m_pEchantillons[0], ((1 - m) * (1 - m) + (2 - m) * (2 - m)) / 2.0f);
    EXPECT_EQ(two.m_pEchantillons[1], ((1 - m) * (2 - m)) / 2.0f);
}

TEST(CTraitementSignal, PrintWritesOneSamplePerLine) {
    marvane_test::TempDir dir;
    CTraitementSignal s = Make({0.5f, -1.0f});
    const std::string file = dir / "dump.txt";
    s.Print(file.c_str());
    EXPECT_EQ(marvane_test::ReadFile(file), "0.500000\r\n-1.000000\r\n");
    s.Print((dir / "missing/dump.txt").c_str()); // cannot be opened: nothing happens
    s.Print(nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(CTraitementSignal, CopiesShareSamplesAndReleaseThemOnce) {
    auto* a = new CTraitementSignal(3);
    CTraitementSignal b(*a);
    CTraitementSignal c(1);
    c = b;
    CTraitementSignal& self = c;
    c = self; // self-assignment keeps the arrays
    EXPECT_EQ(b.m_pEchantillons, a->m_pEchantillons);
    EXPECT_EQ(c.m_pEchantillons, a->m_pEchantillons);
    a->m_pEchantillons[2] = 5;
    delete a;
    EXPECT_EQ(b.m_pEchantillons[2], 5.0f);
    EXPECT_EQ(c.Max(nullptr, nullptr), 5.0f);
    c = CTraitementSignal(2);
    EXPECT_EQ(c.m_nNbEchantillons, 2u);
    EXPECT_EQ(b.m_nNbEchantillons, 3u);
}

} // namespace
