// Painting an 800 x 300 graph window of four curves of 10,000 samples each (horizontal step 1:
// axes, ticks, labels, title and the off-screen copy included) against drawing the points the
// graph shows with one Polyline per curve into a memory context of the same size.
#include "CCourbe1D.h"
#include "CWndGraphe1D.h"

#include "framework/framework.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 800, kH = 300, kSamples = 10000, kCurves = 4;

struct Curves {
    std::vector<std::unique_ptr<CCourbe1D>> c;
    Curves() {
        const COLORREF colours[kCurves] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255),
                                           RGB(255, 255, 0)};
        for (int k = 0; k < kCurves; k++) {
            c.push_back(std::make_unique<CCourbe1D>(colours[k]));
            for (int i = 0; i < kSamples; i++)
                c[k]->Add(50 * std::sin(i * (0.01 + 0.004 * k)) + 20 * k);
        }
    }
};

struct Host : CWnd {
    Host() {
        CreateEx(0, AfxRegisterWndClass(0), "bench", WS_POPUP | WS_VISIBLE, 0, 0, kW + 20, kH + 20,
                 nullptr, nullptr);
    }
    ~Host() override { DestroyWindow(); }
};

// With range(0) = 0 the graph has no curve: what the background, the plot fill and the
// off-screen copy cost by themselves.
void BM_GraphPaint(benchmark::State& state) {
    Curves curves;
    Host host;
    ::CreateWindowExA(0, "CWndGraphe1D", "", WS_CHILD | WS_VISIBLE, 10, 10, kW, kH, host.m_hWnd,
                      (HMENU)1, nullptr, nullptr);
    CWndGraphe1D graph(1, "Four curves");
    graph.SubclassDlgItem(1, &host);
    if (state.range(0))
        for (auto& c : curves.c)
            graph.Add(c.get());
    graph.Affecte_DeltaGradYGlobal(10);
    MarvanePumpMessages();
    for (auto _ : state) {
        graph.InvalidateRect(nullptr, FALSE);
        graph.UpdateWindow();
    }
    graph.DestroyWindow();
}
BENCHMARK(BM_GraphPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_Polylines(benchmark::State& state) {
    Curves curves;
    // The points the graph shows: plot (50, 30) - (790, 290), newest at x = 789.
    const int left = 50, top = 30, right = kW - 10, bottom = kH - 10;
    double low = curves.c[0]->Donne_ValMin(), high = curves.c[0]->Donne_ValMax();
    for (auto& c : curves.c) {
        low = std::min(low, c->Donne_ValMin());
        high = std::max(high, c->Donne_ValMax());
    }
    double scale = (bottom - top) / (high - low);
    std::vector<std::vector<POINT>> pts(kCurves);
    for (int k = 0; k < kCurves; k++)
        for (int j = kSamples - 1, x = right - 1; j >= 0 && x >= left; j--, x--)
            pts[k].push_back(POINT{x, (int)(bottom - (curves.c[k]->Donne_Val(j) - low) * scale)});
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, kW, kH);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    std::vector<HPEN> pens;
    for (auto& c : curves.c)
        pens.push_back(CreatePen(PS_SOLID, 1, (COLORREF)c->Donne_Couleur()));
    for (auto _ : state) {
        for (int k = 0; k < kCurves; k++) {
            HGDIOBJ old = SelectObject(mem, pens[k]);
            Polyline(mem, pts[k].data(), (int)pts[k].size());
            SelectObject(mem, old);
        }
        benchmark::ClobberMemory();
    }
    for (HPEN p : pens)
        DeleteObject(p);
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
}
BENCHMARK(BM_Polylines)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
