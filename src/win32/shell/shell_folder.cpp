// The shell's name space over the file system: IShellFolder, IEnumIDList, the task allocator and
// identifier-list helpers.
#include "win32/shellfolder.h"
#include "shell_ids.h"
#include "win32/drives.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/kernel/paths.h"
#include "win32/shell.h"
#include "win32/text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <dirent.h>
#include <malloc.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

using namespace marvane;

extern "C" {
const IID IID_IShellFolder = {0x000214E6, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IEnumIDList = {0x000214F2, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

namespace {

// A bytewise compare is enough because an IID has no padding: 4 + 2 + 2 + 8 bytes make up its 16.
bool SameIid(REFIID a, REFIID b) {
    return std::memcmp(&a, &b, sizeof(IID)) == 0;
}

// Error 0 would convert to S_OK and make a failure look like success, so it becomes
// ERROR_INVALID_PARAMETER. ERROR_FILE_NOT_FOUND (2) gives 0x80070002.
HRESULT FromWin32(DWORD e) {
    return HRESULT_FROM_WIN32(e ? e : ERROR_INVALID_PARAMETER);
}

// Converts in two passes, the first only to measure. The length includes the terminator because
// the input length is -1: for "ab" n is 3, and the final resize leaves 2 characters. A failed
// conversion gives an empty string, which callers treat like an empty name.
std::string Narrow(LPCWSTR w) {
    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w, -1, s.data(), n, nullptr, nullptr);
    s.resize(size_t(n - 1));
    return s;
}

// "/a/b" gives "b", and a name without a slash comes back whole. The root is handled first because
// the text after its only slash would be empty.
std::string LastName(const std::string& path) {
    if (path == "/")
        return path;
    size_t s = path.find_last_of('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

// stat follows links, so a link to a directory counts as a folder and a dangling link does not.
bool IsFolder(const std::string& host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A caller's name (either form) as a host path without a trailing separator.
bool HostPath(const std::string& name, std::string& host, DWORD& error) {
    if (!paths::ToNative(name.c_str(), host, &error))
        return false;
    // The size test keeps the root: "/a//" becomes "/a", but "/" stays "/".
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    return true;
}

// Failure gives 0. Callers AND the result into a requested mask, so an item that cannot be
// examined ends up with none of the requested attributes.
SFGAOF AttributesOf(const std::string& host) {
    SHFILEINFOA sfi{};
    if (!SHGetFileInfoA(host.c_str(), 0, &sfi, sizeof sfi, SHGFI_ATTRIBUTES))
        return 0;
    return sfi.dwAttributes;
}

// Text that fits with its terminator is stored inside the STRRET. Longer text goes into a wide
// string from the task allocator, which then belongs to the receiver; StrRetToStrA frees it while
// converting.
HRESULT GiveText(const std::string& text, STRRET* out) {
    if (text.size() < MAX_PATH) {
        out->uType = STRRET_CSTR;
        std::memcpy(out->cStr, text.c_str(), text.size() + 1);
        return S_OK;
    }
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    auto* w = static_cast<LPWSTR>(CoTaskMemAlloc(size_t(n) * sizeof(WCHAR)));
    if (!w)
        return E_OUTOFMEMORY;
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, w, n);
    out->uType = STRRET_WSTR;
    out->pOleStr = w;
    return S_OK;
}

// The count starts at 1, so whoever calls new already owns a reference and must Release it. The
// destructor is protected, which leaves Release as the way for outside code to end the object.
template <class Base> class RefCounted : public Base {
public:
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override {
        // The new count is kept in a local because m_refs must not be read once the object has
        // deleted itself.
        ULONG r = --m_refs;
        if (r == 0)
            delete this;
        return r;
    }

protected:
    virtual ~RefCounted() = default;
    std::atomic<ULONG> m_refs{1};
};

// Walks a fixed snapshot of names, so later changes on disk do not show up. Id lists are built
// only when Next hands them out, and m_at never passes the end of m_items.
class Enumerator : public RefCounted<IEnumIDList> {
public:
    explicit Enumerator(std::vector<std::string> items, size_t at = 0)
        : m_items(std::move(items)), m_at(at) {}

    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_INVALIDARG;
        if (SameIid(riid, IID_IUnknown) || SameIid(riid, IID_IEnumIDList)) {
            *ppv = static_cast<IEnumIDList*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD(Next)(ULONG celt, PITEMID_CHILD* rgelt, ULONG* pceltFetched) override {
        // Without pceltFetched the caller could not tell how many entries were filled, so it may
        // be null only when at most one item is requested.
        if (!rgelt || (celt > 1 && !pceltFetched))
            return E_INVALIDARG;
        ULONG got = 0;
        while (got < celt && m_at < m_items.size()) {
            // A failed allocation ends the loop before m_at moves, so the same item is offered
            // again by the next call.
            PITEMID_CHILD item = shell::MakeIdList({m_items[m_at]});
            if (!item)
                break;
            rgelt[got++] = item;
            ++m_at;
        }
        if (pceltFetched)
            *pceltFetched = got;
        // Asking for 5 with 3 left fills 3 entries and returns S_FALSE. Asking for 0 returns S_OK.
        return got == celt ? S_OK : S_FALSE;
    }
    STDMETHOD(Skip)(ULONG celt) override {
        // The subtraction cannot wrap because m_at stays within the list. With 3 items left,
        // Skip(3) reaches the end with S_OK, while Skip(5) stops at the same place with S_FALSE.
        size_t left = m_items.size() - m_at;
        m_at += std::min<size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    STDMETHOD(Reset)() override {
        m_at = 0;
        return S_OK;
    }
    // The copy gets its own list and starts at the current position, after which the two advance
    // independently.
    STDMETHOD(Clone)(IEnumIDList** ppenum) override {
        if (!ppenum)
            return E_INVALIDARG;
        *ppenum = new Enumerator(m_items, m_at);
        return S_OK;
    }

private:
    std::vector<std::string> m_items;
    size_t m_at;
};

// A folder of the name space: the desktop (empty path) or a file-system folder (host path).
class Folder : public RefCounted<IShellFolder> {
public:
    explicit Folder(std::string path) : m_path(std::move(path)) {}

    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_INVALIDARG;
        if (SameIid(riid, IID_IUnknown) || SameIid(riid, IID_IShellFolder)) {
            *ppv = static_cast<IShellFolder*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    // Turns a name into an id list after checking that the item exists. An absolute path becomes
    // one id holding the full host path; a relative name becomes one id for each of its parts. The
    // caller's list pointer is cleared first, so it stays null on every later failure.
    STDMETHOD(ParseDisplayName)
    (HWND, IBindCtx*, LPWSTR pszDisplayName, ULONG* pchEaten, PIDLIST_RELATIVE* ppidl,
     ULONG* pdwAttributes) override {
        if (!ppidl)
            return E_INVALIDARG;
        *ppidl = nullptr;
        if (!pszDisplayName)
            return E_INVALIDARG;
        std::string name = Narrow(pszDisplayName);
        // A leading slash or backslash, or a colon in second place as in C:\x, marks a full path.
        // An empty name counts as relative and is refused below because it yields no parts.
        bool absolute = !name.empty() &&
                        (name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'));
        std::vector<std::string> texts;
        std::string full;
        if (absolute) {
            if (!m_path.empty())
                return E_INVALIDARG; // a full path is parsed by the desktop
            DWORD e = 0;
            if (!HostPath(name, full, e))
                return FromWin32(e);
            texts.push_back(full);
        } else {
            size_t i = 0;
            // Both separators split the name and empty parts are dropped, so a\b//c gives a, b and
            // c. After the last part j is the length, which puts i past the end and stops the
            // loop.
            while (i < name.size()) {
                size_t j = name.find_first_of("\\/", i);
                if (j == std::string::npos)
                    j = name.size();
                std::string part = name.substr(i, j - i);
                // Dot parts are refused rather than resolved, since an id is meant to name an
                // entry of its folder.
                if (part == "." || part == "..")
                    return E_INVALIDARG;
                if (!part.empty())
                    texts.push_back(part);
                i = j + 1;
            }
            if (texts.empty())
                return E_INVALIDARG;
            full = shell::PathOfIds(m_path, texts);
        }
        struct stat st;
        // lstat looks at the link itself, so a dangling link can still be parsed.
        if (::lstat(full.c_str(), &st) != 0)
            return FromWin32(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
        *ppidl = shell::MakeIdList(texts);
        if (!*ppidl)
            return E_OUTOFMEMORY;
        // The count is in wide characters of the caller's string, not bytes of the narrowed copy,
        // and covers the whole name because partial parsing does not succeed.
        if (pchEaten)
            *pchEaten = ULONG(std::wcslen(pszDisplayName));
        // On entry the mask holds the attributes asked for. The AND can only clear bits, so the
        // caller gets back those that were asked for and are present.
        if (pdwAttributes)
            *pdwAttributes &= AttributesOf(full);
        return S_OK;
    }

    // Collects the names first and hands them to an Enumerator. The desktop lists drives as full
    // host paths, any other folder lists bare entry names, matching the id texts ParseDisplayName
    // makes in each place.
    STDMETHOD(EnumObjects)(HWND, SHCONTF grfFlags, IEnumIDList** ppenumIDList) override {
        if (!ppenumIDList)
            return E_INVALIDARG;
        *ppenumIDList = nullptr;
        std::vector<std::string> items;
        if (m_path.empty()) {
            char drives[27 * 4 + 1];
            DWORD n = GetLogicalDriveStringsA(sizeof drives, drives);
            if (grfFlags & SHCONTF_FOLDERS)
                for (const char* d = drives; n && d < drives + n && *d; d += std::strlen(d) + 1) {
                    std::string host;
                    DWORD e = 0;
                    // A drive that has no host path is left out without failing the listing.
                    if (HostPath(d, host, e))
                        items.push_back(host);
                }
        } else {
            DIR* dir = ::opendir(m_path.c_str());
            if (!dir)
                return FromWin32(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
            while (const dirent* de = ::readdir(dir)) {
                std::string n = de->d_name;
                if (n == "." || n == "..")
                    continue;
                // A leading dot is what marks an entry as hidden here.
                if (n[0] == '.' && !(grfFlags & SHCONTF_INCLUDEHIDDEN))
                    continue;
                // Links are judged by their target, so a link to a directory is listed under
                // SHCONTF_FOLDERS and a dangling one under SHCONTF_NONFOLDERS.
                bool folder = IsFolder(m_path + "/" + n);
                if ((folder && (grfFlags & SHCONTF_FOLDERS)) ||
                    (!folder && (grfFlags & SHCONTF_NONFOLDERS)))
                    items.push_back(n);
            }
            ::closedir(dir);
            std::sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
                // Names equal apart from case fall back to a byte compare, so "A" comes before "a"
                // and the order does not depend on what readdir returned first.
                int c = strcasecmp(a.c_str(), b.c_str());
                return c != 0 ? c < 0 : a < b;
            });
        }
        *ppenumIDList = new Enumerator(std::move(items));
        return S_OK;
    }

    // The id list may reach several levels down, but it must name at least one item and end at a
    // directory.
    STDMETHOD(BindToObject)(PCUIDLIST_RELATIVE pidl, IBindCtx*, REFIID riid, void** ppv) override {
        if (!ppv)
            return E_INVALIDARG;
        *ppv = nullptr;
        std::vector<std::string> texts;
        if (!pidl || !shell::IdTexts(pidl, texts) || texts.empty())
            return E_INVALIDARG;
        std::string path = shell::PathOfIds(m_path, texts);
        if (!IsFolder(path))
            return FromWin32(ERROR_DIRECTORY);
        // The new folder starts with one reference and a successful QueryInterface adds the
        // caller's. Release then drops the first one, which leaves the caller as sole owner or, if
        // the interface was refused, deletes the folder.
        Folder* f = new Folder(path);
        HRESULT hr = f->QueryInterface(riid, ppv);
        f->Release();
        return hr;
    }

    STDMETHOD(BindToStorage)(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void** ppv) override {
        // The output is cleared even though the call fails, so the caller is not left with a stale
        // pointer.
        if (ppv)
            *ppv = nullptr;
        return E_NOTIMPL;
    }

    // Walks both lists level by level and decides at the first level where the paths differ:
    // folders come before files, then names are compared without regard to case.
    STDMETHOD(CompareIDs)(LPARAM, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2) override {
        std::vector<std::string> a, b;
        if (!shell::IdTexts(pidl1, a) || !shell::IdTexts(pidl2, b))
            return E_INVALIDARG;
        std::string pa = m_path, pb = m_path;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            pa = shell::PathOfIds(pa, {a[i]});
            pb = shell::PathOfIds(pb, {b[i]});
            if (pa == pb)
                continue;
            bool fa = IsFolder(pa), fb = IsFolder(pb);
            int c =
                fa != fb ? (fa ? -1 : 1) : strcasecmp(LastName(pa).c_str(), LastName(pb).c_str());
            // The paths already differ here, so a tie such as "A" against "a" is broken by bytes.
            // Zero is kept for lists that name the same path.
            if (c == 0)
                c = pa < pb ? -1 : 1;
            return Result(c);
        }
        // One list is the start of the other or they match throughout. The shorter one, being the
        // ancestor, comes first.
        return Result(a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1);
    }

    STDMETHOD(CreateViewObject)(HWND, REFIID, void** ppv) override {
        if (ppv)
            *ppv = nullptr;
        return E_NOTIMPL;
    }

    STDMETHOD(GetAttributesOf)(UINT cidl, PCUITEMID_CHILD_ARRAY apidl, SFGAOF* rgfInOut) override {
        if (!rgfInOut || (cidl && !apidl))
            return E_INVALIDARG;
        // The mask is narrowed in a local and stored only at the end, so a bad id leaves the
        // caller's value as it was. What remains are the attributes shared by all items; with no
        // items the mask is unchanged.
        SFGAOF keep = *rgfInOut;
        for (UINT i = 0; i < cidl; ++i) {
            std::vector<std::string> texts;
            if (!shell::IdTexts(apidl[i], texts) || texts.empty())
                return E_INVALIDARG;
            keep &= AttributesOf(shell::PathOfIds(m_path, texts));
        }
        *rgfInOut = keep;
        return S_OK;
    }

    STDMETHOD(GetUIObjectOf)
    (HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID, UINT*, void** ppv) override {
        if (ppv)
            *ppv = nullptr;
        return E_NOTIMPL;
    }

    // A name for parsing is the full path, or just the last id's text when SHGDN_INFOLDER is also
    // set. Other requests get the display name, with the last path component as fallback.
    STDMETHOD(GetDisplayNameOf)(PCUITEMID_CHILD pidl, SHGDNF uFlags, STRRET* pName) override {
        if (!pName)
            return E_INVALIDARG;
        std::vector<std::string> texts;
        if (!pidl || !shell::IdTexts(pidl, texts))
            return E_INVALIDARG;
        // An empty list on the desktop means the desktop itself, which has no path in m_path and
        // so needs DesktopPath.
        std::string path = texts.empty() && m_path.empty() ? shell::DesktopPath()
                                                           : shell::PathOfIds(m_path, texts);
        if (uFlags & SHGDN_FORPARSING)
            return GiveText((uFlags & SHGDN_INFOLDER) && !texts.empty() ? texts.back() : path,
                            pName);
        SHFILEINFOA sfi{};
        if (!SHGetFileInfoA(path.c_str(), 0, &sfi, sizeof sfi, SHGFI_DISPLAYNAME))
            return GiveText(LastName(path), pName);
        return GiveText(sfi.szDisplayName, pName);
    }

    STDMETHOD(SetNameOf)
    (HWND, PCUITEMID_CHILD pidl, LPCWSTR pszName, SHGDNF, PITEMID_CHILD* ppidlOut) override {
        if (ppidlOut)
            *ppidlOut = nullptr;
        std::vector<std::string> texts;
        if (!pidl || !pszName || !shell::IdTexts(pidl, texts) || texts.empty())
            return E_INVALIDARG;
        std::string name = Narrow(pszName);
        // The new name must be a single component, so a rename stays within the item's present
        // folder.
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of("\\/") != std::string::npos)
            return E_INVALIDARG;
        std::string from = shell::PathOfIds(m_path, texts);
        size_t slash = from.find_last_of('/');
        if (slash == std::string::npos || from == "/")
            return E_INVALIDARG;
        // The slash is kept with the parent part: from "/a/b" the cut leaves "/a/", and the new
        // name "c" gives "/a/c".
        std::string to = from.substr(0, slash + 1) + name;
        if (!MoveFileA(from.c_str(), to.c_str()))
            return FromWin32(GetLastError());
        // An item directly on the desktop carries its full path as its id text, so its new id
        // needs the full path too. Elsewhere the bare name is enough.
        texts.back() = texts.size() == 1 && m_path.empty() ? to : name;
        if (ppidlOut) {
            *ppidlOut = shell::MakeIdList({texts.back()});
            if (!*ppidlOut)
                return E_OUTOFMEMORY;
        }
        return S_OK;
    }

private:
    // The sign travels in the low word: -1 becomes 0x0000FFFF, which is still a success code.
    // Callers read it back as a signed short.
    static HRESULT Result(int c) { return HRESULT(WORD(short(c < 0 ? -1 : c > 0 ? 1 : 0))); }

    std::string m_path;
};

// The process's task allocator: the same memory as CoTaskMemAlloc.
class TaskAllocator : public IMalloc {
public:
    // Hands out the pointer without AddRef because the reference counts of this object are fixed.
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_INVALIDARG;
        if (SameIid(riid, IID_IUnknown) || SameIid(riid, IID_IMalloc)) {
            *ppv = static_cast<IMalloc*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 1; } // lives as long as the process
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD_(void*, Alloc)(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
    STDMETHOD_(void*, Realloc)(void* pv, SIZE_T cb) override { return CoTaskMemRealloc(pv, cb); }
    STDMETHOD_(void, Free)(void* pv) override { CoTaskMemFree(pv); }
    STDMETHOD_(SIZE_T, GetSize)(void* pv) override {
        // This needs pointers that come from the C heap, so it depends on CoTaskMemAlloc using
        // that heap. The size may be larger than what was asked for.
        return pv ? malloc_usable_size(pv) : SIZE_T(-1);
    }
    // -1 means that the allocator cannot tell whether the block is its own.
    STDMETHOD_(int, DidAlloc)(void* pv) override { return pv ? -1 : 0; }
    STDMETHOD_(void, HeapMinimize)() override {}
};

// Drops const so that readers and ILRemoveLastID, which writes, can share one helper.
BYTE* Bytes(PCUIDLIST_RELATIVE p) {
    return reinterpret_cast<BYTE*>(const_cast<ITEMIDLIST*>(p));
}

// Copies the size out because an id of odd length leaves the next one at an odd address, where a
// direct WORD read would be misaligned.
WORD SizeAt(const BYTE* p) {
    WORD cb;
    std::memcpy(&cb, p, sizeof cb);
    return cb;
}

} // namespace

extern "C" {

// Each call creates a new desktop folder, and the caller owns its single reference.
HRESULT WINAPI SHGetDesktopFolder(IShellFolder** ppshf) {
    if (!ppshf)
        return E_INVALIDARG;
    *ppshf = new Folder("");
    return S_OK;
}

HRESULT WINAPI SHGetMalloc(IMalloc** ppMalloc) {
    static TaskAllocator allocator;
    if (!ppMalloc)
        return E_INVALIDARG;
    *ppMalloc = &allocator;
    return S_OK;
}

HRESULT WINAPI SHParseDisplayName(PCWSTR pszName, IBindCtx* pbc, PIDLIST_ABSOLUTE* ppidl,
                                  SFGAOF sfgaoIn, SFGAOF* psfgaoOut) {
    if (!ppidl)
        return E_INVALIDARG;
    *ppidl = nullptr;
    if (!pszName)
        return E_INVALIDARG;
    // ParseDisplayName takes a writable string, so it is given a copy instead of the caller's
    // constant one.
    std::wstring name = pszName;
    IShellFolder* desktop = nullptr;
    SHGetDesktopFolder(&desktop);
    ULONG attributes = sfgaoIn;
    HRESULT hr = desktop->ParseDisplayName(nullptr, pbc, name.data(), nullptr, ppidl, &attributes);
    desktop->Release();
    // After a failure attributes may still hold the requested mask, so 0 is reported instead.
    if (psfgaoOut)
        *psfgaoOut = SUCCEEDED(hr) ? attributes : 0;
    return hr;
}

HRESULT WINAPI SHGetSpecialFolderLocation(HWND hwnd, int csidl, PIDLIST_ABSOLUTE* ppidl) {
    if (!ppidl)
        return E_INVALIDARG;
    *ppidl = nullptr;
    // Flag bits are removed before the compare. The desktop is the root of the name space and gets
    // an empty list; other folders get one id with their full path.
    if ((csidl & ~CSIDL_FLAG_MASK) == CSIDL_DESKTOP) {
        *ppidl = shell::MakeIdList({});
        return *ppidl ? S_OK : E_OUTOFMEMORY;
    }
    char path[MAX_PATH];
    HRESULT hr = SHGetFolderPathA(hwnd, csidl, nullptr, 0, path);
    if (FAILED(hr))
        return hr;
    *ppidl = shell::MakeIdList({path});
    return *ppidl ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI SHBindToParent(PCIDLIST_ABSOLUTE pidl, REFIID riid, void** ppv,
                              PCUITEMID_CHILD* ppidlLast) {
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    std::vector<std::string> texts;
    if (!pidl || !shell::IdTexts(pidl, texts))
        return E_INVALIDARG;
    // Everything but the last id names the parent. A list with one id or none therefore binds to
    // the desktop.
    std::vector<std::string> parent = texts;
    if (!parent.empty())
        parent.pop_back();
    Folder* f = new Folder(parent.empty() ? std::string() : shell::PathOfIds("", parent));
    HRESULT hr = f->QueryInterface(riid, ppv);
    f->Release();
    // The returned id points into the caller's list and is not a copy: it is valid only as long as
    // that list and must not be freed separately.
    if (SUCCEEDED(hr) && ppidlLast)
        *ppidlLast = ILFindLastID(pidl);
    return hr;
}

// Each id starts with a WORD giving its size, itself included, and a zero WORD ends the list. Ids
// of 10 and 6 bytes give 16 + 2 = 18; an empty list gives 2 and null gives 0.
UINT WINAPI ILGetSize(PCUIDLIST_RELATIVE pidl) {
    if (!pidl)
        return 0;
    const BYTE* p = Bytes(pidl);
    UINT total = 0;
    for (WORD cb; (cb = SizeAt(p + total)) != 0;)
        total += cb;
    return total + sizeof(WORD);
}

// After the last id this returns a pointer to the terminator; only a further call returns null.
PIDLIST_RELATIVE WINAPI ILGetNext(PCUIDLIST_RELATIVE pidl) {
    if (!pidl)
        return nullptr;
    WORD cb = SizeAt(Bytes(pidl));
    return cb ? reinterpret_cast<PIDLIST_RELATIVE>(Bytes(pidl) + cb) : nullptr;
}

// Remembers the start of the previous id until the terminator is reached: with ids of 10 and 6
// bytes the result is at offset 10. An empty list returns its own terminator.
PIDLIST_RELATIVE WINAPI ILFindLastID(PCUIDLIST_RELATIVE pidl) {
    if (!pidl)
        return nullptr;
    BYTE* last = Bytes(pidl);
    for (BYTE* p = last; SizeAt(p) != 0; p += SizeAt(p))
        last = p;
    return reinterpret_cast<PIDLIST_RELATIVE>(last);
}

PIDLIST_RELATIVE WINAPI ILClone(PCUIDLIST_RELATIVE pidl) {
    if (!pidl)
        return nullptr;
    UINT n = ILGetSize(pidl);
    void* copy = CoTaskMemAlloc(n);
    if (copy)
        std::memcpy(copy, pidl, n);
    return static_cast<PIDLIST_RELATIVE>(copy);
}

PIDLIST_ABSOLUTE WINAPI ILCombine(PCIDLIST_ABSOLUTE pidl1, PCUIDLIST_RELATIVE pidl2) {
    if (!pidl1 && !pidl2)
        return nullptr;
    if (!pidl1)
        return ILClone(pidl2);
    if (!pidl2)
        return ILClone(pidl1);
    // Only the second list keeps its terminator, which then ends the joined list. Sizes 18 and 8
    // give 16 + 8 = 24 bytes.
    UINT a = ILGetSize(pidl1) - sizeof(WORD), b = ILGetSize(pidl2);
    auto* mem = static_cast<BYTE*>(CoTaskMemAlloc(a + b));
    if (!mem)
        return nullptr;
    std::memcpy(mem, pidl1, a);
    std::memcpy(mem + a, pidl2, b);
    return reinterpret_cast<PIDLIST_ABSOLUTE>(mem);
}

BOOL WINAPI ILRemoveLastID(PIDLIST_RELATIVE pidl) {
    if (!pidl || SizeAt(Bytes(pidl)) == 0)
        return FALSE;
    // A zero size turns the last id into the terminator in place; the block keeps its allocation.
    // With ids of 10 and 6 bytes, the list size falls from 18 to 12.
    std::memset(ILFindLastID(pidl), 0, sizeof(WORD));
    return TRUE;
}

BOOL WINAPI ILIsEqual(PCIDLIST_ABSOLUTE pidl1, PCIDLIST_ABSOLUTE pidl2) {
    std::vector<std::string> a, b;
    if (!shell::IdTexts(pidl1, a) || !shell::IdTexts(pidl2, b))
        return FALSE;
    // Lists are equal when they spell the same path, however it is divided into ids.
    return shell::PathOfIds("", a) == shell::PathOfIds("", b);
}

// Brings the three forms of STRRET to one narrow string from the task allocator, which the caller
// frees with CoTaskMemFree.
HRESULT WINAPI StrRetToStrA(STRRET* pstr, PCUITEMID_CHILD pidl, LPSTR* ppsz) {
    if (!pstr || !ppsz)
        return E_INVALIDARG;
    *ppsz = nullptr;
    std::string text;
    switch (pstr->uType) {
    case STRRET_WSTR:
        if (!pstr->pOleStr)
            return E_INVALIDARG;
        text = Narrow(pstr->pOleStr);
        CoTaskMemFree(pstr->pOleStr);
        // The wide string has been freed, so the pointer is cleared; a second call then gets
        // E_INVALIDARG instead of freeing it twice.
        pstr->pOleStr = nullptr;
        break;
    case STRRET_CSTR:
        // The read is bounded by the array because the text might fill it without a terminator.
        text.assign(pstr->cStr, strnlen(pstr->cStr, sizeof pstr->cStr));
        break;
    case STRRET_OFFSET:
        if (!pidl)
            return E_INVALIDARG;
        // The offset counts bytes from the start of the id list, which is why this form needs
        // pidl.
        text = reinterpret_cast<const char*>(pidl) + pstr->uOffset;
        break;
    default:
        return E_INVALIDARG;
    }
    *ppsz = static_cast<LPSTR>(CoTaskMemAlloc(text.size() + 1));
    if (!*ppsz)
        return E_OUTOFMEMORY;
    std::memcpy(*ppsz, text.c_str(), text.size() + 1);
    return S_OK;
}

HRESULT WINAPI StrRetToBufA(STRRET* pstr, PCUITEMID_CHILD pidl, LPSTR pszBuf, UINT cchBuf) {
    if (!pszBuf || cchBuf == 0)
        return E_INVALIDARG;
    // Emptied first, so the buffer holds a valid string even when the conversion fails.
    pszBuf[0] = 0;
    LPSTR text = nullptr;
    HRESULT hr = StrRetToStrA(pstr, pidl, &text);
    if (FAILED(hr))
        return hr;
    size_t n = std::min<size_t>(std::strlen(text), cchBuf - 1);
    // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back while the
    // first dropped byte is one. For 61 C3 A9 and a buffer of 3, n goes from 2 to 1 and only 61 is
    // kept. A shortened text still returns S_OK.
    while (n > 0 && n < std::strlen(text) && (text[n] & 0xC0) == 0x80)
        --n; // a cut keeps whole characters
    std::memcpy(pszBuf, text, n);
    pszBuf[n] = 0;
    CoTaskMemFree(text);
    return S_OK;
}

} // extern "C"
