// The current process and thread, environment variables, computer and user names.
#include "win32/process.h"
#include "win32/errors.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_envMutex;

// Copies text into a caller buffer of *size characters; on success *size is the length without
// the terminator, otherwise it is the size needed including it.
BOOL CopyOut(const std::string& text, LPSTR buffer, LPDWORD size, DWORD shortError,
             bool countTerminator) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetLastError(shortError);
        return FALSE;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *size = countTerminator ? needed : needed - 1;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace

extern "C" {

DWORD WINAPI GetCurrentThreadId(void) {
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(syscall(SYS_gettid));
}

DWORD WINAPI GetCurrentProcessId(void) {
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(getpid());
}

HANDLE WINAPI GetCurrentProcess(void) {
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

HANDLE WINAPI GetCurrentThread(void) {
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
    if (lpName == nullptr || *lpName == 0 || std::strchr(lpName, '=') != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string value;
    {
        std::lock_guard<std::mutex> lock(g_envMutex);
        const char* v = std::getenv(lpName);
        if (v == nullptr) {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        value = v;
    }
    DWORD needed = static_cast<DWORD>(value.size() + 1);
    if (lpBuffer == nullptr || nSize < needed) {
        SetLastError(ERROR_SUCCESS);
        return needed;
    }
    std::memcpy(lpBuffer, value.c_str(), needed);
    SetLastError(ERROR_SUCCESS);
    return needed - 1;
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) {
    if (lpName == nullptr || *lpName == 0 || std::strchr(lpName, '=') != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_envMutex);
    int rc = lpValue == nullptr ? unsetenv(lpName) : setenv(lpName, lpValue, 1);
    if (rc != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        std::strcpy(host, "localhost");
    std::string name(host);
    size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return CopyOut(name, lpBuffer, nSize, ERROR_BUFFER_OVERFLOW, false);
}

BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
    std::string name;
    std::vector<char> buf(4096);
    passwd pw;
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr)
        name = result->pw_name;
    else if (const char* user = std::getenv("USER"))
        name = user;
    else
        name = std::to_string(geteuid());
    return CopyOut(name, lpBuffer, pcbBuffer, ERROR_INSUFFICIENT_BUFFER, true);
}

void WINAPI ExitProcess(UINT uExitCode) {
    std::exit(static_cast<int>(uExitCode));
}

} // extern "C"
