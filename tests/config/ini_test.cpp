// The INI accessor on real files: names, typed writes and reads, colours, dates, the trace.
#include "CIni.h"
#include "framework/CWinApp.h"
#include "testing_support.h"
#include "win32/windows.h"

#include "../framework/oledatetime_locales.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>

using marvane_test::ReadFile;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

// Exposes the protected names for the checks.
class IniProbe : public CIni {
public:
    using CIni::CIni;
    // Returns the file name as the object holds it, which lets the tests check it without any
    // resolving to a real path.
    CString File() const { return m_FicIni; }
    CString Section() const { return m_Section; }
};

// Turns a host path into the form a Windows program would pass: "/tmp/a.ini" becomes
// "C:\tmp\a.ini". The path must be absolute, since the drive is put straight in front of it.
std::string Backslashed(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return "C:" + path;
}

// The table of trace files is process-wide and every read that traces takes a place in it for
// good: the tests of the trace run alone, in a new run of this program.

int RunAlone(const std::string& test) {
    // Flushed first so that output already buffered here comes out ahead of what the child prints.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // This variable is what Alone() looks for in the child. Without it the child would start
        // another run of itself, and so on without end.
        setenv("MARVANE_INI_TEST_ALONE", "1", 1);
        const std::string filter = "--gtest_filter=" + test;
        // Replaces the child with a new copy of this program, so its process-wide tables start
        // empty. The second argument is only the program name the new run sees.
        execl("/proc/self/exe", "test_config", filter.c_str(), static_cast<char*>(nullptr));
        // Reached only when the exec failed. The non-zero code makes the caller's check fail, and
        // _exit leaves without running the exit handlers inherited from the parent.
        _exit(90);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code and gives -1, which cannot be taken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True in the run that holds the current test alone; elsewhere runs it so and gives false.
bool Alone() {
    if (std::getenv("MARVANE_INI_TEST_ALONE"))
        return true;
    // Builds the exact filter of the running test, such as "Ini.TraceTableHoldsTenFiles", so the
    // child runs that test and no other.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_EQ(RunAlone(std::string(info->test_suite_name()) + "." + info->name()), 0);
    return false;
}

} // namespace

TEST(Ini, ObjectNamesAndResolution) {
    TempDir dir;
    std::string a = dir.Write("a.ini", "[S]\nk=1\n[T]\nk=2\n");
    std::string winA = Backslashed(a);
    IniProbe ini(winA.c_str(), "S");
    int v = 0;
    EXPECT_TRUE(ini.Donne(&v, "k", 0));
    EXPECT_EQ(v, 1);
    // A section given to a read is not just for that call: it replaces the section the object was
    // built with.
    EXPECT_TRUE(ini.Donne(&v, "k", 0, "T"));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(ini.Donne(&v, "k", 0)); // T is now the object's section
    EXPECT_EQ(v, 2);
    EXPECT_EQ(ini.Section(), "T");
    // An empty section is a name like any other.
    EXPECT_FALSE(ini.Donne(&v, "k", 9, ""));
    // Passing "" replaces section T, whereas leaving the argument out keeps the current section.
    // The two cases must not be confused.
    EXPECT_EQ(ini.Section(), "");

    // Copies own their names.
    IniProbe copy(ini);
    // Moving the copy to section S must leave the original on its empty section, so the names
    // cannot be shared storage.
    EXPECT_TRUE(copy.Donne(&v, "k", 0, "S"));
    EXPECT_EQ(copy.Section(), "S");
    EXPECT_EQ(ini.Section(), "");
    EXPECT_EQ(copy.File(), winA.c_str());

    IniProbe none;
    EXPECT_EQ(none.Section(), "");
}

TEST(Ini, DefaultFileIsTheApplicationProfile) {
    TempDir dir;
    // A file name without a folder resolves in the Windows folder, so that folder is pointed at
    // the temporary one before anything is written.
    ScopedEnv win("MARVANE_WINDOWS_DIR", dir.path());
    // The default constructor takes the file name from the application object, so one has to exist
    // in this program.
    ASSERT_NE(AfxGetApp(), nullptr);
    IniProbe ini;
    EXPECT_EQ(ini.File(), "Marvane_Dravon.INI");
    EXPECT_TRUE(ini.Affecte(5, "k", "S"));
    // The first write creates the file and the section, with CRLF line ends.
    EXPECT_EQ(ReadFile(dir / "Marvane_Dravon.INI"), "[S]\r\nk=5\r\n");
}

TEST(Ini, WritesTypedTexts) {
    TempDir dir;
    std::string f = dir / "w.ini";
    CIni ini(f.c_str(), "S");
    EXPECT_TRUE(ini.Affecte("text", "t"));
    EXPECT_TRUE(ini.Affecte(-5, "i"));
    // An unsigned char is written as its number, 200, and not as a character.
    EXPECT_TRUE(ini.Affecte(static_cast<unsigned char>(200), "b"));
    EXPECT_TRUE(ini.Affecte(true, "y"));
    EXPECT_TRUE(ini.Affecte(false, "n"));
    // Reals are written with six decimals, so 1.5 is stored as 1.500000.
    EXPECT_TRUE(ini.Affecte(1.5, "d"));
    EXPECT_TRUE(ini.Affecte(-0.25, "e"));
    // Red is the low byte of the colour: 0x0000FF80 splits into 0x80, 0xFF and 0, stored as
    // 128,255,0.
    EXPECT_TRUE(ini.AffecteCouleur(0x0000FF80, "c"));
    EXPECT_EQ(ReadFile(f), "[S]\r\nt=text\r\ni=-5\r\nb=200\r\ny=1\r\nn=0\r\nd=1.500000\r\n"
                           "e=-0.250000\r\nc=128,255,0\r\n");
    EXPECT_TRUE(ini.Delete("i"));
    // Deleting a key that does not exist counts as success and leaves the file as it was.
    EXPECT_TRUE(ini.Delete("absent"));
    EXPECT_EQ(ReadFile(f), "[S]\r\nt=text\r\nb=200\r\ny=1\r\nn=0\r\nd=1.500000\r\n"
                           "e=-0.250000\r\nc=128,255,0\r\n");
    // A write the service refuses gives false.
    CIni bad((dir / "missing/dir/x.ini").c_str(), "S");
    EXPECT_FALSE(bad.Affecte(1, "k"));
}

// A failed write leaves the code of the call that failed, not that of the flush after it.
TEST(Ini, FailedWritesKeepTheirErrorCode) {
    TempDir dir;
    CIni bad((dir / "missing/dir/x.ini").c_str(), "S");
    // Clears the code first, so that the one read below can only come from the write.
    SetLastError(0);
    EXPECT_FALSE(bad.Affecte("v", "k"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    std::string disk = dir / "disk";
    std::filesystem::create_directory(disk);
    // The lambda reports through its result: 0 for the expected disk-full error, 3 if the disk
    // could not be filled, 1 if the write passed after all, and 10 plus the error code for any
    // other failure. A wrong rc therefore tells what happened.
    int rc = marvane_test::RunOnSmallDisk(disk, 64 * 1024, [&] {
        if (!marvane_test::FillDisk(disk))
            return 3;
        CIni ini((disk + "/full.ini").c_str(), "S");
        if (ini.Affecte(std::string(9000, 'x').c_str(), "k"))
            return 1;
        return GetLastError() == ERROR_DISK_FULL ? 0 : 10 + static_cast<int>(GetLastError());
    });
    EXPECT_EQ(rc, 0);
}

TEST(Ini, ReadsIntegersAndBooleans) {
    TempDir dir;
    std::string f = dir.Write("r.ini", "[S]\nnum=12abc\nabc=abc\nempty=\nbig=4000000000\n"
                                       "neg=-3000000000\ntwo=2\nminus=-1\nyes=yes\nb=300\n"
                                       "s=70000\nsp=  42\n");
    CIni ini(f.c_str(), "S");
    // Integers are read from the leading digits, after blanks. "12abc" gives 12, and "abc" gives 0
    // as a found value, not its default 7. An empty value counts as missing and gives the default.
    // Numbers beyond the int range stop at its ends, so 4000000000 reads as 2147483647.
    struct IntCase {
        const char* key;
        int def, expected;
        bool found;
    } ints[] = {{"num", 0, 12, true},         {"abc", 7, 0, true},
                {"empty", 7, 7, false},       {"missing", -4, -4, false},
                {"big", 0, 2147483647, true}, {"neg", 0, -2147483647 - 1, true},
                {"sp", 0, 42, true}};
    for (const auto& c : ints) {
        // Starts from a value that no case expects, so a read that stored nothing would be
        // noticed.
        int v = 99;
        EXPECT_EQ(ini.Donne(&v, c.key, c.def), c.found) << c.key;
        EXPECT_EQ(v, c.expected) << c.key;
    }
    // A boolean is the integer form compared with zero: 2 and -1 are true, while "yes" has no
    // digits, reads as 0 and is false even when its default is true.
    struct BoolCase {
        const char* key;
        bool def, expected, found;
    } bools[] = {{"two", false, true, true},
                 {"minus", false, true, true},
                 {"yes", true, false, true},
                 {"missing", true, true, false},
                 {"empty", false, false, false}};
    for (const auto& c : bools) {
        // Starts from the opposite of the expected value, so that leaving the variable untouched
        // fails.
        bool v = !c.expected;
        EXPECT_EQ(ini.Donne(&v, c.key, c.def), c.found) << c.key;
        EXPECT_EQ(v, c.expected) << c.key;
    }
    unsigned char uc = 0;
    EXPECT_TRUE(ini.Donne(&uc, "b", static_cast<unsigned char>(1)));
    // Narrow types keep the low bits of the integer and are not clamped: 300 becomes 44.
    EXPECT_EQ(uc, 300 & 0xFF);
    EXPECT_FALSE(ini.Donne(&uc, "missing", static_cast<unsigned char>(250)));
    EXPECT_EQ(uc, 250);
    short sh = 0;
    EXPECT_TRUE(ini.Donne(&sh, "s", static_cast<short>(0)));
    // The same wrap for a short: 70000 - 65536 = 4464.
    EXPECT_EQ(sh, static_cast<short>(70000 & 0xFFFF));
    EXPECT_FALSE(ini.Donne(&sh, "missing", static_cast<short>(-2)));
    EXPECT_EQ(sh, -2);
    unsigned short us = 0;
    EXPECT_FALSE(ini.Donne(&us, "missing", static_cast<unsigned short>(65535)));
    EXPECT_EQ(us, 65535);
    unsigned int ui = 0;
    EXPECT_TRUE(ini.Donne(&ui, "big", 0u));
    EXPECT_EQ(ui, 2147483647u); // through the integer form: clamped
    EXPECT_TRUE(ini.Donne(&ui, "minus", 0u));
    // A negative integer is converted as it is, so -1 becomes the largest unsigned value.
    EXPECT_EQ(ui, 0xFFFFFFFFu);
}

TEST(Ini, ReadsReals) {
    TempDir dir;
    std::string f = dir.Write("d.ini", "[S]\ncomma=1,5\ntwo=1,5,2\nexp=-2.5e3x\nnone=abc\n"
                                       "baud=9600.9\nneg=-1.5\nbig=4000000000\nm1=-1\n");
    CIni ini(f.c_str(), "S");
    // The comma is taken as a decimal point and reading stops at the first character that does not
    // fit. "1,5,2" gives 1.5, and "-2.5e3x" gives -2500. Text without a number gives 0 and still
    // counts as found.
    struct Case {
        const char* key;
        double def, expected;
        bool found;
    } cases[] = {{"comma", 0, 1.5, true},
                 {"two", 0, 1.5, true},
                 {"exp", 0, -2500, true},
                 {"none", 3, 0.0, true},
                 {"missing", 2.5, 2.5, false}};
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_EQ(ini.Donne(&v, c.key, c.def), c.found) << c.key;
        EXPECT_DOUBLE_EQ(v, c.expected) << c.key;
    }
    float fl = 0;
    EXPECT_TRUE(ini.Donne(&fl, "comma", 0.0f));
    EXPECT_FLOAT_EQ(fl, 1.5f);
    long l = 0;
    // A long is read through the real form and cut towards zero: 9600.9 gives 9600, and -1.5 gives
    // -1 where rounding down would give -2.
    EXPECT_TRUE(ini.Donne(&l, "baud", 0L));
    EXPECT_EQ(l, 9600);
    EXPECT_TRUE(ini.Donne(&l, "neg", 0L));
    EXPECT_EQ(l, -1);
    unsigned long ul = 0;
    EXPECT_TRUE(ini.Donne(&ul, "big", 0L));
    // Going through the real form keeps values above the signed range, unlike the unsigned int
    // read of the same text, which stops at 2147483647.
    EXPECT_EQ(ul, 4000000000ul);
    EXPECT_TRUE(ini.Donne(&ul, "m1", 0L));
    // The result is held to 32 bits, even where unsigned long has 64: -1 gives 0xFFFFFFFF. The
    // default -1 further down is folded in the same way.
    EXPECT_EQ(ul, 0xFFFFFFFFul);
    EXPECT_FALSE(ini.Donne(&ul, "missing", -1L));
    EXPECT_EQ(ul, 0xFFFFFFFFul);
    // Reading does not create keys, sections or files.
    CIni missing((dir / "none.ini").c_str(), "S");
    EXPECT_FALSE(missing.Donne(&l, "k", 3L));
    // The failed read must leave no file behind, so access has to report that it does not exist.
    EXPECT_EQ(access((dir / "none.ini").c_str(), F_OK), -1);
}

TEST(Ini, TextRead) {
    TempDir dir;
    std::string f =
        dir.Write("t.ini", "[S]\nname=  hello  \nempty=\nlong=" + std::string(400, 'x') + "\n");
    CIni ini;
    char buf[300];
    // The filler shows how far each read writes into the buffer.
    std::memset(buf, '#', sizeof buf);
    // A text read takes no buffer size and works on 260 bytes, so a caller must always supply at
    // least that many.
    EXPECT_TRUE(ini.Donne(buf, "name", "dflt", "S", f.c_str()));
    // Blanks on both sides of the value are removed.
    EXPECT_STREQ(buf, "hello");
    for (int i = 6; i < 260; ++i)
        ASSERT_EQ(buf[i], 0) << i; // the rest of the 260 bytes zeroed
    EXPECT_EQ(buf[260], '#');
    // For texts the result tells whether the text obtained is non-empty, not whether the key
    // exists. A missing key with a usable default gives true, while a null default or an empty
    // value gives false.
    EXPECT_TRUE(ini.Donne(buf, "missing", "ECHEC", "S", f.c_str()));
    EXPECT_STREQ(buf, "ECHEC");
    EXPECT_FALSE(ini.Donne(buf, "missing", nullptr, "S", f.c_str()));
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(ini.Donne(buf, "empty", "", "S", f.c_str()));
    EXPECT_TRUE(ini.Donne(buf, "long", "", "S", f.c_str()));
    // The value of 400 characters is cut to 259, which leaves the last of the 260 bytes for the
    // terminator.
    EXPECT_EQ(std::strlen(buf), 259u);
    EXPECT_EQ(buf[260], '#');
}

TEST(Ini, Colours) {
    TempDir dir;
    std::string f = dir.Write("c.ini", "[S]\na=255,128,0\nb=10;20;30\nc=1,,2,3\nd=300,0,0\n"
                                       "e=12,34\nf=0,0,255\ng=;;5 ;6;7;8\n");
    CIni ini(f.c_str(), "S");
    // Commas, semicolons and blanks separate the numbers, empty fields are skipped and anything
    // after the third number is ignored, so ";;5 ;6;7;8" reads as 5, 6, 7 and gives 0x00070605.
    // Each part keeps its low byte: 300 becomes 0x2C. With only two numbers, as in "12,34", the
    // read fails and leaves the caller's variable untouched.
    struct Case {
        const char* key;
        unsigned long expected;
        bool found;
    } cases[] = {{"a", 0x000080FF, true}, {"b", 0x001E140A, true},  {"c", 0x00030201, true},
                 {"d", 0x0000002C, true}, {"e", 0x12345678, false}, {"f", 0x00FF0000, true},
                 {"g", 0x00070605, true}};
    for (const auto& c : cases) {
        unsigned long colour = 0x12345678;
        EXPECT_EQ(ini.DonneCouleur(&colour, c.key, 0xABCDEF), c.found) << c.key;
        EXPECT_EQ(colour, c.expected) << c.key;
    }
    unsigned long colour = 0;
    EXPECT_FALSE(ini.DonneCouleur(&colour, "missing", 0xABCDEF));
    // A missing key stores the default, unlike an incomplete colour, which stores nothing.
    EXPECT_EQ(colour, 0xABCDEFul);
    ASSERT_TRUE(ini.AffecteCouleur(0xFF123456, "w")); // the high byte is not stored
    EXPECT_TRUE(ini.DonneCouleur(&colour, "w", 0));
    EXPECT_EQ(colour, 0x00123456ul);
}

TEST(Ini, Dates) {
    TempDir dir;
    std::string f = dir.Write("dt.ini", "[S]\nbad=Invalid DateTime\nempty=\n");
    CIni ini(f.c_str(), "S");
    COleDateTime when(2014, 12, 18, 10, 5, 9);
    ASSERT_TRUE(ini.Affecte(when, "when"));
    COleDateTime back;
    EXPECT_TRUE(ini.Donne(back, "when", COleDateTime()));
    // The text form keeps whole seconds, so a date without a fraction of a second comes back
    // equal.
    EXPECT_EQ(back, when);
    COleDateTime nul;
    nul.SetStatus(COleDateTime::null);
    ASSERT_TRUE(ini.Affecte(nul, "nul"));
    // The value is a count of days, and three million of them lie outside the range a date can
    // show. The write still succeeds and stores the text checked at the end.
    COleDateTime huge(3e6); // past the year 9999
    ASSERT_TRUE(ini.Affecte(huge, "huge"));

    COleDateTime def(2000, 1, 1, 0, 0, 0);
    COleDateTime d;
    // With a date as default, text that cannot be parsed counts as missing: the default is stored
    // and the result is false.
    EXPECT_FALSE(ini.Donne(d, "bad", def));
    EXPECT_EQ(d, def);
    EXPECT_FALSE(ini.Donne(d, "missing", def));
    EXPECT_EQ(d, def);
    // With a default text: a present key gives true whatever the parse.
    EXPECT_TRUE(ini.Donne(d, "bad", "01/01/2000"));
    EXPECT_EQ(d.GetStatus(), COleDateTime::invalid);
    EXPECT_FALSE(ini.Donne(d, "missing", "01/01/2000"));
    // The default text is itself parsed into a date when the key is missing.
    EXPECT_EQ(d, COleDateTime(2000, 1, 1, 0, 0, 0));
    // The cast selects the overload with a default text. A null one cannot be parsed and leaves
    // the date invalid.
    EXPECT_FALSE(ini.Donne(d, "missing", static_cast<const char*>(nullptr)));
    EXPECT_EQ(d.GetStatus(), COleDateTime::invalid);
    char buf[260];
    EXPECT_FALSE(ini.Donne(buf, "nul", "x", "S", f.c_str()));
    EXPECT_STREQ(buf, ""); // a null date is written as the empty text
    ini.Donne(buf, "huge", "", "S", f.c_str());
    EXPECT_STREQ(buf, "Invalid DateTime");
}

TEST(Ini, DatesInAUserLocale) {
    TempDir dir;
    std::string f = dir / "loc.ini";
    EXPECT_TRUE(marvane_test::RunWithTestLocale("fr_FR.UTF-8", [&] {
        CIni ini(f.c_str(), "S");
        COleDateTime when(2014, 12, 18, 10, 5, 9);
        ASSERT_TRUE(ini.Affecte(when, "when"));
        // The date is written in the user's order, day first under the French locale.
        EXPECT_EQ(ReadFile(f), "[S]\r\nwhen=18/12/2014 10:05:09\r\n");
        COleDateTime back;
        EXPECT_TRUE(ini.Donne(back, "when", COleDateTime()));
        // The read must follow the same locale as the write: taken month first, 18/12/2014 would
        // have no valid month.
        EXPECT_EQ(back, when);
        ASSERT_TRUE(ini.Affecte(1.5, "real")); // the numeric locale does not change reals
        double v = 0;
        EXPECT_TRUE(ini.Donne(&v, "real", 0.0));
        EXPECT_DOUBLE_EQ(v, 1.5);
    }));
}

TEST(Ini, TraceRecordsValuesThatDifferFromTheirDefault) {
    if (!Alone())
        return;
    TempDir dir;
    std::string f = dir.Write("cfg/app.ini", "[S]\nK=7\nSame=5\nLANGID=1036\n");
    std::string winF = Backslashed(f);
    // The trace file stands beside the INI file, and its name is the INI title followed by
    // "_log.txt".
    std::string log = dir / "cfg/app_log.txt";
    // Old content is put there to show that the first trace of this process empties the file.
    dir.Write("cfg/app_log.txt", "stale content\r\n");
    CIni ini(winF.c_str(), "S");
    int v;
    // The file holds 7 and the default is 5, so this read leaves a line.
    ini.Donne(&v, "K", 5);
    ini.Donne(&v, "Same", 5); // equal to its default: not traced
    ini.Donne(&v, "LANGID", -1);
    double d;
    ini.Donne(&d, "missing", 2.5); // 2.500000 both: not traced
    EXPECT_EQ(ReadFile(log), "[S]\r\nK=7 instead of default 5\r\nLANGID=1036 instead of default "
                             "-1\r\n");
    // Later reads replace the key's line; the file is not emptied again in this process.
    ini.Donne(&v, "K", 6);
    // The new line for K takes the place of the old one, ahead of LANGID, so repeated reads do not
    // make the file grow.
    EXPECT_EQ(ReadFile(log), "[S]\r\nK=7 instead of default 6\r\nLANGID=1036 instead of default "
                             "-1\r\n");
    // Text reads trace with the section and file as given.
    char buf[260];
    // Section T does not exist in the file, so both reads return their defaults and the trace has
    // to stay unchanged.
    ini.Donne(buf, "missing", "ECHEC", "T", winF.c_str());
    ini.Donne(buf, "K", "", "T", winF.c_str());
    EXPECT_EQ(ReadFile(log), "[S]\r\nK=7 instead of default 6\r\nLANGID=1036 instead of default "
                             "-1\r\n");
    ini.Donne(buf, "K", "", "S", winF.c_str());
    // An empty default still gives the full wording, so the line ends with a blank after
    // "default".
    EXPECT_NE(ReadFile(log).find("[S]\r\nK=7 instead of default \r\n"), std::string::npos);
}

TEST(Ini, TraceRecordsEveryValueWithTheMarker) {
    if (!Alone())
        return;
    TempDir dir;
    std::string f = dir.Write("app.ini", "[S]\nSame=5\n");
    // The marker is an empty ini.txt in the folder of the INI file. With it there, values equal to
    // their default are traced too.
    dir.Write("ini.txt", "");
    CIni ini(f.c_str(), "S");
    int v;
    ini.Donne(&v, "Same", 5);
    double d;
    ini.Donne(&d, "missing", 2.5);
    // Under the marker the lines hold just the key and its value, and a missing key is listed with
    // the default it received.
    EXPECT_EQ(ReadFile(dir / "app_log.txt"), "[S]\r\nSame=5\r\nmissing=2.500000\r\n");
}

TEST(Ini, TraceTableHoldsTenFiles) {
    if (!Alone())
        return;
    TempDir dir;
    // Eleven different files compete for ten places. Files 0 to 9 get a trace and file 10 gets
    // none.
    for (int i = 0; i < 11; ++i) {
        std::string f = dir.Write("f" + std::to_string(i) + ".ini", "[S]\nK=1\n");
        CIni ini(f.c_str(), "S");
        int v;
        ini.Donne(&v, "K", 0);
        bool traced = access((dir / ("f" + std::to_string(i) + "_log.txt")).c_str(), F_OK) == 0;
        EXPECT_EQ(traced, i < 10) << i;
    }
}

TEST(Ini, TraceOfABareNameGoesBesideTheFileInTheWindowsFolder) {
    if (!Alone())
        return;
    TempDir dir;
    // Redirects the Windows folder, where both the bare name and its trace are resolved.
    ScopedEnv win("MARVANE_WINDOWS_DIR", dir.path());
    dir.Write("bare.ini", "[S]\nK=3\n");
    CIni ini("bare.ini", "S");
    int v = 0;
    EXPECT_TRUE(ini.Donne(&v, "K", 0));
    EXPECT_EQ(v, 3);
    EXPECT_EQ(ReadFile(dir / "bare_log.txt"), "[S]\r\nK=3 instead of default 0\r\n");
}

TEST(Ini, TraceOfABareNameNeverGoesToTheRoot) {
    if (!Alone())
        return;
    // A Windows folder past the trace's buffers: the companion has no place and is not written
    // (in particular not at the root of the drive).
    TempDir dir;
    // The two parts add 301 characters with their separator. They are split because the host
    // limits a single name to 255 bytes.
    std::string win = dir / (std::string(200, 'w') + "/" + std::string(100, 'v'));
    std::filesystem::create_directories(win);
    ScopedEnv env("MARVANE_WINDOWS_DIR", win);
    // The process id makes the name unique, so a file left at the root by another run cannot be
    // mistaken for one of this run.
    std::string title = "bare" + std::to_string(getpid());
    std::ofstream(win + "/" + title + ".ini") << "[S]\nK=3\n";
    CIni ini((title + ".ini").c_str(), "S");
    int v = 0;
    // Losing the trace must not affect the read, which still finds the key in the long folder.
    EXPECT_TRUE(ini.Donne(&v, "K", 0));
    EXPECT_EQ(v, 3);
    // The result is taken before the clean-up and checked after it, so the root is cleared of such
    // files even when the check fails.
    bool atRoot = std::filesystem::exists("/" + title + "_log.txt");
    std::filesystem::remove("/" + title + "_log.txt");
    std::filesystem::remove("/." + title + "_log.txt.lock");
    EXPECT_FALSE(atRoot);
}
