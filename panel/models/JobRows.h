#pragma once
// How a job's settings become its job grid row. Plain model work: no
// widgets and no registry (the window reads the settings through
// ReadJobSettings).

#include <string>

#include "JobSettings.h"
#include "models/JobRow.h"

namespace jobrows {

// The row of the job `jobKeyName`: activation image, hint and the name's
// italic style, job type and printer (a move job shows none), name, key,
// dates; idle run state and progress, no next run, counts not yet known.
JobRow RowFromSettings(const std::string& jobKeyName, const JobSettings& settings);

}  // namespace jobrows
