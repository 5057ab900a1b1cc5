#pragma once
// A hidden popup window of a class of its own, for the messages a test's procedure receives.
#include "win32/windows.h"

namespace marvane_test {

// Registers the class (once: later registrations are refused and change nothing) and creates a
// window of it.
inline HWND PopupWindow(const char* className, WNDPROC proc, int width = 1, int height = 1) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    return CreateWindowExA(0, className, "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}

} // namespace marvane_test
