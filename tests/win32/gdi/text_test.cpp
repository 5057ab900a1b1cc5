// Text: font matching and metrics, extents, and where the glyphs land.
#include "canvas.h"

#include <cstring>

using gdi_test::Canvas;

namespace {

struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int count = 0;
    bool Empty() const { return count == 0; }
};

Ink InkOf(const Canvas& c, COLORREF bg = RGB(255, 255, 255)) {
    Ink k;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.At(x, y) != bg) {
                k.left = std::min(k.left, x);
                k.top = std::min(k.top, y);
                k.right = std::max(k.right, x + 1);
                k.bottom = std::max(k.bottom, y + 1);
                ++k.count;
            }
    return k;
}

class Font {
public:
    Font(HDC dc, int height, int weight = FW_NORMAL, const char* face = "Arial", BYTE quality = 0,
         BYTE underline = 0) {
        m_font = CreateFontA(height, 0, 0, 0, weight, 0, underline, 0, 0, 0, 0, quality, 0, face);
        m_dc = dc;
        m_old = SelectObject(dc, m_font);
    }
    ~Font() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_font);
    }

private:
    HDC m_dc;
    HFONT m_font;
    HGDIOBJ m_old;
};

TEST(Text, ArialResolvesToLiberationSans) {
    Canvas c(4, 4);
    Font f(c.dc(), -16);
    char name[64] = {};
    ASSERT_GT(GetTextFaceA(c.dc(), sizeof name, name), 0);
    EXPECT_STREQ(name, "Liberation Sans");
}

TEST(Text, HeightMeaning) {
    Canvas c(4, 4);
    {
        Font f(c.dc(), 20); // cell height
        TEXTMETRICA tm;
        ASSERT_TRUE(GetTextMetricsA(c.dc(), &tm));
        EXPECT_EQ(tm.tmHeight, 20);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
        EXPECT_GT(tm.tmInternalLeading, 0);
    }
    {
        Font f(c.dc(), -16); // character height: the cell is taller
        TEXTMETRICA tm;
        ASSERT_TRUE(GetTextMetricsA(c.dc(), &tm));
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);
        EXPECT_GT(tm.tmHeight, 16);
        EXPECT_GT(tm.tmAveCharWidth, 4);
        EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    }
}

TEST(Text, ExtentAddsUpAndFollowsWeightAndWidth) {
    Canvas c(4, 4);
    SIZE one, two, bold, narrow;
    {
        Font f(c.dc(), -16);
        ASSERT_TRUE(GetTextExtentPoint32A(c.dc(), "Hello", 5, &one));
        ASSERT_TRUE(GetTextExtentPoint32A(c.dc(), "HelloHello", 10, &two));
        TEXTMETRICA tm;
        GetTextMetricsA(c.dc(), &tm);
        EXPECT_EQ(one.cy, tm.tmHeight);
    }
    EXPECT_EQ(two.cx, 2 * one.cx);
    EXPECT_GT(one.cx, 20);
    {
        Font f(c.dc(), -16, FW_BOLD);
        GetTextExtentPoint32A(c.dc(), "Hello", 5, &bold);
    }
    EXPECT_GT(bold.cx, one.cx);
    {
        HFONT h = CreateFontA(-16, 4, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        HGDIOBJ old = SelectObject(c.dc(), h);
        GetTextExtentPoint32A(c.dc(), "Hello", 5, &narrow);
        SelectObject(c.dc(), old);
        DeleteObject(h);
    }
    EXPECT_LT(narrow.cx, one.cx);
    SIZE empty;
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc(), "", 0, &empty));
    EXPECT_EQ(empty.cx, 0);
}

TEST(Text, GlyphsLandInsideTheirExtent) {
    const char* samples[] = {"Hg", "Wy|", "jQ_", "Marvane"};
    for (const char* s : samples) {
        Canvas c(120, 40);
        Font f(c.dc(), -18);
        SetBkMode(c.dc(), TRANSPARENT);
        SIZE sz;
        GetTextExtentPoint32A(c.dc(), s, int(std::strlen(s)), &sz);
        ASSERT_TRUE(TextOutA(c.dc(), 10, 8, s, int(std::strlen(s))));
        Ink k = InkOf(c);
        ASSERT_FALSE(k.Empty()) << s;
        EXPECT_GE(k.left, 9) << s; // a negative left bearing (j) may reach one pixel back
        EXPECT_GE(k.top, 8) << s;
        EXPECT_LE(k.right, 10 + sz.cx + 1) << s;
        EXPECT_LE(k.bottom, 8 + sz.cy) << s;
    }
}

TEST(Text, SameTextSamePixels) {
    Canvas a(80, 30), b(80, 30);
    for (Canvas* c : {&a, &b}) {
        Font f(c->dc(), -14);
        SetTextColor(c->dc(), RGB(0, 0, 255));
        TextOutA(c->dc(), 3, 4, "Same 123", 8);
    }
    EXPECT_EQ(std::memcmp(a.bits(), b.bits(), 80 * 30 * 4), 0);
    EXPECT_FALSE(InkOf(a).Empty());
}

TEST(Text, OpaqueBackgroundFillsTheCell) {
    Canvas c(60, 30);
    Font f(c.dc(), 20);
    SetBkColor(c.dc(), RGB(255, 0, 0));
    SetBkMode(c.dc(), OPAQUE);
    SIZE sz;
    GetTextExtentPoint32A(c.dc(), "ab", 2, &sz);
    TextOutA(c.dc(), 5, 5, "ab", 2);
    Ink k = InkOf(c);
    EXPECT_EQ(k.left, 5);
    EXPECT_EQ(k.top, 5);
    EXPECT_EQ(k.right, 5 + sz.cx);
    EXPECT_EQ(k.bottom, 25);
    EXPECT_EQ(c.At(5, 5), RGB(255, 0, 0));
}

TEST(Text, AlignmentMovesTheText) {
    auto inkWith = [](UINT align) {
        Canvas c(120, 60);
        Font f(c.dc(), -16);
        SetBkMode(c.dc(), TRANSPARENT);
        SetTextAlign(c.dc(), align);
        TextOutA(c.dc(), 60, 30, "Mid", 3);
        return InkOf(c);
    };
    Ink left = inkWith(TA_LEFT | TA_TOP), right = inkWith(TA_RIGHT | TA_TOP),
        centre = inkWith(TA_CENTER | TA_BASELINE), bottom = inkWith(TA_LEFT | TA_BOTTOM);
    EXPECT_GE(left.left, 60);
    EXPECT_LE(right.right, 61);
    EXPECT_LT(centre.left, 60);
    EXPECT_GT(centre.right, 60);
    EXPECT_LE(centre.bottom, 31); // no descender in "Mid": ink sits on the baseline
    EXPECT_LE(bottom.bottom, 30);
}

TEST(Text, UpdateCurrentPositionAdvances) {
    Canvas c(100, 30);
    Font f(c.dc(), -14);
    SetTextAlign(c.dc(), TA_UPDATECP);
    MoveToEx(c.dc(), 5, 5, nullptr);
    SIZE sz;
    GetTextExtentPoint32A(c.dc(), "abc", 3, &sz);
    TextOutA(c.dc(), 0, 0, "abc", 3);
    POINT p;
    GetCurrentPositionEx(c.dc(), &p);
    EXPECT_EQ(p.x, 5 + sz.cx);
    EXPECT_EQ(p.y, 5);
}

TEST(Text, NonAntialiasedQualityGivesTwoColours) {
    Canvas c(60, 30);
    Font f(c.dc(), -16, FW_NORMAL, "Arial", NONANTIALIASED_QUALITY);
    SetBkMode(c.dc(), TRANSPARENT);
    TextOutA(c.dc(), 2, 2, "Aqua", 4);
    int other = 0, black = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            COLORREF p = c.At(x, y);
            if (p == 0)
                ++black;
            else if (p != RGB(255, 255, 255))
                ++other;
        }
    EXPECT_GT(black, 10);
    EXPECT_EQ(other, 0);
}

TEST(Text, UnderlineSpansTheText) {
    Canvas c(60, 30);
    Font f(c.dc(), -16, FW_NORMAL, "Arial", NONANTIALIASED_QUALITY, 1);
    SetBkMode(c.dc(), TRANSPARENT);
    SIZE sz;
    GetTextExtentPoint32A(c.dc(), "o o", 3, &sz);
    TextOutA(c.dc(), 4, 2, "o o", 3);
    bool fullRow = false;
    for (int y = 0; y < 30 && !fullRow; ++y) {
        bool all = true;
        for (int x = 4; x < 4 + sz.cx; ++x)
            all = all && c.At(x, y) == 0;
        fullRow = all;
    }
    EXPECT_TRUE(fullRow);
}

TEST(Text, ExtTextOutOpaqueRectangleAndClipping) {
    Canvas c(40, 20);
    Font f(c.dc(), -16);
    SetBkColor(c.dc(), RGB(0, 255, 0));
    SetBkMode(c.dc(), TRANSPARENT);
    RECT r{2, 2, 12, 18};
    ASSERT_TRUE(ExtTextOutA(c.dc(), 2, 2, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWW", 4, nullptr));
    Ink k = InkOf(c);
    EXPECT_EQ(k.left, 2);
    EXPECT_EQ(k.top, 2);
    EXPECT_EQ(k.right, 12);
    EXPECT_EQ(k.bottom, 18);
    INT dx[3] = {10, 10, 10};
    Canvas d(60, 20);
    Font g(d.dc(), -12);
    SetBkMode(d.dc(), TRANSPARENT);
    ExtTextOutA(d.dc(), 0, 0, 0, nullptr, "iii", 3, dx);
    EXPECT_GE(InkOf(d).right, 20); // the third glyph starts 20 pixels in
}

TEST(Text, DrawTextCentresSingleLine) {
    Canvas c(100, 40);
    Font f(c.dc(), -14);
    SetBkMode(c.dc(), TRANSPARENT);
    RECT r{0, 0, 100, 40};
    int h = DrawTextA(c.dc(), "Centre", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EXPECT_GT(h, 0);
    Ink k = InkOf(c);
    EXPECT_LE(std::abs((k.left + k.right) - 100), 3);
    EXPECT_LE(std::abs((k.top + k.bottom) - 40), 6);
}

TEST(Text, DrawTextCalcRectWordBreakAndEllipsis) {
    Canvas c(200, 100);
    Font f(c.dc(), 16);
    RECT one{0, 0, 200, 0};
    EXPECT_EQ(DrawTextA(c.dc(), "one line", -1, &one, DT_CALCRECT | DT_SINGLELINE), 16);
    SIZE sz;
    GetTextExtentPoint32A(c.dc(), "one line", 8, &sz);
    EXPECT_EQ(one.right, sz.cx);
    EXPECT_EQ(one.bottom, 16);
    RECT two{0, 0, 200, 0};
    EXPECT_EQ(DrawTextA(c.dc(), "a\nb", -1, &two, DT_CALCRECT), 32);
    RECT wrap{0, 0, 60, 0};
    int h =
        DrawTextA(c.dc(), "several words that wrap around", -1, &wrap, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_GE(h, 48);
    // an ellipsis keeps the text inside the rectangle
    RECT small{0, 0, 40, 20};
    SetBkMode(c.dc(), TRANSPARENT);
    DrawTextA(c.dc(), "A rather long caption", -1, &small,
              DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    Ink k = InkOf(c);
    EXPECT_FALSE(k.Empty());
    EXPECT_LE(k.right, 41);
}

TEST(Text, DrawTextPrefixUnderlinesAndClips) {
    Canvas a(60, 20), b(60, 20);
    for (Canvas* c : {&a, &b}) {
        Font f(c->dc(), -14, FW_NORMAL, "Arial", NONANTIALIASED_QUALITY);
        SetBkMode(c->dc(), TRANSPARENT);
        RECT r{0, 0, 60, 20};
        DrawTextA(c->dc(), "&File", -1, &r, c == &a ? 0u : UINT(DT_NOPREFIX));
    }
    // with the prefix the F is underlined; without, the "&" is drawn
    EXPECT_NE(std::memcmp(a.bits(), b.bits(), 60 * 20 * 4), 0);
    Canvas c(60, 20);
    Font f(c.dc(), -20);
    SetBkMode(c.dc(), TRANSPARENT);
    RECT r{0, 0, 8, 20};
    DrawTextA(c.dc(), "WWWW", -1, &r, DT_SINGLELINE);
    EXPECT_LE(InkOf(c).right, 8);
}

TEST(Text, InvalidCallsFailCleanly) {
    SIZE sz;
    EXPECT_FALSE(GetTextExtentPoint32A(nullptr, "a", 1, &sz));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    Canvas c(4, 4);
    EXPECT_FALSE(TextOutA(c.dc(), 0, 0, "a", -1));
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
}

} // namespace
