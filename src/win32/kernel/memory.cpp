// VirtualQuery and GlobalMemoryStatusEx over the process's memory map (/proc/self/maps).
#include "win32/memory.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

// Exclusive top of the user address space with 4-level page tables, and with 5-level ones (used
// only once a mapping lies above the first).
constexpr uintptr_t kTop47 = (uintptr_t{1} << 47) - 4096;
constexpr uintptr_t kTop56 = (uintptr_t{1} << 56) - 4096;
// Mappings from here up belong to the kernel half ([vsyscall]); they are not the process's.
constexpr uintptr_t kKernelHalf = uintptr_t{0xffff800000000000};

struct MapLine {
    uintptr_t start = 0;
    uintptr_t end = 0;
    bool read = false, write = false, exec = false, shared = false;
    unsigned long long inode = 0;
    char dev[16] = {};
};

bool ParseHex(const char*& p, const char* e, uintptr_t& out) {
    uintptr_t v = 0;
    const char* b = p;
    for (; p < e; ++p) {
        char c = *p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            break;
        v = v * 16 + static_cast<uintptr_t>(d);
    }
    out = v;
    return p != b;
}

void SkipSpaces(const char*& p, const char* e) {
    while (p < e && *p == ' ')
        ++p;
}

const char* SkipField(const char* p, const char* e) {
    while (p < e && *p != ' ')
        ++p;
    return p;
}

// One line of the map: "start-end perms offset dev inode [path]".
bool ParseLine(const char* p, const char* e, MapLine& m) {
    if (!ParseHex(p, e, m.start) || p >= e || *p != '-')
        return false;
    ++p;
    if (!ParseHex(p, e, m.end) || m.end <= m.start)
        return false;
    SkipSpaces(p, e);
    if (e - p < 4)
        return false;
    m.read = p[0] == 'r';
    m.write = p[1] == 'w';
    m.exec = p[2] == 'x';
    m.shared = p[3] == 's';
    p = SkipField(p, e);
    SkipSpaces(p, e);
    p = SkipField(p, e); // offset
    SkipSpaces(p, e);
    const char* d = p;
    p = SkipField(p, e);
    size_t n = static_cast<size_t>(p - d) < sizeof m.dev - 1 ? static_cast<size_t>(p - d)
                                                             : sizeof m.dev - 1;
    std::memcpy(m.dev, d, n);
    m.dev[n] = 0;
    SkipSpaces(p, e);
    m.inode = 0;
    for (; p < e && *p >= '0' && *p <= '9'; ++p)
        m.inode = m.inode * 10 + static_cast<unsigned long long>(*p - '0');
    return true;
}

bool SameObject(const MapLine& a, const MapLine& b) {
    return a.inode != 0 && a.inode == b.inode && std::strcmp(a.dev, b.dev) == 0;
}

// Reads the map line by line, calling fn(line) until it returns false. Returns false when the
// map cannot be read.
template <class Fn> bool ForEachMapLine(Fn&& fn) {
    int fd;
    do
        fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    char buf[8192];
    size_t have = 0;
    bool go = true, ok = true;
    while (go) {
        ssize_t r = read(fd, buf + have, sizeof buf - have);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            ok = false;
            break;
        }
        if (r == 0 && have == 0)
            break;
        have += static_cast<size_t>(r);
        size_t pos = 0;
        while (go) {
            char* nl = static_cast<char*>(std::memchr(buf + pos, '\n', have - pos));
            if (!nl) {
                if (r == 0 || (pos == 0 && have == sizeof buf)) {
                    // Last line without a line end, or a line longer than the buffer (a long
                    // path): its leading fields are all that matter.
                    MapLine m;
                    if (have > pos && ParseLine(buf + pos, buf + have, m))
                        go = fn(m);
                    pos = have;
                    if (r != 0) {
                        // Drop the rest of the over-long line.
                        char c;
                        ssize_t k;
                        while ((k = read(fd, &c, 1)) == 1 && c != '\n') {
                        }
                    }
                }
                break;
            }
            MapLine m;
            if (ParseLine(buf + pos, nl, m))
                go = fn(m);
            pos = static_cast<size_t>(nl - buf) + 1;
        }
        std::memmove(buf, buf + pos, have - pos);
        have -= pos;
        if (r == 0)
            break;
    }
    close(fd);
    return ok;
}

DWORD Protection(const MapLine& m) {
    if (m.exec)
        return m.write ? PAGE_EXECUTE_READWRITE : m.read ? PAGE_EXECUTE_READ : PAGE_EXECUTE;
    if (m.write)
        return PAGE_READWRITE; // writable pages are readable on this processor
    return m.read ? PAGE_READONLY : PAGE_NOACCESS;
}

uintptr_t PageSize() {
    static const uintptr_t size = [] {
        long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<uintptr_t>(s) : uintptr_t{4096};
    }();
    return size;
}

} // namespace

extern "C" {

SIZE_T WINAPI VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer, SIZE_T dwLength) {
    if (!lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (dwLength < sizeof(MEMORY_BASIC_INFORMATION)) {
        SetLastError(ERROR_BAD_LENGTH);
        return 0;
    }
    const uintptr_t addr = reinterpret_cast<uintptr_t>(lpAddress);
    const uintptr_t page = addr & ~(PageSize() - 1);
    if (addr >= kKernelHalf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }

    enum { Searching, InMapping, InGap } where = Searching;
    uintptr_t prevEnd = 0;   // end of the last mapping below the address
    uintptr_t gapEnd = 0;    // start of the first mapping above it
    MapLine hit, groupFirst; // the mapping that holds the address, first line of its object
    bool image = false;      // an executable line belongs to the same file object
    MapLine last;            // previous line, to follow a file object's lines
    bool haveLast = false;

    bool read = ForEachMapLine([&](const MapLine& m) {
        if (m.start >= kKernelHalf)
            return false;
        if (where == Searching) {
            if (!(haveLast && SameObject(last, m)))
                groupFirst = m, image = false;
            image = image || (m.inode != 0 && m.exec);
            if (addr < m.start) {
                where = InGap;
                gapEnd = m.start;
                return false;
            }
            if (addr < m.end) {
                where = InMapping;
                hit = m;
                last = m;
                return hit.inode != 0; // a file object: look at its following lines too
            }
            prevEnd = m.end;
            last = m;
            haveLast = true;
            return true;
        }
        // The lines that follow the hit mapping and belong to the same file object.
        if (!SameObject(last, m))
            return false;
        image = image || m.exec;
        last = m;
        return true;
    });
    if (!read) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }

    MEMORY_BASIC_INFORMATION info{};
    info.BaseAddress = reinterpret_cast<PVOID>(page);
    if (where == InMapping) {
        const DWORD protect = Protection(hit);
        info.AllocationBase =
            reinterpret_cast<PVOID>(SameObject(groupFirst, hit) ? groupFirst.start : hit.start);
        info.RegionSize = hit.end - page;
        if (protect == PAGE_NOACCESS) {
            info.State = MEM_RESERVE;
            info.Protect = 0;
            info.AllocationProtect = PAGE_NOACCESS;
        } else {
            info.State = MEM_COMMIT;
            info.Protect = protect;
            info.AllocationProtect = protect;
        }
        info.Type = hit.inode == 0 ? (hit.shared ? MEM_MAPPED : MEM_PRIVATE)
                    : image        ? MEM_IMAGE
                                   : MEM_MAPPED;
    } else {
        if (where == Searching) {
            // Above every mapping: the gap runs to the top of the user address space.
            gapEnd = prevEnd > kTop47 ? kTop56 : kTop47;
            if (addr >= gapEnd) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
        }
        info.RegionSize = gapEnd - page;
        info.State = MEM_FREE;
        info.Protect = PAGE_NOACCESS;
    }
    *lpBuffer = info;
    SetLastError(ERROR_SUCCESS);
    return sizeof(MEMORY_BASIC_INFORMATION);
}

BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer) {
    if (!lpBuffer || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct sysinfo si {};
    if (sysinfo(&si) != 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    const DWORDLONG unit = si.mem_unit ? si.mem_unit : 1;
    uintptr_t mapped = 0, top = kTop47;
    ForEachMapLine([&](const MapLine& m) {
        if (m.start >= kKernelHalf)
            return false;
        mapped += m.end - m.start;
        if (m.end > kTop47)
            top = kTop56;
        return true;
    });
    MEMORYSTATUSEX st{};
    st.dwLength = sizeof st;
    st.ullTotalPhys = si.totalram * unit;
    st.ullAvailPhys = (si.freeram + si.bufferram) * unit;
    st.ullTotalPageFile = (si.totalram + si.totalswap) * unit;
    st.ullAvailPageFile = (si.freeram + si.bufferram + si.freeswap) * unit;
    st.ullTotalVirtual = top;
    st.ullAvailVirtual = top > mapped ? top - mapped : 0;
    st.ullAvailExtendedVirtual = 0;
    st.dwMemoryLoad =
        st.ullTotalPhys ? static_cast<DWORD>(100 - st.ullAvailPhys * 100 / st.ullTotalPhys) : 0;
    *lpBuffer = st;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
