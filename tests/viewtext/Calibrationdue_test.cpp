// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "Calibrationdue.h"

namespace {

// Builds a device header with only the due date and the download date-time texts set; every other
// field keeps its default.
TDeviceInfo Header(const char* due, const char* downloaded)
{
    TDeviceInfo d;
    d.CalibrationDueDate = due;
    d.DownloadDateTime = downloaded;
    return d;
}

} // namespace

// The download date-time against the due date: the cases a comparison of the
// texts or of whole date-times would get wrong.
TEST(CalibrationDue, DownloadAgainstTheDueDate)
{
    // Each row carries a name so that a failing expectation reports its case. A row is overdue
    // only when the download falls on a calendar day after the due date. A text that does not read
    // counts as not overdue.
    const struct {
        const char* name;
        const char* due;
        const char* downloaded;
        bool overdue;
    } cases[] = {
        {"the day before", "14/02/2027", "13/02/2027 16:20:00", false},
        {"the same day, late", "14/02/2027", "14/02/2027 23:59:59", false},
        {"the same day, 12-hour", "14/02/2027", "14/02/2027 11:59:59 PM", false},
        {"the day after, just past midnight", "14/02/2027", "15/02/2027 12:00:01 AM", true},
        {"the day after, 12-hour with seconds", "14/02/2027", "15/02/2027 9:05:12 AM", true},
        {"no time of day", "14/02/2027", "15/02/2027", true},
        {"a later month with a smaller day", "30/01/2027", "1/02/2027 8:00:00", true},
        {"a later year", "31/12/2026", "1/01/2027 8:00:00", true},
        {"an earlier year with larger numbers", "1/01/2027", "31/12/2026 8:00:00", false},
        {"a due date with a two-digit year", "14/02/27", "15/02/2027 8:00:00", true},
        {"leap day due, the same day", "29/02/2028", "29/02/2028 17:00:00", false},
        {"leap day due, the day after", "29/02/2028", "1/03/2028 7:30:00 AM", true},
        {"due the day before a leap day", "28/02/2028", "29/02/2028 7:30:00", true},
        {"no leap day that year", "29/02/2027", "1/03/2027 8:00:00", false},
        {"unreadable due date", "00/00/00", "15/02/2027 8:00:00", false},
        {"empty due date", "", "15/02/2027 8:00:00", false},
        {"due date with a time", "14/02/2027 8:00", "15/02/2027 8:00:00", false},
        {"unreadable download date", "14/02/2027", "soon", false},
        {"a 12-hour time out of range", "14/02/2027", "15/02/2027 13:00:00 PM", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadOverdue(Header(c.due, c.downloaded)), c.overdue) << c.name;
}

TEST(CalibrationDue, TestDateAgainstTheDueDate)
{
    // The download date-time stays fixed, so only the test date decides. The due date is a leap
    // day: 29/02/2028 is not overdue and 1/03/2028 is. 31/02/2028 is not a real date and counts as
    // not overdue.
    const TDeviceInfo d = Header("29/02/2028", "2/03/2028 9:05:12 AM");
    const struct {
        const char* date;
        bool overdue;
    } cases[] = {
        {"28/02/2028", false}, {"29/02/2028", false}, {"1/03/2028", true},   {"01/03/28", true},
        {"9/02/2029", true},   {"30/12/2027", false}, {"31/02/2028", false}, {"", false},
    };
    for (const auto& c : cases) {
        TTestRecord r;
        r.TestDate = c.date;
        EXPECT_EQ(TestOverdue(d, r), c.overdue) << c.date;
    }
    // A due date that does not read makes no test overdue, not even one dated after the download.
    TTestRecord later;
    later.TestDate = "1/03/2028";
    EXPECT_FALSE(TestOverdue(Header("garbled", "2/03/2028 9:05:12 AM"), later));
}

TEST(CalibrationDue, CompareDaysLeavesOutTheTime)
{
    // Only year, month and day take part. The last millisecond and the first instant of 29
    // February 2028 compare equal, and the sign follows calendar order across a year end and a
    // leap-month end.
    EXPECT_EQ(CompareDays({2028, 2, 29, 23, 59, 59, 999}, {2028, 2, 29, 0, 0, 0, 0}), 0);
    EXPECT_LT(CompareDays({2027, 12, 31}, {2028, 1, 1}), 0);
    EXPECT_GT(CompareDays({2028, 3, 1}, {2028, 2, 29}), 0);
}

// The due date as the user's short date shows it.
TEST(CalibrationDue, SinceTextInTheUsersDateFormat)
{
    // Only the short date format differs between the two settings. The stored due text "1/03/28"
    // is day first with a two-digit year, and each result writes 1 March 2028 in the user's own
    // order with a four-digit year.
    TFormatSettings german;
    german.ShortDateFormat = "dd.MM.yyyy";
    TFormatSettings american;
    american.ShortDateFormat = "M/d/yyyy";
    const TDeviceInfo d = Header("1/03/28", "2/03/2028 9:05:12 AM");
    EXPECT_EQ(OverdueSinceText(d, german), "Calibration overdue since 01.03.2028");
    EXPECT_EQ(OverdueSinceText(d, american), "Calibration overdue since 3/1/2028");
    // An unreadable due date gives an empty text rather than a sentence.
    EXPECT_EQ(OverdueSinceText(Header("00/00/00", ""), german), "");
}
