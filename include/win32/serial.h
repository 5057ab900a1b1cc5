#pragma once
// Serial communication ports: line settings, time-outs, queues and modem lines.
//
// A port opens with CreateFileA on "COMn" or "\\.\COMn" (the device named by the environment
// variable MARVANE_COMn, else /dev/ttyS<n-1>) or on the path of a terminal device; the open is
// exclusive. ReadFile, WriteFile, FlushFileBuffers and CloseHandle work on the port handle.
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/types.h"

#ifndef ERROR_DEVICE_REMOVED
#define ERROR_DEVICE_REMOVED 1617L
#endif

#ifndef MAXDWORD
#define MAXDWORD 0xFFFFFFFFu
#endif

// Baud rates.
#define CBR_110 110
#define CBR_300 300
#define CBR_600 600
#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_14400 14400
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_56000 56000
#define CBR_57600 57600
#define CBR_115200 115200
#define CBR_128000 128000
#define CBR_256000 256000

// Parity.
#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4

// Stop bits.
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

// fDtrControl and fRtsControl.
#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

// PurgeComm.
#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008

// EscapeCommFunction.
#define SETXOFF 1
#define SETXON 2
#define SETRTS 3
#define CLRRTS 4
#define SETDTR 5
#define CLRDTR 6
#define RESETDEV 7
#define SETBREAK 8
#define CLRBREAK 9

// ClearCommError error bits.
#define CE_RXOVER 0x0001
#define CE_OVERRUN 0x0002
#define CE_RXPARITY 0x0004
#define CE_FRAME 0x0008
#define CE_BREAK 0x0010
#define CE_TXFULL 0x0100

// SetCommMask / WaitCommEvent events. Only EV_RXCHAR is signalled on this platform; the other
// bits are kept in the mask and never reported.
#define EV_RXCHAR 0x0001
#define EV_RXFLAG 0x0002
#define EV_TXEMPTY 0x0004
#define EV_CTS 0x0008
#define EV_DSR 0x0010
#define EV_RLSD 0x0020
#define EV_BREAK 0x0040
#define EV_ERR 0x0080
#define EV_RING 0x0100

// GetCommModemStatus.
#define MS_CTS_ON 0x0010
#define MS_DSR_ON 0x0020
#define MS_RING_ON 0x0040
#define MS_RLSD_ON 0x0080

#define PST_RS232 0x00000001
#define PST_UNSPECIFIED 0x00000000

typedef struct _DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
} DCB, *LPDCB;

typedef struct _COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

typedef struct _COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
} COMSTAT, *LPCOMSTAT;

typedef struct _COMMCONFIG {
    DWORD dwSize;
    WORD wVersion;
    WORD wReserved;
    DCB dcb;
    DWORD dwProviderSubType;
    DWORD dwProviderOffset;
    DWORD dwProviderSize;
    WCHAR wcProviderData[1];
} COMMCONFIG, *LPCOMMCONFIG;

extern "C" {
MARVANE_API BOOL WINAPI GetCommState(HANDLE hFile, LPDCB lpDCB);
MARVANE_API BOOL WINAPI SetCommState(HANDLE hFile, LPDCB lpDCB);
MARVANE_API BOOL WINAPI BuildCommDCBA(LPCSTR lpDef, LPDCB lpDCB);
MARVANE_API BOOL WINAPI GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
MARVANE_API BOOL WINAPI SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
MARVANE_API BOOL WINAPI ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat);
MARVANE_API BOOL WINAPI PurgeComm(HANDLE hFile, DWORD dwFlags);
MARVANE_API BOOL WINAPI EscapeCommFunction(HANDLE hFile, DWORD dwFunc);
MARVANE_API BOOL WINAPI SetCommBreak(HANDLE hFile);
MARVANE_API BOOL WINAPI ClearCommBreak(HANDLE hFile);
MARVANE_API BOOL WINAPI SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue);
MARVANE_API BOOL WINAPI GetCommModemStatus(HANDLE hFile, LPDWORD lpModemStat);
MARVANE_API BOOL WINAPI GetCommConfig(HANDLE hCommDev, LPCOMMCONFIG lpCC, LPDWORD lpdwSize);
MARVANE_API BOOL WINAPI SetCommConfig(HANDLE hCommDev, LPCOMMCONFIG lpCC, DWORD dwSize);
MARVANE_API BOOL WINAPI SetCommMask(HANDLE hFile, DWORD dwEvtMask);
MARVANE_API BOOL WINAPI GetCommMask(HANDLE hFile, LPDWORD lpEvtMask);
// Waits in the kernel for an event of the handle's mask (EV_RXCHAR: returns at once while
// received bytes wait). lpOverlapped must be null. A SetCommMask from another thread ends the
// wait with *lpEvtMask = 0.
MARVANE_API BOOL WINAPI WaitCommEvent(HANDLE hFile, LPDWORD lpEvtMask, LPOVERLAPPED lpOverlapped);
// Marvane extension: waits like WaitCommEvent for an event of dwEvtMask (the handle's mask is
// neither used nor changed) for at most dwMilliseconds (INFINITE: no limit); TRUE with
// *lpEvtMask = 0 when the time ran out. On the test clock the time-out also ends once the
// tick count has moved on by its length.
MARVANE_API BOOL WINAPI MarvaneWaitCommEvent(HANDLE hFile, DWORD dwEvtMask, LPDWORD lpEvtMask,
                                             DWORD dwMilliseconds);
// Marvane extension: takes at most nMax of the received bytes that wait, without waiting (the
// port's time-outs play no part; *lpRead may be 0). With nStop a byte value (0-255) the read
// ends after the first byte equal to it, so no byte behind it is taken. Fails as ReadFile does
// when the device hung up and nothing is left to take.
MARVANE_API BOOL WINAPI MarvaneReadCommWaiting(HANDLE hFile, LPVOID lpBuffer, DWORD nMax, int nStop,
                                               LPDWORD lpRead);
}

#define BuildCommDCB BuildCommDCBA
