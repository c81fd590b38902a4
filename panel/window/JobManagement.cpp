#include "window/JobManagement.h"

#include "JobSettings.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "dialogs/PrintJobSettingsWnd.h"
#include "ports/ServicePort.h"
#include "Tregistrydatas2.h"
#include "models/GridSelection.h"
#include "models/JobGridModel.h"
#include "ports/JobDatabase.h"
#include "ports/ModalQuestions.h"
#include "window/JobStatePolling.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

JobManagement::JobManagement(const Needs& needs, QObject* parent)
    : QObject(parent),
      settings_(needs.settings),
      database_(needs.database),
      questions_(needs.questions),
      service_(needs.service),
      serviceName_(needs.serviceName),
      grid_(needs.grid),
      selection_(needs.selection),
      switches_(needs.switches),
      dialogParent_(needs.dialogParent),
      printers_(needs.printers),
      serviceCalls_(std::make_unique<ServiceCallThread>()) {
    setObjectName("JobManagement");
}

JobManagement* JobManagement::Of(const QObject& window) {
    return window.findChild<JobManagement*>(QString(), Qt::FindDirectChildrenOnly);
}

void JobManagement::grid1DblClick() {
    JobGridModel& grid = grid_;
    const int r = gridselection::SelectedRow(selection_);
    if (r < 0 || r >= grid.rowCount()) return;
    const QString jobKey = grid.JobAt(r).key;
    const std::string key = jobKey.toStdString();
    // A job another panel deleted has nothing to show nor to save.
    if (switches_.DropIfDeleted(key, grid.JobAt(r).name)) return;
    const bool printJob = grid.JobAt(r).kind == JobKind::Print;
    const bool shownOnBefore = grid.JobAt(r).active;
    const std::string activeBefore = settings_.ReadJobValue(key, "ACTIVE");
    std::unique_ptr<TJobSettingsWnd> dialog;
    TPrintJobSettingsWnd* printDialog = nullptr;
    if (printJob) {
        auto made = std::make_unique<TPrintJobSettingsWnd>(settings_, key, printers_, questions_, dialogParent_);
        printDialog = made.get();
        dialog = std::move(made);
    } else {
        dialog = std::make_unique<TMoveJobSettingsWnd>(settings_, key, questions_, dialogParent_);
    }
    dialog->exec();
    if (const int row = grid.RowOfJob(jobKey); row >= 0 && switches_.DropIfDeleted(key, grid.JobAt(row).name)) {
        // Deleted by another panel while the dialog was open: nothing was saved.
    } else if (dialog->Saved()) {
        // Switched on in either store before the save, here or elsewhere:
        // the job must be switched off for the service too. A job that was
        // off all along needs no write, no status and no wait.
        const bool wasOn = activeBefore == "YES" || shownOnBefore || (row >= 0 && grid.JobAt(row).active) ||
                           database_.JobRowActive(key).value_or(false);
        // The save wrote ACTIVE "0": the job no longer counts as active.
        grid.SetLastChange(jobKey, Q(dialog->LastChange()));
        grid.ShowActivation(jobKey, false);
        if (printDialog != nullptr) grid.SetPrinter(jobKey, printDialog->ChosenPrinter());
        emit jobEdited(key);
        // The service goes by the job database: without this, a running
        // job shown as off would run on and could no longer be stopped.
        if (wasOn) switches_.DeactivateAfterEdit(key, activeBefore);
        if (row >= 0) emit jobInspectionWanted(row);
    }
    dialog.reset();
    emit selectionActionsChanged();
}

void JobManagement::AddJob(const std::string& kind) {
    std::string name;
    if (!questions_.InputQuery("Create a new Job", "Please enter the new Job name\r\n\r\nNew Job name:", name) ||
        name.empty())
        return;
    TRegistryDatas2& settings = settings_;
    const std::string key = settings.GetFreeJobKeyName();
    std::unique_ptr<TJobSettingsWnd> dialog;
    if (kind == kPrintJob) {
        dialog = std::make_unique<TPrintJobSettingsWnd>(settings, "", printers_, questions_, dialogParent_);
    } else {
        dialog = std::make_unique<TMoveJobSettingsWnd>(settings, "", questions_, dialogParent_);
    }
    dialog->SetJobName(name);
    dialog->exec();
    const bool saved = dialog->Saved();
    if (saved) {
        // A key that could not be made is reported by the store at each write.
        settings.CreateJob(key);
        dialog->SetJobKeyName(key);
        dialog->SaveJobSettings(key, true);
    }
    dialog.reset();
    if (!saved) return;
    emit jobAdded(key);
    ClearJobRows(key);
}

void JobManagement::mm_RenameJob1Click() {
    JobGridModel& grid = grid_;
    const int r = gridselection::SelectedRow(selection_);
    if (r < 0 || r >= grid.rowCount()) return;
    // Copies: the modal question below may change the rows.
    const QString jobKey = grid.JobAt(r).key;
    const std::string current = grid.JobAt(r).name.toStdString();
    const std::string key = jobKey.toStdString();
    if (switches_.DropIfDeleted(key, Q(current))) return;
    std::string renamed = current;
    if (!questions_.InputQuery("Enter the new Job name", "Rename Job to:", renamed)) return;
    if (renamed.empty() || renamed == current) return;
    if (switches_.DropIfDeleted(key, Q(current))) return;
    // The grid shows a name only once the store holds it (the store has shown its failure).
    if (WriteJobName(settings_, key, renamed)) grid.SetName(jobKey, Q(renamed));
}

void JobManagement::btnDeleteJobClick() {
    // The manager is asked off the window's thread; a click while its
    // answer is out does nothing.
    if (serviceCalls_->Busy()) return;
    ServicePort& service = service_;
    serviceCalls_->Run([this, &service, name = serviceName_]() -> ServiceCallThread::Then {
        int state = svcstate::kUnknown;
        try {
            state = service.QueryState(name);
        } catch (...) {
            // A state that cannot be read is not a stopped service.
        }
        return [this, state] { DeleteSelectedJob(state); };
    });
}

void JobManagement::DeleteSelectedJob(int serviceState) {
    if (serviceState != svcstate::kStopped) {
        questions_.MessageBox("You can delete a Job only if the service is completely stopped.\r\nFunction aborted.",
                              "Warning!", mb::MB_OK);
        return;
    }
    // The row selected now: the confirmation names the job it deletes.
    JobGridModel& grid = grid_;
    const int r = gridselection::SelectedRow(selection_);
    if (r < 0 || r >= grid.rowCount()) return;
    const std::string key = grid.JobAt(r).key.toStdString();
    const std::string name = grid.JobAt(r).name.toStdString();
    if (questions_.MessageBox("Do you want really to delete the Job\r\n" + name + " ?", "Confirm",
                              mb::MB_YESNO | mb::MB_ICONQUESTION) != mb::IDYES)
        return;
    if (!settings_.DeleteJob(key)) return;
    // Stops the job's counting thread without waiting for it, then drops the row.
    emit jobDeleted(key);
    settings_.CountJobs();
    ClearJobRows(key);
    // No other job is picked for the administrator: nothing stays selected,
    // and the inspector shows no job.
    emit selectionDropped();
    emit selectionActionsChanged();
    emit inspectorRefreshWanted();
}

void JobManagement::ClearJobRows(const std::string& jobKeyName) {
    // When this fails the next action tries again; the registry and grid changes stand.
    database_.ClearJobRows(jobKeyName);
}
