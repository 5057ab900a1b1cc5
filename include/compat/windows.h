#pragma once
// <windows.h> of ported code: the system interface; in a resource script, only its constants.
#ifdef RC_INVOKED
#include "win32/resdefs.h"
#else
#include "win32/windows.h"
#endif
