/*
 * Checks the schedule helpers: parsing and formatting of 17-character timestamp texts, adding
 * intervals, turning "hh:nn:ss" into numbers, and picking a job's first run. A FakeClock pins
 * "now" so that every case that falls back to the current time has a fixed expected text. Results
 * are compared as text through Text.
 */
#include <gtest/gtest.h>

#include "JobSchedule.h"
#include "TestSupport.h"

using testsupport::At;
using testsupport::FakeClock;

namespace {

// Comparing formatted text to the second avoids comparing fractional day values directly.
std::string Text(TDateTime value) { return FormatDateTime("yyyymmdd hh:nn:ss", value); }

}  // namespace

TEST(JobSchedule, ParsesTimestampTextByPosition) {
    // The expected text "20261212 10:00:00" in the fallback cases below is this pinned time.
    FakeClock clock(At(2026, 12, 12, 10, 0, 0));
    struct Case {
        const char* text;
        const char* expected;
    };
    // Only 17-character texts are parsed. The 16-, 0- and 18-character cases all give the pinned
    // time instead.
    const Case cases[] = {
        {"20081218 14:05:09", "20081218 14:05:09"},
        {"20081218T14-05-09", "20081218 14:05:09"},  // separators are not examined
        {"         14:05:09", "20070101 14:05:09"},  // unreadable date fields take defaults
        {"2008121814:05:09", "20261212 10:00:00"},   // 16 characters: now
        {"", "20261212 10:00:00"},
        {"20081218 14:05:09 ", "20261212 10:00:00"},  // 18 characters: now
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(ParseTimestampText(c.text)), c.expected) << "'" << c.text << "'";
        // The round trip also checks that each expected text is already in the form
        // FormatTimestampText writes.
        EXPECT_EQ(FormatTimestampText(ParseTimestampText(c.expected)), c.expected);
    }
}

TEST(JobSchedule, OutOfRangeFieldsRaise) {
    const char* bad[] = {"20081318 14:05:09", "20080018 14:05:09", "20080931 14:05:09", "20081218 24:00:00",
                         "20081218 14:60:00", "20081218 14:05:60", "00001218 14:05:09", "20090229 00:00:00"};
    // Each text breaks one rule: month 13 or 0, 31 September, hour 24, minute or second 60, year
    // 0, or 29 February in 2009, which is not a leap year.
    for (const char* text : bad) EXPECT_THROW(ParseTimestampText(text), EConvertError) << text;
    EXPECT_THROW(AddInterval(0, 15, "20081318 14:05:09"), EConvertError);
    EXPECT_THROW(ComputeFirstRun("25:00:00", 0, 15, ""), EConvertError);
}

TEST(JobSchedule, TimeOfDayNumbers) {
    struct Case {
        const char* text;
        int expected;
    };
    // A valid text maps to its digits read as a decimal number, so "06:30:00" becomes 63000.
    // Separators are not checked, and any other length or any non-digit gives -1.
    const Case cases[] = {{"06:30:00", 63000}, {"06-30-00", 63000}, {"23:59:59", 235959},
                          {"6:30:00", -1},     {"ab:cd:ef", -1},    {"", -1},
                          {"06:30:000", -1}};
    for (const Case& c : cases) EXPECT_EQ(TimeOfDayToNumber(c.text), c.expected) << c.text;
}

TEST(JobSchedule, AddsIntervals) {
    FakeClock clock(At(2026, 12, 12, 10, 0, 0));
    struct Case {
        int unit, interval;
        const char* reference;
        const char* expected;
    };
    // Unit 0 adds minutes, so 10:00 plus 15 gives 10:15. Any other unit adds hours, so 15 hours
    // from 10:00 gives 01:00 the next day.
    const Case cases[] = {
        {0, 15, "20081218 10:00:00", "20081218 10:15:00"}, {1, 15, "20081218 10:00:00", "20081219 01:00:00"},
        {5, 15, "20081218 10:00:00", "20081219 01:00:00"},  // any unit but 0 is hours
        {-1, 2, "20081218 10:00:00", "20081218 12:00:00"}, {0, 0, "20081218 10:00:00", "20081218 10:00:00"},
        {0, 90, "20081231 23:00:00", "20090101 00:30:00"}, {0, 15, "", "20261212 10:15:00"},  // no reference: from now
        {0, 1, "20080228 23:59:00", "20080229 00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(AddInterval(c.unit, c.interval, c.reference)), c.expected)
            << c.unit << " " << c.interval << " " << c.reference;
    }
    // A negative interval is taken as an unsigned 32-bit count of seconds.
    const double ahead = AddInterval(0, -1, "20081218 10:00:00") - ParseTimestampText("20081218 10:00:00");
    // Here -1 minute is -60 seconds, which becomes 2^32 − 60 = 4294967236 seconds ahead. The
    // 1-second tolerance covers rounding.
    EXPECT_NEAR(ahead * kSecondsPerDay, 4294967296.0 - 60.0, 1.0);
}

TEST(JobSchedule, FirstRunFromDailyTimeOrInterval) {
    struct Case {
        TDateTime now;
        const char* runAt;
        int unit, interval;
        const char* last;
        const char* expected;
    };
    // A daily time still ahead today gives today; a time equal to or past now gives tomorrow. A
    // last-run text takes precedence over the daily time. "6:00:00" falls back to the interval
    // from now.
    const Case cases[] = {
        {At(2026, 12, 12, 5, 59, 59), "06:00:00", 0, 15, "", "20261212 06:00:00"},
        {At(2026, 12, 12, 6, 0, 0), "06:00:00", 0, 15, "", "20261213 06:00:00"},
        {At(2026, 12, 12, 23, 0, 0), "06:00:00", 0, 15, "", "20261213 06:00:00"},
        {At(2026, 12, 31, 7, 0, 0), "06:00:00", 0, 15, "", "20270101 06:00:00"},
        {At(2028, 2, 28, 7, 0, 0), "06:00:00", 0, 15, "", "20280229 06:00:00"},
        {At(2026, 12, 12, 10, 0, 0), "", 0, 15, "", "20261212 10:15:00"},
        {At(2026, 12, 12, 10, 0, 0), "", 1, 2, "", "20261212 12:00:00"},
        {At(2026, 12, 12, 10, 0, 0), "06:00:00", 0, 15, "20081218 10:00:00", "20081218 10:15:00"},
        {At(2026, 12, 12, 10, 0, 0), "ab:cd:ef", 0, 15, "", "20261213 00:00:00"},
        {At(2026, 12, 12, 10, 0, 0), "6:00:00", 0, 15, "", "20261212 10:15:00"},
    };
    for (const Case& c : cases) {
        FakeClock clock(c.now);
        EXPECT_EQ(Text(ComputeFirstRun(c.runAt, c.unit, c.interval, c.last)), c.expected)
            << Text(c.now) << " runAt '" << c.runAt << "' last '" << c.last << "'";
    }
}
