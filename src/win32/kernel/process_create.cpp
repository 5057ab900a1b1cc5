// Child processes: CreateProcessA with Windows' command-line rules, process handles that waits
// take, exit codes, termination; this program's command line; environment expansion; version.
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/kernel/file_common.h"
#include "win32/kernel/paths.h"
#include "win32/kernel/sync_objects.h"
#include "win32/memory.h"
#include "win32/modules.h"
#include "win32/process.h"
#include "win32/text.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace marvane;
using namespace marvane::kernel;

namespace {

class Process final : public Waitable {
public:
    bool IsReady(DWORD) const override { return ended; }
    bool Acquire(DWORD) override { return false; }

    pid_t pid = 0;
    bool child = false; // started by this process: its exit status is known
    bool ended = false; // under Sync().lock
    bool codeKnown = false;
    DWORD exitCode = STILL_ACTIVE;
    bool terminated = false; // TerminateProcess gave the code
};

// The main thread of a process: signalled when the process ends.
class ProcessThread final : public Waitable {
public:
    explicit ProcessThread(std::shared_ptr<Process> p) : process(std::move(p)) {}
    bool IsReady(DWORD tid) const override { return process->IsReady(tid); }
    bool Acquire(DWORD) override { return false; }
    std::shared_ptr<Process> process;
};

void MarkEnded(Process& p, bool known, DWORD code) {
    {
        std::lock_guard<std::mutex> g(Sync().lock);
        p.ended = true;
        if (!p.terminated) {
            p.codeKnown = known;
            p.exitCode = code;
        }
    }
    Sync().changed.notify_all();
}

// Reaps a child and records how it ended.
void WatchChild(std::shared_ptr<Process> p) {
    std::thread([p] {
        int status = 0;
        pid_t r;
        do
            r = waitpid(p->pid, &status, 0);
        while (r < 0 && errno == EINTR);
        DWORD code = 0;
        if (r == p->pid)
            code = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                     : 128u + static_cast<DWORD>(WTERMSIG(status));
        MarkEnded(*p, r == p->pid, code);
    }).detach();
}

// Watches a process this one did not start through a process descriptor.
bool WatchOther(std::shared_ptr<Process> p) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, p->pid, 0));
    if (fd < 0)
        return false;
    std::thread([p, fd] {
        pollfd pf{fd, POLLIN, 0};
        while (poll(&pf, 1, -1) < 0 && errno == EINTR) {
        }
        close(fd);
        MarkEnded(*p, false, 0);
    }).detach();
    return true;
}

std::shared_ptr<Process> ProcessOf(HANDLE h) {
    if (auto p = LookupHandleAs<Process>(h))
        return p;
    if (auto t = LookupHandleAs<ProcessThread>(h))
        return t->process;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// Splits a command line by Windows' rules; the first element is the program name.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
    std::vector<std::wstring> out;
    size_t i = 0, n = line.size();
    std::wstring prog;
    if (i < n && line[i] == L'"') {
        ++i;
        while (i < n && line[i] != L'"')
            prog += line[i++];
        if (i < n)
            ++i;
    } else {
        while (i < n && !IsBlank(line[i]))
            prog += line[i++];
    }
    out.push_back(prog);
    for (;;) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        std::wstring arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(line[i]))) {
            if (line[i] == L'\\') {
                size_t b = 0;
                while (i < n && line[i] == L'\\') {
                    ++b;
                    ++i;
                }
                if (i < n && line[i] == L'"') {
                    arg.append(b / 2, L'\\');
                    if (b % 2) {
                        arg += L'"';
                        ++i;
                    }
                } else {
                    arg.append(b, L'\\');
                }
            } else if (line[i] == L'"') {
                if (quoted && i + 1 < n && line[i + 1] == L'"') {
                    arg += L'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        out.push_back(arg);
    }
    return out;
}

std::wstring Widen(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), (int)s.size(), nullptr, 0);
    std::wstring w(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, s.c_str(), (int)s.size(), w.data(), n);
    return w;
}

std::string Narrow(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), s.data(), n, nullptr, nullptr);
    return s;
}

// Quotes one argument so that SplitCommandLine gives it back.
std::string Quote(const std::string& arg, bool program) {
    if (program)
        return arg.find_first_of(" \t") == std::string::npos && !arg.empty() ? arg
                                                                             : "\"" + arg + "\"";
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    size_t b = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++b;
            continue;
        }
        out.append(c == '"' ? 2 * b + 1 : b, '\\');
        b = 0;
        out += c;
    }
    out.append(2 * b, '\\');
    return out + "\"";
}

bool Executable(const std::string& native) {
    struct stat st;
    return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The host path of the program to run, or empty with *error set.
std::string FindProgram(const std::string& name, bool search, DWORD* error) {
    auto tryName = [&](const std::string& candidate, std::string& found) {
        std::string native;
        DWORD e = 0;
        if (!paths::ToNative(candidate.c_str(), native, &e))
            return false;
        if (Executable(native)) {
            found = native;
            return true;
        }
        size_t len = native.size();
        if (len > 4 && strcasecmp(native.c_str() + len - 4, ".exe") == 0 &&
            Executable(native.substr(0, len - 4))) {
            found = native.substr(0, len - 4);
            return true;
        }
        return false;
    };
    std::string found;
    bool hasFolder =
        name.find_first_of("\\/") != std::string::npos || (name.size() >= 2 && name[1] == ':');
    if (!search || hasFolder) {
        if (tryName(name, found))
            return found;
        *error = ERROR_FILE_NOT_FOUND;
        return {};
    }
    std::vector<std::string> folders;
    char buf[4096];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    if (n && n < sizeof buf) {
        std::string self(buf, n);
        folders.push_back(self.substr(0, self.find_last_of("\\/") + 1));
    }
    folders.push_back("");
    if (UINT s = GetSystemDirectoryA(buf, sizeof buf); s && s < sizeof buf)
        folders.push_back(std::string(buf, s) + "/");
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            std::string dir =
                all.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!dir.empty())
                folders.push_back(dir + "/");
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    for (const auto& dir : folders)
        if (tryName(dir + name, found))
            return found;
    *error = ERROR_FILE_NOT_FOUND;
    return {};
}

// "NAME=VALUE\0...\0\0" into a vector of strings.
std::vector<std::string> EnvironmentBlock(const char* block) {
    std::vector<std::string> env;
    for (const char* p = block; *p; p += std::strlen(p) + 1)
        env.emplace_back(p);
    return env;
}

DWORD SpawnError(int err) {
    switch (err) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case ENOTDIR:
        return ERROR_DIRECTORY;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

std::string& CommandLineText() {
    static std::string text = [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string line;
        size_t start = 0;
        bool first = true;
        while (start < all.size()) {
            size_t end = all.find('\0', start);
            if (end == std::string::npos)
                end = all.size();
            if (!first)
                line += ' ';
            line += Quote(all.substr(start, end - start), first);
            first = false;
            start = end + 1;
        }
        return line;
    }();
    return text;
}

} // namespace

extern "C" {

MARVANE_API BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                       LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                                       BOOL bInheritHandles, DWORD dwCreationFlags,
                                       LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                                       LPSTARTUPINFOA lpStartupInfo,
                                       LPPROCESS_INFORMATION lpProcessInformation) {
    if ((!lpApplicationName && !lpCommandLine) || !lpStartupInfo || !lpProcessInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dwCreationFlags & (CREATE_SUSPENDED | DEBUG_PROCESS | CREATE_UNICODE_ENVIRONMENT)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::vector<std::wstring> wargs = SplitCommandLine(Widen(lpCommandLine ? lpCommandLine : ""));
    std::vector<std::string> args;
    for (const auto& w : wargs)
        args.push_back(Narrow(w));
    DWORD error = 0;
    std::string program = lpApplicationName ? FindProgram(lpApplicationName, false, &error)
                                            : FindProgram(args[0], true, &error);
    if (program.empty()) {
        SetLastError(error);
        return FALSE;
    }
    if (!lpCommandLine || args[0].empty())
        args[0] = lpApplicationName;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short attrFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    if (dwCreationFlags & CREATE_NEW_PROCESS_GROUP) {
        attrFlags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, attrFlags);
    std::string cwd;
    if (lpCurrentDirectory) {
        if (!files::Native(lpCurrentDirectory, cwd)) {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attr);
            return FALSE;
        }
        struct stat st;
        if (stat(cwd.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attr);
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    }
    if (bInheritHandles && (lpStartupInfo->dwFlags & STARTF_USESTDHANDLES)) {
        HANDLE std[3] = {lpStartupInfo->hStdInput, lpStartupInfo->hStdOutput,
                         lpStartupInfo->hStdError};
        for (int i = 0; i < 3; ++i) {
            if (!std[i] || std[i] == INVALID_HANDLE_VALUE)
                continue;
            int fd = files::DescriptorOf(std[i]);
            if (fd < 0) {
                posix_spawn_file_actions_destroy(&actions);
                posix_spawnattr_destroy(&attr);
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            posix_spawn_file_actions_adddup2(&actions, fd, i);
        }
    }
    // Inheritable descriptors (those without close-on-exec) reach the child only when it
    // inherits handles.
    if (!bInheritHandles)
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    char** env = environ;
    if (lpEnvironment) {
        envStrings = EnvironmentBlock(static_cast<const char*>(lpEnvironment));
        for (auto& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        env = envp.data();
    }
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        SetLastError(SpawnError(rc));
        return FALSE;
    }
    auto proc = std::make_shared<Process>();
    proc->pid = pid;
    proc->child = true;
    WatchChild(proc);
    lpProcessInformation->hProcess = NewHandle(proc);
    lpProcessInformation->hThread = NewHandle(std::make_shared<ProcessThread>(proc));
    lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
    lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

MARVANE_API HANDLE WINAPI OpenProcess(DWORD, BOOL, DWORD dwProcessId) {
    if (dwProcessId == 0 || kill(static_cast<pid_t>(dwProcessId), 0) != 0) {
        SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto proc = std::make_shared<Process>();
    proc->pid = static_cast<pid_t>(dwProcessId);
    if (!WatchOther(proc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return NewHandle(proc);
}

MARVANE_API BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hProcess == GetCurrentProcess()) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto p = ProcessOf(hProcess);
    if (!p)
        return FALSE;
    std::lock_guard<std::mutex> g(Sync().lock);
    if (p->ended && !p->codeKnown && !p->terminated) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *lpExitCode = p->ended || p->terminated ? p->exitCode : STILL_ACTIVE;
    return TRUE;
}

MARVANE_API BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    if (hProcess == GetCurrentProcess())
        _exit(static_cast<int>(uExitCode));
    auto p = ProcessOf(hProcess);
    if (!p)
        return FALSE;
    {
        std::lock_guard<std::mutex> g(Sync().lock);
        if (p->ended) {
            SetLastError(ERROR_ACCESS_DENIED); // as Windows answers for a process that is gone
            return FALSE;
        }
        if (!p->terminated) {
            p->terminated = true;
            p->exitCode = uExitCode;
        }
    }
    if (kill(p->pid, SIGKILL) != 0 && errno != ESRCH) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

MARVANE_API DWORD WINAPI GetProcessId(HANDLE Process) {
    if (Process == GetCurrentProcess())
        return static_cast<DWORD>(getpid());
    auto p = ProcessOf(Process);
    return p ? static_cast<DWORD>(p->pid) : 0;
}

MARVANE_API LPSTR WINAPI GetCommandLineA(void) {
    return CommandLineText().data();
}

MARVANE_API LPWSTR WINAPI GetCommandLineW(void) {
    static std::wstring w = Widen(CommandLineText());
    return w.data();
}

MARVANE_API LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs) {
    if (!pNumArgs) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::wstring> args;
    if (!lpCmdLine || !*lpCmdLine) {
        char buf[4096];
        DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
        args.push_back(Widen(std::string(buf, n < sizeof buf ? n : 0)));
    } else {
        args = SplitCommandLine(lpCmdLine);
    }
    size_t chars = 0;
    for (const auto& a : args)
        chars += a.size() + 1;
    size_t table = (args.size() + 1) * sizeof(LPWSTR);
    auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, table + chars * sizeof(wchar_t)));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto** argv = reinterpret_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<wchar_t*>(block + table);
    for (size_t i = 0; i < args.size(); ++i) {
        argv[i] = text;
        std::wmemcpy(text, args[i].c_str(), args[i].size() + 1);
        text += args[i].size() + 1;
    }
    argv[args.size()] = nullptr;
    *pNumArgs = static_cast<int>(args.size());
    return argv;
}

MARVANE_API DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) {
    if (!lpSrc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string out;
    for (const char* p = lpSrc; *p;) {
        const char* close = *p == '%' ? std::strchr(p + 1, '%') : nullptr;
        if (!close || close == p + 1) {
            out += *p++;
            continue;
        }
        std::string name(p + 1, close);
        std::string value;
        bool found = false;
        for (char** e = environ; *e && !found; ++e) {
            const char* eq = std::strchr(*e, '=');
            if (eq && static_cast<size_t>(eq - *e) == name.size() &&
                strncasecmp(*e, name.c_str(), name.size()) == 0) {
                value = eq + 1;
                found = true;
            }
        }
        if (found) {
            out += value;
            p = close + 1;
        } else {
            out.append(p, close); // unknown: the text stays, the closing % may open the next
            p = close;
        }
    }
    DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (lpDst && nSize >= needed)
        std::memcpy(lpDst, out.c_str(), needed);
    return needed;
}

MARVANE_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    if (!lpVersionInformation ||
        (lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
         lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    bool ex = lpVersionInformation->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA);
    lpVersionInformation->dwMajorVersion = 10;
    lpVersionInformation->dwMinorVersion = 0;
    lpVersionInformation->dwBuildNumber = 19045;
    lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
    lpVersionInformation->szCSDVersion[0] = '\0';
    if (ex) {
        auto* x = reinterpret_cast<LPOSVERSIONINFOEXA>(lpVersionInformation);
        x->wServicePackMajor = 0;
        x->wServicePackMinor = 0;
        x->wSuiteMask = 0;
        x->wProductType = VER_NT_WORKSTATION;
        x->wReserved = 0;
    }
    return TRUE;
}

} // extern "C"
