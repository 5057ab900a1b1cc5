#pragma once
// The console devices for CreateFileA.
#include "win32/types.h"

namespace marvane::console {

// Opens "CONIN$", "CONOUT$" or "CON" (without regard to case) as a handle over the controlling
// terminal; false when the name is none of them. *handle receives INVALID_HANDLE_VALUE (last
// error ERROR_INVALID_HANDLE) when the process has no console.
bool OpenIfConsole(const char* name, DWORD access, HANDLE* handle);

} // namespace marvane::console
