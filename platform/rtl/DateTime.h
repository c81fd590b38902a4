#pragma once
// Date-time values as the programs store and compare them: a double counting
// days since 30 December 1899, local time, the fraction being the time of day.

#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>

using TDateTime = double;

// Raised for out-of-range fields and unreadable values.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr double kSecondsPerDay = 86400.0;

// Valid years are 1..9999, months 1..12, days within the month.
TDateTime EncodeDate(int year, int month, int day);
// Valid hours are 0..23, minutes and seconds 0..59, milliseconds 0..999.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

// clang-format off
struct DateParts { int year; int month; int day; };
struct TimeParts { int hour; int minute; int second; int millisecond; };
// clang-format on
DateParts DecodeDate(TDateTime value);
TimeParts DecodeTime(TDateTime value);

// The whole-day part and the time-of-day part.
TDateTime DateOf(TDateTime value);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Conversion between the local wall clock and Unix time.
TDateTime DateTimeFromUnix(std::time_t seconds, long nanoseconds = 0);
std::time_t UnixFromDateTime(TDateTime value);  // local wall time -> Unix time

// The current local date and time. Tests replace the clock; production code
// never does.
TDateTime Now();
using ClockFunction = std::function<TDateTime()>;
void SetClock(ClockFunction clock);  // an empty function restores the system clock
TDateTime SystemNow();

// Formats with the patterns the programs use: yyyy yy mm m dd d hh h nn n
// ss s zzz (case-insensitive), "mm" directly after an hour field means minutes,
// ':' is the time separator, anything else is copied.
std::string FormatDateTime(const std::string& pattern, TDateTime value);

// The locale's short date and long time (LC_TIME of the process).
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
