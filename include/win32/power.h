#pragma once
// The execution state a thread asks of the system: keeping the display or the system awake.
#include "win32/types.h"

typedef DWORD EXECUTION_STATE;

#define ES_SYSTEM_REQUIRED ((DWORD)0x00000001)
#define ES_DISPLAY_REQUIRED ((DWORD)0x00000002)
#define ES_USER_PRESENT ((DWORD)0x00000004)
#define ES_AWAYMODE_REQUIRED ((DWORD)0x00000040)
#define ES_CONTINUOUS ((DWORD)0x80000000)

extern "C" {
// With ES_CONTINUOUS the flags become the thread's state until its next call with ES_CONTINUOUS
// or its end; without it they ask once (the display's idle time starts again) and the state
// stays. Returns the previous state (ES_CONTINUOUS with the flags held, ES_CONTINUOUS alone at
// first), or 0 for ES_USER_PRESENT or an unknown flag, which change nothing. While any thread
// holds ES_DISPLAY_REQUIRED an X display's screen saver is off; the system's sleep is not held
// off here (ES_SYSTEM_REQUIRED and ES_AWAYMODE_REQUIRED are kept only).
MARVANE_API EXECUTION_STATE WINAPI SetThreadExecutionState(EXECUTION_STATE esFlags);
}
