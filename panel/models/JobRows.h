#pragma once
// How a job's registry values become its job grid row. Plain model work:
// no widgets and no registry (the window passes a reader over its store).

#include <string>

#include "models/JobGridModel.h"
#include "models/JobInspector.h"

namespace jobrows {

inline constexpr const char* kActiveHint = "Job is activated to run if you start the service";
inline constexpr const char* kInactiveHint = "Job is deactivated, will not run if you start the service";

// Fills row `r` for the job `jobKeyName`: activation image, hint and the
// name's italic style, job type and printer, name, key, idle progress,
// dates, and empty spooler and next-run texts. "Runs" is left alone.
void FillJobRow(JobGridModel& grid, int r, const std::string& jobKeyName, const ValueReader& job);

}  // namespace jobrows
