// A virtual (LVS_OWNERDATA) report list of 100,000 items under a header, scrolled from top to
// bottom a page at a time: the paint of each page against one BitBlt of the list's area, and the
// memory the scroll takes.
#include "win32/windows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <string>

namespace {

constexpr int kItems = 100000;
constexpr int kWidth = 600, kHeight = 400;

LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NOTIFY && ((NMHDR*)lp)->code == LVN_GETDISPINFOA) {
        LVITEMA& it = ((NMLVDISPINFOA*)lp)->item;
        if (it.mask & LVIF_TEXT) {
            if (it.iSubItem == 0)
                std::snprintf(it.pszText, (size_t)it.cchTextMax, "IMG_%06d.jpg", it.iItem);
            else if (it.iSubItem == 1)
                std::snprintf(it.pszText, (size_t)it.cchTextMax, "%d KB",
                              800 + (it.iItem * 37) % 4000);
            else
                std::snprintf(it.pszText, (size_t)it.cchTextMax, "2024-%02d-%02d",
                              1 + it.iItem % 12, 1 + it.iItem % 28);
        }
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

struct Fixture {
    HWND top = nullptr, list = nullptr;
    Fixture() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = "BenchListOwner";
        RegisterClassA(&wc);
        top = CreateWindowExA(0, "BenchListOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth + 20,
                              kHeight + 20, nullptr, nullptr, nullptr, nullptr);
        list =
            CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA,
                            10, 10, kWidth, kHeight, top, (HMENU)1, nullptr, nullptr);
        const char* names[] = {"Name", "Size", "Taken"};
        int widths[] = {220, 120, 160};
        for (int c = 0; c < 3; c++) {
            LVCOLUMNA col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            col.fmt = c == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
            col.cx = widths[c];
            col.pszText = const_cast<char*>(names[c]);
            ListView_InsertColumn(list, c, &col);
        }
        ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        ListView_SetItemCount(list, kItems);
        MarvanePumpMessages();
        UpdateWindow(list);
    }
    ~Fixture() {
        DestroyWindow(top);
        MarvanePumpMessages();
        UnregisterClassA("BenchListOwner", nullptr);
    }
    // One page down and its paint; false at the bottom.
    bool PageDown() {
        int before = ListView_GetTopIndex(list);
        SendMessageA(list, WM_VSCROLL, SB_PAGEDOWN, 0);
        UpdateWindow(list);
        return ListView_GetTopIndex(list) != before;
    }
};

long ResidentKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Seconds per BitBlt of the list's client area from a memory picture onto the list.
double BitBltSeconds(HWND list) {
    RECT rc;
    GetClientRect(list, &rc);
    HDC dc = GetDC(list);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, rc.right, rc.bottom);
    HGDIOBJ old = SelectObject(mem, bmp);
    PatBlt(mem, 0, 0, rc.right, rc.bottom, WHITENESS);
    const int n = 300;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++)
        BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
    auto t1 = std::chrono::steady_clock::now();
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(list, dc);
    return std::chrono::duration<double>(t1 - t0).count() / n;
}

void ListViewPageDown(benchmark::State& state) {
    Fixture f;
    double blt = BitBltSeconds(f.list);
    int pages = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!f.PageDown()) {
            state.PauseTiming();
            SendMessageA(f.list, WM_VSCROLL, SB_TOP, 0);
            UpdateWindow(f.list);
            state.ResumeTiming();
        }
        pages++;
    }
    double perPage =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / pages;
    state.counters["page_us"] = perPage * 1e6;
    state.counters["bitblt_us"] = blt * 1e6;
    state.counters["page_per_bitblt"] = perPage / blt;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ListViewPageDown)->Unit(benchmark::kMicrosecond);

void BitBltListArea(benchmark::State& state) {
    Fixture f;
    RECT rc;
    GetClientRect(f.list, &rc);
    HDC dc = GetDC(f.list);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, rc.right, rc.bottom);
    HGDIOBJ old = SelectObject(mem, bmp);
    for (auto _ : state)
        BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(f.list, dc);
}
BENCHMARK(BitBltListArea)->Unit(benchmark::kMicrosecond);

// The whole list, top to bottom; memory before and after, and against a list of 1,000 items.
void ListViewTopToBottom(benchmark::State& state) {
    int items = (int)state.range(0);
    Fixture f;
    ListView_SetItemCount(f.list, items);
    long grew = 0;
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SendMessageA(f.list, WM_VSCROLL, SB_TOP, 0);
        UpdateWindow(f.list);
        long before = ResidentKb();
        state.ResumeTiming();
        pages = 0;
        while (f.PageDown())
            pages++;
        state.PauseTiming();
        grew = std::max(grew, ResidentKb() - before);
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["rss_growth_kb"] = (double)grew;
}
BENCHMARK(ListViewTopToBottom)
    ->Arg(1000)
    ->Arg(kItems)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Stored items: 10,000 inserted one by one into a report list, then deleted at once.
void ListViewInsert(benchmark::State& state) {
    Fixture f;
    ListView_SetItemCount(f.list, 0);
    HWND stored = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10,
                                  kWidth, kHeight, f.top, (HMENU)2, nullptr, nullptr);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 200;
    col.pszText = const_cast<char*>("Name");
    ListView_InsertColumn(stored, 0, &col);
    char text[32];
    for (auto _ : state) {
        for (int i = 0; i < 10000; i++) {
            std::snprintf(text, sizeof text, "IMG_%06d.jpg", i);
            LVITEMA it{};
            it.mask = LVIF_TEXT;
            it.iItem = i;
            it.pszText = text;
            ListView_InsertItem(stored, &it);
        }
        UpdateWindow(stored);
        ListView_DeleteAllItems(stored);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    DestroyWindow(stored);
}
BENCHMARK(ListViewInsert)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
