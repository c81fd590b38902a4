/*
 * Builds a fixed-height row of four buttons and turns each click into one of the four matching
 * signals, so the owner connects to those signals instead of to the buttons. Edit and delete start
 * disabled, and SetSelectionActions is the only code here that enables them, so the owner must
 * call it whenever the selection or the service state changes.
 */
#include "window/JobButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "views/PanelIcons.h"

JobButtons::JobButtons(QWidget* parent) : QWidget(parent) {
    setObjectName("pan_left_bottom");
    setFixedHeight(45);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    btnAddNewPrintJob = new QPushButton(panelicons::MenuIcon(10), "Add new Print Job", this);
    btnAddNewPrintJob->setObjectName("btnAddNewPrintJob");
    btnAddNewMoveJob = new QPushButton(panelicons::MenuIcon(9), "Add new Move Job", this);
    btnAddNewMoveJob->setObjectName("btnAddNewMoveJob");
    btnEditJob = new QPushButton(panelicons::MenuIcon(12), "Edit Parameters", this);
    btnEditJob->setObjectName("btnEditJob");
    // Disabled at construction because no job is selected yet; only SetSelectionActions turns it
    // on.
    btnEditJob->setEnabled(false);
    btnDeleteJob = new QPushButton(panelicons::MenuIcon(13), "Delete Job", this);
    btnDeleteJob->setObjectName("btnDeleteJob");
    btnDeleteJob->setToolTip("Please be sure that the service is stopped");
    btnDeleteJob->setEnabled(false);
    layout->addWidget(btnAddNewPrintJob);
    layout->addWidget(btnAddNewMoveJob);
    layout->addWidget(btnEditJob);
    // The stretch pushes Delete to the far right, apart from the add and edit buttons.
    layout->addStretch(1);
    layout->addWidget(btnDeleteJob);
    connect(btnAddNewPrintJob, &QPushButton::clicked, this, &JobButtons::addPrintJobRequested);
    connect(btnAddNewMoveJob, &QPushButton::clicked, this, &JobButtons::addMoveJobRequested);
    connect(btnEditJob, &QPushButton::clicked, this, &JobButtons::editRequested);
    connect(btnDeleteJob, &QPushButton::clicked, this, &JobButtons::deleteRequested);
}

// The two flags are applied independently, so delete may be enabled while edit is not, or the
// reverse.
void JobButtons::SetSelectionActions(bool selected, bool deletable) {
    btnEditJob->setEnabled(selected);
    btnDeleteJob->setEnabled(deletable);
}
