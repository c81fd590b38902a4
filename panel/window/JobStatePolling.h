#pragma once
// Switching jobs on and off from the grid and the Jobs menus, the poll of
// every job's state row into the grid, the animation of running rows and
// the spooler count of each print job's printer. Writes go through the
// window's write query (destQuery2), the poll through destQuery. The
// window connects its grid, its activation entries and its job-running
// timer to the slots here; what is to show leaves as signals. Main thread
// only.

#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "window/StatusQueryThread.h"

class TZazeDiriradFrontendWnd;
class StatisticsTabs;

class JobStatePolling : public QObject {
    Q_OBJECT
public:
    JobStatePolling(TZazeDiriradFrontendWnd& window, StatisticsTabs& statistics);

    // A click on the Active column toggles the row's job.
    void grid1CellClick(int column, int row);
    // Both the activate and the deactivate entries toggle the selected row.
    void ToggleSelectedJob();
    void ToggleJobActivation(int row);
    // The job's next start ("yyyymmdd hh:nn:ss") by its schedule; throws
    // when it gives no moment (an hour 25, ...).
    std::string NextStartOf(const std::string& jobKeyName);
    // Writes the activated state row; returns the next start.
    std::string ActivateJobState(const std::string& jobKeyName, const std::string& next);
    void DeactivateJobState(const std::string& jobKeyName);
    void PollJobStates();
    void TimerJobRunningTimer();
    // The spooler count's questions: each print job's printer. The cells of
    // rows without a printer are emptied here and asked nothing.
    std::vector<StatusQueryThread::PrinterQuestion> SpoolerQuestions();
    // The answers into their rows, found by job key name.
    void ShowSpoolerCounts(const std::vector<StatusQueryThread::QueueLength>& queues);

signals:
    // The outcome of a switch, for the status bar.
    void statusMessage(const QString& text);
    // A switch was asked: the grid is drawn anew.
    void gridRepaintNeeded();

private:
    // Why a job whose next start cannot be computed stays inactive.
    std::string ActivationRefusal(const std::string& name, const std::string& jobKeyName, const std::string& reason);

    TZazeDiriradFrontendWnd& window_;
    StatisticsTabs& statistics_;
};
