// Hatch brushes: the 8 x 8 cell of each style, its alignment on the brush origin (device
// coordinates, the client area of a window) and its background in both modes.
#include "canvas.h"

#include <string>

using gdi_test::Canvas;
using gdi_test::Picture;

namespace {

struct Cell {
    int style;
    const char* name;
    const char* rows; // eight rows of eight, '#' the hatch line, row 0 on top
};

// Horizontal on row 3, vertical on column 4; the diagonals pass through the same crossing point.
const Cell kCells[] = {
    {HS_HORIZONTAL, "horizontal",
     "........\n"
     "........\n"
     "........\n"
     "########\n"
     "........\n"
     "........\n"
     "........\n"
     "........\n"},
    {HS_VERTICAL, "vertical",
     "....#...\n"
     "....#...\n"
     "....#...\n"
     "....#...\n"
     "....#...\n"
     "....#...\n"
     "....#...\n"
     "....#...\n"},
    {HS_FDIAGONAL, "forward diagonal",
     ".#......\n"
     "..#.....\n"
     "...#....\n"
     "....#...\n"
     ".....#..\n"
     "......#.\n"
     ".......#\n"
     "#.......\n"},
    {HS_BDIAGONAL, "backward diagonal",
     ".......#\n"
     "......#.\n"
     ".....#..\n"
     "....#...\n"
     "...#....\n"
     "..#.....\n"
     ".#......\n"
     "#.......\n"},
    {HS_CROSS, "cross",
     "....#...\n"
     "....#...\n"
     "....#...\n"
     "########\n"
     "....#...\n"
     "....#...\n"
     "....#...\n"
     "....#...\n"},
    {HS_DIAGCROSS, "diagonal cross",
     ".#.....#\n"
     "..#...#.\n"
     "...#.#..\n"
     "....#...\n"
     "...#.#..\n"
     "..#...#.\n"
     ".#.....#\n"
     "#.......\n"},
};

// The cell tiled over w x h pixels with cell (0, 0) at (ox, oy); gaps become the given character.
std::string Tiled(const Cell& c, int w, int h, int ox, int oy, char gap) {
    std::string s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            char ch = c.rows[size_t(((y - oy) % 8 + 8) % 8) * 9 + size_t(((x - ox) % 8 + 8) % 8)];
            s += ch == '#' ? '#' : gap;
        }
        s += '\n';
    }
    return s;
}

struct Origin {
    int x, y;
};
const Origin kOrigins[] = {{0, 0}, {3, 2}, {7, 5}, {13, 9}};

TEST(Hatch, FillRectTilesEachCellFromTheBrushOrigin) {
    for (const Cell& c : kCells)
        for (Origin o : kOrigins)
            for (int mode : {OPAQUE, TRANSPARENT}) {
                Canvas k(16, 16, RGB(0, 255, 0));
                HBRUSH b = CreateHatchBrush(c.style, RGB(0, 0, 0));
                SetBkMode(k.dc(), mode);
                SetBkColor(k.dc(), RGB(255, 0, 0));
                SetBrushOrgEx(k.dc(), o.x, o.y, nullptr);
                RECT r{0, 0, 16, 16};
                FillRect(k.dc(), &r, b);
                DeleteObject(b);
                // gaps: the background colour when opaque, the green below when transparent
                EXPECT_EQ(k.Text(), Tiled(c, 16, 16, o.x, o.y, mode == OPAQUE ? 'R' : 'G'))
                    << c.name << " origin " << o.x << "," << o.y
                    << (mode == OPAQUE ? " opaque" : " transparent");
            }
}

TEST(Hatch, ShapeFillsUseTheSameCells) {
    for (const Cell& c : kCells)
        for (Origin o : {kOrigins[0], kOrigins[2]}) {
            Canvas k(10, 10);
            HBRUSH b = CreateHatchBrush(c.style, RGB(0, 0, 0));
            HGDIOBJ oldB = SelectObject(k.dc(), b);
            HGDIOBJ oldP = SelectObject(k.dc(), GetStockObject(NULL_PEN));
            SetBkColor(k.dc(), RGB(255, 0, 0));
            SetBrushOrgEx(k.dc(), o.x, o.y, nullptr);
            Rectangle(k.dc(), 1, 1, 10, 10); // without a pen: pixels 1 .. 8
            SelectObject(k.dc(), oldP);
            SelectObject(k.dc(), oldB);
            DeleteObject(b);
            std::string want = Tiled(c, 10, 10, o.x, o.y, 'R');
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x)
                    if (x == 0 || y == 0 || x == 9 || y == 9)
                        want[size_t(y * 11 + x)] = '.';
            EXPECT_EQ(k.Text(), want) << c.name << " origin " << o.x << "," << o.y;
        }
}

TEST(Hatch, DiagonalCrossThroughARectangleWithAShiftedOrigin) {
    Canvas k(10, 10);
    HBRUSH b = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
    HGDIOBJ oldB = SelectObject(k.dc(), b);
    HGDIOBJ oldP = SelectObject(k.dc(), GetStockObject(NULL_PEN));
    SetBkColor(k.dc(), RGB(255, 0, 0));
    SetBrushOrgEx(k.dc(), 3, 2, nullptr);
    Rectangle(k.dc(), 1, 1, 10, 10);
    SelectObject(k.dc(), oldP);
    SelectObject(k.dc(), oldB);
    DeleteObject(b);
    // cell (0, 0) at (3, 2): lines where x - y = 2 or x + y = 4 (mod 8)
    EXPECT_EQ(k.Text(),
              Picture({"..........", ".RR#RRRRR.", ".R#R#RRRR.", ".#RRR#RRR.", ".RRRRR#R#.",
                       ".RRRRRR#R.", ".RRRRR#R#.", ".#RRR#RRR.", ".R#R#RRRR.", ".........."}));
}

// The origin is in device coordinates: moving the viewport moves the shape, not the pattern.
TEST(Hatch, ViewportOriginDoesNotMoveThePattern) {
    Canvas k(8, 8);
    SetViewportOrgEx(k.dc(), 2, 1, nullptr);
    HBRUSH b = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
    SetBkMode(k.dc(), TRANSPARENT);
    RECT r{-2, -1, 6, 7}; // device 0 .. 8
    FillRect(k.dc(), &r, b);
    DeleteObject(b);
    EXPECT_EQ(k.Text(), Tiled(kCells[4], 8, 8, 0, 0, '.'));
}

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(h, m, wp, lp);
}

// A window context aligns the brush on the window's client area, wherever the window lies in the
// surface it draws into.
TEST(Hatch, WindowContextAlignsOnTheClientArea) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "MvHatchPlain";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND top = CreateWindowExA(0, "MvHatchPlain", "", WS_POPUP | WS_VISIBLE, 37, 21, 60, 50,
                               nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "MvHatchPlain", "", WS_CHILD | WS_VISIBLE, 3, 5, 20, 20, top,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(top && child);
    for (Origin o : {kOrigins[0], kOrigins[1]}) {
        HDC dc = GetDC(child);
        HBRUSH b = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
        SetBkColor(dc, RGB(255, 0, 0));
        SetBrushOrgEx(dc, o.x, o.y, nullptr);
        RECT r{0, 0, 16, 16};
        FillRect(dc, &r, b);
        DeleteObject(b);
        std::string got;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                COLORREF c = GetPixel(dc, x, y);
                got += c == RGB(0, 0, 0) ? '#' : c == RGB(255, 0, 0) ? 'R' : '?';
            }
            got += '\n';
        }
        ReleaseDC(child, dc);
        EXPECT_EQ(got, Tiled(kCells[5], 16, 16, o.x, o.y, 'R')) << o.x << "," << o.y;
    }
    DestroyWindow(top);
    UnregisterClassA("MvHatchPlain", nullptr);
}

} // namespace
