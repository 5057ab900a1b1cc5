#pragma once
// Diagnostics of the framework: TRACE, ASSERT, VERIFY. In debug builds (_DEBUG, or no NDEBUG)
// TRACE writes through OutputDebugStringA and a failed ASSERT reports the file and line on
// standard error and in the debug output, then aborts; in release builds TRACE and ASSERT
// evaluate nothing and VERIFY evaluates its expression only.
#include "win32/types.h"

// A category of trace messages (the first argument of the category form of TRACE).
struct CTraceCategory {
    const char* m_lpszCategoryName;
};
inline constexpr CTraceCategory traceAppMsg{"traceAppMsg"};
inline constexpr CTraceCategory traceWinMsg{"traceWinMsg"};
inline constexpr CTraceCategory traceCmdRouting{"traceCmdRouting"};
inline constexpr CTraceCategory traceOle{"traceOle"};
inline constexpr CTraceCategory traceDatabase{"traceDatabase"};
inline constexpr CTraceCategory traceInternet{"traceInternet"};
inline constexpr CTraceCategory traceDumpContext{"traceDumpContext"};
inline constexpr CTraceCategory traceMemory{"traceMemory"};
inline constexpr CTraceCategory traceHtml{"traceHtml"};
inline constexpr CTraceCategory traceSocket{"traceSocket"};

MARVANE_API void AfxTrace(const char* lpszFormat, ...) __attribute__((format(printf, 1, 2)));
MARVANE_API void AfxTrace(const CTraceCategory& category, UINT nLevel, const char* lpszFormat, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] MARVANE_API void AfxAssertFailedLine(const char* lpszFileName, int nLine);

#if defined(_DEBUG) || !defined(NDEBUG)
#define TRACE(...) ::AfxTrace(__VA_ARGS__)
#define ASSERT(f) ((f) ? (void)0 : ::AfxAssertFailedLine(__FILE__, __LINE__))
#define VERIFY(f) ASSERT(f)
#else
#define TRACE(...) ((void)0)
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#endif
#define TRACE0(sz) TRACE("%s", sz)
#define TRACE1(sz, p1) TRACE(sz, p1)
#define TRACE2(sz, p1, p2) TRACE(sz, p1, p2)
#define TRACE3(sz, p1, p2, p3) TRACE(sz, p1, p2, p3)
#define ASSERT_VALID(pOb) ASSERT((pOb) != nullptr)
#define ASSERT_KINDOF(class_name, object) ASSERT((object)->IsKindOf(RUNTIME_CLASS(class_name)))
// Allocations with the debug heap's bookkeeping are plain allocations here.
#define DEBUG_NEW new
