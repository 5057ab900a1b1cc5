#pragma once
// Named pipes: "\\.\pipe\name" over a Unix-domain socket in the user's runtime folder, with
// byte and message pipes, several instances of a name in the process that created the first,
// and clients in any process of the user.
#include "win32/files.h"

#define PIPE_ACCESS_INBOUND 0x00000001
#define PIPE_ACCESS_OUTBOUND 0x00000002
#define PIPE_ACCESS_DUPLEX 0x00000003
#define FILE_FLAG_FIRST_PIPE_INSTANCE 0x00080000

#define PIPE_TYPE_BYTE 0x00000000
#define PIPE_TYPE_MESSAGE 0x00000004
#define PIPE_READMODE_BYTE 0x00000000
#define PIPE_READMODE_MESSAGE 0x00000002
#define PIPE_WAIT 0x00000000
#define PIPE_NOWAIT 0x00000001
#define PIPE_ACCEPT_REMOTE_CLIENTS 0x00000000
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008

#define PIPE_UNLIMITED_INSTANCES 255
#define PIPE_CLIENT_END 0x00000000
#define PIPE_SERVER_END 0x00000001

#define NMPWAIT_USE_DEFAULT_WAIT 0x00000000
#define NMPWAIT_NOWAIT 0x00000001
#define NMPWAIT_WAIT_FOREVER 0xFFFFFFFF

extern "C" {
// A server instance of the pipe. ERROR_INVALID_NAME for a name that is no pipe name (or that
// holds '/', '\' past the prefix, or is "." or ".."), ERROR_PIPE_BUSY when nMaxInstances
// instances exist, ERROR_ACCESS_DENIED for FILE_FLAG_FIRST_PIPE_INSTANCE on an existing name or a
// name that another process serves.
MARVANE_API HANDLE WINAPI CreateNamedPipeA(LPCSTR lpName, DWORD dwOpenMode, DWORD dwPipeMode,
                                           DWORD nMaxInstances, DWORD nOutBufferSize,
                                           DWORD nInBufferSize, DWORD nDefaultTimeOut,
                                           LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// Waits for a client (FALSE with ERROR_PIPE_CONNECTED when one is already there; overlapped:
// ERROR_IO_PENDING, complete when a client comes).
MARVANE_API BOOL WINAPI ConnectNamedPipe(HANDLE hNamedPipe, LPOVERLAPPED lpOverlapped);
MARVANE_API BOOL WINAPI DisconnectNamedPipe(HANDLE hNamedPipe);
// TRUE once an instance is free for CreateFileA; ERROR_FILE_NOT_FOUND when the name has no
// server, ERROR_SEM_TIMEOUT when none became free in time.
MARVANE_API BOOL WINAPI WaitNamedPipeA(LPCSTR lpNamedPipeName, DWORD nTimeOut);
MARVANE_API BOOL WINAPI PeekNamedPipe(HANDLE hNamedPipe, LPVOID lpBuffer, DWORD nBufferSize,
                                      LPDWORD lpBytesRead, LPDWORD lpTotalBytesAvail,
                                      LPDWORD lpBytesLeftThisMessage);
MARVANE_API BOOL WINAPI SetNamedPipeHandleState(HANDLE hNamedPipe, LPDWORD lpMode,
                                                LPDWORD lpMaxCollectionCount,
                                                LPDWORD lpCollectDataTimeout);
MARVANE_API BOOL WINAPI GetNamedPipeInfo(HANDLE hNamedPipe, LPDWORD lpFlags,
                                         LPDWORD lpOutBufferSize, LPDWORD lpInBufferSize,
                                         LPDWORD lpMaxInstances);
}

#define CreateNamedPipe CreateNamedPipeA
#define WaitNamedPipe WaitNamedPipeA
