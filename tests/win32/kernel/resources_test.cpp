#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HMODULE Library() {
    return GetModuleHandleA("kernel32");
} // the library itself

std::string Bytes(HMODULE m, HRSRC r) {
    HGLOBAL g = LoadResource(m, r);
    const char* p = static_cast<const char*>(LockResource(g));
    return std::string(p, SizeofResource(m, r));
}

// The same resources compiled from a resource script and from a manifest folder; the user's
// language is French, so requests without a language take the French ones.
struct LanguageModule : ::testing::TestWithParam<int> {
    void SetUp() override {
        const char* files[] = {MARVANE_TEST_RESOURCE_MODULE, MARVANE_TEST_MANIFEST_MODULE};
        module = LoadLibraryA(files[GetParam()]);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }
    marvane_test::ScopedEnv lang{"LC_ALL", "fr_FR.UTF-8"};
    HMODULE module = nullptr;
};

std::string Source(const char* name) {
    return marvane_test::ReadFile(std::string(MARVANE_SOURCE_DIR) +
                                  "/tests/win32/kernel/res_lang/" + name);
}

WORD Word(const std::string& s, size_t at) {
    return static_cast<WORD>(static_cast<unsigned char>(s[at]) |
                             static_cast<unsigned char>(s[at + 1]) << 8);
}

} // namespace

TEST(Resources, LibraryBitmap129) {
    HMODULE lib = Library();
    ASSERT_NE(lib, nullptr);
    HRSRC r = FindResourceA(lib, MAKEINTRESOURCEA(129), RT_BITMAP);
    ASSERT_NE(r, nullptr);
    std::string file =
        marvane_test::ReadFile(std::string(MARVANE_SOURCE_DIR) + "/res/bitmap129.bmp");
    EXPECT_EQ(Bytes(lib, r), file.substr(14)); // stored without the file header
    {
        const unsigned char* h =
            static_cast<const unsigned char*>(LockResource(LoadResource(lib, r)));
        int32_t width, height;
        uint16_t bits;
        std::memcpy(&width, h + 4, 4);
        std::memcpy(&height, h + 8, 4);
        std::memcpy(&bits, h + 14, 2);
        EXPECT_EQ(width, 161);
        EXPECT_EQ(height, 16);
        EXPECT_EQ(bits, 24);
    }
    EXPECT_EQ(FindResourceA(lib, MAKEINTRESOURCEA(130), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceA(lib, MAKEINTRESOURCEA(129), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST(Resources, CommittedBitmapIsTheDrawersOutput) {
    marvane_test::TempDir dir;
    std::string out = dir / "b.bmp";
    std::string cmd = std::string(MARVANE_TEST_GEN_BITMAP129) + " " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(marvane_test::ReadFile(out),
              marvane_test::ReadFile(std::string(MARVANE_SOURCE_DIR) + "/res/bitmap129.bmp"));
}

TEST(Resources, LibraryVersionRecord) {
    DWORD handle = 99;
    DWORD size = GetFileVersionInfoSizeA(MARVANE_LIBRARY_FILE, &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::string block(size, '\0');
    ASSERT_FALSE(GetFileVersionInfoA(MARVANE_LIBRARY_FILE, 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(GetFileVersionInfoA(MARVANE_LIBRARY_FILE, 0, size, block.data()));
    void* p = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &p, &len));
    ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    auto* fixed = static_cast<VS_FIXEDFILEINFO*>(p);
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00060000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00040004u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00060000u);
    EXPECT_EQ(fixed->dwFileType, VFT_DLL);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &p, &len));
    WORD tr[2];
    std::memcpy(tr, p, 4);
    EXPECT_EQ(tr[0], 1033);
    EXPECT_EQ(tr[1], 1200);
    struct {
        const char* key;
        const char* value;
    } fields[] = {{"CompanyName", "TOLVEK"},       {"FileDescription", "DLL Marvane"},
                  {"InternalName", "Marvane"},     {"OriginalFilename", "Marvane.dll"},
                  {"ProductName", "Marvane"},      {"FileVersion", "6, 0, 4, 4"},
                  {"ProductVersion", "6, 0, 4, 4"}};
    for (const auto& f : fields) {
        std::string q = std::string("\\StringFileInfo\\040904b0\\") + f.key;
        ASSERT_TRUE(VerQueryValueA(block.data(), q.c_str(), &p, &len)) << f.key;
        EXPECT_STREQ(static_cast<const char*>(p), f.value);
        EXPECT_EQ(len, std::strlen(f.value) + 1);
    }
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040c04b0\\CompanyName", &p, &len));
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\Missing", &p, &len));
    EXPECT_EQ(GetFileVersionInfoSizeA("/nonexistent/none.so", nullptr), 0u);
}

TEST_P(LanguageModule, FilesByIdTextAndLanguage) {
    HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(5), RT_RCDATA);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Bytes(module, r), std::string("raw\0;bytes\n", 11));
    EXPECT_EQ(FindResourceA(module, "#5", RT_RCDATA), r);
    HRSRC named = FindResourceA(module, "main", "config"); // text names ignore case
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(Bytes(module, named), Bytes(module, r));
    HRSRC empty = FindResourceA(module, "EMPTY", RT_RCDATA);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SizeofResource(module, empty), 0u);

    EXPECT_NE(FindResourceExA(module, RT_RCDATA, MAKEINTRESOURCEA(6), 1033), nullptr);
    EXPECT_NE(FindResourceExA(module, RT_RCDATA, MAKEINTRESOURCEA(6), MAKELANGID(0x09, 2)),
              nullptr);
    EXPECT_EQ(FindResourceExA(module, RT_RCDATA, MAKEINTRESOURCEA(6), 1036), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
    // The library's table is not seen through the language module, nor the reverse.
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(129), RT_BITMAP), nullptr);
    EXPECT_EQ(FindResourceA(Library(), MAKEINTRESOURCEA(5), RT_RCDATA), nullptr);
    EXPECT_EQ(SizeofResource(module, reinterpret_cast<HRSRC>(&r)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// An icon is a group directory (6-byte header, 14-byte entries naming RT_ICON images) and its
// images, which LoadIconA puts back together.
TEST_P(LanguageModule, IconGroupAndImages) {
    HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(7), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    std::string dir = Bytes(module, group);
    std::string file = Source("one.ico");
    ASSERT_EQ(dir.size(), 6u + 14u);
    EXPECT_EQ(dir.substr(0, 6), file.substr(0, 6));
    EXPECT_EQ(dir.substr(6, 12), file.substr(6, 12)); // size, colours, planes, bits, bytes
    WORD id = Word(dir, 18);
    HRSRC image = FindResourceA(module, MAKEINTRESOURCEA(id), RT_ICON);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Bytes(module, image), file.substr(22, Word(dir, 14))); // dwBytesInRes
    EXPECT_EQ(
        LookupIconIdFromDirectoryEx(
            reinterpret_cast<PBYTE>(LockResource(LoadResource(module, group))), TRUE, 0, 0, 0),
        id);

    HICON icon = LoadIconA(module, MAKEINTRESOURCEA(7));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectA(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_TRUE(info.fIcon);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(77)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_P(LanguageModule, LoadStringLimits) {
    char buf[64];
    EXPECT_EQ(LoadStringA(module, 1, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Bonjour");
    EXPECT_EQ(LoadStringA(module, 17, buf, sizeof buf), 28);
    EXPECT_STREQ(buf, "tab\there \"quoted\" back\\slash");
    EXPECT_EQ(LoadStringA(module, 2, buf, sizeof buf), 17);
    EXPECT_STREQ(buf, "Éléphant; été");

    struct Case {
        int capacity;
        int result;
        const char* text;
    } cases[] = {{1, 0, ""}, {2, 0, ""}, {3, 2, "É"}, {4, 3, "Él"}, {5, 3, "Él"}, {6, 5, "Élé"}};
    for (const Case& c : cases) {
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(LoadStringA(module, 2, buf, c.capacity), c.result) << c.capacity;
        EXPECT_STREQ(buf, c.text) << c.capacity;
        EXPECT_EQ(buf[c.capacity], 'x'); // nothing past the capacity
    }
    const char* direct = nullptr;
    EXPECT_EQ(LoadStringA(module, 1, reinterpret_cast<LPSTR>(&direct), 0), 7);
    ASSERT_NE(direct, nullptr);
    EXPECT_STREQ(direct, "Bonjour");

    std::strcpy(buf, "old");
    EXPECT_EQ(LoadStringA(module, 3, buf, sizeof buf), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(LoadStringA(module, 40, buf, sizeof buf), 0); // present but empty
    EXPECT_EQ(LoadStringA(module, 1, nullptr, 10), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Without a language, the user's language wins over the order of the script.
TEST_P(LanguageModule, UserLanguagePicksStrings) {
    char buf[64];
    struct Case {
        const char* locale;
        const char* text;
    } cases[] = {{"fr_FR.UTF-8", "Bonjour"},
                 {"fr_CA.UTF-8", "Bonjour"},
                 {"C", "Hello"},
                 {"en_GB.UTF-8", "Hello"},
                 {"de_DE.UTF-8", "Hello"}};
    for (const Case& c : cases) {
        marvane_test::ScopedEnv env("LC_ALL", c.locale);
        EXPECT_GT(LoadStringA(module, 1, buf, sizeof buf), 0) << c.locale;
        EXPECT_STREQ(buf, c.text) << c.locale;
    }
}

TEST_P(LanguageModule, StringBlocksAndVersion) {
    // Identifiers 16..31 form block 2: sixteen counted UTF-16 strings.
    HRSRC block = FindResourceA(module, MAKEINTRESOURCEA(2), RT_STRING);
    ASSERT_NE(block, nullptr);
    std::string bytes = Bytes(module, block);
    ASSERT_GE(bytes.size(), 2u + 2u + 56u + 14u * 2u);
    EXPECT_EQ(Word(bytes, 0), 0u); // id 16 is absent
    EXPECT_EQ(Word(bytes, 2), 28u);
    std::string text;
    for (size_t i = 0; i < 28; ++i)
        text += static_cast<char>(Word(bytes, 4 + 2 * i));
    EXPECT_EQ(text, "tab\there \"quoted\" back\\slash");
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(9), RT_STRING), nullptr);

    char path[4096];
    ASSERT_GT(GetModuleFileNameA(module, path, sizeof path), 0u);
    DWORD size = GetFileVersionInfoSizeA(path, nullptr);
    ASSERT_GT(size, 0u);
    std::string data(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, data.data()));
    void* p;
    UINT len;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040C04B0\\ProductName", &p, &len));
    EXPECT_STREQ(static_cast<const char*>(p), "Marvane (français)");
    EXPECT_EQ(len, std::strlen("Marvane (français)") + 1);
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", &p, &len));
    EXPECT_EQ(static_cast<VS_FIXEDFILEINFO*>(p)->dwFileVersionLS, 0x00030004u);
    // The stored record is the Win32 one.
    HRSRC v = FindResourceA(module, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
    ASSERT_NE(v, nullptr);
    std::string record = Bytes(module, v);
    EXPECT_EQ(Word(record, 0), record.size());
    EXPECT_EQ(Word(record, 2), sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(Word(record, 6), 'V');
    EXPECT_EQ(data.substr(0, record.size()), record);
}

INSTANTIATE_TEST_SUITE_P(Compiled, LanguageModule, ::testing::Values(0, 1),
                         [](const auto& info) { return info.index == 0 ? "Script" : "Manifest"; });

// Statements only a resource script has: cursors, a file named with backslashes, inline data,
// dialogs, menus and accelerators in their compiled forms.
struct ScriptModule : ::testing::Test {
    void SetUp() override {
        module = LoadLibraryA(MARVANE_TEST_RESOURCE_MODULE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }
    HMODULE module = nullptr;
};

TEST_F(ScriptModule, ScriptOnlyStatements) {
    HRSRC strip = FindResourceA(module, MAKEINTRESOURCEA(9), RT_BITMAP);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(
        Bytes(module, strip),
        marvane_test::ReadFile(std::string(MARVANE_SOURCE_DIR) + "/res/bitmap129.bmp").substr(14));

    HCURSOR cursor = LoadCursorA(module, MAKEINTRESOURCEA(8));
    ASSERT_NE(cursor, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 3u);
    EXPECT_EQ(info.yHotspot, 5u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(cursor);

    HRSRC inline_ = FindResourceA(module, MAKEINTRESOURCEA(42), MAKEINTRESOURCEA(300));
    ASSERT_NE(inline_, nullptr);
    EXPECT_EQ(Bytes(module, inline_), std::string("inline\x34\x12\0\0\x07\0", 12));

    HRSRC dialog = FindResourceA(module, MAKEINTRESOURCEA(100), RT_DIALOG);
    ASSERT_NE(dialog, nullptr);
    std::string dlg = Bytes(module, dialog);
    EXPECT_EQ(Word(dlg, 0), 1u); // DLGTEMPLATEEX
    EXPECT_EQ(Word(dlg, 2), 0xFFFFu);
    EXPECT_EQ(Word(dlg, 16), 18u); // items
    // Each control statement gives its class and styles.
    struct Expected {
        WORD id, cls;
        DWORD style; // bits that must be set
        DWORD mask;  // bits compared
    } controls[] = {
        {1101, 0x81, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0xFFFFFFFF & ~WS_VISIBLE & ~WS_CHILD},
        {1102, 0x83, LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, LBS_NOINTEGRALHEIGHT},
        {IDOK, 0x80, BS_DEFPUSHBUTTON | WS_TABSTOP, BS_TYPEMASK | WS_TABSTOP},
        {IDCANCEL, 0x80, BS_PUSHBUTTON | WS_TABSTOP, BS_TYPEMASK | WS_TABSTOP},
        {1110, 0x80, BS_CHECKBOX, BS_TYPEMASK},
        {1111, 0x80, BS_AUTOCHECKBOX, BS_TYPEMASK},
        {1112, 0x80, BS_RADIOBUTTON, BS_TYPEMASK},
        {1113, 0x80, BS_AUTORADIOBUTTON, BS_TYPEMASK},
        {1114, 0x80, BS_3STATE, BS_TYPEMASK},
        {1115, 0x80, BS_AUTO3STATE, BS_TYPEMASK},
        {1116, 0x85, CBS_DROPDOWNLIST, 0x3},
        {1117, 0x84, SBS_HORZ, SBS_VERT},
        {1118, 0x82, SS_ICON, SS_TYPEMASK},
    };
    size_t at = 26; // after the header's fixed part: menu, class, title and font follow
    auto skipText = [&] {
        if (Word(dlg, at) == 0xFFFF) {
            at += 4;
            return;
        }
        while (Word(dlg, at) != 0)
            at += 2;
        at += 2;
    };
    skipText(); // menu
    skipText(); // class
    skipText(); // title
    at += 6;    // point size, weight, italic, character set
    skipText(); // face
    int found = 0;
    for (int i = 0; i < 18; ++i) {
        at = (at + 3) & ~size_t(3);
        DWORD style = Word(dlg, at + 8) | DWORD(Word(dlg, at + 10)) << 16;
        DWORD id = Word(dlg, at + 20) | DWORD(Word(dlg, at + 22)) << 16;
        WORD cls = Word(dlg, at + 24) == 0xFFFF ? Word(dlg, at + 26) : 0;
        at += 24;
        skipText(); // class
        skipText(); // text
        at += 2 + Word(dlg, at);
        for (const Expected& e : controls)
            if (e.id == id) {
                ++found;
                EXPECT_EQ(cls, e.cls) << id;
                EXPECT_EQ(style & e.mask, e.style & e.mask) << "control " << id;
            }
    }
    EXPECT_EQ(found, 13);

    HRSRC menu = FindResourceA(module, MAKEINTRESOURCEA(200), RT_MENU);
    ASSERT_NE(menu, nullptr);
    std::string m = Bytes(module, menu);
    EXPECT_EQ(Word(m, 0), 0u);            // version 0, header size 0
    EXPECT_EQ(Word(m, 4), 0x10u | 0x80u); // the only top item: MF_POPUP | MF_END
    HRSRC menuEx = FindResourceA(module, MAKEINTRESOURCEA(201), RT_MENU);
    ASSERT_NE(menuEx, nullptr);
    EXPECT_EQ(Word(Bytes(module, menuEx), 0), 1u); // extended menu

    HRSRC acc = FindResourceA(module, MAKEINTRESOURCEA(300), MAKEINTRESOURCEA(9));
    ASSERT_NE(acc, nullptr);
    std::string a = Bytes(module, acc);
    ASSERT_EQ(a.size(), 16u);             // two entries of flags, key, command, padding
    EXPECT_EQ(Word(a, 0), 0x01u | 0x08u); // FVIRTKEY | FCONTROL
    EXPECT_EQ(Word(a, 2), 'Q');
    EXPECT_EQ(Word(a, 4), 1001u);
    EXPECT_EQ(Word(a, 8), 0x01u | 0x80u); // the last entry is marked
    EXPECT_EQ(Word(a, 10), VK_F5);
}
