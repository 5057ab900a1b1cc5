#include "TraceManager.h"

#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using marvane_test::ReadFile;
using marvane_test::TempDir;
namespace fs = std::filesystem;

namespace {

// Runs each test in a fresh current folder, with no trace file open before or after.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TraceManager::Release();
        m_cwd = fs::current_path();
        fs::current_path(m_dir.path());
    }
    void TearDown() override {
        TraceManager::Release();
        fs::current_path(m_cwd);
    }

    std::vector<std::string> TraceFiles() const {
        std::vector<std::string> names;
        if (fs::is_directory(m_dir / "TRACE"))
            for (const auto& e : fs::directory_iterator(m_dir / "TRACE"))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Content(const std::string& name) const {
        return ReadFile(m_dir / ("TRACE/" + name));
    }

    // The trace file names of this second and the next ones, as the library makes them.
    static std::vector<std::string> NamesFromNow(int seconds) {
        std::vector<std::string> names;
        const std::time_t now = std::time(nullptr);
        for (int i = 0; i < seconds; ++i) {
            std::time_t t = now + i;
            std::tm tm{};
            localtime_r(&t, &tm);
            char name[64];
            std::snprintf(name, sizeof name, "trace_%d_%d_%d__%d_%d_%d.txt", tm.tm_year + 1900,
                          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
            names.push_back(name);
        }
        return names;
    }

    TempDir m_dir;
    fs::path m_cwd;
};

const std::string kTid = std::to_string(GetCurrentThreadId());
const std::string kDate = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d -- )";

} // namespace

TEST_F(TraceTest, NothingWithoutTheFolderThenAFileOnceItAppears) {
    TraceManager::Trace("before");
    EXPECT_EQ(TraceManager::g_trace_file, nullptr);
    EXPECT_EQ(TraceManager::g_file_size, 0u);
    EXPECT_TRUE(TraceFiles().empty());
    m_dir.Write("TRACE", "a file, not a folder");
    TraceManager::Trace("still nothing");
    EXPECT_EQ(TraceManager::g_trace_file, nullptr);
    fs::remove(m_dir / "TRACE");

    fs::create_directory(m_dir / "TRACE"); // appears while the process runs
    TraceManager::Trace("after");
    ASSERT_NE(TraceManager::g_trace_file, nullptr);
    std::vector<std::string> files = TraceFiles();
    ASSERT_EQ(files.size(), 1u);
    // Named by the local time, without zero padding.
    EXPECT_TRUE(std::regex_match(
        files[0],
        std::regex(R"(trace_\d{4}_[1-9]\d?_[1-9]\d?__([1-9]?\d)_([1-9]?\d)_([1-9]?\d)\.txt)")))
        << files[0];
    const std::string line = Content(files[0]);
    EXPECT_TRUE(std::regex_match(line, std::regex(kDate + "Tid = " + kTid + " -- after\r\n")))
        << line;
    EXPECT_EQ(TraceManager::g_file_size, line.size() - 1); // the line end counts as one

    // Removing the folder does not switch tracing off: the open file stays in use.
    fs::remove_all(m_dir / "TRACE");
    TraceManager::Trace("orphan");
    EXPECT_NE(TraceManager::g_trace_file, nullptr);
}

TEST_F(TraceTest, DateAndMemoryParts) {
    fs::create_directory(m_dir / "TRACE");
    struct Case {
        bool memory, date;
        std::string pattern;
    } cases[] = {
        {false, false, "Tid = " + kTid + " -- plain\r\n"},
        {false, true, kDate + "Tid = " + kTid + " -- plain\r\n"},
        {true, false, "Tid = " + kTid + R"( -- plain\((\d+ ; ){6}\)\r\n)"},
        {true, true, kDate + "Tid = " + kTid + R"( -- plain\((\d+ ; ){6}\)\r\n)"},
    };
    for (const Case& c : cases) {
        TraceManager::Release();
        for (const std::string& name : TraceFiles())
            fs::remove(m_dir / ("TRACE/" + name));
        TraceManager::Trace("plain", c.memory, c.date);
        std::vector<std::string> files = TraceFiles();
        ASSERT_EQ(files.size(), 1u);
        const std::string line = Content(files[0]);
        EXPECT_TRUE(std::regex_match(line, std::regex(c.pattern))) << line;
        if (c.memory) {
            // Six sizes, ascending.
            std::vector<long long> sizes;
            for (size_t p = line.find('('); p != std::string::npos && line[p + 1] != ')';
                 p = line.find("; ", p + 1) + 1)
                sizes.push_back(std::stoll(line.substr(p + 1)));
            ASSERT_EQ(sizes.size(), 6u) << line;
            EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end())) << line;
            EXPECT_GT(sizes.back(), 0);
        }
    }
    TraceManager::Trace(static_cast<const char*>(nullptr)); // an empty text
    EXPECT_NE(Content(TraceFiles()[0]).find("Tid = " + kTid + " -- \r\n"), std::string::npos);
}

TEST_F(TraceTest, LineEndsInsideTheTextAndTheCounter) {
    fs::create_directory(m_dir / "TRACE");
    TraceManager::Trace("one\ntwo", false, false);
    const std::string expected = "Tid = " + kTid + " -- one\r\ntwo\r\n";
    EXPECT_EQ(Content(TraceFiles()[0]), expected);
    EXPECT_EQ(TraceManager::g_file_size, expected.size() - 2);
}

TEST_F(TraceTest, RollsOverPastTwoMebibytes) {
    fs::create_directory(m_dir / "TRACE");
    const std::string big(100000, 'x'); // a long trace text
    const size_t lineLength = ("Tid = " + kTid + " -- ").size() + big.size() + 1;
    unsigned int expected = 0;
    int lines = 0;
    while (expected <= 2097152) {
        TraceManager::Trace(big, false, false);
        expected += static_cast<unsigned int>(lineLength);
        ++lines;
        ASSERT_EQ(TraceManager::g_file_size, expected);
    }
    const std::vector<std::string> before = TraceFiles();
    ASSERT_EQ(before.size(), 1u);
    const uintmax_t firstSize = fs::file_size(m_dir / ("TRACE/" + before[0]));
    EXPECT_EQ(firstSize, static_cast<uintmax_t>(lines) * (lineLength + 1)); // CR LF on disk

    // The next line starts a new file, a second later so that its name differs.
    const std::string name = before[0];
    while (NamesFromNow(1)[0] == name)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // This test reads the seconds through time(), the trace names come from another clock read: a
    // margin past the change of second keeps the new name off the old one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    TraceManager::Trace("fresh", false, false);
    EXPECT_EQ(TraceManager::g_file_size, ("Tid = " + kTid + " -- fresh\n").size());
    const std::vector<std::string> after = TraceFiles();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(fs::file_size(m_dir / ("TRACE/" + name)), firstSize);
    for (const std::string& f : after) {
        if (f != name) {
            EXPECT_EQ(Content(f), "Tid = " + kTid + " -- fresh\r\n");
        }
    }
}

// A trace file of the same name (started within the same second) is continued, never emptied.
TEST_F(TraceTest, ExistingFileOfTheSameNameIsContinued) {
    fs::create_directory(m_dir / "TRACE");
    const std::vector<std::string> names = NamesFromNow(3);
    for (const std::string& name : names)
        m_dir.Write("TRACE/" + name, "earlier line\r\n");
    TraceManager::Trace("later", false, false);
    int continued = 0;
    for (const std::string& name : names) {
        const std::string content = Content(name);
        if (content != "earlier line\r\n") {
            EXPECT_EQ(content, "earlier line\r\nTid = " + kTid + " -- later\r\n");
            ++continued;
        }
    }
    EXPECT_EQ(continued, 1);
    // The counter counts what this process wrote.
    EXPECT_EQ(TraceManager::g_file_size, ("Tid = " + kTid + " -- later\n").size());
}

TEST_F(TraceTest, FileThatCannotBeCreatedCountsLinesWithoutWriting) {
    fs::create_directory(m_dir / "TRACE");
    for (const std::string& name : NamesFromNow(3))
        fs::create_directory(m_dir / ("TRACE/" + name)); // a folder stands where the file goes
    TraceManager::Trace("lost", false, false);
    ASSERT_NE(TraceManager::g_trace_file, nullptr);
    EXPECT_FALSE(TraceManager::g_trace_file->good());
    EXPECT_EQ(TraceManager::g_file_size, ("Tid = " + kTid + " -- lost\n").size());
    for (const std::string& name : TraceFiles())
        EXPECT_TRUE(fs::is_directory(m_dir / ("TRACE/" + name)));
}
