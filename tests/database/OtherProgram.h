#pragma once
// Another program on the job database (database_other_program).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace otherprogram {

// Runs the statements in another process; its printed rows, or a failure.
inline std::string Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{QUORVEX_DB_OTHER_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const testsupport::ProgramResult run = testsupport::RunProgram(argv, {}, std::chrono::seconds(30));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

}  // namespace otherprogram
