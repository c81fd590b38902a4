// What the grid shows of a job's state row, the activation statements, the
// progress animation, and the day sums and resets of the statistics over a
// real dest.ABS. No widgets.

#include <gtest/gtest.h>

#include "ABSDatabase.h"
#include "ABSQuery.h"
#include "JobDatabaseSchema.h"
#include "TestSupport.h"
#include "models/JobStateDisplay.h"
#include "models/JobStatistics.h"

namespace {

using jobstate::DisplayOf;
using jobstate::RowDisplay;
using jobstate::StateRow;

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

TEST(JobStateDisplayTest, EachStatusChangesItsCells) {
    const std::string fatalHint =
        "Job is deactivated because of a FATAL ERROR on last run at:\r\n05.03.2026 07:08:09\r\nplease check the Job "
        "logfile for further information.\r\nError message is:\r\nCAN'T LOAD TIFF FILE";
    const DisplayCase cases[] = {
        {"running", {"STARTED", "20260305 07:08:09", "", ""}, true, RunState::Running, std::nullopt, "", false, std::nullopt},
        {"ended, service running", {"ENDED", "20260305 07:08:09", "", ""}, true, RunState::Idle, 1, "05.03.2026 07:08:09", false,
         std::nullopt},
        {"ended, service not running", {"ENDED", "20260305 07:08:09", "", ""}, false, RunState::Idle, 1, "", false, std::nullopt},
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
    for (const DisplayCase& c : cases) {
        const RowDisplay display = DisplayOf(c.row, c.serviceRunning);
        EXPECT_EQ(display.runState, c.runState) << c.what;
        EXPECT_EQ(display.progress, c.progress) << c.what;
        EXPECT_EQ(display.nextRun, c.nextRun) << c.what;
        EXPECT_EQ(display.deactivated, c.deactivated) << c.what;
        EXPECT_EQ(display.hint, c.hint) << c.what;
    }
}

TEST(JobStateDisplayTest, ProgressSweepsEighteenTicksFromOneBackToOne) {
    std::vector<int> sweep{1};
    for (int i = 0; i < 18; ++i) sweep.push_back(jobstate::NextProgress(sweep.back()));
    EXPECT_EQ(sweep, (std::vector<int>{1, 8, 15, 22, 29, 36, 43, 50, 57, 64, 71, 75, 79, 83, 87, 91, 95, 99, 1}));
    // A warning (0) or fatal (100) value that starts running joins the sweep.
    EXPECT_EQ(jobstate::NextProgress(0), 7);
    EXPECT_EQ(jobstate::NextProgress(100), 1);
}

// The statements run against a real database, so a quoting fault shows as a
// failed statement or a wrong row.
class JobDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { jobdb::CreateJobDatabase(path); }
    void Exec(const std::string& sql) {
        query.SetSQL(sql);
        query.ExecSQL();
        query.Close();
    }
    std::vector<std::string> Column(const std::string& sql, const std::string& column) {
        query.SetSQL(sql);
        query.Open();
        std::vector<std::string> values;
        for (query.First(); !query.Eof(); query.Next()) {
            values.push_back(query.FieldByName(column).IsNull() ? "<null>" : query.FieldByName(column).AsString());
        }
        query.Close();
        return values;
    }

    testsupport::TempDir folder{"quorvex-panel-data"};
    std::string path = folder / "dest.ABS";
    TABSDatabase database{path};
    TABSQuery query{database};
};

TEST_F(JobDatabaseTest, ActivationStatementsKeepApostrophesAndLeaveStopRequestsAlone) {
    Exec(jobstate::ActivateInsertStatement("3", "Bob's 'night' faxes", "20260305 07:08:09", "20260305 07:18:09"));
    EXPECT_EQ(Column("SELECT SNAME FROM JobDatas", "SNAME"), std::vector<std::string>{"Bob's 'night' faxes"});
    EXPECT_EQ(Column("SELECT STOPNOW FROM JobDatas", "STOPNOW"), std::vector<std::string>{"<null>"});
    EXPECT_EQ(Column("SELECT SONSTIG FROM JobDatas", "SONSTIG"), std::vector<std::string>{""});

    Exec("UPDATE JobDatas SET SSTATUS='FATALERROR', ACTIVE='NO', STOPNOW='YES'");
    Exec(jobstate::ActivateUpdateStatement("3", "20260306 01:02:03", "20260306 02:02:03"));
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "SSTATUS"), std::vector<std::string>{"ENDED"});
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "ACTIVE"), std::vector<std::string>{"YES"});
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "STARTNEXTAT"), std::vector<std::string>{"20260306 02:02:03"});
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "STOPNOW"), std::vector<std::string>{"YES"});

    // The poll's unquoted key finds the text key of the same number only.
    Exec(jobstate::ActivateInsertStatement("31", "other", "", ""));
    EXPECT_EQ(Column(jobstate::PollStatement("3"), "SREGNAME"), std::vector<std::string>{"3"});
}

TEST_F(JobDatabaseTest, DeactivationAsksForAStopOnlyWhenAsked) {
    Exec(jobstate::ActivateInsertStatement("1", "a", "", ""));
    Exec(jobstate::ActivateInsertStatement("2", "b", "", ""));
    Exec(jobstate::DeactivateStatement("1", false));
    Exec(jobstate::DeactivateStatement("2", true));
    EXPECT_EQ(Column("SELECT * FROM JobDatas ORDER BY SREGNAME", "ACTIVE"), (std::vector<std::string>{"NO", "NO"}));
    EXPECT_EQ(Column("SELECT * FROM JobDatas ORDER BY SREGNAME", "STOPNOW"),
              (std::vector<std::string>{"<null>", "YES"}));
}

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

TEST_F(JobDatabaseTest, SumsCoverTheRangeAndResetsTouchOnlyTheirDay) {
    const auto stats = [&](const char* key, const char* day, int base) {
        Exec(std::string("INSERT INTO JobStats VALUES ('") + key + "', '" + day + "', " + std::to_string(base) + ", " +
             std::to_string(base + 1) + ", " + std::to_string(base + 2) + ", " + std::to_string(base + 3) + ", " +
             std::to_string(base + 4) + ", " + std::to_string(base + 5) + ", " + std::to_string(base + 6) + ")");
    };
    stats("0", "20260301", 10);
    stats("1", "20260301", 100);
    stats("0", "20260302", 1000);
    stats("0", "20260331", 5);
    stats("0", "20260228", 7000);   // last month
    stats("0", "20260401", 90000);  // next month

    jobstats::Sums sums{};
    EXPECT_EQ(jobstats::SumJobStats(query, {"20260301", "20260301"}, sums), jobstats::SumOutcome::Read);
    EXPECT_EQ(sums, (jobstats::Sums{110, 112, 114, 116, 118, 120, 122}));
    jobstats::SumJobStats(query, jobstats::CurrentMonthRange(testsupport::At(2026, 3, 15)), sums);
    EXPECT_EQ(sums.totalFiles, 1115);
    jobstats::SumJobStats(query, {"20260303", "20260303"}, sums);
    EXPECT_EQ(sums, jobstats::Sums{});

    EXPECT_TRUE(jobstats::RunReset(query, jobstats::TodayResetStatement("20260301")));
    EXPECT_TRUE(jobstats::RunReset(query, jobstats::YesterdayResetStatement("20260302")));
    EXPECT_EQ(Column("SELECT * FROM JobStats ORDER BY SDATE, SREGNAME", "SDATE"),
              (std::vector<std::string>{"20260228", "20260301", "20260301", "20260331", "20260401"}));
    EXPECT_EQ(Column("SELECT * FROM JobStats ORDER BY SDATE, SREGNAME", "IOTHERMOVED"),
              (std::vector<std::string>{"7006", "0", "0", "11", "90006"}));
}

TEST_F(JobDatabaseTest, AFailingReadKeepsZerosAndABusyQueryIsLeftAlone) {
    Exec("INSERT INTO JobStats VALUES ('0', '20260301', 1, 1, 1, 1, 1, 1, 1)");
    jobstats::Sums sums{};
    query.SetSQL("SELECT * FROM JobStats");
    query.Open();
    EXPECT_EQ(jobstats::SumJobStats(query, {"20260301", "20260301"}, sums), jobstats::SumOutcome::QueryBusy);
    EXPECT_EQ(sums, jobstats::Sums{});
    EXPECT_TRUE(query.Active());
    query.Close();

    Exec("DROP TABLE JobStats");
    EXPECT_EQ(jobstats::SumJobStats(query, {"20260301", "20260301"}, sums), jobstats::SumOutcome::Failed);
    EXPECT_EQ(sums, jobstats::Sums{});
    EXPECT_FALSE(query.Active());
    EXPECT_FALSE(jobstats::RunReset(query, jobstats::TodayResetStatement("20260301")));
    EXPECT_FALSE(query.Active());
}

}  // namespace
