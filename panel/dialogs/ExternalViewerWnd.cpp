/*
 * Builds the dialog for the log viewer program: two lines of text, an edit with a browse button,
 * and OK and Abort buttons. Each click is wired to a public method, which the caller can also
 * invoke itself. OK and Abort set FResult to 1 or -1 before accept or reject close the dialog.
 */
#include "dialogs/ExternalViewerWnd.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TExternalViewerWnd::TExternalViewerWnd(ModalQuestions& questions, QWidget* parent)
    : QDialog(parent), questions_(questions) {
    setObjectName("ExternalViewerWnd");
    setWindowTitle("Configure logfile viewer");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("You can configure a external viewer to view the logfiles,", this));
    layout->addWidget(new QLabel("or leave it empty to use the desktop's default viewer (xdg-open).", this));
    auto* editRow = new QHBoxLayout;
    editRow->setSpacing(0);
    edEditor = new QLineEdit(this);
    edEditor->setObjectName("edEditor");
    edEditor->setMinimumWidth(360);
    edEditorButton = new QToolButton(this);
    edEditorButton->setObjectName("edEditorButton");
    edEditorButton->setText("...");
    editRow->addWidget(edEditor, 1);
    editRow->addWidget(edEditorButton);
    layout->addLayout(editRow);
    auto* buttons = new QHBoxLayout;
    btnInstall = new QPushButton("    OK", this);
    btnInstall->setObjectName("btnInstall");
    btnAbort = new QPushButton("     Abort", this);
    btnAbort->setObjectName("btnAbort");
    buttons->addStretch(1);
    buttons->addWidget(btnInstall);
    buttons->addWidget(btnAbort);
    layout->addLayout(buttons);
    connect(edEditorButton, &QToolButton::clicked, this, [this] { edEditorButtonClick(); });
    connect(btnInstall, &QPushButton::clicked, this, [this] { btnInstallClick(); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { btnAbortClick(); });
}

void TExternalViewerWnd::edEditorButtonClick() {
    const auto chosen = questions_.ChooseOpenFile("Logfile viewer", edEditor->text().toStdString(), "All files (*)");
    // A cancelled choice or an empty path leaves the typed text as it was.
    if (chosen && !chosen->empty()) edEditor->setText(QString::fromStdString(*chosen));
}

void TExternalViewerWnd::btnInstallClick() {
    // FResult starts at -1, so a dialog closed by its frame also reads as not OK.
    FResult = 1;
    accept();
}

void TExternalViewerWnd::btnAbortClick() {
    FResult = -1;
    reject();
}
