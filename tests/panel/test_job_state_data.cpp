// What the grid shows of a job's state row, the progress animation, the
// statistics' day ranges and their 32-bit sums. No widgets, no database.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "models/JobStateDisplay.h"
#include "models/JobStatistics.h"

namespace {

using jobstate::DisplayOf;
using jobstate::RowDisplay;
using jobstate::StateRow;

// Each case gives an input state row and whether the service runs, followed by the RowDisplay
// fields expected back; nullopt means no value is expected for that field.
struct DisplayCase {
    const char* what;
    StateRow row;
    bool serviceRunning;
    RunState runState;
    std::optional<int> progress;
    std::optional<std::string> nextRun;
    bool deactivated;
    std::optional<std::string> hint;
};

// A next start is only shown, reformatted from "20260305 07:08:09" to "05.03.2026 07:08:09", when
// the job ended, the service runs, the job is switched on and the value is 17 characters long.
TEST(JobStateDisplayTest, EachStatusChangesItsCells) {
    const std::string fatalHint =
        "Job is deactivated because of a FATAL ERROR on last run at:\r\n05.03.2026 07:08:09\r\nplease check the Job "
        "logfile for further information.\r\nError message is:\r\nCAN'T LOAD TIFF FILE";
    // clang-format off
    const DisplayCase cases[] = {
        {"running", {"STARTED", "20260305 07:08:09", "", ""}, true, RunState::Running, std::nullopt, "", false, std::nullopt},
        {"ended, service running", {"ENDED", "20260305 07:08:09", "", ""}, true, RunState::Idle, 1, "05.03.2026 07:08:09", false,
         std::nullopt},
        {"ended, service not running", {"ENDED", "20260305 07:08:09", "", ""}, false, RunState::Idle, 1, "", false, std::nullopt},
        {"ended, switched off: the scheduler will not start it",
         {"ENDED", "20260305 07:08:09", "", "", false}, true, RunState::Idle, 1, "", false, std::nullopt},
        {"ended, next start not 17 long", {"ENDED", "20260305 07:08", "", ""}, true, RunState::Idle, 1, "", false, std::nullopt},
        {"failed run", {"FATALERROR", "", "CAN'T LOAD TIFF FILE", "20260305 07:08:09"}, true, RunState::FatalError, 100,
         "ERROR, Stopped", true, fatalHint},
        {"killed run, start not 17 long",
         {"FATALERROR", "", "", "2026-03-05"},
         false,
         RunState::Warning,
         0,
         "ERROR, Stopped",
         true,
         "Warning!\r\nFound a Error on last run at:\r\n2026-03-05"},
        {"inserted by a stop", {"END_IF_STARTED", "20260305 07:08:09", "", ""}, true, RunState::Idle, 1, std::nullopt, false,
         std::nullopt},
    };
    // clang-format on
    for (const DisplayCase& c : cases) {
        // DisplayOf derives every field from the row and the service flag alone; each expectation
        // streams the case name so a failure names its case.
        const RowDisplay display = DisplayOf(c.row, c.serviceRunning);
        EXPECT_EQ(display.runState, c.runState) << c.what;
        EXPECT_EQ(display.progress, c.progress) << c.what;
        EXPECT_EQ(display.nextRun, c.nextRun) << c.what;
        EXPECT_EQ(display.deactivated, c.deactivated) << c.what;
        EXPECT_EQ(display.hint, c.hint) << c.what;
    }
}

// Each call adds 7 from 1 up to 71, then adds 4 up to 99, and the call after 99 returns 1:
// eighteen calls complete one round.
TEST(JobStateDisplayTest, ProgressSweepsEighteenTicksFromOneBackToOne) {
    std::vector<int> sweep{1};
    for (int i = 0; i < 18; ++i) sweep.push_back(jobstate::NextProgress(sweep.back()));
    EXPECT_EQ(sweep, (std::vector<int>{1, 8, 15, 22, 29, 36, 43, 50, 57, 64, 71, 75, 79, 83, 87, 91, 95, 99, 1}));
    // A warning (0) or fatal (100) value that starts running joins the sweep.
    EXPECT_EQ(jobstate::NextProgress(0), 7);
    EXPECT_EQ(jobstate::NextProgress(100), 1);
}

// Ranges are yyyymmdd strings; yesterday from 2024-03-01 gives the leap day 20240229, and from
// 2027-01-01 it crosses back into 20261231.
TEST(JobStatisticsRangeTest, DayRangesFollowTheCalendar) {
    const auto at = [](int y, int m, int d) { return testsupport::At(y, m, d, 0, 30, 0); };
    EXPECT_EQ(jobstats::YesterdayRange(at(2026, 3, 1)).from, "20260228");
    EXPECT_EQ(jobstats::YesterdayRange(at(2024, 3, 1)).to, "20240229");
    EXPECT_EQ(jobstats::YesterdayRange(at(2027, 1, 1)).from, "20261231");
    EXPECT_EQ(jobstats::TodayRange(at(2026, 12, 12)).from, "20261212");
    const auto month = jobstats::CurrentMonthRange(at(2026, 2, 14));
    EXPECT_EQ(month.from, "20260201");
    EXPECT_EQ(month.to, "20260231");
}

TEST(JobStatisticsSumTest, EachCounterAddsUpAndWrapsAt32Bits) {
    jobstats::Sums sums{};
    const auto add = [&sums](int32_t base) {
        // The fake reader returns base plus the column's index for each counter column, and -1 for
        // any other name.
        jobstats::AddRow(sums, [base](const char* column) {
            for (size_t i = 0; i < jobstats::kCounterColumns.size(); ++i) {
                if (std::string(jobstats::kCounterColumns[i].name) == column) return base + static_cast<int32_t>(i);
            }
            return int32_t{-1};
        });
    };
    add(10);
    add(100);
    // Rows with base 10 and base 100 give 110 + 2i for counter i, so the seven sums run from 110
    // to 122.
    EXPECT_EQ(sums, (jobstats::Sums{110, 112, 114, 116, 118, 120, 122}));
    // totalFiles holds 110 from counter index 0, and adding INT32_MAX - 109 takes it to INT32_MAX
    // + 1, which wraps to INT32_MIN.
    add(INT32_MAX - 109);
    EXPECT_EQ(sums.totalFiles, INT32_MIN);
}

}  // namespace
