#include "dialogs/Cuserinfownd.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "ports/ModalQuestions.h"
#include "ports/ServicePort.h"

TUserInfoWnd::TUserInfoWnd(QWidget* owner, ModalQuestions& questions, ServicePort& service)
    : QDialog(owner), questions_(questions), service_(service) {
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
    buttons->addStretch(1);
    buttons->addWidget(btnInstall);
    buttons->addWidget(btnAbort);
    layout->addLayout(buttons);

    connect(btnInstall, &QPushButton::clicked, this, &TUserInfoWnd::btnInstallClick);
    connect(btnAbort, &QPushButton::clicked, this, &TUserInfoWnd::btnAbortClick);
    edUser->installEventFilter(this);
    edPass->installEventFilter(this);
}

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
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); enter && button != nullptr) {
        button->click();
        return;
    }
    if (!FormKeyDown(event->key())) QDialog::keyPressEvent(event);
}

bool TUserInfoWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)->key())) return true;
    return QDialog::eventFilter(watched, event);
}

void TUserInfoWnd::btnInstallClick() {
    bool installed = true;  // an existing registration counts as installed
    std::string error;
    if (!service_.Exists(FInstallName)) {
        // No account typed: root, and the password is not handed on.
        const std::string account = edUser->text().toStdString();
        installed = service_.Install(FInstallDisplayName, FInstallName, FInstallPath, account,
                                     account.empty() ? std::string() : edPass->text().toStdString());
        if (!installed) error = service_.LastError();
    }
    if (installed) {
        FInstallResult = 1;
        edPass->clear();
        accept();
        return;
    }
    questions_.MessageBox("Error installing service:\n" + error, "Error", mb::MB_OK | mb::MB_ICONERROR);
}

void TUserInfoWnd::btnAbortClick() {
    FInstallResult = -1;
    reject();
}
