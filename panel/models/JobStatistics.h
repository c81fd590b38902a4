#pragma once
// The day counters of table JobStats summed over all jobs for a range of
// days. The counters are the service's own JobCounters, summed as they are
// written. Plain data: the job database port (ports/JobDatabase.h) reads
// the rows, the statistics pages (StatisticsTabs) show the sums.

#include <cstdint>
#include <functional>
#include <string>

#include "DateTime.h"
#include "JobCounters.h"

namespace jobstats {

// The seven counters in the order the pages show them: the table's order.
inline constexpr const auto& kCounterColumns = kJobCounterColumns;

// Each sum wraps at 32 bits, as the pages always showed it.
using Sums = JobCounters;

// A range of days as DayText ("yyyymmdd"), both ends included.
struct DayRange {
    std::string from;
    std::string to;
};
DayRange TodayRange(TDateTime now);
DayRange YesterdayRange(TDateTime now);
// Day 01 to day 31 of the month, whatever its length: the texts compare
// like the dates, so a shorter month simply has no rows for the last days.
DayRange CurrentMonthRange(TDateTime now);

// Adds one row's counters to `sums`; `value` gives the row's value of a column.
void AddRow(Sums& sums, const std::function<int32_t(const char* column)>& value);

// How a read of the sums ended: a query still open from another read is
// left alone (QueryBusy, zeros); a failing read keeps what was added
// before the failure (Failed).
enum class SumOutcome { Read, Failed, QueryBusy };

}  // namespace jobstats
