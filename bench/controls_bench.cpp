// A 4000 x 3000 24-bit image shown in a 1024 x 768 image zone: a whole repaint of the control
// (window system, reflected WM_DRAWITEM, frames, stretch, face fill) against one StretchDIBits
// of the same image into the control's rectangle of the same window.
#include "CZoneImage.h"
#include "framework/framework.h"
#include "win32/windows.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kW = 4000, kH = 3000, kCw = 1024, kCh = 768, kId = 100;

struct Photo {
    std::vector<BYTE> header = std::vector<BYTE>(sizeof(BITMAPINFOHEADER));
    std::vector<BYTE> bits;
    Photo() {
        auto* bi = reinterpret_cast<BITMAPINFOHEADER*>(header.data());
        bi->biSize = sizeof(BITMAPINFOHEADER);
        bi->biWidth = kW;
        bi->biHeight = kH;
        bi->biPlanes = 1;
        bi->biBitCount = 24;
        size_t row = (size_t(kW) * 24 + 31) / 32 * 4;
        bits.resize(row * kH);
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                BYTE* p = &bits[row * y + size_t(x) * 3];
                p[0] = BYTE(x * 255 / kW);
                p[1] = BYTE(y * 255 / kH);
                p[2] = BYTE((x ^ y) & 0xFF);
            }
    }
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(header.data()); }
};

struct Scene {
    Photo photo;
    CWnd top;
    HWND child = nullptr;
    std::unique_ptr<CZoneImage> zone;
    Scene() {
        LPCSTR cls = AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE));
        top.CreateEx(0, cls, "bench", WS_POPUP | WS_VISIBLE, 0, 0, kCw + 20, kCh + 20, nullptr,
                     nullptr);
        child = CreateWindowExA(0, WC_BUTTONA, "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10,
                                kCw, kCh, top.m_hWnd, (HMENU)(INT_PTR)kId, nullptr, nullptr);
        zone = std::make_unique<CZoneImage>(kId, &top, Style_Poussoir);
        zone->Affecte_pBitmapInfo(photo.Info(), photo.bits.data());
        MarvanePumpMessages();
    }
    ~Scene() {
        zone.reset();
        top.DestroyWindow();
        MarvanePumpMessages();
    }
};

Scene& TheScene() {
    static Scene s;
    return s;
}

void ZoneImagePaint(benchmark::State& st) {
    Scene& s = TheScene();
    // Each repaint really draws: blacken the control, repaint once, look at its centre.
    HDC dc = GetDC(s.child);
    RECT all{0, 0, kCw, kCh};
    FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    InvalidateRect(s.child, nullptr, FALSE);
    UpdateWindow(s.child);
    if (GetPixel(dc, kCw / 2, kCh / 2) == RGB(0, 0, 0) || GetPixel(dc, 0, 0) == RGB(0, 0, 0))
        st.SkipWithError("the control did not paint");
    ReleaseDC(s.child, dc);
    for (auto _ : st) {
        InvalidateRect(s.child, nullptr, FALSE);
        UpdateWindow(s.child);
    }
    st.SetItemsProcessed(st.iterations() * kCw * kCh);
}

void StretchDIBitsAlone(benchmark::State& st) {
    Scene& s = TheScene();
    HDC dc = GetDC(s.child);
    SetStretchBltMode(dc, COLORONCOLOR);
    for (auto _ : st)
        StretchDIBits(dc, 0, 0, kCw, kCh, 0, 0, kW, kH, s.photo.bits.data(), s.photo.Info(),
                      DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(s.child, dc);
    st.SetItemsProcessed(st.iterations() * kCw * kCh);
}

// The same stretch into a memory bitmap of the control's size.
void StretchDIBitsMemory(benchmark::State& st) {
    Scene& s = TheScene();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(kCw, kCh, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    SetStretchBltMode(dc, COLORONCOLOR);
    for (auto _ : st)
        StretchDIBits(dc, 0, 0, kCw, kCh, 0, 0, kW, kH, s.photo.bits.data(), s.photo.Info(),
                      DIB_RGB_COLORS, SRCCOPY);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    st.SetItemsProcessed(st.iterations() * kCw * kCh);
}

} // namespace

BENCHMARK(StretchDIBitsMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(StretchDIBitsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(ZoneImagePaint)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
