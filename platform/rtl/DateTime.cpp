/*
 * Converts between calendar fields and the day-count double used as TDateTime, and formats such
 * values. Encoding goes through DaysFromCivil, shifted by kDayOffset. Decoding first rounds the
 * double to whole milliseconds in SplitValue, then DecodeDate and DecodeTime each take one half of
 * that split. Unix conversions go through the C library's local-time functions. Now reads an
 * optional replacement clock kept behind a mutex, and FormatDateTime walks a pattern one letter
 * run at a time over a single decoded date and time.
 */
#include "DateTime.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Days from 0000-03-01 (the civil epoch below) to 1899-12-30.
constexpr int64_t kDayOffset = 693899;

// Days since 0000-03-01 in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months 13 and 14 of the previous year, so the leap day falls
    // at the end of a counted year.
    y -= m <= 2;
    // Floors the year to a 400-year era for negative years too, where plain division would
    // truncate towards zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March. For 30 December (month index 9): (153*9+2)/5 = 275,
    // plus 29 gives 304.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years. For 1899-12-30: era 4, yoe 299, doy
    // 304, doe 109511, and 4*146097 + 109511 = 693899, which is kDayOffset.
    return era * 146097 + static_cast<int64_t>(doe);
}

DateParts CivilFromDays(int64_t z) {
    // Floors the day count to a 400-year era of 146097 days, so negative counts land in the era
    // before.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Year of the era from the day of the era, correcting for the leap days every 4, 100 and 400
    // years.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so mp 10 and 11 are January and February, which the return
    // moves into the following year.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Splits a value into whole days and milliseconds of the day, rounding to
// the nearest millisecond so that encoded times read back unchanged.
void SplitValue(TDateTime value, int64_t& days, int64_t& msOfDay) {
    // Rounding before splitting keeps a time stored as an inexact fraction from decoding one
    // millisecond short. EncodeTime(12, 0, 0, 1) reads back as 43200001 ms.
    const auto totalMs = static_cast<int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    days = totalMs / kMsPerDay;
    msOfDay = totalMs % kMsPerDay;
    // Division truncates towards zero, so a negative remainder is moved to a non-negative time on
    // the day before. For -0.25 this gives day -1 and 64800000 ms, i.e. 1899-12-29 18:00.
    if (msOfDay < 0) {
        msOfDay += kMsPerDay;
        --days;
    }
}

// Guards gClock; an empty gClock means Now reads the system clock.
std::mutex gClockMutex;
ClockFunction gClock;

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

TDateTime EncodeDate(int year, int month, int day) {
    // Years outside 1..9999, and days past the month's end such as 29 February in a non-leap year,
    // throw rather than roll over.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        throw EConvertError("Invalid argument to date encode");
    }
    // Shifts the civil day count so that 1899-12-30 is 0. 1900-01-01 gives 693901 - 693899 = 2.
    return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                               kDayOffset);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999) {
        throw EConvertError("Invalid argument to time encode");
    }
    // 12:34:56.789 gives 45296789 ms, a day fraction of about 0.524.
    const int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

DateParts DecodeDate(TDateTime value) {
    int64_t days = 0;
    int64_t ms = 0;
    SplitValue(value, days, ms);
    // Only the day half of the split is used; the time of day is dropped.
    return CivilFromDays(days + kDayOffset);
}

TimeParts DecodeTime(TDateTime value) {
    int64_t days = 0;
    int64_t ms = 0;
    SplitValue(value, days, ms);
    TimeParts t{};
    // Peels units off the millisecond of the day. 45296789 gives 789 ms, then 45296 s gives 56 s,
    // then 754 min gives 34 min and 12 h.
    t.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    t.second = static_cast<int>(ms % 60);
    ms /= 60;
    t.minute = static_cast<int>(ms % 60);
    t.hour = static_cast<int>(ms / 60);
    return t;
}

TDateTime DateOf(TDateTime value) {
    int64_t days = 0;
    int64_t ms = 0;
    SplitValue(value, days, ms);
    // Because SplitValue rounds first, a value within half a millisecond of midnight counts as the
    // next day.
    return static_cast<double>(days);
}

TDateTime DateTimeFromUnix(std::time_t seconds, long nanoseconds) {
    std::tm local{};
    // Converts Unix seconds to local calendar fields using the process's time zone.
    if (localtime_r(&seconds, &local) == nullptr) {
        throw EConvertError("Invalid time value");
    }
    int ms = static_cast<int>(nanoseconds / 1000000);
    // Nanoseconds that do not give 0..999 milliseconds are dropped rather than rejected.
    if (ms < 0 || ms > 999) ms = 0;
    // EncodeDate throws when the local year falls outside 1..9999.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, ms);
}

std::time_t UnixFromDateTime(TDateTime value) {
    const DateParts d = DecodeDate(value);
    const TimeParts t = DecodeTime(value);
    std::tm local{};
    local.tm_year = d.year - 1900;
    local.tm_mon = d.month - 1;
    local.tm_mday = d.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    local.tm_isdst = -1;  // let the time zone decide, also inside a daylight-saving change
    // Milliseconds are lost here, since struct tm holds whole seconds.
    return std::mktime(&local);
}

TDateTime SystemNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return DateTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

TDateTime Now() {
    ClockFunction clock;
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        // The function is copied under the lock and called after the lock is released, so a slow
        // clock, or one that calls SetClock, neither blocks nor deadlocks on gClockMutex.
        clock = gClock;
    }
    return clock ? clock() : SystemNow();
}

void SetClock(ClockFunction clock) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    gClock = std::move(clock);
}

namespace {

void AppendNumber(std::string& out, int value, int minDigits) {
    char buf[16];
    // Zero-pads to at least minDigits; wider values are written in full, never cut.
    std::snprintf(buf, sizeof buf, "%0*d", minDigits, value);
    out += buf;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string FormatWithStrftime(const char* format, TDateTime value) {
    const DateParts d = DecodeDate(value);
    const TimeParts t = DecodeTime(value);
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    char buf[128];
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    // strftime returns 0 when the text does not fit in 128 bytes, which gives an empty string.
    return std::string(buf, n);
}

}  // namespace

std::string FormatDateTime(const std::string& pattern, TDateTime value) {
    const DateParts d = DecodeDate(value);
    const TimeParts t = DecodeTime(value);
    std::string out;
    char lastToken = 0;  // the last letter field, so "mm" after an hour reads as minutes
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        const char token = Upper(c);
        // Text inside matching quotes is copied without the quotes; an unclosed quote copies the
        // rest of the pattern.
        if (c == '"' || c == '\'') {
            const size_t end = pattern.find(c, i + 1);
            const size_t stop = end == std::string::npos ? pattern.size() : end;
            out.append(pattern, i + 1, stop - i - 1);
            i = stop == pattern.size() ? stop : stop + 1;
            continue;
        }
        // Non-letters such as ':' are copied and leave lastToken unchanged, so in "hh:mm" the "mm"
        // still follows the hour.
        if (token < 'A' || token > 'Z') {
            out += c;
            ++i;
            continue;
        }
        size_t count = 1;
        while (i + count < pattern.size() && Upper(pattern[i + count]) == token) ++count;
        switch (token) {
            case 'Y':
                // One or two y's give the last two digits, zero-padded: 2024 gives "24".
                if (count <= 2) AppendNumber(out, d.year % 100, 2);
                else AppendNumber(out, d.year, 4);
                break;
            case 'M':
                if (lastToken == 'H') AppendNumber(out, t.minute, count >= 2 ? 2 : 1);
                else AppendNumber(out, d.month, count >= 2 ? 2 : 1);
                break;
            case 'D': AppendNumber(out, d.day, count >= 2 ? 2 : 1); break;
            case 'H': AppendNumber(out, t.hour, count >= 2 ? 2 : 1); break;
            case 'N': AppendNumber(out, t.minute, count >= 2 ? 2 : 1); break;
            case 'S': AppendNumber(out, t.second, count >= 2 ? 2 : 1); break;
            // One or two z's give the milliseconds unpadded; three or more give three digits.
            case 'Z': AppendNumber(out, t.millisecond, count >= 3 ? 3 : 1); break;
            // Other letters, such as 'T', are copied as they stand, the whole run at once.
            default: out.append(pattern, i, count); break;
        }
        lastToken = token;
        i += count;
    }
    return out;
}

std::string DateToStr(TDateTime value) { return FormatWithStrftime("%x", value); }

std::string TimeToStr(TDateTime value) { return FormatWithStrftime("%X", value); }
