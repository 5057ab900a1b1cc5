// Which source pixel each destination pixel of a stretch takes, for StretchBlt and StretchDIBits.
// The expected indexes follow the sampling rule: destination pixel k of a run of dst pixels takes
// source pixel floor((k + 1/2) * src / dst), a centre on a grid line taking the pixel after it;
// a shrunk destination pixel in BLACKONWHITE / WHITEONBLACK combines the source pixels j with
// floor((j + 1/2) * dst / src) = k.
#include "canvas.h"

#include <cstring>
#include <vector>

using gdi_test::Canvas;

namespace {

// Source pixel j is coloured (j, 255 - j, 7): the red channel names it.
COLORREF IndexColour(int j) {
    return RGB(j, 255 - j, 7);
}

int IndexOf(COLORREF c) {
    if (GetGValue(c) != 255 - GetRValue(c) || GetBValue(c) != 7)
        return -1;
    return GetRValue(c);
}

struct Sampling {
    int src, dst;
    std::vector<int> index; // source index of each destination pixel
};

const Sampling kSampling[] = {
    {8, 12, {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7}}, // 1.5: centres of 1, 4, 7, 10 on grid lines
    {2, 3, {0, 1, 1}},
    {3, 7, {0, 0, 1, 1, 1, 2, 2}},
    {1, 5, {0, 0, 0, 0, 0}},
    {4, 8, {0, 0, 1, 1, 2, 2, 3, 3}},
    {4, 4, {0, 1, 2, 3}},
    {12, 8, {0, 2, 3, 5, 6, 8, 9, 11}},
    {3, 2, {0, 2}},
    {5, 4, {0, 1, 3, 4}},
    {7, 3, {1, 3, 5}},
    {8, 3, {1, 4, 6}},
    {5, 1, {2}},
};

std::vector<int> Reversed(std::vector<int> v) {
    return {v.rbegin(), v.rend()};
}

// A 32-bit DIB of one row (horizontal) or one column of the index colours, either orientation.
struct IndexDib {
    BITMAPINFO bi{};
    std::vector<uint32_t> bits;
    IndexDib(int n, bool horizontal, bool topDown) {
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = horizontal ? n : 1;
        bi.bmiHeader.biHeight = (horizontal ? 1 : n) * (topDown ? -1 : 1);
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        for (int j = 0; j < n; ++j) {
            COLORREF c = IndexColour(j);
            bits.push_back(uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 |
                           GetBValue(c));
        }
        if (!horizontal && !topDown) // stored from the bottom line up
            bits = {bits.rbegin(), bits.rend()};
    }
};

std::vector<int> ReadIndexes(const Canvas& c, bool horizontal, int from, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(IndexOf(horizontal ? c.At(from + i, 0) : c.At(0, from + i)));
    return out;
}

// Every sampling case on both axes, mirrored or not, through StretchBlt from a memory context and
// through StretchDIBits from top-down and bottom-up DIBs, in each mode that takes one pixel.
TEST(StretchSampling, EachDestinationPixelTakesTheSourcePixelUnderItsCentre) {
    for (const Sampling& s : kSampling)
        for (bool horizontal : {true, false})
            for (bool mirror : {false, true})
                for (int mode : {COLORONCOLOR, BLACKONWHITE, WHITEONBLACK})
                    for (int via : {0, 1, 2}) { // StretchBlt, top-down DIB, bottom-up DIB
                        if (mode != COLORONCOLOR && s.src > s.dst)
                            continue; // those modes combine when shrinking
                        Canvas out(horizontal ? s.dst + 2 : 1, horizontal ? 1 : s.dst + 2);
                        SetStretchBltMode(out.dc(), mode);
                        // the run starts at 1; a mirrored one is given from its far end
                        int at = mirror ? s.dst : 1, len = mirror ? -s.dst : s.dst;
                        int x = horizontal ? at : 0, y = horizontal ? 0 : at;
                        int w = horizontal ? len : 1, h = horizontal ? 1 : len;
                        int sw = horizontal ? s.src : 1, sh = horizontal ? 1 : s.src;
                        if (via == 0) {
                            Canvas src(sw, sh);
                            for (int j = 0; j < s.src; ++j)
                                SetPixel(src.dc(), horizontal ? j : 0, horizontal ? 0 : j,
                                         IndexColour(j));
                            EXPECT_TRUE(
                                StretchBlt(out.dc(), x, y, w, h, src.dc(), 0, 0, sw, sh, SRCCOPY));
                        } else {
                            IndexDib dib(s.src, horizontal, via == 1);
                            EXPECT_EQ(StretchDIBits(out.dc(), x, y, w, h, 0, 0, sw, sh,
                                                    dib.bits.data(), &dib.bi, DIB_RGB_COLORS,
                                                    SRCCOPY),
                                      sh);
                        }
                        EXPECT_EQ(ReadIndexes(out, horizontal, 1, s.dst),
                                  mirror ? Reversed(s.index) : s.index)
                            << s.src << " -> " << s.dst << (horizontal ? " across" : " down")
                            << (mirror ? " mirrored" : "") << " mode " << mode << " via " << via;
                        // nothing outside the destination run
                        EXPECT_EQ(ReadIndexes(out, horizontal, 0, 1), std::vector<int>{-1});
                        EXPECT_EQ(ReadIndexes(out, horizontal, s.dst + 1, 1), std::vector<int>{-1});
                    }
}

// A bottom-up DIB counts ySrc from its bottom line; the rows so chosen are sampled in picture
// order like a top-down image's.
TEST(StretchSampling, BottomUpSourceRectangleCountsFromTheBottom) {
    IndexDib dib(8, false, false);
    Canvas out(1, 6);
    SetStretchBltMode(out.dc(), COLORONCOLOR);
    // rows 2 .. 5 from the bottom are picture rows 2 .. 5 from the top of eight
    StretchDIBits(out.dc(), 0, 0, 1, 6, 0, 2, 1, 4, dib.bits.data(), &dib.bi, DIB_RGB_COLORS,
                  SRCCOPY);
    EXPECT_EQ(ReadIndexes(out, false, 0, 6), (std::vector<int>{2, 3, 3, 4, 5, 5}));
    IndexDib top(8, false, true);
    Canvas t(1, 6);
    SetStretchBltMode(t.dc(), COLORONCOLOR);
    StretchDIBits(t.dc(), 0, 0, 1, 6, 0, 1, 1, 4, top.bits.data(), &top.bi, DIB_RGB_COLORS,
                  SRCCOPY);
    EXPECT_EQ(ReadIndexes(t, false, 0, 6), (std::vector<int>{1, 2, 2, 3, 4, 4}));
}

struct Owners {
    int src, dst;
    std::vector<int> owner; // destination pixel that combines each source pixel
};

const Owners kOwners[] = {
    {5, 4, {0, 1, 2, 2, 3}},
    {3, 2, {0, 1, 1}},
    {8, 3, {0, 0, 0, 1, 1, 2, 2, 2}},
    {7, 3, {0, 0, 1, 1, 1, 2, 2}},
    {12, 8, {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7}},
    {4, 2, {0, 0, 1, 1}},
};

// One black pixel among white ones survives BLACKONWHITE in exactly the destination pixel that
// owns it; one white among black survives WHITEONBLACK the same way.
TEST(StretchSampling, ShrinkingCombinesThePixelsWhoseCentresEachDestinationPixelHolds) {
    for (const Owners& o : kOwners)
        for (int mode : {BLACKONWHITE, WHITEONBLACK})
            for (bool dib : {false, true})
                for (int j = 0; j < o.src; ++j) {
                    COLORREF ink = mode == BLACKONWHITE ? RGB(0, 0, 0) : RGB(255, 255, 255);
                    COLORREF paper = mode == BLACKONWHITE ? RGB(255, 255, 255) : RGB(0, 0, 0);
                    Canvas out(o.dst, 1, RGB(255, 0, 0));
                    SetStretchBltMode(out.dc(), mode);
                    if (!dib) {
                        Canvas src(o.src, 1, paper);
                        SetPixel(src.dc(), j, 0, ink);
                        StretchBlt(out.dc(), 0, 0, o.dst, 1, src.dc(), 0, 0, o.src, 1, SRCCOPY);
                    } else {
                        BITMAPINFO bi{};
                        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
                        bi.bmiHeader.biWidth = o.src;
                        bi.bmiHeader.biHeight = 1;
                        bi.bmiHeader.biPlanes = 1;
                        bi.bmiHeader.biBitCount = 32;
                        std::vector<uint32_t> bits(size_t(o.src),
                                                   mode == BLACKONWHITE ? 0xFFFFFFu : 0u);
                        bits[size_t(j)] = mode == BLACKONWHITE ? 0u : 0xFFFFFFu;
                        StretchDIBits(out.dc(), 0, 0, o.dst, 1, 0, 0, o.src, 1, bits.data(), &bi,
                                      DIB_RGB_COLORS, SRCCOPY);
                    }
                    for (int k = 0; k < o.dst; ++k)
                        EXPECT_EQ(out.At(k, 0), k == o.owner[size_t(j)] ? ink : paper)
                            << o.src << " -> " << o.dst << " source " << j << " destination " << k
                            << (dib ? " DIB" : "") << " mode " << mode;
                }
}

// Shrinking one axis and enlarging the other: the enlarged axis still takes the pixel under each
// centre while the shrunk one combines.
TEST(StretchSampling, EnlargedAxisOfAShrinkSamplesCentres) {
    const std::vector<int> rows{0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7}; // 8 -> 12
    for (bool dib : {false, true}) {
        Canvas out(1, 12);
        SetStretchBltMode(out.dc(), BLACKONWHITE);
        // two equal columns: AND of a pixel with itself is the pixel
        if (!dib) {
            Canvas src(2, 8);
            for (int j = 0; j < 8; ++j)
                for (int x = 0; x < 2; ++x)
                    SetPixel(src.dc(), x, j, IndexColour(j));
            StretchBlt(out.dc(), 0, 0, 1, 12, src.dc(), 0, 0, 2, 8, SRCCOPY);
        } else {
            IndexDib col(8, false, true);
            BITMAPINFO bi = col.bi;
            bi.bmiHeader.biWidth = 2;
            std::vector<uint32_t> bits;
            for (uint32_t v : col.bits)
                bits.insert(bits.end(), {v, v});
            StretchDIBits(out.dc(), 0, 0, 1, 12, 0, 0, 2, 8, bits.data(), &bi, DIB_RGB_COLORS,
                          SRCCOPY);
        }
        EXPECT_EQ(ReadIndexes(out, false, 0, 12), rows) << (dib ? "DIB" : "memory context");
    }
}

// The two calls share the rule: the same picture stretched to the same size gives the same pixels
// in every mode, shrinking and enlarging each axis, mirrored or not.
TEST(StretchSampling, StretchBltAndStretchDIBitsAgree) {
    const int sw = 7, sh = 5;
    std::vector<uint32_t> bits(size_t(sw * sh));
    uint32_t seed = 12345;
    for (uint32_t& v : bits) {
        seed = seed * 1103515245u + 12345u;
        v = (seed >> 8) & 0xFFFFFF;
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = sw;
    bi.bmiHeader.biHeight = -sh;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    Canvas src(sw, sh);
    std::memcpy(src.bits(), bits.data(), bits.size() * 4);
    const int sizes[][2] = {{3, 2}, {4, 9}, {11, 3}, {7, 5}, {1, 1}, {13, 12}};
    for (int mode : {COLORONCOLOR, BLACKONWHITE, WHITEONBLACK, HALFTONE})
        for (auto& sz : sizes)
            for (int flip : {1, -1}) {
                int w = sz[0], h = sz[1];
                int x = flip < 0 ? w - 1 : 0;
                Canvas a(w, h, RGB(1, 2, 3)), b(w, h, RGB(1, 2, 3));
                SetStretchBltMode(a.dc(), mode);
                SetStretchBltMode(b.dc(), mode);
                StretchBlt(a.dc(), x, 0, flip * w, h, src.dc(), 0, 0, sw, sh, SRCCOPY);
                StretchDIBits(b.dc(), x, 0, flip * w, h, 0, 0, sw, sh, bits.data(), &bi,
                              DIB_RGB_COLORS, SRCCOPY);
                for (int yy = 0; yy < h; ++yy)
                    for (int xx = 0; xx < w; ++xx)
                        ASSERT_EQ(a.At(xx, yy), b.At(xx, yy))
                            << "mode " << mode << " " << w << " x " << h << " flip " << flip
                            << " at " << xx << "," << yy;
            }
}

} // namespace
