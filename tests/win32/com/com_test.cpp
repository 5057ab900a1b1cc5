#include "win32/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

std::string Text(REFGUID g) {
    OLECHAR buf[39];
    if (StringFromGUID2(g, buf, 39) != 39)
        return "";
    return std::string(buf, buf + 38);
}

TEST(Com, Guids) {
    struct Case {
        const GUID* guid;
        const char* text;
    } cases[] = {
        {&IID_IUnknown, "{00000000-0000-0000-C000-000000000046}"},
        {&IID_IPersist, "{0000010C-0000-0000-C000-000000000046}"},
        {&IID_IPersistFile, "{0000010B-0000-0000-C000-000000000046}"},
        {&CLSID_ShellLink, "{00021401-0000-0000-C000-000000000046}"},
        {&IID_IShellLinkA, "{000214EE-0000-0000-C000-000000000046}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(*c.guid), c.text);
    EXPECT_TRUE(IsEqualGUID(CLSID_ShellLink, CLSID_ShellLink));
    EXPECT_FALSE(IsEqualIID(IID_IShellLinkA, IID_IPersistFile));
    OLECHAR small[38];
    EXPECT_EQ(StringFromGUID2(IID_IUnknown, small, 38), 0);
}

TEST(Com, InitialisationIsCountedPerThread) {
    std::thread([] {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        std::thread([] { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }).join();
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE); // one still counted
        CoUninitialize();
        CoUninitialize();
        CoUninitialize();                                               // one too many: ignored
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); // mode free again
        CoUninitialize();
    }).join();
}

TEST(Com, CreateInstanceChecksItsArguments) {
    std::thread([] {
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &p),
            CO_E_NOTINITIALIZED);
        EXPECT_EQ(p, nullptr);
        CoInitialize(nullptr);
        EXPECT_EQ(
            CoCreateInstance(IID_IPersistFile, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
            REGDB_E_CLASSNOTREG);
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p),
                  REGDB_E_CLASSNOTREG);
        IUnknown* outer = reinterpret_cast<IUnknown*>(&p);
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
                  CLASS_E_NOAGGREGATION);
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr),
                  E_POINTER);
        EXPECT_EQ(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist, &p),
            S_OK);
        static_cast<IUnknown*>(p)->Release();
        const IID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, unknown, &p),
                  E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
        CoUninitialize();
    }).join();
}

TEST(Com, ReferenceCountingAndInterfaces) {
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    EXPECT_EQ(link->AddRef(), 2u);
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    link->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a, b); // one identity whatever interface is asked
    IShellLinkA* back = nullptr;
    file->QueryInterface(IID_IShellLinkA, reinterpret_cast<void**>(&back));
    EXPECT_EQ(back, link);
    CLSID id;
    EXPECT_EQ(file->GetClassID(&id), S_OK);
    EXPECT_TRUE(IsEqualCLSID(id, CLSID_ShellLink));
    // Both interfaces work on one object.
    link->SetPath("C:\\x.exe");
    EXPECT_EQ(file->IsDirty(), S_OK);
    EXPECT_EQ(back->Release(), 5u);
    EXPECT_EQ(b->Release(), 4u);
    EXPECT_EQ(a->Release(), 3u);
    EXPECT_EQ(file->Release(), 2u);
    EXPECT_EQ(link->Release(), 1u);
    EXPECT_EQ(link->Release(), 0u); // deleted: the leak check sees nothing left
    CoUninitialize();
}

TEST(Com, TaskMemory) {
    void* p = CoTaskMemAlloc(16);
    ASSERT_NE(p, nullptr);
    p = CoTaskMemRealloc(p, 4096);
    ASSERT_NE(p, nullptr);
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
}

} // namespace
