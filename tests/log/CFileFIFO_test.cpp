/*
 * Tests a text file that keeps a limited number of entries by reading it back after additions at
 * its top or bottom. The table tests go through Add; the failure tests catch the exception that
 * Ajoute throws after showing a message box, and check that the old content survived. Work that
 * needs a full disk, a user without rights or a second process runs in a helper or a fork and
 * reports back by a number.
 */
#include "CFileFIFO.h"

#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using marvane_test::ReadFile;
using marvane_test::TempDir;

namespace {

// Replaces the message box while it lives: each box is recorded and answered with IDOK instead of
// being shown. The handler holds a pointer to this object, so the destructor must remove it.
struct BoxCapture {
    BoxCapture() { MarvaneSetMessageBoxHandler(&Handle, this); }
    ~BoxCapture() { MarvaneSetMessageBoxHandler(nullptr, nullptr); }
    static int Handle(HWND, LPCSTR text, LPCSTR, UINT type, void* self) {
        static_cast<BoxCapture*>(self)->texts.push_back(text);
        static_cast<BoxCapture*>(self)->types.push_back(type);
        return IDOK;
    }
    std::vector<std::string> texts;
    std::vector<UINT> types;
};

// Reads the file while the object still exists, so the entries must be there when Ajoute returns.
// A second call on the same path goes on from the content left by the first.
std::string Add(const std::string& path, int max, const char* separator, bool top,
                const std::vector<std::string>& texts) {
    CFileFIFO fifo(path.c_str(), max, const_cast<char*>(separator));
    fifo.Affecte_bAjouteDebut(top);
    for (const std::string& t : texts)
        EXPECT_TRUE(fifo.Ajoute(t.c_str()));
    return ReadFile(path);
}

} // namespace

TEST(CFileFIFO, TopAndBottomModes) {
    TempDir dir;
    // The limit counts entries, each ended by the separator, whatever its length. With a limit of
    // 3, a to d at the bottom leave b, c, d, and a to e at the top leave e, d, c. A limit of 0
    // works like 1: the newest entry stays.
    struct Case {
        int max;
        const char* separator;
        bool top;
        std::vector<std::string> texts;
        std::string expected;
    } cases[] = {
        {10, nullptr, true, {"only"}, "only\r\n"}, // the first addition creates the file
        {10, "", true, {"a", "b"}, "b\r\na\r\n"},  // empty separator: CR LF
        {10, ";", true, {"a", "b", "c"}, "c;b;a;"},
        {10, ";", false, {"a", "b", "c"}, "a;b;c;"},
        {3, nullptr, false, {"a", "b", "c", "d"}, "b\r\nc\r\nd\r\n"},
        {3, nullptr, true, {"a", "b", "c", "d", "e"}, "e\r\nd\r\nc\r\n"}, // oldest at the bottom go
        {1, ";", true, {"a", "b"}, "b;"},
        {0, ";", true, {"a", "b"}, "b;"},
        {0, ";", false, {"a", "b"}, "b;"},
        {2, "<>", false, {"a", "b", "c"}, "b<>c<>"},
        {2, "<>", true, {"a", "b", "c"}, "c<>b<>"},
        {3, nullptr, false, {"", "", "", "x"}, "\r\n\r\nx\r\n"},
    };
    TempDir d;
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = d / ("fifo" + std::to_string(i++) + ".txt");
        EXPECT_EQ(Add(path, c.max, c.separator, c.top, c.texts), c.expected) << i;
    }
}

TEST(CFileFIFO, ExistingContentAndSwitchingModes) {
    TempDir dir;
    // Lone line feeds are no lines for a CR LF separator: nothing is dropped.
    const std::string lf = dir.Write("lf.txt", "x\ny\nz\n");
    EXPECT_EQ(Add(lf, 2, nullptr, false, {"new"}), "x\ny\nz\nnew\r\n");
    // Bytes of the file are kept as they are, a zero byte included, and count as any other.
    const std::string kept("a\r\n\0junk\r\n", 11);
    // The text has ten bytes; the length 11 also takes in the literal's closing zero, so b follows
    // that zero on the third line.
    const std::string zero = dir.Write("zero.txt", kept);
    EXPECT_EQ(Add(zero, 10, nullptr, false, {"b"}), kept + "b\r\n");
    EXPECT_EQ(Add(zero, 10, nullptr, true, {"c"}), "c\r\n" + kept + "b\r\n");
    EXPECT_EQ(Add(zero, 3, nullptr, false, {"d"}), kept + "b\r\nd\r\n"); // "c" dropped
    // A file that holds more than the maximum loses one line per addition at the bottom mode,
    // and is brought down to the maximum at once in top mode.
    const std::string big = dir.Write("big.txt", "1;2;3;4;5;");
    EXPECT_EQ(Add(big, 3, ";", false, {"6"}), "2;3;4;5;6;");
    EXPECT_EQ(Add(big, 3, ";", true, {"0"}), "0;2;3;");
    // Switching modes affects only later additions.
    const std::string mixed = dir / "mixed.txt";
    CFileFIFO fifo(mixed.c_str(), 10, const_cast<char*>(";"));
    EXPECT_TRUE(fifo.Donne_bAjouteDebut());
    fifo.Ajoute("a");
    fifo.Affecte_bAjouteDebut(false);
    EXPECT_FALSE(fifo.Donne_bAjouteDebut());
    fifo.Ajoute("b");
    fifo.Affecte_bAjouteDebut(true);
    fifo.Ajoute("c");
    EXPECT_EQ(ReadFile(mixed), "c;a;b;");
}

TEST(CFileFIFO, LongTextsAreAddedWhole) {
    TempDir dir;
    const std::string path = dir / "long.txt";
    const std::string text(5000, 'L');
    EXPECT_EQ(Add(path, 2, nullptr, true, {text, "s"}), "s\r\n" + text + "\r\n");
}

// An addition that fails for a full disk leaves the file exactly as it was, whatever the mode,
// and still shows and raises the file exception.
TEST(CFileFIFO, FullDiskKeepsTheFileWhole) {
    // Limit 3 makes the failing addition also drop an entry, while limit 10 leaves it only the new
    // text to store.
    struct Case {
        bool top;
        int max;
    } cases[] = {{true, 3}, {true, 10}, {false, 3}, {false, 10}};
    for (const Case& c : cases) {
        TempDir dir;
        chmod(dir.path().c_str(), 0755);
        const int rc = marvane_test::RunOnSmallDisk(dir.path(), 64 * 1024, [&] {
            BoxCapture boxes;
            const std::string path = dir / "history.txt";
            const std::string before = Add(path, c.max, nullptr, c.top, {"one", "two", "three"});
            // The disk is filled only after three entries are stored, so there is an old state to
            // compare with. Each failed step returns its own number, 3 to 7, which the final check
            // prints.
            if (!marvane_test::FillDisk(dir.path()))
                return 3;
            CFileFIFO fifo(path.c_str(), c.max, nullptr);
            fifo.Affecte_bAjouteDebut(c.top);
            try {
                fifo.Ajoute(std::string(10000, 'n').c_str());
                return 4; // no room, yet added
            } catch (CFileException* e) {
                e->Delete();
            }
            if (boxes.texts.size() != 1)
                return 5;
            if (ReadFile(path) != before)
                return 6;
            if (std::filesystem::exists(dir / ".history.txt.new"))
                return 7;
            return 0;
        });
        EXPECT_EQ(rc, 0) << c.top << " " << c.max;
    }
}

// A writable file in a folder the user may not write still takes additions (in place).
TEST(CFileFIFO, WritableFileInAFolderThatRefusesNewFiles) {
    TempDir dir;
    const std::string path = dir.Write("locked/history.txt", "old\r\n");
    chmod(dir.path().c_str(), 0755);
    // Mode 0555 forbids creating or renaming entries in the folder, while 0666 still lets any user
    // write the file itself.
    chmod((dir / "locked").c_str(), 0555);
    chmod(path.c_str(), 0666);
    const int rc = marvane_test::RunUnprivileged([&] {
        CFileFIFO fifo(path.c_str(), 10, nullptr);
        try {
            return fifo.Ajoute("new") ? 0 : 1;
        } catch (CFileException* e) {
            e->Delete();
            return 2;
        }
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(path), "new\r\nold\r\n");
    chmod((dir / "locked").c_str(), 0755);
}

TEST(CFileFIFO, FileTakenByAnotherProcessRaisesTheFileException) {
    TempDir dir;
    const std::string path = dir.Write("taken.txt", "kept\r\n");
    // One pipe tells the parent that the child holds the file, the other tells the child to let
    // go. Without the first, the addition could run before the file is taken.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {
        CFile holder;
        char c = holder.Open(path.c_str(), CFile::modeReadWrite | CFile::shareExclusive) ? 1 : 0;
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // Leaves without running destructors, so the child does not carry out the parent's
        // clean-up of the temporary folder; ending the process closes the file.
        _exit(0);
    }
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    ASSERT_EQ(opened, 1);
    {
        BoxCapture boxes;
        CFileFIFO fifo(path.c_str(), 10, nullptr);
        // The exception is kept past its handler to read cause and message, and released only
        // after the message is copied.
        CFileException* caught = nullptr;
        try {
            fifo.Ajoute("refused");
        } catch (CFileException* e) {
            caught = e;
        }
        ASSERT_NE(caught, nullptr);
        EXPECT_EQ(caught->m_cause, CFileException::sharingViolation);
        char message[256];
        caught->GetErrorMessage(message, sizeof message);
        caught->Delete();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], message);
        EXPECT_LE(boxes.texts[0].size(), 255u);
        EXPECT_EQ(boxes.types[0] & MB_TYPEMASK, static_cast<UINT>(MB_OK));
        EXPECT_EQ(ReadFile(path), "kept\r\n");

        char c = 0;
        ASSERT_EQ(write(release[1], &c, 1), 1);
        int status = 0;
        // Waiting for the child to end makes sure the file is free before the next addition.
        waitpid(child, &status, 0);
        EXPECT_TRUE(fifo.Ajoute("accepted")); // the same object works once the file is free
    }
    EXPECT_EQ(ReadFile(path), "accepted\r\nkept\r\n");
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

// Two processes adding to one file: each addition either completes or raises the exception;
// every completed one is in the file, whole.
TEST(CFileFIFO, TwoProcessesAddingToOneFile) {
    TempDir dir;
    const std::string path = dir / "shared.txt";
    constexpr int kAdditions = 300;
    // Retries until 300 additions have succeeded. The counter moves only on success, so a refused
    // text is sent again with the same number and the file should show no gap. Only a sharing
    // violation is retried; another cause ends the worker with 2. The handler answers the box that
    // a refusal raises.
    auto worker = [&path](char who) {
        MarvaneSetMessageBoxHandler([](HWND, LPCSTR, LPCSTR, UINT, void*) { return IDOK; },
                                    nullptr);
        // The limit is far above the 600 lines expected, so no line is dropped.
        CFileFIFO fifo(path.c_str(), 100000, nullptr);
        fifo.Affecte_bAjouteDebut(false);
        int done = 0, refused = 0;
        while (done < kAdditions) {
            const std::string text = std::string(1, who) + std::to_string(done) + " payload";
            try {
                fifo.Ajoute(text.c_str());
                ++done;
            } catch (CFileException* e) {
                if (e->m_cause != CFileException::sharingViolation)
                    return 2;
                e->Delete();
                ++refused;
            }
        }
        return 0;
    };
    pid_t other = fork();
    if (other == 0)
        _exit(worker('B'));
    EXPECT_EQ(worker('A'), 0);
    int status = 0;
    waitpid(other, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string content = ReadFile(path);
    // Holds the next number due from A and from B. The two may alternate in any way, but the lines
    // of each must count up from 0 without a gap.
    std::vector<int> next(2, 0);
    size_t pos = 0, lines = 0;
    while (pos < content.size()) {
        const size_t end = content.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = content.substr(pos, end - pos);
        const int who = line[0] - 'A';
        ASSERT_TRUE(who == 0 || who == 1) << line;
        // Each process's lines are in order, none missing, none twice.
        EXPECT_EQ(line, std::string(1, line[0]) + std::to_string(next[who]) + " payload");
        ++next[who];
        ++lines;
        pos = end + 2;
    }
    EXPECT_EQ(next[0], kAdditions);
    EXPECT_EQ(next[1], kAdditions);
    EXPECT_EQ(lines, 2u * kAdditions);
}
