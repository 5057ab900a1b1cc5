#pragma once
// Shared helpers of the file functions: path translation, errno mapping, times and attributes.
#include "win32/files.h"

#include <string>
#include <vector>
#include <sys/stat.h>

namespace marvane::files {

// Translates a caller's path; on failure sets the last error and returns false.
bool Native(const char* path, std::string& native);

// The Win32 code for errno after an operation on native (2 or 3 for a missing entry).
DWORD ErrnoToWin32(int err, const std::string& native);

// Sets the last error from errno and returns FALSE.
BOOL FailErrno(const std::string& native);

FILETIME ToFileTime(const struct timespec& ts);
bool FromFileTime(const FILETIME& ft, struct timespec& ts);

// Attribute bits of an entry named name (its last component) with status st.
DWORD AttributesOf(const struct stat& st, const std::string& name);

// Creation time: the birth time when the file system keeps one, else the status-change time.
struct timespec CreationTime(const char* native, int fd, const struct stat& st);

// Copies text into a caller's buffer of size bytes. Returns the length without the zero when it
// fits, else the size needed with the zero (buffer untouched).
DWORD CopyOut(const std::string& text, char* buffer, DWORD size);

std::string LastComponent(const std::string& native);

// The descriptor behind a file handle of CreateFileA, or -1.
int DescriptorOf(HANDLE h);
// The access (GENERIC_READ, GENERIC_WRITE) a file handle was opened with, or 0.
DWORD AccessOf(HANDLE h);
// A file handle over a descriptor it then owns (closed with the last handle).
HANDLE HandleForDescriptor(int fd, DWORD access);

// A file-name pattern with the wildcard rules of FindFirstFileA ('*' and '?' with their DOS
// readings next to dots, "*.*" every name, a trailing '.' after a wildcard names without an
// extension), without regard to case. The one matcher of the system interface: FindFirstFileA and
// the shell's PathMatchSpecA both use it.
class NamePattern {
public:
    explicit NamePattern(std::string pattern);
    bool Matches(const char* name, size_t length) const;
    bool Matches(const std::string& name) const { return Matches(name.data(), name.size()); }

private:
    std::u32string m_folded;
    bool m_all = false;
    bool m_noExtension = false;
    // Reused between names.
    mutable std::u32string m_scratch;
    mutable std::vector<char> m_at, m_next;
};

} // namespace marvane::files
