/*
 * Builds the yyyymmdd day ranges the statistics pages query, and adds one JobStats row's counters
 * into the running sums.
 */
#include "models/JobStatistics.h"

namespace jobstats {

namespace {

std::string DayText(TDateTime day) { return FormatDateTime("yyyymmdd", day); }

}  // namespace

DayRange TodayRange(TDateTime now) { return {DayText(now), DayText(now)}; }

// TDateTime counts in days, so subtracting 1 gives the same time one day earlier.
DayRange YesterdayRange(TDateTime now) { return {DayText(now - 1), DayText(now - 1)}; }

DayRange CurrentMonthRange(TDateTime now) {
    const std::string month = FormatDateTime("yyyymm", now);
    return {month + "01", month + "31"};
}

void AddRow(Sums& sums, const std::function<int32_t(const char* column)>& value) {
    for (const JobCounterColumn& column : kCounterColumns) {
        // 32-bit sums wrap as the pages' numbers always did, never undefined.
        const auto added = static_cast<uint32_t>(value(column.name));
        // The column's member pointer picks which Sums field this counter adds to.
        int64_t& sum = sums.*column.field;
        // For example, a sum of 2147483647 plus 1 becomes -2147483648.
        sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + added);
    }
}

}  // namespace jobstats
