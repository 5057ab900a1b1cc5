#pragma once
// Drives a modal dialog from inside its own loop: a step posted before the dialog starts runs on
// the dialog with the given title once its loop picks the message up.
#include "win32/windows.h"

#include <functional>
#include <initializer_list>
#include <string>

namespace marvane_test {

class ModalStep {
public:
    explicit ModalStep(std::string title) : m_title(std::move(title)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = kClass;
        RegisterClassA(&wc);
        m_driver = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                   nullptr);
        SetWindowLongPtrA(m_driver, GWLP_USERDATA, (LONG_PTR)this);
    }
    ~ModalStep() {
        DestroyWindow(m_driver);
        UnregisterClassA(kClass, nullptr);
    }
    ModalStep(const ModalStep&) = delete;
    ModalStep& operator=(const ModalStep&) = delete;

    // Call right before the call that runs the dialog.
    void Post(std::function<void(HWND)> step) {
        m_step = std::move(step);
        PostMessageA(m_driver, kRun, 0, 0);
    }

private:
    static constexpr const char* kClass = "MarvaneTestModalStep";
    static constexpr UINT kRun = WM_APP + 77;

    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
        if (m == kRun) {
            auto* self = (ModalStep*)GetWindowLongPtrA(h, GWLP_USERDATA);
            if (HWND dlg = self ? FindWindowA("#32770", self->m_title.c_str()) : nullptr;
                dlg && self->m_step)
                self->m_step(dlg);
            return 0;
        }
        return DefWindowProcA(h, m, wp, lp);
    }

    std::string m_title;
    HWND m_driver = nullptr;
    std::function<void(HWND)> m_step;
};

// Clicks a dialog's item fromLeft pixels in from its left edge, halfway down, and lets the
// dialog handle the click.
inline void Click(HWND dlg, int id, int fromLeft = 6) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    MarvaneInjectMouseMove(r.left + fromLeft, (r.top + r.bottom) / 2);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    MarvanePumpMessages();
}

// Presses keys one after another, letting the dialog handle each.
inline void Keys(HWND dlg, std::initializer_list<UINT> vks) {
    for (UINT vk : vks) {
        MarvaneInjectKey(vk, TRUE);
        MarvaneInjectKey(vk, FALSE);
        MSG m;
        while (IsWindow(dlg) && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
    }
}

} // namespace marvane_test
