#include "models/JobStateDisplay.h"

#include "Strings.h"

namespace jobstate {

std::string SqlText(const std::string& text) { return StringReplaceAll(text, "'", "''"); }

std::string DisplayTime(const std::string& timestamp) {
    if (timestamp.size() != 17) return timestamp;
    return timestamp.substr(6, 2) + "." + timestamp.substr(4, 2) + "." + timestamp.substr(0, 4) + " " +
           timestamp.substr(9, 8);
}

int NextProgress(int value) {
    const int next = value + (value <= 65 ? 7 : 4);
    return next >= 100 ? 1 : next;
}

RowDisplay DisplayOf(const StateRow& row, bool serviceRunning) {
    RowDisplay display;
    if (row.status == "STARTED") {
        display.runState = RunState::Running;
        display.nextRun = "";
    } else if (row.status == "ENDED") {
        display.runState = RunState::Idle;
        display.progress = 1;
        display.nextRun = serviceRunning && row.startNextAt.size() == 17 ? DisplayTime(row.startNextAt) : "";
    } else if (row.status == "FATALERROR") {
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

// The key is not quoted here: the database compares the text column with
// the number as the same decimal text.
std::string PollStatement(const std::string& key) { return "SELECT * FROM JobDatas WHERE SREGNAME=" + key; }

std::string SelectJobStatement(const std::string& key) {
    return "SELECT * FROM JobDatas WHERE SREGNAME='" + SqlText(key) + "' ";
}

std::string ActivateUpdateStatement(const std::string& key, const std::string& now, const std::string& next) {
    // A row 'STARTED' belongs to a run the service still ends (and then
    // writes its next start): ended here, the run could no longer be asked
    // to stop, and the job would be started a second time beside it.
    const auto unlessStarted = [](const std::string& column, const std::string& value) {
        return column + "=CASE WHEN SSTATUS='STARTED' THEN " + column + " ELSE '" + SqlText(value) + "' END";
    };
    return "UPDATE JobDatas SET ACTIVE='YES', " + unlessStarted("SSTATUS", "ENDED") + ", " +
           unlessStarted("STARTEDAT", now) + ", " + unlessStarted("STARTNEXTAT", next) + " WHERE SREGNAME='" +
           SqlText(key) + "' ";
}

std::string ActivateInsertStatement(const std::string& key, const std::string& name, const std::string& now,
                                    const std::string& next) {
    return "INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS, STARTEDAT, STARTNEXTAT, SONSTIG ) VALUES ('" +
           SqlText(key) + "', 'YES', '" + SqlText(name) + "', 'ENDED', '" + SqlText(now) + "', '" + SqlText(next) +
           "', '' )";
}

std::string StopCheckStatement(const std::string& key) {
    return "SELECT * FROM JobDatas WHERE SSTATUS='STARTED' AND (ACTIVE='YES' OR SREGNAME='" + SqlText(key) + "') ";
}

std::string DeactivateStatement(const std::string& key, bool stopNow) {
    return std::string("UPDATE JobDatas SET ACTIVE='NO'") + (stopNow ? ", STOPNOW='YES'" : "") + " WHERE SREGNAME='" +
           SqlText(key) + "' ";
}

}  // namespace jobstate
