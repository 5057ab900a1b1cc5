#pragma once
// The port-settings dialog: a modal dialog of the window system that edits the line settings of
// a COMMCONFIG record.
#include "win32/errors.h"
#include "win32/serial.h"
#include "win32/user.h"

// Control identifiers of the dialog (its OK and Cancel buttons are IDOK and IDCANCEL).
#define MARVANE_IDC_COMM_BAUD 1001
#define MARVANE_IDC_COMM_DATABITS 1002
#define MARVANE_IDC_COMM_PARITY 1003
#define MARVANE_IDC_COMM_STOPBITS 1004
#define MARVANE_IDC_COMM_FLOW 1005

extern "C" {
// Shows the settings of the port lpszName (the name titles the dialog) in a modal dialog owned by
// hWnd (may be null) and lets the user change the baud rate, data bits, parity, stop bits and
// flow control of lpCC->dcb. OK stores the choices in the record and returns TRUE; Cancel, Escape
// or closing the dialog leaves the record untouched and fails with ERROR_CANCELLED. An empty name
// or a missing record gives ERROR_INVALID_PARAMETER, a dwSize too small for the DCB
// ERROR_INSUFFICIENT_BUFFER, an owner that is not a window ERROR_INVALID_WINDOW_HANDLE.
MARVANE_API BOOL WINAPI CommConfigDialogA(LPCSTR lpszName, HWND hWnd, LPCOMMCONFIG lpCC);
}

#define CommConfigDialog CommConfigDialogA
