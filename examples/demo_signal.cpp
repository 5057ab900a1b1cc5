// Signal processing: a sampled signal through the FFT and back, its statistics and dump, a curve,
// combinatorics and distance lists, a small image through the 2-D DFT, and a framing rectangle.
#include "demo_sections.h"

#include "CCadrage.h"
#include "CCombinatoire.h"
#include "CComplex.h"
#include "CCourbe1D.h"
#include "CFFT.h"
#include "CFourier.h"
#include "CTraitementSignal.h"
#include "LDist.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs five independent demonstrations, called one after another by Run, on small inputs whose
// results can be worked out by hand. The signal part transforms 64 samples and back, then copies
// them as floats into an object for statistics, autocorrelation and a text dump. The others plot a
// curve in characters, count arrangements and sort scores, transform a striped image in two ways,
// and move a frame step by step. Inputs are generated in place, so there is nothing to load.
void ShowSignal() {
    // 64 samples: a 5-cycle sine of amplitude 2 plus a 12-cycle one of amplitude 0.5, offset 1.
    const unsigned int n = 64;
    std::vector<double> x(n), re(n), im(n), back(n), backIm(n);
    for (unsigned int i = 0; i < n; ++i)
        x[i] = 1.0 + 2.0 * std::sin(2 * M_PI * 5 * i / n) + 0.5 * std::sin(2 * M_PI * 12 * i / n);
    CFFT<double> fft;
    fft.fft(n, 0, x.data(), nullptr, re.data(), im.data());
    std::printf("FFT of %u samples; bins with magnitude above 1:\n", n);
    for (unsigned int k = 0; k <= n / 2; ++k) {
        const double mag = std::hypot(re[k], im[k]);
        if (mag > 1.0)
            std::printf("  bin %2u  magnitude %8.3f  (amplitude %.3f)\n", k, mag,
                        k == 0 ? mag / n : 2 * mag / n);
    }
    fft.fft(n, 1, re.data(), im.data(), back.data(), backIm.data());
    double worst = 0;
    for (unsigned int i = 0; i < n; ++i)
        worst = std::max(worst, std::fabs(back[i] - x[i]));
    std::printf("inverse FFT restores the samples, largest error %.3g\n", worst);

    CTraitementSignal s(n);
    for (unsigned int i = 0; i < n; ++i)
        s.m_pEchantillons[i] = static_cast<float>(x[i]);
    float mean = 0, dev = 0, peak = 0;
    unsigned int peakAt = 0, localAt = 0;
    s.St_deviation(&mean, &dev);
    s.Max(&peak, &peakAt);
    float local = s.MaxLocal(nullptr, &localAt);
    std::printf("statistics: mean %.4f, deviation %.4f, maximum %.4f at %u, first local maximum "
                "%.4f at %u\n",
                mean, dev, peak, peakAt, local, localAt);
    CTraitementSignal corr(n);
    corr.Correlation(&s, &s);
    std::printf("autocorrelation: lag 0 %.4f, lag 13 %.4f (one period of the 5-cycle sine)\n",
                corr.m_pEchantillons[0], corr.m_pEchantillons[13]);

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "marvane-demo-signal";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "signal.txt").string();
    s.Print(file.c_str());
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("dump %s: %zu bytes, first line %s\n", file.c_str(), text.size(),
                text.substr(0, text.find('\r')).c_str());
    std::filesystem::remove_all(dir);
}

// Fills the curve with a damped cosine that starts at 20, then plots it using the transformed
// values. The transformation has to come before the plot, which reads its range from it.
void ShowCurve() {
    CCourbe1D c(RGB(0, 128, 255));
    for (int i = 0; i < 50; ++i)
        c.Add(20.0 * std::exp(-i / 15.0) * std::cos(i / 3.0));
    c.Transformation(-2.0, 100.0); // screen rows grow downwards
    std::printf("curve of %d samples, colour 0x%06lX: min %.3f max %.3f mean %.3f\n",
                c.Donne_NbEchantillons(), c.Donne_Couleur(), c.Donne_ValMin(), c.Donne_ValMax(),
                c.Donne_Moyenne());
    std::printf("transformed for display: rows %.1f ... %.1f; sample 10 -> %.2f\n",
                c.Donne_ValMaxTransforme(), c.Donne_ValMinTransforme(), c.Donne_ValTransforme(10));
    // A small text plot of the transformed values.
    const int rows = 8;
    for (int r = 0; r < rows; ++r) {
        std::string line;
        // The factor is negative, so the largest sample has the smallest row number and serves as
        // the upper edge.
        const double lo = c.Donne_ValMaxTransforme(), hi = c.Donne_ValMinTransforme();
        for (int i = 0; i < c.Donne_NbEchantillons(); ++i) {
            // Scales a value to the rows 0 to 7, with 0.5 added so that the cast rounds. The edges
            // give 0.5 and 7.5, hence rows 0 and 7, and a value halfway gives 4.0, hence row 4.
            // The samples must not all be equal, or hi - lo would be 0.
            const int row =
                static_cast<int>((c.Donne_ValTransforme(i) - lo) / (hi - lo) * (rows - 1) + 0.5);
            // Each sample matches a single row, so every column ends up with one star over the
            // whole plot.
            line += row == r ? '*' : ' ';
        }
        std::printf("  |%s|\n", line.c_str());
    }
}

void ShowCombinatorics() {
    // 12! = 479001600 is the last factorial below 2^31, which is why 13! is the example for
    // wrapping. Choosing 3 of 10 gives 120, and 220 when repetition is allowed.
    std::printf("12! = %ld, 13! wraps to %ld; C(10, 3) = %ld; with repetition %ld; C(-5, 3) "
                "with repetition = %ld\n",
                CCombinatoire::Factoriel(12), CCombinatoire::Factoriel(13),
                CCombinatoire::Combinaisons(10, 3, false), CCombinatoire::Combinaisons(10, 3, true),
                CCombinatoire::Combinaisons(-5, 3, true));
    // The entries are counts per letter and add up to the 7 passed below. One letter occurring
    // twice halves 7!, giving 5040 / 2 = 2520.
    unsigned int letters[7] = {1, 1, 1, 1, 1, 2, 0}; // "ABCDEFF"-like: one letter twice
    std::printf("arrangements of 7 letters with one repeated: %ld\n",
                CCombinatoire::Permutations(7, letters, true));
    LDist l;
    const int scores[] = {42, 17, 99, 17, 63};
    for (int i = 0; i < 5; ++i)
        l.push_back(CDist(i, scores[i]));
    l.TriParValeur();
    l.dump(stdout, "scores, best first:");
    l.TriParIndex();
    // The flag is static and shared by every CDist, so it is reset for later users.
    CDist::m_bTriParValeur = false;
}

// Transforms the same image twice, in one call and in steps, so that the two values printed for
// F(4,0) can be compared.
void ShowImage() {
    // 16 x 8 image: vertical stripes with a period of 4 pixels on a constant background.
    const unsigned int w = 16, h = 8;
    std::vector<float> img(w * h);
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x)
            img[x + y * w] = 10.0f + (x % 4 < 2 ? 5.0f : -5.0f);
    CFourier f(w, h);
    f.ComputeDFT(img.data(), true);
    std::printf("2-D DFT of a %u x %u striped image (normalised magnitudes, row v = 0):\n ", w, h);
    for (unsigned int u = 0; u < w; ++u)
        std::printf(" %5.2f", *f.GetDFTAbsPtr(u, 0));
    std::printf("\n");
    float other = 0;
    // The rows are identical, so for v above 0 their contributions cancel and what remains is
    // rounding error.
    for (unsigned int v = 1; v < h; ++v)
        for (unsigned int u = 0; u < w; ++u)
            other = std::max(other, *f.GetDFTAbsPtr(u, v));
    std::printf("largest magnitude off row 0: %.2g (the stripes are vertical)\n", other);
    CComplex dc = *f.GetDFTPtr(0, 0);
    std::printf("mean level F(0,0) = ");
    dc.Display();
    std::printf("\n");

    // The same coefficients one call at a time.
    CFourier g(w, h);
    // The last argument is true on this first call and false on the later ones, which continue the
    // work. The same image has to be passed each time.
    long left = g.ComputeDFT_StepByStep(img.data(), true, true), calls = 0;
    while (left > 0) {
        left = g.ComputeDFT_StepByStep(img.data(), true, false);
        // Counts the calls made inside the loop, so the starting call is not included in the
        // printed number.
        ++calls;
    }
    std::printf("step by step: %ld calls, F(4,0) = %.4f (full transform %.4f)\n", calls,
                *g.GetDFTAbsPtr(4, 0), *f.GetDFTAbsPtr(4, 0));
}

// Shows how successive operations build up on one frame. The largest square in 640 x 480 has a
// side of 480, and centring it leaves 80 pixels on the left and right.
void ShowFrame() {
    CCadrage c;
    c.CadrageMaximum(640, 480, 1.0); // a square frame in a 4:3 image
    c.Centre();
    RECT rc = {0, 0, 640, 480};
    RECT r = c.DonneRect(rc);
    std::printf("square frame centred in 640 x 480: (%ld, %ld, %ld, %ld)\n",
                static_cast<long>(r.left), static_cast<long>(r.top), static_cast<long>(r.right),
                static_cast<long>(r.bottom));
    // These calls change the frame already centred above rather than starting afresh, so their
    // order is part of the printed result.
    c.Inflate(-0.05);
    c.Offset(0.1, 0.0);
    c.Rotation(Angle_90);
    r = c.DonneRect(rc);
    std::printf("shrunk, moved right and turned 90 degrees: (%ld, %ld, %ld, %ld), ratio %.3f\n",
                static_cast<long>(r.left), static_cast<long>(r.top), static_cast<long>(r.right),
                static_cast<long>(r.bottom), c.Donne_Ratio());
}

void Run() {
    ShowSignal();
    ShowCurve();
    ShowCombinatorics();
    ShowImage();
    ShowFrame();
}

} // namespace

// The rank is pasted into the variable's name, so it must be a plain number. The static object
// registers Run before main starts.
MARVANE_DEMO_SECTION(60, "Signal processing and maths", Run);
