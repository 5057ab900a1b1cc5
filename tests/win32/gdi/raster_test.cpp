// Pixel-exact pictures of the primitives and raster rules.
#include "canvas.h"

#include <cmath>
#include <functional>

using gdi_test::Canvas;
using gdi_test::Picture;

namespace {

struct Case {
    const char* name;
    int w, h;
    std::function<void(HDC)> draw;
    std::string expected;
};

void WithPen(HDC dc, int style, int width, COLORREF c, const std::function<void()>& f) {
    HPEN p = CreatePen(style, width, c);
    HGDIOBJ old = SelectObject(dc, p);
    f();
    SelectObject(dc, old);
    DeleteObject(p);
}

void WithBrush(HDC dc, HBRUSH b, const std::function<void()>& f) {
    HGDIOBJ old = SelectObject(dc, b);
    f();
    SelectObject(dc, old);
    DeleteObject(b);
}

const Case kCases[] = {
    {"FillRectExcludesRightAndBottom", 7, 5,
     [](HDC dc) {
         RECT r{1, 1, 5, 4};
         FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
     },
     Picture({".......", ".####..", ".####..", ".####..", "......."})},
    {"FillRectWithSystemColourIndex", 3, 2,
     [](HDC dc) {
         RECT r{0, 0, 2, 1};
         FillRect(dc, &r, reinterpret_cast<HBRUSH>(COLOR_BTNSHADOW + 1));
     },
     Picture({"gg.", "..."})},
    {"RectangleOutlineAndInterior", 8, 6,
     [](HDC dc) {
         HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
         WithBrush(dc, b, [&] { Rectangle(dc, 1, 1, 7, 5); });
     },
     Picture({"........", ".######.", ".#RRRR#.", ".#RRRR#.", ".######.", "........"})},
    {"RectangleNullPenFillsOneLess", 6, 5,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         Rectangle(dc, 1, 1, 5, 4);
     },
     Picture({"......", ".###..", ".###..", "......", "......"})},
    {"LineToExcludesEndPoint", 8, 3,
     [](HDC dc) {
         MoveToEx(dc, 1, 1, nullptr);
         LineTo(dc, 6, 1);
     },
     Picture({"........", ".#####..", "........"})},
    {"DiagonalLine", 5, 5,
     [](HDC dc) {
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 4, 4);
     },
     Picture({"#....", ".#...", "..#..", "...#.", "....."})},
    {"PolylineSharesVertices", 6, 4,
     [](HDC dc) {
         SetROP2(dc, R2_NOT); // a vertex drawn twice would come back white
         POINT p[] = {{0, 0}, {4, 0}, {4, 3}};
         Polyline(dc, p, 3);
     },
     Picture({"#####.", "....#.", "....#.", "......"})},
    {"DottedPenThreeOnThreeOff", 12, 1,
     [](HDC dc) {
         WithPen(dc, PS_DOT, 1, 0, [&] {
             SetBkMode(dc, TRANSPARENT);
             MoveToEx(dc, 0, 0, nullptr);
             LineTo(dc, 11, 0);
         });
     },
     Picture({"###...###..."})},
    {"DashedPenOpaqueGapsTakeBackground", 26, 1,
     [](HDC dc) {
         WithPen(dc, PS_DASH, 1, 0, [&] {
             SetBkColor(dc, RGB(255, 0, 0));
             MoveToEx(dc, 0, 0, nullptr);
             LineTo(dc, 25, 0);
         });
     },
     Picture({"##################RRRRRR#."})},
    {"NullPenDrawsNoLine", 4, 1,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 4, 0);
     },
     Picture({"...."})},
    {"WidePenLineIsRound", 7, 5,
     [](HDC dc) {
         WithPen(dc, PS_SOLID, 3, 0, [&] {
             MoveToEx(dc, 2, 2, nullptr);
             LineTo(dc, 4, 2);
         });
     },
     Picture({".......", ".#####.", ".#####.", ".#####.", "......."})},
    {"EllipseOutline", 5, 5,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         Ellipse(dc, 0, 0, 5, 5);
     },
     Picture({".###.", "#...#", "#...#", "#...#", ".###."})},
    {"EllipseWithBrush", 5, 5,
     [](HDC dc) {
         WithBrush(dc, CreateSolidBrush(RGB(0, 0, 255)), [&] { Ellipse(dc, 0, 0, 5, 5); });
     },
     Picture({".###.", "#BBB#", "#BBB#", "#BBB#", ".###."})},
    // the outline runs through the centres of the outermost pixels; where it passes exactly
    // between two pixels the upper (or left) one is lit, so even sizes lean up and left
    {"EvenCircleTiesGoUpAndLeft", 6, 6,
     [](HDC dc) {
         WithBrush(dc, CreateSolidBrush(RGB(0, 0, 255)), [&] { Ellipse(dc, 0, 0, 6, 6); });
     },
     Picture({".####.", "#BBB#.", "#BBBB#", "#BBBB#", "##BB#.", "..##.."})},
    {"WideEllipseOutline", 9, 7,
     [](HDC dc) {
         WithBrush(dc, CreateSolidBrush(RGB(0, 0, 255)), [&] { Ellipse(dc, 1, 1, 8, 6); });
     },
     Picture({".........", "...###...", ".##BBB##.", ".#BBBBB#.", ".##BBB##.", "...###...",
              "........."})},
    {"EllipseNullPenFillsOneLess", 5, 5,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         Ellipse(dc, 0, 0, 5, 5);
     },
     Picture({".##..", "####.", "####.", ".##..", "....."})},
    // dots start at the rightmost point and run counterclockwise, one step per outline pixel
    {"DottedEllipseStartsRightGoingUp", 7, 5,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         SetBkMode(dc, TRANSPARENT);
         WithPen(dc, PS_DOT, 1, 0, [&] { Ellipse(dc, 0, 0, 7, 5); });
     },
     Picture({".......", "##...##", "#.....#", ".....#.", "...##.."})},
    {"DottedEllipseOpaqueGaps", 7, 5,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         SetBkColor(dc, RGB(255, 0, 0));
         WithPen(dc, PS_DOT, 1, 0, [&] { Ellipse(dc, 0, 0, 7, 5); });
     },
     Picture({"..RRR..", "##...##", "#.....#", "RR...#R", "..R##.."})},
    {"DottedEllipseGapsShowBrushInside", 7, 5,
     [](HDC dc) {
         SetBkMode(dc, TRANSPARENT);
         WithPen(dc, PS_DOT, 1, 0, [&] {
             WithBrush(dc, CreateSolidBrush(RGB(0, 0, 255)), [&] { Ellipse(dc, 0, 0, 7, 5); });
         });
     },
     Picture({".......", "##BBB##", "#BBBBB#", ".BBBB#.", "...##.."})},
    {"ClippedDottedEllipseKeepsPhase", 4, 5,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         SetBkMode(dc, TRANSPARENT);
         WithPen(dc, PS_DOT, 1, 0, [&] { Ellipse(dc, -3, 0, 4, 5); });
     },
     Picture({"....", "..##", "...#", "..#.", "##.."})},
    {"PolygonOutlineFollowsLineRule", 5, 3,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         POINT p[] = {{0, 0}, {4, 2}, {0, 2}};
         Polygon(dc, p, 3);
     },
     Picture({"##...", "#.##.", "#####"})},
    {"PolygonFillsPixelCentres", 7, 6,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         POINT p[] = {{0, 0}, {6, 0}, {0, 6}};
         Polygon(dc, p, 3); // the right edge runs through the centres it keeps
     },
     Picture({"######.", "#####..", "####...", "###....", "##.....", "#......"})},
    {"PolygonOutlineIncludesVertices", 5, 5,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         POINT p[] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
         Polygon(dc, p, 4);
     },
     Picture({"####.", "#..#.", "#..#.", "####.", "....."})},
    {"FrameRect", 6, 5,
     [](HDC dc) {
         RECT r{1, 1, 5, 4};
         FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
     },
     Picture({"......", ".####.", ".#..#.", ".####.", "......"})},
    {"InvertRect", 4, 2,
     [](HDC dc) {
         RECT r{1, 0, 3, 1};
         InvertRect(dc, &r);
     },
     Picture({".##.", "...."})},
    {"FocusRectDotsAndErasesItself", 5, 4,
     [](HDC dc) {
         RECT r{0, 0, 5, 4};
         DrawFocusRect(dc, &r);
     },
     Picture({"#.#.#", ".....", "#...#", ".#.#."})},
    {"HatchCross", 10, 10,
     [](HDC dc) {
         RECT r{0, 0, 10, 10};
         HBRUSH b = CreateHatchBrush(HS_CROSS, 0);
         SetBkMode(dc, TRANSPARENT);
         FillRect(dc, &r, b);
         DeleteObject(b);
     },
     Picture({"....#.....", "....#.....", "....#.....", "##########", "....#.....", "....#.....",
              "....#.....", "....#.....", "....#.....", "....#....."})},
    {"HatchBackwardDiagonalOpaque", 8, 4,
     [](HDC dc) {
         RECT r{0, 0, 8, 4};
         HBRUSH b = CreateHatchBrush(HS_BDIAGONAL, 0);
         SetBkColor(dc, RGB(255, 0, 0));
         FillRect(dc, &r, b);
         DeleteObject(b);
     },
     Picture({"RRRRRRR#", "RRRRRR#R", "RRRRR#RR", "RRRR#RRR"})},
    {"HatchHorizontalAndVertical", 9, 4,
     [](HDC dc) {
         SetBkMode(dc, TRANSPARENT);
         RECT a{0, 0, 4, 4}, b{4, 0, 9, 4};
         HBRUSH h = CreateHatchBrush(HS_HORIZONTAL, 0), v = CreateHatchBrush(HS_VERTICAL, 0);
         FillRect(dc, &a, h);
         FillRect(dc, &b, v);
         DeleteObject(h);
         DeleteObject(v);
     },
     Picture({"....#....", "....#....", "....#....", "#####...."})},
    {"HatchForwardAndDiagonalCross", 8, 3,
     [](HDC dc) {
         SetBkMode(dc, TRANSPARENT);
         RECT a{0, 0, 4, 3}, b{4, 0, 8, 3};
         HBRUSH f = CreateHatchBrush(HS_FDIAGONAL, 0), x = CreateHatchBrush(HS_DIAGCROSS, 0);
         FillRect(dc, &a, f);
         FillRect(dc, &b, x);
         DeleteObject(f);
         DeleteObject(x);
     },
     Picture({".#.....#", "..#...#.", "...#.#.."})},
    {"XorPenInvertsTwice", 8, 2,
     [](HDC dc) {
         RECT r{0, 0, 4, 2};
         FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
         SetROP2(dc, R2_XORPEN);
         SelectObject(dc, GetStockObject(WHITE_PEN));
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 8, 0);
     },
     Picture({"....####", "####...."})},
    {"WideXorRectangleCoversEachPixelOnce", 12, 7,
     [](HDC dc) {
         RECT all{0, 0, 12, 7};
         HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
         FillRect(dc, &all, blue);
         DeleteObject(blue);
         SetROP2(dc, R2_XORPEN);
         WithPen(dc, PS_SOLID, 3, RGB(255, 255, 0), [&] {
             WithBrush(dc, CreateSolidBrush(RGB(255, 255, 0)), [&] { Rectangle(dc, 4, 1, 11, 6); });
         });
     },
     Picture({"BBB.........", "BBB.........", "BBB.........", "BBB.........", "BBB.........",
              "BBB.........", "BBB........."})},
    {"InsideFramePenStaysInside", 7, 6,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         WithPen(dc, PS_INSIDEFRAME, 2, 0, [&] { Rectangle(dc, 0, 0, 6, 5); });
     },
     Picture({"######.", "######.", "##..##.", "######.", "######.", "......."})},
    {"DottedRectangle", 8, 5,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         SetBkMode(dc, TRANSPARENT);
         WithPen(dc, PS_DOT, 1, 0, [&] { Rectangle(dc, 0, 0, 8, 5); });
     },
     Picture({"###...##", ".......#", "#.......", "#.......", "#...###."})},
    {"ViewportOriginMovesDrawing", 5, 3,
     [](HDC dc) {
         SetViewportOrgEx(dc, 2, 1, nullptr);
         SetPixel(dc, 0, 0, 0);
         SetPixel(dc, 2, 1, RGB(255, 0, 0));
     },
     Picture({".....", "..#..", "....R"})},
    {"IntersectClipRectLimitsFill", 6, 5,
     [](HDC dc) {
         IntersectClipRect(dc, 1, 1, 4, 3);
         RECT r{0, 0, 6, 5};
         FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
     },
     Picture({"......", ".###..", ".###..", "......", "......"})},
    {"ExcludeClipRectMakesHole", 5, 4,
     [](HDC dc) {
         ExcludeClipRect(dc, 1, 1, 4, 3);
         RECT r{0, 0, 5, 4};
         FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
     },
     Picture({"#####", "#...#", "#...#", "#####"})},
    {"SelectClipRgnOfTwoRects", 6, 3,
     [](HDC dc) {
         HRGN a = CreateRectRgn(0, 0, 2, 3), b = CreateRectRgn(4, 1, 6, 2);
         CombineRgn(a, a, b, RGN_OR);
         SelectClipRgn(dc, a);
         DeleteObject(a);
         DeleteObject(b);
         RECT r{0, 0, 6, 3};
         FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
     },
     Picture({"##....", "##..##", "##...."})},
    {"ClipAppliesToLinesAndPixels", 5, 3,
     [](HDC dc) {
         IntersectClipRect(dc, 1, 0, 4, 3);
         MoveToEx(dc, 0, 1, nullptr);
         LineTo(dc, 5, 1);
         EXPECT_EQ(SetPixel(dc, 0, 0, 0), CLR_INVALID);
     },
     Picture({".....", ".###.", "....."})},
    {"FillRgnAndFrameRgn", 7, 5,
     [](HDC dc) {
         HRGN a = CreateRectRgn(0, 0, 7, 5);
         FrameRgn(dc, a, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
         HRGN b = CreateRectRgn(2, 2, 5, 3);
         HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
         FillRgn(dc, b, red);
         DeleteObject(red);
         DeleteObject(a);
         DeleteObject(b);
     },
     Picture({"#######", "#.....#", "#.RRR.#", "#.....#", "#######"})},
    {"FrameRgnOfLShape", 5, 4,
     [](HDC dc) {
         HRGN a = CreateRectRgn(0, 0, 2, 4), b = CreateRectRgn(0, 2, 5, 4);
         CombineRgn(a, a, b, RGN_OR);
         FrameRgn(dc, a, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
         DeleteObject(a);
         DeleteObject(b);
     },
     Picture({"##...", "##...", "#.###", "#####"})},
    {"DrawEdgeSunken", 5, 5,
     [](HDC dc) {
         RECT r{0, 0, 5, 5};
         DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
     },
     Picture({"gggg.", "g##l.", "g#sl.", "glll.", "....."})},
    {"DrawEdgeRaisedAdjusts", 5, 5,
     [](HDC dc) {
         RECT r{0, 0, 5, 5};
         DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
         EXPECT_EQ(r.left, 2);
         EXPECT_EQ(r.top, 2);
         EXPECT_EQ(r.right, 3);
         EXPECT_EQ(r.bottom, 3);
     },
     Picture({"llll#", "l..g#", "l..g#", "lggg#", "#####"})},
    {"PatBltPatInvert", 4, 1,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         PatBlt(dc, 0, 0, 2, 1, PATCOPY);
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
         PatBlt(dc, 1, 0, 2, 1, PATINVERT);
     },
     Picture({"#.#."})},
};

class Primitive : public ::testing::TestWithParam<Case> {};

TEST_P(Primitive, DrawsExpectedPicture) {
    const Case& c = GetParam();
    Canvas cv(c.w, c.h);
    c.draw(cv.dc());
    EXPECT_EQ(cv.Text(), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Pictures, Primitive, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// One-pixel lines between whole points: the pixel nearest the ideal line on each column
// (x-major) or row (y-major), the end point left out; exactly halfway between two pixels the
// upper one wins on a column, the left one on a row, whichever way the line is drawn.
struct LineCase {
    const char* name;
    int w, h;
    POINT from, to;
    std::string expected;
};

const LineCase kLines[] = {
    {"ShallowDownRight", 5, 3, {0, 0}, {4, 2}, Picture({"##...", "..##.", "....."})},
    {"ShallowUpLeft", 5, 3, {4, 2}, {0, 0}, Picture({".#...", "..##.", "....#"})},
    {"ShallowUpRight", 5, 3, {0, 2}, {4, 0}, Picture({"...#.", ".##..", "#...."})},
    {"ShallowDownLeft", 5, 3, {4, 0}, {0, 2}, Picture({"...##", ".##..", "....."})},
    {"SteepDownRight", 3, 5, {0, 0}, {2, 4}, Picture({"#..", "#..", ".#.", ".#.", "..."})},
    {"SteepUpLeft", 3, 5, {2, 4}, {0, 0}, Picture({"...", "#..", ".#.", ".#.", "..#"})},
    {"SteepDownLeft", 3, 5, {2, 0}, {0, 4}, Picture({"..#", ".#.", ".#.", "#..", "..."})},
    {"SteepUpRight", 3, 5, {0, 4}, {2, 0}, Picture({"...", ".#.", ".#.", "#..", "#.."})},
    {"NoTieDownRight", 6, 3, {0, 0}, {5, 2}, Picture({"##....", "..##..", "....#."})},
    {"NoTieUpLeft", 6, 3, {5, 2}, {0, 0}, Picture({".#....", "..##..", "....##"})},
    {"SlopeOneDownRight", 4, 4, {0, 0}, {3, 3}, Picture({"#...", ".#..", "..#.", "...."})},
    {"SlopeOneUpLeft", 4, 4, {3, 3}, {0, 0}, Picture({"....", ".#..", "..#.", "...#"})},
    {"SlopeOneUpRight", 4, 4, {0, 3}, {3, 0}, Picture({"....", "..#.", ".#..", "#..."})},
    {"SlopeOneDownLeft", 4, 4, {3, 0}, {0, 3}, Picture({"...#", "..#.", ".#..", "...."})},
};

class Line : public ::testing::TestWithParam<LineCase> {};

TEST_P(Line, LightsDiamondRulePixels) {
    const LineCase& c = GetParam();
    Canvas cv(c.w, c.h);
    MoveToEx(cv.dc(), c.from.x, c.from.y, nullptr);
    LineTo(cv.dc(), c.to.x, c.to.y);
    EXPECT_EQ(cv.Text(), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Octants, Line, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// A dotted line counts its pattern one pixel per column, also on a diagonal.
TEST(StyledLine, DotsStepAlongShallowLine) {
    Canvas cv(9, 5);
    HDC dc = cv.dc();
    HPEN p = CreatePen(PS_DOT, 1, 0);
    HGDIOBJ old = SelectObject(dc, p);
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 8, 4);
    SelectObject(dc, old);
    DeleteObject(p);
    EXPECT_EQ(cv.Text(),
              Picture({"##.......", "..#......", ".........", "......##.", "........."}));
}

} // namespace

namespace {

// The middle row of a circle of radius 4 stroked with a 3-pixel pen: the band reaches 1.5 pixels
// either side of the path through the outer pixels' centres, past the rectangle; an inside-frame
// pen's path is inset by half the width so that the band stays inside.
TEST(WideEllipse, BandStraddlesPathUnlessInsideFrame) {
    const struct {
        int style;
        const char* row;
    } cases[] = {{PS_SOLID, "###BBBBB###"}, {PS_INSIDEFRAME, ".###BBB###."}};
    for (const auto& c : cases) {
        Canvas cv(11, 11);
        HDC dc = cv.dc();
        HPEN p = CreatePen(c.style, 3, 0);
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
        HGDIOBJ oldPen = SelectObject(dc, p), oldBrush = SelectObject(dc, b);
        Ellipse(dc, 1, 1, 10, 10);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(p);
        DeleteObject(b);
        EXPECT_EQ(cv.Text().substr(5 * 12, 11), c.row) << c.style;
    }
}

// A 2-pixel dotted pen runs 6 pixels on, 6 off along the path, from the rightmost point
// counterclockwise. The circle's path (radius 12, 75.4 pixels round) ends 3.4 pixels into a
// dash, so the pattern is not symmetric about the start: the pixel on the path at arc length u
// above the start has phase u, the one u below phase 75.4 - u (mod 12). Samples sit at least
// 2.5 pixels from the ends of their dash or gap, beyond the round caps.
TEST(WideEllipse, DotsRunCounterclockwiseFromTheRight) {
    Canvas cv(27, 27);
    HDC dc = cv.dc();
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SetBkMode(dc, TRANSPARENT);
    HPEN p = CreatePen(PS_DOT, 2, 0);
    HGDIOBJ old = SelectObject(dc, p);
    Ellipse(dc, 0, 0, 25, 25);
    SelectObject(dc, old);
    DeleteObject(p);
    const double kRound = 2 * M_PI * 12;
    const struct {
        double u; // arc length from the start; negative: below the start
        bool pen;
    } samples[] = {{3, true},     {9, false},    {15, true},    {21, false},
                   {-6.4, false}, {-12.4, true}, {-18.4, false}};
    for (const auto& s : samples) {
        double len = s.u >= 0 ? s.u : kRound + s.u, ang = len / 12;
        int x = int(std::lround(12 + 12 * std::cos(ang))),
            y = int(std::lround(12 - 12 * std::sin(ang)));
        EXPECT_EQ(cv.At(x, y) == RGB(0, 0, 0), s.pen) << "u " << s.u << " at " << x << "," << y;
    }
}

} // namespace

namespace {

// Coordinates far outside the canvas neither overflow nor fault; what is inside is drawn.
TEST(Extremes, HugeCoordinatesAreClipped) {
    Canvas c(4, 3);
    HDC dc = c.dc();
    const int lo = INT32_MIN, hi = INT32_MAX;
    RECT all{lo, lo, hi, hi};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.Text(), Picture({"####", "####", "####"}));
    c.Fill(RGB(255, 255, 255));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    HPEN wide = CreatePen(PS_SOLID, 7, 0);
    SelectObject(dc, wide);
    Rectangle(dc, lo, lo, hi, hi);
    Ellipse(dc, lo, lo, hi, hi);
    MoveToEx(dc, lo, 1, nullptr);
    LineTo(dc, hi, 1);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(wide);
    MoveToEx(dc, lo, 2, nullptr);
    LineTo(dc, hi, 2);
    EXPECT_EQ(c.At(0, 2), RGB(0, 0, 0));
    POINT tri[] = {{lo, lo}, {hi, 0}, {0, hi}};
    Polygon(dc, tri, 3);
    SetViewportOrgEx(dc, hi, hi, nullptr);
    OffsetViewportOrgEx(dc, hi, hi, nullptr);
    EXPECT_EQ(SetPixel(dc, hi, hi, 0), CLR_INVALID);
    PatBlt(dc, lo, lo, hi, hi, BLACKNESS);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    TextOutA(dc, hi, lo, "x", 1);
    RECT t{lo, lo, hi, hi};
    DrawTextA(dc, "x", 1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    StretchBlt(dc, lo, lo, hi, hi, dc, lo, lo, hi, hi, SRCCOPY);
    SUCCEED();
}

} // namespace
