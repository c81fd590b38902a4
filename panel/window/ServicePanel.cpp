/*
 * Drives the service side of the window: one status query thread answers both the start-up
 * question and each tick's questions, and its callback sends start-up answers to
 * FollowStartUpAnswer and the rest to the spooler counts and the strip. Install and remove ask the
 * service manager through a separate call thread, one question at a time, and their outcomes come
 * back as signals and message boxes. serviceState_ starts unknown and is set by the start-up
 * answer or by FollowState.
 */
#include "window/ServicePanel.h"

#include <QTime>

#include "dialogs/Cuserinfownd.h"
#include "models/InspectorData.h"
#include "models/InspectorItems.h"
#include "models/JobGridModel.h"
#include "ports/ModalQuestions.h"
#include "ports/ServicePort.h"
#include "window/JobStatePolling.h"

ServicePanel::ServicePanel(const Needs& needs)
    : service_(needs.service),
      questions_(needs.questions),
      identity_(needs.identity),
      grid_(needs.grid),
      overview_(needs.overview),
      jobs_(needs.jobs),
      dialogParent_(needs.dialogParent),
      serviceState_(svcstate::kUnknown) {
    setObjectName("ServicePanel");
    managerCalls_ = std::make_unique<ServiceCallThread>();
    // An answer with an install flag or a failure is the start-up's; any other shows its spooler
    // counts and hands its state to the strip.
    query_ = std::make_unique<StatusQueryThread>(service_, [this](const StatusQueryThread::Answer& answer) {
        if (answer.installed || answer.failure) {
            FollowStartUpAnswer(answer);
            return;
        }
        jobs_.ShowSpoolerCounts(answer.queues);
        ShowServiceState(answer.serviceState);
    });
}

void ServicePanel::AskStartUpState() {
    // The flag makes later calls no-ops, even after a failed answer.
    if (startUpAsked_) return;
    startUpAsked_ = true;
    // The strip shows without a state while the answer is out; the answer may swap it for the
    // banner.
    ShowStrip(true);
    query_->Ask({identity_.name, {}, /*atStartUp=*/true});
}

void ServicePanel::FollowStartUpAnswer(const StatusQueryThread::Answer& answer) {
    if (answer.failure) {
        emit startUpFailed(*answer.failure);
        return;
    }
    serviceState_ = answer.serviceState;
    ShowInstalledState(*answer.installed);
    // Rows left kStarted read as running only while the service lives.
    if (startUpPolled_) jobs_.PollJobStates(serviceState_);
}

ServicePanel::~ServicePanel() = default;

void ServicePanel::ShowStrip(bool strip) { emit stripShown(strip); }

void ServicePanel::ShowInstalledState(bool installed) {
    ShowStrip(installed);
    // Install is offered only when not registered and remove only when registered: installed true
    // gives (false, true).
    emit installEntriesEnabled(!installed, installed);
}

int ServicePanel::GetServiceState() { return service_.QueryState(identity_.name); }

bool ServicePanel::IsServiceInstalled() { return service_.IsInstalled(identity_.name); }

void ServicePanel::TimerServiceStatusTimer() {
    emit clockShown(QTime::currentTime().toString("hh:mm:ss"));
    // While the last questions are out (a service or cupsd that does not
    // answer), the controls keep showing the last state known.
    query_->Ask({identity_.name, jobs_.SpoolerQuestions()});
}

void ServicePanel::ShowServiceState(int code) { emit stateToShow(code); }

void ServicePanel::FollowState(int code) {
    serviceState_ = code;
    // Every code is kept in serviceState_; pending and other codes signal nothing.
    switch (code) {
        case svcstate::kStopped: emit serviceStopped(); break;
        case svcstate::kPaused: emit runningAnimationWanted(); break;
        case svcstate::kRunning:
            jobs_.PollJobStates(serviceState_);
            emit runningAnimationWanted();
            break;
        case svcstate::kManagerUnavailable:
            ShowStrip(true);
            emit statusTickUnwanted();
            // Neither entry is offered and the tick stops, while the strip stays visible.
            emit installEntriesEnabled(false, false);
            emit statusMessage("User can't open Windows Service Manager, check user rights");
            break;
        default: break;
    }
}

int ServicePanel::ConfirmLogSettings() {
    const auto ask = [this](const char* text) {
        return questions_.MessageBox(text, "Information", mb::MB_YESNO | mb::MB_ICONINFORMATION);
    };
    // The error log is checked first, so with both unnamed only its question is asked.
    if (overview_.Item(inspectoritem::kErrorLog).value.isEmpty()) {
        return ask(
            "You don't have yet defined a Error logfile\r\nA Error logfile is needed to write all the Error "
            "messages.\r\nDo you want to proceed?");
    }
    if (overview_.Item(inspectoritem::kMasterLog).value.isEmpty()) {
        return ask(
            "You don't have yet defined a Error logfile\r\nThe Master logfile is needed to write all the Job "
            "relevantMessages like Job xxx is starting, reports when theJob xxx is done, reports at the End "
            "of Day ...\r\nDo you want to proceed?");
    }
    return 0;
}

bool ServicePanel::MayStart() {
    const int activeJobs = grid_.ActiveJobCount();
    // Only mb::IDNO stops the start; 0 (both logs named) and a yes go on. The active count is read
    // before the question.
    if (ConfirmLogSettings() == mb::IDNO) return false;
    // No active job only warns: the start still goes ahead.
    if (activeJobs == 0) {
        questions_.MessageBox(
            "No Job is marked to start,\r\nPlease remember that you can activate a Job to run\r\nif you click "
            "on the checkbox in the first column",
            "Warning", mb::MB_OK | mb::MB_ICONWARNING);
    }
    return true;
}

void ServicePanel::mm_Installasservice1Click() {
    if (managerCalls_->Busy()) return;
    ServicePort& service = service_;
    // The name is copied into the call, so the worker never reads identity_.
    managerCalls_->Run([this, &service, name = identity_.name]() -> ServiceCallThread::Then {
        bool exists = false;
        try {
            exists = service.Exists(name);
        } catch (...) {
            // Unknown: the form's own request says what the manager makes of it.
        }
        // Already registered: an empty follow-up shows nothing, yet still clears Busy when
        // delivered.
        if (exists) return {};
        return [this] { ShowInstallForm(); };
    });
}

void ServicePanel::ShowInstallForm() {
    ServicePort& service = service_;
    TUserInfoWnd dialog(dialogParent_, questions_, service);
    dialog.FInstallPath = identity_.programPath;
    dialog.FInstallName = identity_.name;
    dialog.FInstallDisplayName = identity_.displayName;
    // exec blocks in the form's modal loop; afterwards only FInstallResult 1 counts as success.
    dialog.exec();
    if (dialog.FInstallResult == 1) {
        emit installEntriesEnabled(false, true);
        ShowStrip(true);
        emit statusMessage("Installed in Windows service manager successfully");
    } else {
        ShowStrip(false);
        emit statusMessage("Error try to install as service");
    }
}

void ServicePanel::mm_Removefromservices1Click() {
    // One question to the manager at a time, off the window's thread.
    if (managerCalls_->Busy()) return;
    ServicePort& service = service_;
    managerCalls_->Run([this, &service, name = identity_.name]() -> ServiceCallThread::Then {
        Removal removal;
        try {
            // A service not registered ends with no follow-up, so nothing is shown.
            if (!service.Exists(name)) return {};
            removal.state = service.QueryState(name);
            // Only a stopped service is removed; otherwise just the state goes back, with removed
            // false.
            if (removal.state == svcstate::kStopped) {
                removal.removed = service.Remove(name);
                // The reason is read on this thread, right after the refusal.
                if (!removal.removed) removal.reason = service.LastError();
            }
        } catch (...) {
            // A manager that fails to answer removes nothing: said as a refusal.
            removal = Removal{svcstate::kStopped, false, ""};
        }
        // The removal is moved into the follow-up, which runs on the window's thread.
        return [this, removal = std::move(removal)] { ShowRemoval(removal); };
    });
}

void ServicePanel::ShowRemoval(const Removal& removal) {
    // A failed query lands here too, as a stopped refusal with an empty reason.
    if (removal.state == svcstate::kStopped) {
        if (removal.removed) {
            emit installEntriesEnabled(true, false);
            ShowStrip(false);
            emit statusMessage("Removed from Windows service manager");
        } else {
            ShowStrip(true);
            const std::string text = "Error removing service:\n" + removal.reason +
                                     "Please try to remove the service\nfrom Windows service manager.";
            questions_.MessageBox(text, "Error!", mb::MB_OK);
            emit statusMessage(QString::fromStdString(text));
        }
    } else if (removal.state == svcstate::kRunning) {
        ShowStrip(true);
        const char* text = "Service isn't stopped. Please stop first the service.";
        emit statusMessage(text);
        questions_.MessageBox(text, "Error!", mb::MB_OK);
    }
}
