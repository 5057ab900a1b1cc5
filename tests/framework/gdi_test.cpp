// Framework drawing classes: geometry helpers, wrappers and their handle maps.
#include "framework/framework.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(CRectTest, UsualMembers) {
    CRect r(10, 20, 50, 80);
    EXPECT_EQ(r.Width(), 40);
    EXPECT_EQ(r.Height(), 60);
    EXPECT_EQ(r.CenterPoint(), CPoint(30, 50));
    EXPECT_EQ(r.TopLeft(), CPoint(10, 20));
    EXPECT_EQ(r.BottomRight(), CPoint(50, 80));
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(50, 20)));
    CRect d = r;
    d.DeflateRect(2, 3);
    EXPECT_EQ(d, CRect(12, 23, 48, 77));
    d.InflateRect(1, 1, 2, 2);
    EXPECT_EQ(d, CRect(11, 22, 50, 79));
    d.OffsetRect(-11, -22);
    EXPECT_EQ(d.TopLeft(), CPoint(0, 0));
    CRect i = CRect(0, 0, 10, 10) & CRect(5, 5, 20, 20);
    EXPECT_EQ(i, CRect(5, 5, 10, 10));
    CRect u = CRect(0, 0, 10, 10) | CRect(5, 5, 20, 20);
    EXPECT_EQ(u, CRect(0, 0, 20, 20));
    CRect n(10, 10, 0, 0);
    EXPECT_TRUE(n.IsRectEmpty());
    n.NormalizeRect();
    EXPECT_EQ(n, CRect(0, 0, 10, 10));
    n.MoveToXY(5, 6);
    EXPECT_EQ(n, CRect(5, 6, 15, 16));
    EXPECT_EQ(CRect(CPoint(1, 2), CSize(3, 4)), CRect(1, 2, 4, 6));
    EXPECT_TRUE(CRect().IsRectNull());
    EXPECT_EQ(CPoint(5, 5) - CPoint(2, 1), CSize(3, 4));
    EXPECT_EQ(CPoint(1, 1) + CSize(2, 2), CPoint(3, 3));
    EXPECT_EQ(CSize(1, 2) + CSize(3, 4), CSize(4, 6));
    CRect s = CRect(0, 0, 4, 4) + CPoint(1, 1);
    EXPECT_EQ(s, CRect(1, 1, 5, 5));
    LPCRECT asPointer = s;
    EXPECT_EQ(asPointer->left, 1);
}

TEST(GdiObjects, FromHandleFindsAttachedWrappers) {
    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    ASSERT_NE(pen.m_hObject, nullptr);
    EXPECT_EQ(CPen::FromHandle(pen), &pen);
    CBrush brush(RGB(0, 255, 0));
    EXPECT_EQ(CGdiObject::FromHandle(brush.m_hObject), &brush);
    // an unknown handle gets a temporary wrapper of the right class that never deletes it
    HBRUSH raw = CreateSolidBrush(RGB(1, 2, 3));
    CBrush* temp = CBrush::FromHandle(raw);
    ASSERT_NE(temp, nullptr);
    EXPECT_TRUE(temp->IsKindOf(RUNTIME_CLASS(CBrush)));
    EXPECT_EQ(CBrush::FromHandle(raw), temp);
    CGdiObject::DeleteTempMap();
    LOGBRUSH lb;
    EXPECT_EQ(GetObjectA(raw, sizeof lb, &lb), int(sizeof lb)); // still alive
    EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
    DeleteObject(raw);
    EXPECT_EQ(CGdiObject::FromHandle(nullptr), nullptr);
    EXPECT_EQ(CGdiObject::FromHandle(raw), nullptr); // deleted: no wrapper
    // detach hands the handle over; the wrapper forgets it
    HGDIOBJ h = pen.Detach();
    EXPECT_EQ(pen.m_hObject, nullptr);
    CGdiObject* other = CGdiObject::FromHandle(h);
    EXPECT_NE(other, &pen);
    CGdiObject::DeleteTempMap();
    EXPECT_TRUE(DeleteObject(h));
}

TEST(GdiObjects, PermanentMapsArePerThread) {
    CPen pen(PS_SOLID, 1, 0);
    HGDIOBJ h = pen.m_hObject;
    CGdiObject* seen = nullptr;
    std::thread([&] { seen = CGdiObject::FromHandle(h); }).join();
    EXPECT_NE(seen, &pen); // the other thread had its own temporary (freed at its end)
    EXPECT_EQ(CGdiObject::FromHandle(h), &pen);
}

TEST(GdiObjects, DestructorsDeleteHandles) {
    HGDIOBJ h;
    {
        CFont f;
        ASSERT_TRUE(f.CreatePointFont(100, "Arial"));
        LOGFONTA lf;
        f.GetLogFont(&lf);
        EXPECT_EQ(lf.lfHeight, -13);
        h = f.m_hObject;
        EXPECT_FALSE(f.CreatePointFont(120, "Arial")); // already holds a font
    }
    EXPECT_EQ(GetObjectType(h), 0u);
    CRgn a, b, c;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRectRgn(5, 5, 15, 15);
    c.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(c.CombineRgn(&a, &b, RGN_AND), SIMPLEREGION);
    CRect box;
    c.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(5, 5, 10, 10));
    EXPECT_TRUE(c.PtInRegion(CPoint(6, 6)));
}

TEST(CDCTest, DrawsThroughWrappers) {
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    EXPECT_EQ(CDC::FromHandle(mem.m_hDC), &mem);
    CBitmap bmp;
    CDC* screenLike = CDC::FromHandle(mem.m_hDC);
    ASSERT_TRUE(bmp.CreateBitmap(20, 10, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bmp);
    ASSERT_NE(old, nullptr); // the default bitmap, as a temporary wrapper
    mem.FillSolidRect(CRect(0, 0, 20, 10), RGB(255, 255, 255));
    CBrush red(RGB(255, 0, 0));
    mem.FillRect(CRect(2, 2, 6, 6), &red);
    EXPECT_EQ(mem.GetPixel(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(mem.GetPixel(6, 6), RGB(255, 255, 255));
    CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
    CPen* prev = mem.SelectObject(&blue);
    mem.MoveTo(0, 9);
    mem.LineTo(20, 9);
    EXPECT_EQ(mem.GetPixel(19, 9), RGB(0, 0, 255));
    EXPECT_EQ(mem.GetCurrentPen(), &blue);
    mem.SelectObject(prev);
    mem.Draw3dRect(CRect(10, 0, 14, 4), RGB(0, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(mem.GetPixel(10, 0), RGB(0, 0, 0));
    EXPECT_EQ(mem.GetPixel(13, 3), RGB(0, 255, 0));
    CFont font;
    font.CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    CFont* prevFont = mem.SelectObject(&font);
    CSize ext = mem.GetTextExtent(CString("Hi"));
    EXPECT_GT(ext.cx, 0);
    mem.SelectObject(prevFont);
    CDC copy;
    copy.CreateCompatibleDC(&mem);
    CBitmap dst;
    dst.CreateCompatibleBitmap(&mem, 20, 10);
    copy.SelectObject(&dst);
    EXPECT_TRUE(copy.BitBlt(0, 0, 20, 10, screenLike, 0, 0, SRCCOPY));
    EXPECT_EQ(copy.GetPixel(3, 3), RGB(255, 0, 0));
    mem.SelectObject(old);
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
}

TEST(CDCTest, ExtendedPenAndMiterLimit) {
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(16, 10, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bmp);
    mem.FillSolidRect(CRect(0, 0, 16, 10), RGB(255, 255, 255));
    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 255), 0};
    CPen flat(PS_GEOMETRIC | PS_ENDCAP_FLAT, 3, &lb);
    ASSERT_NE(flat.m_hObject, nullptr);
    CPen* prev = mem.SelectObject(&flat);
    mem.MoveTo(2, 5);
    mem.LineTo(10, 5); // a band 3 high from the centre of (2, 5) to that of (10, 5)
    const COLORREF white = RGB(255, 255, 255), blue = RGB(0, 0, 255);
    EXPECT_EQ(mem.GetPixel(2, 5), white);
    EXPECT_EQ(mem.GetPixel(3, 5), blue);
    EXPECT_EQ(mem.GetPixel(10, 5), blue);
    EXPECT_EQ(mem.GetPixel(11, 5), white);
    EXPECT_EQ(mem.GetPixel(6, 4), blue);
    EXPECT_EQ(mem.GetPixel(6, 3), white);
    EXPECT_EQ(mem.GetPixel(6, 7), white);
    CPen wrong(PS_COSMETIC | PS_SOLID, 3, &lb);
    EXPECT_EQ(wrong.m_hObject, nullptr);
    EXPECT_TRUE(mem.SetMiterLimit(3.0f));
    EXPECT_EQ(mem.GetMiterLimit(), 3.0f);
    EXPECT_FALSE(mem.SetMiterLimit(0.5f));
    mem.SelectObject(prev);
    mem.SelectObject(old);
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
}

TEST(CImageListTest, CreateAddDraw) {
    CImageList il;
    ASSERT_TRUE(il.Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 2));
    EXPECT_EQ(CImageList::FromHandle(il), &il);
    CBitmap strip;
    strip.CreateBitmap(8, 4, 1, 32, nullptr);
    EXPECT_EQ(il.Add(&strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(il.GetImageCount(), 2);
    HICON ic = il.ExtractIcon(1);
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(il.Add(ic), 2);
    DestroyIcon(ic);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap target;
    target.CreateBitmap(4, 4, 1, 32, nullptr);
    dc.SelectObject(&target);
    EXPECT_TRUE(il.Draw(&dc, 0, CPoint(0, 0), ILD_NORMAL));
    HIMAGELIST h = il.Detach();
    EXPECT_TRUE(ImageList_Destroy(h));
    CGdiObject::DeleteTempMap();
}

} // namespace
