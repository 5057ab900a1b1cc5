#pragma once
// The process-wide trace file: one line per call, switched on by a folder named TRACE in the
// current directory.
#include "win32/export.h"

#include <fstream>
#include <string>

class MARVANE_API TraceManager {
public:
    // Writes one line: [date and time -- ]Tid = <thread> -- <text>[(<six largest free blocks>)].
    static void Trace(const std::string& text, bool bMemory, bool bDate);
    // With the date, without the memory survey.
    static void Trace(const char* text);
    // Closes the trace file; the next Trace looks for the TRACE folder again.
    static void Release();

    // The open trace file, or null.
    static std::ofstream* g_trace_file;
    // Characters written to the current file by this process (a line end counts as one).
    static unsigned int g_file_size;

    TraceManager& operator=(const TraceManager&) { return *this; }

private:
    static void CreateTraceFile();

    TraceManager() = default;
    ~TraceManager();
};
