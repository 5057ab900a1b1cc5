#pragma once
// Named pipe ends as kernel objects: the client open of CreateFileA and the transfers that the
// file functions hand over for pipe handles.
#include "win32/pipes.h"

#include <memory>

namespace marvane::pipes {

class PipeEnd;

// Whether name has the form of a local pipe name ("\\.\pipe\..."), valid or not.
bool IsPipeName(const char* name);

// The client side of CreateFileA on a pipe name; INVALID_HANDLE_VALUE with the last error set.
HANDLE OpenClient(const char* name, DWORD access, DWORD flags);

// The pipe end that handle names, or null (last error untouched).
std::shared_ptr<PipeEnd> PipeOf(HANDLE handle);

// ReadFile and WriteFile on a pipe end; they set the last error.
BOOL ReadPipe(const std::shared_ptr<PipeEnd>& end, void* buffer, DWORD count, DWORD* read,
              OVERLAPPED* ov);
BOOL WritePipe(const std::shared_ptr<PipeEnd>& end, const void* buffer, DWORD count, DWORD* written,
               OVERLAPPED* ov);

} // namespace marvane::pipes
