// TRACE and ASSERT of the framework.
#include "framework/AfxTrace.h"

#include "win32/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void TraceV(const char* format, va_list args) {
    if (!format)
        return;
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return;
    std::string text((size_t)n + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize((size_t)n);
    OutputDebugStringA(text.c_str());
}

} // namespace

void AfxTrace(const char* lpszFormat, ...) {
    va_list args;
    va_start(args, lpszFormat);
    TraceV(lpszFormat, args);
    va_end(args);
}

void AfxTrace(const CTraceCategory&, UINT, const char* lpszFormat, ...) {
    va_list args;
    va_start(args, lpszFormat);
    TraceV(lpszFormat, args);
    va_end(args);
}

void AfxAssertFailedLine(const char* lpszFileName, int nLine) {
    char text[512];
    std::snprintf(text, sizeof text, "%s(%d): assertion failed\n",
                  lpszFileName ? lpszFileName : "?", nLine);
    OutputDebugStringA(text);
    std::fputs(text, stderr);
    std::abort();
}
