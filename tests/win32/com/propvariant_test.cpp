// Freeing storage media and property values.
#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <unistd.h>

namespace {

// Counts its references; never deleted by Release.
class Counted final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    ULONG refs = 1;
};

LPOLESTR TaskWide(const std::string& s) {
    auto* w = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
    for (size_t i = 0; i <= s.size(); ++i)
        w[i] = static_cast<unsigned char>(s[i]);
    return w;
}

} // namespace

TEST(ReleaseStgMedium, GlobalMemoryIsFreedUnlessItsOwnerReleasesIt) {
    Counted owner;
    HGLOBAL kept = GlobalAlloc(GMEM_MOVEABLE, 16);
    STGMEDIUM m{};
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = kept;
    m.pUnkForRelease = &owner;
    owner.AddRef();
    ReleaseStgMedium(&m);
    EXPECT_EQ(owner.refs, 1u);
    EXPECT_EQ(m.tymed, (DWORD)TYMED_NULL);
    EXPECT_EQ(m.pUnkForRelease, nullptr);
    EXPECT_EQ(GlobalSize(kept), 16u); // the owner's block is still there
    GlobalFree(kept);

    STGMEDIUM own{}; // the receiver's: freed (a leak would fail the sanitised run)
    own.tymed = TYMED_HGLOBAL;
    own.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 32);
    ReleaseStgMedium(&own);
    EXPECT_EQ(own.hGlobal, nullptr);
    ReleaseStgMedium(nullptr);
}

TEST(ReleaseStgMedium, FileIsDeletedOnlyWithoutAnOwner) {
    marvane_test::TempDir dir;
    struct Case {
        bool owned;
        bool remains;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        std::string path = dir.Write("medium.bin", "data");
        Counted owner;
        STGMEDIUM m{};
        m.tymed = TYMED_FILE;
        m.lpszFileName = TaskWide(path);
        if (c.owned) {
            owner.AddRef();
            m.pUnkForRelease = &owner;
        }
        ReleaseStgMedium(&m);
        EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.remains) << c.owned;
        EXPECT_EQ(owner.refs, 1u);
        EXPECT_EQ(m.lpszFileName, nullptr);
    }
}

TEST(ReleaseStgMedium, StreamIsReleasedThenTheOwner) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    stream->AddRef();
    Counted owner;
    owner.AddRef();
    STGMEDIUM m{};
    m.tymed = TYMED_ISTREAM;
    m.pstm = stream;
    m.pUnkForRelease = &owner;
    ReleaseStgMedium(&m);
    EXPECT_EQ(owner.refs, 1u);
    EXPECT_EQ(stream->Release(), 0u); // the medium's reference went with it
}

TEST(PropVariantClear, FreesWhatTheValueOwns) {
    Counted unknown;
    struct Case {
        const char* name;
        std::function<void(PROPVARIANT&)> fill;
    };
    static const WCHAR kWide[] = L"wide";
    const Case cases[] = {
        {"empty", [](PROPVARIANT& v) { v.vt = VT_EMPTY; }},
        {"number", [](PROPVARIANT& v) { v.vt = VT_I4, v.lVal = 7; }},
        {"filetime",
         [](PROPVARIANT& v) {
             v.vt = VT_FILETIME, v.filetime = {1, 2};
         }},
        {"bstr",
         [](PROPVARIANT& v) {
             v.vt = VT_BSTR;
             v.bstrVal = SysAllocString(kWide);
         }},
        {"lpstr",
         [](PROPVARIANT& v) {
             v.vt = VT_LPSTR;
             v.pszVal = static_cast<LPSTR>(CoTaskMemAlloc(8));
             std::strcpy(v.pszVal, "narrow");
         }},
        {"lpwstr",
         [](PROPVARIANT& v) {
             v.vt = VT_LPWSTR;
             v.pwszVal = TaskWide("wide");
         }},
        {"clsid",
         [](PROPVARIANT& v) {
             v.vt = VT_CLSID;
             v.puuid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
         }},
        {"blob",
         [](PROPVARIANT& v) {
             v.vt = VT_BLOB;
             v.blob.cbSize = 10;
             v.blob.pBlobData = static_cast<BYTE*>(CoTaskMemAlloc(10));
         }},
        {"clipboard data",
         [](PROPVARIANT& v) {
             v.vt = VT_CF;
             v.pclipdata = static_cast<CLIPDATA*>(CoTaskMemAlloc(sizeof(CLIPDATA)));
             v.pclipdata->cbSize = 8;
             v.pclipdata->ulClipFmt = -1;
             v.pclipdata->pClipData = static_cast<BYTE*>(CoTaskMemAlloc(4));
         }},
        {"vector of strings",
         [](PROPVARIANT& v) {
             v.vt = VT_VECTOR | VT_LPSTR;
             v.calpstr.cElems = 2;
             v.calpstr.pElems = static_cast<LPSTR*>(CoTaskMemAlloc(2 * sizeof(LPSTR)));
             for (int i = 0; i < 2; ++i)
                 v.calpstr.pElems[i] = static_cast<LPSTR>(CoTaskMemAlloc(4));
         }},
        {"vector of values",
         [](PROPVARIANT& v) {
             v.vt = VT_VECTOR | VT_VARIANT;
             v.capropvar.cElems = 1;
             v.capropvar.pElems = static_cast<PROPVARIANT*>(CoTaskMemAlloc(sizeof(PROPVARIANT)));
             PropVariantInit(&v.capropvar.pElems[0]);
             v.capropvar.pElems[0].vt = VT_BSTR;
             v.capropvar.pElems[0].bstrVal = SysAllocString(kWide);
         }},
        {"vector of numbers",
         [](PROPVARIANT& v) {
             v.vt = VT_VECTOR | VT_UI4;
             v.caul.cElems = 3;
             v.caul.pElems = static_cast<ULONG*>(CoTaskMemAlloc(3 * sizeof(ULONG)));
         }},
        {"by reference",
         [](PROPVARIANT& v) {
             static LONG value = 3;
             v.vt = VT_BYREF | VT_I4;
             v.byref = &value;
         }},
        {"unknown",
         [&](PROPVARIANT& v) {
             unknown.AddRef();
             v.vt = VT_UNKNOWN;
             v.punkVal = &unknown;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PROPVARIANT v;
        PropVariantInit(&v);
        c.fill(v);
        EXPECT_EQ(PropVariantClear(&v), S_OK);
        EXPECT_EQ(v.vt, VT_EMPTY);
        EXPECT_EQ(v.punkVal, nullptr);
    }
    EXPECT_EQ(unknown.refs, 1u);
    EXPECT_EQ(PropVariantClear(nullptr), S_OK);
}

TEST(PropVariantClear, UnknownTypeIsRefusedAndKept) {
    for (VARTYPE vt : {VARTYPE(0x7FF), VARTYPE(VT_VECTOR | VT_BLOB), VARTYPE(VT_ARRAY | VT_I4)}) {
        PROPVARIANT v;
        PropVariantInit(&v);
        v.vt = vt;
        v.lVal = 42;
        EXPECT_EQ(PropVariantClear(&v), STG_E_INVALIDPARAMETER) << vt;
        EXPECT_EQ(v.vt, vt);
        EXPECT_EQ(v.lVal, 42);
    }
}

TEST(SysString, KeepsItsLengthAndEmbeddedZeros) {
    const WCHAR text[] = {L'a', 0, L'b'};
    BSTR s = SysAllocStringLen(text, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], L'b');
    EXPECT_EQ(s[3], 0);
    SysFreeString(s);
    BSTR blank = SysAllocStringLen(nullptr, 2);
    EXPECT_EQ(SysStringLen(blank), 2u);
    SysFreeString(blank);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}
