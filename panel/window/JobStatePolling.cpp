#include "window/JobStatePolling.h"

#include <exception>

#include "DateTime.h"
#include "JobSettings.h"
#include "Strings.h"
#include "models/JobGridColumns.h"
#include "models/JobStateDisplay.h"
#include "window/CQORPrintFrontend.h"
#include "window/StatisticsTabs.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

bool IsDecimalKey(const std::string& key) {
    return !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

JobStatePolling::JobStatePolling(TZazeDiriradFrontendWnd& window, StatisticsTabs& statistics)
    : window_(window), statistics_(statistics) {}

void JobStatePolling::grid1CellClick(int column, int row) {
    if (row >= 0 && row < window_.gridModel->rowCount() && column == jobcol::kActive) ToggleJobActivation(row);
}

void JobStatePolling::ToggleSelectedJob() {
    const int row = window_.SelectedRow();
    if (row >= 0 && row < window_.gridModel->rowCount()) ToggleJobActivation(row);
}

void JobStatePolling::ToggleJobActivation(int row) {
    JobGridModel& grid = *window_.gridModel;
    const JobRow asked = grid.JobAt(row);  // a copy: the modal box below may change the rows
    const QString jobKey = asked.key;
    const std::string key = jobKey.toStdString();
    const QString name = asked.name;
    const std::string question =
        "Job '" + name.toStdString() +
        (!asked.active ? "'\r\nis disabled, do you want to activate the job?"
                       : "'\r\nis enabled to run, do you want to disable the job?");
    const int answer = window_.Ports.questions.MessageBox(question, "Information", mb::MB_YESNO | mb::MB_ICONINFORMATION);
    // The answer came from a modal box: the row may have moved or gone meanwhile.
    row = grid.RowOfJob(jobKey);
    if (answer == mb::IDYES && row >= 0) {
        const bool active = grid.JobAt(row).active;
        std::string next;
        std::string refusal;
        if (!active) {
            // Nothing is written for a job whose next start cannot be computed.
            try {
                next = NextStartOf(key);
            } catch (const std::exception& error) {
                refusal = ActivationRefusal(name.toStdString(), key, error.what());
            }
        }
        if (!refusal.empty()) {
            emit statusMessage("Job '" + name + "' is not activated");
            window_.Ports.questions.MessageBox(refusal, "Warning", mb::MB_OK | mb::MB_ICONWARNING);
        } else if (!active) {
            WriteJobActive(*window_.FSettings, key, true);
            grid.ShowSwitched(jobKey, true, Q(ActivateJobState(key, next)));
            emit statusMessage("Job '" + name + "' is activated to run");
        } else {
            grid.ShowSwitched(jobKey, false, "");
            emit statusMessage("Job '" + name + "' is deactivated");
            WriteJobActive(*window_.FSettings, key, false);
            DeactivateJobState(key);
        }
    }
    if (row >= 0) window_.ShowJobInInspector(row);
    window_.UpdateSelectionActions();
    emit gridRepaintNeeded();
}

std::string JobStatePolling::NextStartOf(const std::string& jobKeyName) {
    const RunSchedule schedule = ReadJobSettings(*window_.FSettings, jobKeyName).schedule;
    return FormatDateTime("yyyymmdd hh:nn:ss", schedule.FirstRun());
}

std::string JobStatePolling::ActivationRefusal(const std::string& name, const std::string& jobKeyName,
                                               const std::string& reason) {
    const std::string runAt = ReadJobSettings(*window_.FSettings, jobKeyName).schedule.runAt;
    if (runAt.size() == 8) {
        return "Job '" + name + "' is not activated:\r\nits daily start time '" + runAt +
               "' is not a time of day (hh:nn:ss).\r\nPlease correct it in the job's parameters.";
    }
    return "Job '" + name + "' is not activated:\r\nits next start cannot be computed (" + reason +
           ").\r\nPlease check the job's parameters.";
}

std::string JobStatePolling::ActivateJobState(const std::string& jobKeyName, const std::string& next) {
    const std::string now = FormatDateTime("yyyymmdd hh:nn:ss", Now());
    TABSQuery& query = window_.destQuery2;
    try {
        query.Close();
        query.SetSQL(jobstate::SelectJobStatement(jobKeyName));
        query.Open();
        const int count = query.RecordCount();
        query.Close();
        if (count > 0) {
            query.SetSQL(jobstate::ActivateUpdateStatement(jobKeyName, now, next));
        } else {
            const std::string name = Trim(ReadJobSettings(*window_.FSettings, jobKeyName).name);
            query.SetSQL(jobstate::ActivateInsertStatement(jobKeyName, name, now, next));
        }
        query.ExecSQL();
    } catch (const std::exception&) {
        // The grid and the registry already say "active"; the next activation writes the row again.
    }
    query.Close();
    return next;
}

void JobStatePolling::DeactivateJobState(const std::string& jobKeyName) {
    TABSQuery& query = window_.destQuery2;
    try {
        query.Close();
        query.SetSQL(jobstate::kAnyJobRunningStatement);
        query.Open();
        const bool anyRunning = query.RecordCount() > 0;
        query.Close();
        query.SetSQL(jobstate::DeactivateStatement(jobKeyName, anyRunning));
        query.ExecSQL();
    } catch (const std::exception&) {
        // The registry's "NO" stands; the service reads it at the job's next start.
    }
    query.Close();
}

void JobStatePolling::PollJobStates() {
    JobGridModel& grid = *window_.gridModel;
    TABSQuery& query = window_.destQuery;
    const int serviceState = window_.FServiceState;
    const bool serviceAlive = serviceState == svcstate::kRunning || serviceState == svcstate::kPaused ||
                              serviceState == svcstate::kStopPending || serviceState == svcstate::kPausePending ||
                              serviceState == svcstate::kContinuePending;
    try {
        for (int row = 0; row < grid.rowCount(); ++row) {
            const QString jobKey = grid.JobAt(row).key;
            grid.SetRunState(jobKey, RunState::Idle);
            const std::string key = jobKey.toStdString();
            query.Close();
            // The key goes into the statement unquoted: only a decimal key can.
            if (!IsDecimalKey(key)) continue;
            query.SetSQL(jobstate::PollStatement(key));
            query.Open();
            query.First();
            if (query.RecordCount() != 1) continue;
            jobstate::StateRow state{query.FieldByName("SSTATUS").AsString(),
                                           query.FieldByName("STARTNEXTAT").AsString(),
                                           query.FieldByName("SONSTIG").AsString(),
                                           query.FieldByName("STARTEDAT").AsString()};
            // A row left 'STARTED' by a service that ended during a run runs nowhere.
            if (state.status == "STARTED" && !serviceAlive) state.status.clear();
            const jobstate::RowDisplay display =
                jobstate::DisplayOf(state, window_.FServiceState == svcstate::kRunning);
            grid.SetRunState(jobKey, display.runState);
            if (display.progress) grid.SetProgress(jobKey, *display.progress);
            if (display.nextRun) grid.SetNextRun(jobKey, Q(*display.nextRun));
            if (display.deactivated) grid.ShowSwitchedOffByError(jobKey);
            if (display.hint) grid.SetStateHint(jobKey, Q(*display.hint));
        }
    } catch (const std::exception&) {
        // The rows keep what this poll wrote; the next tick polls again.
    }
    query.Close();
    // A row greyed by a fatal error now offers activation, not deactivation.
    window_.UpdateSelectionActions();
}

void JobStatePolling::TimerJobRunningTimer() {
    JobGridModel& grid = *window_.gridModel;
    for (int row = 0; row < grid.rowCount(); ++row) {
        const JobRow& job = grid.JobAt(row);
        if (job.runState == RunState::Running) grid.SetProgress(job.key, jobstate::NextProgress(job.progress));
    }
    if (statistics_.TodayShown()) statistics_.ShowTodayCounters();
}

std::vector<StatusQueryThread::PrinterQuestion> JobStatePolling::SpoolerQuestions() {
    JobGridModel& grid = *window_.gridModel;
    std::vector<StatusQueryThread::PrinterQuestion> questions;
    for (int row = 0; row < grid.rowCount(); ++row) {
        const JobRow& job = grid.JobAt(row);
        if (job.printer.isEmpty()) {
            grid.SetSpooled(job.key, std::nullopt);
        } else {
            questions.push_back({job.key, job.printer.toStdString()});
        }
    }
    return questions;
}

void JobStatePolling::ShowSpoolerCounts(const std::vector<StatusQueryThread::QueueLength>& queues) {
    // A row deleted while the spooler was asked takes no count.
    for (const StatusQueryThread::QueueLength& queue : queues) window_.gridModel->SetSpooled(queue.jobKeyName, queue.queued);
}
