// The headless display: windows stay in memory, nothing is shown.
#include "backend.h"

namespace marvane::backend {

namespace {

class Headless final : public Backend {
public:
    const char* Name() const override { return "headless"; }
    void TopCreated(HWND) override {}
    void TopDestroyed(HWND) override {}
    void TopChanged(HWND, const RECT&, bool) override {}
    void Present(HWND, const uint32_t*, int, int, const RECT&) override {}
};

} // namespace

Backend& Current() {
    static Headless* headless = new Headless;
    return *headless;
}

} // namespace marvane::backend
