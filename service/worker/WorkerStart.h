#pragma once
// What the scheduler hands a worker when it makes it: the run's start record
// and where the worker's lines for the master error log go.

#include <functional>
#include <string>

#include "DateTime.h"
#include "JobSettings.h"

struct WorkerStart {
    std::string jobKey;
    // The job's settings as the scheduler read them at the start.
    JobSettings settings;
    std::string startedAt;  // "yyyymmdd hh:nn:ss"
    // The start of the maintenance window the run must stop at, when the job has one.
    bool hasMaintenance = false;
    TDateTime maintenanceStart = 0;
    std::string serviceVersion;  // for the job log's "Quorvex Version:" lines
};

// Takes a line for the master error log (input the worker refused for
// safety), on the worker's thread. An empty reporter drops the lines.
using MasterErrorReporter = std::function<void(const std::string& line)>;
