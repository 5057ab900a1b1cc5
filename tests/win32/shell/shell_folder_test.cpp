#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using marvane_test::TempDir;
namespace fs = std::filesystem;

namespace {

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Holds a COM pointer for a test.
template <class T> struct Ptr {
    T* p = nullptr;
    ~Ptr() {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    T** operator&() { return &p; }
};

struct List {
    ITEMIDLIST* p = nullptr;
    ~List() { CoTaskMemFree(p); }
};

std::string PathOf(PCIDLIST_ABSOLUTE pidl) {
    char buf[MAX_PATH];
    return SHGetPathFromIDListA(pidl, buf) ? buf : "<none>";
}

std::string Name(IShellFolder* f, PCUITEMID_CHILD item, SHGDNF flags) {
    STRRET s{};
    if (FAILED(f->GetDisplayNameOf(item, flags, &s)))
        return "<failed>";
    char buf[MAX_PATH];
    return SUCCEEDED(StrRetToBufA(&s, item, buf, sizeof buf)) ? buf : "<failed>";
}

class ShellFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("pics/b.png", "b");
        dir.Write("pics/A.jpg", "a");
        dir.Write("pics/.hidden", "h");
        dir.Write("pics/zeta/inner.txt", "i");
        fs::create_directory(dir / "pics/Alpha");
        ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
        std::wstring w = Wide(dir / "pics");
        ASSERT_EQ(
            desktop->ParseDisplayName(nullptr, nullptr, w.data(), nullptr, &picsList.p, nullptr),
            S_OK);
        ASSERT_EQ(desktop->BindToObject(picsList.p, nullptr, IID_IShellFolder, (void**)&pics),
                  S_OK);
    }
    TempDir dir;
    Ptr<IShellFolder> desktop, pics; // the desktop, and the folder "pics" of dir
    List picsList;
};

std::vector<std::string> Names(IShellFolder* f, SHCONTF flags) {
    Ptr<IEnumIDList> e;
    std::vector<std::string> out;
    if (f->EnumObjects(nullptr, flags, &e) != S_OK)
        return {"<failed>"};
    PITEMID_CHILD item;
    ULONG got = 0;
    while (e->Next(1, &item, &got) == S_OK && got == 1) {
        out.push_back(Name(f, item, SHGDN_INFOLDER | SHGDN_FORPARSING));
        CoTaskMemFree(item);
    }
    return out;
}

} // namespace

TEST_F(ShellFolder, ParsesPathsInEitherForm) {
    for (std::string name : {dir / "pics", dir.path() + "\\pics\\", dir / "pics/b.png"}) {
        std::wstring w = Wide(name);
        List pidl;
        ULONG eaten = 0, attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM;
        ASSERT_EQ(
            desktop->ParseDisplayName(nullptr, nullptr, w.data(), &eaten, &pidl.p, &attributes),
            S_OK)
            << name;
        EXPECT_EQ(eaten, w.size());
        bool folder = name.find("b.png") == std::string::npos;
        EXPECT_EQ(PathOf(pidl.p), folder ? dir / "pics" : dir / "pics/b.png");
        EXPECT_EQ(attributes, SFGAOF(SFGAO_FILESYSTEM | (folder ? SFGAO_FOLDER : 0))) << name;
    }
    std::wstring missing = Wide(dir / "nothing");
    List none;
    EXPECT_EQ(
        desktop->ParseDisplayName(nullptr, nullptr, missing.data(), nullptr, &none.p, nullptr),
        HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(none.p, nullptr);
    List viaApi;
    SFGAOF out = 0;
    std::wstring pics = Wide(dir / "pics");
    ASSERT_EQ(SHParseDisplayName(pics.c_str(), nullptr, &viaApi.p, SFGAO_FOLDER, &out), S_OK);
    EXPECT_EQ(out, SFGAOF(SFGAO_FOLDER));
}

TEST_F(ShellFolder, EnumeratesBindsAndNamesItems) {
    EXPECT_EQ(Names(pics.p, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS),
              (std::vector<std::string>{"A.jpg", "Alpha", "b.png", "zeta"}));
    EXPECT_EQ(Names(pics.p, SHCONTF_FOLDERS), (std::vector<std::string>{"Alpha", "zeta"}));
    EXPECT_EQ(Names(pics.p, SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN),
              (std::vector<std::string>{".hidden", "A.jpg", "b.png"}));

    // a child: its names, its full list, a folder below it
    std::wstring rel = L"zeta\\inner.txt";
    List child;
    ASSERT_EQ(pics->ParseDisplayName(nullptr, nullptr, rel.data(), nullptr, &child.p, nullptr),
              S_OK);
    EXPECT_EQ(Name(pics.p, child.p, SHGDN_FORPARSING), dir / "pics/zeta/inner.txt");
    EXPECT_EQ(Name(pics.p, child.p, SHGDN_NORMAL), "inner.txt");
    List full;
    full.p = ILCombine(picsList.p, child.p);
    EXPECT_EQ(PathOf(full.p), dir / "pics/zeta/inner.txt");
    SHFILEINFOA sfi{};
    ASSERT_NE(SHGetFileInfoA(reinterpret_cast<LPCSTR>(full.p), 0, &sfi, sizeof sfi,
                             SHGFI_PIDL | SHGFI_DISPLAYNAME),
              0u);
    EXPECT_STREQ(sfi.szDisplayName, "inner.txt");
    Ptr<IShellFolder> parent;
    PCUITEMID_CHILD last = nullptr;
    ASSERT_EQ(SHBindToParent(full.p, IID_IShellFolder, (void**)&parent, &last), S_OK);
    EXPECT_EQ(Name(parent.p, last, SHGDN_FORPARSING), dir / "pics/zeta/inner.txt");
    EXPECT_EQ(Name(parent.p, last, SHGDN_FORPARSING | SHGDN_INFOLDER), "inner.txt");
    Ptr<IShellFolder> notFolder;
    EXPECT_EQ(pics->BindToObject(child.p, nullptr, IID_IShellFolder, (void**)&notFolder),
              HRESULT_FROM_WIN32(ERROR_DIRECTORY));
    std::wstring bad = L"..\\x";
    List none;
    EXPECT_EQ(pics->ParseDisplayName(nullptr, nullptr, bad.data(), nullptr, &none.p, nullptr),
              E_INVALIDARG);
}

TEST_F(ShellFolder, ComparesFoldersFirstThenNames) {
    auto id = [&](const wchar_t* n) {
        std::wstring s = n;
        ITEMIDLIST* p = nullptr;
        EXPECT_EQ(pics->ParseDisplayName(nullptr, nullptr, s.data(), nullptr, &p, nullptr), S_OK);
        return p;
    };
    ITEMIDLIST *zeta = id(L"zeta"), *a = id(L"A.jpg"), *b = id(L"b.png"), *b2 = id(L"b.png");
    auto cmp = [&](ITEMIDLIST* x, ITEMIDLIST* y) { return short(WORD(pics->CompareIDs(0, x, y))); };
    EXPECT_LT(cmp(zeta, a), 0); // a folder before a file
    EXPECT_GT(cmp(b, zeta), 0);
    EXPECT_LT(cmp(a, b), 0); // without case
    EXPECT_EQ(cmp(b, b2), 0);
    for (ITEMIDLIST* p : {zeta, a, b, b2})
        CoTaskMemFree(p);
}

TEST_F(ShellFolder, RenamesItems) {
    std::wstring n = L"b.png";
    List item, renamed;
    ASSERT_EQ(pics->ParseDisplayName(nullptr, nullptr, n.data(), nullptr, &item.p, nullptr), S_OK);
    ASSERT_EQ(pics->SetNameOf(nullptr, item.p, L"c.png", SHGDN_INFOLDER, &renamed.p), S_OK);
    EXPECT_TRUE(fs::exists(dir / "pics/c.png"));
    EXPECT_FALSE(fs::exists(dir / "pics/b.png"));
    EXPECT_EQ(Name(pics.p, renamed.p, SHGDN_FORPARSING), dir / "pics/c.png");
    EXPECT_EQ(pics->SetNameOf(nullptr, renamed.p, L"x/y", SHGDN_INFOLDER, nullptr), E_INVALIDARG);
    EXPECT_EQ(pics->SetNameOf(nullptr, renamed.p, L"A.jpg", SHGDN_INFOLDER, nullptr),
              HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
}

TEST_F(ShellFolder, ListHelpersAndAllocator) {
    std::wstring rel = L"zeta/inner.txt";
    List child;
    ASSERT_EQ(pics->ParseDisplayName(nullptr, nullptr, rel.data(), nullptr, &child.p, nullptr),
              S_OK);
    // two identifiers: "zeta" and "inner.txt", each with its size word and terminator
    EXPECT_EQ(ILGetSize(child.p), UINT(2 + 5 + 2 + 10 + 2));
    ITEMIDLIST* next = ILGetNext(child.p);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(ILFindLastID(child.p), next);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(next) + 2), "inner.txt");
    List copy;
    copy.p = ILClone(child.p);
    ASSERT_TRUE(ILRemoveLastID(copy.p));
    EXPECT_EQ(ILGetSize(copy.p), UINT(2 + 5 + 2));
    EXPECT_TRUE(ILRemoveLastID(copy.p));
    EXPECT_FALSE(ILRemoveLastID(copy.p));
    EXPECT_EQ(ILGetSize(nullptr), 0u);

    List again;
    again.p = ILCreateFromPathA((dir / "pics").c_str());
    EXPECT_TRUE(ILIsEqual(picsList.p, again.p));
    EXPECT_FALSE(ILIsEqual(picsList.p, child.p));

    IMalloc* m = nullptr;
    ASSERT_EQ(SHGetMalloc(&m), S_OK);
    void* block = m->Alloc(100);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(m->GetSize(block), SIZE_T(100));
    m->Free(ILClone(child.p)); // lists are task memory
    m->Free(block);
    m->Release();

    fs::create_directory(dir / "desk");
    marvane_test::ScopedEnv desktopDir("MARVANE_DESKTOP", dir / "desk");
    List desk;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desk.p), S_OK);
    EXPECT_EQ(ILGetSize(desk.p), 2u);
    EXPECT_EQ(PathOf(desk.p), dir / "desk");
    // names parsed by the desktop without a path are its own items
    std::wstring onDesk = L"item.txt";
    dir.Write("desk/item.txt", "");
    List item;
    ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, onDesk.data(), nullptr, &item.p, nullptr),
              S_OK);
    EXPECT_EQ(PathOf(item.p), dir / "desk/item.txt");
    marvane_test::ScopedEnv docsDir("MARVANE_PERSONAL", dir / "pics");
    List docs;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &docs.p), S_OK);
    EXPECT_EQ(PathOf(docs.p), dir / "pics");
    marvane_test::ScopedEnv noDocs("MARVANE_PERSONAL", dir / "missing");
    List none;
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &none.p),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(ShellFolder, EnumeratorSteps) {
    Ptr<IEnumIDList> e;
    ASSERT_EQ(pics->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &e), S_OK);
    PITEMID_CHILD items[8] = {};
    EXPECT_EQ(e->Next(2, items, nullptr), E_INVALIDARG);
    EXPECT_EQ(e->Skip(1), S_OK);
    Ptr<IEnumIDList> clone;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    ULONG got = 0;
    EXPECT_EQ(e->Next(8, items, &got), S_FALSE);
    ASSERT_EQ(got, 3u);
    EXPECT_EQ(Name(pics.p, items[0], SHGDN_FORPARSING | SHGDN_INFOLDER), "Alpha");
    for (ULONG i = 0; i < got; ++i)
        CoTaskMemFree(items[i]);
    EXPECT_EQ(clone->Next(1, items, &got), S_OK); // the clone kept its own place
    EXPECT_EQ(Name(pics.p, items[0], SHGDN_FORPARSING | SHGDN_INFOLDER), "Alpha");
    CoTaskMemFree(items[0]);
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(10), S_FALSE);
}

TEST_F(ShellFolder, TextsAndMalformedLists) {
    // a name longer than the short form comes as a wide text in task memory
    STRRET s{};
    std::string deep = dir / "pics", rel;
    for (int i = 0; i < 3; ++i) {
        std::string part(100, char('a' + i));
        deep += "/" + part;
        rel += (i ? "\\" : "") + part;
        fs::create_directory(deep);
    }
    List pidl;
    std::wstring wrel = Wide(rel);
    ASSERT_EQ(pics->ParseDisplayName(nullptr, nullptr, wrel.data(), nullptr, &pidl.p, nullptr),
              S_OK);
    ASSERT_EQ(pics->GetDisplayNameOf(pidl.p, SHGDN_FORPARSING, &s), S_OK);
    EXPECT_EQ(s.uType, UINT(STRRET_WSTR));
    char* text = nullptr;
    ASSERT_EQ(StrRetToStrA(&s, pidl.p, &text), S_OK);
    EXPECT_EQ(std::string(text), deep);
    CoTaskMemFree(text);
    // a cut keeps whole characters
    STRRET c{};
    c.uType = STRRET_CSTR;
    std::strcpy(c.cStr, "ab\xC3\xA9");
    char small[4];
    ASSERT_EQ(StrRetToBufA(&c, nullptr, small, sizeof small), S_OK);
    EXPECT_STREQ(small, "ab");
    // an identifier without its terminator
    unsigned char bad[] = {5, 0, 'a', 'b', 'c', 0, 0};
    auto* list = reinterpret_cast<ITEMIDLIST*>(bad);
    char path[MAX_PATH];
    EXPECT_FALSE(SHGetPathFromIDListA(list, path));
    Ptr<IShellFolder> f;
    EXPECT_EQ(desktop->BindToObject(list, nullptr, IID_IShellFolder, (void**)&f), E_INVALIDARG);
    STRRET r{};
    EXPECT_EQ(desktop->GetDisplayNameOf(list, SHGDN_NORMAL, &r), E_INVALIDARG);
}
