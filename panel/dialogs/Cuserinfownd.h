#pragma once
// TUserInfoWnd: the modal "Service Installation" form. It registers the
// service program under the account typed in (or root when none is typed)
// and closes on success; a failure is shown and the form stays open for
// another try. Enter installs, Escape aborts, in the form and in both edits.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <cstdint>
#include <string>

class ModalQuestions;
class ServicePort;

class TUserInfoWnd : public QDialog {
    Q_OBJECT
public:
    // Registers through `service`.
    TUserInfoWnd(QWidget* owner, ModalQuestions& questions, ServicePort& service);

    void btnInstallClick();
    void btnAbortClick();

    std::string FInstallPath;     // program file to register
    int32_t FInstallResult = -1;  // 1 after a successful install, else -1
    std::string FInstallName;     // service name
    std::string FInstallDisplayName;

    QLineEdit* edUser = nullptr;
    QLineEdit* edPass = nullptr;
    QPushButton* btnInstall = nullptr;
    QPushButton* btnAbort = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enter and Escape as the form's own keys; true when handled.
    bool FormKeyDown(int key);

    ModalQuestions& questions_;
    ServicePort& service_;
};
