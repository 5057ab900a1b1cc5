#pragma once
// The top-level exception filter for the rest of the kernel.
#include "win32/exceptions.h"

namespace marvane::kernel {

// Gives the calling thread an alternate signal stack once a filter has been set, so that a
// stack overflow reaches it. Threads that CreateThread starts call it first thing.
void PrepareThreadForFaults();

// The installed filter's answer for an exception, or EXCEPTION_CONTINUE_SEARCH (with a line on
// standard error) when none is installed or the filter itself raised the exception.
LONG DispatchUnhandled(PEXCEPTION_POINTERS info);

} // namespace marvane::kernel
