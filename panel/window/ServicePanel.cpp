#include "window/ServicePanel.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QTime>

#include "dialogs/Cuserinfownd.h"
#include "ports/CService.h"
#include "window/CQORPrintFrontend.h"
#include "window/JobStatePolling.h"

namespace {

constexpr const char* kGlyphProperty = "glyphIndex";
constexpr int kGlyphStart = 0;
constexpr int kGlyphStop = 3;
constexpr int kGlyphPause = 4;

constexpr const char* kPendingCaption[] = {"Pending start", "Pending stop", "Pending pause", "Pending continue"};

// The start, stop and pause glyphs of the service buttons.
QIcon ServiceGlyph(int index) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (index == kGlyphStart) {
        painter.setBrush(QColor(0x00, 0x90, 0x30));
        painter.drawPolygon(QPolygonF({QPointF(7, 4), QPointF(20, 12), QPointF(7, 20)}));
    } else if (index == kGlyphStop) {
        painter.setBrush(QColor(0xC0, 0x20, 0x20));
        painter.drawRect(6, 6, 12, 12);
    } else if (index == kGlyphPause) {
        painter.setBrush(QColor(0x20, 0x40, 0xA0));
        painter.drawRect(6, 5, 4, 14);
        painter.drawRect(14, 5, 4, 14);
    }
    return QIcon(pixmap);
}

// The second press of a double click is no click of its own: it would land
// on whatever button the first one's state change put under the cursor.
class SecondPressFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        return event->type() == QEvent::MouseButtonDblClick || QObject::eventFilter(watched, event);
    }
};

}  // namespace

ServicePanel::ServicePanel(TZazeDiriradFrontendWnd& window, JobStatePolling& jobs) : window_(window), jobs_(jobs) {
    QObject::connect(window_.TimerServiceStatus, &QTimer::timeout, &window_, [this] { TimerServiceStatusTimer(); });
    QObject::connect(window_.btnStartService, &QPushButton::clicked, &window_, [this] { btnStartServiceClick(); });
    QObject::connect(window_.btnPauseService, &QPushButton::clicked, &window_, [this] { btnPauseServiceClick(); });
    QObject::connect(window_.btnInstallService, &QPushButton::clicked, &window_,
                     [this] { mm_Installasservice1Click(); });
    QObject::connect(window_.mm_Installasservice1, &QAction::triggered, &window_,
                     [this] { mm_Installasservice1Click(); });
    QObject::connect(window_.mm_Removefromservices1, &QAction::triggered, &window_,
                     [this] { mm_Removefromservices1Click(); });
    SetGlyph(window_.btnStartService, kGlyphStart);
    SetGlyph(window_.btnPauseService, kGlyphPause);
    query_ = std::make_unique<StatusQueryThread>(window_.Ports.service,
                                                 [this](const StatusQueryThread::Answer& answer) {
                                                     jobs_.ShowSpoolerCounts(answer.queues);
                                                     ShowServiceState(answer.serviceState);
                                                 });
    auto* filter = new SecondPressFilter(&window_);
    window_.btnStartService->installEventFilter(filter);
    window_.btnPauseService->installEventFilter(filter);
}

int ServicePanel::GlyphOf(const QPushButton* button) {
    const QVariant index = button->property(kGlyphProperty);
    return index.isValid() ? index.toInt() : -1;
}

void ServicePanel::SetGlyph(QPushButton* button, int index) {
    if (GlyphOf(button) == index) return;
    button->setIcon(ServiceGlyph(index));
    button->setProperty(kGlyphProperty, index);
}

void ServicePanel::SetDeleteEnabled(bool enabled) {
    window_.btnDeleteJob->setEnabled(enabled);
    window_.mm_DeleteJob1->setEnabled(enabled);
    window_.mp_DeleteJob1->setEnabled(enabled);
}

void ServicePanel::SetStatusLabel(const QString& text, const QColor& color) {
    QPalette palette = window_.lbServiceStatus->palette();
    palette.setColor(QPalette::WindowText, color);
    window_.lbServiceStatus->setPalette(palette);
    window_.lbServiceStatus->setText(text);
}

void ServicePanel::ShowStrip(bool strip) {
    window_.pan_service->setVisible(!strip);
    window_.pan_left_top->setVisible(strip);
}

QString ServicePanel::NextRunningText(const QString& current) {
    static const QString kCycle[] = {"Running", "Running .", "Running ..", "Running ...", "Running ....",
                                     "Running ....."};
    for (size_t i = 0; i + 1 < std::size(kCycle); ++i) {
        if (current == kCycle[i]) return kCycle[i + 1];
    }
    return kCycle[0];
}

int ServicePanel::GetServiceState() { return window_.Ports.service.QueryState(window_.FServiceName); }

bool ServicePanel::IsServiceInstalled() { return window_.Ports.service.IsInstalled(window_.FServiceName); }

void ServicePanel::TimerServiceStatusTimer() {
    window_.StatusClock->setText(QTime::currentTime().toString("hh:mm:ss"));
    // While the last questions are out (a service or cupsd that does not
    // answer), the controls keep showing the last state known.
    query_->Ask({window_.FServiceName, jobs_.SpoolerQuestions()});
}

void ServicePanel::ShowServiceState(int code) {
    window_.FServiceState = code;
    QPushButton* startStop = window_.btnStartService;
    QPushButton* pauseContinue = window_.btnPauseService;
    const auto jobRunningOn = [this] {
        if (!window_.TimerJobRunning->isActive()) window_.TimerJobRunning->start();
    };
    switch (window_.FServiceState) {
        case svcstate::kStopped:
            window_.ResetRunningDisplay();
            startStop->setEnabled(true);
            startStop->setText("Start service");
            SetGlyph(startStop, kGlyphStart);
            pauseContinue->hide();
            SetDeleteEnabled(true);
            SetStatusLabel("Not running", QColor(0xFF, 0x00, 0x00));
            break;
        case svcstate::kPaused:
            startStop->setEnabled(true);
            startStop->setText("Stop service");
            SetGlyph(startStop, kGlyphStop);
            pauseContinue->show();
            pauseContinue->setEnabled(true);
            pauseContinue->setText("Continue service");
            SetGlyph(pauseContinue, kGlyphStart);
            SetDeleteEnabled(false);
            SetStatusLabel("Paused", window_.palette().color(QPalette::WindowText));
            jobRunningOn();
            break;
        case svcstate::kRunning:
            startStop->setEnabled(true);
            startStop->setText("Stop service");
            SetGlyph(startStop, kGlyphStop);
            pauseContinue->show();
            pauseContinue->setEnabled(true);
            pauseContinue->setText("Pause service");
            SetGlyph(pauseContinue, kGlyphPause);
            SetDeleteEnabled(false);
            SetStatusLabel(NextRunningText(window_.lbServiceStatus->text()), QColor(0x00, 0x80, 0x00));
            jobs_.PollJobStates();
            jobRunningOn();
            break;
        case svcstate::kStartPending:
        case svcstate::kStopPending:
        case svcstate::kPausePending:
        case svcstate::kContinuePending:
            startStop->setEnabled(false);
            startStop->setText(kPendingCaption[window_.FServiceState - svcstate::kStartPending]);
            pauseContinue->hide();
            SetDeleteEnabled(false);
            break;
        case svcstate::kManagerUnavailable:
            startStop->hide();
            pauseContinue->hide();
            ShowStrip(true);
            window_.TimerServiceStatus->stop();
            window_.mm_Installasservice1->setEnabled(false);
            window_.mm_Removefromservices1->setEnabled(false);
            window_.StatusMessage->setText("User can't open Windows Service Manager, check user rights");
            break;
        default:
            startStop->setEnabled(false);
            break;
    }
    HoldWhileRequestPending(code);
}

void ServicePanel::AwaitState(int wanted) {
    pending_ = PendingRequest{wanted, std::chrono::steady_clock::now() + kRequestWait};
    window_.btnStartService->setEnabled(false);
    window_.btnPauseService->setEnabled(false);
}

void ServicePanel::HoldWhileRequestPending(int code) {
    if (!pending_) return;
    if (code == pending_->wanted || std::chrono::steady_clock::now() >= pending_->until) {
        pending_.reset();
        return;
    }
    // Until then a second click (a double click, say) would land on a
    // button that has changed its meaning under the cursor.
    window_.btnStartService->setEnabled(false);
    window_.btnPauseService->setEnabled(false);
}

bool ServicePanel::CaptionOffers(int code) const {
    const QString caption = window_.btnStartService->text();
    if (code == svcstate::kStopped) return caption == "Start service";
    if (code == svcstate::kRunning || code == svcstate::kPaused) return caption == "Stop service";
    return true;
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

void ServicePanel::btnStartServiceClick() {
    static constexpr const char* kStartFailed = "Error trying to start the service.\r\nError message:\r\n";
    if (pending_) return;
    const int code = GetServiceState();
    if (!CaptionOffers(code)) {
        // The manager's state is not the one the button was showing: the
        // click meant something else. Show the state; do nothing.
        ShowServiceState(code);
        return;
    }
    CService service;
    const int activeJobs = window_.gridModel->ActiveJobCount();
    std::string error;
    switch (code) {
        case svcstate::kStopped:
            if (ConfirmLogSettings() == mb::IDNO) return;
            if (activeJobs == 0) {
                window_.Ports.questions.MessageBox(
                    "No Job is marked to start,\r\nPlease remember that you can activate a Job to run\r\nif you click "
                    "on the checkbox in the first column",
                    "Warning", mb::MB_OK | mb::MB_ICONWARNING);
            }
            if (service.Start(window_.FServiceName)) {
                AwaitState(svcstate::kRunning);
            } else {
                error = kStartFailed + service.FLastError;
            }
            break;
        case svcstate::kPaused:
        case svcstate::kRunning:
            if (service.Stop(window_.FServiceName)) {
                AwaitState(svcstate::kStopped);
            } else {
                error = kStartFailed + service.FLastError;
            }
            break;
        case svcstate::kStartPending:
        case svcstate::kStopPending:
        case svcstate::kPausePending:
        case svcstate::kContinuePending:
            window_.btnStartService->setEnabled(false);
            window_.btnStartService->setText(kPendingCaption[code - svcstate::kStartPending]);
            break;
        default:
            window_.btnStartService->setEnabled(false);
            break;
    }
    if (!error.empty()) window_.Ports.questions.MessageBox(error, "Error", mb::MB_OK | mb::MB_ICONERROR);
}

void ServicePanel::btnPauseServiceClick() {
    if (pending_) return;
    const int code = GetServiceState();
    const QString caption = window_.btnPauseService->text();
    CService service;
    // Refusals show nothing: the next ticks show the state as it is.
    if (code == svcstate::kRunning && caption == "Pause service") {
        if (service.Pause(window_.FServiceName)) AwaitState(svcstate::kPaused);
    } else if (code == svcstate::kPaused && caption == "Continue service") {
        if (service.Start(window_.FServiceName)) AwaitState(svcstate::kRunning);
    } else {
        ShowServiceState(code);
    }
}

void ServicePanel::mm_Installasservice1Click() {
    if (CService().ServiceExists(window_.FServiceName)) return;
    TUserInfoWnd dialog(&window_, window_.Ports.questions);
    dialog.FInstallPath = window_.FServiceProgramPath;
    dialog.FInstallName = window_.FServiceName;
    dialog.FInstallDisplayName = window_.FServiceDisplayName;
    dialog.exec();
    if (dialog.FInstallResult == 1) {
        window_.mm_Installasservice1->setEnabled(false);
        window_.mm_Removefromservices1->setEnabled(true);
        ShowStrip(true);
        window_.StatusMessage->setText("Installed in Windows service manager successfully");
    } else {
        ShowStrip(false);
        window_.StatusMessage->setText("Error try to install as service");
    }
}

void ServicePanel::mm_Removefromservices1Click() {
    CService service;
    if (!service.ServiceExists(window_.FServiceName)) return;
    const int state = service.GetState(window_.FServiceName);
    if (state == svcstate::kStopped) {
        if (service.RemoveService(window_.FServiceName)) {
            window_.mm_Installasservice1->setEnabled(true);
            window_.mm_Removefromservices1->setEnabled(false);
            ShowStrip(false);
            window_.StatusMessage->setText("Removed from Windows service manager");
        } else {
            ShowStrip(true);
            const std::string text = "Error removing service:\n" + service.FLastError +
                                     "Please try to remove the service\nfrom Windows service manager.";
            window_.Ports.questions.MessageBox(text, "Error!", mb::MB_OK);
            window_.StatusMessage->setText(QString::fromStdString(text));
        }
    } else if (state == svcstate::kRunning) {
        ShowStrip(true);
        const char* text = "Service isn't stopped. Please stop first the service.";
        window_.StatusMessage->setText(text);
        window_.Ports.questions.MessageBox(text, "Error!", mb::MB_OK);
    }
}
