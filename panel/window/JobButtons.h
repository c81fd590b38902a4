#pragma once
// JobButtons: the row of job buttons below the job grid (add a print job,
// add a move job, edit the selected job, delete it). Each click is emitted
// as a signal; the window says which buttons may be pressed. Main thread
// only.

#include <QWidget>

class QPushButton;

class JobButtons : public QWidget {
    Q_OBJECT
public:
    explicit JobButtons(QWidget* parent);

    // Edit acts on the selected job; delete also needs a stopped service.
    void SetSelectionActions(bool selected, bool deletable);

    QPushButton* AddPrintJobButton() const { return btnAddNewPrintJob; }
    QPushButton* AddMoveJobButton() const { return btnAddNewMoveJob; }
    QPushButton* EditButton() const { return btnEditJob; }
    QPushButton* DeleteButton() const { return btnDeleteJob; }

signals:
    void addPrintJobRequested();
    void addMoveJobRequested();
    void editRequested();
    void deleteRequested();

private:
    QPushButton* btnAddNewPrintJob = nullptr;
    QPushButton* btnAddNewMoveJob = nullptr;
    QPushButton* btnEditJob = nullptr;
    QPushButton* btnDeleteJob = nullptr;
};
