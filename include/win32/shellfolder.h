#pragma once
// The shell's name space over the file system: the desktop folder and the folders below it
// (IShellFolder), their item enumerators (IEnumIDList), the shell's task allocator (IMalloc) and
// item identifier lists.
//
// An absolute list made here starts with one identifier that holds a path in this platform's
// form (the form SHGetPathFromIDListA gives back), followed by one identifier per further name;
// the empty list is the desktop. Items enumerated in a folder, and lists parsed relative to a
// folder other than the desktop, are names. All lists live in task memory (CoTaskMemFree,
// ILFree or the allocator of SHGetMalloc).
#include "win32/com.h"
#include "win32/folderpicker.h"
#include "win32/shellinfo.h"
#include "win32/types.h"

typedef ITEMIDLIST* PIDLIST_RELATIVE;
typedef const ITEMIDLIST* PCUIDLIST_RELATIVE;
typedef ITEMIDLIST* PITEMID_CHILD;
typedef const ITEMIDLIST* PCUITEMID_CHILD;
typedef const ITEMIDLIST* const* PCUITEMID_CHILD_ARRAY;
typedef ULONG SFGAOF;
typedef DWORD SHCONTF;
typedef DWORD SHGDNF;

// EnumObjects: what a folder lists.
#define SHCONTF_FOLDERS 0x0020
#define SHCONTF_NONFOLDERS 0x0040
#define SHCONTF_INCLUDEHIDDEN 0x0080

// GetDisplayNameOf / SetNameOf.
#define SHGDN_NORMAL 0x0000
#define SHGDN_INFOLDER 0x0001
#define SHGDN_FOREDITING 0x1000
#define SHGDN_FORADDRESSBAR 0x4000
#define SHGDN_FORPARSING 0x8000

// CompareIDs: the column in the low word; the result's low word is negative, 0 or positive.
#define SHCIDS_COLUMNMASK 0x0000FFFFL

#define STRRET_WSTR 0x0000
#define STRRET_OFFSET 0x0001
#define STRRET_CSTR 0x0002

typedef struct _STRRET {
    UINT uType;
    union {
        LPWSTR pOleStr; // STRRET_WSTR: in task memory
        UINT uOffset;   // STRRET_OFFSET: bytes from the start of the item's identifier
        char cStr[MAX_PATH];
    };
} STRRET, *LPSTRRET;

struct IBindCtx;

struct IMalloc : public IUnknown {
    STDMETHOD_(void*, Alloc)(SIZE_T cb) PURE;
    STDMETHOD_(void*, Realloc)(void* pv, SIZE_T cb) PURE;
    STDMETHOD_(void, Free)(void* pv) PURE;
    // The usable size of the block (at least the size asked for), (SIZE_T)-1 for null.
    STDMETHOD_(SIZE_T, GetSize)(void* pv) PURE;
    // -1 (cannot tell) for a block, 0 for null.
    STDMETHOD_(int, DidAlloc)(void* pv) PURE;
    STDMETHOD_(void, HeapMinimize)() PURE;
};
typedef IMalloc* LPMALLOC;

struct IEnumIDList : public IUnknown {
    // Up to celt items (each a one-identifier list the caller frees); S_FALSE when fewer remain.
    STDMETHOD(Next)(ULONG celt, PITEMID_CHILD* rgelt, ULONG* pceltFetched) PURE;
    STDMETHOD(Skip)(ULONG celt) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumIDList** ppenum) PURE;
};
typedef IEnumIDList* LPENUMIDLIST;

struct IShellFolder : public IUnknown {
    // A name (a path, or one relative to this folder with either separator) to a list.
    STDMETHOD(ParseDisplayName)
    (HWND hwnd, IBindCtx* pbc, LPWSTR pszDisplayName, ULONG* pchEaten, PIDLIST_RELATIVE* ppidl,
     ULONG* pdwAttributes) PURE;
    // The desktop lists the drives; a folder lists its entries ("." and ".." left out, hidden
    // ones only with SHCONTF_INCLUDEHIDDEN), sorted by name.
    STDMETHOD(EnumObjects)(HWND hwnd, SHCONTF grfFlags, IEnumIDList** ppenumIDList) PURE;
    // The folder named by a list relative to this one (IID_IShellFolder).
    STDMETHOD(BindToObject)(PCUIDLIST_RELATIVE pidl, IBindCtx* pbc, REFIID riid, void** ppv) PURE;
    STDMETHOD(BindToStorage)(PCUIDLIST_RELATIVE pidl, IBindCtx* pbc, REFIID riid, void** ppv) PURE;
    // Folders before other items, then names without case (HRESULT with the sign in the low word).
    STDMETHOD(CompareIDs)(LPARAM lParam, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2) PURE;
    STDMETHOD(CreateViewObject)(HWND hwndOwner, REFIID riid, void** ppv) PURE;
    // Keeps in *rgfInOut the SFGAO_ flags that every item has.
    STDMETHOD(GetAttributesOf)(UINT cidl, PCUITEMID_CHILD_ARRAY apidl, SFGAOF* rgfInOut) PURE;
    STDMETHOD(GetUIObjectOf)
    (HWND hwndOwner, UINT cidl, PCUITEMID_CHILD_ARRAY apidl, REFIID riid, UINT* rgfReserved,
     void** ppv) PURE;
    // SHGDN_FORPARSING: the full path (the name alone with SHGDN_INFOLDER); otherwise the
    // shell's display name. Given as STRRET_CSTR.
    STDMETHOD(GetDisplayNameOf)(PCUITEMID_CHILD pidl, SHGDNF uFlags, STRRET* pName) PURE;
    // Renames the item within this folder.
    STDMETHOD(SetNameOf)
    (HWND hwnd, PCUITEMID_CHILD pidl, LPCWSTR pszName, SHGDNF uFlags, PITEMID_CHILD* ppidlOut) PURE;
};
typedef IShellFolder* LPSHELLFOLDER;

extern "C" {
MARVANE_API extern const IID IID_IShellFolder; // {000214E6-0000-0000-C000-000000000046}
MARVANE_API extern const IID IID_IEnumIDList;  // {000214F2-0000-0000-C000-000000000046}
MARVANE_API extern const IID IID_IMalloc;      // {00000002-0000-0000-C000-000000000046}

MARVANE_API HRESULT WINAPI SHGetDesktopFolder(IShellFolder** ppshf);
MARVANE_API HRESULT WINAPI SHGetMalloc(IMalloc** ppMalloc);
// The list of a path in either form (wide), relative to the desktop.
MARVANE_API HRESULT WINAPI SHParseDisplayName(PCWSTR pszName, IBindCtx* pbc,
                                              PIDLIST_ABSOLUTE* ppidl, SFGAOF sfgaoIn,
                                              SFGAOF* psfgaoOut);
MARVANE_API HRESULT WINAPI SHGetSpecialFolderLocation(HWND hwnd, int csidl,
                                                      PIDLIST_ABSOLUTE* ppidl);
// The parent folder of an absolute list, and its last identifier within the list.
MARVANE_API HRESULT WINAPI SHBindToParent(PCIDLIST_ABSOLUTE pidl, REFIID riid, void** ppv,
                                          PCUITEMID_CHILD* ppidlLast);

// Shows the folder in the desktop's file manager with the items (lists relative to the folder;
// none: pidlFolder itself is the item, in its parent folder) selected, through the
// org.freedesktop.FileManager1 ShowItems call (gdbus, else dbus-send, on PATH) when there is a
// session bus; otherwise, or when that call fails, the folder is opened as ShellExecuteA opens
// folders. The flags are not used.
#define OFASI_EDIT 0x0001
#define OFASI_OPENDESKTOP 0x0002
MARVANE_API HRESULT WINAPI SHOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE pidlFolder, UINT cidl,
                                                      PCUITEMID_CHILD_ARRAY apidl, DWORD dwFlags);

MARVANE_API UINT WINAPI ILGetSize(PCUIDLIST_RELATIVE pidl);
MARVANE_API PIDLIST_RELATIVE WINAPI ILGetNext(PCUIDLIST_RELATIVE pidl);
MARVANE_API PIDLIST_RELATIVE WINAPI ILFindLastID(PCUIDLIST_RELATIVE pidl);
MARVANE_API PIDLIST_RELATIVE WINAPI ILClone(PCUIDLIST_RELATIVE pidl);
MARVANE_API PIDLIST_ABSOLUTE WINAPI ILCombine(PCIDLIST_ABSOLUTE pidl1, PCUIDLIST_RELATIVE pidl2);
MARVANE_API BOOL WINAPI ILRemoveLastID(PIDLIST_RELATIVE pidl);
MARVANE_API BOOL WINAPI ILIsEqual(PCIDLIST_ABSOLUTE pidl1, PCIDLIST_ABSOLUTE pidl2);

// A STRRET as text; STRRET_WSTR's text is freed. pidl is the item (for STRRET_OFFSET).
MARVANE_API HRESULT WINAPI StrRetToBufA(STRRET* pstr, PCUITEMID_CHILD pidl, LPSTR pszBuf,
                                        UINT cchBuf);
MARVANE_API HRESULT WINAPI StrRetToStrA(STRRET* pstr, PCUITEMID_CHILD pidl, LPSTR* ppsz);
}
