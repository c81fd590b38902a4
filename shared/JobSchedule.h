#pragma once
// The start rules shared by the service and the control panel: the first
// run of a job and the run after each run.
// Timestamp texts are "yyyymmdd hh:nn:ss" (17 characters, read by position);
// time-of-day texts are "hh:nn:ss" (8 characters).
//
// Fields that are out of range (month 13, hour 24, ...) raise EConvertError
// from the date encoding; fields that are not numbers take defaults.

#include <cstdint>
#include <string>

#include "DateTime.h"

// A 17-character text gives its moment; any other length gives Now().
TDateTime ParseTimestampText(const std::string& text);

// "hh:nn:ss" as the number hhnnss, or -1.
int32_t TimeOfDayToNumber(const std::string& text);

// The reference moment plus the interval; unit 0 means minutes, any other
// unit hours. A reference that is not 17 characters long counts from Now().
TDateTime AddInterval(int32_t unit, int32_t interval, const std::string& reference);

// The first run of a job: today at runAt (tomorrow once that time has come)
// when runAt is 8 characters and there is no 17-character last start;
// otherwise the last start (or now) plus the interval.
TDateTime ComputeFirstRun(const std::string& runAt, int32_t unit, int32_t interval, const std::string& lastStart);

// The daily run after `reference` (a run's start, or the end of a
// maintenance window): today at runAt when `reference` is not 17 characters,
// lies on an earlier day or before runAt that day; tomorrow otherwise.
TDateTime ComputeNextDailyRun(const std::string& runAt, const std::string& reference);

// The run after one that started at `reference`: the daily rule when runAt
// is given, else the reference plus the interval.
TDateTime ComputeNextRun(const std::string& runAt, int32_t unit, int32_t interval, const std::string& reference);
