/*
 * Builds the installation form and runs the registration on a ServiceCallThread so the window's
 * thread stays responsive. btnInstallClick reads the fields, shows the busy state and hands the
 * manager call to that thread; the call returns a closure that runs on the window's thread, either
 * InstallAnswered or a rethrow of what the call raised. While Installing is true, Install, Abort
 * and reject do nothing, so the form cannot close under a running request. Enter and Escape reach
 * FormKeyDown from the dialog itself and, through the event filter, from both edits.
 */
#include "dialogs/Cuserinfownd.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>
#include <initializer_list>

#include "ports/ModalQuestions.h"
#include "ports/ServicePort.h"
#include "window/ServiceCallThread.h"

TUserInfoWnd::TUserInfoWnd(QWidget* owner, ModalQuestions& questions, ServicePort& service)
    : QDialog(owner), questions_(questions), service_(service), calls_(std::make_unique<ServiceCallThread>()) {
    setObjectName("TUserInfoWnd");
    setWindowTitle("Service Installation");
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("To install the service as other account as the windows system account,", this));
    layout->addWidget(new QLabel("leave the fields username and password empty.", this));
    // How a local account is typed: the dot and the backslash in bold red.
    auto* sample = new QHBoxLayout;
    sample->addWidget(new QLabel("\"", this));
    sample->addWidget(new QLabel("<b><font color=\"#ff0000\">.\\</font></b>", this));
    sample->addWidget(new QLabel("LocalUserAccount\"", this));
    sample->setSpacing(0);
    sample->addStretch(1);
    layout->addLayout(sample);

    auto* fields = new QGridLayout;
    edUser = new QLineEdit(this);
    edUser->setObjectName("edUser");
    edPass = new QLineEdit(this);
    edPass->setObjectName("edPass");
    // Each typed character shows as "*", not as the style's bullet.
    edPass->setEchoMode(QLineEdit::Password);
    edPass->setStyleSheet("lineedit-password-character: 42");
    fields->addWidget(new QLabel("Windows Account:", this), 0, 0);
    fields->addWidget(edUser, 0, 1);
    fields->addWidget(new QLabel("Password:", this), 1, 0);
    fields->addWidget(edPass, 1, 1);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    btnInstall = new QPushButton("    Install", this);
    btnInstall->setObjectName("btnInstall");
    btnAbort = new QPushButton("     Abort", this);
    btnAbort->setObjectName("btnAbort");
    for (QPushButton* button : {btnInstall, btnAbort}) {
        // Enter is the form's key, not a default button's.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    lbInstalling = new QLabel("Installing the service\u2026", this);
    lbInstalling->setObjectName("lbInstalling");
    lbInstalling->hide();
    buttons->addWidget(lbInstalling);
    buttons->addStretch(1);
    buttons->addWidget(btnInstall);
    buttons->addWidget(btnAbort);
    layout->addLayout(buttons);

    connect(btnInstall, &QPushButton::clicked, this, &TUserInfoWnd::btnInstallClick);
    connect(btnAbort, &QPushButton::clicked, this, &TUserInfoWnd::btnAbortClick);
    // The filter lets FormKeyDown see keys typed into either edit before the edit handles them.
    edUser->installEventFilter(this);
    edPass->installEventFilter(this);
}

TUserInfoWnd::~TUserInfoWnd() = default;

// Returns false for any other key, which the caller then hands on to Qt's default handling.
bool TUserInfoWnd::FormKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        btnInstallClick();
        return true;
    }
    if (key == Qt::Key_Escape) {
        btnAbortClick();
        return true;
    }
    return false;
}

void TUserInfoWnd::keyPressEvent(QKeyEvent* event) {
    // Enter on a focused button presses that button: a focused Abort aborts.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only a focused button takes Enter itself; with the focus anywhere else Enter installs.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); enter && button != nullptr) {
        button->click();
        return;
    }
    // Keys FormKeyDown does not take, such as Tab, go to QDialog's own handling.
    if (!FormKeyDown(event->key())) QDialog::keyPressEvent(event);
}

bool TUserInfoWnd::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the key, so the edit never sees Enter or Escape.
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)->key())) return true;
    return QDialog::eventFilter(watched, event);
}

bool TUserInfoWnd::Installing() const { return calls_->Busy(); }

// QDialog routes Escape and closing the window through reject, so these cannot close the form
// while a request is out.
void TUserInfoWnd::reject() {
    if (!Installing()) QDialog::reject();
}

// Disables both fields and both buttons together, so neither a second request nor an abort can
// start while one is out.
void TUserInfoWnd::ShowBusy(bool busy) {
    for (QWidget* control : std::initializer_list<QWidget*>{edUser, edPass, btnInstall, btnAbort})
        control->setEnabled(!busy);
    lbInstalling->setVisible(busy);
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

void TUserInfoWnd::btnInstallClick() {
    if (Installing()) return;
    // No account typed: root, and the password is not handed on.
    const std::string account = edUser->text().toStdString();
    // Example: an empty account with a password typed gives an empty password, so no password
    // leaves the form without an account.
    const std::string password = account.empty() ? std::string() : edPass->text().toStdString();
    ShowBusy(true);
    // The install settings are copied into the lambda, so the thread never reads the widgets or
    // the F fields after this point.
    ServicePort& service = service_;
    calls_->Run([this, &service, account, password, name = FInstallName, displayName = FInstallDisplayName,
                 path = FInstallPath]() -> ServiceCallThread::Then {
        try {
            bool installed = true;  // an existing registration counts as installed
            std::string error;
            // Exists is asked first, so a service already registered is not registered again.
            if (!service.Exists(name)) {
                installed = service.Install(displayName, name, path, account, password);
                // The reason is read on this thread, right after the refusal.
                if (!installed) error = service.LastError();
            }
            // The result travels by value to the window's thread, where InstallAnswered shows it.
            return [this, installed, error] { InstallAnswered(installed, error); };
        } catch (...) {
            // Shown on the window's thread as an event handler's failure is.
            return [this, failure = std::current_exception()] {
                // The form is made usable again before the failure propagates.
                ShowBusy(false);
                std::rethrow_exception(failure);
            };
        }
    });
}

// On success the password is cleared before accept; on failure FInstallResult stays as it was and
// the form stays open with its controls enabled again.
void TUserInfoWnd::InstallAnswered(bool installed, const std::string& error) {
    ShowBusy(false);
    if (installed) {
        FInstallResult = 1;
        edPass->clear();
        accept();
        return;
    }
    questions_.MessageBox("Error installing service:\n" + error, "Error", mb::MB_OK | mb::MB_ICONERROR);
}

void TUserInfoWnd::btnAbortClick() {
    if (Installing()) return;
    // -1 is what the caller reads after an abort; reject then ends the dialog as Rejected.
    FInstallResult = -1;
    reject();
}
