#pragma once
// TExternalViewerWnd: the program that opens log files. The caller fills
// edEditor, shows the dialog modally and reads FResult (1: OK).

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "ports/ModalQuestions.h"

class TExternalViewerWnd : public QDialog {
    Q_OBJECT
public:
    TExternalViewerWnd(ModalQuestions& questions, QWidget* parent = nullptr);

    int FResult = -1;
    QLineEdit* edEditor = nullptr;
    QToolButton* edEditorButton = nullptr;
    QPushButton* btnInstall = nullptr;
    QPushButton* btnAbort = nullptr;

    void edEditorButtonClick();
    void btnInstallClick();
    void btnAbortClick();

private:
    ModalQuestions& questions_;
};
