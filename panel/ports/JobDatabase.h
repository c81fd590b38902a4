#pragma once
// The job database (dest.ABS) as the control panel uses it: the job state
// rows the grid polls, a job switched on and off, the rows cleared with a
// deleted or a new job, and the day counters the statistics pages sum and
// reset. AbsJobDatabase is the real one; tests may hand in a fake. Main
// thread only.

#include <functional>
#include <optional>
#include <string>

#include "models/JobStateDisplay.h"
#include "models/JobStatistics.h"

class JobDatabase {
public:
    virtual ~JobDatabase() = default;

    // How a switch's write ended: `Busy` while another program holds the
    // file locked (worth another try), `Failed` for any other error.
    enum class Write { Done, Busy, Failed };
    struct WriteResult {
        Write outcome = Write::Done;
        std::string error;  // the database's text, unless Done
    };

    // The job's state row for the grid's poll; nothing unless there is
    // exactly one. Raises when the database cannot be read.
    virtual std::optional<jobstate::StateRow> JobState(const std::string& jobKeyName) = 0;
    // Whether the job's row says ACTIVE 'YES' (the state the service goes
    // by); nothing when there is no single row or it cannot be read.
    virtual std::optional<bool> JobRowActive(const std::string& jobKeyName) = 0;
    // Marks the job active with its next start `next`, the moment `now`;
    // a job without a row gets one, named by `nameForNewRow`.
    virtual WriteResult Activate(const std::string& jobKeyName, const std::string& now, const std::string& next,
                                 const std::function<std::string()>& nameForNewRow) = 0;
    // Marks the job inactive, asking the service to stop the job's run
    // when its own run or any active job's run goes on.
    virtual WriteResult Deactivate(const std::string& jobKeyName) = 0;
    // Drops the job's state row and its day counters; false when the
    // database did not take it (nothing more is tried then).
    virtual bool ClearJobRows(const std::string& jobKeyName) = 0;

    // Sums every job's counters over `range` into `sums` (zeros first).
    virtual jobstats::SumOutcome SumJobStats(const jobstats::DayRange& range, jobstats::Sums& sums) = 0;
    // Sets the day's counters to 0 / drops the day's rows; false when the
    // database did not take it (nothing changed).
    virtual bool ResetDayCounters(const std::string& day) = 0;
    virtual bool DeleteDayCounters(const std::string& day) = 0;
};
