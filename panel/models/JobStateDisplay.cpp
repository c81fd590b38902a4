/*
 * Turns one polled job-state row into the changes its grid row gets, plus the two helpers that
 * display uses. DisplayOf picks one of four cases by the row's status and formats timestamps
 * through DisplayTime. NextProgress is called on its own, tick by tick, for rows DisplayOf left
 * Running.
 */
#include "models/JobStateDisplay.h"

#include "JobStateRow.h"

namespace jobstate {

std::string DisplayTime(const std::string& timestamp) {
    // Characters 0-3, 4-5 and 6-7 are rearranged into day.month.year, the space at 8 is dropped,
    // and 9-16 stay as the time.
    if (timestamp.size() != 17) return timestamp;
    return timestamp.substr(6, 2) + "." + timestamp.substr(4, 2) + "." + timestamp.substr(0, 4) + " " +
           timestamp.substr(9, 8);
}

int NextProgress(int value) {
    // For example 64 gives 71 (64 is still at most 65), 71 gives 75, and 99 gives 103, which
    // returns 1.
    const int next = value + (value <= 65 ? 7 : 4);
    return next >= 100 ? 1 : next;
}

RowDisplay DisplayOf(const StateRow& row, bool serviceRunning) {
    RowDisplay display;
    // No progress is set, so a running row's animation keeps its value.
    if (row.status == staterow::kStarted) {
        display.runState = RunState::Running;
        display.nextRun = "";
    } else if (row.status == staterow::kEnded) {
        display.runState = RunState::Idle;
        display.progress = 1;
        display.nextRun =
            serviceRunning && row.active && row.startNextAt.size() == 17 ? DisplayTime(row.startNextAt) : "";
    } else if (row.status == staterow::kFatalError) {
        // An empty error text makes this a warning with progress 0; any text makes it a fatal
        // error with progress 100, and both deactivate the job.
        const bool warning = row.errorText.empty();
        display.runState = warning ? RunState::Warning : RunState::FatalError;
        display.progress = warning ? 0 : 100;
        display.nextRun = "ERROR, Stopped";
        display.deactivated = true;
        const std::string started = DisplayTime(row.startedAt);
        display.hint = warning ? "Warning!\r\nFound a Error on last run at:\r\n" + started
                               : "Job is deactivated because of a FATAL ERROR on last run at:\r\n" + started +
                                     "\r\nplease check the Job logfile for further information.\r\nError message "
                                     "is:\r\n" +
                                     row.errorText;
    } else {
        display.runState = RunState::Idle;
        display.progress = 1;
    }
    return display;
}

}  // namespace jobstate
