#include "window/ServiceStrip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <exception>

#include "ports/ModalQuestions.h"
#include "ports/ServicePort.h"
#include "views/ElidedLabel.h"
#include "views/PanelIcons.h"

namespace {

constexpr const char* kGlyphProperty = "glyphIndex";
constexpr int kGlyphStart = panelicons::kServiceStart;
constexpr int kGlyphStop = panelicons::kServiceStop;
constexpr int kGlyphPause = panelicons::kServicePause;

// The start/stop button's caption while the manager reports a pending state.
const char* PendingCaption(int code) {
    switch (code) {
        case svcstate::kStartPending: return "Pending start";
        case svcstate::kStopPending: return "Pending stop";
        case svcstate::kPausePending: return "Pending pause";
        case svcstate::kContinuePending: return "Pending continue";
        default: return nullptr;
    }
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

ServiceStrip::ServiceStrip(const Needs& needs, QWidget* parent)
    : QWidget(parent),
      service_(needs.service),
      questions_(needs.questions),
      serviceName_(needs.serviceName),
      startCheck_(needs.startCheck),
      calls_(std::make_unique<ServiceCallThread>()) {
    setObjectName("pan_left_top");
    setFixedHeight(40);
    BuildWidgets();
    connect(btnStartService, &QPushButton::clicked, this, [this] { btnStartServiceClick(); });
    connect(btnPauseService, &QPushButton::clicked, this, [this] { btnPauseServiceClick(); });
    SetGlyph(btnStartService, kGlyphStart);
    SetGlyph(btnPauseService, kGlyphPause);
    // Each button as wide as its widest caption, and its room kept while it
    // is hidden (glyphs set): the strip, and with it the right panel's edge, stay put
    // in every service state.
    FixWidthForCaptions(btnStartService, {"Start service", "Stop service", "Pending start", "Pending stop",
                                          "Pending pause", "Pending continue"});
    FixWidthForCaptions(btnPauseService, {"Pause service", "Continue service"});
    auto* filter = new SecondPressFilter(this);
    btnStartService->installEventFilter(filter);
    btnPauseService->installEventFilter(filter);
}

void ServiceStrip::BuildWidgets() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    // The account below its caption, the state and its buttons at the right.
    // In a narrow window only the account's column gives way (the rest keeps
    // its width): a long account is cut with "…" (its hint shows it whole)
    // while the caption has room, as at the window's default size; the
    // caption is cut only in a window narrower than that.
    auto* accountColumn = new QWidget(this);
    auto* account = new QVBoxLayout(accountColumn);
    account->setContentsMargins(0, 0, 0, 0);
    account->setSpacing(0);
    nxUserAccount = new ElidedLabel("Running Useraccount:", this);
    nxUserAccount->setObjectName("nxUserAccount");
    lbUserAccount = new ElidedLabel(this);
    lbUserAccount->setObjectName("lbUserAccount");
    account->addWidget(nxUserAccount);
    account->addWidget(lbUserAccount);
    NxLabel9 = new QLabel("Service status is:", this);
    NxLabel9->setObjectName("NxLabel9");
    lbServiceStatus = new QLabel(this);
    lbServiceStatus->setObjectName("lbServiceStatus");
    QFont statusFont = lbServiceStatus->font();
    statusFont.setBold(true);
    lbServiceStatus->setFont(statusFont);
    // As wide as the widest state text, so the running dots move nothing.
    const QFontMetrics statusMetrics(statusFont);
    int statusWidth = 0;
    for (const char* text : {"Running .....", "Not running", "Paused"})
        statusWidth = std::max(statusWidth, statusMetrics.horizontalAdvance(QString::fromLatin1(text)));
    lbServiceStatus->setFixedWidth(statusWidth + 4);
    btnStartService = new QPushButton("Start service", this);
    btnStartService->setObjectName("btnStartService");
    btnPauseService = new QPushButton("Pause service", this);
    btnPauseService->setObjectName("btnPauseService");
    btnPauseService->hide();
    layout->addWidget(accountColumn);
    layout->addStretch(1);
    layout->addWidget(NxLabel9);
    layout->addWidget(lbServiceStatus);
    layout->addWidget(btnStartService);
    layout->addWidget(btnPauseService);
}

void ServiceStrip::FixWidthForCaptions(QPushButton* button, std::initializer_list<const char*> captions) {
    const QString shown = button->text();
    int width = 0;
    for (const char* caption : captions) {
        button->setText(QString::fromLatin1(caption));
        width = std::max(width, button->sizeHint().width());
    }
    button->setText(shown);
    button->setFixedWidth(width);
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
}

int ServiceStrip::GlyphOf(const QPushButton* button) {
    const QVariant index = button->property(kGlyphProperty);
    return index.isValid() ? index.toInt() : -1;
}

void ServiceStrip::SetGlyph(QPushButton* button, int index) {
    if (GlyphOf(button) == index) return;
    button->setIcon(panelicons::ServiceButtonIcon(index));
    button->setProperty(kGlyphProperty, index);
}

void ServiceStrip::SetStatusLabel(const QString& text, const QColor& color) {
    QPalette palette = lbServiceStatus->palette();
    palette.setColor(QPalette::WindowText, color);
    lbServiceStatus->setPalette(palette);
    lbServiceStatus->setText(text);
}

QString ServiceStrip::NextRunningText(const QString& current) {
    static const QString kCycle[] = {"Running",     "Running .",    "Running ..",
                                     "Running ...", "Running ....", "Running ....."};
    for (size_t i = 0; i + 1 < std::size(kCycle); ++i) {
        if (current == kCycle[i]) return kCycle[i + 1];
    }
    return kCycle[0];
}

void ServiceStrip::ShowPending(int code) {
    btnStartService->setEnabled(false);
    btnStartService->setText(PendingCaption(code));
}

void ServiceStrip::ShowState(int code) {
    QPushButton* startStop = btnStartService;
    QPushButton* pauseContinue = btnPauseService;
    switch (code) {
        case svcstate::kStopped:
            startStop->setEnabled(true);
            startStop->setText("Start service");
            SetGlyph(startStop, kGlyphStart);
            pauseContinue->hide();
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
            SetStatusLabel("Paused", palette().color(QPalette::WindowText));
            break;
        case svcstate::kRunning:
            startStop->setEnabled(true);
            startStop->setText("Stop service");
            SetGlyph(startStop, kGlyphStop);
            pauseContinue->show();
            pauseContinue->setEnabled(true);
            pauseContinue->setText("Pause service");
            SetGlyph(pauseContinue, kGlyphPause);
            SetStatusLabel(NextRunningText(lbServiceStatus->text()), QColor(0x00, 0x80, 0x00));
            break;
        case svcstate::kManagerUnavailable:
            startStop->hide();
            pauseContinue->hide();
            show();
            break;
        default:
            if (svcstate::IsPending(code)) {
                ShowPending(code);
                pauseContinue->hide();
            } else {
                startStop->setEnabled(false);
            }
            break;
    }
    HoldWhileRequestPending(code);
    ReturnHeldFocus();
    emit stateShown(code);
}

void ServiceStrip::AwaitState(int wanted) {
    pending_ = PendingRequest{wanted, std::chrono::steady_clock::now() + kRequestWait};
    HoldButtons();
}

void ServiceStrip::HoldWhileRequestPending(int code) {
    shownEnabled_ = {btnStartService->isEnabled(), btnPauseService->isEnabled()};
    if (pending_ && (code == pending_->wanted || std::chrono::steady_clock::now() >= pending_->until)) {
        pending_.reset();
    }
    // Until then a second click (a double click, say) would land on a
    // button that has changed its meaning under the cursor; and while a
    // click's question is out, its answer may still change them.
    if (pending_ || calls_->Busy()) HoldButtons();
}

bool ServiceStrip::CaptionOffers(int code) const {
    const QString caption = btnStartService->text();
    if (code == svcstate::kStopped) return caption == "Start service";
    if (code == svcstate::kRunning || code == svcstate::kPaused) return caption == "Stop service";
    return true;
}

void ServiceStrip::Ask(std::function<std::function<void()>(ServicePort&, const std::string&)> call) {
    HoldButtons();
    ServicePort& service = service_;
    calls_->Run([this, &service, name = serviceName_, call = std::move(call)]() -> std::function<void()> {
        try {
            return call(service, name);
        } catch (...) {
            // Shown on the window's thread as an event handler's failure is.
            return [this, error = std::current_exception()] {
                ReleaseButtons();
                std::rethrow_exception(error);
            };
        }
    });
}

void ServiceStrip::HoldButtons() {
    QPushButton* focused = btnStartService->hasFocus()   ? btnStartService
                           : btnPauseService->hasFocus() ? btnPauseService
                                                         : nullptr;
    btnStartService->setEnabled(false);
    btnPauseService->setEnabled(false);
    // A disabled button hands the keyboard's focus on to the next control,
    // where the next Space would work something else: it comes back.
    if (focused != nullptr) {
        heldFocus_ = focused;
        focusWhileHeld_ = window()->focusWidget();
    }
}

void ServiceStrip::ReleaseButtons() {
    if (calls_->Busy() || pending_) return;
    btnStartService->setEnabled(shownEnabled_.first);
    btnPauseService->setEnabled(shownEnabled_.second);
    ReturnHeldFocus();
}

void ServiceStrip::ReturnHeldFocus() {
    if (heldFocus_ == nullptr || !heldFocus_->isEnabled()) return;
    // Not when the focus was moved since, by a key or a click.
    if (heldFocus_->isVisible() && window()->focusWidget() == focusWhileHeld_)
        heldFocus_->setFocus(Qt::OtherFocusReason);
    heldFocus_ = nullptr;
    focusWhileHeld_ = nullptr;
}

void ServiceStrip::AskStateThen(void (ServiceStrip::*found)(int)) {
    if (pending_ || calls_->Busy()) return;
    Ask([this, found](ServicePort& service, const std::string& name) {
        const int code = service.QueryState(name);
        return [this, found, code] { (this->*found)(code); };
    });
}

void ServiceStrip::btnStartServiceClick() { AskStateThen(&ServiceStrip::StartStopFound); }

void ServiceStrip::StartStopFound(int code) {
    ReleaseButtons();
    if (!CaptionOffers(code)) {
        // The manager's state is not the one the button was showing: the
        // click meant something else. Show the state; do nothing.
        ShowState(code);
        return;
    }
    switch (code) {
        case svcstate::kStopped:
            if (startCheck_ && !startCheck_()) return;
            Request(&ServicePort::Start, svcstate::kRunning, true);
            break;
        case svcstate::kPaused:
        case svcstate::kRunning: Request(&ServicePort::Stop, svcstate::kStopped, true); break;
        default:
            if (svcstate::IsPending(code)) {
                ShowPending(code);
            } else {
                btnStartService->setEnabled(false);
            }
            break;
    }
}

void ServiceStrip::Request(bool (ServicePort::*request)(const std::string&), int wanted, bool sayRefusal) {
    Ask([this, request, wanted, sayRefusal](ServicePort& service, const std::string& name) {
        const bool accepted = (service.*request)(name);
        // The reason is read on this thread, right after its refusal.
        std::string reason = accepted ? std::string() : service.LastError();
        return [this, accepted, wanted, sayRefusal, reason = std::move(reason)] {
            if (accepted) {
                AwaitState(wanted);
                return;
            }
            ReleaseButtons();
            if (sayRefusal) {
                questions_.MessageBox("Error trying to start the service.\r\nError message:\r\n" + reason, "Error",
                                      mb::MB_OK | mb::MB_ICONERROR);
            }
        };
    });
}

void ServiceStrip::btnPauseServiceClick() { AskStateThen(&ServiceStrip::PauseContinueFound); }

void ServiceStrip::PauseContinueFound(int code) {
    ReleaseButtons();
    const QString caption = btnPauseService->text();
    // Refusals show nothing: the next ticks show the state as it is.
    if (code == svcstate::kRunning && caption == "Pause service") {
        Request(&ServicePort::Pause, svcstate::kPaused, false);
    } else if (code == svcstate::kPaused && caption == "Continue service") {
        Request(&ServicePort::Continue, svcstate::kRunning, false);
    } else {
        ShowState(code);
    }
}
