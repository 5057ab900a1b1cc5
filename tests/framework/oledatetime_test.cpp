#include "framework/COleDateTime.h"

#include <gtest/gtest.h>

TEST(COleDateTime, DaysAndComponents) {
    struct Case {
        int y, mo, d, h, mi, s;
        double days;
        int dayOfWeek;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0, 7},
        {1899, 12, 31, 0, 0, 0, 1.0, 1},
        {1900, 1, 1, 6, 0, 0, 2.25, 2},
        {1899, 12, 29, 6, 0, 0, -1.25, 6}, // before day 0 the time still counts forward
        {2014, 12, 18, 10, 5, 0, 41991 + (10 * 3600 + 5 * 60) / 86400.0, 5},
        {2000, 2, 29, 23, 59, 59, 36585 + 86399 / 86400.0, 3},
        {100, 1, 1, 0, 0, 0, -657434.0, 6},
        {9999, 12, 31, 0, 0, 0, 2958465.0, 6},
    };
    for (const Case& c : cases) {
        COleDateTime d(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_EQ(d.GetStatus(), COleDateTime::valid);
        EXPECT_NEAR(static_cast<double>(d), c.days, 1e-9) << c.y;
        COleDateTime back(c.days);
        EXPECT_EQ(back.GetYear(), c.y);
        EXPECT_EQ(back.GetMonth(), c.mo);
        EXPECT_EQ(back.GetDay(), c.d);
        EXPECT_EQ(back.GetHour(), c.h);
        EXPECT_EQ(back.GetMinute(), c.mi);
        EXPECT_EQ(back.GetSecond(), c.s);
        EXPECT_EQ(back.GetDayOfWeek(), c.dayOfWeek) << c.y << "-" << c.mo << "-" << c.d;
    }
    EXPECT_EQ(COleDateTime(2014, 3, 1, 0, 0, 0).GetDayOfYear(), 60);
    EXPECT_TRUE(COleDateTime(1899, 12, 29, 18, 0, 0) > COleDateTime(1899, 12, 29, 6, 0, 0));
    EXPECT_TRUE(COleDateTime(1899, 12, 29, 18, 0, 0) < COleDateTime(1899, 12, 30, 0, 0, 0));
}

TEST(COleDateTime, InvalidAndNull) {
    for (COleDateTime d : {COleDateTime(2014, 2, 29, 0, 0, 0), COleDateTime(99, 1, 1, 0, 0, 0),
                           COleDateTime(2014, 1, 1, 24, 0, 0), COleDateTime(1e9)}) {
        EXPECT_EQ(d.GetStatus(), COleDateTime::invalid);
        EXPECT_EQ(d.GetYear(), -1);
        SYSTEMTIME t;
        EXPECT_FALSE(d.GetAsSystemTime(t));
    }
    COleDateTime n;
    n.SetStatus(COleDateTime::null);
    EXPECT_EQ(n.GetDay(), -1);
    // Rounding to the second carries into the next day.
    EXPECT_EQ(COleDateTime(1.0 - 0.1 / 86400).GetDay(), 31);
    EXPECT_EQ(COleDateTime(1.0 - 0.1 / 86400).GetHour(), 0);
}
