#pragma once
// The display backend: what the window system tells a display about its top-level windows.
// Top-level windows always draw into memory surfaces owned by the window system; a backend
// shows those surfaces and feeds input back through the injection calls of win32/user.h.
#include "win32/shellnotify.h"
#include "win32/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marvane::backend {

// One monitor of the display, in screen coordinates.
struct Monitor {
    RECT rect;
    RECT work; // the part not taken by panels and docks
    bool primary;
};

// A clipboard format as the display exchanges it with other programs.
enum class ClipKind { Text, Image };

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
    // The window's title or icon changed.
    virtual void TopTextChanged(HWND) {}
    virtual void TopIconChanged(HWND) {}
    // The window system made h its active window.
    virtual void TopActivated(HWND) {}
    // The window asks for attention (urgent) or stops asking.
    virtual void TopUrgencyChanged(HWND h, bool urgent) = 0;
    // Whether the display has been asked to draw attention to h.
    virtual bool TopUrgent(HWND h) = 0;
    // The window's layering (WS_EX_LAYERED, its alpha) changed.
    virtual void TopLayeringChanged(HWND) {}
    // The monitors, the primary first; never empty.
    virtual std::vector<Monitor> Monitors() = 0;
    // An icon of the notification area was added, changed or removed (NIM_ADD, NIM_MODIFY,
    // NIM_DELETE); icon holds its state after the change.
    virtual void NotifyIconChanged(DWORD, const NOTIFYICONDATAA&) {}
    // The process put new data on its clipboard: the display announces it to other programs.
    virtual void ClipboardClaimed() {}
    // Data of another program's clipboard in the given kind (UTF-8 text, or a PNG file's bytes);
    // false when none is there or the process itself owns the clipboard.
    virtual bool ClipboardFetch(ClipKind, std::string*) { return false; }
};

// The backend in use; headless unless another one is selected and available.
Backend& Current();

} // namespace marvane::backend

namespace marvane::user {
// What the process's clipboard holds, for the display to give to other programs: UTF-8 text or a
// PNG picture. False when it holds nothing of that kind.
bool ClipboardExport(backend::ClipKind kind, std::string* out);
// Another program took the display's clipboard: the process's own contents are stale.
void ClipboardLost();
} // namespace marvane::user
