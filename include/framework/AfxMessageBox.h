#pragma once
// The framework's message box: the application's name as caption, a message box of the system
// interface underneath.
#include "win32/msgbox.h"
#include "win32/types.h"

MARVANE_API int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
