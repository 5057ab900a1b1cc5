#pragma once
// What the threads' execution states ask of the display, for the display backend to act on.
#include "win32/types.h"

namespace marvane::kernel {

class WakeListener {
public:
    virtual ~WakeListener() = default;
    // Whether some thread holds ES_DISPLAY_REQUIRED (or ES_SYSTEM_REQUIRED) continuously; called
    // on every change and once when the listener is installed.
    virtual void WakeNeeded(bool display, bool system) = 0;
    // A thread asked once: the idle time starts again.
    virtual void WakeNudged(bool display) = 0;
};

// Installs the one listener (null removes it).
void SetWakeListener(WakeListener* listener);

} // namespace marvane::kernel
