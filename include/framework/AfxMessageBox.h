#pragma once
// The framework's message box: the application's name as caption, a message box of the system
// interface underneath.
#include "win32/msgbox.h"
#include "win32/types.h"

MARVANE_API int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The prompt is string nIDPrompt of the current resource module (empty when absent).
MARVANE_API int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);
