// Radix-2 FFT: the documented examples, the process exits on invalid arguments, and the fast
// transform compared bit for bit with a plain transcription of the algorithm for every type.
#include "CFFT.h"
#include "signal/fft_paths.h"

#include "testing_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <type_traits>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Plain transcription: per-block recurrence, stage after stage, in the order of the algorithm.

unsigned int Bits(unsigned int n) {
    unsigned int b = 0;
    // Finds the lowest set bit, which for a power of two is its logarithm: 8 gives 3. The count
    // must not be zero, as the loop stops only at a set bit.
    while ((n & (1u << b)) == 0)
        ++b;
    return b;
}

// Reverses the lowest bits of the index: with three bits, 3 (011) becomes 6 (110). Applying it
// twice gives the index back.
unsigned int Rev(unsigned int i, unsigned int bits) {
    unsigned int r = 0;
    for (unsigned int b = 0; b < bits; ++b, i >>= 1)
        r = (r << 1) | (i & 1);
    return r;
}

// Sample rules: load for the products, store a product, add, subtract, divide by the count.
template <class T, class W> struct IntRules {
    // T is the type that stores a sample and W the width that counts as its value. For long with a
    // 32-bit W, 0x17FFFFFFF becomes 0x7FFFFFFF.
    static T Norm(T x) { return static_cast<T>(static_cast<W>(x)); }
    static double Load(T x) { return static_cast<double>(static_cast<W>(x)); }
    // The product is cut toward zero by way of long long and then reduced to W. With 16 bits,
    // 40000.7 becomes 40000 and wraps to -25536. Converting straight to the narrow type would be
    // undefined for a value outside its range.
    static T Store(double x) { return static_cast<T>(static_cast<W>(static_cast<long long>(x))); }
    // The sum is formed in long long, where two 32-bit values cannot overflow, and wraps only when
    // it is narrowed: 32767 + 1 gives -32768 with a 16-bit W.
    static T Add(T a, T b) {
        return static_cast<T>(
            static_cast<W>(static_cast<long long>(static_cast<W>(a)) + static_cast<W>(b)));
    }
    // Same scheme as Add. For an unsigned 16-bit W, 1 - 2 is -1 in long long and ends as 65535.
    static T Sub(T a, T b) {
        return static_cast<T>(
            static_cast<W>(static_cast<long long>(static_cast<W>(a)) - static_cast<W>(b)));
    }
    // Integer division cuts toward zero, so both 10 / 4 and -10 / 4 lose their fraction, giving 2
    // and -2. The count is widened, not narrowed to W, so a count of 65536 remains a valid divisor
    // for 16-bit samples.
    static T Div(T a, unsigned int n) {
        return static_cast<T>(
            static_cast<W>(static_cast<long long>(static_cast<W>(a)) / static_cast<long long>(n)));
    }
};

template <class T> struct FloatRules {
    static T Norm(T x) { return x; }
    static double Load(T x) { return x; }
    // Products are computed in double and rounded once here. For float this differs from
    // multiplying in float, where each step would round.
    static T Store(double x) { return static_cast<T>(x); }
    static T Add(T a, T b) { return a + b; }
    static T Sub(T a, T b) { return a - b; }
    // The counts used here are powers of two, which T represents exactly, so the conversion of the
    // divisor loses nothing.
    static T Div(T a, unsigned int n) { return a / static_cast<T>(n); }
};

// Reference transform: copies the input in bit-reversed order, then merges blocks of 2, 4, 8 and
// so on up to n. R supplies the arithmetic on samples. The order of operations is part of the
// result, because rounding depends on it and because ro and io may be the same array.
template <class T, class R>
void PlainFft(unsigned int n, bool inverse, const T* ri, const T* ii, T* ro, T* io) {
    // The forward direction turns by a positive angle: an impulse at index 1 gives +1 as the
    // imaginary part of output 1. The inverse negates the angle.
    const double numerator = inverse ? -6.283185307179586 : 6.283185307179586;
    const unsigned int bits = Bits(n);
    for (unsigned int i = 0; i < n; ++i) {
        // For n = 8, input 1 goes to position 4 and input 3 to position 6. This order lets the
        // following stages work in place.
        const unsigned int j = Rev(i, bits);
        ro[j] = R::Norm(ri[i]);
        // A null imaginary input stands for zeros. This write comes after the one to ro, so it
        // wins when both outputs are one array.
        io[j] = ii ? R::Norm(ii[i]) : T(0);
    }
    unsigned int blockEnd = 1;
    // blockEnd is half of blockSize, that is, the size of the blocks finished by the previous
    // stage.
    for (unsigned int blockSize = 2; blockSize <= n; blockSize <<= 1) {
        // Angle between neighbouring factors: a quarter turn for blocks of 4, an eighth for blocks
        // of 8.
        const double delta = numerator / static_cast<double>(blockSize);
        const double sm2 = std::sin(-2 * delta);
        const double sm1 = std::sin(-delta);
        const double cm2 = std::cos(-2 * delta);
        const double cm1 = std::cos(-delta);
        // Multiplier of the recurrence cos(m d) = 2 cos(d) cos((m - 1) d) - cos((m - 2) d); the
        // sine follows the same rule. It saves calls to sin and cos, but its rounding errors build
        // up along a block, so directly computed factors would not match bit for bit.
        const double w = 2 * cm1;
        for (unsigned int i = 0; i < n; i += blockSize) {
            // The recurrence starts from the angles -2d and -d, which makes the first factor the
            // one for angle 0, about 1 + 0i. Starting afresh in each block gives the blocks of a
            // stage identical factors.
            double ar2 = cm2, ar1 = cm1, ai2 = sm2, ai1 = sm1;
            for (unsigned int j = i, m = 0; m < blockEnd; ++j, ++m) {
                const double ar0 = w * ar1 - ar2;
                ar2 = ar1;
                ar1 = ar0;
                const double ai0 = w * ai1 - ai2;
                ai2 = ai1;
                ai1 = ai0;
                const unsigned int k = j + blockEnd;
                // Both parts of the product are computed before anything is stored, since each
                // needs ro[k] and io[k] unchanged.
                const T tr = R::Store(ar0 * R::Load(ro[k]) - ai0 * R::Load(io[k]));
                const T ti = R::Store(ar0 * R::Load(io[k]) + ai0 * R::Load(ro[k]));
                // The difference goes first: ro[j] is still needed for it and is overwritten by
                // the sum two lines below.
                ro[k] = R::Sub(ro[j], tr);
                io[k] = R::Sub(io[j], ti);
                ro[j] = R::Add(ro[j], tr);
                io[j] = R::Add(io[j], ti);
            }
        }
        blockEnd = blockSize;
    }
    // Only the inverse divides by the count, which makes a forward pass followed by an inverse one
    // return the input, apart from rounding.
    if (inverse)
        for (unsigned int i = 0; i < n; ++i) {
            ro[i] = R::Div(ro[i], n);
            io[i] = R::Div(io[i], n);
        }
}

template <class T> std::vector<T> RandomSamples(std::mt19937_64& rng, unsigned int n) {
    std::vector<T> v(n);
    for (T& x : v) {
        // Floating-point samples stay between -1000 and 1000, which keeps the sums far from
        // overflow. Integers are meant to wrap, so they use any bit pattern.
        if constexpr (std::is_floating_point_v<T>)
            x = static_cast<T>(std::uniform_real_distribution<double>(-1000.0, 1000.0)(rng));
        else
            x = static_cast<T>(rng()); // full range, high bits of 64-bit types included
    }
    return v;
}

template <class T> bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    // A long double carries padding bytes with no defined content, so its memory cannot be
    // compared directly. Comparing the double images tells 0.0 from -0.0, and the second test
    // catches a difference in the extra bits. A NaN counts as different here, even from itself.
    if constexpr (std::is_same_v<T, long double>) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            const double x = static_cast<double>(a[i]), y = static_cast<double>(b[i]);
            if (std::memcmp(&x, &y, sizeof x) != 0 || a[i] != b[i])
                return false;
        }
        return true;
    } else {
        return std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
    }
}

// Runs the library and the transcription on the same random input, both directions, with and
// without imaginary input, and compares every element bit for bit.
template <class T, class R> void CompareWithPlain(unsigned int maxLog2) {
    // The seed is fixed, so a failure can be repeated with the same samples.
    std::mt19937_64 rng(12345 + sizeof(T));
    // One object serves the successive sizes and both directions, so a result that depended on an
    // earlier call would show as a mismatch.
    CFFT<T> fft;
    // Starts at two samples, the smallest count the transform accepts.
    for (unsigned int log2 = 1; log2 <= maxLog2; ++log2) {
        const unsigned int n = 1u << log2;
        std::vector<T> re = RandomSamples<T>(rng, n), im = RandomSamples<T>(rng, n);
        if constexpr (std::is_same_v<T, long double>)
            for (std::size_t i = 0; i < n;
                 ++i) { // inputs that a double holds, as the rules read them
                re[i] = static_cast<double>(re[i]);
                im[i] = static_cast<double>(im[i]);
            }
        for (int inverse = 0; inverse < 2; ++inverse)
            for (int withImag = 0; withImag < 2; ++withImag) {
                std::vector<T> ro(n), io(n), pr(n), pi(n);
                fft.fft(n, inverse, re.data(), withImag ? im.data() : nullptr, ro.data(),
                        io.data());
                PlainFft<T, R>(n, inverse, re.data(), withImag ? im.data() : nullptr, pr.data(),
                               pi.data());
                // The assertion leaves the function at the first mismatch, which is therefore
                // reported for the smallest failing size.
                ASSERT_TRUE(SameBits(ro, pr)) << "n=" << n << " inverse=" << inverse;
                ASSERT_TRUE(SameBits(io, pi)) << "n=" << n << " inverse=" << inverse;
            }
    }
}

// The long double instantiation follows the double rules.
struct LongDoubleRules {
    // Dropping to double on input removes the extra precision, so the following steps see what a
    // double transform would see.
    static long double Norm(long double x) { return static_cast<double>(x); }
    static double Load(long double x) { return static_cast<double>(x); }
    // Widening a double to long double is exact; the rounding already took place in the double
    // product.
    static long double Store(double x) { return x; }
    // The addition is done on doubles and only its result is widened. Adding in long double would
    // keep bits that the double rules round away.
    static long double Add(long double a, long double b) {
        return static_cast<double>(a) + static_cast<double>(b);
    }
    static long double Sub(long double a, long double b) {
        return static_cast<double>(a) - static_cast<double>(b);
    }
    static long double Div(long double a, unsigned int n) {
        return static_cast<double>(a) / static_cast<double>(n);
    }
};

TEST(CFFT, MatchesPlainAlgorithmBitForBit) {
    CompareWithPlain<short, IntRules<short, std::int16_t>>(10);
    CompareWithPlain<unsigned short, IntRules<unsigned short, std::uint16_t>>(10);
    CompareWithPlain<int, IntRules<int, std::int32_t>>(14);
    CompareWithPlain<unsigned int, IntRules<unsigned int, std::uint32_t>>(14);
    // long is 64 bits wide here, yet its value follows 32-bit rules, so the second rule argument
    // is std::int32_t. unsigned long is treated alike.
    CompareWithPlain<long, IntRules<long, std::int32_t>>(14);
    CompareWithPlain<unsigned long, IntRules<unsigned long, std::uint32_t>>(14);
    CompareWithPlain<float, FloatRules<float>>(16);
    CompareWithPlain<double, FloatRules<double>>(16);
    CompareWithPlain<long double, LongDoubleRules>(14);
}

// Each vector path of the float and double transforms, and their scalar code, against the
// transcription. A path the processor lacks falls back to the next narrower one.
using marvane_fft::VectorPath;

// Repeats the choice expected of the library. The 512-bit path needs all four of the listed
// features; a processor that lacks one of them is expected to use AVX2 or, without that, scalar
// code.
VectorPath WidestOfProcessor() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw"))
        return VectorPath::Avx512;
    return __builtin_cpu_supports("avx2") ? VectorPath::Avx2 : VectorPath::Scalar;
}

class CFFTPath : public ::testing::TestWithParam<VectorPath> {
protected:
    // The limit outlives the test that sets it, so it is put back to the widest path for the tests
    // that follow.
    void TearDown() override { marvane_fft::LimitVectorPath(VectorPath::Avx512); }
};

TEST_P(CFFTPath, MatchesPlainAlgorithmBitForBit) {
    marvane_fft::LimitVectorPath(GetParam());
    // Taking the minimum relies on the paths being ordered from narrow to wide: a request for
    // Avx512 on a processor with only AVX2 must end at Avx2.
    EXPECT_EQ(marvane_fft::CurrentVectorPath(), std::min(GetParam(), WidestOfProcessor()));
    CompareWithPlain<float, FloatRules<float>>(16);
    CompareWithPlain<double, FloatRules<double>>(16);
}

INSTANTIATE_TEST_SUITE_P(Paths, CFFTPath,
                         ::testing::Values(VectorPath::Avx512, VectorPath::Avx2,
                                           VectorPath::Scalar),
                         [](const ::testing::TestParamInfo<VectorPath>& info) {
                             // The returned text becomes part of the test's name, where GoogleTest
                             // accepts letters and digits.
                             switch (info.param) {
                             case VectorPath::Avx512:
                                 return "Avx512";
                             case VectorPath::Avx2:
                                 return "Avx2";
                             default:
                                 return "Scalar";
                             }
                         });

// ---------------------------------------------------------------------------------------------
// Documented examples.

TEST(CFFT, ImpulseAtOneForwardAndInverse) {
    double in[4] = {0, 1, 0, 0}, re[4], im[4];
    CFFT<double> fft;
    // An impulse at index 1 makes the output the list of factors itself: 1, i, -1, -i.
    fft.fft(4, 0, in, nullptr, re, im);
    const double fr[4] = {1, 0, -1, 0}, fi[4] = {0, 1, 0, -1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(re[i], fr[i], 1e-12) << i;
        EXPECT_NEAR(im[i], fi[i], 1e-12) << i;
    }
    // The inverse gives the conjugates of these factors divided by 4.
    fft.fft(4, 1, in, nullptr, re, im);
    const double ir[4] = {0.25, 0, -0.25, 0}, ii[4] = {0, -0.25, 0, 0.25};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(re[i], ir[i], 1e-12) << i;
        EXPECT_NEAR(im[i], ii[i], 1e-12) << i;
    }
}

TEST(CFFT, RampOfEightInDouble) {
    double in[8] = {1, 2, 3, 4, 5, 6, 7, 8}, re[8], im[8];
    CFFT<double>().fft(8, 0, in, nullptr, re, im);
    // Element 0 is the plain sum, 36, and element 4 the alternating sum 1 - 2 + 3 - 4 and so on,
    // -4. The imaginary parts 9.6569 and 1.6569 are 4(sqrt 2 + 1) and 4(sqrt 2 - 1), and they are
    // mirrored with opposite sign because the input is real.
    const double er[8] = {36, -4, -4, -4, -4, -4, -4, -4};
    const double ei[8] = {0, -9.6569, -4, -1.6569, 0, 1.6569, 4, 9.6569};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(re[i], er[i], 1e-4) << i;
        EXPECT_NEAR(im[i], ei[i], 1e-4) << i;
    }
}

TEST(CFFT, IntegerInverseTruncates) {
    int in[4] = {10, 0, 0, 0}, re[4], im[4];
    // An impulse at index 0 spreads as 10 to each output, and 10 / 4 is cut to 2, not rounded to
    // 3.
    CFFT<int>().fft(4, 1, in, nullptr, re, im);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(re[i], 2);
        EXPECT_EQ(im[i], 0);
    }
}

TEST(CFFT, ForwardThenInverseRestoresInput) {
    std::mt19937_64 rng(7);
    const unsigned int n = 1024;
    std::vector<double> re = RandomSamples<double>(rng, n), im = RandomSamples<double>(rng, n);
    std::vector<double> fr(n), fi(n), br(n), bi(n);
    CFFT<double> fft;
    fft.fft(n, 0, re.data(), im.data(), fr.data(), fi.data());
    fft.fft(n, 1, fr.data(), fi.data(), br.data(), bi.data());
    for (unsigned int i = 0; i < n; ++i) {
        // The round trip is exact only up to rounding, so a small tolerance replaces the bitwise
        // comparison used elsewhere.
        EXPECT_NEAR(br[i], re[i], 1e-8);
        EXPECT_NEAR(bi[i], im[i], 1e-8);
    }
}

TEST(CFFT, LongElementsKeepThirtyTwoBitRules) {
    // High bits of the 64-bit elements are not part of the value; sums wrap at 32 bits and are
    // sign-extended (long) or zero-extended (unsigned long).
    long in[2] = {0x100000000L + 0x7FFFFFFF, 1}, re[2], im[2];
    // With two samples the transform is just their sum and difference, which makes the wrapping
    // easy to follow.
    CFFT<long>().fft(2, 0, in, nullptr, re, im);
    EXPECT_EQ(re[0], -2147483647L - 1); // 0x7FFFFFFF + 1 wraps
    EXPECT_EQ(re[1], 0x7FFFFFFEL);
    EXPECT_EQ(im[0], 0);
    unsigned long uin[2] = {0xFFFFFFFFul, 1}, ure[2], uim[2];
    CFFT<unsigned long>().fft(2, 0, uin, nullptr, ure, uim);
    // 0xFFFFFFFF + 1 wraps to 0 at 32 bits; a 64-bit sum would be 0x100000000.
    EXPECT_EQ(ure[0], 0ul);
    EXPECT_EQ(ure[1], 0xFFFFFFFEul);
    int iin[2] = {0x7FFFFFFF, 1}, ire[2], iim[2];
    CFFT<int>().fft(2, 0, iin, nullptr, ire, iim);
    // For the same low 32 bits, long and int must give the same values.
    EXPECT_EQ(ire[0], static_cast<int>(re[0]));
    EXPECT_EQ(ire[1], static_cast<int>(re[1]));
}

TEST(CFFT, LongDoubleFollowsDoubleRules) {
    // The extra bits of a long double sample are not part of its value.
    long double in[2] = {1.0L + std::ldexp(1.0L, -60), 0.0L}, re[2], im[2];
    CFFT<long double>().fft(2, 0, in, nullptr, re, im);
    // 1 + 2^-60 fits the 64-bit significand of an x87 long double but rounds to 1 as a double, so
    // sum and difference with zero are both exactly 1.
    EXPECT_EQ(re[0], 1.0L);
    EXPECT_EQ(re[1], 1.0L);
    double din[2] = {1.0, 0.0}, dre[2], dim[2];
    CFFT<double>().fft(2, 0, din, nullptr, dre, dim);
    EXPECT_EQ(static_cast<double>(im[1]), dim[1]);
}

TEST(CFFT, SixteenBitInverseBeyondItsCountDividesByTheCount) {
    // 65536 samples do not fit the 16-bit divisor; the count itself is used.
    const unsigned int n = 65536;
    std::vector<short> in(n, 0), re(n), im(n);
    in[0] = 32767;
    // Cut to 16 bits, the divisor 65536 would be 0. With the full count, 32767 / 65536 gives 0 in
    // each output.
    CFFT<short>().fft(n, 1, in.data(), nullptr, re.data(), im.data());
    // The step of 4097 checks sixteen positions spread over the array, with a different low part
    // each time.
    for (unsigned int i = 0; i < n; i += 4097)
        EXPECT_EQ(re[i], 0);
    std::vector<unsigned short> uin(n, 0), ure(n), uim(n);
    uin[0] = 65535;
    CFFT<unsigned short>().fft(n, 1, uin.data(), nullptr, ure.data(), uim.data());
    EXPECT_EQ(ure[0], 0);
}

TEST(CFFT, NotANumberAndInfinitySpreadWithoutHarm) {
    float in[8] = {0, 0, NAN, 0, 0, 0, INFINITY, 0}, re[8], im[8];
    CFFT<float>().fft(8, 0, in, nullptr, re, im);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(std::isnan(re[i]) || std::isnan(im[i])) << i;
}

TEST(CFFT, OverlappingOutputsFollowThePlainOrder) {
    // One array for both outputs: garbage, but the same garbage as the plain algorithm.
    std::mt19937_64 rng(3);
    const unsigned int n = 64;
    std::vector<double> re = RandomSamples<double>(rng, n);
    std::vector<double> out(n), plain(n);
    // Later writes replace earlier ones in the shared array, so the contents depend on the exact
    // sequence of reads and writes. Code that gathered its results and stored them in another
    // order would differ here.
    CFFT<double>().fft(n, 0, re.data(), nullptr, out.data(), out.data());
    PlainFft<double, FloatRules<double>>(n, false, re.data(), nullptr, plain.data(), plain.data());
    EXPECT_TRUE(SameBits(out, plain));
}

// ---------------------------------------------------------------------------------------------
// Invalid arguments end the process with status 1 and one message on standard error.

struct ExitCase {
    // Suffix of the generated test name, so it must be unique within the list and free of spaces.
    const char* name;
    unsigned int count;
    bool nullRealIn, nullRealOut, nullImagOut;
    // Entire text expected on standard error, line feed included.
    const char* message;
};

// GoogleTest finds this function by argument type and prints the name in its messages; otherwise
// it would show the raw bytes of the struct.
void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class CFFTExit : public ::testing::TestWithParam<ExitCase> {};

// What a child wrote on standard error, without the sanitizers' own reports (a forked child of a
// process with worker threads gets notes about them from the leak checker).
std::string ProgramErrors(const std::string& file) {
    std::istringstream in(marvane_test::ReadFile(file));
    std::string out, line;
    // Drops lines that begin with two equals signs and contain a second pair further on, such as
    // ==123== followed by text. Each kept line gets a line feed, even if the last one in the file
    // had none.
    while (std::getline(in, line))
        if (!(line.size() > 2 && line[0] == '=' && line[1] == '=' &&
              line.find("==", 2) != std::string::npos))
            out += line + "\n";
    return out;
}

TEST_P(CFFTExit, WritesMessageAndExitsWithOne) {
    const ExitCase& c = GetParam();
    marvane_test::TempDir dir;
    const std::string errFile = dir / "stderr.txt";
    // A rejected argument ends the whole process, so the call runs in a child and the runner
    // examines its exit status.
    int status = marvane_test::RunInChild([&] {
        int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Descriptor 2 is redirected before the call, so the message lands in the file whichever
        // way the library writes to standard error.
        dup2(fd, 2);
        close(fd);
        std::vector<float> a(8), b(8), d(8);
        CFFT<float>().fft(c.count, 0, c.nullRealIn ? nullptr : a.data(), nullptr,
                          c.nullRealOut ? nullptr : b.data(), c.nullImagOut ? nullptr : d.data());
        return 0; // not reached
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ProgramErrors(errFile), c.message);
}

// Where several arguments are wrong at once, the message shows which is checked first: the count,
// then RealIn, RealOut and ImagOut.
INSTANTIATE_TEST_SUITE_P(
    Cases, CFFTExit,
    ::testing::Values(
        ExitCase{"Zero", 0, false, false, false,
                 "Erreur dans fft():  NumSamples=0 n'est pas une puissance de deux\n"},
        ExitCase{"One", 1, false, false, false,
                 "Erreur dans fft():  NumSamples=1 n'est pas une puissance de deux\n"},
        ExitCase{"Three", 3, false, false, false,
                 "Erreur dans fft():  NumSamples=3 n'est pas une puissance de deux\n"},
        ExitCase{"Six", 6, false, false, false,
                 "Erreur dans fft():  NumSamples=6 n'est pas une puissance de deux\n"},
        ExitCase{"CountBeforePointers", 6, true, true, true,
                 "Erreur dans fft():  NumSamples=6 n'est pas une puissance de deux\n"},
        ExitCase{"RealInFirst", 8, true, true, true, "Erreur dans fft_float():  RealIn == NULL\n"},
        ExitCase{"RealOut", 8, false, true, true, "Erreur dans fft_float():  RealOut == NULL\n"},
        ExitCase{"ImagOut", 8, false, false, true, "Erreur dans fft_float():  ImagOut == NULL\n"}),
    [](const ::testing::TestParamInfo<ExitCase>& i) { return std::string(i.param.name); });

TEST(CFFT, SmallestCountIsTwo) {
    // Run in a child because a rejected count would end the test program with it.
    int status = marvane_test::RunInChild([] {
        short in[2] = {3, 1}, re[2], im[2];
        CFFT<short>().fft(2, 0, in, nullptr, re, im);
        // 3 + 1 = 4 and 3 - 1 = 2. A wrong result returns 2, which keeps it apart from the status
        // 1 of a rejected argument.
        return re[0] == 4 && re[1] == 2 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

TEST(CFFT, EveryInstantiationUsesTheSameMessage) {
    marvane_test::TempDir dir;
    const std::string errFile = dir / "stderr.txt";
    int status = marvane_test::RunInChild([&] {
        int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
        long double a[4] = {};
        // The real output is the second half of the same array and is valid; only the imaginary
        // output is null, so that check must be the one that reports.
        CFFT<long double>().fft(4, 1, a, nullptr, a + 2, nullptr);
        return 0;
    });
    EXPECT_EQ(status, 1);
    // The text names fft_float for long double samples too, since the wording does not vary with
    // the element type.
    EXPECT_EQ(ProgramErrors(errFile), "Erreur dans fft_float():  ImagOut == NULL\n");
}

} // namespace
