/*
 * Switches jobs on and off in two stores and keeps the grid in step with the job database. A
 * switch writes ACTIVE to the settings store, then goes through WriteDatabase: a landed write is
 * shown by Landed, a failed one is rolled back by Undo, and a locked database parks the Switch in
 * pending_, keyed by job key, where the retry_ timer tries it again until it lands, fails or
 * outlasts switchWait_. pending_ is the shared state: WriteDatabase, DropIfDeleted and the retry
 * loop erase from it, and a new switch for a waiting key inherits its previousActive.
 * PollJobStates separately overwrites each row's run state and activation from the job database,
 * skipping rows whose switch is pending. SettlePendingSwitches gives each pending switch a last
 * try when the window closes.
 */
#include "window/JobStatePolling.h"

#include <exception>
#include <optional>

#include "DateTime.h"
#include "JobSettings.h"
#include "JobStateRow.h"
#include "Strings.h"
#include "Tregistrydatas2.h"
#include "models/GridSelection.h"
#include "models/JobGridColumns.h"
#include "models/JobGridModel.h"
#include "models/JobStateDisplay.h"
#include "models/StoredJobs.h"
#include "ports/ModalQuestions.h"
#include "ports/ServicePort.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr const char* kActiveValue = "ACTIVE";

}  // namespace

JobStatePolling::JobStatePolling(const Needs& needs)
    : database_(needs.database),
      settings_(needs.settings),
      questions_(needs.questions),
      grid_(needs.grid),
      selection_(needs.selection) {
    // Configured here but not started: WriteDatabase starts it only when a switch is left pending,
    // and RetryPendingSwitches stops it once pending_ is empty.
    retry_.setInterval(kRetryIntervalMs);
    connect(&retry_, &QTimer::timeout, this, [this] { RetryPendingSwitches(); });
}

void JobStatePolling::grid1CellClick(int column, int row) {
    // Clicks on any other column, or on a row outside the model such as a negative row, do
    // nothing.
    if (row >= 0 && row < grid_.rowCount() && column == jobcol::kActive) ToggleJobActivation(row);
}

void JobStatePolling::ToggleSelectedJob() {
    const int row = gridselection::SelectedRow(selection_);
    if (row >= 0 && row < grid_.rowCount()) ToggleJobActivation(row);
}

void JobStatePolling::ToggleJobActivation(int row) {
    JobGridModel& grid = grid_;
    const JobRow asked = grid.JobAt(row);  // a copy: the modal box below may change the rows
    const QString jobKey = asked.key;
    const std::string key = jobKey.toStdString();
    const QString name = asked.name;
    // The question follows the state the row shows: an inactive job is offered activation, an
    // active one deactivation.
    const std::string question = "Job '" + name.toStdString() +
                                 (!asked.active ? "'\r\nis disabled, do you want to activate the job?"
                                                : "'\r\nis enabled to run, do you want to disable the job?");
    const int answer = questions_.MessageBox(question, "Information", mb::MB_YESNO | mb::MB_ICONINFORMATION);
    // The answer came from a modal box: the row may have moved or gone
    // meanwhile, and the answer holds only for the state it was asked about.
    row = grid.RowOfJob(jobKey);
    // The row is found again by key, so a job that moved from row 3 to row 2 during the box is
    // still found; -1 means it left the grid.
    if (answer != mb::IDYES || row < 0 || DropIfDeleted(key, name)) {
        // Nothing to switch.
    } else if (grid.JobAt(row).active != asked.active) {
        emit statusMessage("Job '" + name + "' was " + (asked.active ? "switched off" : "switched on") +
                           " while the question was open: nothing is changed");
    } else {
        // The target is the opposite of what the user was asked about, which was just checked to
        // equal the current row.
        const bool on = !asked.active;
        std::string next;
        std::string refusal;
        if (on) {
            // Nothing is written for a job whose next start cannot be computed.
            try {
                next = NextStartOf(key);
            } catch (const std::exception& error) {
                // A non-empty refusal is what stops the write below; only activations can produce
                // one, since a deactivation computes no next start and leaves next empty.
                refusal = ActivationRefusal(name.toStdString(), key, error.what());
            }
        }
        if (!refusal.empty()) {
            emit statusMessage("Job '" + name + "' is not activated");
            questions_.MessageBox(refusal, "Warning", mb::MB_OK | mb::MB_ICONWARNING);
        } else {
            // previousActive is read before WriteJobActive changes ACTIVE, so an undo can restore
            // the stored text itself; asked starts the switchWait_ clock.
            Switch change{
                key, name, on, next, settings_.ReadJobValue(key, kActiveValue), std::chrono::steady_clock::now()};
            // Switched back while the first switch waits: an undo goes back to before both.
            if (const auto waiting = pending_.find(key); waiting != pending_.end())
                change.previousActive = waiting->second.previousActive;
            // When the store write fails, the key is checked first, so a job deleted elsewhere is
            // reported as gone rather than as unwritable.
            if (WriteJobActive(settings_, key, on)) {
                WriteDatabase(change);
            } else if (!DropIfDeleted(key, name)) {
                // The store has shown its failure; neither store has the switch.
                emit statusMessage("Job '" + name + "' is not " + (on ? "activated" : "deactivated") +
                                   ": its settings cannot be written");
            }
        }
    }
    // Looked up again because WriteDatabase, DropIfDeleted or a warning box may have moved or
    // removed the row; the inspector shows the job, or refreshes when it is gone.
    row = grid.RowOfJob(jobKey);
    if (row >= 0) {
        emit jobInspectionWanted(row);
    } else {
        emit inspectorRefreshWanted();
    }
    // Emitted on every path, including a No answer, so the entries and the grid always follow the
    // current rows.
    emit selectionActionsChanged();
    emit gridRepaintNeeded();
}

// Nothing is written to the settings store here; only the job database is sent the deactivation,
// and a waiting switch's previousActive is kept as in ToggleJobActivation.
void JobStatePolling::DeactivateAfterEdit(const std::string& jobKeyName, const std::string& previousActive) {
    const int row = grid_.RowOfJob(Q(jobKeyName));
    // A job with no row in the grid is not sent.
    if (row < 0) return;
    Switch change{jobKeyName, grid_.JobAt(row).name, false, "", previousActive, std::chrono::steady_clock::now()};
    if (const auto waiting = pending_.find(jobKeyName); waiting != pending_.end())
        change.previousActive = waiting->second.previousActive;
    WriteDatabase(change);
}

bool JobStatePolling::DropIfDeleted(const std::string& jobKeyName, QString name) {
    // Existence is judged by the settings store alone, not by the grid.
    if (storedjobs::JobKeyExists(settings_, jobKeyName)) return false;
    // Deleted by another panel: the row goes, and nothing is written for it.
    pending_.erase(jobKeyName);
    emit jobDeleted(jobKeyName);
    emit selectionDropped();
    emit statusMessage("Job '" + name + "' no longer exists: it was deleted by another program");
    emit selectionActionsChanged();
    emit inspectorRefreshWanted();
    return true;
}

void JobStatePolling::WriteDatabase(Switch change) {
    // Erased first, so any earlier waiting switch for this key is replaced: at most one switch per
    // key is pending, and a Done or Failed outcome leaves none.
    pending_.erase(change.key);
    const JobDatabase::WriteResult written = TryDatabase(change);
    if (written.outcome == JobDatabase::Write::Done) {
        Landed(change);
    } else if (written.outcome == JobDatabase::Write::Failed) {
        // A failed write is final: it is undone at once, with no retry.
        Undo(change, "the job database cannot be written (" + written.error + ")");
    } else {
        // Any other outcome (the database locked by another program) keeps the switch, and the row
        // shows it as pending.
        grid_.ShowSwitchPending(Q(change.key), change.on);
        emit statusMessage("Job '" + change.name + "': " + (change.on ? "activation" : "deactivation") +
                           " pending, the job database is locked by another program");
        // Stored with its original asked time, so retries keep counting from the toggle; with a 60
        // s wait and 500 ms ticks that is about 120 tries before the undo.
        pending_[change.key] = change;
        // One timer serves every pending key; it is only started when idle, so a new pending
        // switch does not delay the next tick.
        if (!retry_.isActive()) retry_.start();
    }
}

JobDatabase::WriteResult JobStatePolling::TryDatabase(const Switch& change) {
    JobDatabase& database = database_;
    // A deactivation needs only the key.
    if (!change.on) return database.Deactivate(change.key);
    const std::string now = FormatDateTime("yyyymmdd hh:nn:ss", Now());
    // The job name is passed as a callable, so it is read and trimmed from the store only when
    // Activate invokes it.
    return database.Activate(change.key, now, change.next,
                             [&] { return Trim(ReadJobSettings(settings_, change.key).name); });
}

void JobStatePolling::Landed(const Switch& change) {
    // The next start is shown only for an activation; a deactivation clears it.
    grid_.ShowSwitched(Q(change.key), change.on, change.on ? Q(change.next) : QString());
    emit statusMessage("Job '" + change.name + (change.on ? "' is activated to run" : "' is deactivated"));
    emit selectionActionsChanged();
    emit gridRepaintNeeded();
}

bool JobStatePolling::PutStoreBack(const Switch& change) {
    // What the service goes by: the job's row (reads pass another
    // program's write lock); without a row or a read, the state before.
    const bool serviceOn = database_.JobRowActive(change.key).value_or(change.previousActive == "YES");
    const bool previousOn = change.previousActive == "YES";
    // When the service agrees with the old state, the exact old text is put back; otherwise the
    // service's state is written, e.g. previous "YES" with the row showing off writes "NO".
    settings_.WriteJobValue(change.key, kActiveValue,
                            serviceOn == previousOn ? change.previousActive : (serviceOn ? "YES" : "NO"));
    return serviceOn;
}

void JobStatePolling::WarnNotSwitched(const Switch& change, const std::string& why, bool serviceOn) {
    questions_.MessageBox("Job '" + change.name.toStdString() + "' could not be " +
                              (change.on ? "activated" : "deactivated") + ":\r\n" + why + ".\r\nThe job stays " +
                              (serviceOn ? "active" : "inactive") + ", as the service has it.",
                          "Warning", mb::MB_OK | mb::MB_ICONWARNING);
}

void JobStatePolling::Undo(const Switch& change, const std::string& why) {
    const bool serviceOn = PutStoreBack(change);
    // After an undo the row shows no next start, even when the service has the job on.
    grid_.ShowSwitched(Q(change.key), serviceOn, QString());
    emit statusMessage("Job '" + change.name + "' is not " + (change.on ? "activated" : "deactivated"));
    emit selectionActionsChanged();
    emit inspectorRefreshWanted();
    emit gridRepaintNeeded();
    // The modal box comes last: by the time its event loop lets timers and polls run, the store,
    // the grid and the signals already show the service's state.
    WarnNotSwitched(change, why, serviceOn);
}

void JobStatePolling::RetryPendingSwitches() {
    // Taken once, so every switch in this tick is measured against the same moment.
    const auto now = std::chrono::steady_clock::now();
    std::vector<Switch> waiting;
    // The loop walks a copy because Landed, Undo, DropIfDeleted and nested timer ticks change
    // pending_.
    for (const auto& entry : pending_) waiting.push_back(entry.second);
    for (const Switch& change : waiting) {
        // An undo's warning box below runs the event loop, and this timer with it.
        const auto found = pending_.find(change.key);
        // Skipped when already handled, or replaced by a newer switch for the same key, which has
        // a different asked time.
        if (found == pending_.end() || found->second.asked != change.asked) continue;
        // Erased before the try, so a nested tick during an undo's box cannot handle it twice; it
        // is put back below only while still locked within the wait.
        pending_.erase(found);
        if (grid_.RowOfJob(Q(change.key)) < 0) continue;       // deleted meanwhile
        if (DropIfDeleted(change.key, change.name)) continue;  // by another panel
        const JobDatabase::WriteResult written = TryDatabase(change);
        if (written.outcome == JobDatabase::Write::Done) {
            Landed(change);
        } else if (written.outcome == JobDatabase::Write::Failed) {
            Undo(change, "the job database cannot be written (" + written.error + ")");
        } else if (now - change.asked >= switchWait_) {
            // The message shows whole seconds: 60 for kSwitchWait, and 1 for a wait of 1500 ms.
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(switchWait_).count();
            Undo(change, "the job database was locked by another program for " + std::to_string(seconds) + " seconds");
        } else {
            pending_[change.key] = change;
        }
    }
    // Stops only when nothing waits; a switch put back above keeps the timer running.
    if (pending_.empty()) retry_.stop();
}

void JobStatePolling::SettlePendingSwitches() {
    // Stopped first, so no tick runs between the final tries, each of whose warning boxes runs the
    // event loop.
    retry_.stop();
    std::vector<Switch> waiting;
    for (const auto& entry : pending_) waiting.push_back(entry.second);
    // Cleared before the loop: whatever the outcome, nothing is left pending.
    pending_.clear();
    for (const Switch& change : waiting) {
        if (!storedjobs::JobKeyExists(settings_, change.key)) continue;  // deleted by another panel: nothing to settle
        const JobDatabase::WriteResult written = TryDatabase(change);
        // A landed switch is left as it is: unlike Landed, no grid, status or signal is touched
        // here.
        if (written.outcome == JobDatabase::Write::Done) continue;
        // As the undo after the wait: the store takes what dest.ABS holds,
        // which may differ from what the store held when the switch began.
        const bool serviceOn = PutStoreBack(change);
        // A lock gets its own wording; any other failure quotes the port's error.
        WarnNotSwitched(change,
                        written.outcome == JobDatabase::Write::Busy
                            ? "the job database was still locked by another program when the panel closed"
                            : "the job database cannot be written (" + written.error + ")",
                        serviceOn);
    }
}

std::string JobStatePolling::NextStartOf(const std::string& jobKeyName) {
    // The schedule is read fresh from the store, so a just-saved edit counts.
    const RunSchedule schedule = ReadJobSettings(settings_, jobKeyName).schedule;
    return FormatDateTime("yyyymmdd hh:nn:ss", schedule.FirstRun());
}

std::string JobStatePolling::ActivationRefusal(const std::string& name, const std::string& jobKeyName,
                                               const std::string& reason) {
    const std::string runAt = ReadJobSettings(settings_, jobKeyName).schedule.runAt;
    // Exactly eight characters is the length of hh:nn:ss, so the start time is taken to have the
    // right shape but no valid time (an hour 25), and the user is pointed at that field; otherwise
    // the exception's text is shown.
    if (runAt.size() == 8) {
        return "Job '" + name + "' is not activated:\r\nits daily start time '" + runAt +
               "' is not a time of day (hh:nn:ss).\r\nPlease correct it in the job's parameters.";
    }
    return "Job '" + name + "' is not activated:\r\nits next start cannot be computed (" + reason +
           ").\r\nPlease check the job's parameters.";
}

void JobStatePolling::PollJobStates(int serviceState) {
    JobGridModel& grid = grid_;
    JobDatabase& database = database_;
    // States in which the service still exists; in any other state, including an unknown one, a
    // row left started counts as not running.
    const bool serviceAlive = serviceState == svcstate::kRunning || serviceState == svcstate::kPaused ||
                              serviceState == svcstate::kStopPending || serviceState == svcstate::kPausePending ||
                              serviceState == svcstate::kContinuePending;
    const int selected = gridselection::SelectedRow(selection_);
    // A copy of the selected row from before the poll, compared afterwards to see whether its
    // activation changed.
    const std::optional<JobRow> selectedBefore =
        selected >= 0 && selected < grid.rowCount() ? std::optional<JobRow>(grid.JobAt(selected)) : std::nullopt;
    try {
        for (int row = 0; row < grid.rowCount(); ++row) {
            const QString jobKey = grid.JobAt(row).key;
            // The job database has not taken the switch yet: its row is old.
            if (grid.JobAt(row).switchPending) continue;
            // Reset first, so a job without a state row shows idle instead of an earlier run
            // state.
            grid.SetRunState(jobKey, RunState::Idle);
            std::optional<jobstate::StateRow> polled = database.JobState(jobKey.toStdString());
            if (!polled) continue;
            jobstate::StateRow& state = *polled;
            // A row left kStarted by a service that ended during a run runs nowhere.
            if (state.status == staterow::kStarted && !serviceAlive) state.status.clear();
            // The display is told only whether the service is running, a narrower test than
            // serviceAlive.
            const jobstate::RowDisplay display = jobstate::DisplayOf(state, serviceState == svcstate::kRunning);
            grid.SetRunState(jobKey, display.runState);
            if (display.progress) grid.SetProgress(jobKey, *display.progress);
            if (display.nextRun) grid.SetNextRun(jobKey, Q(*display.nextRun));
            // Reported only while the row still shows the job active.
            if (display.deactivated && grid.JobAt(row).active) {
                // The last switch the status bar told of is no longer true.
                emit statusMessage("Job '" + grid.JobAt(row).name + "' is deactivated because of a FATAL ERROR");
            }
            // Whoever switched the job (this panel, another one, an edit,
            // the service), the row shows what the service goes by.
            grid.ShowActivationAsPolled(jobKey, state.active && !display.deactivated);
            if (display.hint) grid.SetStateHint(jobKey, Q(*display.hint));
        }
    } catch (const std::exception&) {
        // The rows keep what this poll wrote; the next tick polls again.
    }
    // A row greyed by a fatal error now offers activation, not deactivation,
    // and the inspector beside it says so too.
    emit selectionActionsChanged();
    // The inspector is refreshed only when the selected job's activation changed; a poll that only
    // moves progress leaves it alone.
    if (selectedBefore) {
        const int row = grid.RowOfJob(selectedBefore->key);
        if (row >= 0 && grid.JobAt(row).active != selectedBefore->active) emit inspectorRefreshWanted();
    }
}

void JobStatePolling::TimerJobRunningTimer() {
    JobGridModel& grid = grid_;
    for (int row = 0; row < grid.rowCount(); ++row) {
        const JobRow& job = grid.JobAt(row);
        // Only running rows advance; NextProgress decides the step.
        if (job.runState == RunState::Running) grid.SetProgress(job.key, jobstate::NextProgress(job.progress));
    }
    // Emitted on every tick, even when no row is running.
    emit runningRowsAdvanced();
}

std::vector<StatusQueryThread::PrinterQuestion> JobStatePolling::SpoolerQuestions() {
    JobGridModel& grid = grid_;
    std::vector<StatusQueryThread::PrinterQuestion> questions;
    for (int row = 0; row < grid.rowCount(); ++row) {
        const JobRow& job = grid.JobAt(row);
        if (job.printer.isEmpty()) {
            // A job without a printer has its count cleared here, since no answer will come for
            // it.
            grid.SetSpooled(job.key, std::nullopt);
        } else {
            // Each question carries the job key, so the answers are matched by key, because rows
            // may move while the spooler is asked.
            questions.push_back({job.key, job.printer.toStdString()});
        }
    }
    return questions;
}

void JobStatePolling::ShowSpoolerCounts(const std::vector<StatusQueryThread::QueueLength>& queues) {
    // A row deleted while the spooler was asked takes no count.
    for (const StatusQueryThread::QueueLength& queue : queues) grid_.SetSpooled(queue.jobKeyName, queue.queued);
}
