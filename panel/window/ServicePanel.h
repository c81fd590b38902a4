#pragma once
// The service side of the main window: the 500 ms status tick (clock,
// spooler counts, service state, job poll while the service runs), what a
// service state means beyond the service strip (the delete actions, the
// running rows, the job timer, a manager that cannot be used), the install
// banner against the strip, and the menu entries that register and remove
// the service. The state the tick shows comes from the service port, asked
// with the spooler counts on a query thread and handed to the strip
// (stateToShow) when the answer comes; the window brings the strip's
// stateShown back to FollowState. What other areas show (the strip or the
// banner, status bar, menu entries, the running rows) and the window's
// timers (the status tick, the running rows' animation) leave as signals;
// the window connects its status timer to TimerServiceStatusTimer and the
// banner's install button to mm_Installasservice1Click. It keeps the
// service state the strip has shown last (ServiceState), and reads the
// master log page's data before a start. Main thread only, but for the
// query thread.

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "ports/ServicePort.h"
#include "window/ServiceCallThread.h"
#include "window/StatusQueryThread.h"

class InspectorData;
class JobGridModel;
class JobStatePolling;
class ModalQuestions;
class QWidget;
class ServicePort;

// The service as the service manager registers it.
struct ServiceIdentity {
    std::string name;
    std::string displayName;
    std::string programPath;  // the service program
};

class ServicePanel : public QObject {
    Q_OBJECT
public:
    // Everything handed in must outlive the panel; `service` is also asked
    // from the query thread.
    struct Needs {
        ServicePort& service;
        ModalQuestions& questions;
        ServiceIdentity identity;
        const JobGridModel& grid;
        // The master log page's data: a start asks about missing log files.
        const InspectorData& overview;
        // The job states it polls and the printers whose spooler counts it asks.
        JobStatePolling& jobs;
        // The parent of the install form.
        QWidget* dialogParent;
    };
    explicit ServicePanel(const Needs& needs);
    ~ServicePanel() override;

    // The clock, and the spooler counts' and the service state's questions
    // to the query thread; their answer shows when it comes.
    void TimerServiceStatusTimer();
    // The start-up's service state and registration, asked on the query
    // thread (once; later calls ask nothing): the answer sets the service
    // state and shows the strip or the banner. Until then the strip
    // shows no state.
    void AskStartUpState();
    // The start-up has read the job states: its answer reads them again
    // with the state it brings.
    void StartUpJobStatesRead() { startUpPolled_ = true; }
    // True while the start-up's or a tick's questions are not answered yet.
    bool StateQueryRunning() const { return query_->Asking(); }
    // The controls for a service state code (stateToShow); the strip's
    // stateShown keeps it.
    void ShowServiceState(int code);
    // What the state the strip has just shown means for the rest of the
    // window; the window connects the strip's stateShown here.
    void FollowState(int code);
    // The svcstate code the strip has shown last (or the start-up's answer);
    // svcstate::kUnknown until then.
    int ServiceState() const { return serviceState_; }
    // The strip or the install banner, and the install and remove entries.
    void ShowInstalledState(bool installed);
    int GetServiceState();
    bool IsServiceInstalled();
    // 0 when both master log files are named, else the answer to the
    // question about the missing one (mb::IDYES or mb::IDNO).
    int ConfirmLogSettings();
    // Before a stopped service is started (the strip's start check): the
    // log files, and a warning when no job is active. False leaves the
    // service stopped.
    bool MayStart();
    // Both ask the manager off the window's thread; the form or the outcome
    // shows when it answers. A click while a question is out does nothing.
    void mm_Installasservice1Click();
    void mm_Removefromservices1Click();
    // True from such a click until the manager's answer has been followed.
    bool AskingManager() const { return managerCalls_->Busy(); }

signals:
    // The service strip is to show `code`.
    void stateToShow(int code);
    // The service strip (true) or the install banner (false) is to show.
    void stripShown(bool strip);
    // The service stopped: no row runs any more.
    void serviceStopped();
    void clockShown(const QString& time);
    void statusMessage(const QString& text);
    void installEntriesEnabled(bool install, bool remove);
    // The service runs or is paused: the running rows are animated.
    void runningAnimationWanted();
    // The service manager cannot be used: the status tick ends.
    void statusTickUnwanted();
    // A start-up question failed: shown as a failure of the start-up.
    void startUpFailed(const std::string& text);

private:
    // The install banner or the status strip.
    void ShowStrip(bool strip);
    void FollowStartUpAnswer(const StatusQueryThread::Answer& answer);
    // What the manager answered to a removal.
    struct Removal {
        int state = svcstate::kUnknown;
        bool removed = false;
        std::string reason;  // of a refused removal
    };
    void ShowRemoval(const Removal& removal);
    void ShowInstallForm();

    ServicePort& service_;
    ModalQuestions& questions_;
    const ServiceIdentity identity_;
    const JobGridModel& grid_;
    const InspectorData& overview_;
    JobStatePolling& jobs_;
    QWidget* const dialogParent_;
    std::unique_ptr<StatusQueryThread> query_;
    std::unique_ptr<ServiceCallThread> managerCalls_;
    int serviceState_;
    bool startUpAsked_ = false;
    bool startUpPolled_ = false;
};
