/*
 * Builds a fresh grid row from a job's settings: key, activation look, kind, printer, name and
 * dates, with the run state and counts at JobRow's defaults.
 */
#include "models/JobRows.h"

namespace jobrows {

JobRow RowFromSettings(const std::string& jobKeyName, const JobSettings& settings) {
    JobRow job;
    job.key = QString::fromStdString(jobKeyName);
    job.ShowActivation(settings.Active());
    job.kind = settings.kind;
    // Only a print job shows its printer, so a move job's stored printer stays out of the row.
    if (settings.IsPrintJob()) job.printer = QString::fromStdString(settings.printer);
    job.name = QString::fromStdString(settings.name);
    job.created = QString::fromStdString(settings.created);
    job.lastChange = QString::fromStdString(settings.lastChange);
    return job;
}

}  // namespace jobrows
