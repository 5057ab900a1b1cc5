#pragma once
// Serial ports as kernel objects: opening by port name or device path, and the transfers that
// the file functions hand over for port handles.
#include "win32/files.h"
#include "win32/serial.h"
#include "win32/types.h"

#include <memory>

namespace marvane::serial {

class Port;

// Opens name as a port when it names one: "COMn", "\\.\COMn" (also with '/' separators and a
// trailing ':'), or a path beginning with '/' that names a terminal device. Returns false when
// the name is no port (the caller opens it as a file); otherwise *handle receives the port
// handle, or INVALID_HANDLE_VALUE with the last error set.
bool OpenIfPort(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                HANDLE* handle);

// The port that handle names, or null (last error untouched) for any other handle.
std::shared_ptr<Port> PortOf(HANDLE handle);

// ReadFile, WriteFile and FlushFileBuffers on a port; they set the last error.
BOOL ReadPort(Port& port, void* buffer, DWORD count, DWORD* read, const void* overlapped);
BOOL WritePort(Port& port, const void* buffer, DWORD count, DWORD* written, const void* overlapped);
BOOL FlushPort(Port& port);

// ReadFile (write false) or WriteFile on a port with or without an overlapped record: on a port
// opened with FILE_FLAG_OVERLAPPED a transfer that has to wait pends; otherwise the record
// takes the result of the finished transfer.
BOOL TransferPort(const std::shared_ptr<Port>& port, bool write, void* buffer, DWORD count,
                  DWORD* moved, OVERLAPPED* ov);

} // namespace marvane::serial
