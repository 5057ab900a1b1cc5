/*
 * Checks how a date, its separator and the text are joined into one entry of a size-limited
 * history file. The date comes from the caller or, for a null pointer, from the local clock. Each
 * test reads the file back after Ajoute, while the object is still alive.
 */
#include "CFileFIFO_Date.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>

using marvane_test::ReadFile;
using marvane_test::TempDir;

TEST(CFileFIFO_Date, DatedLines) {
    TempDir dir;
    COleDateTime start(2014, 12, 18, 10, 5, 0);
    COleDateTime nullDate;
    nullDate.SetStatus(COleDateTime::null);
    // Month 13 makes this date invalid, which prints as Invalid DateTime, unlike the null date,
    // which prints nothing.
    COleDateTime invalid(2014, 13, 1, 0, 0, 0);
    struct Case {
        const char* format;
        const char* dateSeparator;
        COleDateTime* date;
        std::string expected;
    } cases[] = {
        {"%Y-%m-%d %H:%M:%S", " ; ", &start, "2014-12-18 10:05:00 ; Start\r\n"},
        {"%A %d %B %Y", " - ", &start, "Thursday 18 December 2014 - Start\r\n"},
        {"", " ; ", &start, " ; Start\r\n"}, // empty format: the line begins with the separator
        {nullptr, nullptr, &start, "Start\r\n"},
        {"%Y", " ; ", &nullDate, " ; Start\r\n"},
        {"%Y", " ; ", &invalid, "Invalid DateTime ; Start\r\n"},
        {"100%% %d", ":", &start, "100% 18:Start\r\n"},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = dir / ("dated" + std::to_string(i++) + ".txt");
        CFileFIFO_Date fifo(path.c_str(), 10, c.format, c.dateSeparator, nullptr);
        EXPECT_TRUE(fifo.Ajoute("Start", c.date));
        EXPECT_EQ(ReadFile(path), c.expected) << i;
    }
}

TEST(CFileFIFO_Date, NullDateStampsTheCurrentLocalTime) {
    TempDir dir;
    const std::string path = dir / "now.txt";
    CFileFIFO_Date fifo(path.c_str(), 3, "%Y-%m-%d %H:%M:%S", " | ", const_cast<char*>(";"));
    // With room for 3 entries, adding at the bottom drops a and leaves b, c, d.
    fifo.Affecte_bAjouteDebut(false);
    const std::time_t before = std::time(nullptr);
    for (const char* t : {"a", "b", "c", "d"})
        EXPECT_TRUE(fifo.Ajoute(t, nullptr));
    const std::time_t after = std::time(nullptr);
    const std::string content = ReadFile(path);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        content, m,
        std::regex(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) \| b;[-0-9: ]+ \| c;[-0-9: ]+ \| d;)")))
        << content;
    std::tm tm{};
    ASSERT_NE(strptime(m[1].str().c_str(), "%Y-%m-%d %H:%M:%S", &tm), nullptr);
    // Lets mktime work out daylight saving itself; a fixed value could shift the result by an
    // hour.
    tm.tm_isdst = -1;
    const std::time_t stamped = std::mktime(&tm);
    EXPECT_GE(stamped, before - 1);
    EXPECT_LE(stamped, after + 1);
}

TEST(CFileFIFO_Date, LongDateTextIsCut) {
    TempDir dir;
    const std::string path = dir / "cut.txt";
    // Without a percent sign the format is its own output, so the 300 characters are cut to 255
    // before the separator.
    const std::string format(300, 'y');
    COleDateTime d(2020, 1, 2, 3, 4, 5);
    CFileFIFO_Date fifo(path.c_str(), 10, format.c_str(), "|", nullptr);
    fifo.Ajoute("t", &d);
    EXPECT_EQ(ReadFile(path), std::string(255, 'y') + "|t\r\n");
}
