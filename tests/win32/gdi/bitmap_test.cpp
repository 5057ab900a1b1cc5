// Objects and handles, device-independent formats, block transfers and raster operations.
#include "canvas.h"

#include <cstring>
#include <vector>

using gdi_test::Canvas;
using gdi_test::Picture;

namespace {

// Follows one pen through its life: selecting returns the object it displaces, so putting that
// object back hands the pen out again. Once deleted, the same handle value fails in both
// DeleteObject and SelectObject.
TEST(Objects, SelectReturnsPreviousAndStaleHandlesFail) {
    Canvas c(2, 2);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ first = SelectObject(c.dc(), red);
    EXPECT_EQ(first, GetStockObject(BLACK_PEN));
    // The pen has to leave the context before it is deleted, so that the deletion takes effect at
    // once and the second DeleteObject really meets a dead handle.
    EXPECT_EQ(SelectObject(c.dc(), first), red);
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_FALSE(DeleteObject(red));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SelectObject(c.dc(), red), nullptr);
    HBRUSH b = CreateSolidBrush(0);
    EXPECT_NE(static_cast<void*>(b), static_cast<void*>(red)); // a reused slot gets a new handle
    DeleteObject(b);
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(0x1234)));
    EXPECT_EQ(SelectObject(nullptr, GetStockObject(BLACK_PEN)), nullptr);
    EXPECT_EQ(GetPixel(reinterpret_cast<HDC>(0x47000000001), 0, 0), CLR_INVALID);
    // Deleting a stock object reports success yet does nothing, which the type query on the next
    // line confirms.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH))); // stock objects stay
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), DWORD(OBJ_BRUSH));
    EXPECT_EQ(GetObjectType(c.dc()), DWORD(OBJ_MEMDC));
}

// The brush is deleted while the context still holds it, and PATCOPY must go on painting with it.
// Selecting the old brush at the end is what finally lets it go.
TEST(Objects, DeletedObjectStaysUsableWhileSelected) {
    Canvas c(3, 1);
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc(), b);
    DeleteObject(b);
    PatBlt(c.dc(), 0, 0, 1, 1, PATCOPY);
    EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
    SelectObject(c.dc(), old);
}

TEST(Objects, GetObjectDescribesEachKind) {
    LOGPEN lp;
    HPEN p = CreatePen(PS_DOT, 3, RGB(1, 2, 3));
    // An ASSERT rather than an EXPECT, because the structure is uninitialised and its fields mean
    // nothing unless the call filled it completely. The return value is the number of bytes
    // written.
    ASSERT_EQ(GetObjectA(p, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_DOT));
    EXPECT_EQ(lp.lopnWidth.x, 3);
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    DeleteObject(p);
    LOGBRUSH lb;
    HBRUSH h = CreateHatchBrush(HS_CROSS, RGB(4, 5, 6));
    ASSERT_EQ(GetObjectA(h, sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbStyle, UINT(BS_HATCHED));
    EXPECT_EQ(lb.lbHatch, ULONG_PTR(HS_CROSS));
    DeleteObject(h);
    LOGFONTA lf{};
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT f = CreateFontIndirectA(&lf);
    LOGFONTA back;
    ASSERT_EQ(GetObjectA(f, sizeof back, &back), int(sizeof back));
    EXPECT_EQ(back.lfHeight, -13);
    EXPECT_STREQ(back.lfFaceName, "Arial");
    DeleteObject(f);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(dc, 17, 3); // the default bitmap is monochrome
    BITMAP bm;
    ASSERT_EQ(GetObjectA(mono, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // 17 pixels at 1 bit need 3 bytes, and rows of a device bitmap are padded to an even number of
    // bytes, which gives 4.
    EXPECT_EQ(bm.bmWidthBytes, 4);
    DeleteObject(mono);
    Canvas c(5, 2);
    HBITMAP colour = CreateCompatibleBitmap(c.dc(), 5, 2);
    ASSERT_EQ(GetObjectA(colour, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // 5 pixels of 4 bytes each make 20, with no padding needed.
    EXPECT_EQ(bm.bmWidthBytes, 20);
    DIBSECTION ds;
    // Asking with the larger DIBSECTION succeeds because the canvas draws on a DIB section. A
    // plain compatible bitmap has just the BITMAP part to report.
    EXPECT_EQ(GetObjectA(c.bitmap(), sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, static_cast<void*>(c.bits()));
    // The negative height marks a top-down section, so the first row in memory is the top row of
    // the picture.
    EXPECT_EQ(ds.dsBmih.biHeight, -2);
    // A null buffer asks for the size needed instead of the data.
    EXPECT_EQ(GetObjectA(colour, 0, nullptr), int(sizeof(BITMAP)));
    DeleteObject(colour);
    DeleteDC(dc);
}

TEST(Objects, BitmapInOneContextOnly) {
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
    EXPECT_NE(SelectObject(a, bmp), nullptr);
    // The bitmap is still selected into a, so b must refuse it and keep its own.
    EXPECT_EQ(SelectObject(b, bmp), nullptr);
    // Deleting the context releases the bitmap selected into it without deleting that bitmap, so b
    // can take it afterwards.
    DeleteDC(a);
    EXPECT_NE(SelectObject(b, bmp), nullptr);
    DeleteDC(b);
    DeleteObject(bmp);
}

// Saves two nested states and unwinds them. Level 1 holds the defaults, level 2 the changed
// colour, mix, clip and pen. Each restore must bring back the attributes as they were at the
// matching SaveDC.
TEST(Objects, SaveAndRestoreContext) {
    Canvas c(2, 1);
    int level = SaveDC(c.dc());
    EXPECT_EQ(level, 1);
    SetTextColor(c.dc(), RGB(1, 1, 1));
    SetROP2(c.dc(), R2_XORPEN);
    IntersectClipRect(c.dc(), 0, 0, 1, 1);
    SelectObject(c.dc(), GetStockObject(NULL_PEN));
    EXPECT_EQ(SaveDC(c.dc()), 2);
    SetTextColor(c.dc(), RGB(2, 2, 2));
    // A negative argument counts back from the newest save, so -1 returns to level 2, where the
    // text colour was 1, 1, 1 and not 2, 2, 2.
    EXPECT_TRUE(RestoreDC(c.dc(), -1));
    EXPECT_EQ(GetTextColor(c.dc()), RGB(1, 1, 1));
    // A positive argument names a level outright. Restoring it also removes that level from the
    // stack, which is why the same call fails further down.
    EXPECT_TRUE(RestoreDC(c.dc(), 1));
    EXPECT_EQ(GetTextColor(c.dc()), RGB(0, 0, 0));
    EXPECT_EQ(GetROP2(c.dc()), R2_COPYPEN);
    EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_PEN), GetStockObject(BLACK_PEN));
    RECT box;
    EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
    // The clip had cut the width to 1, so a right edge of 2 shows that the restore removed it as
    // well.
    EXPECT_EQ(box.right, 2);
    EXPECT_FALSE(RestoreDC(c.dc(), 1));
    EXPECT_EQ(GetDeviceCaps(c.dc(), BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(c.dc(), LOGPIXELSX), 96);
}

TEST(Objects, DisplayContextDrawsOnTheScreenSurface) {
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetObjectType(screen), DWORD(OBJ_DC));
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1920);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 1080);
    // Right and bottom are exclusive, so the fill covers just the pixels (100, 100) and (101,
    // 100). The read below takes the second one.
    RECT r{100, 100, 102, 101};
    HBRUSH b = CreateSolidBrush(RGB(9, 8, 7));
    FillRect(screen, &r, b);
    DeleteObject(b);
    HDC again = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetPixel(again, 101, 100), RGB(9, 8, 7)); // one screen behind every display context
    // Columns run from 0 to 1919, so 1920 is the first one off the screen.
    EXPECT_EQ(GetPixel(again, 1920, 0), CLR_INVALID);
    // a screen-compatible memory context and bitmap are colour
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 4, 4);
    BITMAP bm;
    GetObjectA(bmp, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // The new bitmap was never selected into mem, so this copy lands in the 1 x 1 bitmap a memory
    // context starts with. That is why its size is a single pixel.
    EXPECT_TRUE(BitBlt(mem, 0, 0, 1, 1, screen, 0, 0, SRCCOPY));
    DeleteObject(bmp);
    DeleteDC(mem);
    DeleteDC(again);
    DeleteDC(screen);
    EXPECT_EQ(CreateDCA("PRINTER", nullptr, nullptr, nullptr), nullptr);
}

TEST(Objects, SystemColoursAndBrushes) {
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(COLOR_3DDKSHADOW), RGB(0, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));
    HBRUSH b = GetSysColorBrush(COLOR_HIGHLIGHT);
    LOGBRUSH lb;
    ASSERT_TRUE(GetObjectA(b, sizeof lb, &lb));
    EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_HIGHLIGHT));
    // Brushes for system colours belong to the system: deletion reports success, but the next
    // request returns the same handle, still valid.
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(GetSysColorBrush(COLOR_HIGHLIGHT), b);
    // An index outside the table of system colours gives null.
    EXPECT_EQ(GetSysColorBrush(99), nullptr);
}

TEST(Rop2, AllSixteenMixes) {
    // Values are 0xRRGGBB. The green bytes F0 and AA already pair up all four combinations of a
    // pen bit and a destination bit, so two different mixes cannot give the same result.
    const uint32_t P = 0x00F0CC, D = 0x00AA66;
    struct Mix {
        int rop;
        uint32_t expected;
    } mixes[] = {{R2_BLACK, 0},
                 {R2_NOTMERGEPEN, ~(D | P)},
                 {R2_MASKNOTPEN, D & ~P},
                 {R2_NOTCOPYPEN, ~P},
                 {R2_MASKPENNOT, P & ~D},
                 {R2_NOT, ~D},
                 {R2_XORPEN, D ^ P},
                 {R2_NOTMASKPEN, ~(D & P)},
                 {R2_MASKPEN, D & P},
                 {R2_NOTXORPEN, ~(D ^ P)},
                 {R2_NOP, D},
                 {R2_MERGENOTPEN, D | ~P},
                 {R2_COPYPEN, P},
                 {R2_MERGEPENNOT, P | ~D},
                 {R2_WHITE, 0xFFFFFF},
                 {R2_MERGEPEN, D | P}};
    // COLORREF keeps red in the low byte, the reverse of the constants here, so 0x00AA66 has to
    // become 0x66AA00.
    auto ref = [](uint32_t v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); };
    for (const Mix& m : mixes) {
        // A fresh canvas for each mix keeps one result from becoming the destination of the next.
        Canvas c(2, 1, ref(D));
        HPEN pen = CreatePen(PS_SOLID, 1, ref(P));
        SelectObject(c.dc(), pen);
        SetROP2(c.dc(), m.rop);
        MoveToEx(c.dc(), 0, 0, nullptr);
        // LineTo leaves out its end point, so only pixel 0 is drawn and pixel 1 must still hold
        // the background.
        LineTo(c.dc(), 1, 0);
        // The complements in the table also set the top byte, which is no part of a colour, hence
        // the mask.
        EXPECT_EQ(c.At(0, 0), ref(m.expected & 0xFFFFFF)) << "mix " << m.rop;
        EXPECT_EQ(c.At(1, 0), ref(D));
        // Takes the pen out of the context first, so that the deletion does not hit a selected
        // object.
        SelectObject(c.dc(), GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
}

TEST(Rop3, CommonOperationsOfBitBlt) {
    // With three operands there are eight bit combinations, and the green bytes F0, AA and 33
    // contain each of them once. A wrong truth table entry therefore shows up in at least one bit.
    const uint32_t S = 0x00F0CC, D = 0x00AA66, P = 0x0033C3;
    auto ref = [](uint32_t v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); };
    // Expected values are written as the boolean formula of the code. MERGECOPY, for example,
    // gives 33 & F0 = 30 in green and C3 & CC = C0 in blue, so 0x0030C0.
    struct Op {
        DWORD rop;
        uint32_t expected;
    } ops[] = {{SRCCOPY, S},         {SRCPAINT, S | D}, {SRCAND, S & D},         {SRCINVERT, S ^ D},
               {SRCERASE, S & ~D},   {NOTSRCCOPY, ~S},  {NOTSRCERASE, ~(S | D)}, {MERGECOPY, P & S},
               {MERGEPAINT, ~S | D}, {PATCOPY, P},      {PATPAINT, P | ~S | D},  {PATINVERT, P ^ D},
               {DSTINVERT, ~D},      {BLACKNESS, 0},    {WHITENESS, 0xFFFFFF}};
    for (const Op& o : ops) {
        Canvas src(1, 1, ref(S)), dst(1, 1, ref(D));
        HBRUSH b = CreateSolidBrush(ref(P));
        // The pattern operand comes from the brush of the destination context, not from the
        // source.
        HGDIOBJ old = SelectObject(dst.dc(), b);
        ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, o.rop));
        EXPECT_EQ(dst.At(0, 0), ref(o.expected & 0xFFFFFF)) << std::hex << o.rop;
        SelectObject(dst.dc(), old);
        DeleteObject(b);
    }
}

TEST(Blit, CopiesClipsAndOverlaps) {
    Canvas src(4, 2);
    SetPixel(src.dc(), 0, 0, RGB(255, 0, 0));
    SetPixel(src.dc(), 3, 1, RGB(0, 0, 255));
    Canvas dst(6, 3);
    // The source origin lands on (2, 1), so the red pixel appears there and the blue one at (3, 1)
    // moves to (5, 2), the last corner of the target.
    ASSERT_TRUE(BitBlt(dst.dc(), 2, 1, 4, 2, src.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(dst.Text(), Picture({"......", "..R...", ".....B"}));
    // a source partly outside its bitmap copies only what exists
    Canvas d2(3, 1, RGB(0, 0, 0));
    // Starting at source column 2 of 4, only two of the three requested columns exist. The third
    // target pixel keeps its black background.
    BitBlt(d2.dc(), 0, 0, 3, 1, src.dc(), 2, 0, SRCCOPY);
    EXPECT_EQ(d2.Text(), Picture({"..#"}));
    // overlapping copy inside one bitmap reads the original pixels
    Canvas o(4, 1);
    SetPixel(o.dc(), 0, 0, RGB(255, 0, 0));
    SetPixel(o.dc(), 1, 0, RGB(0, 255, 0));
    // A plain left-to-right copy would read pixels it had just written and smear red along the row
    // as RRRR. The expected RRG. needs the source as it was before the call.
    BitBlt(o.dc(), 1, 0, 3, 1, o.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(o.Text(), Picture({"RRG."}));
}

TEST(Blit, MonochromeConversions) {
    HDC mono = CreateCompatibleDC(nullptr);
    // Created without initial bits, so its contents cannot be relied on until the blit below has
    // written the whole row.
    HBITMAP mb = CreateBitmap(3, 1, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(mono, mb);
    Canvas colour(3, 1);
    SetPixel(colour.dc(), 0, 0, RGB(255, 0, 0));
    SetPixel(colour.dc(), 1, 0, RGB(0, 0, 255));
    // colour -> mono: the source background colour becomes white, the rest black
    SetBkColor(colour.dc(), RGB(255, 0, 0));
    BitBlt(mono, 0, 0, 3, 1, colour.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mono, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mono, 2, 0), RGB(0, 0, 0));
    // mono -> colour: black takes the text colour, white the background colour
    Canvas out(3, 1);
    SetTextColor(out.dc(), RGB(0, 255, 0));
    SetBkColor(out.dc(), RGB(0, 0, 255));
    // The mono row is white, black, black, which turns into blue, green, green. The colours come
    // from the destination context here, while the conversion above took its background colour
    // from the source.
    BitBlt(out.dc(), 0, 0, 3, 1, mono, 0, 0, SRCCOPY);
    EXPECT_EQ(out.Text(), Picture({"BGG"}));
    SelectObject(mono, old);
    DeleteObject(mb);
    DeleteDC(mono);
}

TEST(Blit, StretchModes) {
    Canvas src(2, 1);
    SetPixel(src.dc(), 0, 0, RGB(0, 0, 0));
    Canvas big(4, 2);
    SetStretchBltMode(big.dc(), COLORONCOLOR);
    // Each source pixel becomes a 2 x 2 block.
    StretchBlt(big.dc(), 0, 0, 4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(big.Text(), Picture({"##..", "##.."}));
    Canvas mirrored(4, 1);
    // A negative width runs leftwards from the start column, filling columns 3 down to 0, so the
    // black source pixel ends up on the right.
    StretchBlt(mirrored.dc(), 3, 0, -4, 1, src.dc(), 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(mirrored.Text(), Picture({"..##"}));
    // shrinking: black on white keeps black, white on black keeps white
    Canvas stripes(4, 1);
    SetPixel(stripes.dc(), 1, 0, 0);
    SetPixel(stripes.dc(), 3, 0, 0);
    // Red appears in neither source nor expected result, so a pixel the stretch failed to write
    // would stand out.
    Canvas a(2, 1, RGB(255, 0, 0)), b(2, 1, RGB(255, 0, 0));
    SetStretchBltMode(a.dc(), BLACKONWHITE);
    // Each target pixel covers one white and one black source pixel. BLACKONWHITE joins them with
    // AND and gives black, WHITEONBLACK below uses OR and gives white.
    StretchBlt(a.dc(), 0, 0, 2, 1, stripes.dc(), 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(a.Text(), Picture({"##"}));
    SetStretchBltMode(b.dc(), WHITEONBLACK);
    StretchBlt(b.dc(), 0, 0, 2, 1, stripes.dc(), 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(b.Text(), Picture({".."}));
    Canvas h(1, 1);
    SetStretchBltMode(h.dc(), HALFTONE);
    StretchBlt(h.dc(), 0, 0, 1, 1, stripes.dc(), 0, 0, 2, 1, SRCCOPY);
    // The mean of 255 and 0 is 127.5, and the test expects it rounded up.
    EXPECT_EQ(h.At(0, 0), RGB(128, 128, 128));
}

// A 3 x 2 picture in every depth: red, green, blue on the top row, white, black, grey below.
struct Dib {
    // The header, followed directly by the palette or the three colour masks, as BITMAPINFO lays
    // them out in memory.
    std::vector<uint8_t> info;
    std::vector<uint8_t> bits;
    // Points into info, so it is valid only while this object lives and the vector is not resized.
    const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// Builds the header, the colour table or masks, and the pixel rows for one format. The picture is
// the same at each depth, so tests can compare drawings directly, except that 1 bit reduces it to
// black and white.
Dib MakeDib(int bpp, bool topDown, DWORD compression = BI_RGB) {
    const uint32_t px[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x808080}};
    Dib d;
    int colours = bpp <= 8 ? (1 << bpp) : 0;
    // The vector starts zeroed, so header fields not set below are 0 and palette entries past the
    // sixth are black. At 4 bits this makes 40 + 16 * 4 = 104 bytes.
    d.info.resize(sizeof(BITMAPINFOHEADER) + 4 * size_t(colours) +
                  (compression == BI_BITFIELDS ? 12 : 0));
    auto* ih = reinterpret_cast<BITMAPINFOHEADER*>(d.info.data());
    ih->biSize = sizeof(BITMAPINFOHEADER);
    ih->biWidth = 3;
    // The sign of the height carries the row order: negative is top-down, positive bottom-up. It
    // must agree with the row address computed in the pixel loop.
    ih->biHeight = topDown ? -2 : 2;
    ih->biPlanes = 1;
    ih->biBitCount = WORD(bpp);
    ih->biCompression = compression;
    const uint32_t pal[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
    auto* table = reinterpret_cast<RGBQUAD*>(d.info.data() + sizeof(BITMAPINFOHEADER));
    if (bpp == 1) { // two colours only: black and white, the rest maps to them
        table[0] = RGBQUAD{0, 0, 0, 0};
        table[1] = RGBQUAD{255, 255, 255, 0};
    } else if (bpp <= 8) {
        for (int i = 0; i < 6; ++i)
            table[i] = RGBQUAD{BYTE(pal[i]), BYTE(pal[i] >> 8), BYTE(pal[i] >> 16), 0};
    }
    if (compression == BI_BITFIELDS) {
        // Masks for 5 bits of red, 6 of green and 5 of blue. Without them 16-bit pixels are read
        // as 5-5-5.
        DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(d.info.data() + sizeof(BITMAPINFOHEADER), masks, 12);
    }
    // Rows are padded to a multiple of 4 bytes. Three pixels at 24 bits are 72 bits, and (72 + 31)
    // / 32 * 4 gives 12 bytes, of which 9 are used.
    size_t stride = (3 * size_t(bpp) + 31) / 32 * 4;
    d.bits.assign(stride * 2, 0);
    for (int y = 0; y < 2; ++y) {
        // In a bottom-up bitmap the top picture row is the last one in memory, so y = 0 goes to
        // row 1.
        uint8_t* row = d.bits.data() + stride * size_t(topDown ? y : 1 - y);
        for (int x = 0; x < 3; ++x) {
            uint32_t c = px[y][x];
            int idx = y * 3 + x;
            switch (bpp) {
            case 1:
                // Bit 7 is the leftmost pixel. Anything but pure white stays at index 0, so red,
                // green, blue and grey come out black.
                if (c == 0xFFFFFF)
                    row[0] |= uint8_t(0x80 >> x);
                break;
            case 4:
                // Two pixels share a byte, the left one in the high half. The lower row with
                // indices 3, 4, 5 is stored as 0x34, 0x50.
                row[x / 2] |= uint8_t(idx << ((x & 1) ? 0 : 4));
                break;
            case 8:
                row[x] = uint8_t(idx);
                break;
            case 16: {
                // Each channel keeps its top bits. Green is shifted by 10 for 6 bits or by 11 for
                // 5, and the fields above it move along accordingly.
                uint16_t v =
                    compression == BI_BITFIELDS
                        ? uint16_t(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31))
                        : uint16_t(((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 |
                                   ((c >> 3) & 31));
                std::memcpy(row + x * 2, &v, 2);
                break;
            }
            case 24:
                // Bytes are stored blue, green, red.
                row[x * 3] = uint8_t(c);
                row[x * 3 + 1] = uint8_t(c >> 8);
                row[x * 3 + 2] = uint8_t(c >> 16);
                break;
            case 32:
                std::memcpy(row + x * 4, &c, 4);
                break;
            }
        }
    }
    return d;
}

TEST(Dib, EveryDepthAndOrientationDrawsUpright) {
    // The expected text is the same for both row orders. At 16 bits grey keeps 16 of 31 levels,
    // which widens to about 132 instead of 128, so its mark is ? and not g.
    struct Fmt {
        int bpp;
        DWORD compression;
        const char* expected;
    } fmts[] = {{1, BI_RGB, "###\n.##\n"},        {4, BI_RGB, "RGB\n.#g\n"},
                {8, BI_RGB, "RGB\n.#g\n"},        {16, BI_RGB, "RGB\n.#?\n"},
                {16, BI_BITFIELDS, "RGB\n.#?\n"}, {24, BI_RGB, "RGB\n.#g\n"},
                {32, BI_RGB, "RGB\n.#g\n"}};
    for (const Fmt& f : fmts)
        for (bool topDown : {false, true}) {
            Dib d = MakeDib(f.bpp, topDown, f.compression);
            Canvas c(3, 2);
            // The return value counts scan lines, so 2 means both rows were used.
            EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 3, 2, 0, 0, 3, 2, d.bits.data(), d.bmi(),
                                    DIB_RGB_COLORS, SRCCOPY),
                      2);
            EXPECT_EQ(c.Text(), f.expected) << f.bpp << (topDown ? " top-down" : " bottom-up");
            Canvas e(3, 2);
            // Draws the same picture without scaling. The last two numbers before the bits are the
            // first scan line and the number of lines supplied.
            EXPECT_EQ(SetDIBitsToDevice(e.dc(), 0, 0, 3, 2, 0, 0, 0, 2, d.bits.data(), d.bmi(),
                                        DIB_RGB_COLORS),
                      2);
            EXPECT_EQ(e.Text(), f.expected) << f.bpp;
        }
}

TEST(Dib, StretchDIBitsEnlargesAndMirrors) {
    Dib d = MakeDib(24, false);
    Canvas c(6, 4);
    SetStretchBltMode(c.dc(), COLORONCOLOR);
    StretchDIBits(c.dc(), 0, 0, 6, 4, 0, 0, 3, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(c.Text(), Picture({"RRGGBB", "RRGGBB", "..##gg", "..##gg"}));
    Canvas m(3, 2);
    // Both extents are negative, so drawing starts at the lower right corner (2, 1) and runs left
    // and up, turning the picture by 180 degrees.
    StretchDIBits(m.dc(), 2, 1, -3, -2, 0, 0, 3, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS,
                  SRCCOPY);
    EXPECT_EQ(m.Text(), Picture({"g#.", "BGR"}));
    // clipped: only the visible part changes, the rest of the canvas stays
    Canvas k(6, 4);
    IntersectClipRect(k.dc(), 1, 1, 5, 3);
    // Scaling still refers to the full 6 x 4 target. The clip merely hides the outer ring, so the
    // visible part equals the middle of the enlarged picture above and is not squeezed into the
    // clip.
    StretchDIBits(k.dc(), 0, 0, 6, 4, 0, 0, 3, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(k.Text(), Picture({"......", ".RGGB.", "..##g.", "......"}));
}

TEST(Dib, SectionsOfOtherDepthsTakeDrawing) {
    Dib d = MakeDib(24, false);
    void* bits = nullptr;
    HBITMAP sec = CreateDIBSection(nullptr, d.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(sec, nullptr);
    // The section owns this memory and frees it with the bitmap, so bits must not be used after
    // the DeleteObject below.
    std::memcpy(bits, d.bits.data(), d.bits.size());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, sec);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    SetPixel(dc, 2, 1, RGB(0, 255, 255)); // bottom row, first in memory
    auto* b = static_cast<uint8_t*>(bits);
    // Column 2 of the first memory row starts at byte 2 * 3 = 6. Cyan is stored as blue 255, green
    // 255, red 0, which replaces the grey that was there.
    EXPECT_EQ(b[6], 255);
    EXPECT_EQ(b[7], 255);
    EXPECT_EQ(b[8], 0);
    SelectObject(dc, old);
    DeleteObject(sec);
    DeleteDC(dc);
}

TEST(Dib, GetAndSetDIBitsRoundTrip) {
    Canvas c(3, 2);
    Dib d = MakeDib(24, false);
    StretchDIBits(c.dc(), 0, 0, 3, 2, 0, 0, 3, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
    HBITMAP copy = CreateCompatibleBitmap(c.dc(), 3, 2);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With a bit count of 0 and no buffer, GetDIBits just describes the bitmap by filling in the
    // header. The bitmap must not be selected into a context for this or for SetDIBits.
    ASSERT_EQ(GetDIBits(c.dc(), copy, 0, 2, nullptr, &bi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(bi.bmiHeader.biWidth, 3);
    EXPECT_EQ(bi.bmiHeader.biBitCount, 32);
    ASSERT_EQ(SetDIBits(c.dc(), copy, 0, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS), 2);
    // The query has overwritten the header, so the wanted format is set again. A positive height
    // asks for bottom-up rows, the order MakeDib used, so that the buffers can be compared byte
    // for byte, padding included.
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biHeight = 2;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint8_t> out(d.bits.size());
    ASSERT_EQ(GetDIBits(c.dc(), copy, 0, 2, out.data(), &bi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(out, d.bits);
    // device-bitmap rows through Get/SetBitmapBits
    std::vector<uint32_t> px(6);
    // 24 is a byte count: 3 * 2 pixels of 4 bytes. These rows run top-down, so px[0] is the top
    // left pixel, and its unused high byte is masked off before comparing.
    EXPECT_EQ(GetBitmapBits(copy, 24, px.data()), 24);
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFF0000u);
    px[0] = 0x00FF00;
    EXPECT_EQ(SetBitmapBits(copy, 24, px.data()), 24);
    HDC m = CreateCompatibleDC(c.dc());
    HGDIOBJ old = SelectObject(m, copy);
    EXPECT_EQ(GetPixel(m, 0, 0), RGB(0, 255, 0));
    SelectObject(m, old);
    DeleteDC(m);
    DeleteObject(copy);
}

TEST(Dib, InconsistentHeadersFail) {
    Dib d = MakeDib(24, false);
    // Points into the buffer that d.bmi() returns, so each change below is seen by the next call.
    auto* ih = reinterpret_cast<BITMAPINFOHEADER*>(d.info.data());
    Canvas c(2, 2);
    ih->biBitCount = 7;
    EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 2, 2, 0, 0, 2, 2, d.bits.data(), d.bmi(), 0, SRCCOPY),
              int(GDI_ERROR));
    // Puts the valid depth back, so that the negative width is the sole reason for the next
    // failure.
    ih->biBitCount = 24;
    ih->biWidth = -3;
    EXPECT_EQ(CreateDIBSection(nullptr, d.bmi(), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Regions, CombineModes) {
    // Two 4 x 4 squares overlap in 2 x 2 pixels. That gives areas of 16 + 16 - 4 = 28 for OR, 28 -
    // 4 = 24 for XOR and 16 - 4 = 12 for DIFF. RGN_COPY takes the first region alone.
    struct Mode {
        int mode;
        int complexity;
        RECT box;
        int area;
    } modes[] = {{RGN_AND, SIMPLEREGION, {2, 2, 4, 4}, 4},
                 {RGN_OR, COMPLEXREGION, {0, 0, 6, 6}, 28},
                 {RGN_XOR, COMPLEXREGION, {0, 0, 6, 6}, 24},
                 {RGN_DIFF, COMPLEXREGION, {0, 0, 4, 4}, 12},
                 {RGN_COPY, SIMPLEREGION, {0, 0, 4, 4}, 16}};
    for (const Mode& m : modes) {
        // CombineRgn writes into an existing region, so r has to be created first, even if empty.
        HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6),
             r = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(r, a, b, m.mode), m.complexity) << m.mode;
        RECT box;
        GetRgnBox(r, &box);
        EXPECT_TRUE(EqualRect(&box, &m.box)) << m.mode;
        int area = 0;
        // Counting points checks the shape itself, since the bounding box is the same for OR and
        // XOR. The 6 x 6 grid covers the union of both squares.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                area += PtInRegion(r, x, y) ? 1 : 0;
        EXPECT_EQ(area, m.area) << m.mode;
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(r);
    }
    HRGN a = CreateRectRgn(0, 0, 2, 2), b = CreateRectRgn(0, 0, 2, 2);
    // The destination may also be a source. Taking away an equal region leaves nothing, reported
    // as NULLREGION and not as an error.
    EXPECT_EQ(CombineRgn(a, a, b, RGN_DIFF), NULLREGION);
    EXPECT_EQ(CombineRgn(a, a, nullptr, RGN_AND), ERROR);
    EXPECT_FALSE(PtInRegion(nullptr, 0, 0));
    RECT r{1, 1, 3, 3};
    HRGN c = CreateRectRgnIndirect(&r);
    EXPECT_TRUE(RectInRegion(c, &r));
    // The rectangle 1, 1, 3, 3 moves to 11, 1, 13, 3, so (11, 1) is its new top left point.
    OffsetRgn(c, 10, 0);
    EXPECT_TRUE(PtInRegion(c, 11, 1));
    EXPECT_FALSE(EqualRgn(b, c));
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(c);
}

TEST(Regions, ClipBoxAndClipRegion) {
    Canvas c(10, 10);
    RECT box;
    EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 10);
    HRGN r = CreateRectRgn(2, 2, 5, 5);
    EXPECT_EQ(SelectClipRgn(c.dc(), r), SIMPLEREGION);
    // Cuts the single pixel (3, 3) out of the middle. The clip is no longer a rectangle, but its
    // box stays 2, 2, 5, 5.
    EXPECT_EQ(ExcludeClipRect(c.dc(), 3, 3, 4, 4), COMPLEXREGION);
    GetClipBox(c.dc(), &box);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.bottom, 5);
    HRGN got = CreateRectRgn(0, 0, 0, 0);
    // Copies the clip into got and returns 1. A return of 0, as at the end, means that no clip
    // region is set.
    EXPECT_EQ(GetClipRgn(c.dc(), got), 1);
    EXPECT_FALSE(PtInRegion(got, 3, 3));
    EXPECT_TRUE(PtVisible(c.dc(), 2, 2));
    EXPECT_FALSE(PtVisible(c.dc(), 3, 3));
    // Null removes the clip region, leaving the whole surface as one rectangle. The context works
    // on a copy of r, so r is still the test's to delete.
    EXPECT_EQ(SelectClipRgn(c.dc(), nullptr), SIMPLEREGION);
    EXPECT_EQ(GetClipRgn(c.dc(), got), 0);
    DeleteObject(r);
    DeleteObject(got);
}

} // namespace
