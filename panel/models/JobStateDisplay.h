#pragma once
// What the job grid shows of a job's state row (table JobDatas), the
// statements that switch a job on and off, and the progress animation of a
// running row. Plain data and SQL, no widgets: JobStatePolling applies the
// results to the grid.

#include <optional>
#include <string>

#include "models/JobRow.h"

namespace jobstate {

// A text between single quotes in a statement, each apostrophe doubled.
std::string SqlText(const std::string& text);

// "dd.mm.yyyy hh:nn:ss" from a 17-character "yyyymmdd hh:nn:ss"; any other
// text comes back unchanged.
std::string DisplayTime(const std::string& timestamp);

// The next value of a running row's progress cell: +7 up to 65, then +4,
// back to 1 at 100 (18 ticks a sweep).
int NextProgress(int value);

// The fields of a JobDatas row the poll reads.
struct StateRow {
    std::string status;       // SSTATUS
    std::string startNextAt;  // STARTNEXTAT
    std::string errorText;    // SONSTIG
    std::string startedAt;    // STARTEDAT
};

// How one polled row changes its grid row; nothing in a field leaves the cell.
struct RowDisplay {
    RunState runState = RunState::Idle;
    std::optional<int> progress;
    std::optional<std::string> nextRun;
    bool deactivated = false;         // the Active image goes off
    std::optional<std::string> hint;  // for the Active, Name, progress and next-run cells
};

// `serviceRunning`: the next start is shown only while the service runs.
RowDisplay DisplayOf(const StateRow& row, bool serviceRunning);

std::string PollStatement(const std::string& key);
std::string SelectJobStatement(const std::string& key);
std::string ActivateUpdateStatement(const std::string& key, const std::string& now, const std::string& next);
std::string ActivateInsertStatement(const std::string& key, const std::string& name, const std::string& now,
                                    const std::string& next);
// The rows whose run a deactivation of `key` asks to stop: any active job's
// run, and always the job's own run (an edit leaves a running job's row
// 'STARTED' with ACTIVE 'YES' or 'NO').
std::string StopCheckStatement(const std::string& key);
// `stopNow` also asks the service to end the job's run.
std::string DeactivateStatement(const std::string& key, bool stopNow);

}  // namespace jobstate
