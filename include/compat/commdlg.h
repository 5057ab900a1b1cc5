#pragma once
// The common dialogs of the system interface.
#include "windows.h"
#if __has_include("win32/commdlg.h")
#include "win32/commdlg.h"
#endif
