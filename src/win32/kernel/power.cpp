// Thread execution states: kept per thread, with the process-wide need handed to the display.
#include "win32/kernel/power.h"

#include "win32/errors.h"
#include "win32/power.h"

#include <mutex>

namespace marvane::kernel {
namespace {

constexpr DWORD kKnown =
    ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_AWAYMODE_REQUIRED | ES_CONTINUOUS;

struct Need {
    std::mutex lock;
    int display = 0; // threads holding ES_DISPLAY_REQUIRED
    int system = 0;  // threads holding ES_SYSTEM_REQUIRED or ES_AWAYMODE_REQUIRED
    WakeListener* listener = nullptr;
};

Need& TheNeed() {
    static auto* need = new Need; // threads may end during teardown
    return *need;
}

bool WantsSystem(DWORD state) {
    return (state & (ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED)) != 0;
}

// Moves the process-wide counts from one thread state to another.
void Change(DWORD from, DWORD to) {
    Need& n = TheNeed();
    std::lock_guard<std::mutex> g(n.lock);
    bool display = n.display > 0, system = n.system > 0;
    n.display += ((to & ES_DISPLAY_REQUIRED) ? 1 : 0) - ((from & ES_DISPLAY_REQUIRED) ? 1 : 0);
    n.system += (WantsSystem(to) ? 1 : 0) - (WantsSystem(from) ? 1 : 0);
    if (n.listener && (display != (n.display > 0) || system != (n.system > 0)))
        n.listener->WakeNeeded(n.display > 0, n.system > 0);
}

// A thread's state, given up when the thread ends.
struct ThreadState {
    DWORD state = ES_CONTINUOUS;
    ~ThreadState() { Change(state, ES_CONTINUOUS); }
};
thread_local ThreadState t_state;

} // namespace

void SetWakeListener(WakeListener* listener) {
    Need& n = TheNeed();
    std::lock_guard<std::mutex> g(n.lock);
    n.listener = listener;
    if (listener)
        listener->WakeNeeded(n.display > 0, n.system > 0);
}

} // namespace marvane::kernel

using namespace marvane::kernel;

extern "C" {

MARVANE_API EXECUTION_STATE WINAPI SetThreadExecutionState(EXECUTION_STATE esFlags) {
    if ((esFlags & ~kKnown) || (esFlags & ES_USER_PRESENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD previous = t_state.state;
    if (esFlags & ES_CONTINUOUS) {
        Change(previous, esFlags);
        t_state.state = esFlags;
    } else if (esFlags & (ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED)) {
        Need& n = TheNeed();
        std::lock_guard<std::mutex> g(n.lock);
        if (n.listener)
            n.listener->WakeNudged((esFlags & ES_DISPLAY_REQUIRED) != 0);
    }
    return previous;
}

} // extern "C"
