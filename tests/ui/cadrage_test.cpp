// Framing rectangle: normalised geometry, refusals that leave the frame untouched, mapping to
// pixels.
#include "CCadrage.h"

#include "testing_support.h"

#include <cmath>

namespace {

struct Edges {
    double l, t, r, b;
};

Edges Get(const CCadrage& c) {
    Edges e{};
    c.Donne(e.l, e.t, e.r, e.b);
    return e;
}

void ExpectEdges(const CCadrage& c, Edges want, double tol = 0.0) {
    Edges e = Get(c);
    EXPECT_NEAR(e.l, want.l, tol);
    EXPECT_NEAR(e.t, want.t, tol);
    EXPECT_NEAR(e.r, want.r, tol);
    EXPECT_NEAR(e.b, want.b, tol);
}

RECT Rect(LONG l, LONG t, LONG r, LONG b) {
    return RECT{l, t, r, b};
}

TEST(CCadrage, NewFrameIsTheWholeImage) {
    CCadrage c;
    ExpectEdges(c, {0, 0, 1, 1});
    EXPECT_EQ(c.Donne_Ratio(), 1.0);
    for (RECT rc : {Rect(0, 0, 640, 480), Rect(-7, 3, 13, 99), Rect(5, 5, 5, 5)}) {
        RECT r = c.DonneRect(rc);
        EXPECT_EQ(r.left, rc.left);
        EXPECT_EQ(r.top, rc.top);
        EXPECT_EQ(r.right, rc.right);
        EXPECT_EQ(r.bottom, rc.bottom);
    }
}

TEST(CCadrage, CopiesAreIndependent) {
    CCadrage a;
    a.Affecte(0.1, 0.2, 0.5, 0.6);
    CCadrage b(a);
    ExpectEdges(b, {0.1, 0.2, 0.5, 0.6});
    EXPECT_EQ(b.Donne_Ratio(), a.Donne_Ratio());
    a.Miroir();
    ExpectEdges(b, {0.1, 0.2, 0.5, 0.6});
    CCadrage c;
    c = a;
    ExpectEdges(c, Get(a));
    CCadrage d;
    d.CopyCadrage(b);
    ExpectEdges(d, {0.1, 0.2, 0.5, 0.6});
    // Assignment copies the stored ratio without recomputing it.
    CCadrage e;
    e.Affecte(0, 0, 0.5, 0.5);
    e.InflateMax(); // ratio 1 -> (0, 0, 1, 1) keeps ratio 1
    CCadrage f;
    f.Affecte(0, 0, 1, 0.5);
    CCadrage g;
    g = f;
    EXPECT_EQ(g.Donne_Ratio(), 2.0);
}

TEST(CCadrage, OffsetRefusesAnyEdgeOutside) {
    CCadrage c;
    EXPECT_FALSE(c.Offset(0.1, 0));
    ExpectEdges(c, {0, 0, 1, 1});
    c.Affecte(0.25, 0.25, 0.75, 0.75);
    EXPECT_TRUE(c.Offset(0.25, -0.25)); // edges exactly on 1 and 0 are inside
    ExpectEdges(c, {0.5, 0, 1, 0.5});
    EXPECT_FALSE(c.Offset(0, NAN));
    EXPECT_FALSE(c.Offset(1e-12, 0));
    ExpectEdges(c, {0.5, 0, 1, 0.5});
    EXPECT_EQ(c.Donne_Ratio(), 1.0);
}

TEST(CCadrage, InflatePushesBackInsideAndKeepsRatio) {
    CCadrage c;
    c.Affecte(0, 0.25, 0.5, 0.75);
    EXPECT_TRUE(c.Inflate(0.1));
    ExpectEdges(c, {0, 0.15, 0.7, 0.85}, 1e-15);
    EXPECT_EQ(c.Donne_Ratio(), 1.0);

    CCadrage whole;
    EXPECT_FALSE(whole.Inflate(0.01));
    EXPECT_FALSE(whole.Inflate(NAN));
    ExpectEdges(whole, {0, 0, 1, 1});

    CCadrage s;
    s.Affecte(0.25, 0.375, 0.75, 0.625); // ratio 2
    EXPECT_TRUE(s.Inflate(-0.125));
    ExpectEdges(s, {0.375, 0.4375, 0.625, 0.5625});
    EXPECT_EQ(s.Donne_Ratio(), 2.0);
    // A frame too wide for the image is refused and left alone.
    CCadrage w;
    w.Affecte(0.1, 0.4, 0.9, 0.6);
    EXPECT_FALSE(w.Inflate(0.2));
    ExpectEdges(w, {0.1, 0.4, 0.9, 0.6});
}

TEST(CCadrage, RotationsAndMirror) {
    CCadrage c;
    c.Affecte(0.25, 0.125, 0.75, 0.5);
    c.Rotation(Angle_90);
    ExpectEdges(c, {0.125, 0.25, 0.5, 0.75});
    EXPECT_EQ(c.Donne_Ratio(), 0.375 / 0.5);
    c.Rotation(Angle_270);
    ExpectEdges(c, {0.25, 0.125, 0.75, 0.5});
    EXPECT_EQ(c.Donne_Ratio(), 0.5 / 0.375);
    c.Inverse();
    ExpectEdges(c, {0.25, 0.5, 0.75, 0.875});
    c.Inverse();
    ExpectEdges(c, {0.25, 0.125, 0.75, 0.5});
    c.Rotation(Angle_180);
    ExpectEdges(c, {0.25, 0.5, 0.75, 0.875});
    c.Rotation(Angle_180);

    CCadrage before(c);
    c.Rotation(static_cast<e_Angle>(45));
    c.Rotation(static_cast<e_Angle>(-90));
    ExpectEdges(c, Get(before));
    EXPECT_EQ(c.Donne_Ratio(), before.Donne_Ratio());

    c.Affecte(0.1, 0.2, 0.4, 0.6);
    const double ratio = c.Donne_Ratio();
    c.Miroir();
    ExpectEdges(c, {0.6, 0.2, 0.9, 0.6}, 1e-15);
    EXPECT_EQ(c.Donne_Ratio(), ratio);
}

TEST(CCadrage, LargestFrames) {
    CCadrage c;
    c.Affecte(0.5, 0.5, 1, 0.75); // ratio 2
    c.InflateMax();
    ExpectEdges(c, {0, 0, 1, 0.5});
    c.Affecte(0.5, 0.25, 0.75, 0.75); // ratio 0.5
    c.InflateMax();
    ExpectEdges(c, {0, 0, 0.5, 1});
    EXPECT_EQ(c.Donne_Ratio(), 0.5);

    c.CadrageMaximum(200, 100, 1);
    ExpectEdges(c, {0, 0, 0.5, 1});
    EXPECT_EQ(c.Donne_Ratio(), 0.5);
    c.CadrageMaximum(100, 200, 1);
    ExpectEdges(c, {0, 0, 1, 0.5});
    EXPECT_EQ(c.Donne_Ratio(), 2.0);
    c.Centre();
    ExpectEdges(c, {0, 0.25, 1, 0.75});
    EXPECT_EQ(c.Donne_Ratio(), 2.0);
}

TEST(CCadrage, CentreKeepsSize) {
    CCadrage c;
    c.Affecte(0, 0, 0.5, 0.25);
    c.Centre();
    ExpectEdges(c, {0.25, 0.375, 0.75, 0.625});
}

TEST(CCadrage, PixelMappingTruncates) {
    CCadrage c;
    c.Affecte(0.25, 0.25, 0.75, 0.75);
    const CRect r = c.DonneRect(CRect(10, 10, 13, 13));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.Width(), 2);
    EXPECT_EQ(r.Height(), 2);
    // Toward zero, not down, for negative products.
    RECT n = c.DonneRect(Rect(0, 0, -3, -3));
    EXPECT_EQ(n.left, 0);
    EXPECT_EQ(n.right, -2);
    // Unchecked edges far outside, or not numbers, still map without fault.
    c.Affecte(-1e300, NAN, 1e300, 2);
    RECT w = c.DonneRect(Rect(0, 0, 100, 100));
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.bottom, 200);
}

TEST(CCadrage, IsAFrameworkObject) {
    CCadrage c;
    EXPECT_TRUE(c.IsKindOf(RUNTIME_CLASS(CObject)));
}

} // namespace
