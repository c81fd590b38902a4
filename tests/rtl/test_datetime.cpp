/*
 * Checks the date and time library: serial-day encoding with day 0 at 1899-12-30, validation of
 * date and time fields, decoding day by day, rounding of whole seconds, pattern formatting, the
 * locale's short forms, local time across daylight-saving changes, and the replaceable clock.
 * Tests that depend on the time zone set TZ through a fixture that puts the old value back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "DateTime.h"
#include "TestSupport.h"

using testsupport::At;

// Serials count days from 1899-12-30 as 0, so 1900-03-01 is 61: 2 days of 1899, then 31 of January
// and 28 of February, since 1900 has no Feb 29. Each case must also decode to the same fields.
TEST(DateTime, EncodesKnownDays) {
    struct Case {
        int y, m, d;
        double serial;
    };
    const Case cases[] = {
        {1899, 12, 30, 0},   {1899, 12, 31, 1},    {1900, 1, 1, 2},       {1900, 3, 1, 61},
        {2000, 1, 1, 36526}, {2000, 2, 29, 36585}, {2008, 12, 18, 39800}, {9999, 12, 31, 2958465},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        const DateParts back = DecodeDate(c.serial);
        EXPECT_EQ(back.year, c.y);
        EXPECT_EQ(back.month, c.m);
        EXPECT_EQ(back.day, c.d);
    }
}

TEST(DateTime, RejectsOutOfRangeFields) {
    // 1900 and 2100 are century years not divisible by 400, so they have no Feb 29 while 2000
    // does; years 0 and 10000 are refused too.
    const int badDates[][3] = {{2001, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2000, 13, 1}, {2000, 0, 1},
                               {2000, 4, 31}, {2000, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const auto& d : badDates) {
        EXPECT_THROW(EncodeDate(d[0], d[1], d[2]), EConvertError) << d[0] << "-" << d[1] << "-" << d[2];
    }
    // Hour 24, minute 60, second 60, millisecond 1000 and negative fields must all throw
    // EConvertError.
    const int badTimes[][4] = {{24, 0, 0, 0}, {23, 60, 0, 0}, {23, 59, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& t : badTimes) {
        EXPECT_THROW(EncodeTime(t[0], t[1], t[2], t[3]), EConvertError) << t[0] << ":" << t[1] << ":" << t[2];
    }
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    EXPECT_NO_THROW(EncodeTime(23, 59, 59, 999));
}

TEST(DateTime, ConsecutiveDaysCrossMonthAndYearEnds) {
    // Every day of four years, leap years included, follows its predecessor.
    DateParts previous = DecodeDate(EncodeDate(1999, 12, 31));
    // Walks every serial from 2000-01-01 to 2004-03-01, which covers Feb 29 of 2000 and 2004; each
    // decoded day must be the next day of the same month, or day 1 after the last day of the month
    // before as DaysInMonth gives it.
    for (double serial = EncodeDate(2000, 1, 1); serial <= EncodeDate(2004, 3, 1); serial += 1) {
        const DateParts d = DecodeDate(serial);
        const bool sameMonth = d.year == previous.year && d.month == previous.month && d.day == previous.day + 1;
        const bool nextMonth = d.day == 1 && previous.day == DaysInMonth(previous.year, previous.month) &&
                               ((d.month == previous.month + 1 && d.year == previous.year) ||
                                (d.month == 1 && previous.month == 12 && d.year == previous.year + 1));
        ASSERT_TRUE(sameMonth || nextMonth) << d.year << "-" << d.month << "-" << d.day;
        previous = d;
    }
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
}

TEST(DateTime, EveryEncodedSecondFormatsBackUnchanged) {
    // Catches rounding: a time that reads back one millisecond short would
    // print the previous second.
    const double day = EncodeDate(2026, 12, 12);
    // Encodes every one of the 86400 seconds of one day on top of a date serial; decoding must
    // give back s exactly with 0 ms, so that s = 3661 reads as 01:01:01.000.
    for (int s = 0; s < 86400; ++s) {
        const int h = s / 3600, m = (s / 60) % 60, sec = s % 60;
        const TimeParts t = DecodeTime(day + EncodeTime(h, m, sec, 0));
        ASSERT_EQ(t.hour * 3600 + t.minute * 60 + t.second, s);
        ASSERT_EQ(t.millisecond, 0);
    }
}

TEST(DateTime, FormatsEveryPatternTheProgramsUse) {
    const TDateTime value = At(2008, 12, 18, 14, 5, 9);
    const TDateTime early = At(2008, 1, 2, 3, 4, 5);
    struct Case {
        const char* pattern;
        TDateTime value;
        const char* expected;
    };
    // Both "nn" and "mm" after "hh" give minutes, upper-case pattern letters work, and the early
    // value checks zero padding of one-digit fields.
    const Case cases[] = {
        {"yyyymmdd hh:nn:ss", value, "20081218 14:05:09"},
        {"yyyymmdd hh:mm:ss", value, "20081218 14:05:09"},
        {"YYYYMMDD hh:nn:ss", value, "20081218 14:05:09"},
        {"yyyymmddhhmmss", value, "20081218140509"},
        {"yyyymmdd", value, "20081218"},
        {"yyyymm", value, "200812"},
        {"hhnn", value, "1405"},
        {"hh", value, "14"},
        {"hhnnss", early, "030405"},
        {"dd.mm.yyyy hh:nn", value, "18.12.2008 14:05"},
        {"yyyymmdd hh:nn:ss", early, "20080102 03:04:05"},
        {"dd.mm.yyyy hh:nn", early, "02.01.2008 03:04"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, c.value), c.expected) << c.pattern;
}

TEST(DateTime, ShortDateAndLongTimeFollowTheLocale) {
    // The programs run with the C locale unless the administrator sets one.
    EXPECT_EQ(DateToStr(At(2008, 12, 18, 14, 5, 9)), "12/18/08");
    EXPECT_EQ(TimeToStr(At(2008, 12, 18, 14, 5, 9)), "14:05:09");
}

// Sets TZ to a zone with daylight saving for each test and calls tzset so the C library reads it
// again; TearDown restores the old value or unsets it.
class DaylightSaving : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        if (hadTz_) setenv("TZ", savedTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string savedTz_;
    bool hadTz_ = false;
};

TEST_F(DaylightSaving, LocalTimeJumpsAtTheChanges) {
    // 2026-03-29 01:00 UTC: clocks go from 02:00 CET to 03:00 CEST.
    // 2026-10-25 01:00 UTC: clocks go from 03:00 CEST back to 02:00 CET.
    tm springUtc{};
    // struct tm counts years from 1900 and months from 0, so 126 and 2 mean March 2026; timegm
    // reads the fields as UTC.
    springUtc.tm_year = 126;
    springUtc.tm_mon = 2;
    springUtc.tm_mday = 29;
    springUtc.tm_hour = 1;
    const time_t spring = timegm(&springUtc);
    tm autumnUtc{};
    autumnUtc.tm_year = 126;
    autumnUtc.tm_mon = 9;
    autumnUtc.tm_mday = 25;
    autumnUtc.tm_hour = 1;
    const time_t autumn = timegm(&autumnUtc);

    struct Case {
        time_t unix;
        const char* local;
    };
    // spring + 86400 still shows 03:00 local time, so the summer offset holds on the day after the
    // change.
    const Case cases[] = {
        {spring - 1, "20260329 01:59:59"}, {spring, "20260329 03:00:00"},         {autumn - 1, "20261025 02:59:59"},
        {autumn, "20261025 02:00:00"},     {spring + 86400, "20260330 03:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTime("yyyymmdd hh:nn:ss", DateTimeFromUnix(c.unix)), c.local);
    }
    // Outside the repeated hour, local values convert back to the same instant.
    EXPECT_EQ(UnixFromDateTime(DateTimeFromUnix(spring)), spring);
    EXPECT_EQ(UnixFromDateTime(DateTimeFromUnix(spring - 1)), spring - 1);
    EXPECT_EQ(UnixFromDateTime(DateTimeFromUnix(autumn + 3600)), autumn + 3600);
    // One real second before the spring change lies an hour of wall time away.
    EXPECT_NEAR((DateTimeFromUnix(spring) - DateTimeFromUnix(spring - 1)) * kSecondsPerDay, 3601.0, 1e-3);
}

// FakeClock replaces the time source of Now while it lives, and advancing one second past 23:59:59
// moves to the next date. Once it is gone, Now must lie within 5 seconds of the system clock,
// which shows the real clock is back.
TEST(DateTime, ClockCanBeReplacedAndRestored) {
    {
        testsupport::FakeClock clock(At(2008, 12, 18, 23, 59, 59));
        EXPECT_EQ(FormatDateTime("yyyymmdd hh:nn:ss", Now()), "20081218 23:59:59");
        clock.AdvanceSeconds(1);
        EXPECT_EQ(FormatDateTime("yyyymmdd hh:nn:ss", Now()), "20081219 00:00:00");
    }
    const double systemSeconds = (Now() - DateTimeFromUnix(std::time(nullptr))) * kSecondsPerDay;
    EXPECT_NEAR(systemSeconds, 0.0, 5.0);
}
