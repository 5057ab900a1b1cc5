// Debug output: an installed receiver and the sink named by MARVANE_DEBUG_OUTPUT.
#include "win32/debug.h"
#include "win32/errors.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::mutex g_receiverMutex;
MARVANE_DEBUG_RECEIVER g_receiver = nullptr;
void* g_context = nullptr;

void WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w <= 0)
            return;
        data += w;
        n -= static_cast<size_t>(w);
    }
}

} // namespace

extern "C" {

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    SetLastError(ERROR_SUCCESS);
    const char* text = lpOutputString != nullptr ? lpOutputString : "";
    MARVANE_DEBUG_RECEIVER receiver;
    void* context;
    {
        std::lock_guard<std::mutex> lock(g_receiverMutex);
        receiver = g_receiver;
        context = g_context;
    }
    if (receiver != nullptr)
        receiver(context, text);
    const char* sink = std::getenv("MARVANE_DEBUG_OUTPUT");
    if (sink == nullptr || *sink == 0)
        return;
    size_t n = std::strlen(text);
    if (std::strcmp(sink, "stderr") == 0) {
        WriteAll(2, text, n);
        return;
    }
    int fd = open(sink, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    WriteAll(fd, text, n);
    close(fd);
}

BOOL WINAPI IsDebuggerPresent(void) {
    SetLastError(ERROR_SUCCESS);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atol(line.c_str() + 10) != 0 ? TRUE : FALSE;
    }
    return FALSE;
}

void WINAPI MarvaneSetDebugReceiver(MARVANE_DEBUG_RECEIVER receiver, void* context) {
    SetLastError(ERROR_SUCCESS);
    std::lock_guard<std::mutex> lock(g_receiverMutex);
    g_receiver = receiver;
    g_context = context;
}

} // extern "C"
