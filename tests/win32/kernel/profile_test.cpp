// Private profile files: reading, listing, writing and the Windows folder, on real files.
#include "testing_support.h"
#include "win32/windows.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

using marvane_test::ReadFile;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

// Calls the API and returns the text up to the first zero; the count the call returned goes to ret
// when one is given. The buffer is prefilled with '#', so the terminating zero has to come from
// the call.
std::string Get(const char* app, const char* key, const char* def, const std::string& file,
                DWORD size = 260, DWORD* ret = nullptr) {
    std::vector<char> buf(size + 1, '#');
    DWORD n = GetPrivateProfileStringA(app, key, def, buf.data(), size, file.c_str());
    if (ret)
        *ret = n;
    return std::string(buf.data());
}

// Splits a list of texts each followed by a zero, ending with a second zero; n (the result of
// the call) must point at that second zero or at the zero of the last text.
std::vector<std::string> List(const char* buf, DWORD n) {
    std::vector<std::string> out;
    for (size_t i = 0; buf[i] != 0; i += out.back().size() + 1)
        out.emplace_back(buf + i);
    // For a list holding just "k" the buffer is k, 0, 0 and n is 2, the second zero. Cut to three
    // bytes, "alpha" gives a, 0, 0 with n = 1, the zero of the last text.
    EXPECT_EQ(buf[n], 0);
    return out;
}

// Shared by several tests, which rely on its oddities: the key Baud Rate appears twice in
// different case, [PORT] repeats [Port], and there are a comment, a line without '=', an unclosed
// quote and an empty value. Changing a line changes the expected lists below.
const char* kSample = "; settings\r\n"
                      "[Port]\r\n"
                      "  Baud Rate =  9600  \r\n"
                      "Name=\"  quoted  \"\r\n"
                      "Single='x'\r\n"
                      "Half=\"open\r\n"
                      ";Commented=1\r\n"
                      "no equals sign\r\n"
                      "Baud rate=1200\r\n"
                      "Empty=\r\n"
                      "\r\n"
                      "[Other]\r\n"
                      "k=v\r\n"
                      "[PORT]\r\n"
                      "Late=1\r\n";

} // namespace

TEST(Profile, ReadsValuesAsDocumented) {
    TempDir dir;
    std::string f = dir.Write("a.ini", kSample);
    struct Case {
        const char *app, *key, *def, *expected;
    } cases[] = {
        {"Port", "Baud Rate", "", "9600"},    // blanks around key and value ignored
        {"port", "BAUD RATE", "", "9600"},    // names without regard to case
        {"Port", "Name", "", "  quoted  "},   // one pair of quotes removed
        {"Port", "Single", "", "x"},          // single quotes too
        {"Port", "Half", "", "\"open"},       // a lone quote stays
        {"Port", ";Commented", "d", "d"},     // comments are no keys
        {"Port", "no equals sign", "d", "d"}, // a line without '=' is no key
        {"Port", "Empty", "d", ""},           // an empty value is a value
        {"Port", "Late", "d", "d"},           // a duplicated section: the first wins
        {"Other", "k", "", "v"},              //
        {"Missing", "k", "dflt  ", "dflt"},   // default loses its trailing blanks
        {"Port", "Missing", nullptr, ""},     // null default is the empty text
    };
    // Each row is one lookup. A def of "d" tells a missing key, which returns it, from a key that
    // is present with no text.
    for (const auto& c : cases)
        EXPECT_EQ(Get(c.app, c.key, c.def, f), c.expected) << c.app << "/" << c.key;
}

// The section has "Baud Rate" with 9600 and later "Baud rate" with 1200. The name asked for
// matches neither in case, so position in the file decides.
TEST(Profile, DuplicateKeyFirstWins) {
    TempDir dir;
    std::string f = dir.Write("a.ini", kSample);
    EXPECT_EQ(Get("Port", "baud rate", "", f), "9600");
}

TEST(Profile, TruncatesValueToBuffer) {
    TempDir dir;
    std::string f = dir.Write("a.ini", "[s]\nk=abcdefgh\n");
    DWORD n = 0;
    // Five bytes leave room for four characters and the zero, and the result counts only the
    // characters.
    EXPECT_EQ(Get("s", "k", "", f, 5, &n), "abcd");
    EXPECT_EQ(n, 4u); // nSize - 1
    // One byte holds just the terminating zero.
    EXPECT_EQ(Get("s", "k", "", f, 1, &n), "");
    EXPECT_EQ(n, 0u);
    // The default is cut by the same rule as a stored value: size 4 leaves "012".
    EXPECT_EQ(Get("s", "missing", "0123456789", f, 4, &n), "012");
    EXPECT_EQ(n, 3u);
}

TEST(Profile, ListsSectionsAndKeysWithDoubleZero) {
    TempDir dir;
    std::string f = dir.Write("a.ini", kSample);
    char buf[256];
    // Filled with '#' so that the zeros looked for below are known to be written by the call.
    std::memset(buf, '#', sizeof buf);
    // Every header and every key line in file order, repeated names included.
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, f.c_str());
    // The texts take 5 + 6 + 5 = 16 bytes with their zeros, so n is 16: buf[15] ends "PORT" and
    // buf[16] ends the list.
    EXPECT_EQ(List(buf, n), (std::vector<std::string>{"Port", "Other", "PORT"}));
    EXPECT_EQ(buf[n], 0);
    EXPECT_EQ(buf[n - 1], 0);

    // Only the first [Port] is listed, so Late from the later [PORT] is missing. The comment and
    // the line without '=' are left out, while both spellings of Baud Rate appear.
    n = GetPrivateProfileStringA("PORT", nullptr, "", buf, sizeof buf, f.c_str());
    EXPECT_EQ(List(buf, n), (std::vector<std::string>{"Baud Rate", "Name", "Single", "Half",
                                                      "Baud rate", "Empty"}));
    EXPECT_EQ(buf[n], 0);

    // Unlike the null-section call above, this one names a repeated section once.
    n = GetPrivateProfileSectionNamesA(buf, sizeof buf, f.c_str());
    EXPECT_EQ(List(buf, n), (std::vector<std::string>{"Port", "Other"}));

    // The blanks around key and value are gone, but the quotes stay, whereas reading the single
    // value removes them.
    n = GetPrivateProfileSectionA("port", buf, sizeof buf, f.c_str());
    EXPECT_EQ(List(buf, n),
              (std::vector<std::string>{"Baud Rate=9600", "Name=\"  quoted  \"", "Single='x'",
                                        "Half=\"open", "Baud rate=1200", "Empty="}));

    // Missing section: an empty list, two zeros.
    std::memset(buf, '#', sizeof buf);
    n = GetPrivateProfileStringA("none", nullptr, "", buf, sizeof buf, f.c_str());
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0);
}

TEST(Profile, NamesGivenWithBlanksAreTrimmed) {
    TempDir dir;
    std::string f = dir.Write("a.ini", kSample);
    EXPECT_EQ(Get(" \tPort ", "\tBaud Rate  ", "", f), "9600");
    // The default 5 would come back if the blanks were taken as part of the name.
    EXPECT_EQ(GetPrivateProfileIntA("Port\t", "  baud rate ", 5, f.c_str()), 9600u);
    char buf[64];
    DWORD n = GetPrivateProfileStringA(" Other ", nullptr, "", buf, sizeof buf, f.c_str());
    EXPECT_EQ(List(buf, n), (std::vector<std::string>{"k"}));
    n = GetPrivateProfileSectionA("  Other", buf, sizeof buf, f.c_str());
    EXPECT_EQ(List(buf, n), (std::vector<std::string>{"k=v"}));

    std::string g = dir.Write("b.ini", "[s]\r\nk=1\r\n");
    // The trimmed names are also what gets written: the existing k is replaced rather than joined
    // by a second key, and the new section and key are stored without blanks. A blank line is put
    // before the new section.
    EXPECT_TRUE(WritePrivateProfileStringA(" s\t", "\tk ", "2", g.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA(" t ", " new ", "3", g.c_str()));
    EXPECT_EQ(ReadFile(g), "[s]\r\nk=2\r\n\r\n[t]\r\nnew=3\r\n");
    // Deleting the last key leaves the header and the blank line after it in place.
    EXPECT_TRUE(WritePrivateProfileStringA("s ", " k", nullptr, g.c_str()));
    // The literal's own closing zero follows the written \0, which gives the two zeros that end
    // the list.
    EXPECT_TRUE(WritePrivateProfileSectionA(" t", "a=1\0", g.c_str()));
    EXPECT_EQ(ReadFile(g), "[s]\r\n\r\n[t]\r\na=1\r\n");
    // A null key deletes the whole section. The blank line above [t] belongs to [s] and so
    // remains.
    EXPECT_TRUE(WritePrivateProfileStringA("\tt ", nullptr, nullptr, g.c_str()));
    EXPECT_EQ(ReadFile(g), "[s]\r\n\r\n");
}

// When the list does not fit, size - 2 bytes of it are kept and two zeros follow. Size 10 keeps
// eight bytes, "alpha", its zero and "be"; size 2 keeps none and holds just the two zeros.
TEST(Profile, ListTruncationEndsWithTwoZeros) {
    TempDir dir;
    std::string f = dir.Write("a.ini", "[alpha]\n[beta]\n[gamma]\n");
    struct Case {
        DWORD size;
        std::vector<std::string> items;
    } cases[] = {
        {18, {"alpha", "beta", "gamma"}}, // 6 + 5 + 6 + final zero: fits exactly
        {17, {"alpha", "beta", "gamm"}},
        {10, {"alpha", "be"}},
        {7, {"alpha"}},
        {3, {"a"}},
        {2, {}},
    };
    for (const auto& c : cases) {
        // The four extra bytes stay '#' unless the call writes past the size it was given.
        std::vector<char> buf(c.size + 4, '#');
        DWORD n = GetPrivateProfileSectionNamesA(buf.data(), c.size, f.c_str());
        EXPECT_EQ(List(buf.data(), n), c.items) << c.size;
        EXPECT_EQ(buf[c.size], '#') << "overrun at size " << c.size;
        if (c.size < 18) {
            EXPECT_EQ(n, c.size - 2);
            EXPECT_EQ(buf[c.size - 1], 0);
            EXPECT_EQ(buf[c.size - 2], 0);
        } else {
            // At 18 nothing is cut: 17 bytes of texts with their zeros, then the final zero at
            // index 17.
            EXPECT_EQ(n, 17u);
        }
    }
}

// The same two keys must be read whether lines end in CR LF, LF, a lone CR or a mixture. The byte
// order mark must not count as part of the first line, or "[s]" would not be seen as a header.
// That case also has no line end after its last key.
TEST(Profile, ReadsAllLineEndsAndByteOrderMark) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"crlf", "[s]\r\na=1\r\nb=2\r\n"}, {"lf", "[s]\na=1\nb=2\n"},
        {"cr", "[s]\ra=1\rb=2\r"},         {"bom", "\xEF\xBB\xBF[s]\na=1\nb=2"},
        {"mixed", "[s]\r\na=1\rb=2\n"},
    };
    for (const auto& c : cases) {
        std::string f = dir.Write(c.name, c.content);
        EXPECT_EQ(Get("s", "a", "", f), "1") << c.name;
        EXPECT_EQ(Get("s", "b", "", f), "2") << c.name;
    }
}

// Parsing stops at the first character that is no digit, so "12abc" gives 12. Text without digits
// gives 0 and not the default, whereas an empty value or a missing key gives 77. Too large a
// number stops at 2147483647, and quotes and a leading blank are skipped.
TEST(Profile, GetIntParsesDecimal) {
    TempDir dir;
    std::string f =
        dir.Write("a.ini", "[s]\na=42\nb=-7\nc=12abc\nd=abc\ne=\nf=99999999999\ng=\" 5\"\n");
    struct Case {
        const char* key;
        INT expected;
    } cases[] = {{"a", 42}, {"b", -7},         {"c", 12}, {"d", 0},
                 {"e", 77}, {"f", 2147483647}, {"g", 5},  {"none", 77}};
    // The call returns an unsigned type; the cast brings -7 back from its wrapped form.
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("s", c.key, 77, f.c_str())), c.expected)
            << c.key;
}

// Three writes are checked through one final text. The replaced line takes the caller's spelling,
// so "old = 1" becomes "OLD=2". The new key goes after the last line of [s] that is not blank,
// ahead of the gap before [t]. A new section goes to the end after a blank line, and x=1 gains the
// line end it lacked. Lines untouched by the edits keep their text, but all get CR LF.
TEST(Profile, WriteKeepsOtherLinesAndUsesCrLf) {
    TempDir dir;
    std::string f = dir.Write("a.ini", "; head\n\n[s]\nold = 1\n; inside\nodd line\n\n[t]\nx=1");
    ASSERT_TRUE(WritePrivateProfileStringA("s", "OLD", "2", f.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("s", "new", "3", f.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("u", "k", "v", f.c_str()));
    EXPECT_EQ(ReadFile(f), "; head\r\n\r\n[s]\r\nOLD=2\r\n; inside\r\nodd line\r\nnew=3\r\n\r\n"
                           "[t]\r\nx=1\r\n\r\n[u]\r\nk=v\r\n");
    EXPECT_EQ(Get("s", "old", "", f), "2");
}

TEST(Profile, DeletesKeysAndSections) {
    TempDir dir;
    std::string f = dir.Write("a.ini", "[s]\r\na=1\r\nb=2\r\n\r\n[t]\r\nc=3\r\n[S]\r\nd=4\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("s", "A", nullptr, f.c_str()));
    EXPECT_EQ(ReadFile(f), "[s]\r\nb=2\r\n\r\n[t]\r\nc=3\r\n[S]\r\nd=4\r\n");
    // Deleting a key that is not there succeeds and leaves the file as it was.
    ASSERT_TRUE(WritePrivateProfileStringA("s", "absent", nullptr, f.c_str()));
    // Removes both [s] and [S], along with the blank line that followed b=2, so only [t] is left.
    ASSERT_TRUE(WritePrivateProfileStringA("S", nullptr, nullptr, f.c_str()));
    EXPECT_EQ(ReadFile(f), "[t]\r\nc=3\r\n");
    // The all-null call flushes.
    EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, f.c_str()));
    // Deleting in a missing file creates nothing.
    std::string g = dir / "none.ini";
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", nullptr, g.c_str()));
    EXPECT_NE(access(g.c_str(), F_OK), 0);
}

TEST(Profile, WritesSections) {
    TempDir dir;
    std::string f = dir.Write("a.ini", "[s]\r\na=1\r\n\r\n[t]\r\nc=3\r\n");
    // The new list replaces all the keys of the section, so a=1 goes, while the blank line before
    // [t] stays.
    ASSERT_TRUE(WritePrivateProfileSectionA("s", "x=1\0y=2\0", f.c_str()));
    ASSERT_TRUE(WritePrivateProfileSectionA("new", "z=9\0", f.c_str()));
    EXPECT_EQ(ReadFile(f), "[s]\r\nx=1\r\ny=2\r\n\r\n[t]\r\nc=3\r\n\r\n[new]\r\nz=9\r\n");
    // A null list takes the section's keys away, so the read below falls back to its default.
    ASSERT_TRUE(WritePrivateProfileSectionA("t", nullptr, f.c_str()));
    EXPECT_EQ(Get("t", "c", "gone", f), "gone");
}

TEST(Profile, CreatesFileAndKeepsByteOrderMark) {
    TempDir dir;
    std::string f = dir / "new.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", f.c_str()));
    EXPECT_EQ(ReadFile(f), "[s]\r\nk=v\r\n");
    // The mark must stay at the very start of the file when the lines after it are rewritten with
    // CR LF.
    std::string g = dir.Write("bom.ini", "\xEF\xBB\xBF[s]\nk=v\n");
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "w", g.c_str()));
    EXPECT_EQ(ReadFile(g), "\xEF\xBB\xBF[s]\r\nk=w\r\n");
}

// A write that puts a fresh file in place of the old one has to carry the mode over. 0640 is used
// so that a mode of plain 0644 would be noticed.
TEST(Profile, WriteKeepsPermissions) {
    TempDir dir;
    std::string f = dir.Write("a.ini", "[s]\nk=1\n");
    chmod(f.c_str(), 0640);
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "2", f.c_str()));
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Profile, RefusesLineBreaksAndBadArguments) {
    TempDir dir;
    std::string f = dir.Write("a.ini", "[s]\r\nk=1\r\n");
    // Written as it stands, this value would end its line early and add a section header of its
    // own.
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "1\r\n[evil]", f.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", f.c_str()));
    // Only the second item holds a line break, yet the whole call is refused: a=1 must not be
    // written either.
    EXPECT_FALSE(WritePrivateProfileSectionA("s", "a=1\0b\n=2\0", f.c_str()));
    // Compares the whole file, so none of the three refused calls may have changed a byte.
    EXPECT_EQ(ReadFile(f), "[s]\r\nk=1\r\n");
    char buf[8];
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buf, 0, f.c_str()), 0u);
}

TEST(Profile, MissingFileGivesDefaultAndFileNotFound) {
    TempDir dir;
    std::string f = dir / "none.ini";
    EXPECT_EQ(Get("s", "k", "def", f), "def");
    char buf[16];
    // Called directly rather than through Get, so that nothing runs between the call and
    // GetLastError.
    GetPrivateProfileStringA("s", "k", "def", buf, sizeof buf, f.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A missing file would be created, but missing folders are not: the write fails with a path
    // error instead.
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", (dir / "no/such/dir/a.ini").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// A name without a folder is looked up in a folder taken from the environment. The three blocks
// cover MARVANE_WINDOWS_DIR, XDG_CONFIG_HOME and .config under HOME, in the order in which they
// are tried.
TEST(Profile, BareNameLivesInWindowsFolder) {
    TempDir dir;
    {
        ScopedEnv env("MARVANE_WINDOWS_DIR", dir.path());
        ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", "bare.ini"));
        EXPECT_EQ(ReadFile(dir / "bare.ini"), "[s]\r\nk=v\r\n");
        // The calls without a file argument use win.ini in that same folder.
        ASSERT_TRUE(WriteProfileStringA("w", "k", "1"));
        EXPECT_EQ(ReadFile(dir / "win.ini"), "[w]\r\nk=1\r\n");
        char buf[8];
        GetProfileStringA("w", "k", "", buf, sizeof buf);
        EXPECT_STREQ(buf, "1");
    }
    {
        ScopedEnv unset("MARVANE_WINDOWS_DIR", "");
        ScopedEnv xdg("XDG_CONFIG_HOME", dir / "xdg");
        mkdir((dir / "xdg").c_str(), 0755);
        ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "x", "bare.ini"));
        EXPECT_EQ(ReadFile(dir / "xdg/bare.ini"), "[s]\r\nk=x\r\n");
    }
    {
        ScopedEnv unset("MARVANE_WINDOWS_DIR", "");
        ScopedEnv xdg("XDG_CONFIG_HOME", "");
        ScopedEnv home("HOME", dir / "home");
        mkdir((dir / "home").c_str(), 0755);
        mkdir((dir / "home/.config").c_str(), 0755);
        ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "h", "bare.ini"));
        EXPECT_EQ(ReadFile(dir / "home/.config/bare.ini"), "[s]\r\nk=h\r\n");
    }
}

// Turns a path such as /tmp/x into C:\tmp\x\b.ini, which must lead back to /tmp/x/b.ini. The drive
// letter is dropped and the backslashes become slashes.
TEST(Profile, BackslashPathsAndRelativeFolders) {
    TempDir dir;
    std::string win = dir.path();
    for (char& c : win)
        if (c == '/')
            c = '\\';
    std::string f = "C:" + win + "\\b.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", f.c_str()));
    EXPECT_EQ(ReadFile(dir / "b.ini"), "[s]\r\nk=v\r\n");
}

// Each read follows a change not made through the API, so an answer remembered from an earlier
// read would be wrong.
TEST(Profile, NoticesChangesMadeBehindItsBack) {
    TempDir dir;
    std::string f = dir.Write("a.ini", "[s]\nk=1\n");
    EXPECT_EQ(Get("s", "k", "", f), "1");
    // Same size, same inode, rewritten in place: the modification time gives it away.
    {
        // Mode r+ opens the file without emptying it, and the new text is also eight bytes long,
        // so neither size nor inode changes.
        FILE* fp = std::fopen(f.c_str(), "r+");
        std::fputs("[s]\nk=2\n", fp);
        std::fclose(fp);
        // UTIME_OMIT leaves the access time alone. The modification time is set five seconds
        // ahead, so it differs even where time stamps are coarse.
        struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
        clock_gettime(CLOCK_REALTIME, &times[1]);
        times[1].tv_sec += 5;
        utimensat(AT_FDCWD, f.c_str(), times, 0);
    }
    EXPECT_EQ(Get("s", "k", "", f), "2");
    // Another process replaces the file.
    EXPECT_EQ(marvane_test::RunInChild([&] {
                  // The unnamed stream is destroyed at the end of this statement, so the text is
                  // on file before the rename.
                  std::ofstream(f + ".new") << "[s]\nk=33\n";
                  return std::rename((f + ".new").c_str(), f.c_str());
              }),
              0);
    EXPECT_EQ(Get("s", "k", "", f), "33");
    // With the file gone, the value read earlier must not be returned any more.
    unlink(f.c_str());
    EXPECT_EQ(Get("s", "k", "gone", f), "gone");
}

// Names up to the file system's limit: the lock and temporary companions never exceed it.
TEST(Profile, WritesFilesWithTheLongestNames) {
    TempDir dir;
    ScopedEnv env("MARVANE_WINDOWS_DIR", dir.path()); // bare names: the path stays short
    std::string wide;                                 // a long name of several-byte characters
    // Adds two bytes at a time and stops at 250, so with ".ini" the name has 254 bytes but only
    // half as many characters before the dot.
    while (wide.size() + 2 <= 251)
        wide += "\xC3\xA9";
    // The names are 240, 250, 252, 255 and 254 bytes long. A companion made by adding a dot in
    // front and ".tmp" behind needs five bytes more: 250 just fits into 255, while 252 does not.
    for (const std::string& name :
         {std::string(236, 'n') + ".ini", std::string(246, 'n') + ".ini",
          std::string(248, 'n') + ".ini", std::string(251, 'n') + ".ini", wide + ".ini"}) {
        ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "1", name.c_str()))
            << name.size() << " " << GetLastError();
        // The second write meets an existing file, whereas the first had to create it.
        ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "2", name.c_str())) << name.size();
        EXPECT_EQ(Get("s", "k", "", name), "2") << name.size();
        EXPECT_EQ(ReadFile(dir / name), "[s]\r\nk=2\r\n") << name.size();
    }
}

// A folder the user may not write refuses the write as access denied.
TEST(Profile, UnwritableFolderDeniesAccess) {
    TempDir dir;
    std::string sub = dir / "locked";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    // Opens the outer folder for passage, so that the refusal comes from "locked" and not from a
    // parent that cannot be entered.
    chmod(dir.path().c_str(), 0755);
    std::string f = sub + "/a.ini";
    int rc = marvane_test::RunUnprivileged([&] {
        if (WritePrivateProfileStringA("s", "k", "1", f.c_str()))
            return 1;
        // The exit code tells the outcomes apart: 1 means that the write went through, 10 or more
        // carries the unexpected error.
        return GetLastError() == ERROR_ACCESS_DENIED ? 0 : 10 + static_cast<int>(GetLastError());
    });
    EXPECT_EQ(rc, 0);
}

TEST(Profile, ReadOnlyFileRefusesWrites) {
    TempDir dir;
    std::string f = dir.Write("a.ini", "[s]\nk=1\n");
    chmod(f.c_str(), 0444);
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "2", f.c_str())); // whoever asks
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    chmod(f.c_str(), 0644); // writable by its owner only
    // In a folder anyone may write, the file could be replaced without permission on the file
    // itself. The call must still go by the file's own mode and refuse.
    chmod(dir.path().c_str(), 0777);
    int rc = marvane_test::RunUnprivileged([&] {
        if (WritePrivateProfileStringA("s", "k", "2", f.c_str()))
            return 1;
        return GetLastError() == ERROR_ACCESS_DENIED ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
    // The line ends are still plain LF, which shows that no write rewrote the file.
    EXPECT_EQ(ReadFile(f), "[s]\nk=1\n");
}
