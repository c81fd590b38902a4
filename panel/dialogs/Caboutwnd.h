#pragma once
// TAboutWnd: the about box with the versions of the control panel and of
// the service, as both last wrote them into the settings key. Any key or a
// click on it closes it.

#include <QDialog>
#include <string>

class QLabel;

class TAboutWnd : public QDialog {
    Q_OBJECT
public:
    explicit TAboutWnd(QWidget* parent = nullptr);

    std::string FServiceVersion;
    std::string FFrontendVersion;

    QLabel* lbFrontendVersion = nullptr;
    QLabel* lbServiceVersion = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void FormShow();
};
