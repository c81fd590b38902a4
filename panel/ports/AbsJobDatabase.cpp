/*
 * Builds every SQL statement the panel runs against the job state table and JobStats, and runs
 * each on one of three query objects. The poll query serves JobState, the write query serves every
 * write and JobRowActive, and the statistics query serves the sums. Writes that report their
 * outcome go through Written, which turns exceptions into a WriteResult. ClearJobRows and the
 * day-counter methods use RunQuietly and report only success. Open must come before any query;
 * Close shuts each query before its database and also runs on destruction.
 */
#include "ports/AbsJobDatabase.h"

#include <exception>

#include "ABSError.h"
#include "JobStateRow.h"
#include "QueryRows.h"
#include "SqlText.h"

namespace {

std::string SelectJobStatement(const std::string& key) {
    return staterow::SelectWhere(staterow::Is(staterow::kKey, key));
}

std::string ActivateUpdateStatement(const std::string& key, const std::string& now, const std::string& next) {
    // A row kStarted belongs to a run the service still ends (and then
    // writes its next start): ended here, the run could no longer be asked
    // to stop, and the job would be started a second time beside it.
    const auto unlessStarted = [](const char* column, const std::string& value) {
        // The CASE keeps a kStarted row's own value and writes the new one otherwise. An ended or
        // failed row becomes kEnded with now and next; a started row only gets kActive set.
        return std::string(column) + "=CASE WHEN " + staterow::Is(staterow::kStatus, staterow::kStarted) + " THEN " +
               column + " ELSE '" + SqlQuote(value) + "' END";
    };
    return staterow::UpdateWhere(
        staterow::Is(staterow::kActive, staterow::kYes) + ", " + unlessStarted(staterow::kStatus, staterow::kEnded) +
            ", " + unlessStarted(staterow::kStartedAt, now) + ", " + unlessStarted(staterow::kStartNextAt, next),
        staterow::Is(staterow::kKey, key));
}

std::string ActivateInsertStatement(const std::string& key, const std::string& name, const std::string& now,
                                    const std::string& next) {
    // A fresh row starts active and kEnded, with kNone as its error text; this is the only place
    // the job's name is written.
    return staterow::Insert({{staterow::kKey, staterow::Text(key)},
                             {staterow::kActive, staterow::Text(staterow::kYes)},
                             {staterow::kName, staterow::Text(name)},
                             {staterow::kStatus, staterow::Text(staterow::kEnded)},
                             {staterow::kStartedAt, staterow::Text(now)},
                             {staterow::kStartNextAt, staterow::Text(next)},
                             {staterow::kErrorText, staterow::Text(staterow::kNone)}});
}

// The rows whose run a deactivation of `key` asks to stop: any active job's
// run, and always the job's own run (an edit leaves a running job's row
// kStarted with kActive kYes or kNo).
std::string StopCheckStatement(const std::string& key) {
    // The parentheses make the kStarted test apply to both alternatives; without them, a row of
    // the key would match whatever its status.
    return staterow::SelectWhere(staterow::Is(staterow::kStatus, staterow::kStarted) + " AND (" +
                                 staterow::Is(staterow::kActive, staterow::kYes) + " OR " +
                                 staterow::Is(staterow::kKey, key) + ")");
}

// `stopNow` also asks the service to end the job's run.
std::string DeactivateStatement(const std::string& key, bool stopNow) {
    // Without stopNow, only kActive changes and kStopNow is left as it was.
    const std::string stop = stopNow ? ", " + staterow::Is(staterow::kStopNow, staterow::kYes) : "";
    return staterow::UpdateWhere(staterow::Is(staterow::kActive, staterow::kNo) + stop,
                                 staterow::Is(staterow::kKey, key));
}

std::string ClearStatsStatement(const std::string& key) {
    // Removes the job's counters for every day.
    return "DELETE FROM JobStats WHERE SREGNAME='" + SqlQuote(key) + "' ";
}

std::string SumStatement(const jobstats::DayRange& range) {
    // Both ends are included; yyyymmdd texts compare in the same order as their days.
    return "SELECT * FROM JobStats WHERE SDATE>='" + SqlQuote(range.from) + "' AND SDATE<='" + SqlQuote(range.to) + "'";
}

std::string DayResetStatement(const std::string& day) {
    std::string statement = "UPDATE JobStats SET ";
    for (const JobCounterColumn& column : jobstats::kCounterColumns) {
        // A comma goes before every column but the first, which is found by address, giving "A=0,
        // B=0" for two columns.
        if (&column != &jobstats::kCounterColumns.front()) statement += ", ";
        statement += std::string(column.name) + "=0";
    }
    return statement + " WHERE SDATE='" + SqlQuote(day) + "' ";
}

std::string DayDeleteStatement(const std::string& day) {
    // Removes the day's rows for all jobs, whereas DayResetStatement keeps them with zero
    // counters.
    return "DELETE FROM JobStats WHERE SDATE='" + SqlQuote(day) + "' ";
}

// Runs a statement whose failure changes nothing and is not told.
bool RunQuietly(TABSQuery& query, const std::string& statement) {
    try {
        absquery::Run(query, statement);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

AbsJobDatabase::AbsJobDatabase(const std::string& path)
    : path_(path), pollDatabase_(path), writeDatabase_(path), statisticsDatabase_(path) {}

AbsJobDatabase::~AbsJobDatabase() { Close(); }

void AbsJobDatabase::Open() {
    pollDatabase_.Open();
    writeDatabase_.Open();
    statisticsDatabase_.Open();
}

void AbsJobDatabase::Close() {
    // Each query is closed before the database it runs on.
    pollQuery_.Close();
    pollDatabase_.Close();
    writeQuery_.Close();
    writeDatabase_.Close();
    statisticsQuery_.Close();
    statisticsDatabase_.Close();
}

std::optional<jobstate::StateRow> AbsJobDatabase::JobState(const std::string& jobKeyName) {
    jobstate::StateRow state;
    // No exception is caught here, unlike in JobRowActive. The lambda keeps the last row read, so
    // zero rows and duplicate rows both give nullopt.
    const int rows = absquery::ForEachRow(pollQuery_, SelectJobStatement(jobKeyName), [&state](const TABSQuery& row) {
        state = {row.FieldByName(staterow::kStatus).AsString(), row.FieldByName(staterow::kStartNextAt).AsString(),
                 row.FieldByName(staterow::kErrorText).AsString(), row.FieldByName(staterow::kStartedAt).AsString(),
                 row.FieldByName(staterow::kActive).AsString() == staterow::kYes};
    });
    if (rows != 1) return std::nullopt;
    return state;
}

std::optional<bool> AbsJobDatabase::JobRowActive(const std::string& jobKeyName) {
    try {
        std::optional<bool> active;
        // Runs on the write query, so a poll in progress is not disturbed; any exception counts
        // like a missing row.
        const int rows =
            absquery::ForEachRow(writeQuery_, SelectJobStatement(jobKeyName), [&active](const TABSQuery& row) {
                active = row.FieldByName(staterow::kActive).AsString() == staterow::kYes;
            });
        return rows == 1 ? active : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <typename Work>
JobDatabase::WriteResult AbsJobDatabase::Written(Work&& work) {
    try {
        work();
        return {};
    } catch (const EABSError& failure) {
        // EABSError is handled first so that a busy lock can be reported as Busy; other failures
        // are Failed, with their message.
        return {failure.IsBusy() ? Write::Busy : Write::Failed, failure.what()};
    } catch (const std::exception& failure) {
        return {Write::Failed, failure.what()};
    }
}

JobDatabase::WriteResult AbsJobDatabase::Activate(const std::string& jobKeyName, const std::string& now,
                                                  const std::string& next,
                                                  const std::function<std::string()>& nameForNewRow) {
    return Written([&] {
        // The check and the insert are one write: the service's restore,
        // which writes the same row when it is missing, cannot come between
        // them and leave the job two rows.
        absquery::Run(writeQuery_, "BEGIN IMMEDIATE");
        try {
            // Only the count matters: one or more rows take the update, none takes the insert, and
            // only then is nameForNewRow called.
            const int rows = absquery::ForEachRow(writeQuery_, SelectJobStatement(jobKeyName), [](const TABSQuery&) {});
            absquery::Run(writeQuery_, rows > 0 ? ActivateUpdateStatement(jobKeyName, now, next)
                                                : ActivateInsertStatement(jobKeyName, nameForNewRow(), now, next));
            absquery::Run(writeQuery_, "COMMIT");
        } catch (...) {
            // A rollback failure is ignored so that the original exception is rethrown to Written.
            RunQuietly(writeQuery_, "ROLLBACK");
            throw;
        }
    });
}

JobDatabase::WriteResult AbsJobDatabase::Deactivate(const std::string& jobKeyName) {
    return Written([&] {
        // Either the job's own running row or any active running row makes the update also set
        // kStopNow.
        const int running = absquery::ForEachRow(writeQuery_, StopCheckStatement(jobKeyName), [](const TABSQuery&) {});
        absquery::Run(writeQuery_, DeactivateStatement(jobKeyName, running > 0));
    });
}

bool AbsJobDatabase::ClearJobRows(const std::string& jobKeyName) {
    // The state row goes first; if its delete fails, the stats are not touched and false is
    // returned.
    for (const std::string& statement :
         {staterow::DeleteWhere(staterow::Is(staterow::kKey, jobKeyName)), ClearStatsStatement(jobKeyName)}) {
        if (!RunQuietly(writeQuery_, statement)) return false;
    }
    return true;
}

jobstats::SumOutcome AbsJobDatabase::SumJobStats(const jobstats::DayRange& range, jobstats::Sums& sums) {
    // Zeroed first, so QueryBusy and a failure before any row both hand back zeros.
    sums = {};
    if (statisticsQuery_.Active()) return jobstats::SumOutcome::QueryBusy;
    try {
        // Rows are added as they arrive; an exception midway keeps the partial sums and reports
        // Failed.
        absquery::ForEachRow(statisticsQuery_, SumStatement(range), [&sums](const TABSQuery& row) {
            jobstats::AddRow(sums, [&row](const char* column) { return row.FieldByName(column).AsInteger(); });
        });
        return jobstats::SumOutcome::Read;
    } catch (const std::exception&) {
        return jobstats::SumOutcome::Failed;
    }
}

bool AbsJobDatabase::ResetDayCounters(const std::string& day) {
    return RunQuietly(writeQuery_, DayResetStatement(day));
}

bool AbsJobDatabase::DeleteDayCounters(const std::string& day) {
    return RunQuietly(writeQuery_, DayDeleteStatement(day));
}
