#pragma once
// Switching jobs on and off from the grid and the Jobs menus, the poll of
// every job's state row into the grid, the animation of running rows and
// the spooler count of each print job's printer. It reads and writes the
// job states through the job database port, the ACTIVE values through the
// settings store, and reads the selected row from the grid's selection.
// The window connects its grid, its activation entries and its
// job-running timer to the slots here; what is to show (the status text,
// the grid, the inspector, the selection's entries, a row that goes, the
// counters) leaves as signals. Main thread only.
//
// A switch is done only once both the settings store and the job database
// have it. The store is written first; when that fails nothing else is.
// When another program holds dest.ABS write-locked, the switch stays
// pending (the row says so) and is tried again on a timer of its own, so
// the window goes on answering; when it has not landed after kSwitchWait,
// the store is put back to what the job database says and a warning box
// tells why.

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "ports/JobDatabase.h"
#include "window/StatusQueryThread.h"

class JobGridModel;
class ModalQuestions;
class QItemSelectionModel;
class TRegistryDatas2;

class JobStatePolling : public QObject {
    Q_OBJECT
public:
    // Everything handed in must outlive the area.
    struct Needs {
        JobDatabase& database;
        TRegistryDatas2& settings;
        ModalQuestions& questions;
        JobGridModel& grid;
        // The grid's selection: the activation entries act on its row.
        const QItemSelectionModel& selection;
    };
    explicit JobStatePolling(const Needs& needs);

    // A click on the Active column toggles the row's job.
    void grid1CellClick(int column, int row);
    // Both the activate and the deactivate entries toggle the selected row.
    void ToggleSelectedJob();
    void ToggleJobActivation(int row);
    // The job's next start ("yyyymmdd hh:nn:ss") by its schedule; throws
    // when it gives no moment (an hour 25, ...).
    std::string NextStartOf(const std::string& jobKeyName);
    // An edit saved the job as inactive in the settings store: the service
    // is told as a deactivation tells it. `previousActive`: the store's
    // ACTIVE before the edit, put back if the job database cannot take it.
    void DeactivateAfterEdit(const std::string& jobKeyName, const std::string& previousActive);
    // One more try of every pending switch; those past kSwitchWait are undone.
    void RetryPendingSwitches();
    bool SwitchPending(const QString& jobKeyName) const { return pending_.count(jobKeyName.toStdString()) != 0; }
    // The window closes: a pending switch gets one more try; where it
    // cannot land, the store is put back to what the job database holds
    // and a warning box says so, as after kSwitchWait.
    void SettlePendingSwitches();
    // True when the job's key is gone from the settings store (another
    // panel deleted it): its row leaves the grid, a switch waiting for it
    // is dropped and the status bar says why. `name` is taken by value: it
    // may be the row's own, which goes here.
    bool DropIfDeleted(const std::string& jobKeyName, QString name);
    // kSwitchWait unless set (tests).
    void SetSwitchWait(std::chrono::milliseconds wait) { switchWait_ = wait; }
    // Reads every job's state row into the grid; `serviceState` (a
    // svcstate code) tells whether a row left kStarted still runs and
    // whether next starts show.
    void PollJobStates(int serviceState);
    void TimerJobRunningTimer();
    // The spooler count's questions: each print job's printer. The cells of
    // rows without a printer are emptied here and asked nothing.
    std::vector<StatusQueryThread::PrinterQuestion> SpoolerQuestions();
    // The answers into their rows, found by job key name.
    void ShowSpoolerCounts(const std::vector<StatusQueryThread::QueueLength>& queues);

    // How long a switch waits for a job database another program holds locked.
    static constexpr std::chrono::seconds kSwitchWait{60};
    static constexpr int kRetryIntervalMs = 500;

signals:
    // The outcome of a switch, for the status bar.
    void statusMessage(const QString& text);
    // A switch was asked: the grid is drawn anew.
    void gridRepaintNeeded();
    // The row of a job deleted elsewhere went: no other job is picked.
    void selectionDropped();
    // A job deleted by another panel: its row and its counting thread go.
    void jobDeleted(const std::string& jobKeyName);
    // The job of `row` is to show in the inspector, turned to its page.
    void jobInspectionWanted(int row);
    // The selected job is to show as it is now (or nothing), on the page shown.
    void inspectorRefreshWanted();
    // A row's state changed: the entries and buttons that depend on the
    // selected row are to follow.
    void selectionActionsChanged();
    // The running rows moved on a step: counters the service writes
    // meanwhile may be shown anew.
    void runningRowsAdvanced();

private:
    struct Switch {
        std::string key;
        QString name;
        bool on = false;
        std::string next;            // an activation's next start
        std::string previousActive;  // the store's ACTIVE before the switch
        std::chrono::steady_clock::time_point asked;
    };
    // The store has the switch: writes the job database, or leaves the
    // switch pending while another program holds it locked.
    void WriteDatabase(Switch change);
    // The switch's write to the job database.
    JobDatabase::WriteResult TryDatabase(const Switch& change);
    void Landed(const Switch& change);
    // Puts the store back to the state the job database has and says why.
    void Undo(const Switch& change, const std::string& why);
    // The store back to what the job database holds; true when that is on.
    bool PutStoreBack(const Switch& change);
    void WarnNotSwitched(const Switch& change, const std::string& why, bool serviceOn);
    // Why a job whose next start cannot be computed stays inactive.
    std::string ActivationRefusal(const std::string& name, const std::string& jobKeyName, const std::string& reason);

    JobDatabase& database_;
    TRegistryDatas2& settings_;
    ModalQuestions& questions_;
    JobGridModel& grid_;
    const QItemSelectionModel& selection_;
    std::map<std::string, Switch> pending_;
    std::chrono::milliseconds switchWait_ = kSwitchWait;
    QTimer retry_;
};
