#pragma once
// OLE initialisation and streams over global memory.
#include "win32/com.h"
#include "win32/memory.h"

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STGTY_STREAM 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STGC_DEFAULT 0
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070L)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009L)
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057L)
#define STG_E_LOCKVIOLATION ((HRESULT)0x80030021L)

typedef struct tagSTATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
} STATSTG;

struct ISequentialStream : public IUnknown {
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) PURE;
};

struct IStream : public ISequentialStream {
    STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) PURE;
    STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) PURE;
    STDMETHOD(CopyTo)
    (IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) PURE;
    STDMETHOD(Commit)(DWORD grfCommitFlags) PURE;
    STDMETHOD(Revert)() PURE;
    STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
    STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) PURE;
    STDMETHOD(Clone)(IStream** ppstm) PURE;
};
typedef IStream* LPSTREAM;

extern "C" {
MARVANE_API extern const IID IID_ISequentialStream; // {0C733A30-2A1C-11CE-ADE5-00AA0044773D}
MARVANE_API extern const IID IID_IStream;           // {0000000C-0000-0000-C000-000000000046}
// CoInitializeEx in the single-threaded mode; S_OK, S_FALSE or RPC_E_CHANGED_MODE.
MARVANE_API HRESULT WINAPI OleInitialize(LPVOID pvReserved);
MARVANE_API void WINAPI OleUninitialize(void);
// A stream over the moveable block hGlobal (a new one when null), which grows as the stream is
// written; with fDeleteOnRelease the block is freed with the last stream on it. Clones share
// the block and have positions of their own. Region locks are not supported
// (STG_E_INVALIDFUNCTION), as for Windows' own streams on global memory.
MARVANE_API HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease,
                                                 LPSTREAM* ppstm);
MARVANE_API HRESULT WINAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);
}

// ---- Data transfer: formats, storage media, data objects
#ifndef CF_HDROP
#define CF_HDROP 15
#endif
typedef WORD CLIPFORMAT;

#define TYMED_HGLOBAL 1
#define TYMED_FILE 2
#define TYMED_ISTREAM 4
#define TYMED_ISTORAGE 8
#define TYMED_GDI 16
#define TYMED_MFPICT 32
#define TYMED_ENHMF 64
#define TYMED_NULL 0

#define DVASPECT_CONTENT 1
#define DVASPECT_THUMBNAIL 2
#define DVASPECT_ICON 4
#define DVASPECT_DOCPRINT 8

#define DATADIR_GET 1
#define DATADIR_SET 2

#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#define DV_E_TYMED ((HRESULT)0x80040069L)
#define DV_E_DVASPECT ((HRESULT)0x8004006BL)
#define DV_E_LINDEX ((HRESULT)0x80040068L)
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003L)
#define DATA_S_SAMEFORMATETC ((HRESULT)0x00040130L)

typedef struct tagDVTARGETDEVICE DVTARGETDEVICE;
struct IStorage;
struct IAdviseSink;
struct IEnumSTATDATA;

typedef struct tagFORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
} FORMATETC, *LPFORMATETC;

typedef struct tagSTGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HANDLE hMetaFilePict;
        HANDLE hEnhMetaFile;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    IUnknown* pUnkForRelease;
} STGMEDIUM, *LPSTGMEDIUM;

struct IEnumFORMATETC : public IUnknown {
    STDMETHOD(Next)(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) PURE;
    STDMETHOD(Skip)(ULONG celt) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumFORMATETC** ppenum) PURE;
};

struct IDataObject : public IUnknown {
    STDMETHOD(GetData)(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) PURE;
    STDMETHOD(GetDataHere)(FORMATETC* pformatetc, STGMEDIUM* pmedium) PURE;
    STDMETHOD(QueryGetData)(FORMATETC* pformatetc) PURE;
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) PURE;
    STDMETHOD(SetData)(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) PURE;
    STDMETHOD(EnumFormatEtc)(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) PURE;
    STDMETHOD(DAdvise)
    (FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) PURE;
    STDMETHOD(DUnadvise)(DWORD dwConnection) PURE;
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA** ppenumAdvise) PURE;
};
typedef IDataObject* LPDATAOBJECT;

// ---- Drag and drop
typedef DWORD DROPEFFECT;
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000

#ifndef MK_ALT
#define MK_ALT 0x0020
#endif

#define DRAGDROP_S_DROP ((HRESULT)0x00040100L)
#define DRAGDROP_S_CANCEL ((HRESULT)0x00040101L)
#define DRAGDROP_S_USEDEFAULTCURSORS ((HRESULT)0x00040102L)
#define DRAGDROP_E_NOTREGISTERED ((HRESULT)0x80040100L)
#define DRAGDROP_E_ALREADYREGISTERED ((HRESULT)0x80040101L)
#define DRAGDROP_E_INVALIDHWND ((HRESULT)0x80040102L)

struct IDropSource : public IUnknown {
    STDMETHOD(QueryContinueDrag)(BOOL fEscapePressed, DWORD grfKeyState) PURE;
    STDMETHOD(GiveFeedback)(DWORD dwEffect) PURE;
};
typedef IDropSource* LPDROPSOURCE;

struct IDropTarget : public IUnknown {
    STDMETHOD(DragEnter)
    (IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) PURE;
    STDMETHOD(DragOver)(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) PURE;
    STDMETHOD(DragLeave)() PURE;
    STDMETHOD(Drop)(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) PURE;
};
typedef IDropTarget* LPDROPTARGET;

// ---- Property values
typedef unsigned short VARTYPE;
typedef WCHAR* BSTR;
typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_HRESULT = 25,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_STREAM = 66,
    VT_STORAGE = 67,
    VT_STREAMED_OBJECT = 68,
    VT_STORED_OBJECT = 69,
    VT_BLOB_OBJECT = 70,
    VT_CF = 71,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0xFFF
};

typedef struct tagBLOB {
    ULONG cbSize;
    BYTE* pBlobData;
} BLOB;

typedef struct tagCLIPDATA {
    ULONG cbSize; // bytes of ulClipFmt and pClipData together
    LONG ulClipFmt;
    BYTE* pClipData;
} CLIPDATA;

typedef struct tagPROPVARIANT PROPVARIANT;

// Counted arrays of VT_VECTOR values: the count, then the elements in task memory.
#define MARVANE_COUNTED_ARRAY(name, type)                                                          \
    typedef struct tag##name {                                                                     \
        ULONG cElems;                                                                              \
        type* pElems;                                                                              \
    } name
MARVANE_COUNTED_ARRAY(CAUB, BYTE);
MARVANE_COUNTED_ARRAY(CAI, SHORT);
MARVANE_COUNTED_ARRAY(CAUI, USHORT);
MARVANE_COUNTED_ARRAY(CAL, LONG);
MARVANE_COUNTED_ARRAY(CAUL, ULONG);
MARVANE_COUNTED_ARRAY(CADBL, double);
MARVANE_COUNTED_ARRAY(CAFILETIME, FILETIME);
MARVANE_COUNTED_ARRAY(CACLSID, CLSID);
MARVANE_COUNTED_ARRAY(CACLIPDATA, CLIPDATA);
MARVANE_COUNTED_ARRAY(CABSTR, BSTR);
MARVANE_COUNTED_ARRAY(CALPSTR, LPSTR);
MARVANE_COUNTED_ARRAY(CALPWSTR, LPWSTR);
MARVANE_COUNTED_ARRAY(CAPROPVARIANT, PROPVARIANT);
#undef MARVANE_COUNTED_ARRAY

struct tagPROPVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        CHAR cVal;
        UCHAR bVal;
        SHORT iVal;
        USHORT uiVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        LARGE_INTEGER hVal;
        ULARGE_INTEGER uhVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        double date;
        FILETIME filetime;
        CLSID* puuid;
        CLIPDATA* pclipdata;
        BSTR bstrVal;
        BLOB blob;
        LPSTR pszVal;
        LPWSTR pwszVal;
        IUnknown* punkVal;
        IStream* pStream;
        IStorage* pStorage;
        CAUB caub;
        CAI cai;
        CAUI caui;
        CAL cal;
        CAUL caul;
        CADBL cadbl;
        CAFILETIME cafiletime;
        CACLSID cauuid;
        CACLIPDATA caclipdata;
        CABSTR cabstr;
        CALPSTR calpstr;
        CALPWSTR calpwstr;
        CAPROPVARIANT capropvar;
        BYTE* pbVal; // VT_BYREF forms point at values owned elsewhere
        void* byref;
        ULONGLONG marvaneSpace[2];
    };
};
typedef PROPVARIANT* LPPROPVARIANT;
typedef const PROPVARIANT* REFPROPVARIANT;

extern "C" {
MARVANE_API extern const IID IID_IDataObject;    // {0000010E-0000-0000-C000-000000000046}
MARVANE_API extern const IID IID_IEnumFORMATETC; // {00000103-0000-0000-C000-000000000046}
MARVANE_API extern const IID IID_IDropSource;    // {00000121-0000-0000-C000-000000000046}
MARVANE_API extern const IID IID_IDropTarget;    // {00000122-0000-0000-C000-000000000046}

// Makes pDropTarget (referenced until revoked) the drop target of hwnd. E_OUTOFMEMORY when the
// thread has not called OleInitialize, E_INVALIDARG for a null target, DRAGDROP_E_INVALIDHWND
// for a window that does not exist or belongs to another thread, DRAGDROP_E_ALREADYREGISTERED.
MARVANE_API HRESULT WINAPI RegisterDragDrop(HWND hwnd, LPDROPTARGET pDropTarget);
// Releases the window's target; DRAGDROP_E_NOTREGISTERED when there is none.
MARVANE_API HRESULT WINAPI RevokeDragDrop(HWND hwnd);
// The modal drag loop, with the mouse captured: follows the pointer over the registered
// targets of the process (DragEnter, DragOver, DragLeave, Drop; the effects offered to them are
// dwOKEffects, and what they answer is masked with it), asks the source whether to go on at
// each change of the keys or buttons and Esc, and for feedback after each target call.
// DRAGDROP_S_DROP with *pdwEffect set, DRAGDROP_S_CANCEL (also for a drop where no target
// accepts), E_INVALIDARG, or the error the source answered.
MARVANE_API HRESULT WINAPI DoDragDrop(LPDATAOBJECT pDataObj, LPDROPSOURCE pDropSource,
                                      DWORD dwOKEffects, LPDWORD pdwEffect);
// Frees a medium as its owner field says, then releases pUnkForRelease; the medium is left
// TYMED_NULL.
MARVANE_API void WINAPI ReleaseStgMedium(LPSTGMEDIUM pmedium);

// Strings of counted wide characters in task memory.
MARVANE_API BSTR WINAPI SysAllocString(const OLECHAR* psz);
MARVANE_API BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui);
MARVANE_API void WINAPI SysFreeString(BSTR bstrString);
MARVANE_API UINT WINAPI SysStringLen(BSTR pbstr);

// Frees what the value owns (strings, blobs, clipboard data, class ids, interfaces, vectors of
// them) and sets it to VT_EMPTY. STG_E_INVALIDPARAMETER for a type it does not know, which it
// leaves as it is.
MARVANE_API HRESULT WINAPI PropVariantClear(PROPVARIANT* pvar);
}
inline void PropVariantInit(PROPVARIANT* pvar) {
    *pvar = PROPVARIANT{};
}
