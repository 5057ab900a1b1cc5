// Device-independent bitmap wrapper: fit, palette counts, deep copy, grey look, stretch.
#include "CDibLite.h"

#include "../controls/boutons_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace boutons;

namespace {

TEST(AjusteHomothetique, FitTable) {
    struct Case {
        int w, h;
        RECT in, out;
    } cases[] = {
        {640, 480, {2, 2, 322, 202}, {29, 2, 295, 202}},    // full height
        {100, 100, {0, 0, 320, 200}, {60, 0, 260, 200}},    // square in a wide area
        {200, 100, {0, 0, 100, 100}, {0, 25, 100, 75}},     // full width
        {4000, 3000, {0, 0, 1024, 768}, {0, 0, 1024, 768}}, // same proportions
        {3, 1, {10, 20, 110, 120}, {10, 53, 110, 86}},      // trunc(100 / 3) = 33
        {1, 3, {10, 20, 110, 120}, {43, 20, 76, 120}},      // trunc(100 / 3) = 33 wide
        {640, 480, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RECT r = c.in;
        AjusteHomothetique(c.w, c.h, r);
        EXPECT_EQ(r.left, c.out.left) << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.out.top) << c.w << "x" << c.h;
        EXPECT_EQ(r.right, c.out.right) << c.w << "x" << c.h;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.w << "x" << c.h;
    }
}

TEST(AjusteHomothetique, EmptyImageGivesAnEmptyCentre) {
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{0, 0}, std::pair{-5, 10}}) {
        RECT r{0, 0, 100, 50};
        AjusteHomothetique(w, h, r);
        EXPECT_TRUE(IsRectEmpty(&r));
        EXPECT_EQ(r.left, 50);
        EXPECT_EQ(r.top, 25);
    }
}

TEST(CDibLite, NoImage) {
    Dib d(4, 4, 24);
    struct Case {
        BITMAPINFO* h;
        void* b;
    } cases[] = {{nullptr, nullptr}, {d.Info(), nullptr}, {nullptr, d.bits.data()}};
    for (const Case& c : cases) {
        CDibLite dib(c.h, c.b);
        EXPECT_FALSE(dib.EstValide());
        EXPECT_EQ(dib.Donne_Largeur(), 0);
        EXPECT_EQ(dib.Donne_Hauteur(), 0);
        EXPECT_EQ(dib.Donne_NbBitsPixel(), 0);
        EXPECT_EQ(dib.Donne_NbCouleurs(), 0);
        RECT r{5, 5, 50, 50};
        dib.Ajuste(r);
        EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
        HDC dc = CreateCompatibleDC(nullptr);
        EXPECT_FALSE(dib.Dessine(dc, RECT{0, 0, 4, 4}));
        DeleteDC(dc);
        CDibLite copy(dib);
        EXPECT_FALSE(copy.EstValide());
    }
}

struct Boxes {
    std::vector<std::string> texts;
    static int Handler(HWND, LPCSTR text, LPCSTR, UINT, void* ctx) {
        static_cast<Boxes*>(ctx)->texts.push_back(text);
        return IDOK;
    }
    Boxes() { MarvaneSetMessageBoxHandler(&Handler, this); }
    ~Boxes() { MarvaneSetMessageBoxHandler(nullptr, nullptr); }
};

TEST(CDibLite, PaletteCounts) {
    struct Case {
        int bpp;
        DWORD used, compression;
        int count;
        bool message;
    } cases[] = {
        {1, 0, BI_RGB, 2, false},  {4, 0, BI_RGB, 16, false},      {8, 0, BI_RGB, 256, false},
        {24, 0, BI_RGB, 0, false}, {8, 17, BI_RGB, 17, false},     {16, 0, BI_RGB, 0, true},
        {32, 0, BI_RGB, 0, true},  {16, 0, BI_BITFIELDS, 3, true}, {32, 0, BI_BITFIELDS, 3, true},
        {32, 5, BI_RGB, 5, false},
    };
    for (const Case& c : cases) {
        Boxes boxes;
        Dib d(2, 2, c.bpp);
        d.Info()->bmiHeader.biClrUsed = c.used;
        d.Info()->bmiHeader.biCompression = c.compression;
        CDibLite dib(d.Info(), d.bits.data());
        EXPECT_EQ(dib.Donne_NbCouleurs(), c.count) << c.bpp << " bits";
        ASSERT_EQ(boxes.texts.size(), c.message ? 1u : 0u) << c.bpp << " bits";
        if (c.message) {
            EXPECT_EQ(boxes.texts[0], "CDibLite only supports 1, 8 and 24 bits per pixel");
        }
    }
}

TEST(CDibLite, SizesAndTopDown) {
    Dib up(5, 3, 24), down(5, -3, 24);
    CDibLite a(up.Info(), up.bits.data()), b(down.Info(), down.bits.data());
    EXPECT_EQ(a.Donne_Largeur(), 5);
    EXPECT_EQ(a.Donne_Hauteur(), 3);
    EXPECT_EQ(b.Donne_Hauteur(), -3);
    EXPECT_EQ(a.Donne_NbBitsPixel(), 24);
    EXPECT_EQ(a.Donne_TailleLigne(), 16);
    RECT r{0, 0, 50, 50}, s{0, 0, 50, 50};
    a.Ajuste(r);
    b.Ajuste(s);
    EXPECT_TRUE(EqualRect(&r, &s));
    EXPECT_EQ(r.bottom - r.top, 30);
}

// The copies own blocks of exactly the sizes the header gives (ASan sees any overrun).
TEST(CDibLite, DeepCopy) {
    struct Case {
        int w, h, bpp, colours;
        DWORD compression, sizeImage;
        size_t headerBytes, pixelBytes;
    } cases[] = {
        {3, 2, 8, 256, BI_RGB, 0, 40 + 1024, 8}, {3, 2, 8, 0, BI_RGB, 0, 40 + 1024, 8},
        {3, -2, 24, 0, BI_RGB, 0, 40, 24},       {3, 2, 24, 0, BI_RGB, 20, 40, 20},
        {2, 2, 32, 0, BI_BITFIELDS, 0, 52, 16},  {2, 2, 16, 0, BI_RGB, 0, 40, 8},
        {9, 1, 1, 0, BI_RGB, 0, 48, 4},
    };
    for (const Case& c : cases) {
        Boxes boxes; // 16 and 32 bits show their message
        std::vector<BYTE> header(c.headerBytes);
        auto* bi = reinterpret_cast<BITMAPINFOHEADER*>(header.data());
        bi->biSize = 40;
        bi->biWidth = c.w;
        bi->biHeight = c.h;
        bi->biPlanes = 1;
        bi->biBitCount = WORD(c.bpp);
        bi->biClrUsed = DWORD(c.colours);
        bi->biCompression = c.compression;
        bi->biSizeImage = c.sizeImage;
        for (size_t i = 40; i < header.size(); i++)
            header[i] = BYTE(i * 7);
        std::vector<BYTE> bits(c.pixelBytes);
        for (size_t i = 0; i < bits.size(); i++)
            bits[i] = BYTE(i * 13 + 1);
        auto source =
            std::make_unique<CDibLite>(reinterpret_cast<BITMAPINFO*>(header.data()), bits.data());
        CDibLite copy(*source);
        ASSERT_TRUE(copy.EstValide());
        EXPECT_NE((void*)copy.Donne_pHeader(), (void*)header.data());
        EXPECT_NE(copy.Donne_pBits(), (void*)bits.data());
        EXPECT_EQ(std::memcmp(copy.Donne_pHeader(), header.data(), header.size()), 0);
        EXPECT_EQ(std::memcmp(copy.Donne_pBits(), bits.data(), bits.size()), 0);
        // The copy lives on after the source and its blocks are gone.
        source.reset();
        std::vector<BYTE> keep = bits;
        bits.assign(bits.size(), 0);
        EXPECT_EQ(std::memcmp(copy.Donne_pBits(), keep.data(), keep.size()), 0);
        CDibLite second(copy);
        EXPECT_EQ(second.Donne_Largeur(), c.w);
    }
}

TEST(CDibLite, GreyValues) {
    struct Case {
        COLORREF in;
        BYTE out;
    } cases[] = {
        {RGB(255, 255, 255), 255}, {RGB(0, 0, 0), 90},        {RGB(255, 0, 0), 166},
        {RGB(0, 255, 0), 240},     {RGB(0, 0, 255), 118},     {RGB(100, 100, 100), 190},
        {RGB(170, 160, 150), 251}, {RGB(200, 200, 200), 255}, {RGB(10, 20, 30), 108},
    };
    const int n = int(std::size(cases));
    for (int h : {1, -1}) {
        Dib d(n, h, 24);
        for (int i = 0; i < n; i++)
            d.Set(i, 0, cases[i].in);
        size_t pad = size_t(n) * 3;
        for (size_t i = pad; i < d.bits.size(); i++)
            d.bits[i] = 0xAB;
        CDibLite dib(d.Info(), d.bits.data());
        dib.EclaircitEnGris();
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(d.bits[i * 3 + 0], cases[i].out) << i;
            EXPECT_EQ(d.bits[i * 3 + 1], cases[i].out) << i;
            EXPECT_EQ(d.bits[i * 3 + 2], cases[i].out) << i;
        }
        for (size_t i = pad; i < d.bits.size(); i++)
            EXPECT_EQ(d.bits[i], 0xAB) << "padding byte " << i;
    }
    // Other depths are left as they are.
    Dib p(4, 2, 8, 256);
    std::fill(p.bits.begin(), p.bits.end(), 7);
    CDibLite dib(p.Info(), p.bits.data());
    dib.EclaircitEnGris();
    for (BYTE b : p.bits)
        EXPECT_EQ(b, 7);
}

// Bottom-up and top-down images both appear the right way up.
TEST(CDibLite, DessineKeepsOrientation) {
    for (int sign : {1, -1}) {
        Dib d(4, 4 * sign, 24);
        d.Quadrants();
        CDibLite dib(d.Info(), d.bits.data());
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateBitmap(20, 20, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(dc, bmp);
        ASSERT_TRUE(dib.Dessine(dc, RECT{2, 2, 10, 10}));
        EXPECT_EQ(GetStretchBltMode(dc), COLORONCOLOR);
        EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 0, 0)) << sign;
        EXPECT_EQ(GetPixel(dc, 8, 3), RGB(0, 255, 0)) << sign;
        EXPECT_EQ(GetPixel(dc, 3, 8), RGB(0, 0, 255)) << sign;
        EXPECT_EQ(GetPixel(dc, 9, 9), RGB(255, 255, 255)) << sign;
        EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0)) << sign; // right and bottom excluded
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    // An invalid header makes the system fail, and Dessine says so.
    Dib bad(4, 4, 24);
    bad.Info()->bmiHeader.biBitCount = 7;
    CDibLite dib(bad.Info(), bad.bits.data());
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(dib.Dessine(dc, RECT{0, 0, 4, 4}));
    DeleteDC(dc);
}

} // namespace
