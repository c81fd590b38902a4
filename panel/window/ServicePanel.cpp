#include "window/ServicePanel.h"

#include <QTime>

#include "dialogs/Cuserinfownd.h"
#include "window/CQORPrintFrontend.h"
#include "window/JobStatePolling.h"
#include "window/ServiceBanner.h"
#include "window/ServiceStrip.h"

ServicePanel::ServicePanel(TZazeDiriradFrontendWnd& window, JobStatePolling& jobs, ServiceStrip& strip,
                           ServiceBanner& banner)
    : window_(window), jobs_(jobs), strip_(strip), banner_(banner) {
    setObjectName("ServicePanel");
    connect(&strip_, &ServiceStrip::stateShown, this, [this](int code) { FollowState(code); });
    connect(&banner_, &ServiceBanner::installRequested, this, [this] { mm_Installasservice1Click(); });
    strip_.SetStartCheck([this] { return MayStart(); });
    query_ = std::make_unique<StatusQueryThread>(window_.Ports.service,
                                                 [this](const StatusQueryThread::Answer& answer) {
                                                     if (answer.installed || answer.failure) {
                                                         FollowStartUpAnswer(answer);
                                                         return;
                                                     }
                                                     jobs_.ShowSpoolerCounts(answer.queues);
                                                     ShowServiceState(answer.serviceState);
                                                 });
}

void ServicePanel::AskStartUpState() {
    if (startUpAsked_) return;
    startUpAsked_ = true;
    ShowStrip(true);
    query_->Ask({window_.FServiceName, {}, /*atStartUp=*/true});
}

void ServicePanel::FollowStartUpAnswer(const StatusQueryThread::Answer& answer) {
    if (answer.failure) {
        emit startUpFailed(*answer.failure);
        return;
    }
    window_.FServiceState = answer.serviceState;
    ShowInstalledState(*answer.installed);
    // Rows left 'STARTED' read as running only while the service lives.
    if (startUpPolled_) jobs_.PollJobStates();
}

ServicePanel::~ServicePanel() = default;

void ServicePanel::ShowStrip(bool strip) {
    banner_.setVisible(!strip);
    strip_.setVisible(strip);
}

void ServicePanel::ShowInstalledState(bool installed) {
    ShowStrip(installed);
    emit installEntriesEnabled(!installed, installed);
}

int ServicePanel::GetServiceState() { return window_.Ports.service.QueryState(window_.FServiceName); }

bool ServicePanel::IsServiceInstalled() { return window_.Ports.service.IsInstalled(window_.FServiceName); }

void ServicePanel::TimerServiceStatusTimer() {
    emit clockShown(QTime::currentTime().toString("hh:mm:ss"));
    // While the last questions are out (a service or cupsd that does not
    // answer), the controls keep showing the last state known.
    query_->Ask({window_.FServiceName, jobs_.SpoolerQuestions()});
}

void ServicePanel::ShowServiceState(int code) { strip_.ShowState(code); }

void ServicePanel::FollowState(int code) {
    window_.FServiceState = code;
    switch (code) {
        case svcstate::kStopped:
            window_.ResetRunningDisplay();
            break;
        case svcstate::kPaused:
            emit runningAnimationWanted();
            break;
        case svcstate::kRunning:
            jobs_.PollJobStates();
            emit runningAnimationWanted();
            break;
        case svcstate::kManagerUnavailable:
            ShowStrip(true);
            emit statusTickUnwanted();
            emit installEntriesEnabled(false, false);
            emit statusMessage("User can't open Windows Service Manager, check user rights");
            break;
        default:
            break;
    }
}

int ServicePanel::ConfirmLogSettings() {
    const auto ask = [this](const char* text) {
        return window_.Ports.questions.MessageBox(text, "Information", mb::MB_YESNO | mb::MB_ICONINFORMATION);
    };
    if (window_.overviewData.Item("nxErrorLog").value.isEmpty()) {
        return ask("You don't have yet defined a Error logfile\r\nA Error logfile is needed to write all the Error "
                   "messages.\r\nDo you want to proceed?");
    }
    if (window_.overviewData.Item("nxMasterLog").value.isEmpty()) {
        return ask("You don't have yet defined a Error logfile\r\nThe Master logfile is needed to write all the Job "
                   "relevantMessages like Job xxx is starting, reports when theJob xxx is done, reports at the End "
                   "of Day ...\r\nDo you want to proceed?");
    }
    return 0;
}

bool ServicePanel::MayStart() {
    const int activeJobs = window_.gridModel->ActiveJobCount();
    if (ConfirmLogSettings() == mb::IDNO) return false;
    if (activeJobs == 0) {
        window_.Ports.questions.MessageBox(
            "No Job is marked to start,\r\nPlease remember that you can activate a Job to run\r\nif you click "
            "on the checkbox in the first column",
            "Warning", mb::MB_OK | mb::MB_ICONWARNING);
    }
    return true;
}

void ServicePanel::mm_Installasservice1Click() {
    ServicePort& service = window_.Ports.service;
    if (service.Exists(window_.FServiceName)) return;
    TUserInfoWnd dialog(&window_, window_.Ports.questions, service);
    dialog.FInstallPath = window_.FServiceProgramPath;
    dialog.FInstallName = window_.FServiceName;
    dialog.FInstallDisplayName = window_.FServiceDisplayName;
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
    ServicePort& service = window_.Ports.service;
    if (!service.Exists(window_.FServiceName)) return;
    const int state = service.QueryState(window_.FServiceName);
    if (state == svcstate::kStopped) {
        if (service.Remove(window_.FServiceName)) {
            emit installEntriesEnabled(true, false);
            ShowStrip(false);
            emit statusMessage("Removed from Windows service manager");
        } else {
            ShowStrip(true);
            const std::string text = "Error removing service:\n" + service.LastError() +
                                     "Please try to remove the service\nfrom Windows service manager.";
            window_.Ports.questions.MessageBox(text, "Error!", mb::MB_OK);
            emit statusMessage(QString::fromStdString(text));
        }
    } else if (state == svcstate::kRunning) {
        ShowStrip(true);
        const char* text = "Service isn't stopped. Please stop first the service.";
        emit statusMessage(text);
        window_.Ports.questions.MessageBox(text, "Error!", mb::MB_OK);
    }
}
