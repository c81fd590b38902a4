#pragma once
// ServiceBanner: the banner across the top of the main window while the
// service is not registered, with its install button. A click on the button
// is emitted as installRequested. Main thread only.

#include <QWidget>

class QPushButton;

class ServiceBanner : public QWidget {
    Q_OBJECT
public:
    explicit ServiceBanner(QWidget* parent);

    QPushButton* InstallButton() const { return btnInstallService; }

signals:
    void installRequested();

private:
    QPushButton* btnInstallService = nullptr;
};
