#pragma once
// Port handles shared by copies of CCom: each copy holds the same handle value; the handle is
// closed when the last holder releases it.
#include "win32/types.h"

namespace marvane::com {

// Registers a freshly opened handle with one holder.
void Adopt(HANDLE h);
// Adds a holder to a registered handle (nothing for other values).
void Retain(HANDLE h);
// Drops a holder; the last one closes the handle. A value that was never registered is closed
// as it is (CloseHandle refuses what it does not know).
void Release(HANDLE h);

} // namespace marvane::com
