// Fills, copies, stretches and text of the drawing engine, with pixman doing the same fills and
// copies for comparison.
#include "win32/windows.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int W = 1920, H = 1080;

struct Canvas {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    uint32_t* bits = nullptr;
    Canvas(int w, int h) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        bmp =
            CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bmp);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};

void GdiFillRect(benchmark::State& st) {
    Canvas c(W, H);
    HBRUSH b = CreateSolidBrush(RGB(10, 20, 30));
    RECT r{0, 0, W, H};
    for (auto _ : st) {
        FillRect(c.dc, &r, b);
        benchmark::DoNotOptimize(c.bits[W * H / 2]);
    }
    DeleteObject(b);
    st.SetItemsProcessed(st.iterations() * W * H);
}

void PixmanFill(benchmark::State& st) {
    std::vector<uint32_t> px(size_t(W) * H);
    for (auto _ : st) {
        pixman_fill(px.data(), W, 32, 0, 0, W, H, 0x000A141E);
        benchmark::DoNotOptimize(px[W * H / 2]);
    }
    st.SetItemsProcessed(st.iterations() * W * H);
}

void PixmanFillRectangles(benchmark::State& st) {
    std::vector<uint32_t> px(size_t(W) * H);
    pixman_image_t* img = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, px.data(), W * 4);
    pixman_color_t color{0x0A0A, 0x1414, 0x1E1E, 0xFFFF};
    pixman_rectangle16_t rect{0, 0, W, H};
    for (auto _ : st) {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, img, &color, 1, &rect);
        benchmark::DoNotOptimize(px[W * H / 2]);
    }
    pixman_image_unref(img);
    st.SetItemsProcessed(st.iterations() * W * H);
}

void GdiBitBlt(benchmark::State& st) {
    Canvas src(W, H), dst(W, H);
    for (size_t i = 0; i < size_t(W) * H; ++i)
        src.bits[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    for (auto _ : st) {
        BitBlt(dst.dc, 0, 0, W, H, src.dc, 0, 0, SRCCOPY);
        benchmark::DoNotOptimize(dst.bits[W * H / 2]);
    }
    st.SetItemsProcessed(st.iterations() * W * H);
}

void PixmanCopy(benchmark::State& st) {
    std::vector<uint32_t> a(size_t(W) * H, 7), b(size_t(W) * H);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, a.data(), W * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, b.data(), W * 4);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(b[W * H / 2]);
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    st.SetItemsProcessed(st.iterations() * W * H);
}

void PixmanBlt(benchmark::State& st) {
    std::vector<uint32_t> a(size_t(W) * H, 7), b(size_t(W) * H);
    for (auto _ : st) {
        pixman_blt(a.data(), b.data(), W, W, 32, 32, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(b[W * H / 2]);
    }
    st.SetItemsProcessed(st.iterations() * W * H);
}

constexpr int SW = 640, SH = 480, DW = 1280, DH = 960;

void GdiStretchDIBits(benchmark::State& st) {
    Canvas dst(DW, DH);
    size_t stride = (SW * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> bits(stride * SH);
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = uint8_t(i * 31);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = SW;
    bi.bmiHeader.biHeight = SH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    for (auto _ : st) {
        StretchDIBits(dst.dc, 0, 0, DW, DH, 0, 0, SW, SH, bits.data(), &bi, DIB_RGB_COLORS,
                      SRCCOPY);
        benchmark::DoNotOptimize(dst.bits[DW * DH / 2]);
    }
    st.SetItemsProcessed(st.iterations() * DW * DH);
}

void PixmanScaleNearest(benchmark::State& st) {
    size_t stride = (SW * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> bits(stride * SH, 9);
    std::vector<uint32_t> out(size_t(DW) * DH);
    pixman_image_t* src = pixman_image_create_bits(
        PIXMAN_r8g8b8, SW, SH, reinterpret_cast<uint32_t*>(bits.data()), int(stride));
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, DW, DH, out.data(), DW * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, DW, DH);
        benchmark::DoNotOptimize(out[DW * DH / 2]);
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    st.SetItemsProcessed(st.iterations() * DW * DH);
}

void GdiTextOut1000(benchmark::State& st) {
    Canvas c(800, 600);
    HFONT f = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(c.dc, f);
    SetBkMode(c.dc, TRANSPARENT);
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back("Item " + std::to_string(i));
    for (auto _ : st) {
        for (int i = 0; i < 1000; ++i)
            TextOutA(c.dc, (i % 10) * 80, (i / 10) * 6, texts[size_t(i)].c_str(),
                     int(texts[size_t(i)].size()));
        benchmark::DoNotOptimize(c.bits[0]);
    }
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
    st.SetItemsProcessed(st.iterations() * 1000);
}

} // namespace

BENCHMARK(GdiFillRect)->Unit(benchmark::kMicrosecond);
BENCHMARK(PixmanFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(PixmanFillRectangles)->Unit(benchmark::kMicrosecond);
BENCHMARK(GdiBitBlt)->Unit(benchmark::kMicrosecond);
BENCHMARK(PixmanCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(PixmanBlt)->Unit(benchmark::kMicrosecond);
BENCHMARK(GdiStretchDIBits)->Unit(benchmark::kMicrosecond);
BENCHMARK(PixmanScaleNearest)->Unit(benchmark::kMicrosecond);
BENCHMARK(GdiTextOut1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
