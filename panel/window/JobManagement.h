#pragma once
// Job management of the main window: edit a job's settings (double click in
// the grid, "Edit Parameters", both menus), add a print job or a move job
// (the name is asked first, the key is made only after the dialog saved),
// rename, and delete (only while the service is stopped, after a
// confirmation; the job's counting thread is stopped, its row removed and
// its rows in the job database cleared). Made once by the window, after
// its layout and menus exist; lives as the window's child. It takes what it
// uses (the settings store, the job database port, the modal questions,
// the service port and name, the grid model and its selection, the job
// switches, the dialogs' parent) and touches no widget of the window: the
// window connects the grid, the menu entries and the job buttons to it,
// and its signals (a job added, edited or deleted, the inspector, the
// selection's entries, nothing to stay selected) to the window's rows,
// counting threads and inspector. An edit or a rename of a job another panel
// deleted opens nothing: its row leaves with the switches' message
// (JobStatePolling::DropIfDeleted). Main thread only.

#include <QObject>
#include <memory>
#include <string>

#include "ports/PrinterSource.h"
#include "window/ServiceCallThread.h"

class JobDatabase;
class JobGridModel;
class JobStatePolling;
class ModalQuestions;
class QItemSelectionModel;
class QWidget;
class ServicePort;
class TRegistryDatas2;

class JobManagement : public QObject {
    Q_OBJECT
public:
    // Everything handed in must outlive the area.
    struct Needs {
        TRegistryDatas2& settings;
        JobDatabase& database;
        ModalQuestions& questions;
        ServicePort& service;
        std::string serviceName;
        JobGridModel& grid;
        // The grid's selection: edit, rename and delete act on its row.
        const QItemSelectionModel& selection;
        // An edit that saves a job as inactive tells the service through it.
        JobStatePolling& switches;
        // The print-job dialog's printer list.
        PrinterSource& printers;
        QWidget* dialogParent;
    };
    JobManagement(const Needs& needs, QObject* parent);
    // The area made as `window`'s child, or null.
    static JobManagement* Of(const QObject& window);

    static constexpr const char* kPrintJob = "PRINT";
    static constexpr const char* kMoveJob = "MOVE";

    void grid1DblClick();
    void btnAddNewPrintJobClick() { AddJob(kPrintJob); }
    void btnAddNewMoveJobClick() { AddJob(kMoveJob); }
    void AddJob(const std::string& kind);
    void mm_RenameJob1Click();
    // Asks the service's state off the window's thread; the deletion (only
    // of a stopped service's job) goes on when the answer comes.
    void btnDeleteJobClick();
    // True from a deletion's click until the service's state is in.
    bool AskingService() const { return serviceCalls_->Busy(); }

    // The print-job dialog's printer list; the spooler's unless replaced.

signals:
    // A job was deleted: no other job is picked, nothing stays selected.
    void selectionDropped();
    // A new job was saved: it gets its row and counting thread.
    void jobAdded(const std::string& jobKeyName);
    // An edit was saved: the job's source folder is counted anew, as the
    // settings now name it.
    void jobEdited(const std::string& jobKeyName);
    // A job was deleted: its row goes and its counting thread stops.
    void jobDeleted(const std::string& jobKeyName);
    // The job of `row` is to show in the inspector, turned to its page.
    void jobInspectionWanted(int row);
    // The selected job is to show as it is now (or nothing), on the page shown.
    void inspectorRefreshWanted();
    // The entries and buttons that depend on the selected row are to follow it.
    void selectionActionsChanged();

private:
    // A job's state row and counters go with the job, and a new job that
    // gets a used key name must not inherit its predecessor's.
    void ClearJobRows(const std::string& jobKeyName);
    void DeleteSelectedJob(int serviceState);

    TRegistryDatas2& settings_;
    JobDatabase& database_;
    ModalQuestions& questions_;
    ServicePort& service_;
    const std::string serviceName_;
    JobGridModel& grid_;
    const QItemSelectionModel& selection_;
    JobStatePolling& switches_;
    QWidget* const dialogParent_;
    PrinterSource& printers_;
    std::unique_ptr<ServiceCallThread> serviceCalls_;
};
