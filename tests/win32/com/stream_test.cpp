#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(HGlobalStream, WriteSeekReadCloneAndBlock) {
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    ULONG n = 0;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(s->Write("0123456789", 10, &n), S_OK);
    STATSTG st;
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 10000u);
    LARGE_INTEGER to;
    to.QuadPart = -5;
    ULARGE_INTEGER pos;
    ASSERT_EQ(s->Seek(to, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 9995u);
    char buf[16] = {};
    EXPECT_EQ(s->Read(buf, sizeof buf, &n), S_FALSE); // short read at the end
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(buf, 5), "56789");
    to.QuadPart = -1;
    EXPECT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);

    IStream* c = nullptr;
    ASSERT_EQ(s->Clone(&c), S_OK);
    to.QuadPart = 3;
    c->Seek(to, STREAM_SEEK_SET, nullptr);
    c->Read(buf, 2, &n);
    EXPECT_EQ(std::string(buf, 2), "34");
    HGLOBAL h = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(c, &h), S_OK);
    auto* p = static_cast<const char*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(p + 9990, "0123456789", 10), 0);
    GlobalUnlock(h);
    ULARGE_INTEGER size;
    size.QuadPart = 4;
    EXPECT_EQ(s->SetSize(size), S_OK);
    c->Stat(&st, STATFLAG_NONAME);
    EXPECT_EQ(st.cbSize.QuadPart, 4u); // clones share the data
    IUnknown* u = nullptr;
    EXPECT_EQ(s->QueryInterface(IID_ISequentialStream, (void**)&u), S_OK);
    u->Release();
    EXPECT_EQ(s->QueryInterface(IID_IPersistFile, (void**)&u), E_NOINTERFACE);
    ULARGE_INTEGER a, b;
    a.QuadPart = b.QuadPart = 0;
    EXPECT_EQ(s->LockRegion(a, b, 0), STG_E_INVALIDFUNCTION);
    c->Release();
    s->Release(); // frees the block
}

TEST(HGlobalStream, OverAnExistingBlockThatOutlivesIt) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 6);
    std::memcpy(GlobalLock(h), "abcdef", 6);
    GlobalUnlock(h);
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(h, FALSE, &s), S_OK);
    char buf[8];
    ULONG n = 0;
    EXPECT_EQ(s->Read(buf, 6, &n), S_OK);
    EXPECT_EQ(std::string(buf, n), "abcdef");
    // Copy into a second stream.
    IStream* t = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &t), S_OK);
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER all, read, written;
    all.QuadPart = ~0ull;
    EXPECT_EQ(s->CopyTo(t, all, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 6u);
    EXPECT_EQ(written.QuadPart, 6u);
    HGLOBAL mine = nullptr;
    GetHGlobalFromStream(s, &mine);
    s->Release();
    t->Release();
    EXPECT_NE(GlobalSize(mine), 0u); // still ours
    EXPECT_EQ(GlobalFree(mine), nullptr);
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
}

TEST(Ole, InitialiseCountsLikeCom) {
    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    OleUninitialize();
    OleUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(OleInitialize(nullptr), RPC_E_CHANGED_MODE);
    CoUninitialize();
}
