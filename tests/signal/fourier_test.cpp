// Two-dimensional DFT: documented coefficients, step-by-step counters, shared arrays, threads.
#include "CFourier.h"

#include "testing_support.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

bool SameBits(const CComplex& a, const CComplex& b) {
    float x[2] = {a.GetReal(), a.GetIma()}, y[2] = {b.GetReal(), b.GetIma()};
    return std::memcmp(x, y, sizeof x) == 0;
}

// Every coefficient and magnitude of two spectra, bit for bit.
bool SameSpectra(CFourier& a, CFourier& b, unsigned int w, unsigned int h) {
    for (unsigned int v = 0; v < h; ++v)
        for (unsigned int u = 0; u < w; ++u) {
            if (!SameBits(*a.GetDFTPtr(u, v), *b.GetDFTPtr(u, v)))
                return false;
            if (std::memcmp(a.GetDFTAbsPtr(u, v), b.GetDFTAbsPtr(u, v), sizeof(float)) != 0)
                return false;
        }
    return true;
}

// The coefficient as the algorithm writes it: angle in double rounded to float, ComplexExp,
// complex product, sum in row order.
CComplex PlainCoefficient(const CComplex* f, unsigned int w, unsigned int h, unsigned int u,
                          unsigned int v, bool normalise) {
    CComplex s;
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            const float angle = static_cast<float>(
                (static_cast<double>(u) * x / w + static_cast<double>(v) * y / h) *
                (-6.2831854820251465));
            s += CComplex::ComplexExp(CComplex(0, angle)) * f[x + y * w];
        }
    if (normalise)
        s /= static_cast<float>(w * h);
    return s;
}

std::vector<CComplex> RandomGrid(unsigned int n, unsigned int seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-10, 10);
    std::vector<CComplex> g;
    for (unsigned int i = 0; i < n; ++i)
        g.emplace_back(d(rng), d(rng));
    return g;
}

TEST(CFourier, SingleSample) {
    for (bool norm : {false, true}) {
        CFourier f(1, 1);
        CComplex s(3, 4);
        f.ComputeDFT(&s, norm);
        EXPECT_TRUE(*f.GetDFTPtr(0, 0) == CComplex(3, 4));
        EXPECT_EQ(*f.GetDFTAbsPtr(0, 0), 5.0f);
    }
}

TEST(CFourier, ConstantRealGrid) {
    std::vector<float> ones(8, 1.0f);
    for (bool norm : {false, true}) {
        CFourier f(4, 2);
        f.ComputeDFT(ones.data(), norm);
        EXPECT_FLOAT_EQ(f.GetDFTPtr(0, 0)->GetReal(), norm ? 1.0f : 8.0f);
        EXPECT_EQ(f.GetDFTPtr(0, 0)->GetIma(), 0.0f);
        for (unsigned int v = 0; v < 2; ++v)
            for (unsigned int u = 0; u < 4; ++u)
                if (u || v) {
                    EXPECT_NEAR(f.GetDFTPtr(u, v)->GetReal(), 0.0f, 1e-6) << u << "," << v;
                    EXPECT_NEAR(f.GetDFTPtr(u, v)->GetIma(), 0.0f, 1e-6) << u << "," << v;
                    EXPECT_NEAR(*f.GetDFTAbsPtr(u, v), 0.0f, 1e-6);
                }
    }
}

TEST(CFourier, ImpulseAtOriginIsFlat) {
    std::vector<float> g(12, 0.0f);
    g[0] = 1.0f;
    CFourier f(4, 3);
    f.ComputeDFT(g.data(), false);
    for (unsigned int v = 0; v < 3; ++v)
        for (unsigned int u = 0; u < 4; ++u) {
            EXPECT_TRUE(*f.GetDFTPtr(u, v) == CComplex(1, 0));
            EXPECT_EQ(*f.GetDFTAbsPtr(u, v), 1.0f);
        }
}

TEST(CFourier, ShiftedImpulse) {
    float g[4] = {0, 1, 0, 0};
    CFourier f(4, 1);
    f.ComputeDFT(g, false);
    EXPECT_NEAR(f.GetDFTPtr(1, 0)->GetReal(), 0.0f, 1e-6);
    EXPECT_NEAR(f.GetDFTPtr(1, 0)->GetIma(), -1.0f, 1e-6);
    // The step form on real samples reaches the same value through operator*(float).
    CFourier s(4, 1);
    EXPECT_EQ(s.ComputeDFT_StepByStep(g, false, true), 4);
    EXPECT_EQ(s.ComputeDFT_StepByStep(g, false, false), 3);
    EXPECT_EQ(s.ComputeDFT_StepByStep(g, false, false), 2);
    EXPECT_NEAR(s.GetDFTPtr(1, 0)->GetIma(), -1.0f, 1e-6);
}

TEST(CFourier, FullTransformMatchesPlainSum) {
    const unsigned int w = 6, h = 5;
    std::vector<CComplex> g = RandomGrid(w * h, 1);
    for (bool norm : {false, true}) {
        CFourier f(w, h);
        f.ComputeDFT(g.data(), norm);
        for (unsigned int v = 0; v < h; ++v)
            for (unsigned int u = 0; u < w; ++u) {
                CComplex p = PlainCoefficient(g.data(), w, h, u, v, norm);
                ASSERT_TRUE(SameBits(*f.GetDFTPtr(u, v), p)) << u << "," << v;
                ASSERT_EQ(*f.GetDFTAbsPtr(u, v), p.GetMagnitude());
            }
    }
}

TEST(CFourier, ResultsDoNotDependOnThreadCount) {
    const unsigned int w = 24, h = 20;
    std::vector<CComplex> g = RandomGrid(w * h, 2);
    CFourier one(w, h), many(w, h);
    {
        marvane_test::ScopedEnv env("MARVANE_DFT_THREADS", "1");
        one.ComputeDFT(g.data(), true);
    }
    {
        marvane_test::ScopedEnv env("MARVANE_DFT_THREADS", "7");
        many.ComputeDFT(g.data(), true);
    }
    EXPECT_TRUE(SameSpectra(one, many, w, h));
    // The step form computes the same coefficients one by one.
    CFourier step(w, h);
    long left = step.ComputeDFT_StepByStep(g.data(), true, true);
    ASSERT_EQ(left, static_cast<long>(w * h));
    while (left > 0)
        left = step.ComputeDFT_StepByStep(g.data(), true, false);
    EXPECT_TRUE(SameSpectra(one, step, w, h));
}

TEST(CFourier, StepByStepOrderAndCounts) {
    std::vector<CComplex> g = RandomGrid(4, 3);
    CFourier f(2, 2);
    EXPECT_EQ(f.ComputeDFT_StepByStep(g.data(), false, true), 4);
    const unsigned int order[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        const unsigned int u = order[i][0], v = order[i][1];
        EXPECT_TRUE(*f.GetDFTPtr(u, v) == CComplex(0, 0));
        EXPECT_EQ(f.ComputeDFT_StepByStep(g.data(), false, false), 3 - i);
        EXPECT_TRUE(SameBits(*f.GetDFTPtr(u, v), PlainCoefficient(g.data(), 2, 2, u, v, false)));
    }
}

TEST(CFourier, StepPastTheEndComputesNothing) {
    std::vector<CComplex> g = RandomGrid(4, 4);
    CFourier f(2, 2);
    f.ComputeDFT_StepByStep(g.data(), false, true);
    while (f.ComputeDFT_StepByStep(g.data(), false, false) > 0) {
    }
    CFourier before(2, 2);
    before.ComputeDFT(g.data(), false);
    ASSERT_TRUE(SameSpectra(before, f, 2, 2));
    EXPECT_EQ(f.ComputeDFT_StepByStep(g.data(), false, false), 0);
    EXPECT_EQ(f.ComputeDFT_StepByStep(g.data(), true, false), 0);
    EXPECT_TRUE(SameSpectra(before, f, 2, 2));
    // Counters left by a larger grid address nothing in a smaller one.
    CFourier big(8, 8), small(2, 2);
    std::vector<CComplex> bg = RandomGrid(64, 5);
    big.ComputeDFT_StepByStep(bg.data(), false, true);
    for (int i = 0; i < 20; ++i)
        big.ComputeDFT_StepByStep(bg.data(), false, false);
    EXPECT_EQ(small.ComputeDFT_StepByStep(g.data(), false, false), 0);
}

TEST(CFourier, NullGrids) {
    CFourier f(2, 2);
    EXPECT_EQ(f.ComputeDFT_StepByStep(static_cast<CComplex*>(nullptr), false, true), -1);
    EXPECT_EQ(f.ComputeDFT_StepByStep(static_cast<CComplex*>(nullptr), false, false), -1);
    EXPECT_EQ(f.ComputeDFT_StepByStep(static_cast<float*>(nullptr), false, true), -1);
    EXPECT_EQ(f.ComputeDFT_StepByStep(static_cast<float*>(nullptr), false, false), -1);
    f.ComputeDFT(static_cast<CComplex*>(nullptr), false);
    f.ComputeDFT(static_cast<float*>(nullptr), false);
    EXPECT_TRUE(*f.GetDFTPtr(1, 1) == CComplex(0, 0));
}

TEST(CFourier, FormsKeepSeparateCounters) {
    std::vector<CComplex> g = RandomGrid(4, 6);
    float r[4] = {1, 2, 3, 4};
    CFourier f(2, 2);
    f.ComputeDFT_StepByStep(g.data(), false, true);
    f.ComputeDFT_StepByStep(g.data(), false, false);
    EXPECT_EQ(f.ComputeDFT_StepByStep(r, false, true), 4);
    EXPECT_EQ(f.ComputeDFT_StepByStep(g.data(), false, false), 2);
    EXPECT_EQ(f.ComputeDFT_StepByStep(r, false, false), 3);
}

TEST(CFourier, ZeroSizedGrids) {
    for (auto [w, h] : {std::pair{0u, 5u}, std::pair{5u, 0u}, std::pair{0u, 0u}}) {
        CFourier f(w, h);
        CComplex c;
        float x = 0;
        f.ComputeDFT(&c, true);
        f.ComputeDFT(&x, true);
        EXPECT_EQ(f.ComputeDFT_StepByStep(&c, false, true), 0);
        EXPECT_EQ(f.ComputeDFT_StepByStep(&c, false, false), 0);
        EXPECT_EQ(f.ComputeDFT_StepByStep(&x, false, true), 0);
        EXPECT_EQ(f.ComputeDFT_StepByStep(&x, false, false), 0);
    }
}

TEST(CFourier, NanSamplesSpreadWithoutHarm) {
    float g[4] = {1, NAN, 0, INFINITY};
    CFourier f(2, 2);
    f.ComputeDFT(g, false);
    EXPECT_TRUE(std::isnan(f.GetDFTPtr(0, 0)->GetReal()));
    EXPECT_TRUE(std::isnan(*f.GetDFTAbsPtr(1, 1)));
}

TEST(CFourier, CopiesShareArraysAndReleaseThemOnce) {
    float g[4] = {1, 2, 3, 4};
    auto* a = new CFourier(2, 2);
    CFourier b(*a);
    CFourier c(1, 1);
    c = b;
    CFourier& self = c;
    c = self; // self-assignment keeps the arrays
    EXPECT_EQ(b.GetDFTPtr(0, 0), a->GetDFTPtr(0, 0));
    EXPECT_EQ(c.GetDFTPtr(1, 1), a->GetDFTPtr(1, 1));
    a->ComputeDFT(g, false);
    delete a;
    // The arrays live on with the copies.
    EXPECT_EQ(b.GetDFTPtr(0, 0)->GetReal(), 10.0f);
    EXPECT_EQ(*c.GetDFTAbsPtr(0, 0), 10.0f);
    CFourier d(3, 3);
    d = c;
    d = CFourier(2, 1);
    EXPECT_EQ(d.GetDFTPtr(1, 0) - d.GetDFTPtr(0, 0), 1);
}

} // namespace
