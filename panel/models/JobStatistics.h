#pragma once
// The day counters of table JobStats summed over all jobs for a range of
// days, and the statements that reset today's and yesterday's counters.
// The counters are the service's own JobCounters, summed as they are
// written. Plain data and SQL; the statistics pages (StatisticsTabs) show
// the sums.
// Main thread only, like every database statement of the panel.

#include <string>

#include "DateTime.h"
#include "JobCounters.h"

class TABSQuery;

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

std::string SumStatement(const DayRange& range);
std::string TodayResetStatement(const std::string& today);
std::string YesterdayResetStatement(const std::string& yesterday);

enum class SumOutcome { Read, Failed, QueryBusy };

// Sums every row of the range with `query`. A query still open from another
// read is left alone (QueryBusy, zeros). A failing statement closes the
// query and keeps what was added before the failure (Failed).
SumOutcome SumJobStats(TABSQuery& query, const DayRange& range, Sums& sums);

// Runs a reset statement; a failure closes the query and changes nothing.
bool RunReset(TABSQuery& query, const std::string& statement);

}  // namespace jobstats
