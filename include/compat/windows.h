#pragma once
// <windows.h> of ported code: the system interface with its generic names and what the Windows
// header makes visible; in a resource script, only its constants.
#ifdef RC_INVOKED
#include "win32/resdefs.h"
#else
#include "marvane_compat.h"
#endif
