// The full 2-D DFT on its worker pool: the same bits as on one core, pool threads reused from
// call to call, two transforms at once, and a child process after fork.
#include "CFourier.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<CComplex> Grid(unsigned int n, unsigned int seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-100, 100);
    std::vector<CComplex> g;
    for (unsigned int i = 0; i < n; ++i)
        g.emplace_back(d(rng), d(rng));
    return g;
}

// Coefficients and magnitudes of a spectrum as raw bits.
std::vector<unsigned char> Bits(CFourier& f, unsigned int w, unsigned int h) {
    std::vector<unsigned char> out;
    for (unsigned int v = 0; v < h; ++v)
        for (unsigned int u = 0; u < w; ++u) {
            float x[3] = {f.GetDFTPtr(u, v)->GetReal(), f.GetDFTPtr(u, v)->GetIma(),
                          *f.GetDFTAbsPtr(u, v)};
            const unsigned char* p = reinterpret_cast<const unsigned char*>(x);
            out.insert(out.end(), p, p + sizeof x);
        }
    return out;
}

std::vector<unsigned char> Transform(const std::vector<CComplex>& g, unsigned int w, unsigned int h,
                                     const char* threads, bool normalise) {
    marvane_test::ScopedEnv env("MARVANE_DFT_THREADS", threads);
    CFourier f(w, h);
    f.ComputeDFT(const_cast<CComplex*>(g.data()), normalise);
    return Bits(f, w, h);
}

TEST(DftPool, SameBitsAsOneCore) {
    const unsigned int w = 32, h = 24;
    const std::vector<CComplex> g = Grid(w * h, 5);
    const std::vector<unsigned char> one = Transform(g, w, h, "1", true);
    const std::vector<unsigned char> raw = Transform(g, w, h, "1", false);
    EXPECT_NE(one, raw);
    for (const char* threads : {"2", "3", "8", "16", "2"}) {
        EXPECT_EQ(Transform(g, w, h, threads, true), one) << threads;
        EXPECT_EQ(Transform(g, w, h, threads, false), raw) << threads;
    }
}

TEST(DftPool, ReusedByOneObject) {
    const unsigned int w = 40, h = 30;
    marvane_test::ScopedEnv env("MARVANE_DFT_THREADS", "4");
    CFourier f(w, h);
    for (unsigned int seed = 1; seed <= 4; ++seed) {
        std::vector<CComplex> g = Grid(w * h, seed);
        f.ComputeDFT(g.data(), true);
        EXPECT_EQ(Bits(f, w, h), Transform(g, w, h, "1", true)) << seed;
    }
}

TEST(DftPool, TwoTransformsAtOnce) {
    const unsigned int w = 32, h = 32;
    const std::vector<CComplex> a = Grid(w * h, 11), b = Grid(w * h, 12);
    const std::vector<unsigned char> ea = Transform(a, w, h, "1", true);
    const std::vector<unsigned char> eb = Transform(b, w, h, "1", true);
    marvane_test::ScopedEnv env("MARVANE_DFT_THREADS", "4");
    std::vector<unsigned char> ga, gb;
    auto run = [&](const std::vector<CComplex>& g, std::vector<unsigned char>& out) {
        for (int i = 0; i < 3; ++i) {
            CFourier f(w, h);
            f.ComputeDFT(const_cast<CComplex*>(g.data()), true);
            out = Bits(f, w, h);
            if (out != (&g == &a ? ea : eb))
                return;
        }
    };
    std::thread t1(run, std::cref(a), std::ref(ga)), t2(run, std::cref(b), std::ref(gb));
    t1.join();
    t2.join();
    EXPECT_EQ(ga, ea);
    EXPECT_EQ(gb, eb);
}

TEST(DftPool, ChildAfterFork) {
    const unsigned int w = 32, h = 32;
    const std::vector<CComplex> g = Grid(w * h, 21);
    const std::vector<unsigned char> expected = Transform(g, w, h, "1", true);
    ASSERT_EQ(Transform(g, w, h, "3", true), expected); // the pool runs in this process
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The parent's pool threads are not in the child: its transform must still finish.
        alarm(60);
        _exit(Transform(g, w, h, "3", true) == expected ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
