#include "TraceManager.h"

#include "MemoryInformationProvider.h"
#include "win32/windows.h"

#include <cstdio>
#include <cstring>

std::ofstream* TraceManager::g_trace_file = nullptr;
unsigned int TraceManager::g_file_size = 0;

namespace {

const char kTraceFolder[] = "TRACE";
constexpr unsigned int kMaxFileSize = 0x200000; // 2,097,152 characters

// Writes text with each line feed stored as carriage return and line feed.
void WriteText(std::ofstream& out, const char* p, size_t n) {
    const char* end = p + n;
    while (p < end) {
        const char* nl =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!nl) {
            out.write(p, end - p);
            break;
        }
        out.write(p, nl - p);
        out.write("\r\n", 2);
        p = nl + 1;
    }
}

} // namespace

TraceManager::~TraceManager() {
    Release();
}

void TraceManager::Release() {
    if (g_trace_file) {
        g_trace_file->close();
        delete g_trace_file;
    }
    g_trace_file = nullptr;
    g_file_size = 0;
}

void TraceManager::CreateTraceFile() {
    Release();
    SYSTEMTIME t;
    GetLocalTime(&t);
    char name[128];
    std::snprintf(name, sizeof name, "%s/trace_%d_%d_%d__%d_%d_%d.txt", kTraceFolder, t.wYear,
                  t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    // A file of the same name (started within the same second) is continued, never emptied.
    g_trace_file = new std::ofstream(name, std::ios::out | std::ios::app | std::ios::binary);
}

void TraceManager::Trace(const char* text) {
    Trace(std::string(text ? text : ""), false, true);
}

void TraceManager::Trace(const std::string& text, bool bMemory, bool bDate) {
    if (g_trace_file) {
        if (g_file_size > kMaxFileSize)
            CreateTraceFile();
    } else {
        const DWORD attributes = GetFileAttributesA(kTraceFolder);
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return;
        CreateTraceFile();
    }

    char head[96];
    int n = 0;
    if (bDate) {
        SYSTEMTIME t;
        GetLocalTime(&t);
        n = std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d -- ", t.wYear, t.wMonth,
                          t.wDay, t.wHour, t.wMinute, t.wSecond);
    }
    n += std::snprintf(head + n, sizeof head - static_cast<size_t>(n), "Tid = %lu -- ",
                       static_cast<unsigned long>(GetCurrentThreadId()));

    std::string line;
    line.reserve(static_cast<size_t>(n) + text.size() + (bMemory ? 160 : 1));
    line.append(head, static_cast<size_t>(n));
    line += text;
    if (bMemory) {
        long long sizes[6];
        MemoryInformationProvider::FindLargestSizeOfMemory(sizes, 6);
        line += '(';
        for (long long size : sizes) {
            char number[32];
            line.append(number,
                        static_cast<size_t>(std::snprintf(number, sizeof number, "%lld ; ", size)));
        }
        line += ')';
    }
    line += '\n';

    g_file_size += static_cast<unsigned int>(line.size());
    WriteText(*g_trace_file, line.data(), line.size());
    g_trace_file->flush();
}
