#pragma once
// ServiceStrip: the strip above the job grid while the service is
// registered. It builds its own widgets (the running user account, the
// service state label, the start/stop and pause/continue buttons), shows a
// service state on them and sends the buttons' requests through the service
// port. Every state it shows it also emits (stateShown), for the rest of
// the window to follow. Main thread only.

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "window/ServiceCallThread.h"

class ModalQuestions;
class ServicePort;

class ServiceStrip : public QWidget {
    Q_OBJECT
public:
    // `service` and `questions` must outlive the strip.
    struct Needs {
        ServicePort& service;
        ModalQuestions& questions;
        std::string serviceName;
        // Asked before a stopped service is started; false leaves it
        // stopped. Without one the service is started straight away.
        std::function<bool()> startCheck = {};
    };
    ServiceStrip(const Needs& needs, QWidget* parent);

    void SetUserAccount(const QString& account) {
        lbUserAccount->setText(account);
        // Whole in the hint while a narrow window cuts it.
        for (QLabel* label : {nxUserAccount, lbUserAccount}) label->setToolTip(nxUserAccount->text() + " " + account);
    }

    // The buttons and the label for a svcstate code; emits stateShown.
    void ShowState(int code);
    // A click asks the manager for the state, and then for what the
    // button offers, off the window's thread; both buttons are off until
    // the answer is in.
    void btnStartServiceClick();
    void btnPauseServiceClick();
    // True while a click's question to the manager is out.
    bool Asking() const { return calls_->Busy(); }

    QPushButton* StartButton() const { return btnStartService; }
    QPushButton* PauseButton() const { return btnPauseService; }
    QLabel* StatusLabel() const { return lbServiceStatus; }
    QLabel* UserAccountLabel() const { return lbUserAccount; }

    // The label text that follows `current` in the running state's dot cycle.
    static QString NextRunningText(const QString& current);
    // The glyph index (images24x) a service button shows; -1 none.
    static int GlyphOf(const QPushButton* button);

signals:
    // After the strip has shown `code` (a tick's answer, or the state a
    // click found).
    void stateShown(int code);

private:
    // After a request the manager accepted, both service buttons stay off
    // until it reports the state asked for, or until the wait ends.
    static constexpr std::chrono::seconds kRequestWait{15};
    struct PendingRequest {
        int wanted;
        std::chrono::steady_clock::time_point until;
    };
    void BuildWidgets();
    static void FixWidthForCaptions(QPushButton* button, std::initializer_list<const char*> captions);
    void AwaitState(int wanted);
    // Runs `call` on the call thread with the port and the service's name;
    // what it returns runs on the window's thread. The buttons are off meanwhile.
    void Ask(std::function<std::function<void()>(ServicePort&, const std::string&)> call);
    // A click: asks the state, unless a request or question is out, and
    // hands it to `found`.
    void AskStateThen(void (ServiceStrip::*found)(int));
    // What a click does once the manager has told the state.
    void StartStopFound(int code);
    void PauseContinueFound(int code);
    // Asks the manager for `request`: once accepted, awaits `wanted`;
    // refused, says why when `sayRefusal`.
    void Request(bool (ServicePort::*request)(const std::string&), int wanted, bool sayRefusal);
    void HoldButtons();
    // The buttons as the last state shown left them, unless held.
    void ReleaseButtons();
    // The focus back on the button a hold took it from, once that is enabled.
    void ReturnHeldFocus();
    void HoldWhileRequestPending(int code);
    // Whether the start/stop button's caption offers what a click does in `code`.
    bool CaptionOffers(int code) const;
    void ShowPending(int code);
    void SetGlyph(QPushButton* button, int index);
    void SetStatusLabel(const QString& text, const QColor& color);

    ServicePort& service_;
    ModalQuestions& questions_;
    const std::string serviceName_;
    const std::function<bool()> startCheck_;
    std::optional<PendingRequest> pending_;
    std::pair<bool, bool> shownEnabled_{true, true};  // start/stop, pause/continue

    // The button that had the focus when a hold disabled it, and where the
    // focus went then.
    QPointer<QPushButton> heldFocus_;
    QPointer<QWidget> focusWhileHeld_;

    QLabel* nxUserAccount = nullptr;
    QLabel* lbUserAccount = nullptr;
    QLabel* NxLabel9 = nullptr;
    QLabel* lbServiceStatus = nullptr;
    QPushButton* btnStartService = nullptr;
    QPushButton* btnPauseService = nullptr;
    // Last, so it ends (waiting for the call in hand) before the rest goes.
    std::unique_ptr<ServiceCallThread> calls_;
};
