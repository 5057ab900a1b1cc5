// Pixel-exact pictures of polygon fills and geometric (wide) lines.
#include "canvas.h"

#include <functional>

using gdi_test::Canvas;
using gdi_test::Picture;

namespace {

// Draws small figures into a fresh canvas and compares the result, pixel by pixel, with a picture
// written as rows of characters. A table entry holds a name, a canvas size, a drawing callback and
// the expected text; the parameterized test runs the callback on the canvas's device context and
// compares the two strings. The callbacks share a few helpers that select pens, brushes and fill
// modes, and since each case has its own canvas, state left in one context cannot reach another
// case. Separate tests below cover raster operations, pen creation and the miter limit.
struct Case {
    const char* name;
    int w, h;
    std::function<void(HDC)> draw;
    std::string expected;
};

// The null pen keeps an outline from covering the edge pixels, so the picture shows the fill rule
// alone. The selected objects are stock ones, so nothing has to be deleted, and they stay selected
// on return.
void FillPolygon(HDC dc, std::initializer_list<POINT> pts, int mode) {
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SetPolyFillMode(dc, mode);
    std::vector<POINT> v(pts);
    Polygon(dc, v.data(), int(v.size()));
}

// Draws with a pen, selected for the call and deleted after.
void WithPen(HDC dc, HPEN pen, const std::function<void()>& f) {
    HGDIOBJ old = SelectObject(dc, pen);
    // Without a brush, closed figures such as Rectangle leave their interior as it was, which is
    // why the frame pictures have a hole of dots. This brush stays selected after the call; only
    // the pen is put back.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    f();
    // The old pen has to go back first: DeleteObject does not delete a pen that is still selected
    // into a device context. The caller's handle is gone after this, so a pen is passed in once
    // and not reused.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The style carries only cap and join bits; PS_SOLID, round caps and round joins are all zero, so
// a part left out takes that value. The count of 0 and null array go with a style that has no
// custom dashes. The new pen belongs to the caller, which here hands it to WithPen.
HPEN Geometric(DWORD style, DWORD width) {
    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
    return ExtCreatePen(PS_GEOMETRIC | style, width, &lb, 0, nullptr);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// The right angle has its join at the centre (9.5, 3.5). With width 5 a miter reaches the point
// (12, 1), while a bevel cuts from (9.5, 1) to (12, 3.5), so rows 1, 2 and 3 end at x = 10, 11 and
// 12.
void Corner(HDC dc) { // (3, 3) -> (9, 3) -> (9, 9)
    POINT p[] = {{3, 3}, {9, 3}, {9, 9}};
    Polyline(dc, p, 3);
}

// The pentagram (5,0) (8,9) (0,4) (10,4) (2,9): its edges cross rows at x = 6.5, 0.8, 9.2, 3.5
// on row 4, so both modes meet centres exactly on left and right edges there.
const std::initializer_list<POINT> kStar = {{5, 0}, {8, 9}, {0, 4}, {10, 4}, {2, 9}};

// In the pictures '.' is untouched paper, '#' black and 'R' red. Each name also becomes part of a
// test name, so it must be unique and made of letters, digits or underscores.
const Case kCases[] = {
    // Polygons: a pixel is filled when its centre (x + 0.5, y + 0.5) is inside; a centre on an
    // edge counts the crossing of the ray that starts there, so left edges leave it out and right
    // edges take it in.
    {"CentresOnARightEdgeAreFilled", 10, 3,
     [](HDC dc) {
         // The slanted edge is x = 3y, so at the row centres 0.5, 1.5 and 2.5 it crosses x = 1.5,
         // 4.5 and 7.5, each exactly a pixel centre. Those pixels are taken in, giving 2, 5 and 8
         // filled pixels.
         FillPolygon(dc, {{0, 0}, {9, 3}, {0, 3}}, ALTERNATE);
     },
     Picture({"##........", "#####.....", "########.."})},
    {"CentresOnALeftEdgeAreNot", 10, 3,
     [](HDC dc) {
         // The mirror image of the case above: the slanted edge is now on the left, crossing at
         // 7.5, 4.5 and 1.5. The pixels centred there are left out, so the rows start at 8, 5 and
         // 2.
         FillPolygon(dc, {{9, 0}, {9, 3}, {0, 3}}, ALTERNATE);
     },
     Picture({"........#.", ".....####.", "..#######."})},
    {"DiagonalLeftEdgeLosesItsCentres", 7, 7,
     [](HDC dc) {
         // Row 0 is empty because its edge crosses at x = 5.5, the centre of the last pixel before
         // the right side at 6.
         FillPolygon(dc, {{6, 0}, {6, 6}, {0, 6}}, WINDING);
     },
     Picture({".......", ".....#.", "....##.", "...###.", "..####.", ".#####.", "......."})},
    {"AxisAlignedPolygonIsItsRectangle", 6, 5,
     [](HDC dc) {
         FillPolygon(dc, {{1, 1}, {5, 1}, {5, 4}, {1, 4}}, ALTERNATE);
     },
     Picture({"......", ".####.", ".####.", ".####.", "......"})},
    {"StarAlternate", 11, 10, [](HDC dc) { FillPolygon(dc, kStar, ALTERNATE); },
     Picture({"...........", ".....#.....", "....##.....", "....##.....", ".###...##..",
              "..#....#...", "...#..#....", "...#..##...", "..#....#...", "..........."})},
    {"StarWinding", 11, 10, [](HDC dc) { FillPolygon(dc, kStar, WINDING); },
     Picture({"...........", ".....#.....", "....##.....", "....##.....", ".########..",
              "..######...", "...####....", "...#..##...", "..#....#...", "..........."})},

    // Wide lines: the path runs through pixel centres; a width-5 band reaches 2.5 pixels to
    // each side, round caps and joins are discs of that radius.
    {"Width5SegmentHasRoundCaps", 13, 7,
     [](HDC dc) { WithPen(dc, CreatePen(PS_SOLID, 5, 0), [&] { Line(dc, 3, 3, 9, 3); }); },
     Picture({".............", "..#########..", ".###########.", ".###########.", ".###########.",
              "..#########..", "............."})},
    {"Width5SquareCapsReachHalfTheWidth", 13, 7,
     [](HDC dc) { WithPen(dc, Geometric(PS_ENDCAP_SQUARE, 5), [&] { Line(dc, 3, 3, 9, 3); }); },
     Picture({".............", ".###########.", ".###########.", ".###########.", ".###########.",
              ".###########.", "............."})},
    {"Width5FlatCapsEndAtThePoints", 13, 7,
     [](HDC dc) { WithPen(dc, Geometric(PS_ENDCAP_FLAT, 5), [&] { Line(dc, 3, 3, 9, 3); }); },
     Picture({".............", "....######...", "....######...", "....######...", "....######...",
              "....######...", "............."})},
    {"Width3DiagonalBand", 9, 9,
     [](HDC dc) { WithPen(dc, CreatePen(PS_SOLID, 3, 0), [&] { Line(dc, 2, 2, 6, 6); }); },
     Picture({".........", ".###.....", ".####....", ".#####...", "..#####..", "...#####.",
              "....####.", ".....###.", "........."})},
    {"Width5PolylineRoundJoin", 14, 13,
     [](HDC dc) { WithPen(dc, CreatePen(PS_SOLID, 5, 0), [&] { Corner(dc); }); },
     Picture({"..............", "..#########...", ".###########..", ".###########..",
              ".###########..", "..##########..", ".......#####..", ".......#####..",
              ".......#####..", ".......#####..", ".......#####..", "........###...",
              ".............."})},
    {"Width5MiterJoin", 14, 10,
     [](HDC dc) { WithPen(dc, Geometric(PS_ENDCAP_FLAT | PS_JOIN_MITER, 5), [&] { Corner(dc); }); },
     Picture({"..............", "....########..", "....########..", "....########..",
              "....########..", "....########..", ".......#####..", ".......#####..",
              ".......#####..", ".............."})},
    {"Width5BevelJoin", 14, 10,
     [](HDC dc) { WithPen(dc, Geometric(PS_ENDCAP_FLAT | PS_JOIN_BEVEL, 5), [&] { Corner(dc); }); },
     Picture({"..............", "....######....", "....#######...", "....########..",
              "....########..", "....########..", ".......#####..", ".......#####..",
              ".......#####..", ".............."})},
    {"MiterBeyondTheLimitBevels", 14, 10,
     [](HDC dc) {
         // a right angle's miter is sqrt(2) widths long
         EXPECT_TRUE(SetMiterLimit(dc, 1.4f, nullptr));
         // The limit must be set before the line is drawn. As 1.414 exceeds 1.4, the picture
         // equals the bevel one, whereas the miter case above stays under the default limit of 10.
         WithPen(dc, Geometric(PS_ENDCAP_FLAT | PS_JOIN_MITER, 5), [&] { Corner(dc); });
     },
     Picture({"..............", "....######....", "....#######...", "....########..",
              "....########..", "....########..", ".......#####..", ".......#####..",
              ".......#####..", ".............."})},
    {"Width3DotsTakeRoundCaps", 32, 5,
     [](HDC dc) {
         // The default background mode is OPAQUE, which would paint the gaps. Dash and gap are
         // each 9 units along the path, three pen widths; round caps add 1.5 at both ends, so a
         // dash covers 12 pixels and leaves 6 between.
         SetBkMode(dc, TRANSPARENT);
         WithPen(dc, CreatePen(PS_DOT, 3, 0), [&] { Line(dc, 2, 2, 30, 2); });
     },
     Picture({"................................", ".############......############.",
              ".############......############.", ".############......############.",
              "................................"})},
    {"Width3DotGapsTakeTheBackground", 32, 5,
     [](HDC dc) {
         // The mode stays OPAQUE here, so the gaps take this colour. The last R is the start of a
         // second gap: the path ends at 30.5, one unit after the dash ends at 29.5.
         SetBkColor(dc, RGB(255, 0, 0));
         WithPen(dc, CreatePen(PS_DOT, 3, 0), [&] { Line(dc, 2, 2, 30, 2); });
     },
     Picture({"................................", ".############RRRRRR############R",
              ".############RRRRRR############R", ".############RRRRRR############R",
              "................................"})},

    {"WidePolygonOutlineAroundItsFill", 11, 10,
     [](HDC dc) {
         HPEN pen = CreatePen(PS_SOLID, 3, 0);
         HGDIOBJ oldPen = SelectObject(dc, pen);
         HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
         HGDIOBJ oldBrush = SelectObject(dc, red);
         // The path runs from 2.5 to 8.5 across and 2.5 to 7.5 down, and the pen covers 1.5
         // inward, leaving 3 by 2 red pixels. The corners look square because the corner pixel's
         // centre is 1.41 from the path's corner, within the radius.
         POINT p[] = {{2, 2}, {8, 2}, {8, 7}, {2, 7}};
         Polygon(dc, p, 4);
         SelectObject(dc, oldBrush);
         SelectObject(dc, oldPen);
         DeleteObject(red);
         DeleteObject(pen);
     },
     Picture({"...........", ".#########.", ".#########.", ".#########.", ".###RRR###.",
              ".###RRR###.", ".#########.", ".#########.", ".#########.", "..........."})},

    // Rectangles with wide pens: a closed figure through the centres of the border pixels with
    // round joins, so the outer corners are round.
    {"Width5RectangleHasRoundCorners", 15, 13,
     [](HDC dc) { WithPen(dc, CreatePen(PS_SOLID, 5, 0), [&] { Rectangle(dc, 3, 3, 12, 10); }); },
     Picture({"...............", "..###########..", ".#############.", ".#############.",
              ".#############.", ".#############.", ".#####...#####.", ".#############.",
              ".#############.", ".#############.", ".#############.", "..###########..",
              "..............."})},
    {"InsideFrameWidth4HasRoundCorners", 14, 12,
     [](HDC dc) {
         // The 4-wide frame stays inside the rectangle, so its path is moved in by 2, to 3 .. 11
         // across and 3 .. 9 down. The corner pixel's centre is 2.12 from the path's corner,
         // beyond the radius of 2, and stays empty.
         WithPen(dc, CreatePen(PS_INSIDEFRAME, 4, 0), [&] { Rectangle(dc, 1, 1, 13, 11); });
     },
     Picture({"..............", "..##########..", ".############.", ".############.",
              ".############.", ".####....####.", ".####....####.", ".############.",
              ".############.", ".############.", "..##########..", ".............."})},
    {"InsideFrameBrushFillsTheShrunkFigure", 14, 12,
     [](HDC dc) {
         HPEN pen = CreatePen(PS_INSIDEFRAME, 4, 0);
         HGDIOBJ oldPen = SelectObject(dc, pen);
         HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
         HGDIOBJ oldBrush = SelectObject(dc, red);
         // The fill shows only inside the frame, from 5 to 9 across and 5 to 7 down, which is 4 by
         // 2 pixels.
         Rectangle(dc, 1, 1, 13, 11);
         SelectObject(dc, oldBrush);
         SelectObject(dc, oldPen);
         DeleteObject(red);
         DeleteObject(pen);
     },
     Picture({"..............", "..##########..", ".############.", ".############.",
              ".############.", ".####RRRR####.", ".####RRRR####.", ".############.",
              ".############.", ".############.", "..##########..", ".............."})},
};

// The fixture holds no state; it only gives the cases a suite name and parameter type.
class Stroke : public ::testing::TestWithParam<Case> {};

TEST_P(Stroke, DrawsExpectedPicture) {
    const Case& c = GetParam();
    Canvas cv(c.w, c.h);
    c.draw(cv.dc());
    EXPECT_EQ(cv.Text(), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Pictures, Stroke, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A wide outline paints each of its pixels once, joins and caps included.
TEST(StrokeMix, XorTouchesEachPixelOnce) {
    Canvas a(14, 13), b(14, 13);
    WithPen(a.dc(), CreatePen(PS_SOLID, 5, 0), [&] { Corner(a.dc()); });
    // R2_NOT ignores the pen colour and inverts the destination, so a pixel painted twice would
    // return to paper. The two segments and the round join overlap at the corner, where that would
    // leave holes. Comparing with the black drawing relies on inverted paper reading as black.
    SetROP2(b.dc(), R2_NOT);
    WithPen(b.dc(), CreatePen(PS_SOLID, 5, 0), [&] { Corner(b.dc()); });
    EXPECT_EQ(b.Text(), a.Text());
}

TEST(ExtCreatePen, RefusesWhatItCannotDraw) {
    LOGBRUSH solid{BS_SOLID, 0, 0}, hatch{BS_HATCHED, 0, HS_CROSS};
    DWORD dashes[] = {2, 2};
    // Each row breaks one rule and is otherwise well formed. PS_JOIN_MASK sets all the join bits
    // at once, which is not a join style.
    struct Bad {
        DWORD style, width;
        const LOGBRUSH* brush;
        DWORD count;
        const DWORD* custom;
    } bad[] = {
        {PS_COSMETIC | PS_SOLID, 2, &solid, 0, nullptr},       // cosmetic pens are one pixel wide
        {PS_COSMETIC | PS_ENDCAP_FLAT, 1, &solid, 0, nullptr}, // caps are geometric
        {PS_GEOMETRIC | PS_SOLID, 5, &hatch, 0, nullptr},      // brushes other than solid
        {PS_GEOMETRIC | PS_SOLID, 5, nullptr, 0, nullptr},
        {PS_GEOMETRIC | 7, 5, &solid, 2, dashes}, // user styles
        {PS_GEOMETRIC | PS_JOIN_MASK, 5, &solid, 0, nullptr},
    };
    for (const Bad& b : bad) {
        // Clearing the error first keeps the code left by the previous row from satisfying the
        // check below.
        SetLastError(0);
        EXPECT_EQ(ExtCreatePen(b.style, b.width, b.brush, b.count, b.custom), nullptr)
            << std::hex << b.style;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    // The accepted counterpart combines a dash style, cap and join with a solid brush, showing
    // that these bits are not refused as such.
    HPEN p = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, 7, &solid, 0,
                          nullptr);
    ASSERT_NE(p, nullptr);
    LOGPEN lp;
    ASSERT_EQ(GetObjectA(p, sizeof lp, &lp), int(sizeof lp));
    // LOGPEN keeps the width in the x member of a POINT.
    EXPECT_EQ(lp.lopnWidth.x, 7);
    DeleteObject(p);
}

TEST(MiterLimit, DefaultsToTenAndRefusesBelowOne) {
    Canvas c(1, 1);
    FLOAT v = 0;
    ASSERT_TRUE(GetMiterLimit(c.dc(), &v));
    EXPECT_EQ(v, 10.0f);
    EXPECT_FALSE(SetMiterLimit(c.dc(), 0.5f, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    FLOAT old = 0;
    EXPECT_TRUE(SetMiterLimit(c.dc(), 2.5f, &old));
    // The previous limit is still 10, which also shows that the refused 0.5 changed nothing.
    EXPECT_EQ(old, 10.0f);
    // The limit is part of the saved device context state: 2.5 is saved, 4 is set, and restoring
    // brings 2.5 back.
    int saved = SaveDC(c.dc());
    EXPECT_TRUE(SetMiterLimit(c.dc(), 4.0f, nullptr));
    RestoreDC(c.dc(), saved);
    ASSERT_TRUE(GetMiterLimit(c.dc(), &v));
    EXPECT_EQ(v, 2.5f);
}

} // namespace
