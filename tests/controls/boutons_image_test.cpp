// Bitmap, icon and image buttons: pictures by pixel, grey and waiting looks, right clicks.
#include "CBouton1Bitmap.h"
#include "CBoutonIcon.h"
#include "CBoutonImage.h"

#include "boutons_util.h"

#include <memory>

using namespace boutons;

namespace {

// System colour read once, before the tests start. The parent's class brush uses the same
// COLOR_BTNFACE, so a kFace pixel means plain face with nothing drawn over it.
const COLORREF kFace = GetSysColor(COLOR_BTNFACE);

// Base for the button tests. Members die in reverse order: res first puts the earlier resource
// handle back, then parent destroys its window. A button is a local of the test body, so it is
// gone before both. The resource module has to be current when a button is constructed, because
// pictures are given by number.
struct BoutonsTest : ::testing::Test {
    CParent parent;
    Ressources res;
    void SetUp() override { MarvaneTestClockEnable(TRUE); }
    void TearDown() override { MarvaneTestClockEnable(FALSE); }
};

// 48 x 48 in 40 x 40: the inset of 3 leaves 34 x 34, the top-left part drawn at (3, 3).
TEST_F(BoutonsTest, BitmapButton) {
    // The control must exist before the button is constructed, since the button finds it by its
    // number in the parent.
    HWND h = parent.Enfant(400, "", 10, 10, 40, 40);
    CBouton1Bitmap b(400, 200, &parent, Style_Bascule);
    Image img = Capture(h);
    // The bitmap resource is a gradient, so a pixel's colour tells where it came from: (x, y)
    // holds RGB(5x, 5y, 128). The pixel at (3, 3) must be source (0, 0). A centred 48 x 48 picture
    // would start at source (7, 7), with red 35, and a scaled one would break the steps of 5.
    for (int y = 0; y < 34; y++)
        for (int x = 0; x < 34; x++)
            ASSERT_EQ(img.At(3 + x, 3 + y), RGB(5 * x, 5 * y, 128)) << x << "," << y;
    // The light outer edge, then the ring between edge and picture: column 2 is the last before
    // the inset of 3, and 37 = 3 + 34 is the first after the picture.
    EXPECT_EQ(img.At(10, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(img.At(2, 10), kFace);
    EXPECT_EQ(img.At(37, 37), kFace);
    Sauve(parent.m_hWnd, "bitmap-button");

    // Inoperative: the system's disabled look, only highlight and shadow on the face.
    b.AffecteEtat(Etat_Inoperant);
    img = Capture(h);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    // Counts pixels that differ from the face. Without it a blank button would pass the colour
    // check below, as kFace is one of the three colours allowed.
    int ink = 0;
    for (int y = 3; y < 37; y++)
        for (int x = 3; x < 37; x++) {
            COLORREF c = img.At(x, y);
            ASSERT_TRUE(c == kFace || c == light || c == shadow) << x << "," << y;
            ink += c != kFace;
        }
    EXPECT_GT(ink, 100);
    Sauve(parent.m_hWnd, "bitmap-button-inoperative");
}

TEST_F(BoutonsTest, SmallBitmapIsCentred) {
    HWND h = parent.Enfant(401, "", 10, 10, 60, 50);
    CBouton1Bitmap b(401, 120, &parent, Style_Poussoir); // 24 x 20 in 54 x 44: at (18, 15)
    // An own copy of the same resource serves as reference, so the test needs no knowledge of the
    // picture's content. The position comes from 3 + (54 - 24) / 2 = 18 and 3 + (44 - 20) / 2 =
    // 15.
    HBITMAP raw = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(120));
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, raw);
    Image img = Capture(h);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 24; x++)
            ASSERT_EQ(img.At(18 + x, 15 + y), GetPixel(src, x, y)) << x << "," << y;
    // Columns 17 and 42 = 18 + 24 touch the picture left and right; row 25 is its middle.
    EXPECT_EQ(img.At(17, 25), kFace);
    EXPECT_EQ(img.At(42, 25), kFace);
    // The bitmap has to leave the context before it is deleted: GDI does not delete a bitmap that
    // is still selected.
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(raw);
}

TEST_F(BoutonsTest, MissingPicturesDrawOnlyTheFace) {
    HWND h1 = parent.Enfant(402, "text", 10, 10, 40, 40);
    HWND h2 = parent.Enfant(403, "text", 60, 10, 40, 40);
    // The resource module has no picture 9999. The buttons must still construct and paint, and the
    // control's own caption must not appear in place of the picture.
    CBouton1Bitmap b(402, 9999, &parent, Style_Poussoir);
    CBoutonIcon i(403, 9999, &parent, Style_Poussoir);
    // Keeps the focus off both buttons, so that no focus mark lands among the compared pixels.
    SetFocus(parent.m_hWnd);
    for (HWND h : {h1, h2}) {
        Image img = Capture(h);
        // Starts at 2 and ends at 37 to leave out the two-pixel edge, which is not face-coloured
        // throughout.
        for (int y = 2; y < 38; y++)
            for (int x = 2; x < 38; x++)
                ASSERT_EQ(img.At(x, y), kFace) << x << "," << y; // no text either
    }
}

// 60 x 30: rc = 54 x 24, the icon drawn 32 x 24 at (14, 3).
TEST_F(BoutonsTest, IconButton) {
    HWND h = parent.Enfant(404, "", 10, 10, 60, 30);
    CBoutonIcon b(404, 210, &parent, Style_Poussoir);
    SetFocus(parent.m_hWnd);
    Image img = Capture(h);
    // Left is 3 + (54 - 32) / 2 = 14, right 14 + 31 = 45, last row 3 + 24 - 1 = 26. Finding the
    // dark frame on row 26 shows that the 32 rows were squeezed into 24; a clipped icon would show
    // its interior there.
    EXPECT_EQ(img.At(14, 3), RGB(0x20, 0x20, 0x20)); // the icon's dark frame, top-left
    EXPECT_EQ(img.At(45, 3), RGB(0x20, 0x20, 0x20));
    EXPECT_EQ(img.At(14, 26), RGB(0x20, 0x20, 0x20));
    EXPECT_NE(img.At(20, 10), kFace);
    EXPECT_EQ(img.At(13, 10), kFace);
    EXPECT_EQ(img.At(46, 10), kFace);
    EXPECT_EQ(img.At(30, 27), kFace);
    Sauve(parent.m_hWnd, "icon-button");

    // With room to spare the icon keeps its size: 3 + (44 - 32) / 2 = 9, and the last pixel is 9 +
    // 31 = 40.
    HWND big = parent.Enfant(405, "", 100, 10, 50, 50);
    CBoutonIcon c(405, 210, &parent, Style_Poussoir); // 44 x 44: 32 x 32 at (9, 9)
    img = Capture(big);
    EXPECT_EQ(img.At(9, 9), RGB(0x20, 0x20, 0x20));
    EXPECT_EQ(img.At(40, 40), RGB(0x20, 0x20, 0x20));
    EXPECT_EQ(img.At(8, 20), kFace);
    EXPECT_EQ(img.At(41, 20), kFace);
    // Unscaled, so an inner pixel can be compared exactly: source (16, 16) holds RGB(128, 128,
    // 60).
    EXPECT_EQ(img.At(9 + 16, 9 + 16), RGB(8 * 16, 8 * 16, 60));
    c.AffecteEtat(Etat_Inoperant);
    EXPECT_NE(Capture(big).At(9 + 16, 9 + 16), RGB(8 * 16, 8 * 16, 60));
}

// ---- Image button -------------------------------------------------------------------------------

constexpr int kImg = 410;

// Adds an image button and a 200 x 100 blue picture. The button sits behind a pointer so that a
// test can destroy it half-way. TearDown destroys it while d, whose header and pixels were handed
// to it, is still alive.
struct ImageTest : BoutonsTest {
    HWND h = nullptr;
    std::unique_ptr<CBoutonImage> b;
    Dib d{200, 100, 24};
    // The control of 104 x 84 leaves 100 x 80 for the picture after a margin of 2 on each side.
    // Setting observe makes the parent note the button's state with each message it records.
    void SetUp() override {
        BoutonsTest::SetUp();
        h = parent.Enfant(kImg, "", 10, 10, 104, 84);
        b = std::make_unique<CBoutonImage>(kImg, &parent, Style_Bascule);
        parent.observe = b.get();
        d.Fill(RGB(0, 0, 255));
        Pump();
    }
    void TearDown() override {
        // Cleared before the button goes, because the parent's WindowProc reads through this
        // pointer. The reset that follows is harmless when a test has already destroyed the
        // button.
        parent.observe = nullptr;
        b.reset();
        BoutonsTest::TearDown();
    }
    // Hands over the picture and asks for a repaint. The painting itself happens later, in
    // Capture, so settings made between the two still count.
    void Show() {
        b->Affecte_pBitmapInfo(d.Info(), d.bits.data());
        b->Invalidate();
    }
};

TEST_F(ImageTest, NoImageShowsTheFace) {
    Image img = Capture(h);
    for (COLORREF c : img.px)
        ASSERT_EQ(c, kFace);
    // 104 - 4 by 84 - 4: without a picture the whole inner area is reported.
    EXPECT_EQ(b->Donne_TailleImageAffichee(0, 0), CSize(100, 80));
}

// 200 x 100 in (2, 2, 102, 82): image rectangle (2, 17, 102, 67), a face-coloured frame around
// it and the state's frame around that.
TEST_F(ImageTest, FramesByState) {
    Show();
    // Indexed by the state's numeric value, as is names below, so the order must stay rest,
    // active, inoperative. The picture is halved to 100 x 50 and centred: 2 + (80 - 50) / 2 = 17.
    const COLORREF colours[] = {RGB(255, 255, 0), RGB(255, 0, 0), RGB(0x88, 0x88, 0x88)};
    for (e_Etat_BP e : {Etat_Repos, Etat_Actif, Etat_Inoperant}) {
        // No Invalidate follows: the state change alone has to bring the new look.
        b->AffecteEtat(e);
        Image img = Capture(h);
        COLORREF frame = colours[e];
        COLORREF inside = e == Etat_Inoperant ? RGB(118, 118, 118) : RGB(0, 0, 255);
        // From outside to inside: row 14 is free face, 15 the state's frame, 16 the face-coloured
        // gap, 17 the first picture row. Below, 66 is the last picture row, 67 the gap, 68 the
        // frame and 69 free again.
        for (int x = 0; x < 104; x += 5) {
            EXPECT_EQ(img.At(x, 14), kFace) << x;
            EXPECT_EQ(img.At(x, 15), frame) << x;
            EXPECT_EQ(img.At(x, 68), frame) << x;
            EXPECT_EQ(img.At(x, 69), kFace) << x;
        }
        for (int y = 15; y < 69; y += 4) {
            EXPECT_EQ(img.At(0, y), frame) << y;
            EXPECT_EQ(img.At(103, y), frame) << y;
        }
        for (int y = 16; y < 68; y += 4) {
            EXPECT_EQ(img.At(1, y), kFace) << y;
            EXPECT_EQ(img.At(102, y), kFace) << y;
        }
        for (int y = 17; y < 67; y += 3)
            for (int x = 2; x < 102; x += 3)
                ASSERT_EQ(img.At(x, y), inside) << e << " " << x << "," << y;
        EXPECT_EQ(img.At(1, 16), kFace);
        EXPECT_EQ(img.At(50, 5), kFace);
        static const char* names[] = {"image-button-rest", "image-button-active",
                                      "image-button-inoperative"};
        Sauve(parent.m_hWnd, names[e]);
    }
    // With the frame switched off, the pixel that was yellow at rest shows the face. The state
    // change after it triggers the redraw.
    b->Affecte_bAffCadrage(false);
    b->AffecteEtat(Etat_Repos);
    EXPECT_EQ(Capture(h).At(0, 40), kFace);
}

TEST_F(ImageTest, ClickTogglesTheFrame) {
    Show();
    Clic(h, 50, 40);
    EXPECT_EQ(b->DonneEtat(), Etat_Actif);
    EXPECT_EQ(parent.Clics(kImg), 1);
    EXPECT_EQ(Capture(h).At(0, 40), RGB(255, 0, 0));
}

TEST_F(ImageTest, GreyCopyOnlyForTwentyFourBits) {
    Dib pal(20, 10, 8, 256);
    // A palette of 256 greens makes the index readable in the result: pixels of value 200 must
    // appear as RGB(0, 200, 0), even on an inoperative button.
    for (int i = 0; i < 256; i++) {
        RGBQUAD& q = pal.Info()->bmiColors[i];
        q.rgbBlue = 0;
        q.rgbGreen = BYTE(i);
        q.rgbRed = 0;
    }
    std::fill(pal.bits.begin(), pal.bits.end(), 200);
    b->Affecte_pBitmapInfo(pal.Info(), pal.bits.data());
    b->AffecteEtat(Etat_Inoperant);
    // 20 x 10 in (2, 2, 102, 82): (2, 17, 102, 67); the picture is shown unchanged.
    EXPECT_EQ(Capture(h).At(50, 40), RGB(0, 200, 0));
    // Back to rest first, so that the next AffecteEtat is a real change and redraws with the
    // 24-bit picture.
    b->AffecteEtat(Etat_Repos);
    // The caller's pixels are never touched by the grey look.
    Show();
    b->AffecteEtat(Etat_Inoperant);
    EXPECT_EQ(Capture(h).At(50, 40), RGB(118, 118, 118));
    // The first byte is the blue part of a pixel. Still 255, it shows that the grey was made in a
    // copy, and the active state then shows blue again.
    EXPECT_EQ(d.bits[0], 255);
    b->AffecteEtat(Etat_Actif);
    EXPECT_EQ(Capture(h).At(50, 40), RGB(0, 0, 255));
}

TEST_F(ImageTest, NotHomotheticFillsTheClient) {
    b->Affecte_Homothetique(false);
    EXPECT_FALSE(b->Is_Homothetique());
    Show();
    EXPECT_EQ(b->Donne_TailleImageAffichee(0, 0), CSize(100, 80));
    Image img = Capture(h);
    // The picture now covers (2, 2) to (101, 81), both corners included, so gap and frame move out
    // to the window's edge.
    EXPECT_EQ(img.At(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(img.At(101, 81), RGB(0, 0, 255));
    EXPECT_EQ(img.At(1, 1), kFace);
    EXPECT_EQ(img.At(0, 0), RGB(255, 255, 0));
    EXPECT_EQ(img.At(103, 83), RGB(255, 255, 0));
}

TEST_F(ImageTest, FramingRectangleOutline) {
    CCadrage cadrage;
    cadrage.Affecte(0.25, 0.25, 0.75, 0.75);
    b->Affecte_pCadrage(&cadrage);
    EXPECT_EQ(b->Donne_pCadrage(), &cadrage);
    Show();
    // On (2, 17, 102, 67): (27, 29, 77, 54).
    Image img = Capture(h);
    const COLORREF white = RGB(255, 255, 255), blue = RGB(0, 0, 255);
    // 17 + 0.25 x 50 = 29.5 is cut to 29, and 17 + 0.75 x 50 = 54.5 to 54. Right and bottom are
    // exclusive, so the last line lies on row 53 and column 76. Blue on rows 28 and 54 proves a
    // line one pixel thick.
    for (int x = 27; x < 77; x++) {
        ASSERT_EQ(img.At(x, 29), white) << x;
        ASSERT_EQ(img.At(x, 53), white) << x;
        ASSERT_EQ(img.At(x, 28), blue) << x;
        ASSERT_EQ(img.At(x, 54), blue) << x;
    }
    for (int y = 29; y < 54; y++) {
        ASSERT_EQ(img.At(27, y), white) << y;
        ASSERT_EQ(img.At(76, y), white) << y;
    }
    EXPECT_EQ(img.At(50, 40), blue);
    Sauve(parent.m_hWnd, "image-button-framing");
    b->Affecte_CouleurCadrage(RGB(0, 255, 0));
    b->Invalidate();
    EXPECT_EQ(Capture(h).At(27, 40), RGB(0, 255, 0));
}

TEST_F(ImageTest, WaitingLook) {
    CCadrage cadrage;
    b->Affecte_pCadrage(&cadrage);
    Show();
    // Entering the waiting state also drops the framing rectangle, as the getter shows next.
    b->Affecte_bEtatAttente(true);
    EXPECT_EQ(b->Donne_pCadrage(), nullptr);
    b->Invalidate();
    // The whole client area is hatched: grey lines over the context's background colour.
    Image img = Capture(h);
    int hatch = 0;
    for (COLORREF c : img.px) {
        ASSERT_TRUE(c == RGB(255, 255, 255) || c == RGB(0x87, 0x87, 0x87)) << std::hex << c;
        hatch += c == RGB(0x87, 0x87, 0x87);
    }
    // The loop would accept a plain white window, hence the lower limit. The upper one, half of
    // 104 x 84 = 8736 pixels, tells thin lines from a filled area.
    EXPECT_GT(hatch, 500);
    EXPECT_LT(hatch, int(img.px.size()) / 2);
    Sauve(parent.m_hWnd, "image-button-waiting");
    // A right click without an image sends nothing.
    Appui(h, 50, 40, MARVANE_BUTTON_RIGHT);
    Lache(MARVANE_BUTTON_RIGHT);
    EXPECT_EQ(parent.Messages(WM_USER + 10), 0);
    // A new image ends the waiting look.
    Show();
    img = Capture(h);
    EXPECT_EQ(img.At(50, 40), RGB(0, 0, 255));
    // Row 5 lies outside the picture, so the hatching must have been wiped there too.
    EXPECT_EQ(img.At(50, 5), kFace);
    b->Affecte_bEtatAttente(false);
    b->Affecte_pBitmapInfo(nullptr, nullptr);
    b->Invalidate();
    for (COLORREF c : Capture(h).px)
        ASSERT_EQ(c, kFace);
}

TEST_F(ImageTest, RightClickPosition) {
    Show();
    Capture(h); // the drawing computes the image rectangle
    // Positions are sent in thousandths of the image rectangle (2, 17, 102, 67): (52, 42) gives 50
    // x 1000 / 100 = 500 and 25 x 1000 / 50 = 500. Clicks outside it are not clamped: (1, 5) gives
    // -10 and -240, which travel as 16-bit two's complement, so a receiver must read them as
    // signed; (103, 83) gives 1010 and 1320.
    struct Case {
        int x, y;
        WORD px, py;
    } cases[] = {
        {52, 42, 500, 500},    {2, 17, 0, 0}, {101, 66, 990, 980}, {1, 5, WORD(-10), WORD(-240)},
        {103, 83, 1010, 1320},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that exactly one message is expected and back() is the one
        // just sent.
        parent.recus.clear();
        // Moves the clock on so that two successive presses cannot be taken for a double click.
        MarvaneTestClockAdvance(1000);
        Appui(h, c.x, c.y, MARVANE_BUTTON_RIGHT);
        Lache(MARVANE_BUTTON_RIGHT);
        ASSERT_EQ(parent.Messages(WM_USER + 10), 1) << c.x << "," << c.y;
        const Recu& r = parent.recus.back();
        EXPECT_EQ(r.wp, WPARAM(kImg));
        EXPECT_EQ(LOWORD(r.lp), c.px) << c.x << "," << c.y;
        EXPECT_EQ(HIWORD(r.lp), c.py) << c.x << "," << c.y;
        EXPECT_EQ(parent.Clics(), 0);
    }
}

TEST_F(ImageTest, RightClickHandlerDestroysTheButton) {
    Show();
    Capture(h);
    // Runs inside the parent's WindowProc, while the button is still busy with the right click.
    // The button must therefore not touch its own members once its message has been sent.
    parent.surMessage = [&](UINT m, WPARAM, LPARAM) {
        if (m == WM_USER + 10) {
            // Must come before the reset: the parent would otherwise read a destroyed button on
            // the next message.
            parent.observe = nullptr;
            b.reset();
        }
    };
    Appui(h, 50, 40, MARVANE_BUTTON_RIGHT);
    Lache(MARVANE_BUTTON_RIGHT);
    EXPECT_EQ(b, nullptr);
    // Destroying the object takes the control's window with it.
    EXPECT_FALSE(IsWindow(h));
    parent.surMessage = nullptr;
}

} // namespace
