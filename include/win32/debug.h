#pragma once
// Debug output. OutputDebugStringA hands each text to the installed receiver (if any) and to the
// sink named by the environment variable MARVANE_DEBUG_OUTPUT: a file path (appended to) or
// "stderr". Without either, the text is discarded.
#include "win32/types.h"

typedef void (*MARVANE_DEBUG_RECEIVER)(void* context, const char* text);

extern "C" {
MARVANE_API void WINAPI OutputDebugStringA(LPCSTR lpOutputString);
MARVANE_API BOOL WINAPI IsDebuggerPresent(void);
// Installs (or with NULL removes) the process-wide receiver.
MARVANE_API void WINAPI MarvaneSetDebugReceiver(MARVANE_DEBUG_RECEIVER receiver, void* context);
}
