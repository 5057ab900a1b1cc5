// Icons extracted from files, shortened paths, registry subtrees and file associations.
#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

struct Compact {
    const char* src;
    UINT cch;
    const char* want;
};

// The colour in the middle of an icon drawn at its own size, and that size.
COLORREF Middle(HICON icon, int* size) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return CLR_INVALID;
    BITMAP bm{};
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    *size = bm.bmWidth;
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, *size, *size);
    HGDIOBJ old = SelectObject(dc, canvas);
    DrawIconEx(dc, 0, 0, icon, *size, *size, 0, nullptr, DI_NORMAL);
    COLORREF c = GetPixel(dc, *size / 2, *size / 2);
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return c;
}

} // namespace

TEST(PathCompactPathEx, ShortensFolderThenName) {
    const Compact cases[] = {
        {"C:\\path1\\path2\\sample.txt", 30, "C:\\path1\\path2\\sample.txt"},
        {"C:\\path1\\path2\\sample.txt", 26, "C:\\path1\\path2\\sample.txt"}, // just fits
        {"C:\\path1\\path2\\sample.txt", 25, "C:\\path1\\...\\sample.txt"},
        {"C:\\path1\\path2\\sample.txt", 18, "C:\\...\\sample.txt"},
        {"C:\\path1\\path2\\sample.txt", 15, "...\\sample.txt"},
        {"C:\\path1\\path2\\sample.txt", 12, "sample.t..."},
        {"/home/ann/documents/notes.md", 20, "/home/.../notes.md"},
        {"/home/ann/documents/notes.md", 14, "/.../notes.md"},
        {"My Filename", 10, "My Fil..."},
        {"My Filename", 4, "..."},
        {"My Filename", 3, ".."},
        {"My Filename", 1, ""},
        {"caf\xc3\xa9-du-monde", 8, "caf..."}, // not inside the two bytes of the e
        {"\\\\server\\share\\folder\\file.doc", 24, "\\\\server\\...\\file.doc"},
    };
    for (const Compact& c : cases) {
        char out[MAX_PATH];
        std::memset(out, 'x', sizeof out);
        ASSERT_TRUE(PathCompactPathExA(out, c.src, c.cch, 0)) << c.src << " " << c.cch;
        EXPECT_STREQ(out, c.want) << c.src << " " << c.cch;
        EXPECT_LT(std::strlen(out), c.cch);
    }
    char out[8];
    EXPECT_FALSE(PathCompactPathExA(out, "abc", 0, 0));
    EXPECT_FALSE(PathCompactPathExA(nullptr, "abc", 8, 0));
    EXPECT_FALSE(PathCompactPathExA(out, nullptr, 8, 0));
}

TEST(ExtractIconEx, IconsOfAnIconFile) {
    std::string ico = std::string(MARVANE_SOURCE_DIR) + "/tests/win32/shell/res_icons/tray.ico";
    EXPECT_EQ(ExtractIconExA(ico.c_str(), -1, nullptr, nullptr, 0), 1u);
    HICON large = nullptr, small = nullptr;
    ASSERT_EQ(ExtractIconExA(ico.c_str(), 0, &large, &small, 1), 1u);
    int size = 0;
    EXPECT_EQ(Middle(large, &size), RGB(0, 0, 255)); // the blue 32 x 32 picture
    EXPECT_EQ(size, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(Middle(small, &size), RGB(255, 0, 0)); // the red 16 x 16 one
    EXPECT_EQ(size, GetSystemMetrics(SM_CXSMICON));
    DestroyIcon(large);
    DestroyIcon(small);
    HICON none = nullptr;
    EXPECT_EQ(ExtractIconExA(ico.c_str(), 1, &none, nullptr, 1), 0u); // only one icon
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ((UINT_PTR)ExtractIconA(nullptr, ico.c_str(), (UINT)-1), 1u);
    HICON first = ExtractIconA(nullptr, ico.c_str(), 0);
    EXPECT_NE(first, nullptr);
    DestroyIcon(first);
}

TEST(ExtractIconEx, IconGroupsOfAModule) {
    const char* module = MARVANE_TEST_ICON_MODULE; // groups TRAY and 3
    EXPECT_EQ(ExtractIconExA(module, -1, nullptr, nullptr, 0), 2u);
    HICON large[3] = {}, small[3] = {};
    EXPECT_EQ(ExtractIconExA(module, 0, large, small, 3), 2u); // only two there
    for (int i = 0; i < 2; ++i) {
        int size = 0;
        EXPECT_EQ(Middle(large[i], &size), RGB(0, 0, 255)) << i;
        EXPECT_EQ(Middle(small[i], &size), RGB(255, 0, 0)) << i;
        DestroyIcon(large[i]);
        DestroyIcon(small[i]);
    }
    EXPECT_EQ(large[2], nullptr);
    HICON byId = nullptr;
    EXPECT_EQ(ExtractIconExA(module, -3, &byId, nullptr, 1), 1u); // the group with identifier 3
    EXPECT_NE(byId, nullptr);
    DestroyIcon(byId);
    EXPECT_EQ(ExtractIconExA(module, -4, &byId, nullptr, 1), 0u);
    EXPECT_EQ(ExtractIconExA(module, 2, &byId, nullptr, 1), 0u);

    TempDir dir;
    std::string text = dir.Write("plain.txt", "not an icon");
    EXPECT_EQ(ExtractIconExA(text.c_str(), -1, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(ExtractIconExA((dir / "missing.ico").c_str(), -1, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(ExtractIconExA(nullptr, -1, nullptr, nullptr, 0), 0u);
}

TEST(EnumResourceNames, NamesFirstThenIdentifiers) {
    HMODULE module = LoadLibraryA(MARVANE_TEST_ICON_MODULE);
    ASSERT_NE(module, nullptr);
    std::vector<std::string> names;
    auto collect = [](HMODULE, LPCSTR, LPSTR name, LONG_PTR out) -> BOOL {
        auto* v = reinterpret_cast<std::vector<std::string>*>(out);
        v->push_back(IS_INTRESOURCE(name) ? "#" + std::to_string((ULONG_PTR)name) : name);
        return TRUE;
    };
    EXPECT_TRUE(EnumResourceNamesA(module, RT_GROUP_ICON, collect, (LONG_PTR)&names));
    EXPECT_EQ(names, (std::vector<std::string>{"TRAY", "#3"}));
    auto stop = [](HMODULE, LPCSTR, LPSTR, LONG_PTR) -> BOOL { return FALSE; };
    EXPECT_FALSE(EnumResourceNamesA(module, RT_GROUP_ICON, stop, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_ENUM_USER_STOP);
    EXPECT_FALSE(EnumResourceNamesA(module, RT_DIALOG, collect, (LONG_PTR)&names));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
    FreeLibrary(module);
}

TEST(SHDeleteKey, RemovesTheSubtree) {
    TempDir dir;
    ScopedEnv user("MARVANE_REGISTRY_USER", dir / "user.reg");
    for (const char* path : {"Software\\MarvaneTest\\A\\B\\C", "Software\\MarvaneTest\\Kept"}) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &k, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(k, "v", 0, REG_SZ, (const BYTE*)"x", 2);
        RegCloseKey(k);
    }
    EXPECT_EQ(SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\MarvaneTest\\A"), ERROR_SUCCESS);
    HKEY k;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\MarvaneTest\\A", 0, KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\MarvaneTest\\Kept", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\MarvaneTest\\A"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SHDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SHDeleteValueA(HKEY_CURRENT_USER, "Software\\MarvaneTest\\Kept", "v"), ERROR_SUCCESS);
    EXPECT_EQ(SHDeleteValueA(HKEY_CURRENT_USER, "Software\\MarvaneTest\\Kept", "v"),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\MarvaneTest"), ERROR_SUCCESS);
}

namespace {

// A desktop with its MIME database, association lists and applications in temporary folders.
class Associations : public ::testing::Test {
protected:
    Associations() {
        root.Write("data/mime/globs2", "50:text/x-marvane:*.mrv\n50:image/x-pic:*.pic\n"
                                       "50:text/x-added:*.add\n50:text/x-cached:*.cch\n"
                                       "50:text/x-orphan:*.orf\n");
        root.Write("config/mimeapps.list", "[Default Applications]\n"
                                           "text/x-marvane=missing.desktop;editor.desktop;\n"
                                           "[Added Associations]\ntext/x-added=editor.desktop\n");
        root.Write("config/test-mimeapps.list",
                   "[Default Applications]\ntext/x-added=viewer.desktop\n");
        root.Write("sys/applications/mimeapps.list",
                   "[Default Applications]\ntext/x-marvane=viewer.desktop\n"
                   "image/x-pic=viewer.desktop\ntext/x-orphan=gone.desktop\n");
        root.Write("sys/applications/mimeinfo.cache",
                   "[MIME Cache]\ntext/x-cached=viewer.desktop;\n");
        root.Write("data/applications/editor.desktop",
                   "[Desktop Entry]\nType=Application\nName=Marvane Editor\n"
                   "Name[fr]=Editeur\nExec=mrvedit --new-window %F %i\n");
        root.Write("sys/applications/viewer.desktop",
                   "[Desktop Entry]\nName=Picture Viewer\n"
                   "Exec=\"/opt/pic viewer/bin/view\" --file=%f -x \"say \\\"hi\\\"\"\n");
        std::string editor = root.Write("bin/mrvedit", "#!/bin/sh\n");
        chmod(editor.c_str(), 0755);
    }
    TempDir root;
    ScopedEnv dataHome{"XDG_DATA_HOME", root / "data"};
    ScopedEnv dataDirs{"XDG_DATA_DIRS", root / "sys"};
    ScopedEnv configHome{"XDG_CONFIG_HOME", root / "config"};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", root / "sysconfig"};
    ScopedEnv desktop{"XDG_CURRENT_DESKTOP", ""};
    ScopedEnv path{"PATH", root / "bin"};
};

struct AssocCase {
    const char* assoc;
    ASSOCSTR str;
    ASSOCF flags;
    const char* verb;
    std::string want; // empty: no association
};

std::string Query(ASSOCF flags, ASSOCSTR str, const char* assoc, const char* verb, HRESULT* hr) {
    char out[512];
    DWORD cch = sizeof out;
    *hr = AssocQueryStringA(flags, str, assoc, verb, out, &cch);
    return *hr == S_OK ? std::string(out) : std::string();
}

} // namespace

TEST_F(Associations, StringsOfTheDefaultApplication) {
    std::string editor = root / "bin/mrvedit";
    const AssocCase cases[] = {
        {".mrv", ASSOCSTR_EXECUTABLE, 0, nullptr, editor},
        {".mrv", ASSOCSTR_COMMAND, 0, "open", "\"" + editor + "\" --new-window \"%1\""},
        {".MRV", ASSOCSTR_FRIENDLYAPPNAME, 0, nullptr, "Marvane Editor"},
        {".mrv", ASSOCSTR_CONTENTTYPE, 0, nullptr, "text/x-marvane"},
        {"text/x-marvane", ASSOCSTR_FRIENDLYAPPNAME, 0, nullptr, "Marvane Editor"},
        {".mrv", ASSOCSTR_FRIENDLYAPPNAME, ASSOCF_NOUSERSETTINGS, nullptr, "Picture Viewer"},
        {".pic", ASSOCSTR_COMMAND, 0, nullptr,
         "\"/opt/pic viewer/bin/view\" \"--file=%1\" -x \"say \\\"hi\\\"\""},
        {".pic", ASSOCSTR_EXECUTABLE, 0, nullptr, "/opt/pic viewer/bin/view"},
        {".add", ASSOCSTR_FRIENDLYAPPNAME, 0, nullptr, "Marvane Editor"}, // added association
        {".cch", ASSOCSTR_FRIENDLYAPPNAME, 0, nullptr, "Picture Viewer"}, // the cache
        {".orf", ASSOCSTR_FRIENDLYAPPNAME, 0, nullptr, ""}, // its application is not installed
        {".zzz", ASSOCSTR_EXECUTABLE, 0, nullptr, ""},
        {".mrv", ASSOCSTR_COMMAND, 0, "print", ""},
        {".mrv", ASSOCSTR_INFOTIP, 0, nullptr, ""},
        {"mrv", ASSOCSTR_EXECUTABLE, 0, nullptr, ""},
    };
    for (const AssocCase& c : cases) {
        SCOPED_TRACE(std::string(c.assoc) + " " + std::to_string(c.str));
        HRESULT hr;
        std::string got = Query(c.flags, c.str, c.assoc, c.verb, &hr);
        if (c.want.empty()) {
            EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION));
        } else {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(got, c.want);
        }
    }
}

TEST_F(Associations, DesktopListComesFirst) {
    ScopedEnv current("XDG_CURRENT_DESKTOP", "Other:TEST");
    HRESULT hr;
    EXPECT_EQ(Query(0, ASSOCSTR_FRIENDLYAPPNAME, ".add", nullptr, &hr), "Picture Viewer");
}

TEST_F(Associations, BufferSizes) {
    DWORD cch = 0;
    EXPECT_EQ(AssocQueryStringA(0, ASSOCSTR_FRIENDLYAPPNAME, ".mrv", nullptr, nullptr, &cch),
              S_FALSE);
    EXPECT_EQ(cch, 15u); // "Marvane Editor" and its terminator
    char out[8];
    cch = sizeof out;
    EXPECT_EQ(AssocQueryStringA(0, ASSOCSTR_FRIENDLYAPPNAME, ".mrv", nullptr, out, &cch), S_OK);
    EXPECT_STREQ(out, "Marvane");
    cch = sizeof out;
    EXPECT_EQ(
        AssocQueryStringA(ASSOCF_NOTRUNCATE, ASSOCSTR_FRIENDLYAPPNAME, ".mrv", nullptr, out, &cch),
        E_POINTER);
    EXPECT_EQ(cch, 15u);
    EXPECT_EQ(AssocQueryStringA(0, ASSOCSTR_FRIENDLYAPPNAME, nullptr, nullptr, out, &cch),
              E_INVALIDARG);
    EXPECT_EQ(AssocQueryStringA(0, ASSOCSTR_FRIENDLYAPPNAME, ".mrv", nullptr, out, nullptr),
              E_INVALIDARG);
}
