// The job grid's rows, the job inspector and the file counts of the main
// window (see CQORPrintFrontend.h).

#include "window/CQORPrintFrontend.h"

#include <QTimer>

#include "JobSettings.h"
#include "models/GridSelection.h"
#include "models/JobInspector.h"
#include "models/JobRows.h"
#include "window/JobButtons.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The job's counting thread over its source folder, for the row `row` it
// starts at (the row is found by key afterwards).
void StartCountingThread(CountThreadList& threads, const std::string& jobKeyName, const JobSettings& settings,
                         int row) {
    // The thread is handed to the list, which owns it from then on; the list also receives its
    // counts.
    auto counter = std::make_unique<ThCountFiles>(threads, jobKeyName, settings.sourceDir);
    // FJobType is a single character: '0' for a print job, '1' for any other job.
    counter->FJobType.assign(1, settings.IsPrintJob() ? '0' : '1');
    counter->FFileFilter = settings.fileFilter;
    // The row is only where the job stood at the start; counts reach the grid by job key, so rows
    // shifting after a delete do not misplace them.
    counter->FGridRow = row;
    threads.Add(std::move(counter));
}

}  // namespace

// The job's settings are read once and serve both the new row and its counting thread; r is the
// index AppendJob gave the row.
void TZazeDiriradFrontendWnd::AddJobRow(const std::string& jobKeyName) {
    const JobSettings settings = ReadJobRowSettings(*FSettings, jobKeyName);
    const int r = gridModel->AppendJob(jobrows::RowFromSettings(jobKeyName, settings));
    StartCountingThread(*FCountThreads, jobKeyName, settings, r);
}

void TZazeDiriradFrontendWnd::StartCounting(const std::string& jobKeyName, int row) {
    // Only the settings counting needs are read, fresh from the hive, so an edited source folder
    // or filter takes effect.
    StartCountingThread(*FCountThreads, jobKeyName, ReadJobCountingSettings(*FSettings, jobKeyName), row);
}

void TZazeDiriradFrontendWnd::RestartCounting(const std::string& jobKeyName) {
    // A job without a row (RowOfJob gives -1) gets no new thread.
    const int row = gridModel->RowOfJob(Q(jobKeyName));
    if (row < 0) return;
    // The old thread's counts are dropped from here on (it no longer counts).
    FCountThreads->StopJob(jobKeyName);
    // Stopping by key before starting keeps the new thread out of StopJob's reach.
    StartCounting(jobKeyName, row);
}

void TZazeDiriradFrontendWnd::RemoveJobRow(const std::string& jobKeyName) {
    // The thread is stopped first, so counts it still has in the mailbox fail StillCounting and
    // never reach the removed row.
    FCountThreads->StopJob(jobKeyName);
    gridModel->RemoveJob(Q(jobKeyName));
}

int TZazeDiriradFrontendWnd::SelectedRow() const { return gridselection::SelectedRow(*grid1->selectionModel()); }

void TZazeDiriradFrontendWnd::UpdateSelectionActions() {
    const int r = SelectedRow();
    // A selection beyond the model's rows counts as none. With an active job selected while the
    // service runs: deactivate, edit and rename are on, while activate and delete are off.
    const bool selected = r >= 0 && r < gridModel->rowCount();
    const bool active = selected && gridModel->JobAt(r).active;
    // The service must not find a job gone under a run or a pause.
    const bool deletable = selected && ServiceState() == svcstate::kStopped;
    for (QAction* activate : {menus_.mm_ActivateselectedJob1, menus_.mp_ActivateselectedJob1})
        activate->setEnabled(selected && !active);
    for (QAction* deactivate : {menus_.mm_DeactivateselectedJob1, menus_.mp_DeactivateselectedJob1})
        deactivate->setEnabled(selected && active);
    for (QAction* entry :
         {menus_.mm_EditselectedJob1, menus_.mp_EditselectedJob1, menus_.mm_RenameJob1, menus_.mp_RenameJob1})
        entry->setEnabled(selected);
    for (QAction* entry : {menus_.mm_DeleteJob1, menus_.mp_DeleteJob1}) entry->setEnabled(deletable);
    // The job buttons follow the same two flags as the menu entries.
    jobButtons_->SetSelectionActions(selected, deletable);
}

void TZazeDiriradFrontendWnd::ResetRunningDisplay() {
    // With the job-running timer idle there is nothing running to reset, so a repeated stop leaves
    // the rows alone.
    if (!TimerJobRunning->isActive()) return;
    TimerJobRunning->stop();
    gridModel->ShowServiceStopped();
}

void TZazeDiriradFrontendWnd::ShowJobInInspector(int row) {
    // Clearing the pending job first makes a late spooler answer for the previous job drop out,
    // unless this row is a print job that asks again.
    printerDetailsJob_.clear();
    if (row < 0 || row >= gridModel->rowCount()) {
        nisp->ShowNothing();
        return;
    }
    const std::string key = gridModel->JobAt(row).key.toStdString();
    const bool printJob = gridModel->JobAt(row).kind == JobKind::Print;
    jobinspector::ShowJobValues(nispData,
                                ReadJobInspectorSettings(*FSettings, key, printJob ? JobKind::Print : JobKind::Move));
    if (printJob) ShowPrinterDetails(key);
    jobinspector::ShowActivation(nispData, gridModel->JobAt(row).active);
    nisp->Show(nispData);
    NxPageControl1->setCurrentIndex(1);
}

void TZazeDiriradFrontendWnd::RefreshJobInspector() {
    // ShowJobInInspector always turns to the second page, so the current page is restored
    // afterwards.
    const int page = NxPageControl1->currentIndex();
    ShowJobInInspector(SelectedRow());
    NxPageControl1->setCurrentIndex(page);
}

void TZazeDiriradFrontendWnd::ShowPrinterDetails(const std::string& jobKeyName) {
    // Only the printer's name: the details need nothing else of the job.
    const std::string printer = ReadJobValue(*FSettings, jobKeyName, JobValue::Printer);
    // A print job without a printer shows empty details at once and asks the spooler nothing.
    if (printer.empty()) {
        jobinspector::ShowPrinterDetails(nispData, printer, {});
        return;
    }
    jobinspector::ShowPrinterDetailsAsked(nispData, printer);
    printerDetailsJob_ = jobKeyName;
    AskPrinterDetails();
}

void TZazeDiriradFrontendWnd::AskPrinterDetails() {
    // One question at a time: its answer serves whichever print job is
    // shown when it comes (the list does not depend on the job).
    if (printerDetailsAsked_) return;
    printerDetailsAsked_ = true;
    FPrinters->Ask(*this, false, [this](const PrinterSource::Answer& answer) {
        // The flag is cleared before anything else so the retry below may ask again.
        printerDetailsAsked_ = false;
        // The inspector no longer awaits details (another row or none), so the answer is dropped.
        if (printerDetailsJob_.empty()) return;
        // The printer is taken from the inspector's item, so the answer is applied to the job
        // shown now.
        const std::string printer = nispData.Item(inspectoritem::kPrinterName).value.toStdString();
        if (answer.answered) {
            jobinspector::ShowPrinterDetails(nispData, printer, answer.printers);
        } else {
            jobinspector::ShowPrinterDetailsUnanswered(nispData, printer);
            // The retry goes through AskPrinterDetails, so the one-question rule still holds, and
            // it is skipped if the inspector has moved on meanwhile.
            QTimer::singleShot(PrinterSource::kRetryAfter, this, [this] {
                if (!printerDetailsJob_.empty()) AskPrinterDetails();
            });
        }
        nisp->Show(nispData);
    });
}

void TZazeDiriradFrontendWnd::grid1SelectCell(int row) {
    UpdateSelectionActions();
    ShowJobInInspector(row);
}

void TZazeDiriradFrontendWnd::ShowFileCount(const QString& jobKeyName, int count) {
    // A row deleted meanwhile takes no count.
    gridModel->SetSourceCount(jobKeyName, count);
}

void TZazeDiriradFrontendWnd::CountThreadTerminated(const ThCountFiles* thread) {
    if (FCountThreads) FCountThreads->Remove(thread);
}

void TZazeDiriradFrontendWnd::DeliverCountMail() {
    if (!FCountThreads) return;
    CountThreadList::Mail mail = FCountThreads->TakeMail();
    for (const CountThreadList::FileCount& count : mail.counts) {
        // Counts from a stopped thread are dropped: after RestartCounting the old thread's late
        // count is ignored and only the new thread's is shown.
        if (FCountThreads->StillCounting(count.from)) ShowFileCount(count.jobKeyName, count.count);
    }
    // Ended threads are removed only after the counts are delivered, so StillCounting still
    // recognises them above.
    for (const ThCountFiles* ended : mail.ended) CountThreadTerminated(ended);
}
