#pragma once
// The display backend: what the window system tells a display about its top-level windows.
// Top-level windows always draw into memory surfaces owned by the window system; a backend
// shows those surfaces and feeds input back through the injection calls of win32/user.h.
#include "win32/types.h"

#include <cstdint>

namespace marvane::backend {

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    virtual void TopCreated(HWND h) = 0;
    virtual void TopDestroyed(HWND h) = 0;
    // The window moved, was resized, shown or hidden.
    virtual void TopChanged(HWND h, const RECT& screenRect, bool visible) = 0;
    // Pixels of the window's surface changed inside dirty (window coordinates).
    virtual void Present(HWND h, const uint32_t* pixels, int width, int height,
                         const RECT& dirty) = 0;
};

// The backend in use; headless unless another one is selected and available.
Backend& Current();

} // namespace marvane::backend
