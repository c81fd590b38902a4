// The job grid's rows, the job inspector and the file counts of the main
// window (see CQORPrintFrontend.h).

#include "window/CQORPrintFrontend.h"

#include <map>

#include "models/JobInspector.h"
#include "models/JobRows.h"
#include "window/JobButtons.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void TZazeDiriradFrontendWnd::AddJobRow(const std::string& jobKeyName) {
    std::map<std::string, std::string> values;
    for (const char* name : {"NAME", "TYP", "ACTIVE", "CREATED", "LASTCHANGE", "SELPRINTER"})
        values[name] = FSettings->ReadJobValue(jobKeyName, name);

    const int r = gridModel->AppendRow();
    StartCounting(jobKeyName, r);
    jobrows::FillJobRow(*gridModel, r, jobKeyName, [&values](const std::string& name) { return values[name]; });
}

void TZazeDiriradFrontendWnd::StartCounting(const std::string& jobKeyName, int row) {
    auto counter = std::make_unique<ThCountFiles>(*FCountThreads, jobKeyName, FSettings->ReadJobValue(jobKeyName, "IMGDIR"));
    counter->FJobType = FSettings->ReadJobValue(jobKeyName, "TYP");
    counter->FFileFilter = FSettings->ReadJobValue(jobKeyName, "FILEFILTER");
    counter->FGridRow = row;
    FCountThreads->Add(std::move(counter));
}

void TZazeDiriradFrontendWnd::RestartCounting(const std::string& jobKeyName) {
    const int row = gridModel->RowOfJob(Q(jobKeyName));
    if (row < 0) return;
    // The old thread's counts are dropped from here on (it no longer counts).
    FCountThreads->StopJob(jobKeyName);
    StartCounting(jobKeyName, row);
}

void TZazeDiriradFrontendWnd::RemoveJobRow(const std::string& jobKeyName) {
    FCountThreads->StopJob(jobKeyName);
    gridModel->RemoveJobRow(gridModel->RowOfJob(Q(jobKeyName)));
}

int TZazeDiriradFrontendWnd::SelectedRow() const {
    const QModelIndexList rows = grid1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TZazeDiriradFrontendWnd::UpdateSelectionActions() {
    const int r = SelectedRow();
    const bool selected = r >= 0 && r < gridModel->rowCount();
    const bool active = selected && gridModel->Cell(jobcol::kActive, r).value == jobimage::kActive;
    for (QAction* activate : {mm_ActivateselectedJob1, mp_ActivateselectedJob1}) activate->setEnabled(selected && !active);
    for (QAction* deactivate : {mm_DeactivateselectedJob1, mp_DeactivateselectedJob1})
        deactivate->setEnabled(selected && active);
    for (QAction* entry : {mm_EditselectedJob1, mp_EditselectedJob1, mm_RenameJob1, mp_RenameJob1, mm_DeleteJob1,
                           mp_DeleteJob1})
        entry->setEnabled(selected);
    jobButtons_->SetSelectionActions(selected);
}

void TZazeDiriradFrontendWnd::ResetRunningDisplay() {
    if (!TimerJobRunning->isActive()) return;
    TimerJobRunning->stop();
    for (int r = 0; r < gridModel->rowCount(); ++r) {
        gridModel->SetText(jobcol::kRuns, r, runcode::kIdle);
        gridModel->SetValue(jobcol::kProgress, r, 1);
        gridModel->SetText(jobcol::kNextRun, r, "");
    }
}

void TZazeDiriradFrontendWnd::ShowJobInInspector(int row) {
    if (row < 0 || row >= gridModel->rowCount()) return;
    const std::string key = gridModel->Cell(jobcol::kRegId, row).text.toStdString();
    const bool printJob = gridModel->Cell(jobcol::kJobType, row).value != jobimage::kMoveJob;
    jobinspector::ShowJobValues(nispData, [&](const std::string& name) { return FSettings->ReadJobValue(key, name); },
                                printJob);
    if (printJob) ShowPrinterDetails(key);
    nisp->Show(nispData);
    NxPageControl1->setCurrentIndex(1);
}

void TZazeDiriradFrontendWnd::ShowPrinterDetails(const std::string& jobKeyName) {
    const std::string printer = FSettings->ReadJobValue(jobKeyName, "SELPRINTER");
    jobinspector::ShowPrinterDetails(nispData, printer,
                                     printer.empty() ? std::vector<PrinterEntry>{} : jobinspector::InstalledPrinters());
}

void TZazeDiriradFrontendWnd::grid1SelectCell(int row) {
    UpdateSelectionActions();
    if (row >= 0 && row < gridModel->rowCount()) ShowJobInInspector(row);
}

void TZazeDiriradFrontendWnd::ShowFileCount(const QString& jobKeyName, int count) {
    const int row = gridModel->RowOfJob(jobKeyName);
    if (row < 0) return;  // the job's row was deleted meanwhile
    gridModel->SetValue(jobcol::kSourceFiles, row, count);
    gridModel->SetHint(jobcol::kSourceFiles, row, "Found " + QString::number(count) + " files");
}

void TZazeDiriradFrontendWnd::CountThreadTerminated(const ThCountFiles* thread) {
    if (FCountThreads) FCountThreads->Remove(thread);
}

void TZazeDiriradFrontendWnd::DeliverCountMail() {
    if (!FCountThreads) return;
    CountThreadList::Mail mail = FCountThreads->TakeMail();
    for (const CountThreadList::FileCount& count : mail.counts) {
        if (FCountThreads->StillCounting(count.from)) ShowFileCount(count.jobKeyName, count.count);
    }
    for (const ThCountFiles* ended : mail.ended) CountThreadTerminated(ended);
}
