// Path helpers of the shell: splitting, joining and changing paths in MAX_PATH buffers, and
// wildcard matching by the rules of FindFirstFileA.
#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace {

TEST(ShellPaths, MatchSpec) {
    struct Case {
        const char* file;
        const char* spec;
        bool match;
    };
    const Case cases[] = {
        {"photo.BMP", "*.bmp", true},
        {"photo.bmp", "*.jpg", false},
        {"photo.bmp", "*.jpg;*.bmp", true},
        {"photo.bmp", "*.jpg; *.bmp", true},
        {"photo", "*.*", true},
        {"photo", "*.", true},
        {"photo.bmp", "*.", false},
        {"a1.txt", "a?.txt", true},
        {"a12.txt", "a?.txt", false},
        // The DOS readings of FindFirstFileA's matcher: '?' before a dot may match nothing, a
        // dot before '*' may match the end of the name.
        {"a.txt", "a?.txt", true},
        {"photo", "photo.*", true},
        {"C:\\data\\photo.bmp", "*.bmp", true},
        {"C:\\data\\photo.bmp", "photo.bmp", false},
        {"", "*", true},
        {"été.txt", "ÉTÉ.TXT", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathMatchSpecA(c.file, c.spec) != FALSE, c.match) << c.file << " " << c.spec;
    // Without PMSF_MULTIPLE the semicolon does not separate patterns, so nothing matches. S_FALSE
    // still passes SUCCEEDED, so callers have to compare with S_OK.
    EXPECT_EQ(PathMatchSpecExA("a.bmp", "*.jpg;*.bmp", PMSF_NORMAL), S_FALSE);
    EXPECT_EQ(PathMatchSpecExA("a.bmp", "*.jpg;*.bmp", PMSF_MULTIPLE), S_OK);
    EXPECT_EQ(PathMatchSpecExA(nullptr, "*", PMSF_NORMAL), E_INVALIDARG);
}

TEST(ShellPaths, FindParts) {
    struct Case {
        const char* path;
        const char* name;
        const char* ext;
    };
    // A trailing separator does not start an empty name, so "C:\dir\" yields "dir\". Dots in
    // folder names are no extensions, and of several dots in the file name the last one counts.
    const Case cases[] = {
        {"C:\\dir\\file.txt", "file.txt", ".txt"},
        {"/home/ann/photo.tar.gz", "photo.tar.gz", ".gz"},
        {"C:\\dir.v2\\file", "file", ""},
        {"C:\\dir\\", "dir\\", ""},
        {"file", "file", ""},
        {"C:file.ini", "file.ini", ".ini"},
        {".profile", ".profile", ".profile"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(PathFindFileNameA(c.path), c.name) << c.path;
        const char* ext = PathFindExtensionA(c.path);
        EXPECT_STREQ(ext, c.ext) << c.path;
        // The result must point into the given path, at its terminator when there is no extension.
        // Comparing text alone would also accept a pointer to some other empty string.
        EXPECT_TRUE(ext >= c.path && ext <= c.path + std::strlen(c.path));
    }
    EXPECT_EQ(PathFindFileNameA(nullptr), nullptr);
}

TEST(ShellPaths, ChangeInPlace) {
    struct Case {
        const char* op;
        const char* path;
        const char* arg;
        const char* result;
        bool ok;
    };
    // The last column is the expected return value. Taking the file part from "file" leaves an
    // empty string and counts as a change, whereas "C:\" has nothing to remove and gives false. A
    // root keeps its separator, and an extension that is already there is not replaced by addext.
    const Case cases[] = {
        {"removespec", "C:\\dir\\file.txt", nullptr, "C:\\dir", true},
        {"removespec", "C:\\file.txt", nullptr, "C:\\", true},
        {"removespec", "C:\\", nullptr, "C:\\", false},
        {"removespec", "/home/ann", nullptr, "/home", true},
        {"removespec", "/ann", nullptr, "/", true},
        {"removespec", "file", nullptr, "", true},
        {"rename", "C:\\dir\\file.txt", ".bak", "C:\\dir\\file.bak", true},
        {"rename", "C:\\dir.v2\\file", ".ini", "C:\\dir.v2\\file.ini", true},
        {"append", "C:\\dir", "file.txt", "C:\\dir\\file.txt", true},
        {"append", "C:\\dir\\", "\\sub\\file", "C:\\dir\\sub\\file", true},
        {"append", "/home/ann", "docs", "/home/ann/docs", true},
        {"append", "C:\\dir\\sub", "..\\file", "C:\\dir\\file", true},
        {"append", "C:\\a", ".\\b\\.\\c", "C:\\a\\b\\c", true},
        {"addbackslash", "C:\\dir", nullptr, "C:\\dir\\", true},
        {"addbackslash", "/home", nullptr, "/home/", true},
        {"removebackslash", "C:\\dir\\", nullptr, "C:\\dir", true},
        {"removebackslash", "C:\\", nullptr, "C:\\", true},
        {"strippath", "C:\\dir\\file.txt", nullptr, "file.txt", true},
        {"removeext", "C:\\dir\\file.txt", nullptr, "C:\\dir\\file", true},
        {"addext", "C:\\dir\\file", ".txt", "C:\\dir\\file.txt", true},
        {"addext", "C:\\dir\\file.ini", ".txt", "C:\\dir\\file.ini", false},
        {"striproot", "C:\\dir\\file", nullptr, "C:\\", true},
        {"striproot", "dir\\file", nullptr, "dir\\file", false},
    };
    for (const Case& c : cases) {
        char buf[MAX_PATH];
        // The functions edit the buffer in place, so each case starts from a new copy of its path.
        std::strcpy(buf, c.path);
        std::string op = c.op;
        // Stays true for strippath and removeext, whose calls give no result to check.
        bool ok = true;
        if (op == "removespec")
            ok = PathRemoveFileSpecA(buf);
        else if (op == "rename")
            ok = PathRenameExtensionA(buf, c.arg);
        else if (op == "append")
            ok = PathAppendA(buf, c.arg);
        else if (op == "addbackslash")
            ok = PathAddBackslashA(buf) != nullptr;
        else if (op == "removebackslash")
            ok = PathRemoveBackslashA(buf) != nullptr;
        else if (op == "strippath")
            PathStripPathA(buf);
        else if (op == "removeext")
            PathRemoveExtensionA(buf);
        else if (op == "addext")
            ok = PathAddExtensionA(buf, c.arg);
        else if (op == "striproot")
            ok = PathStripToRootA(buf);
        EXPECT_EQ(ok, c.ok) << c.op << " " << c.path;
        EXPECT_STREQ(buf, c.result) << c.op << " " << c.path;
    }
}

TEST(ShellPaths, CombineAndRefuseLongResults) {
    char buf[MAX_PATH];
    // The joined path is simplified as well: "sub\.." cancels out and leaves only the file.
    EXPECT_STREQ(PathCombineA(buf, "C:\\dir", "sub\\..\\file"), "C:\\dir\\file");
    EXPECT_STREQ(PathCombineA(buf, "C:\\dir", "D:\\other"), "D:\\other");
    // A leading backslash means the root of the first path's drive, so C: is kept and its folders
    // are dropped.
    EXPECT_STREQ(PathCombineA(buf, "C:\\dir\\sub", "\\top"), "C:\\top");
    // More ".." than there are folders stops at the root instead of going above it.
    EXPECT_STREQ(PathCombineA(buf, "C:\\a\\..\\..\\..", nullptr), "C:\\");
    std::strcpy(buf, "C:\\dir");
    EXPECT_STREQ(PathCombineA(buf, buf, "file"), "C:\\dir\\file")
        << "the destination may be a source";
    EXPECT_EQ(PathCombineA(buf, nullptr, nullptr), nullptr);

    // Results of MAX_PATH characters or more are refused and the buffer is kept.
    std::string base = "C:\\" + std::string(250, 'd');
    std::strcpy(buf, base.c_str());
    EXPECT_FALSE(PathAppendA(buf, "a-long-enough-name"));
    EXPECT_EQ(std::string(buf), base);
    EXPECT_FALSE(PathRenameExtensionA(buf, ".a-very-long-extension"));
    EXPECT_EQ(std::string(buf), base);
    // 259 characters and the terminator fill the buffer exactly, so there is no room for one more
    // backslash.
    std::string full(MAX_PATH - 1, 'x');
    std::strcpy(buf, full.c_str());
    EXPECT_EQ(PathAddBackslashA(buf), nullptr);
    EXPECT_EQ(std::string(buf), full);
    // Unlike PathAppendA, which keeps the old text, a combine that fails leaves the destination
    // empty.
    EXPECT_EQ(PathCombineA(buf, base.c_str(), "a-long-enough-name"), nullptr);
    EXPECT_STREQ(buf, "");
}

TEST(ShellPaths, Predicates) {
    marvane_test::TempDir dir;
    std::string file = dir.Write("a.txt", "x");
    EXPECT_TRUE(PathFileExistsA(file.c_str()));
    EXPECT_FALSE(PathFileExistsA((dir / "none").c_str()));
    EXPECT_FALSE(PathFileExistsA(""));
    // The success value is the attribute bit, not TRUE, so callers should test for nonzero.
    EXPECT_EQ(PathIsDirectoryA(dir.path().c_str()), (BOOL)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(PathIsDirectoryA(file.c_str()));
    EXPECT_FALSE(PathIsDirectoryA((dir / "none").c_str()));
    struct Case {
        const char* path;
        bool relative, root, spec;
    };
    // The three answers are independent: "C:" is neither relative, nor a root, nor a plain file
    // name, and a share without further folders counts as a root.
    const Case cases[] = {
        {"C:\\", false, true, false},
        {"C:\\dir", false, false, false},
        {"\\", false, true, false},
        {"/", false, true, false},
        {"dir\\file", true, false, false},
        {"file.txt", true, false, true},
        {"\\\\server\\share", false, true, false},
        {"C:", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathIsRelativeA(c.path) != FALSE, c.relative) << c.path;
        EXPECT_EQ(PathIsRootA(c.path) != FALSE, c.root) << c.path;
        EXPECT_EQ(PathIsFileSpecA(c.path) != FALSE, c.spec) << c.path;
    }
    // Quoting lengthens the text by two characters in place, so the buffer needs spare room.
    char quoted[MAX_PATH] = "C:\\Program Files\\app";
    EXPECT_TRUE(PathQuoteSpacesA(quoted));
    EXPECT_STREQ(quoted, "\"C:\\Program Files\\app\"");
    PathUnquoteSpacesA(quoted);
    EXPECT_STREQ(quoted, "C:\\Program Files\\app");
}

} // namespace

TEST(ShellStrings, SearchesTrimsAndCompares) {
    // The dots are at 5 and 11, the A at 6 and the capital P of the extension at 13. The expected
    // results are offsets from the start of this string.
    const char* s = "Photo.Album.JPG";
    EXPECT_EQ(StrChrA(s, '.'), s + 5);
    EXPECT_EQ(StrRChrA(s, nullptr, '.'), s + 11);
    EXPECT_EQ(StrRChrA(s, s + 11, '.'), s + 5); // before the end given
    EXPECT_EQ(StrChrA(s, 'x'), nullptr);
    EXPECT_EQ(StrChrIA(s, 'a'), s + 6);
    EXPECT_EQ(StrRChrIA(s, nullptr, 'p'), s + 13);
    EXPECT_EQ(StrStrIA(s, "album"), s + 6);
    EXPECT_EQ(StrStrA(s, "album"), nullptr);
    const char* utf = "caf\xC3\xA9 cr\xC3\xA8me";
    // The bytes before it are "caf", the two of the first accented letter, a space and "cr", which
    // puts the match at offset 8.
    EXPECT_EQ(StrChrA(utf, 0xE8), utf + 8); // a character beyond ASCII, in its UTF-8 form
    char t[] = "  \t[name]\t  ";
    // Only the ends are trimmed, until a character outside the set is met. A second call finds
    // nothing to remove and returns FALSE.
    EXPECT_TRUE(StrTrimA(t, " \t[]"));
    EXPECT_STREQ(t, "name");
    EXPECT_FALSE(StrTrimA(t, " "));
    EXPECT_LT(StrCmpIA("apple", "BANANA"), 0);
    EXPECT_EQ(StrCmpIA("Apple", "aPPLE"), 0);
    // Seven characters cover just "Picture", so the differing digits are not reached and only case
    // can make a difference.
    EXPECT_EQ(StrCmpNIA("Picture001", "PICTURE999", 7), 0);
    EXPECT_NE(StrCmpNA("Picture001", "PICTURE999", 7), 0);
    // Drives count from 0 for A, which makes C number 2; a share has no drive and gives -1.
    EXPECT_EQ(PathGetDriveNumberA("c:\\x"), 2);
    EXPECT_EQ(PathGetDriveNumberA("\\\\server\\share"), -1);
}

TEST(ShellStrings, LogicalOrderAndByteSizes) {
    struct Order {
        const wchar_t *a, *b;
        int sign;
    };
    // Runs of digits compare by their value: 2 comes before 10, and 010 equals 10. Letters compare
    // without regard to case.
    for (const Order& o :
         {Order{L"img2.png", L"img10.png", -1}, Order{L"img010", L"img10", 0},
          Order{L"IMG5", L"img5", 0}, Order{L"a", L"a1", -1}, Order{L"img10b", L"img10a", 1}}) {
        int r = StrCmpLogicalW(o.a, o.b);
        // Only the sign of the result is checked, so it is reduced to -1, 0 or 1 first.
        EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, o.sign) << std::string(o.a, o.a + wcslen(o.a));
    }
    struct Size {
        unsigned long long n;
        const char* text;
    };
    char buf[32];
    // Digits are cut and not rounded: 2047 / 1024 is 1.999 and shows as 1.99, and 11140 bytes are
    // 10.87 KB and show as 10.8. The unit changes at 1024, so 1000 KB keeps four digits.
    for (const Size& c :
         {Size{0, "0 bytes"}, Size{1023, "1023 bytes"}, Size{1024, "1.00 KB"},
          Size{2047, "1.99 KB"}, Size{10 * 1024 + 900, "10.8 KB"}, Size{1000 * 1024, "1000 KB"},
          Size{1536ull << 20, "1.50 GB"}, Size{5ull << 40, "5.00 TB"}}) {
        ASSERT_NE(StrFormatByteSize64A((LONGLONG)c.n, buf, sizeof buf), nullptr) << c.n;
        EXPECT_STREQ(buf, c.text) << c.n;
    }
    EXPECT_STREQ(StrFormatByteSizeA(532, buf, sizeof buf), "532 bytes");
    EXPECT_EQ(StrFormatByteSizeA(1024, buf, 5), nullptr); // "1.00 KB" does not fit
}

TEST(ShellStrings, CreateDirectoryEx) {
    marvane_test::TempDir d;
    std::string deep = d / "a/b/c";
    // Missing parents are created too, as neither a nor a/b exists before the call.
    EXPECT_EQ(SHCreateDirectoryExA(nullptr, deep.c_str(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(PathIsDirectoryA(deep.c_str()));
    EXPECT_EQ(SHCreateDirectoryExA(nullptr, deep.c_str(), nullptr), ERROR_ALREADY_EXISTS);
    std::string file = d.Write("f.txt", "x");
    // An existing file gives a different code from an existing folder, so a caller can accept the
    // second and still report the first.
    EXPECT_EQ(SHCreateDirectoryExA(nullptr, file.c_str(), nullptr), ERROR_FILE_EXISTS);
    // Here a file stands where a parent folder is needed, so the path cannot be completed.
    EXPECT_EQ(SHCreateDirectoryExA(nullptr, (file + "/under").c_str(), nullptr),
              ERROR_PATH_NOT_FOUND);
    // The path must be absolute; a relative one is refused instead of being resolved against the
    // current directory.
    EXPECT_EQ(SHCreateDirectoryExA(nullptr, "relative\\dir", nullptr), ERROR_BAD_PATHNAME);
}
