// The top-level exception filter: fault signals become exception records with the x86-64
// context of the faulting instruction; the filter's answer ends, resumes or defers to the
// signal's default action.
#include "win32/kernel/exceptions_internal.h"

#include "win32/errors.h"
#include "win32/exceptions.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// Room for the handler and a filter that formats a report or writes a dump.
constexpr size_t kAltStackSize = 256 * 1024;
// A fault this close to the stack pointer is the stack running into its guard.
constexpr uintptr_t kStackReach = 64 * 1024;
constexpr int kPageFaultTrap = 14;
constexpr greg_t kPageFaultWrite = 0x2, kPageFaultFetch = 0x10;
constexpr unsigned long kSigcontextHasSs = 0x2; // uc_flags: the kernel saved ss in csgsfs

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
std::once_flag g_installed;
std::atomic<bool> g_active{false};

// This thread's alternate signal stack, given back (and the one it replaced restored) when the
// thread ends.
struct AltStack {
    void* memory = nullptr;
    stack_t previous{};
    ~AltStack() {
        if (!memory)
            return;
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory &&
            !(current.ss_flags & SS_ONSTACK)) {
            if (previous.ss_flags & SS_DISABLE) {
                stack_t off{};
                off.ss_flags = SS_DISABLE;
                sigaltstack(&off, nullptr);
            } else {
                sigaltstack(&previous, nullptr);
            }
            munmap(memory, kAltStackSize);
        }
    }
};
thread_local AltStack t_altStack;

// The exception code and parameters of a fault signal.
void Describe(int sig, const siginfo_t* si, const ucontext_t* uc, EXCEPTION_RECORD& rec) {
    const greg_t* g = uc->uc_mcontext.gregs;
    auto address = reinterpret_cast<ULONG_PTR>(si->si_addr);
    rec.ExceptionAddress = reinterpret_cast<PVOID>(g[REG_RIP]);
    auto accessKind = [&] {
        if (g[REG_TRAPNO] != kPageFaultTrap)
            return static_cast<ULONG_PTR>(EXCEPTION_READ_FAULT);
        if (g[REG_ERR] & kPageFaultFetch)
            return static_cast<ULONG_PTR>(EXCEPTION_EXECUTE_FAULT);
        return static_cast<ULONG_PTR>(g[REG_ERR] & kPageFaultWrite ? EXCEPTION_WRITE_FAULT
                                                                   : EXCEPTION_READ_FAULT);
    };
    switch (sig) {
    case SIGSEGV: {
        // A protection fault that is no page fault (a non-canonical address) names no address.
        if (g[REG_TRAPNO] != kPageFaultTrap && si->si_code == SI_KERNEL)
            address = ~static_cast<ULONG_PTR>(0);
        auto sp = static_cast<uintptr_t>(g[REG_RSP]);
        bool overflow = g[REG_TRAPNO] == kPageFaultTrap && address + kStackReach >= sp &&
                        address < sp + kStackReach;
        rec.ExceptionCode = overflow ? EXCEPTION_STACK_OVERFLOW : EXCEPTION_ACCESS_VIOLATION;
        rec.NumberParameters = 2;
        rec.ExceptionInformation[0] = accessKind();
        rec.ExceptionInformation[1] = address;
        break;
    }
    case SIGBUS:
        if (si->si_code == BUS_ADRALN) {
            rec.ExceptionCode = EXCEPTION_DATATYPE_MISALIGNMENT;
            break;
        }
        // A page of a mapped file that cannot be read (past its end, or an I/O error).
        rec.ExceptionCode = EXCEPTION_IN_PAGE_ERROR;
        rec.NumberParameters = 3;
        rec.ExceptionInformation[0] = accessKind();
        rec.ExceptionInformation[1] = address;
        rec.ExceptionInformation[2] = EXCEPTION_IN_PAGE_ERROR; // the status behind it
        break;
    case SIGILL:
        rec.ExceptionCode = si->si_code == ILL_PRVOPC || si->si_code == ILL_PRVREG
                                ? EXCEPTION_PRIV_INSTRUCTION
                                : EXCEPTION_ILLEGAL_INSTRUCTION;
        break;
    case SIGFPE:
        switch (si->si_code) {
        case FPE_INTDIV:
            rec.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
            break;
        case FPE_INTOVF:
            rec.ExceptionCode = EXCEPTION_INT_OVERFLOW;
            break;
        case FPE_FLTDIV:
            rec.ExceptionCode = EXCEPTION_FLT_DIVIDE_BY_ZERO;
            break;
        case FPE_FLTOVF:
            rec.ExceptionCode = EXCEPTION_FLT_OVERFLOW;
            break;
        case FPE_FLTUND:
            rec.ExceptionCode = EXCEPTION_FLT_UNDERFLOW;
            break;
        case FPE_FLTRES:
            rec.ExceptionCode = EXCEPTION_FLT_INEXACT_RESULT;
            break;
        case FPE_FLTSUB:
            rec.ExceptionCode = EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
            break;
        default:
            rec.ExceptionCode = EXCEPTION_FLT_INVALID_OPERATION;
            break;
        }
        break;
    }
}

void ToContext(const ucontext_t* uc, CONTEXT& c) {
    const greg_t* g = uc->uc_mcontext.gregs;
    c.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_SEGMENTS;
    c.Rax = static_cast<DWORD64>(g[REG_RAX]);
    c.Rcx = static_cast<DWORD64>(g[REG_RCX]);
    c.Rdx = static_cast<DWORD64>(g[REG_RDX]);
    c.Rbx = static_cast<DWORD64>(g[REG_RBX]);
    c.Rsp = static_cast<DWORD64>(g[REG_RSP]);
    c.Rbp = static_cast<DWORD64>(g[REG_RBP]);
    c.Rsi = static_cast<DWORD64>(g[REG_RSI]);
    c.Rdi = static_cast<DWORD64>(g[REG_RDI]);
    c.R8 = static_cast<DWORD64>(g[REG_R8]);
    c.R9 = static_cast<DWORD64>(g[REG_R9]);
    c.R10 = static_cast<DWORD64>(g[REG_R10]);
    c.R11 = static_cast<DWORD64>(g[REG_R11]);
    c.R12 = static_cast<DWORD64>(g[REG_R12]);
    c.R13 = static_cast<DWORD64>(g[REG_R13]);
    c.R14 = static_cast<DWORD64>(g[REG_R14]);
    c.R15 = static_cast<DWORD64>(g[REG_R15]);
    c.Rip = static_cast<DWORD64>(g[REG_RIP]);
    c.EFlags = static_cast<DWORD>(g[REG_EFL]);
    auto segs = static_cast<uint64_t>(g[REG_CSGSFS]);
    c.SegCs = static_cast<WORD>(segs);
    c.SegGs = static_cast<WORD>(segs >> 16);
    c.SegFs = static_cast<WORD>(segs >> 32);
    if (uc->uc_flags & kSigcontextHasSs)
        c.SegSs = static_cast<WORD>(segs >> 48);
    if (uc->uc_mcontext.fpregs) {
        static_assert(sizeof(XMM_SAVE_AREA32) == sizeof(*uc->uc_mcontext.fpregs));
        std::memcpy(&c.FltSave, uc->uc_mcontext.fpregs, sizeof c.FltSave);
        c.MxCsr = c.FltSave.MxCsr;
        c.ContextFlags |= CONTEXT_FLOATING_POINT;
    }
}

// Writes a context the filter may have changed back into the signal frame.
void FromContext(const CONTEXT& c, ucontext_t* uc) {
    greg_t* g = uc->uc_mcontext.gregs;
    if ((c.ContextFlags & CONTEXT_INTEGER) == CONTEXT_INTEGER) {
        g[REG_RAX] = static_cast<greg_t>(c.Rax);
        g[REG_RCX] = static_cast<greg_t>(c.Rcx);
        g[REG_RDX] = static_cast<greg_t>(c.Rdx);
        g[REG_RBX] = static_cast<greg_t>(c.Rbx);
        g[REG_RSI] = static_cast<greg_t>(c.Rsi);
        g[REG_RDI] = static_cast<greg_t>(c.Rdi);
        g[REG_R8] = static_cast<greg_t>(c.R8);
        g[REG_R9] = static_cast<greg_t>(c.R9);
        g[REG_R10] = static_cast<greg_t>(c.R10);
        g[REG_R11] = static_cast<greg_t>(c.R11);
        g[REG_R12] = static_cast<greg_t>(c.R12);
        g[REG_R13] = static_cast<greg_t>(c.R13);
        g[REG_R14] = static_cast<greg_t>(c.R14);
        g[REG_R15] = static_cast<greg_t>(c.R15);
    }
    if ((c.ContextFlags & CONTEXT_CONTROL) == CONTEXT_CONTROL) {
        g[REG_RSP] = static_cast<greg_t>(c.Rsp);
        g[REG_RBP] = static_cast<greg_t>(c.Rbp);
        g[REG_RIP] = static_cast<greg_t>(c.Rip);
        g[REG_EFL] = static_cast<greg_t>(c.EFlags);
    }
    if ((c.ContextFlags & CONTEXT_FLOATING_POINT) == CONTEXT_FLOATING_POINT &&
        uc->uc_mcontext.fpregs) {
        XMM_SAVE_AREA32 area = c.FltSave;
        // Reserved bits of MXCSR would make the return from the signal fail.
        DWORD mask = area.MxCsr_Mask ? area.MxCsr_Mask : 0xFFBF;
        area.MxCsr = c.MxCsr & mask;
        std::memcpy(uc->uc_mcontext.fpregs, &area, sizeof area);
    }
}

void RestoreDefault(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void OnFault(int sig, siginfo_t* si, void* raw) {
    auto* uc = static_cast<ucontext_t*>(raw);
    int savedErrno = errno;
    if (si->si_code <= 0) {
        // Sent by a process, not a fault: no exception, the signal's own action.
        RestoreDefault(sig);
        raise(sig);
        errno = savedErrno;
        return;
    }
    EXCEPTION_RECORD rec{};
    CONTEXT ctx{};
    Describe(sig, si, uc, rec);
    ToContext(uc, ctx);
    EXCEPTION_POINTERS ptrs{&rec, &ctx};
    LONG answer = marvane::kernel::DispatchUnhandled(&ptrs);
    if (answer == EXCEPTION_EXECUTE_HANDLER)
        _exit(static_cast<int>(rec.ExceptionCode));
    if (answer == EXCEPTION_CONTINUE_EXECUTION) {
        FromContext(ctx, uc);
        errno = savedErrno;
        return;
    }
    // The default action: the instruction faults again on return, now without a handler.
    RestoreDefault(sig);
    errno = savedErrno;
}

void InstallHandlers() {
    for (int sig : kFaultSignals) {
        struct sigaction sa {};
        sa.sa_sigaction = OnFault;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

thread_local int t_depth = 0;

} // namespace

namespace marvane::kernel {

void PrepareThreadForFaults() {
    if (!g_active.load(std::memory_order_acquire) || t_altStack.memory)
        return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0)
        return;
    if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= kAltStackSize)
        return; // the thread has a large enough one already
    void* mem =
        mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED)
        return;
    stack_t st{};
    st.ss_sp = mem;
    st.ss_size = kAltStackSize;
    if (sigaltstack(&st, nullptr) != 0) {
        munmap(mem, kAltStackSize);
        return;
    }
    t_altStack.memory = mem;
    t_altStack.previous = current;
}

LONG DispatchUnhandled(PEXCEPTION_POINTERS info) {
    LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load(std::memory_order_acquire);
    if (filter && t_depth == 0) {
        ++t_depth;
        LONG r = filter(info);
        --t_depth;
        return r;
    }
    const EXCEPTION_RECORD* rec = info && info->ExceptionRecord ? info->ExceptionRecord : nullptr;
    char line[160];
    int n = std::snprintf(line, sizeof line, "unhandled exception 0x%08X at %p\n",
                          rec ? rec->ExceptionCode : 0u, rec ? rec->ExceptionAddress : nullptr);
    if (n > 0)
        (void)!write(2, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace marvane::kernel

extern "C" {

MARVANE_API LPTOP_LEVEL_EXCEPTION_FILTER WINAPI
SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter) {
    std::call_once(g_installed, [] {
        g_active.store(true, std::memory_order_release);
        InstallHandlers();
    });
    marvane::kernel::PrepareThreadForFaults();
    return g_filter.exchange(lpTopLevelExceptionFilter, std::memory_order_acq_rel);
}

MARVANE_API LONG WINAPI UnhandledExceptionFilter(PEXCEPTION_POINTERS ExceptionInfo) {
    return marvane::kernel::DispatchUnhandled(ExceptionInfo);
}

MARVANE_API void WINAPI RaiseException(DWORD dwExceptionCode, DWORD dwExceptionFlags,
                                       DWORD nNumberOfArguments, const ULONG_PTR* lpArguments) {
    EXCEPTION_RECORD rec{};
    rec.ExceptionCode = dwExceptionCode;
    rec.ExceptionFlags = dwExceptionFlags & EXCEPTION_NONCONTINUABLE;
    rec.ExceptionAddress = __builtin_return_address(0);
    if (lpArguments) {
        rec.NumberParameters = nNumberOfArguments < EXCEPTION_MAXIMUM_PARAMETERS
                                   ? nNumberOfArguments
                                   : EXCEPTION_MAXIMUM_PARAMETERS;
        std::memcpy(rec.ExceptionInformation, lpArguments,
                    rec.NumberParameters * sizeof(ULONG_PTR));
    }
    ucontext_t uc;
    getcontext(&uc);
    CONTEXT ctx{};
    ToContext(&uc, ctx);
    ctx.Rip = reinterpret_cast<DWORD64>(rec.ExceptionAddress);
    EXCEPTION_POINTERS ptrs{&rec, &ctx};
    LONG answer = marvane::kernel::DispatchUnhandled(&ptrs);
    if (answer == EXCEPTION_CONTINUE_EXECUTION && !(rec.ExceptionFlags & EXCEPTION_NONCONTINUABLE))
        return;
    if (answer == EXCEPTION_CONTINUE_EXECUTION)
        _exit(static_cast<int>(EXCEPTION_NONCONTINUABLE_EXCEPTION));
    if (answer == EXCEPTION_EXECUTE_HANDLER)
        _exit(static_cast<int>(dwExceptionCode));
    std::abort();
}

} // extern "C"
