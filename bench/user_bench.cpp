// SendMessageA round trips in one thread and across threads; full repaint of a dialog with 40
// child windows that each paint a frame and a text.
#include "win32/dlgtemplate.h"
#include "win32/windows.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// The answer to WM_USER is one addition, 1 + 2 = 3 in these benchmarks, so nearly all the measured
// time is message delivery.
LRESULT CALLBACK EchoProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER)
        return (LRESULT)(wp + lp);
    return DefWindowProcA(h, m, wp, lp);
}

LRESULT CALLBACK ControlProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint also marks the area as painted; without it WM_PAINT would keep coming. It
        // must be matched by EndPaint before returning.
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        FrameRect(dc, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
        char text[32];
        int n = GetWindowTextA(h, text, sizeof text);
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, text, n, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

// Runs at the start of every benchmark call, and the library may call a benchmark several times. A
// repeated registration is refused, but the class from the first one remains usable, so the result
// is ignored.
void Register(const char* name, WNDPROC proc) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

void SendSameThread(benchmark::State& state) {
    Register("BenchEcho", EchoProc);
    HWND h = CreateWindowExA(0, "BenchEcho", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    LRESULT sum = 0;
    for (auto _ : state)
        sum += SendMessageA(h, WM_USER, 1, 2);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
    DestroyWindow(h);
}
BENCHMARK(SendSameThread);

void SendAcrossThreads(benchmark::State& state) {
    Register("BenchEcho", EchoProc);
    std::atomic<HWND> target{nullptr};
    std::atomic<DWORD> tid{0};
    std::thread t([&] {
        // tid is stored before target, so once the main thread sees a window it can also rely on
        // tid for the final WM_QUIT.
        tid = GetCurrentThreadId();
        HWND h = CreateWindowExA(0, "BenchEcho", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
        target = h;
        MSG m;
        // Messages sent from the other thread are answered inside GetMessageA while it waits; the
        // loop ends when WM_QUIT makes it return 0. The window is then destroyed by its own
        // thread, as Windows requires.
        while (GetMessageA(&m, nullptr, 0, 0))
            DispatchMessageA(&m);
        DestroyWindow(h);
    });
    while (!target)
        std::this_thread::yield();
    LRESULT sum = 0;
    for (auto _ : state)
        sum += SendMessageA(target, WM_USER, 1, 2);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
    // Posted to the thread, not the window, because WM_QUIT ends a message loop. The join must
    // finish before the locals captured by reference go away.
    PostThreadMessageA(tid, WM_QUIT, 0, 0);
    t.join();
}
BENCHMARK(SendAcrossThreads)->UseRealTime();

INT_PTR CALLBACK QuietProc(HWND, UINT m, WPARAM, LPARAM) {
    return m == WM_INITDIALOG;
}

void RepaintDialog40(benchmark::State& state) {
    Register("BenchControl", ControlProc);
    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 240, 189, "Bench", 0,
                              "Arial", 9);
    for (int i = 0; i < 40; i++) {
        char text[16];
        // Five columns by eight rows: item 7 is in column 2, row 1, at x = 6 + 2 * 46 = 98 and y =
        // 6 + 23 = 29. The last item ends at 231 by 185, inside the 240 by 189 dialog.
        std::snprintf(text, sizeof text, "Item %d", i);
        tpl.Add("BenchControl", text, (WORD)(100 + i), WS_TABSTOP, 6 + (i % 5) * 46,
                6 + (i / 5) * 23, 41, 18);
    }
    HWND dlg = CreateDialogIndirectParamA(nullptr, tpl.Get(), nullptr, QuietProc, 0);
    // Handles the messages left from creation first, so the initial painting is not charged to the
    // timed loop.
    MarvanePumpMessages();
    for (auto _ : state) {
        // RDW_UPDATENOW makes the painting happen before the call returns; without it the loop
        // would time little more than marking areas as invalid.
        RedrawWindow(dlg, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    state.SetItemsProcessed(state.iterations());
    DestroyWindow(dlg);
}
BENCHMARK(RepaintDialog40);

} // namespace

BENCHMARK_MAIN();
