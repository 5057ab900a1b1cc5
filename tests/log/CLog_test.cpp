/*
 * Drives CLog through its file output, its debugger output and its registry of numbered channels.
 * A message is formatted, limited in length and written after an optional prefix, with its line
 * feeds turned into CR LF. A channel without option 0x02 may hold lines in a buffer until it is
 * closed, which is why many tests destroy it in an inner block before reading the file. Working
 * directory, test clock and registry are shared by the whole process, so the tests put them back.
 */
#include "CLog.h"

#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using marvane_test::ReadFile;
using marvane_test::TempDir;

namespace {

// Reaches the channel number, which the class keeps protected.
struct NumberedLog : CLog {
    using CLog::CLog;
    unsigned long Id() const { return Donne_Id(); }
};

// Collects the debugger output while it lives. The receiver keeps a pointer to this object, so the
// destructor must unregister it.
struct DebugCapture {
    DebugCapture() { MarvaneSetDebugReceiver(&Receive, this); }
    ~DebugCapture() { MarvaneSetDebugReceiver(nullptr, nullptr); }
    static void Receive(void* self, const char* text) {
        static_cast<DebugCapture*>(self)->texts.push_back(text);
    }
    std::vector<std::string> texts;
};

} // namespace

TEST(CLog, LinesWithAndWithoutPrefix) {
    TempDir dir;
    struct Case {
        // As the tests show, 0x01 empties the file at construction, 0x02 closes it after each
        // message, 0x10 leaves out the prefix and 0x20 allows debugger output. The bits combine,
        // and 0x10 wins over a prefix that is set.
        unsigned long options;
        const char* prefix;
        std::string expected;
    } cases[] = {
        {0, "ACQ", "ACQ : 3 images\r\n"},
        {0x10, "ACQ", "3 images\r\n"}, // never the prefix
        {0, nullptr, "3 images\r\n"},
        {0x02, "ACQ", "ACQ : 3 images\r\n"},
        {0x01 | 0x02 | 0x10 | 0x20, "ACQ", "3 images\r\n"},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = dir / ("log" + std::to_string(i++) + ".txt");
        {
            CLog log(path.c_str(), c.options);
            log.Affecte_szPrefixe(c.prefix);
            log.AjouteChaine("%d images\n", 3);
        }
        EXPECT_EQ(ReadFile(path), c.expected) << c.options;
    }
}

TEST(CLog, NewChannelWritesAndCanBeSwitchedOff) {
    TempDir dir;
    const std::string path = dir / "valid.txt";
    {
        CLog log(path.c_str(), 0);
        log.AjouteChaine("one\n"); // a new channel writes: it starts switched on
        // What is sent while the channel is off is lost, not kept for later.
        log.Affecte_bValide(false);
        log.AjouteChaine("dropped\n");
        log.Affecte_bValide(true);
        log.AjouteChaine("two\n");
    }
    EXPECT_EQ(ReadFile(path), "one\r\ntwo\r\n");
}

TEST(CLog, OpenAtConstructionEmptiesOtherwiseAppends) {
    TempDir dir;
    const std::string kept = dir.Write("kept.txt", "old\r\n");
    const std::string emptied = dir.Write("emptied.txt", "old\r\n");
    const std::string emptiedClosed = dir.Write("closed.txt", "old\r\n");
    {
        CLog a(kept.c_str(), 0);
        CLog b(emptied.c_str(), 0x01);
        CLog c(emptiedClosed.c_str(), 0x01 | 0x02);
        EXPECT_EQ(ReadFile(emptied), ""); // opened for writing at once
        EXPECT_EQ(ReadFile(emptiedClosed), "");
        EXPECT_EQ(ReadFile(kept), "old\r\n"); // not touched before the first message
        for (CLog* log : {&a, &b, &c})
            log->AjouteChaine("new %s\n", "line");
    }
    EXPECT_EQ(ReadFile(kept), "old\r\nnew line\r\n");
    EXPECT_EQ(ReadFile(emptied), "new line\r\n");
    EXPECT_EQ(ReadFile(emptiedClosed), "new line\r\n");
}

TEST(CLog, CloseAfterEachMessageLetsOthersRemoveTheFile) {
    TempDir dir;
    const std::string path = dir / "each.txt";
    CLog log(path.c_str(), 0x02);
    log.AjouteChaine("first\n");
    EXPECT_EQ(ReadFile(path), "first\r\n"); // already on disk
    // On POSIX, removing the file would also succeed if it were still open, but the second message
    // would then go to the deleted file. Finding it under the path shows that the channel opened
    // the file again.
    std::filesystem::remove(path);
    log.AjouteChaine("second\n");
    EXPECT_EQ(ReadFile(path), "second\r\n");
}

TEST(CLog, FormattedTextIsWrittenUnchanged) {
    TempDir dir;
    const std::string path = dir / "percent.txt";
    {
        CLog log(path.c_str(), 0);
        // Only the format argument is expanded. The percent signs in the prefix and in the
        // inserted file name must come out as they are. A line feed inside a message starts no new
        // prefix, and a null format still writes the prefix, without a line end.
        log.Affecte_szPrefixe("100%d");
        log.AjouteChaine("file %s, %d%%\n", "img%d_%s.bmp", 50);
        log.AjouteChaine("two\nlines\n");
        log.AjouteChaine(nullptr);
        log.AjouteChaine("%s", "");
    }
    EXPECT_EQ(ReadFile(path), "100%d : file img%d_%s.bmp, 50%\r\n100%d : two\r\nlines\r\n"
                              "100%d : 100%d : ");
}

TEST(CLog, LongMessagesAreCutWithoutOverrun) {
    TempDir dir;
    // At most 16383 bytes of a message are kept. For 40000 c and a line feed, that is 16382 c plus
    // the line feed, which then becomes CR LF in the file.
    struct Case {
        std::string message;
        std::string expected;
    } cases[] = {
        {std::string(16383, 'a'), std::string(16383, 'a')},
        {std::string(16384, 'b'), std::string(16383, 'b')},
        {std::string(40000, 'c') + "\n", std::string(16382, 'c') + "\r\n"}, // keeps its line end
        {std::string(16382, 'd') + "\n", std::string(16382, 'd') + "\r\n"},
    };
    // 9000 characters of two bytes make 18000. The limit 16383 is odd and would fall inside a
    // character, so 8191 whole ones, 16382 bytes, remain.
    std::string eAcute;
    for (int i = 0; i < 9000; ++i)
        eAcute += "\xC3\xA9";
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = dir / ("long" + std::to_string(i++) + ".txt");
        {
            CLog log(path.c_str(), 0);
            log.AjouteChaine("%s", c.message.c_str());
        }
        EXPECT_EQ(ReadFile(path), c.expected) << i;
    }
    // A cut never splits a character: 16,382 bytes of two-byte characters.
    const std::string path = dir / "utf8.txt";
    {
        CLog log(path.c_str(), 0);
        log.AjouteChaine("%s", eAcute.c_str());
    }
    EXPECT_EQ(ReadFile(path), eAcute.substr(0, 16382));
}

TEST(CLog, DebuggerOutputOnlyWithOption0x20) {
    TempDir dir;
    DebugCapture debug;
    // Option 0x20 is the permission and Affecte_bOutputDebug the switch; both are needed. The
    // debugger gets the plain message, without the prefix P and with its bare line feed.
    CLog allowed((dir / "a.txt").c_str(), 0x20);
    CLog refused((dir / "b.txt").c_str(), 0);
    allowed.Affecte_szPrefixe("P");
    allowed.AjouteChaine("to debugger %d\n", 1);
    refused.Affecte_bOutputDebug(true); // no effect without the option
    refused.AjouteChaine("file only\n");
    allowed.Affecte_bOutputDebug(false);
    allowed.AjouteChaine("silent\n");
    allowed.Affecte_bOutputDebug(true);
    allowed.AjouteChaine("again\n");
    EXPECT_EQ(debug.texts, (std::vector<std::string>{"to debugger 1\n", "again\n"}));
}

TEST(CLog, RegistryFindsTheOldestChannelOfANumber) {
    TempDir dir;
    const std::string first = dir / "first.txt", second = dir / "second.txt",
                      other = dir / "other.txt";
    // Two channels share number 3. Messages to 3 reach only the older one, so second.txt is not
    // created in this part: a channel without 0x01 waits for its first message to make the file.
    CLog* a = CLog::Nouveau(3, first.c_str(), 0);
    CLog* b = CLog::Nouveau(3, second.c_str(), 0);
    CLog* c = CLog::Nouveau(7, other.c_str(), 0x02);
    ASSERT_TRUE(a && b && c);
    NumberedLog direct((dir / "direct.txt").c_str(), 0);
    EXPECT_EQ(direct.Id(), 0u); // a channel made directly has no number
    EXPECT_STREQ(a->GetRuntimeClass()->m_lpszClassName, "CLog");

    CLog::AjouteChaine(3, "to %s\n", "three");
    CLog::AjouteChaine(99, "nobody\n"); // never registered: nothing
    CLog::Affecte_szPrefixe(7, "SEVEN");
    CLog::AjouteChaine(7, "to seven\n");
    CLog::Affecte_bValide(7, false);
    CLog::AjouteChaine(7, "dropped\n");
    CLog::Affecte_bValide(7, true);
    CLog::Affecte_szPrefixe(7, nullptr);
    CLog::AjouteChaine(7, "bare\n");
    CLog::Affecte_bOutputDebug(99, true);
    CLog::Affecte_bValide(99, false);
    CLog::Affecte_szPrefixe(99, "x");
    CLog::Destruction(); // closes the files, so the buffered lines are on disk
    EXPECT_EQ(ReadFile(first), "to three\r\n");
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_EQ(ReadFile(other), "SEVEN : to seven\r\nbare\r\n");

    CLog::AjouteChaine(3, "after\n"); // the registry is empty now
    EXPECT_EQ(ReadFile(first), "to three\r\n");
    // After Destruction the number 3 can be given again, and 0x02 lets the line be read at once.
    CLog::Nouveau(3, second.c_str(), 0x02);
    CLog::AjouteChaine(3, "refilled\n");
    EXPECT_EQ(ReadFile(second), "refilled\r\n");
    CLog::Destruction();
}

TEST(CLog, CreatesTheFoldersOfARelativePath) {
    TempDir dir;
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        // Backslashes count as separators, and the folders are there before any message is sent.
        // The working directory is restored only after both channels are closed, as their paths
        // depend on it.
        CLog log("logs\\day\\acq.log", 0);
        EXPECT_TRUE(std::filesystem::is_directory(dir / "logs/day"));
        log.AjouteChaine("in a folder\n");
        CLog bare("bare.log", 0x01); // a bare name: the current folder
    }
    std::filesystem::current_path(cwd);
    EXPECT_EQ(ReadFile(dir / "logs/day/acq.log"), "in a folder\r\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "bare.log"));
}

// A ".." after a folder name is resolved by its text first: x\..\y is y, and x is never made.
TEST(CLog, DotDotInARelativePathIsResolvedFirst) {
    TempDir dir;
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    MarvaneTestClockEnable(TRUE); // a message that waited for its file would move the clock
    const DWORD start = GetTickCount();
    {
        CLog log("x\\..\\y\\.\\c.log", 0);
        log.AjouteChaine("kept\n");
    }
    const DWORD waited = GetTickCount() - start;
    MarvaneTestClockEnable(FALSE);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(waited, 0u);
    EXPECT_EQ(ReadFile(dir / "y/c.log"), "kept\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

// On a full disk a message is written whole or not at all: the part that went out is taken
// back, the failure goes to the debugger output and GetLastError says the disk is full.
TEST(CLog, FullDiskWritesNoPartOfAMessage) {
    for (DWORD options : {0x00u, 0x02u}) {
        TempDir dir;
        const int rc = marvane_test::RunOnSmallDisk(dir.path(), 64 * 1024, [&] {
            DebugCapture debug;
            const std::string path = dir / "full.log";
            const std::string line(998, 'x'); // 1000 bytes with its line end
            CLog log(path.c_str(), options);
            log.AjouteChaine("%s\n", line.c_str());
            if (!marvane_test::FillDisk(dir.path()))
                return 3;
            // Counts the lines written, starting with the one before the disk was full. Space left
            // in the file's last page can still take some: with pages of 4096 bytes, four lines of
            // 1000 fit and the fifth fails.
            int written = 1;
            DWORD error = 0;
            for (int i = 0; i < 20 && error == 0; ++i) {
                // Cleared so that an error left from an earlier call does not end the loop.
                SetLastError(0);
                log.AjouteChaine("%s\n", line.c_str());
                error = GetLastError();
                written += error == 0;
            }
            if (error != ERROR_DISK_FULL)
                return 4;
            // Rebuilds the file from whole lines alone, so a leftover fragment would make the
            // comparison fail.
            if (ReadFile(path) != [&] {
                    std::string whole;
                    for (int i = 0; i < written; ++i)
                        whole += line + "\r\n";
                    return whole;
                }())
                return 5;
            if (debug.texts.size() != 1 || debug.texts[0].find("full.log") == std::string::npos)
                return 6;
            return written > 1 ? 0 : 7; // the first page's room took whole lines
        });
        EXPECT_EQ(rc, 0) << options;
    }
}

TEST(CLog, AbsolutePathsMakeNoFoldersBelowTheCurrentDirectory) {
    // Two folders keep the checks apart: one is the working directory, where a wrongly split path
    // such as C:\nowhere would leave folders, the other holds the absolute path that must not be
    // created.
    TempDir cwdDir, elsewhere;
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(cwdDir.path());
    const std::string missing = elsewhere / "missing/sub/a.log";
    {
        CLog native(missing.c_str(), 0);
        CLog drive("C:\\nowhere\\b.log", 0);
    }
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::is_empty(cwdDir.path()));
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "missing"));
}

TEST(CLog, FileThatCannotBeOpenedDropsTheMessageAfterFiveSeconds) {
    TempDir dir;
    const std::string path = dir / "busy";
    std::filesystem::create_directory(path); // a folder cannot be opened as the log file
    MarvaneTestClockEnable(TRUE);
    {
        CLog log(path.c_str(), 0x01);
        // Started after the constructor, so only the wait of the message is counted. The test
        // clock moves on when the channel waits, and the bounds allow for an end between 5000 and
        // 5099 ms.
        const DWORD start = GetTickCount();
        log.AjouteChaine("lost\n");
        const DWORD waited = GetTickCount() - start;
        EXPECT_GE(waited, 5000u);
        EXPECT_LT(waited, 5100u);
        std::filesystem::remove(path);
        log.AjouteChaine("kept\n"); // the next message tries again
    }
    MarvaneTestClockEnable(FALSE);
    EXPECT_EQ(ReadFile(path), "kept\r\n");
}

// Sixteen threads on one channel: every message whole, once, on a line of its own, while the
// prefix changes under them.
TEST(CLog, ConcurrentWritersNeverInterleave) {
    TempDir dir;
    const std::string path = dir / "threads.txt";
    constexpr int kThreads = 16, kMessages = 10000;
    const std::string payload(60, '#');
    {
        CLog log(path.c_str(), 0);
        log.Affecte_szPrefixe("A");
        std::vector<std::thread> threads;
        // Each thread copies t, as the loop changes it, while the rest is used by reference and
        // must live until the joins below.
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int m = 0; m < kMessages; ++m)
                    log.AjouteChaine("T%02d M%05d %s\n", t, m, payload.c_str());
            });
        // Runs while the threads write, so a line may carry either A or BB, but never a mix of
        // them.
        for (int k = 0; k < 6; ++k)
            log.Affecte_szPrefixe(k % 2 ? "A" : "BB");
        for (std::thread& t : threads)
            t.join();
    }
    std::istringstream in(ReadFile(path));
    std::set<std::pair<int, int>> seen;
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        ASSERT_FALSE(line.empty());
        // getline removes only the line feed, so the carriage return must still be there.
        ASSERT_EQ(line.back(), '\r') << lines;
        line.pop_back();
        int t = -1, m = -1;
        char prefix[4] = {};
        char rest[128] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "%3[AB] : T%d M%d %127s", prefix, &t, &m, rest), 4)
            << line;
        ASSERT_TRUE(std::string(prefix) == "A" || std::string(prefix) == "BB") << line;
        ASSERT_EQ(rest, payload) << line;
        ASSERT_TRUE(seen.insert({t, m}).second) << line;
    }
    // Equal counts of lines and of distinct pairs, 16 * 10000 = 160000, show that no message is
    // missing or doubled.
    EXPECT_EQ(lines, kThreads * kMessages);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kMessages));
}
