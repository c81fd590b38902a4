#include "models/JobRows.h"

namespace jobrows {

void FillJobRow(JobGridModel& grid, int r, const std::string& jobKeyName, const ValueReader& job) {
    const auto text = [&](const char* name) { return QString::fromStdString(job(name)); };
    if (job("ACTIVE") == "YES") {
        grid.SetValue(jobcol::kActive, r, jobimage::kActive);
        grid.SetItalic(jobcol::kName, r, false);
        grid.SetHint(jobcol::kActive, r, kActiveHint);
    } else {
        grid.SetValue(jobcol::kActive, r, jobimage::kInactive);
        grid.SetItalic(jobcol::kName, r, true);
        grid.SetHint(jobcol::kActive, r, kInactiveHint);
    }
    grid.SetText(jobcol::kSpooler, r, "");
    if (job("TYP") == "0") {
        grid.SetValue(jobcol::kJobType, r, jobimage::kPrintJob);
        grid.SetText(jobcol::kPrinterName, r, text("SELPRINTER"));
    } else {
        grid.SetValue(jobcol::kJobType, r, jobimage::kMoveJob);
        grid.SetText(jobcol::kPrinterName, r, "");
    }
    grid.SetText(jobcol::kName, r, text("NAME"));
    grid.SetText(jobcol::kRegId, r, QString::fromStdString(jobKeyName));
    grid.SetValue(jobcol::kProgress, r, 1);
    grid.SetText(jobcol::kCreated, r, text("CREATED"));
    grid.SetText(jobcol::kLastChange, r, text("LASTCHANGE"));
    grid.SetText(jobcol::kNextRun, r, "");
}

}  // namespace jobrows
