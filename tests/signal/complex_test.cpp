// Single-precision complex numbers: arithmetic rounded to float, comparisons, exponential, print.
#include "CComplex.h"

#include "testing_support.h"

#include <cmath>
#include <cstring>
#include <fcntl.h>

namespace {

// Compares the stored bytes, so 0.0f and -0.0f count as different and a NaN matches a NaN with the
// same bits. The == operator answers the other way in both cases.
bool Bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(CComplex, ArithmeticAgainstComplex) {
    CComplex a(1, 2), b(3, 4);
    // (1 + 2i)(3 + 4i) gives 3 - 8 = -5 for the real part and 4 + 6 = 10 for the imaginary part,
    // both exact in float.
    CComplex p = a * b;
    EXPECT_EQ(p.GetReal(), -5.0f);
    EXPECT_EQ(p.GetIma(), 10.0f);
    // Multiplying by the conjugate 3 - 4i gives 11 + 2i, and the squared modulus of b is 25, hence
    // 0.44 and 0.08.
    CComplex q = a / b;
    EXPECT_NEAR(q.GetReal(), 0.44f, 1e-6);
    EXPECT_NEAR(q.GetIma(), 0.08f, 1e-6);
    // The quotient's parts: the float product divided by the squared modulus in double.
    EXPECT_TRUE(Bits(q.GetReal(), static_cast<float>(11.0f / 25.0)));
    EXPECT_TRUE(Bits(q.GetIma(), static_cast<float>(2.0f / 25.0)));
    EXPECT_TRUE((a + b) == CComplex(4, 6));
    EXPECT_TRUE((a - b) == CComplex(-2, -2));

    CComplex c = a;
    c *= b;
    EXPECT_TRUE(c == p);
    // Exact equality is possible here because -5 + 10i divided by 3 + 4i has numerators 25 and 50
    // over 25, which leaves no rounding.
    c /= b;
    EXPECT_TRUE(c == a);
    c += b;
    EXPECT_TRUE(c == CComplex(4, 6));
    c -= b;
    EXPECT_TRUE(c == a);
}

TEST(CComplex, ArithmeticAgainstFloat) {
    CComplex a(1, 2);
    // A float operand acts as a real number: adding or subtracting it leaves the imaginary part
    // alone, while multiplying or dividing scales both parts.
    EXPECT_TRUE(a - 1.5f == CComplex(-0.5f, 2));
    EXPECT_TRUE(a + 1.5f == CComplex(2.5f, 2));
    EXPECT_TRUE(a * 2.0f == CComplex(2, 4));
    EXPECT_TRUE(a / 2.0f == CComplex(0.5f, 1));
    CComplex b = a;
    b -= 1.5f;
    EXPECT_TRUE(b == CComplex(-0.5f, 2));
    b = a;
    b += 1.5f;
    EXPECT_TRUE(b == CComplex(2.5f, 2));
    b = a;
    b *= 2.0f;
    EXPECT_TRUE(b == CComplex(2, 4));
    // b still holds (2, 4) from the multiplication, so dividing by 4 gives half of the original a.
    b /= 4.0f;
    EXPECT_TRUE(b == CComplex(0.5f, 1));
}

TEST(CComplex, EachPartRoundedToFloat) {
    // 16777217 is not a float: the sum rounds where a wider accumulator would not.
    CComplex a(16777216.0f, 0.0f);
    a += CComplex(1.0f, 0.0f);
    EXPECT_EQ(a.GetReal(), 16777216.0f);
    CComplex m(3e30f, 0.0f);
    // The square is 9e60, far above the largest float of about 3.4e38, so the part becomes
    // infinite once it is rounded.
    EXPECT_TRUE(std::isinf((m * m).GetReal()));
}

TEST(CComplex, DivisionByZeroGivesInfinitiesOrNan) {
    // Both numerators and the squared modulus are zero, and 0/0 is NaN. The checks accept an
    // infinity as well, since only a finite result would be an error.
    CComplex q = CComplex(1, 1) / CComplex(0, 0);
    EXPECT_FALSE(std::isfinite(q.GetReal()));
    EXPECT_FALSE(std::isfinite(q.GetIma()));
    CComplex r = CComplex(1, 1) / 0.0f;
    EXPECT_TRUE(std::isinf(r.GetReal()));
}

TEST(CComplex, ComparisonsAndZeroTest) {
    EXPECT_TRUE(CComplex(1, 2) == CComplex(1, 2));
    EXPECT_TRUE(CComplex(1, 2) != CComplex(1, 3));
    EXPECT_FALSE(CComplex(NAN, 0) == CComplex(NAN, 0));
    EXPECT_TRUE(CComplex(NAN, 0) != CComplex(NAN, 0));
    // Test_zero is expected to answer true for a number with a nonzero part and false for zero.
    // Negative zero counts as zero, and there is no tolerance: 1e-30 is already nonzero.
    EXPECT_FALSE(CComplex(0, 0).Test_zero());
    EXPECT_FALSE(CComplex(-0.0f, 0).Test_zero());
    EXPECT_TRUE(CComplex(0, 1e-30f).Test_zero());
    EXPECT_FALSE(CComplex().Test_zero());
}

TEST(CComplex, ConjugateMagnitudeAndAccess) {
    CComplex c = CComplex(1, 0).Conjugue();
    EXPECT_EQ(c.GetReal(), 1.0f);
    // The conjugate of a zero imaginary part is -0.0f, which compares equal to 0.0f, so only the
    // sign bit can show the negation.
    EXPECT_TRUE(std::signbit(c.GetIma()));
    EXPECT_EQ(CComplex(3, 4).GetMagnitude(), 5.0f);
    // The true magnitude, about 4.2e20, fits a float, but the squares of 9e40 do not. The expected
    // infinity pins down that they are rounded to float before the root.
    EXPECT_TRUE(std::isinf(CComplex(3e20f, 3e20f).GetMagnitude()));
    CComplex s;
    s.SetReal(7);
    s.SetIma(-8);
    EXPECT_EQ(s.GetReal(), 7.0f);
    EXPECT_EQ(s.GetIma(), -8.0f);
}

TEST(CComplex, Exponential) {
    CComplex e = CComplex::ComplexExp(CComplex(1, 0));
    EXPECT_EQ(e.GetReal(), static_cast<float>(std::exp(1.0)));
    EXPECT_EQ(e.GetIma(), 0.0f);
    CComplex m = CComplex::ComplexExp(CComplex(0, static_cast<float>(M_PI)));
    EXPECT_EQ(m.GetReal(), -1.0f);
    // The float nearest to pi lies about 8.7e-8 above it, so the sine is a small negative number
    // and not zero.
    EXPECT_LT(std::fabs(m.GetIma()), 1e-7f);
    EXPECT_TRUE(Bits(m.GetIma(),
                     static_cast<float>(std::sin(static_cast<double>(static_cast<float>(M_PI))))));
}

TEST(CComplex, DisplayPrintsWithoutLineFeed) {
    marvane_test::TempDir dir;
    const std::string out = dir / "stdout.txt";
    // The redirection of descriptor 1 happens in a child process, which leaves the output of the
    // test runner itself untouched.
    int status = marvane_test::RunInChild([&] {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
        CComplex(1.5f, -2.0f).Display();
        // Text for a file stays in the stdio buffer, so it is flushed before the child returns.
        fflush(stdout);
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(marvane_test::ReadFile(out), "1.5 + -2.0j ");
}

} // namespace
