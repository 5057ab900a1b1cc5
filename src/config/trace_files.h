#pragma once
// The configuration trace's table of log files already used by this process, in order of first
// use (part of the library's process-wide state, defined in core/ModuleState.cpp).
#include "framework/CString.h"

namespace marvane::config {

struct TraceFileTable {
    static constexpr int kSize = 10;
    CString names[kSize]; // empty: free
};

extern TraceFileTable g_traceFiles;

} // namespace marvane::config
