#include "window/JobStatePolling.h"

#include <QAbstractItemView>
#include <exception>

#include "JobSchedule.h"
#include "JobSettings.h"
#include "Strings.h"
#include "models/JobGridColumns.h"
#include "models/JobStateDisplay.h"
#include "window/CQORPrintFrontend.h"
#include "window/StatisticsTabs.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr const char* kActiveHint = "Job is activated to run if you start the service";
constexpr const char* kInactiveHint = "Job is deactivated, will not run if you start the service";

bool IsDecimalKey(const std::string& key) {
    return !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

JobStatePolling::JobStatePolling(TZazeDiriradFrontendWnd& window, StatisticsTabs& statistics)
    : window_(window), statistics_(statistics) {
    QObject::connect(window_.grid1, &QAbstractItemView::clicked, &window_,
                     [this](const QModelIndex& index) { grid1CellClick(index.column(), index.row()); });
    for (QAction* entry : {window_.mm_ActivateselectedJob1, window_.mp_ActivateselectedJob1,
                           window_.mm_DeactivateselectedJob1, window_.mp_DeactivateselectedJob1}) {
        QObject::connect(entry, &QAction::triggered, &window_, [this] { ToggleSelectedJob(); });
    }
    QObject::connect(window_.TimerJobRunning, &QTimer::timeout, &window_, [this] { TimerJobRunningTimer(); });
}

void JobStatePolling::grid1CellClick(int column, int row) {
    if (row >= 0 && row < window_.gridModel->rowCount() && column == jobcol::kActive) ToggleJobActivation(row);
}

void JobStatePolling::ToggleSelectedJob() {
    const int row = window_.SelectedRow();
    if (row >= 0 && row < window_.gridModel->rowCount()) ToggleJobActivation(row);
}

void JobStatePolling::ToggleJobActivation(int row) {
    JobGridModel& grid = *window_.gridModel;
    const std::string key = grid.Cell(jobcol::kRegId, row).text.toStdString();
    const QString name = grid.Cell(jobcol::kName, row).text;
    const std::string question =
        "Job '" + name.toStdString() +
        (grid.Cell(jobcol::kActive, row).value == 0 ? "'\r\nis disabled, do you want to activate the job?"
                                                   : "'\r\nis enabled to run, do you want to disable the job?");
    const int answer = window_.Ports.questions.MessageBox(question, "Information", mb::MB_YESNO | mb::MB_ICONINFORMATION);
    // The answer came from a modal box: the row may have moved meanwhile.
    row = grid.RowOfJob(Q(key));
    if (answer == mb::IDYES && row >= 0) {
        const int active = grid.Cell(jobcol::kActive, row).value;
        std::string next;
        std::string refusal;
        if (active == jobimage::kInactive) {
            // Nothing is written for a job whose next start cannot be computed.
            try {
                next = NextStartOf(key);
            } catch (const std::exception& error) {
                refusal = ActivationRefusal(name.toStdString(), key, error.what());
            }
        }
        if (!refusal.empty()) {
            window_.StatusMessage->setText("Job '" + name + "' is not activated");
            window_.Ports.questions.MessageBox(refusal, "Warning", mb::MB_OK | mb::MB_ICONWARNING);
        } else if (active == jobimage::kInactive) {
            WriteJobActive(*window_.FSettings, key, true);
            grid.SetText(jobcol::kNextRun, row, Q(ActivateJobState(key, next)));
            grid.SetValue(jobcol::kActive, row, jobimage::kActive);
            grid.SetItalic(jobcol::kName, row, false);
            window_.StatusMessage->setText("Job '" + name + "' is activated to run");
            grid.SetHint(jobcol::kActive, row, kActiveHint);
            grid.SetHint(jobcol::kName, row, name);
            grid.SetHint(jobcol::kProgress, row, "");
            grid.SetHint(jobcol::kNextRun, row, "");
            grid.SetText(jobcol::kRuns, row, runcode::kIdle);
            grid.SetValue(jobcol::kProgress, row, 1);
        } else if (active == jobimage::kActive) {
            grid.SetText(jobcol::kNextRun, row, "");
            grid.SetValue(jobcol::kActive, row, jobimage::kInactive);
            grid.SetItalic(jobcol::kName, row, true);
            window_.StatusMessage->setText("Job '" + name + "' is deactivated");
            grid.SetHint(jobcol::kActive, row, kInactiveHint);
            grid.SetValue(jobcol::kProgress, row, 1);
            grid.SetHint(jobcol::kName, row, name);
            grid.SetHint(jobcol::kProgress, row, "");
            grid.SetHint(jobcol::kNextRun, row, "");
            WriteJobActive(*window_.FSettings, key, false);
            DeactivateJobState(key);
        }
    }
    if (row >= 0) window_.ShowJobInInspector(row);
    window_.UpdateSelectionActions();
    window_.grid1->viewport()->update();
}

std::string JobStatePolling::NextStartOf(const std::string& jobKeyName) {
    TRegistryDatas2& settings = *window_.FSettings;
    const std::string runAt = Trim(settings.ReadJobValue(jobKeyName, "RUNAT"));
    const int32_t unit = StrToIntDef(Trim(settings.ReadJobValue(jobKeyName, "INTERVALART")), 5);
    const int32_t interval = StrToIntDef(Trim(settings.ReadJobValue(jobKeyName, "INTERVAL")), 0);
    return FormatDateTime("yyyymmdd hh:nn:ss", ComputeFirstRun(runAt, unit, interval, ""));
}

std::string JobStatePolling::ActivationRefusal(const std::string& name, const std::string& jobKeyName,
                                               const std::string& reason) {
    const std::string runAt = Trim(window_.FSettings->ReadJobValue(jobKeyName, "RUNAT"));
    if (runAt.size() == 8) {
        return "Job '" + name + "' is not activated:\r\nits daily start time '" + runAt +
               "' is not a time of day (hh:nn:ss).\r\nPlease correct it in the job's parameters.";
    }
    return "Job '" + name + "' is not activated:\r\nits next start cannot be computed (" + reason +
           ").\r\nPlease check the job's parameters.";
}

std::string JobStatePolling::ActivateJobState(const std::string& jobKeyName, const std::string& next) {
    TRegistryDatas2& settings = *window_.FSettings;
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
            const std::string name = Trim(settings.ReadJobValue(jobKeyName, "NAME"));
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
            grid.SetText(jobcol::kRuns, row, runcode::kIdle);
            const std::string key = grid.Cell(jobcol::kRegId, row).text.toStdString();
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
            grid.SetText(jobcol::kRuns, row, Q(display.runs));
            if (display.progress) grid.SetValue(jobcol::kProgress, row, *display.progress);
            if (display.nextRun) grid.SetText(jobcol::kNextRun, row, Q(*display.nextRun));
            if (display.deactivated) grid.SetValue(jobcol::kActive, row, jobimage::kInactive);
            if (display.hint) {
                for (int column : {jobcol::kActive, jobcol::kName, jobcol::kProgress, jobcol::kNextRun}) {
                    grid.SetHint(column, row, Q(*display.hint));
                }
            }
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
        if (grid.Cell(jobcol::kRuns, row).text != runcode::kRunning) continue;
        grid.SetValue(jobcol::kProgress, row, jobstate::NextProgress(grid.Cell(jobcol::kProgress, row).value));
    }
    if (statistics_.TodayShown()) statistics_.ShowTodayCounters();
}

std::vector<StatusQueryThread::PrinterQuestion> JobStatePolling::SpoolerQuestions() {
    JobGridModel& grid = *window_.gridModel;
    std::vector<StatusQueryThread::PrinterQuestion> questions;
    for (int row = 0; row < grid.rowCount(); ++row) {
        const std::string printer = grid.Cell(jobcol::kPrinterName, row).text.toStdString();
        if (printer.empty()) {
            grid.SetText(jobcol::kSpooler, row, "");
            grid.SetHint(jobcol::kSpooler, row, "");
        } else {
            questions.push_back({grid.Cell(jobcol::kRegId, row).text, printer});
        }
    }
    return questions;
}

void JobStatePolling::ShowSpoolerCounts(const std::vector<StatusQueryThread::QueueLength>& queues) {
    JobGridModel& grid = *window_.gridModel;
    for (const StatusQueryThread::QueueLength& queue : queues) {
        const int row = grid.RowOfJob(queue.jobKeyName);
        if (row < 0) continue;  // deleted while the spooler was asked
        QString text;
        QString hint;
        if (queue.queued) {
            const int queued = *queue.queued;
            const QString count = QString::number(queued);
            text = queued > 0 ? count + " waiting" : "no files";
            hint = queued > 0 ? count + " waiting for print" : "no files";
        }
        grid.SetText(jobcol::kSpooler, row, text);
        grid.SetHint(jobcol::kSpooler, row, hint);
    }
}
