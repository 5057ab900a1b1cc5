// Drawing engine: a canvas with the looks the library's controls draw, saved as a PNG picture.
#include "demo_sections.h"

#include "framework/framework.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Paints a series of control looks onto one 320 x 200 memory bitmap, then reports the result as a
// PNG, a checksum of the raw pixels and the metrics of the font that was really chosen. The
// drawing goes through the device context dc, while the checksum reads the same pixels through the
// pointer that CreateDIBSection hands back. The progress bar and the button face are built in
// contexts of their own before they reach the canvas. Selected objects are put back before they go
// out of scope, since GDI objects must not be deleted while a context still uses them.
void DrawCanvas() {
    const int W = 320, H = 200;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = W;
    // A negative height makes the bitmap top-down, so the first byte behind bits belongs to the
    // top left pixel.
    bi.bmiHeader.biHeight = -H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    CBitmap canvas;
    canvas.Attach(CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    CBitmap* oldBitmap = dc.SelectObject(&canvas);
    CRect all(0, 0, W, H);
    dc.FillSolidRect(all, GetSysColor(COLOR_BTNFACE));

    // a progress bar at 60 %: blue face, white text, the rest turned by an XOR rectangle
    CRect bar(10, 10, 310, 40);
    CBitmap offBitmap;
    CDC off;
    off.CreateCompatibleDC(&dc);
    // The bitmap is made compatible with dc, which already holds the 32-bit canvas. A fresh memory
    // context holds a monochrome bitmap, so asking for compatibility with off would lose the
    // colours.
    offBitmap.CreateCompatibleBitmap(&dc, bar.Width(), bar.Height());
    CBitmap* offOld = off.SelectObject(&offBitmap);
    CRect rc(0, 0, bar.Width(), bar.Height());
    CBrush blue(RGB(0, 0, 255));
    off.FillRect(rc, &blue);
    CFont font;
    font.CreateFont(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    CFont* oldFont = off.SelectObject(&font);
    CPen yellowPen(PS_SOLID, 5, RGB(255, 255, 0));
    CBrush yellow(RGB(255, 255, 0));
    CPen* oldPen = off.SelectObject(&yellowPen);
    CBrush* oldBrush = off.SelectObject(&yellow);
    off.SetTextColor(RGB(255, 255, 255));
    off.SetBkMode(TRANSPARENT);
    // XOR with yellow swaps the bar's two colours: blue (0,0,255) becomes white (255,255,255), and
    // white becomes blue. The mode acts on pens and brushes, not on text, so TextOut still writes
    // plain white.
    off.SetROP2(R2_XORPEN);
    CString text("60 %");
    CSize ext = off.GetTextExtent(text);
    off.TextOut(rc.CenterPoint().x - ext.cx / 2, rc.CenterPoint().y - ext.cy / 2, text);
    // The bar is 300 wide, so the turned part starts at 300 * 60 / 100 = 180. Multiplying before
    // dividing matters, as 60 / 100 is 0 in integers.
    off.Rectangle(rc.left + rc.Width() * 60 / 100, rc.top, rc.right, rc.bottom);
    off.SetROP2(R2_COPYPEN);
    off.SelectObject(oldPen);
    off.SelectObject(oldBrush);
    off.SelectObject(oldFont);
    dc.BitBlt(bar.left, bar.top, bar.Width(), bar.Height(), &off, 0, 0, SRCCOPY);
    off.SelectObject(offOld);
    CRect sunken = bar;
    dc.DrawEdge(sunken, BDR_SUNKENOUTER, BF_RECT);

    // a dotted circle and a dotted rectangle (tool shapes), a hatched waiting look
    CPen dots(PS_DOT, 2, RGB(200, 0, 0));
    oldPen = dc.SelectObject(&dots);
    // With the null brush the circle and the rectangle are drawn as outlines and the face colour
    // stays visible inside.
    CGdiObject* prevBrush = dc.SelectStockObject(NULL_BRUSH);
    dc.SetBkMode(TRANSPARENT);
    dc.Ellipse(12, 52, 92, 132);
    CPen dots1(PS_DOT, 1, RGB(0, 0, 160));
    // The returned pen is ignored on purpose: it is dots, while oldPen still holds the one to
    // restore.
    dc.SelectObject(&dots1);
    dc.Rectangle(100, 52, 180, 132);
    dc.SelectObject(oldPen);
    dc.SelectObject(prevBrush);
    CBrush hatch(HS_BDIAGONAL, RGB(0x87, 0x87, 0x87));
    dc.FillRect(CRect(190, 52, 310, 132), &hatch);

    // an image stretched into a framed zone with its proportions kept
    const int IW = 64, IH = 48;
    // Rows of a 24-bit DIB must fill a multiple of 4 bytes. 64 * 3 = 192 already does, so the rows
    // can follow each other without padding.
    std::string pixels(size_t(IW) * 3 * IH, '\0');
    for (int y = 0; y < IH; ++y)
        for (int x = 0; x < IW; ++x) {
            size_t i = (size_t(y) * IW + x) * 3;
            // Bytes go in blue, green, red order. The factors keep each value within a byte: x * 4
            // ends at 252, y * 5 at 235 and 255 - x * 2 at 129.
            pixels[i] = char(x * 4);
            pixels[i + 1] = char(y * 5);
            pixels[i + 2] = char(255 - x * 2);
        }
    BITMAPINFO img{};
    img.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    img.bmiHeader.biWidth = IW;
    // A positive height means bottom-up, so the row written for y = 0 appears at the bottom.
    img.bmiHeader.biHeight = IH;
    img.bmiHeader.biPlanes = 1;
    img.bmiHeader.biBitCount = 24;
    CRect zone(10, 140, 90, 196);
    CBrush frame(RGB(255, 255, 0)), silver(RGB(192, 192, 192));
    dc.FrameRect(zone, &frame);
    zone.DeflateRect(1, 1);
    dc.FrameRect(zone, &silver);
    zone.DeflateRect(1, 1);
    dc.SetStretchBltMode(COLORONCOLOR);
    StretchDIBits(dc, zone.left, zone.top, zone.Width(), zone.Height(), 0, 0, IW, IH, pixels.data(),
                  &img, DIB_RGB_COLORS, SRCCOPY);

    // a bitmap face, normal and disabled
    CBitmap face;
    face.CreateBitmap(24, 24, 1, 32, nullptr);
    CDC fdc;
    fdc.CreateCompatibleDC(&dc);
    CBitmap* fOld = fdc.SelectObject(&face);
    fdc.FillSolidRect(0, 0, 24, 24, RGB(192, 192, 192));
    CBrush black(RGB(0, 0, 0));
    CGdiObject* fb = fdc.SelectObject(&black);
    fdc.Ellipse(3, 3, 21, 21);
    fdc.SelectObject(fb);
    // A bitmap can be selected into one context at a time, so face has to leave fdc before
    // DrawState can use it.
    fdc.SelectObject(fOld);
    dc.DrawState(CPoint(110, 150), CSize(24, 24), &face, DSS_NORMAL);
    dc.DrawState(CPoint(145, 150), CSize(24, 24), &face, DSS_DISABLED);

    // centred text in the system colours
    CFont label;
    label.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    oldFont = dc.SelectObject(&label);
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    CRect textRect(180, 140, 310, 196);
    dc.DrawText(CString("Marvane\ndrawing"), textRect, DT_CENTER);
    dc.SelectObject(oldFont);

    // save the canvas and show where it went
    char templ[] = "/tmp/marvane-demo-gdi-XXXXXX";
    const char* dir = mkdtemp(templ);
    if (!dir) {
        std::printf("no temporary folder\n");
        return;
    }
    std::string path = std::string(dir) + "/canvas.png";
    BOOL saved = MarvaneSaveDCAsPngA(dc, path.c_str());
    uint32_t sum = 2166136261u; // FNV-1a over the pixels
    const auto* p = static_cast<const uint8_t*>(bits);
    // The result depends on byte order and covers 320 * 200 * 4 = 256000 bytes, including the
    // fourth byte of each pixel. The multiplication wraps modulo 2^32, which the unsigned type
    // makes well defined.
    for (size_t i = 0; i < size_t(W) * H * 4; ++i)
        sum = (sum ^ p[i]) * 16777619u;
    std::printf("canvas %dx%d saved: %s (%s)\n", W, H, path.c_str(), saved ? "ok" : "failed");
    std::printf("pixel checksum: %08x\n", sum);
    TEXTMETRICA tm;
    // The label font was taken out after the text was drawn, so it is selected again for the
    // metrics to describe it.
    dc.SelectObject(&label);
    dc.GetTextMetrics(&tm);
    char faceName[64] = {};
    dc.GetTextFace(sizeof faceName, faceName);
    std::printf("font Arial -14 resolves to %s: height %ld, ascent %ld, average width %ld\n",
                faceName, long(tm.tmHeight), long(tm.tmAscent), long(tm.tmAveCharWidth));
    dc.SelectObject(oldFont);
    // canvas is declared after dc and so is destroyed first, which is why it must be deselected
    // here.
    dc.SelectObject(oldBitmap);
    // Pointers returned by SelectObject may be temporary wrappers, so the maps are emptied after
    // their last use.
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
}

} // namespace

MARVANE_DEMO_SECTION(80, "Drawing engine", DrawCanvas);
