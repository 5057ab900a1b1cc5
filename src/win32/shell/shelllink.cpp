// The shell-link COM object (IShellLinkA and IPersistFile of CLSID_ShellLink).
#include "win32/errors.h"
#include "win32/kernel/paths.h"
#include "win32/kernel/utf8.h"
#include "win32/shell/shelllink_object.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace marvane::shell {
namespace {

constexpr size_t kMaxFileSize = 4u << 20; // no shortcut comes near this
constexpr size_t kMaxText = 0xFFFF;       // counted strings hold at most this many units

constexpr DWORD kAttrDirectory = 0x10, kAttrArchive = 0x20, kAttrReadOnly = 0x01,
                kAttrHidden = 0x02;
constexpr DWORD kDriveFixed = 3;

uint64_t ToFileTime(const struct timespec& ts) {
    // 100-ns intervals since 1601-01-01.
    return (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull +
           static_cast<uint64_t>(ts.tv_nsec) / 100;
}

FILETIME SplitTime(uint64_t t) {
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

HRESULT FromErrno(int e) {
    switch (e) {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return STG_E_ACCESSDENIED;
    default:
        return E_FAIL;
    }
}

bool WideToNative(LPCOLESTR name, std::string* native, HRESULT* hr) {
    std::string utf8;
    for (const OLECHAR* p = name; *p; ++p)
        marvane::utf8::Encode(static_cast<char32_t>(*p), utf8);
    DWORD error = 0;
    if (!marvane::paths::ToNative(utf8.c_str(), *native, &error)) {
        *hr = HRESULT_FROM_WIN32(error);
        return false;
    }
    return true;
}

bool EndsWithDesktop(const std::string& path) {
    static const char kExt[] = ".desktop";
    size_t n = sizeof kExt - 1;
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, kExt) == 0;
}

bool TooLong(const char* s) {
    return std::strlen(s) > kMaxText;
}

void CopyOut(const std::string& s, LPSTR buf, int cch) {
    size_t n = s.size() < static_cast<size_t>(cch - 1) ? s.size() : static_cast<size_t>(cch - 1);
    // Cut at a character boundary so that no broken sequence ends the text.
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
}

class ShellLink final : public IShellLinkA, public IPersistFile {
public:
    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellLinkA)) {
            *ppv = static_cast<IShellLinkA*>(this);
        } else if (IsEqualIID(riid, IID_IPersistFile) || IsEqualIID(riid, IID_IPersist)) {
            *ppv = static_cast<IPersistFile*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

    // IShellLinkA
    HRESULT GetPath(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd, DWORD fFlags) override {
        if (!pszFile || cch <= 0)
            return E_INVALIDARG;
        // A file that names the target both locally and on its share gives the share's form
        // when asked to prefer it.
        bool unc = (fFlags & SLGP_UNCPRIORITY) && !m_link.networkPath.empty();
        CopyOut(unc ? m_link.networkPath : m_link.path, pszFile, cch);
        if (pfd) {
            std::memset(pfd, 0, sizeof *pfd);
            if (!m_link.path.empty()) {
                pfd->dwFileAttributes = m_link.attributes;
                pfd->ftCreationTime = SplitTime(m_link.creationTime);
                pfd->ftLastAccessTime = SplitTime(m_link.accessTime);
                pfd->ftLastWriteTime = SplitTime(m_link.writeTime);
                pfd->nFileSizeLow = m_link.fileSize;
                size_t slash = m_link.path.find_last_of("\\/");
                CopyOut(slash == std::string::npos ? m_link.path : m_link.path.substr(slash + 1),
                        pfd->cFileName, MAX_PATH);
            }
        }
        return m_link.path.empty() ? S_FALSE : S_OK;
    }
    HRESULT GetIDList(PIDLIST_ABSOLUTE* ppidl) override {
        if (ppidl)
            *ppidl = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
    HRESULT GetDescription(LPSTR buf, int cch) override {
        return Get(m_link.description, buf, cch);
    }
    HRESULT SetDescription(LPCSTR s) override { return Set(m_link.description, s); }
    HRESULT GetWorkingDirectory(LPSTR buf, int cch) override {
        return Get(m_link.workingDirectory, buf, cch);
    }
    HRESULT SetWorkingDirectory(LPCSTR s) override { return Set(m_link.workingDirectory, s); }
    HRESULT GetArguments(LPSTR buf, int cch) override { return Get(m_link.arguments, buf, cch); }
    HRESULT SetArguments(LPCSTR s) override { return Set(m_link.arguments, s); }
    HRESULT GetHotkey(WORD* p) override {
        if (!p)
            return E_POINTER;
        *p = m_link.hotkey;
        return S_OK;
    }
    HRESULT SetHotkey(WORD w) override {
        m_link.hotkey = w;
        m_dirty = true;
        return S_OK;
    }
    HRESULT GetShowCmd(int* p) override {
        if (!p)
            return E_POINTER;
        *p = m_link.showCommand;
        return S_OK;
    }
    HRESULT SetShowCmd(int cmd) override {
        m_link.showCommand = cmd;
        m_dirty = true;
        return S_OK;
    }
    HRESULT GetIconLocation(LPSTR buf, int cch, int* piIcon) override {
        if (!piIcon)
            return E_POINTER;
        *piIcon = m_link.iconIndex;
        return Get(m_link.iconLocation, buf, cch);
    }
    HRESULT SetIconLocation(LPCSTR s, int index) override {
        HRESULT hr = Set(m_link.iconLocation, s);
        if (SUCCEEDED(hr))
            m_link.iconIndex = index;
        return hr;
    }
    HRESULT SetRelativePath(LPCSTR s, DWORD) override { return Set(m_link.relativePath, s); }
    HRESULT Resolve(HWND, DWORD) override {
        if (m_link.path.empty())
            return E_FAIL;
        std::string native;
        DWORD error = 0;
        if (!marvane::paths::ToNative(m_link.path.c_str(), native, &error))
            return HRESULT_FROM_WIN32(error);
        struct stat st;
        if (stat(native.c_str(), &st) != 0)
            return HRESULT_FROM_WIN32(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                       : ERROR_FILE_NOT_FOUND);
        return S_OK;
    }
    HRESULT SetPath(LPCSTR s) override {
        HRESULT hr = Set(m_link.path, s);
        if (SUCCEEDED(hr))
            m_link.networkPath.clear();
        return hr;
    }

    // IPersist / IPersistFile
    HRESULT GetClassID(CLSID* p) override {
        if (!p)
            return E_POINTER;
        *p = CLSID_ShellLink;
        return S_OK;
    }
    HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT Load(LPCOLESTR name, DWORD) override {
        if (!name)
            return E_INVALIDARG;
        std::string native;
        HRESULT hr = S_OK;
        if (!WideToNative(name, &native, &hr))
            return hr;
        std::string bytes;
        hr = ReadAll(native, &bytes);
        if (FAILED(hr))
            return hr;
        LinkData loaded;
        bool ok = EndsWithDesktop(native)
                      ? DecodeDesktopEntry(bytes, &loaded)
                      : DecodeShortcut(reinterpret_cast<const unsigned char*>(bytes.data()),
                                       bytes.size(), &loaded);
        if (!ok)
            return STG_E_INVALIDHEADER; // the previous settings stay
        m_link = std::move(loaded);
        m_current = name;
        m_dirty = false;
        return S_OK;
    }
    HRESULT Save(LPCOLESTR name, BOOL fRemember) override {
        std::wstring target = name ? std::wstring(name) : m_current;
        if (target.empty())
            return E_INVALIDARG;
        std::string native;
        HRESULT hr = S_OK;
        if (!WideToNative(target.c_str(), &native, &hr))
            return hr;
        DescribeTarget();
        std::string bytes =
            EndsWithDesktop(native) ? EncodeDesktopEntry(m_link) : EncodeShortcut(m_link);
        hr = WriteAll(native, bytes);
        if (FAILED(hr))
            return hr;
        if (fRemember || !name) {
            m_current = target;
            m_dirty = false;
        }
        return S_OK;
    }
    HRESULT SaveCompleted(LPCOLESTR) override { return S_OK; }
    HRESULT GetCurFile(LPOLESTR* pp) override {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        if (m_current.empty())
            return S_FALSE;
        size_t bytes = (m_current.size() + 1) * sizeof(OLECHAR);
        *pp = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*pp)
            return E_OUTOFMEMORY;
        std::memcpy(*pp, m_current.c_str(), bytes);
        return S_OK;
    }

private:
    HRESULT Get(const std::string& s, LPSTR buf, int cch) {
        if (!buf || cch <= 0)
            return E_INVALIDARG;
        CopyOut(s, buf, cch);
        return S_OK;
    }
    HRESULT Set(std::string& field, LPCSTR s) {
        if (!s)
            return E_INVALIDARG;
        if (TooLong(s))
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        field = s;
        m_dirty = true;
        return S_OK;
    }

    // Fills the header's description of the target from the file system, when it exists.
    void DescribeTarget() {
        std::string native;
        DWORD error = 0;
        struct stat st;
        if (m_link.path.empty() || !marvane::paths::ToNative(m_link.path.c_str(), native, &error) ||
            stat(native.c_str(), &st) != 0)
            return;
        DWORD attrs = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
        if (!(st.st_mode & S_IWUSR))
            attrs |= kAttrReadOnly;
        size_t slash = native.find_last_of('/');
        if (slash != std::string::npos && slash + 1 < native.size() && native[slash + 1] == '.')
            attrs |= kAttrHidden;
        m_link.attributes = attrs;
        m_link.creationTime = ToFileTime(st.st_ctim);
        m_link.accessTime = ToFileTime(st.st_atim);
        m_link.writeTime = ToFileTime(st.st_mtim);
        m_link.fileSize = S_ISDIR(st.st_mode) ? 0 : static_cast<DWORD>(st.st_size);
        m_link.driveType = kDriveFixed;
        struct statvfs vfs;
        if (statvfs(native.c_str(), &vfs) == 0)
            m_link.driveSerial = static_cast<DWORD>(vfs.f_fsid);
    }

    static HRESULT ReadAll(const std::string& path, std::string* out) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return FromErrno(errno);
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<size_t>(st.st_size) > kMaxFileSize) {
            close(fd);
            return STG_E_INVALIDHEADER;
        }
        std::string data;
        char buf[65536];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                close(fd);
                return STG_E_READFAULT;
            }
            if (n == 0)
                break;
            data.append(buf, static_cast<size_t>(n));
            if (data.size() > kMaxFileSize) { // grew while being read
                close(fd);
                return STG_E_INVALIDHEADER;
            }
        }
        close(fd);
        *out = std::move(data);
        return S_OK;
    }

    // Writes through a temporary file and a rename, so that a failed save leaves the old file.
    static HRESULT WriteAll(const std::string& path, const std::string& bytes) {
        static std::atomic<unsigned> serial{0};
        std::string temp =
            path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return FromErrno(errno);
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                close(fd);
                unlink(temp.c_str());
                return STG_E_WRITEFAULT;
            }
            done += static_cast<size_t>(n);
        }
        if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
            int e = errno;
            unlink(temp.c_str());
            return FromErrno(e);
        }
        return S_OK;
    }

    std::atomic<ULONG> m_refs{1};
    LinkData m_link;
    std::wstring m_current;
    bool m_dirty = false;
};

} // namespace

IUnknown* NewShellLink() {
    return static_cast<IShellLinkA*>(new (std::nothrow) ShellLink);
}

} // namespace marvane::shell
