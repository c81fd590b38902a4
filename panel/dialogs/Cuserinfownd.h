#pragma once
// TUserInfoWnd: the modal "Service Installation" form. It registers the
// service program under the account typed in (or root when none is typed)
// and closes on success; a failure is shown and the form stays open for
// another try. Enter installs, Escape aborts, in the form and in both edits.
// The manager is asked off the window's thread: while the request is out
// the form says so, its fields and buttons are off and it cannot be closed
// (the request goes on either way, so an abort could not undo it).

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdint>
#include <memory>
#include <string>

class ModalQuestions;
class ServiceCallThread;
class ServicePort;

class TUserInfoWnd : public QDialog {
    Q_OBJECT
public:
    // Registers through `service`.
    TUserInfoWnd(QWidget* owner, ModalQuestions& questions, ServicePort& service);
    ~TUserInfoWnd() override;

    void btnInstallClick();
    void btnAbortClick();
    // True while the install request is out.
    bool Installing() const;
    // Ignored while the install request is out.
    void reject() override;

    std::string FInstallPath;     // program file to register
    int32_t FInstallResult = -1;  // 1 after a successful install, else -1
    std::string FInstallName;     // service name
    std::string FInstallDisplayName;

    QLineEdit* edUser = nullptr;
    QLineEdit* edPass = nullptr;
    QPushButton* btnInstall = nullptr;
    QPushButton* btnAbort = nullptr;
    QLabel* lbInstalling = nullptr;  // shown while the request is out

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enter and Escape as the form's own keys; true when handled.
    bool FormKeyDown(int key);
    void ShowBusy(bool busy);
    void InstallAnswered(bool installed, const std::string& error);

    ModalQuestions& questions_;
    ServicePort& service_;
    // Last, so it ends (waiting for the request in hand) before the rest goes.
    std::unique_ptr<ServiceCallThread> calls_;
};
