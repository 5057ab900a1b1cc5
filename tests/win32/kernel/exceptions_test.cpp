// The top-level exception filter, each case in a forked child (the filter and its signal
// handlers are process-wide and a fault ends the child).
#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using marvane_test::RunInChild;
using marvane_test::TempDir;

static_assert(sizeof(CONTEXT) == 1232);
static_assert(offsetof(CONTEXT, Rip) == 0xF8);
static_assert(offsetof(CONTEXT, FltSave) == 0x100);
static_assert(offsetof(CONTEXT, VectorRegister) == 0x300);
static_assert(sizeof(XMM_SAVE_AREA32) == 512);

namespace {

// What the filter saw, sent to the test through a pipe.
struct Report {
    DWORD code = 0;
    DWORD flags = 0;
    DWORD count = 0;
    ULONG_PTR info[3] = {};
    ULONG_PTR address = 0;
    DWORD64 rip = 0;
    DWORD64 rsp = 0;
    DWORD contextFlags = 0;
    DWORD threadId = 0;
    ULONG_PTR page = 0; // the page the fault was made on
};

int g_reportFd = -1;
char* g_page = nullptr;
LONG g_answer = EXCEPTION_EXECUTE_HANDLER;

LONG WINAPI Reporting(PEXCEPTION_POINTERS p) {
    Report r;
    r.code = p->ExceptionRecord->ExceptionCode;
    r.flags = p->ExceptionRecord->ExceptionFlags;
    r.count = p->ExceptionRecord->NumberParameters;
    for (DWORD i = 0; i < 3 && i < r.count; ++i)
        r.info[i] = p->ExceptionRecord->ExceptionInformation[i];
    r.address = reinterpret_cast<ULONG_PTR>(p->ExceptionRecord->ExceptionAddress);
    r.rip = p->ContextRecord->Rip;
    r.rsp = p->ContextRecord->Rsp;
    r.contextFlags = p->ContextRecord->ContextFlags;
    r.threadId = GetCurrentThreadId();
    r.page = reinterpret_cast<ULONG_PTR>(g_page);
    (void)!write(g_reportFd, &r, sizeof r);
    return g_answer;
}

struct Outcome {
    int status = 0; // RunInChild's result: exit status, or -signal
    bool reported = false;
    Report report;
};

// Runs body in a child with the reporting filter installed.
Outcome RunWithFilter(const std::function<void()>& body, LONG answer = EXCEPTION_EXECUTE_HANDLER) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    Outcome out;
    out.status = RunInChild([&] {
        close(fds[0]);
        g_reportFd = fds[1];
        g_answer = answer;
        SetUnhandledExceptionFilter(Reporting);
        body();
        return 0;
    });
    close(fds[1]);
    out.reported = read(fds[0], &out.report, sizeof out.report) == sizeof out.report;
    close(fds[0]);
    return out;
}

char* MapPage(int prot) {
    void* p = mmap(nullptr, 4096, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

void ReadLocked() {
    g_page = MapPage(PROT_NONE);
    (void)*reinterpret_cast<volatile char*>(g_page + 16);
}

void WriteLocked() {
    g_page = MapPage(PROT_READ);
    *reinterpret_cast<volatile char*>(g_page + 32) = 1;
}

void ExecuteData() {
    g_page = MapPage(PROT_READ | PROT_WRITE);
    g_page[0] = static_cast<char>(0xC3); // ret, never executed: the page may not run code
    reinterpret_cast<void (*)()>(g_page)();
}

void DivideByZero() {
    unsigned eax = 1, edx = 0, zero = 0;
    asm volatile("divl %2" : "+a"(eax), "+d"(edx) : "r"(zero));
}

void Undefined() {
    asm volatile("ud2");
}

// A page of a file mapping past the file's end.
void ReadPastMappedFile() {
    TempDir dir;
    int fd = open((dir / "empty").c_str(), O_RDWR | O_CREAT, 0600);
    void* p = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    g_page = static_cast<char*>(p);
    (void)*reinterpret_cast<volatile char*>(g_page + 8);
}

// Ends only when the stack does.
int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return depth < 0 ? 0 : Recurse(depth + 1) + frame[0];
}

void OverflowStack() {
    Recurse(0);
}

DWORD WINAPI OverflowOnThread(LPVOID) {
    Recurse(0);
    return 0;
}

void OverflowCreatedThread() {
    HANDLE h = CreateThread(nullptr, 256 * 1024, OverflowOnThread, nullptr, 0, nullptr);
    WaitForSingleObject(h, INFINITE);
}

DWORD WINAPI FaultOnThread(LPVOID) {
    ReadLocked();
    return 0;
}

void FaultCreatedThread() {
    HANDLE h = CreateThread(nullptr, 0, FaultOnThread, nullptr, 0, nullptr);
    WaitForSingleObject(h, INFINITE);
}

} // namespace

TEST(UnhandledExceptionFilter, FaultsReachTheFilterWithTheirRecords) {
    constexpr ULONG_PTR kAny = ~static_cast<ULONG_PTR>(0) - 1;
    struct Case {
        const char* name;
        void (*fault)();
        DWORD code;
        DWORD count;
        ULONG_PTR kind;   // ExceptionInformation[0] when count > 0
        ULONG_PTR offset; // ExceptionInformation[1] less the page, or kAny
    } cases[] = {
        {"read", ReadLocked, EXCEPTION_ACCESS_VIOLATION, 2, EXCEPTION_READ_FAULT, 16},
        {"write", WriteLocked, EXCEPTION_ACCESS_VIOLATION, 2, EXCEPTION_WRITE_FAULT, 32},
        {"execute", ExecuteData, EXCEPTION_ACCESS_VIOLATION, 2, EXCEPTION_EXECUTE_FAULT, 0},
        {"divide", DivideByZero, EXCEPTION_INT_DIVIDE_BY_ZERO, 0, 0, 0},
        {"ud2", Undefined, EXCEPTION_ILLEGAL_INSTRUCTION, 0, 0, 0},
        {"in page", ReadPastMappedFile, EXCEPTION_IN_PAGE_ERROR, 3, EXCEPTION_READ_FAULT, 8},
        {"thread", FaultCreatedThread, EXCEPTION_ACCESS_VIOLATION, 2, EXCEPTION_READ_FAULT, 16},
        {"stack", OverflowStack, EXCEPTION_STACK_OVERFLOW, 2, EXCEPTION_WRITE_FAULT, kAny},
        {"thread stack", OverflowCreatedThread, EXCEPTION_STACK_OVERFLOW, 2, EXCEPTION_WRITE_FAULT,
         kAny},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = RunWithFilter(c.fault);
        ASSERT_TRUE(o.reported);
        EXPECT_EQ(o.report.code, c.code);
        EXPECT_EQ(o.status, static_cast<int>(c.code & 0xFF)); // EXCEPTION_EXECUTE_HANDLER
        EXPECT_EQ(o.report.count, c.count);
        EXPECT_EQ(o.report.address, o.report.rip);
        EXPECT_EQ(o.report.contextFlags & CONTEXT_FULL, static_cast<DWORD>(CONTEXT_FULL));
        if (c.count > 0) {
            EXPECT_EQ(o.report.info[0], c.kind);
        }
        if (c.count > 1 && c.offset != kAny) {
            EXPECT_EQ(o.report.info[1], o.report.page + c.offset);
        }
        if (c.code == EXCEPTION_STACK_OVERFLOW) {
            EXPECT_LT(o.report.info[1] - (o.report.rsp - 65536), 2 * 65536u);
        }
    }
}

namespace {

// Each resuming filter ends the child on a second call, so a resume that did not take fails
// instead of faulting forever.
int g_calls = 0;

LONG WINAPI Unlock(PEXCEPTION_POINTERS p) {
    if (++g_calls > 1)
        return EXCEPTION_EXECUTE_HANDLER;
    auto page = p->ExceptionRecord->ExceptionInformation[1] & ~static_cast<ULONG_PTR>(4095);
    mprotect(reinterpret_cast<void*>(page), 4096, PROT_READ | PROT_WRITE);
    return EXCEPTION_CONTINUE_EXECUTION;
}

[[noreturn]] void Landing(long code) {
    _exit(static_cast<int>(code));
}

// Resumes in Landing with its argument in rdi, on a stack aligned as after a call.
LONG WINAPI Redirect(PEXCEPTION_POINTERS p) {
    if (++g_calls > 1)
        return EXCEPTION_EXECUTE_HANDLER;
    CONTEXT* c = p->ContextRecord;
    c->Rip = reinterpret_cast<DWORD64>(&Landing);
    c->Rsp = ((c->Rsp - 256) & ~static_cast<DWORD64>(15)) - 8;
    c->Rdi = 77;
    return EXCEPTION_CONTINUE_EXECUTION;
}

LONG WINAPI Search(PEXCEPTION_POINTERS) {
    return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI Other(PEXCEPTION_POINTERS) {
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

TEST(UnhandledExceptionFilter, AnswersResumeEndOrDefer) {
    struct Case {
        const char* name;
        LPTOP_LEVEL_EXCEPTION_FILTER filter;
        int status;
    } cases[] = {
        // The store is made again once the page may be written: the child sees its value.
        {"continue", Unlock, 5},
        {"changed context", Redirect, 77},
        // The signal's default action.
        {"search", Search, -SIGSEGV},
        {"execute", Other, static_cast<int>(EXCEPTION_ACCESS_VIOLATION & 0xFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int status = RunInChild([&] {
            SetUnhandledExceptionFilter(c.filter);
            char* page = MapPage(PROT_NONE);
            *reinterpret_cast<volatile char*>(page + 100) = 5;
            return static_cast<int>(page[100]);
        });
        EXPECT_EQ(status, c.status);
    }
}

TEST(UnhandledExceptionFilter, ReturnsThePreviousFilter) {
    EXPECT_EQ(RunInChild([] {
                  if (SetUnhandledExceptionFilter(Search) != nullptr)
                      return 1;
                  if (SetUnhandledExceptionFilter(Other) != Search)
                      return 2;
                  if (SetUnhandledExceptionFilter(nullptr) != Other)
                      return 3;
                  return SetUnhandledExceptionFilter(nullptr) == nullptr ? 0 : 4;
              }),
              0);
}

TEST(UnhandledExceptionFilter, RemovedFilterAndSentSignalsGiveTheDefault) {
    // With the filter removed a fault ends the child by its signal.
    EXPECT_EQ(RunInChild([] {
                  SetUnhandledExceptionFilter(Other);
                  SetUnhandledExceptionFilter(nullptr);
                  Undefined();
                  return 0;
              }),
              -SIGILL);
    // A fault signal that another process sends is no exception.
    Outcome o = RunWithFilter([] { kill(getpid(), SIGBUS); });
    EXPECT_FALSE(o.reported);
    EXPECT_EQ(o.status, -SIGBUS);
}

TEST(RaiseException, ReachesTheFilter) {
    constexpr DWORD kCode = 0xE0424242;
    const ULONG_PTR args[] = {11, 22, 33};
    struct Case {
        const char* name;
        DWORD flags;
        LONG answer;
        int status;
    } cases[] = {
        {"continue", 0, EXCEPTION_CONTINUE_EXECUTION, 3},
        {"noncontinuable", EXCEPTION_NONCONTINUABLE, EXCEPTION_CONTINUE_EXECUTION,
         static_cast<int>(EXCEPTION_NONCONTINUABLE_EXCEPTION & 0xFF)},
        {"execute", 0, EXCEPTION_EXECUTE_HANDLER, 0x42},
        {"search", 0, EXCEPTION_CONTINUE_SEARCH, -SIGABRT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = RunWithFilter(
            [&] {
                RaiseException(kCode, c.flags, 3, args);
                _exit(3); // the call returned
            },
            c.answer);
        ASSERT_TRUE(o.reported);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.report.code, kCode);
        EXPECT_EQ(o.report.flags, c.flags);
        ASSERT_EQ(o.report.count, 3u);
        EXPECT_EQ(o.report.info[0], 11u);
        EXPECT_EQ(o.report.info[2], 33u);
    }
    // Without a filter the process aborts.
    EXPECT_EQ(RunInChild([&] {
                  RaiseException(kCode, 0, 0, nullptr);
                  return 0;
              }),
              -SIGABRT);
}

TEST(UnhandledExceptionFilter, CallsTheInstalledFilter) {
    EXPECT_EQ(RunInChild([] {
                  EXCEPTION_RECORD rec{};
                  rec.ExceptionCode = EXCEPTION_BREAKPOINT;
                  CONTEXT ctx{};
                  EXCEPTION_POINTERS p{&rec, &ctx};
                  if (UnhandledExceptionFilter(&p) != EXCEPTION_CONTINUE_SEARCH)
                      return 1;
                  SetUnhandledExceptionFilter(Other);
                  return UnhandledExceptionFilter(&p) == EXCEPTION_EXECUTE_HANDLER ? 0 : 2;
              }),
              0);
}
