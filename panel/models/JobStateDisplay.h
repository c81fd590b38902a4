#pragma once
// What the job grid shows of a job's state row (JobStateRow.h) and the
// progress animation of a running row. Plain data, no widgets: the job
// database port (ports/JobDatabase.h) reads the rows, JobStatePolling
// applies the results to the grid.

#include <optional>
#include <string>

#include "models/JobRow.h"

namespace jobstate {

// "dd.mm.yyyy hh:nn:ss" from a 17-character "yyyymmdd hh:nn:ss"; any other
// text comes back unchanged.
std::string DisplayTime(const std::string& timestamp);

// The next value of a running row's progress cell: +7 up to 65, then +4,
// back to 1 at 100 (18 ticks a sweep).
int NextProgress(int value);

// The fields of a job-state row the poll reads.
struct StateRow {
    std::string status;       // staterow::kStatus
    std::string startNextAt;  // staterow::kStartNextAt
    std::string errorText;    // staterow::kErrorText
    std::string startedAt;    // staterow::kStartedAt
    // kActive is kYes: the scheduler starts only such rows, so a row
    // switched off has no next start to show, whatever kStartNextAt holds.
    bool active = true;
};

// How one polled row changes its grid row; nothing in a field leaves the cell.
struct RowDisplay {
    RunState runState = RunState::Idle;
    std::optional<int> progress;
    std::optional<std::string> nextRun;
    bool deactivated = false;         // the Active image goes off
    std::optional<std::string> hint;  // for the Active, Name, progress and next-run cells
};

// `serviceRunning`: the next start is shown only while the service runs,
// and only for a row the scheduler would start.
RowDisplay DisplayOf(const StateRow& row, bool serviceRunning);

}  // namespace jobstate
