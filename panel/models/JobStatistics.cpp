#include "models/JobStatistics.h"

#include <exception>

#include "ABSQuery.h"

namespace jobstats {

namespace {

std::string DayText(TDateTime day) { return FormatDateTime("yyyymmdd", day); }

}  // namespace

DayRange TodayRange(TDateTime now) { return {DayText(now), DayText(now)}; }

DayRange YesterdayRange(TDateTime now) { return {DayText(now - 1), DayText(now - 1)}; }

DayRange CurrentMonthRange(TDateTime now) {
    const std::string month = FormatDateTime("yyyymm", now);
    return {month + "01", month + "31"};
}

std::string SumStatement(const DayRange& range) {
    return "SELECT * FROM JobStats WHERE SDATE>='" + range.from + "' AND SDATE<='" + range.to + "'";
}

std::string TodayResetStatement(const std::string& today) {
    std::string statement = "UPDATE JobStats SET ";
    for (const JobCounterColumn& column : kCounterColumns) {
        if (&column != &kCounterColumns.front()) statement += ", ";
        statement += std::string(column.name) + "=0";
    }
    return statement + " WHERE SDATE='" + today + "' ";
}

std::string YesterdayResetStatement(const std::string& yesterday) {
    return "DELETE FROM JobStats WHERE SDATE='" + yesterday + "' ";
}

SumOutcome SumJobStats(TABSQuery& query, const DayRange& range, Sums& sums) {
    sums = {};
    if (query.Active()) return SumOutcome::QueryBusy;
    try {
        query.Close();
        query.SetSQL(SumStatement(range));
        query.Open();
        query.First();
        while (!query.Eof()) {
            for (const JobCounterColumn& column : kCounterColumns) {
                // 32-bit sums wrap as the pages' numbers always did, never undefined.
                const auto value = static_cast<uint32_t>(query.FieldByName(column.name).AsInteger());
                int64_t& sum = sums.*column.field;
                sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + value);
            }
            query.Next();
        }
        query.Close();
        return SumOutcome::Read;
    } catch (const std::exception&) {
        query.Close();
        return SumOutcome::Failed;
    }
}

bool RunReset(TABSQuery& query, const std::string& statement) {
    try {
        query.Close();
        query.SetSQL(statement);
        query.ExecSQL();
        query.Close();
        return true;
    } catch (const std::exception&) {
        query.Close();
        return false;
    }
}

}  // namespace jobstats
