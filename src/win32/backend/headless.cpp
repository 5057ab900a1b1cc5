// The headless display: windows stay in memory, nothing is shown.
#include "backend.h"

#include "win32/msgbox.h"

#include <mutex>
#include <set>

namespace marvane::backend {

namespace {

class Headless final : public Backend {
public:
    const char* Name() const override { return "headless"; }
    void TopCreated(HWND) override {}
    void TopChanged(HWND, const RECT&, bool) override {}
    void Present(HWND, const uint32_t*, int, int, const RECT&) override {}
    void TopDestroyed(HWND h) override {
        std::lock_guard<std::mutex> g(m_);
        urgent_.erase(h);
    }
    // Urgency is only recorded: there is nobody to show it to.
    void TopUrgencyChanged(HWND h, bool urgent) override {
        std::lock_guard<std::mutex> g(m_);
        if (urgent)
            urgent_.insert(h);
        else
            urgent_.erase(h);
    }
    bool TopUrgent(HWND h) override {
        std::lock_guard<std::mutex> g(m_);
        return urgent_.count(h) != 0;
    }
    // A fixed screen without panels.
    std::vector<Monitor> Monitors() override {
        RECT r{0, 0, 1920, 1080};
        return {Monitor{r, r, true}};
    }

private:
    std::mutex m_;
    std::set<HWND> urgent_;
};

} // namespace

Backend* OpenX11();

} // namespace marvane::backend

namespace marvane::user {
int PresentMessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
} // namespace marvane::user

namespace marvane::backend {

// Chosen once, at the first top-level window.
Backend& Current() {
    static Backend* backend = []() -> Backend* {
        if (Backend* x = OpenX11()) {
            // On a real display, message boxes are real modal boxes.
            MarvaneSetMessageBoxPresenter(&marvane::user::PresentMessageBox);
            return x;
        }
        return new Headless;
    }();
    return *backend;
}

} // namespace marvane::backend
