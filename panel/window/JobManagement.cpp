#include "window/JobManagement.h"

#include "JobSettings.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "dialogs/PrintJobSettingsWnd.h"
#include "ports/ServicePort.h"
#include "window/CQORPrintFrontend.h"
#include "window/ServiceArea.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

JobManagement::JobManagement(TZazeDiriradFrontendWnd& window)
    : QObject(&window), window_(window), printers_(std::make_unique<SpoolerPrinterSource>()) {
    setObjectName("JobManagement");
}

JobManagement& JobManagement::Attach(TZazeDiriradFrontendWnd& window) { return *new JobManagement(window); }

JobManagement* JobManagement::Of(const TZazeDiriradFrontendWnd& window) {
    return window.findChild<JobManagement*>(QString(), Qt::FindDirectChildrenOnly);
}

void JobManagement::grid1DblClick() {
    JobGridModel& grid = *window_.gridModel;
    const int r = window_.SelectedRow();
    if (r < 0 || r >= grid.rowCount()) return;
    const QString jobKey = grid.JobAt(r).key;
    const std::string key = jobKey.toStdString();
    const bool printJob = grid.JobAt(r).kind == JobKind::Print;
    const std::string activeBefore = window_.FSettings->ReadJobValue(key, "ACTIVE");
    std::unique_ptr<TJobSettingsWnd> dialog;
    TPrintJobSettingsWnd* printDialog = nullptr;
    if (printJob) {
        auto made = std::make_unique<TPrintJobSettingsWnd>(*window_.FSettings, key, *printers_,
                                                           window_.Ports.questions, &window_);
        printDialog = made.get();
        dialog = std::move(made);
    } else {
        dialog = std::make_unique<TMoveJobSettingsWnd>(*window_.FSettings, key, window_.Ports.questions, &window_);
    }
    dialog->exec();
    if (dialog->FResult == 1) {
        // The save wrote ACTIVE "0": the job no longer counts as active.
        grid.SetLastChange(jobKey, Q(dialog->FLastChange));
        grid.ShowActivation(jobKey, false);
        if (printDialog != nullptr) grid.SetPrinter(jobKey, printDialog->cbPrinters->currentText());
        window_.RestartCounting(key);
        // The service goes by the job database: without this, a running
        // job shown as off would run on and could no longer be stopped.
        ServiceArea::Of(window_)->jobs.DeactivateAfterEdit(key, activeBefore);
        const int row = grid.RowOfJob(jobKey);
        if (row >= 0) window_.ShowJobInInspector(row);
    }
    dialog.reset();
    window_.UpdateSelectionActions();
}

void JobManagement::AddJob(const std::string& kind) {
    std::string name;
    if (!window_.Ports.questions.InputQuery("Create a new Job", "Please enter the new Job name\r\n\r\nNew Job name:",
                                            name) ||
        name.empty())
        return;
    TRegistryDatas2& settings = *window_.FSettings;
    const std::string key = settings.GetFreeJobKeyName();
    std::unique_ptr<TJobSettingsWnd> dialog;
    if (kind == kPrintJob) {
        dialog = std::make_unique<TPrintJobSettingsWnd>(settings, "", *printers_, window_.Ports.questions, &window_);
    } else {
        dialog = std::make_unique<TMoveJobSettingsWnd>(settings, "", window_.Ports.questions, &window_);
    }
    dialog->FJobName = name;
    dialog->exec();
    const bool saved = dialog->FResult == 1;
    if (saved) {
        // A key that could not be made is reported by the store at each write.
        settings.CreateJob(key);
        dialog->FJobKeyName = key;
        dialog->SaveJobSettings(key, true);
    }
    dialog.reset();
    if (!saved) return;
    window_.AddJobRow(key);
    ClearJobRows(key);
}

void JobManagement::mm_RenameJob1Click() {
    JobGridModel& grid = *window_.gridModel;
    const int r = window_.SelectedRow();
    if (r < 0 || r >= grid.rowCount()) return;
    // Copies: the modal question below may change the rows.
    const QString jobKey = grid.JobAt(r).key;
    const std::string current = grid.JobAt(r).name.toStdString();
    std::string renamed = current;
    if (!window_.Ports.questions.InputQuery("Enter the new Job name", "Rename Job to:", renamed)) return;
    if (renamed.empty() || renamed == current) return;
    WriteJobName(*window_.FSettings, jobKey.toStdString(), renamed);
    grid.SetName(jobKey, Q(renamed));
}

void JobManagement::btnDeleteJobClick() {
    if (window_.Ports.service.QueryState(window_.FServiceName) != svcstate::kStopped) {
        window_.Ports.questions.MessageBox(
            "You can delete a Job only if the service is completely stopped.\r\nFunction aborted.", "Warning!",
            mb::MB_OK);
        return;
    }
    JobGridModel& grid = *window_.gridModel;
    const int r = window_.SelectedRow();
    if (r < 0 || r >= grid.rowCount()) return;
    const std::string key = grid.JobAt(r).key.toStdString();
    const std::string name = grid.JobAt(r).name.toStdString();
    if (window_.Ports.questions.MessageBox("Do you want really to delete the Job\r\n" + name + " ?", "Confirm",
                                           mb::MB_YESNO | mb::MB_ICONQUESTION) != mb::IDYES)
        return;
    if (!window_.FSettings->DeleteJob(key)) return;
    // Stops the job's counting thread without waiting for it, then drops the row.
    window_.RemoveJobRow(key);
    window_.FSettings->CountJobs();
    ClearJobRows(key);
    // No other job is picked for the administrator: nothing stays selected,
    // and the inspector shows no job.
    emit selectionDropped();
    window_.UpdateSelectionActions();
    window_.RefreshJobInspector();
}

void JobManagement::ClearJobRows(const std::string& jobKeyName) {
    // When this fails the next action tries again; the registry and grid changes stand.
    window_.FJobDatabase->ClearJobRows(jobKeyName);
}
