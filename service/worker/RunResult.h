#pragma once
// What a worker's run leaves for the scheduler once it has ended: the
// job-end handler and the day's statistics read it.

#include <string>

#include "JobCounters.h"

struct RunResult {
    JobCounters counters;
    // Why the run switches its job off; "" when it ended without a fatal error.
    std::string errorText;
};
