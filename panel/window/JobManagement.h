#pragma once
// Job management of the main window: edit a job's settings (double click in
// the grid, "Edit Parameters", both menus), add a print job or a move job
// (the name is asked first, the key is made only after the dialog saved),
// rename, and delete (only while the service is stopped, after a
// confirmation; the job's counting thread is stopped, its row removed and
// its rows in the job database cleared). Made once by the window, after
// its layout and menus exist; lives as the window's child. It takes what it
// uses (the settings store, the job database port, the modal questions,
// the service port and name, the grid model, the job switches) and touches
// no widget of the window: the window connects the grid, the menu entries
// and the job buttons to it; it asks the window (WindowRequests) for the
// selected row, the rows and the inspector, and tells it by a signal when
// nothing is to stay selected. An edit or a rename of a job another panel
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
class ServicePort;
class TRegistryDatas2;
class WindowRequests;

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
        WindowRequests& window;
        // An edit that saves a job as inactive tells the service through it.
        JobStatePolling& switches;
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
    void UsePrinters(std::unique_ptr<PrinterSource> printers) { printers_ = std::move(printers); }

signals:
    // A job was deleted: no other job is picked, nothing stays selected.
    void selectionDropped();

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
    WindowRequests& window_;
    JobStatePolling& switches_;
    std::unique_ptr<PrinterSource> printers_;
    std::unique_ptr<ServiceCallThread> serviceCalls_;
};
