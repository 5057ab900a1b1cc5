// Standard handles, pipes, file mappings, the error mode, SearchPathA and
// GetVersion.
#include "win32/kernel_more.h"
#include "win32/errors.h"
#include "win32/kernel/file_common.h"
#include "win32/kernel/handles.h"
#include "win32/memory.h"
#include "win32/process.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace marvane;

namespace {

std::mutex g_stdLock;
HANDLE g_std[3] = {nullptr, nullptr, nullptr};

class Mapping final : public kernel::KernelObject {
public:
    ~Mapping() override {
        if (fd >= 0)
            close(fd);
    }
    int fd = -1;
    uint64_t size = 0;
    DWORD protect = PAGE_READONLY;
};

std::mutex g_viewLock;
std::map<uintptr_t, size_t>& Views() {
    static auto* v = new std::map<uintptr_t, size_t>;
    return *v;
}

std::atomic<UINT> g_errorMode{0};

std::string ShmName(const char* name) {
    std::string out = "/marvane-" + std::to_string(getuid()) + "-";
    for (const char* p = name; *p; ++p)
        out += (*p == '/' || *p == '\\') ? '_' : *p;
    return out;
}

} // namespace

extern "C" {

MARVANE_API HANDLE WINAPI GetStdHandle(DWORD nStdHandle) {
    int index = nStdHandle == STD_INPUT_HANDLE    ? 0
                : nStdHandle == STD_OUTPUT_HANDLE ? 1
                : nStdHandle == STD_ERROR_HANDLE  ? 2
                                                  : -1;
    if (index < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> g(g_stdLock);
    if (!g_std[index]) {
        int fd = fcntl(index, F_DUPFD_CLOEXEC, 3);
        if (fd < 0)
            return nullptr; // no such descriptor: Windows gives null for a missing handle
        g_std[index] = files::HandleForDescriptor(fd, index == 0 ? GENERIC_READ : GENERIC_WRITE);
    }
    return g_std[index];
}

MARVANE_API BOOL WINAPI SetStdHandle(DWORD nStdHandle, HANDLE hHandle) {
    int index = nStdHandle == STD_INPUT_HANDLE    ? 0
                : nStdHandle == STD_OUTPUT_HANDLE ? 1
                : nStdHandle == STD_ERROR_HANDLE  ? 2
                                                  : -1;
    if (index < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(g_stdLock);
    g_std[index] = hHandle;
    return TRUE;
}

MARVANE_API BOOL WINAPI CreatePipe(PHANDLE hReadPipe, PHANDLE hWritePipe,
                                   LPSECURITY_ATTRIBUTES lpPipeAttributes, DWORD nSize) {
    if (!hReadPipe || !hWritePipe) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        SetLastError(errno == EMFILE || errno == ENFILE ? ERROR_TOO_MANY_OPEN_FILES
                                                        : ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (nSize > 4096)
        fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(nSize));
    if (lpPipeAttributes && lpPipeAttributes->bInheritHandle) {
        fcntl(fds[0], F_SETFD, 0);
        fcntl(fds[1], F_SETFD, 0);
    }
    *hReadPipe = files::HandleForDescriptor(fds[0], GENERIC_READ);
    *hWritePipe = files::HandleForDescriptor(fds[1], GENERIC_WRITE);
    return TRUE;
}

MARVANE_API HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                                             DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow,
                                             LPCSTR lpName) {
    DWORD protect = flProtect & 0xFF;
    if (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY &&
        protect != PAGE_EXECUTE_READ && protect != PAGE_EXECUTE_READWRITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    auto m = std::make_shared<Mapping>();
    m->protect = protect;
    bool existed = false;
    if (hFile == INVALID_HANDLE_VALUE) {
        if (size == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (lpName && *lpName) {
            std::string name = ShmName(lpName);
            m->fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (m->fd < 0 && errno == EEXIST) {
                existed = true;
                m->fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
            }
        } else {
            m->fd = memfd_create("marvane-mapping", MFD_CLOEXEC);
        }
        if (m->fd < 0) {
            SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        struct stat st;
        if (!existed && ftruncate(m->fd, static_cast<off_t>(size)) != 0) {
            SetLastError(ERROR_DISK_FULL);
            return nullptr;
        }
        if (existed && fstat(m->fd, &st) == 0)
            size = static_cast<uint64_t>(st.st_size);
        m->size = size;
    } else {
        int fd = files::DescriptorOf(hFile);
        if (fd < 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        struct stat st;
        if (fstat(fd, &st) != 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        uint64_t current = static_cast<uint64_t>(st.st_size);
        if (size == 0) {
            if (current == 0) { // an empty file cannot be mapped
                SetLastError(ERROR_FILE_INVALID);
                return nullptr;
            }
            size = current;
        }
        bool writable = protect == PAGE_READWRITE || protect == PAGE_EXECUTE_READWRITE;
        int flags = fcntl(fd, F_GETFL);
        if (writable && (flags & O_ACCMODE) == O_RDONLY) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        if (size > current) { // a writable mapping larger than the file extends it
            if (!writable) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
                SetLastError(ERROR_DISK_FULL);
                return nullptr;
            }
        }
        m->fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        m->size = size;
    }
    HANDLE h = kernel::NewHandle(m);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

MARVANE_API HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL, LPCSTR lpName) {
    if (!lpName || !*lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool write = dwDesiredAccess & FILE_MAP_WRITE;
    auto m = std::make_shared<Mapping>();
    m->fd = shm_open(ShmName(lpName).c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0600);
    if (m->fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat st;
    fstat(m->fd, &st);
    m->size = static_cast<uint64_t>(st.st_size);
    m->protect = write ? PAGE_READWRITE : PAGE_READONLY;
    return kernel::NewHandle(m);
}

MARVANE_API LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                                        DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                                        SIZE_T dwNumberOfBytesToMap) {
    auto m = kernel::LookupHandleAs<Mapping>(hFileMappingObject);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    if (offset % (64 * 1024) || offset > m->size) { // the allocation granularity
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    SIZE_T bytes = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : m->size - offset;
    if (bytes == 0 || offset + bytes > m->size) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    bool writable = m->protect == PAGE_READWRITE || m->protect == PAGE_EXECUTE_READWRITE;
    bool copy = (dwDesiredAccess & FILE_MAP_COPY) && !(dwDesiredAccess & FILE_MAP_WRITE);
    if ((dwDesiredAccess & FILE_MAP_WRITE) && !writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int prot = PROT_READ;
    if ((dwDesiredAccess & FILE_MAP_WRITE) || copy)
        prot |= PROT_WRITE;
    if (dwDesiredAccess & FILE_MAP_EXECUTE)
        prot |= PROT_EXEC;
    void* p = mmap(nullptr, bytes, prot, copy ? MAP_PRIVATE : MAP_SHARED, m->fd,
                   static_cast<off_t>(offset));
    if (p == MAP_FAILED) {
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(g_viewLock);
    Views()[reinterpret_cast<uintptr_t>(p)] = bytes;
    return p;
}

MARVANE_API BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
    size_t bytes;
    {
        std::lock_guard<std::mutex> g(g_viewLock);
        auto it = Views().find(reinterpret_cast<uintptr_t>(lpBaseAddress));
        if (it == Views().end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        bytes = it->second;
        Views().erase(it);
    }
    munmap(const_cast<void*>(lpBaseAddress), bytes);
    return TRUE;
}

MARVANE_API BOOL WINAPI FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush) {
    uintptr_t a = reinterpret_cast<uintptr_t>(lpBaseAddress);
    std::lock_guard<std::mutex> g(g_viewLock);
    auto it = Views().upper_bound(a);
    if (it == Views().begin()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    --it;
    if (a >= it->first + it->second) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t start = a & ~(page - 1);
    size_t len = dwNumberOfBytesToFlush ? dwNumberOfBytesToFlush + (a - start)
                                        : it->first + it->second - start;
    return msync(reinterpret_cast<void*>(start), len, MS_SYNC) == 0;
}

MARVANE_API UINT WINAPI SetErrorMode(UINT uMode) {
    return g_errorMode.exchange(uMode);
}

MARVANE_API UINT WINAPI GetErrorMode(void) {
    return g_errorMode.load();
}

MARVANE_API DWORD WINAPI SearchPathA(LPCSTR lpPath, LPCSTR lpFileName, LPCSTR lpExtension,
                                     DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name = lpFileName;
    size_t slash = name.find_last_of("\\/");
    size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (lpExtension && *lpExtension && dot == std::string::npos)
        name += lpExtension;
    std::vector<std::string> folders;
    auto addList = [&](const std::string& list, char sep) {
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(sep, start);
            std::string dir = list.substr(start, end == std::string::npos ? end : end - start);
            if (!dir.empty())
                folders.push_back(dir);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    };
    bool hasFolder = slash != std::string::npos || (name.size() > 1 && name[1] == ':');
    if (hasFolder) {
        folders.push_back("");
    } else if (lpPath) {
        addList(lpPath, ';');
    } else {
        char buf[4096];
        DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
        if (n && n < sizeof buf) {
            std::string self(buf, n);
            folders.push_back(self.substr(0, self.find_last_of("\\/")));
        }
        if (getcwd(buf, sizeof buf))
            folders.push_back(buf);
        if (UINT s = GetSystemDirectoryA(buf, sizeof buf); s && s < sizeof buf)
            folders.push_back(std::string(buf, s));
        if (const char* p = std::getenv("PATH"))
            addList(p, ':');
    }
    for (const auto& dir : folders) {
        std::string candidate = dir.empty() ? name : dir + "/" + name;
        DWORD attrs = GetFileAttributesA(candidate.c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        char full[4096];
        DWORD n = GetFullPathNameA(candidate.c_str(), sizeof full, full, nullptr);
        if (!n || n >= sizeof full)
            continue;
        if (n + 1 > nBufferLength || !lpBuffer)
            return n + 1;
        std::memcpy(lpBuffer, full, n + 1);
        if (lpFilePart) {
            char* part = lpBuffer;
            for (char* p = lpBuffer; *p; ++p)
                if (*p == '/' || *p == '\\')
                    part = p + 1;
            *lpFilePart = part;
        }
        return n;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
}

MARVANE_API DWORD WINAPI GetVersion(void) {
    return (19045u << 16) | (0u << 8) | 10u;
}

} // extern "C"
