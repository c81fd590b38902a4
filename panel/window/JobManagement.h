#pragma once
// Job management of the main window: edit a job's settings (double click in
// the grid, "Edit Parameters", both menus), add a print job or a move job
// (the name is asked first, the key is made only after the dialog saved),
// rename, and delete (only while the service is stopped, after a
// confirmation; the job's counting thread is stopped, its row removed and
// its rows in the job database cleared). Attached once to the window, after
// its layout and menus exist; lives as the window's child. It touches no
// widget of the window: the window connects the grid, the menu entries and
// the job buttons to it, asks the window for the selected row and tells it
// by a signal when nothing is to stay selected. Main thread only.

#include <QObject>
#include <memory>
#include <string>

#include "ports/PrinterSource.h"

class TZazeDiriradFrontendWnd;

class JobManagement : public QObject {
    Q_OBJECT
public:
    static JobManagement& Attach(TZazeDiriradFrontendWnd& window);
    // The area attached to the window, or null.
    static JobManagement* Of(const TZazeDiriradFrontendWnd& window);

    static constexpr const char* kPrintJob = "PRINT";
    static constexpr const char* kMoveJob = "MOVE";

    void grid1DblClick();
    void btnAddNewPrintJobClick() { AddJob(kPrintJob); }
    void btnAddNewMoveJobClick() { AddJob(kMoveJob); }
    void AddJob(const std::string& kind);
    void mm_RenameJob1Click();
    void btnDeleteJobClick();

    // The print-job dialog's printer list; the spooler's unless replaced.
    void UsePrinters(std::unique_ptr<PrinterSource> printers) { printers_ = std::move(printers); }

signals:
    // A job was deleted: no other job is picked, nothing stays selected.
    void selectionDropped();

private:
    explicit JobManagement(TZazeDiriradFrontendWnd& window);
    // A job's state row and counters go with the job, and a new job that
    // gets a used key name must not inherit its predecessor's.
    void ClearJobRows(const std::string& jobKeyName);

    TZazeDiriradFrontendWnd& window_;
    std::unique_ptr<PrinterSource> printers_;
};
