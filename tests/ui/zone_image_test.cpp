// Image zone: the image rectangle, its frames by state, the rest in the button face.
#include "CZoneImage.h"

#include "../controls/boutons_util.h"

#include <gtest/gtest.h>

#include <memory>

using namespace boutons;

namespace {

constexpr int kId = 300;

struct ZoneImageTest : ::testing::Test {
    CParent parent{500, 400};
    HWND hz = nullptr;
    std::unique_ptr<CZoneImage> z;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);

    void SetUp() override {
        MarvaneTestClockEnable(TRUE);
        hz = parent.Enfant(kId, "", 10, 10, 324, 204);
        z = std::make_unique<CZoneImage>(kId, &parent, Style_Bascule);
        Pump();
    }
    void TearDown() override {
        z.reset();
        MarvaneTestClockEnable(FALSE);
    }
    void Show(Dib& d) {
        z->Affecte_pBitmapInfo(d.Info(), d.bits.data());
        z->Invalidate();
    }
};

TEST_F(ZoneImageTest, StateColours) {
    EXPECT_EQ(z->DonneEtat(), Etat_Repos);
    EXPECT_EQ(z->Donne_Justifie(), Justifie_Centre);
    EXPECT_EQ(z->DonneMode(), Style_Bascule);
}

TEST_F(ZoneImageTest, NoImageShowsTheFace) {
    EXPECT_EQ(z->Donne_TailleImageAffichee(0, 0), CSize(320, 200));
    Image img = Capture(hz);
    ASSERT_EQ(img.w, 324);
    for (COLORREF c : img.px)
        ASSERT_EQ(c, face);
}

TEST_F(ZoneImageTest, FittedSizes) {
    EXPECT_EQ(z->Donne_TailleImageAffichee(640, 480), CSize(266, 200));
    EXPECT_EQ(z->Donne_TailleImageAffichee(100, 100), CSize(200, 200));
    EXPECT_EQ(z->Donne_TailleImageAffichee(800, 100), CSize(320, 40));
}

// 640 x 480 in 324 x 204: image rectangle (29, 2, 295, 202), picture in (31, 4, 293, 200).
TEST_F(ZoneImageTest, FramesAndPicture) {
    Dib d(640, 480, 24);
    d.Quadrants();
    Show(d);
    Image img = Capture(hz);
    const COLORREF yellow = RGB(255, 255, 0), silver = RGB(192, 192, 192);
    for (int y = 2; y < 202; y += 7) {
        EXPECT_EQ(img.At(28, y), face) << y;
        EXPECT_EQ(img.At(29, y), yellow) << y;
        if (y >= 3 && y <= 200) {
            EXPECT_EQ(img.At(30, y), silver) << y;
            EXPECT_EQ(img.At(293, y), silver) << y;
        }
        EXPECT_EQ(img.At(294, y), yellow) << y;
        EXPECT_EQ(img.At(295, y), face) << y;
    }
    for (int x = 29; x < 295; x += 9) {
        EXPECT_EQ(img.At(x, 1), face);
        EXPECT_EQ(img.At(x, 2), yellow);
        EXPECT_EQ(img.At(x, 201), yellow);
        EXPECT_EQ(img.At(x, 202), face);
    }
    EXPECT_EQ(img.At(31, 3), silver);
    EXPECT_EQ(img.At(292, 200), silver);
    // The picture fills (31, 4, 293, 200) the right way up.
    EXPECT_EQ(img.At(31, 4), RGB(255, 0, 0));
    EXPECT_EQ(img.At(292, 4), RGB(0, 255, 0));
    EXPECT_EQ(img.At(31, 199), RGB(0, 0, 255));
    EXPECT_EQ(img.At(292, 199), RGB(255, 255, 255));
    EXPECT_EQ(img.At(161, 101), RGB(255, 0, 0));
    EXPECT_EQ(img.At(162, 102), RGB(255, 255, 255));
    EXPECT_EQ(img.At(0, 0), face);
    EXPECT_EQ(img.At(323, 203), face);
    EXPECT_EQ(img.At(323, 100), face);
    Sauve(parent.m_hWnd, "zone-image");
}

TEST_F(ZoneImageTest, ClickChangesTheFrameColour) {
    Dib d(100, 100, 24);
    d.Fill(RGB(0, 128, 0));
    Show(d);
    // 100 x 100 in (2, 2, 322, 202): (62, 2, 262, 202).
    EXPECT_EQ(Capture(hz).At(62, 50), RGB(255, 255, 0));
    Clic(hz, 160, 100);
    EXPECT_EQ(z->DonneEtat(), Etat_Actif);
    EXPECT_EQ(Capture(hz).At(62, 50), RGB(255, 0, 0));
    z->AffecteEtat(Etat_Inoperant);
    Image img = Capture(hz);
    EXPECT_EQ(img.At(62, 50), RGB(0x88, 0x88, 0x88));
    EXPECT_EQ(img.At(64, 50), RGB(0, 128, 0)); // no grey look: the zone shows the image as it is
    EXPECT_EQ(img.At(61, 50), face);
}

TEST_F(ZoneImageTest, NullImageRemovesIt) {
    Dib d(64, 48, 24);
    d.Fill(RGB(0, 0, 200));
    Show(d);
    EXPECT_EQ(Capture(hz).At(160, 100), RGB(0, 0, 200));
    z->Affecte_pBitmapInfo(nullptr, nullptr);
    z->Invalidate();
    Image img = Capture(hz);
    for (COLORREF c : img.px)
        ASSERT_EQ(c, face);
}

TEST_F(ZoneImageTest, TopDownImage) {
    Dib d(640, -480, 24);
    d.Quadrants();
    Show(d);
    Image img = Capture(hz);
    EXPECT_EQ(img.At(31, 4), RGB(255, 0, 0));
    EXPECT_EQ(img.At(292, 199), RGB(255, 255, 255));
    EXPECT_EQ(z->Donne_TailleImageAffichee(0, 0), CSize(266, 200));
}

} // namespace
