// The job database port over a real dest.ABS: the statements run against
// the database, so a quoting fault shows as a failed statement or a wrong
// row. No widgets.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

#include "ABSDatabase.h"
#include "ABSQuery.h"
#include "JobDatabaseSchema.h"
#include "ProgramIdentity.h"
#include "TestSupport.h"
#include "ports/AbsJobDatabase.h"

namespace {

using Write = JobDatabase::Write;

// Each test gets a fresh database file in its own temporary folder; members initialise in
// declaration order, so folder exists before path is derived from it, and path before the port and
// the fixture's connection use it. The fixture's TABSDatabase and query form a second connection
// that seeds and reads rows apart from the port.
class AbsJobDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        jobdb::CreateJobDatabase(path);
        port.Open();
    }
    void Exec(const std::string& sql) {
        query.SetSQL(sql);
        query.ExecSQL();
        query.Close();
    }
    // Returns one column of every row as text, mapping NULL to "<null>" so a test can tell a NULL
    // cell from an empty string, as the STOPNOW and SONSTIG checks below do.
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
    // Takes the name before the two times, unlike the port's Activate, and answers the port's name
    // request with it.
    JobDatabase::WriteResult Activate(const std::string& key, const std::string& name, const std::string& now,
                                      const std::string& next) {
        return port.Activate(key, now, next, [name] { return name; });
    }
    // True when the port's poll, write and statistics queries are all closed; the tests end with
    // it after each kind of call.
    bool NoQueryOpen() {
        return !port.PollQuery().Active() && !port.WriteQuery().Active() && !port.StatisticsQuery().Active();
    }

    testsupport::TempDir folder{"quorvex-panel-data"};
    std::string path = identity::JobDatabasePathIn(folder.Path());
    AbsJobDatabase port{path};
    TABSDatabase database{path};
    TABSQuery query{database};
};

TEST_F(AbsJobDatabaseTest, ActivationKeepsApostrophesAndLeavesStopRequestsAlone) {
    // Records whether the port asked for the job's name, which the first activation of a job
    // without a row does.
    bool named = false;
    EXPECT_EQ(port.Activate("3", "20260305 07:08:09", "20260305 07:18:09",
                            [&named] {
                                named = true;
                                return std::string("Bob's 'night' faxes");
                            })
                  .outcome,
              Write::Done);
    EXPECT_TRUE(named);
    // A new row stores the name with its apostrophes intact, leaves STOPNOW NULL and sets SONSTIG
    // to an empty string.
    EXPECT_EQ(Column("SELECT SNAME FROM JobDatas", "SNAME"), std::vector<std::string>{"Bob's 'night' faxes"});
    EXPECT_EQ(Column("SELECT STOPNOW FROM JobDatas", "STOPNOW"), std::vector<std::string>{"<null>"});
    EXPECT_EQ(Column("SELECT SONSTIG FROM JobDatas", "SONSTIG"), std::vector<std::string>{""});

    // A job with a row keeps its name: none is asked.
    Exec("UPDATE JobDatas SET SSTATUS='FATALERROR', ACTIVE='NO', STOPNOW='YES'");
    named = false;
    port.Activate("3", "20260306 01:02:03", "20260306 02:02:03", [&named] {
        named = true;
        return std::string("other");
    });
    EXPECT_FALSE(named);
    // Reactivating a finished row resets SSTATUS to ENDED, ACTIVE to YES and STARTNEXTAT to the
    // new next time, but keeps the STOPNOW request and the stored name.
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "SSTATUS"), std::vector<std::string>{"ENDED"});
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "ACTIVE"), std::vector<std::string>{"YES"});
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "STARTNEXTAT"), std::vector<std::string>{"20260306 02:02:03"});
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "STOPNOW"), std::vector<std::string>{"YES"});
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "SNAME"), std::vector<std::string>{"Bob's 'night' faxes"});

    // A running row keeps its run's state and times.
    Exec("UPDATE JobDatas SET SSTATUS='STARTED', STARTEDAT='run', STARTNEXTAT='run'");
    // Through the helper: name "", now "20260307 00:00:00", next "x"; with SSTATUS STARTED the row
    // keeps STARTNEXTAT "run" instead of taking "x".
    Activate("3", "", "20260307 00:00:00", "x");
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "SSTATUS"), std::vector<std::string>{"STARTED"});
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "STARTNEXTAT"), std::vector<std::string>{"run"});
    EXPECT_TRUE(NoQueryOpen());
}

// The service's restore writes a missing row the same way: another
// connection trying it between the activation's check and its insert
// must wait for the activation, or the job ends with two rows.
TEST_F(AbsJobDatabaseTest, AnActivationsCheckAndInsertLetNoOtherWriterBetween) {
    std::string between;
    // The name callback runs after the activation has found no row for "4" and before it inserts,
    // so the fixture's insert from here tests whether a second connection can write in that gap.
    const auto result = port.Activate("4", "20260305 07:08:09", "20260305 07:18:09", [&] {
        try {
            Exec("INSERT INTO JobDatas (SREGNAME, ACTIVE, SSTATUS) VALUES ('4', 'YES', 'ENDED')");
            between = "inserted";
        } catch (const std::exception& error) {
            between = error.what();
            query.Close();
        }
        return std::string("Restored");
    });
    EXPECT_EQ(result.outcome, Write::Done) << result.error;
    EXPECT_NE(between, "inserted") << "the other writer got in between";
    // Exactly one row for "4", named by the activation, shows the other insert never landed.
    EXPECT_EQ(Column("SELECT * FROM JobDatas WHERE SREGNAME='4'", "SNAME"), (std::vector<std::string>{"Restored"}));
    EXPECT_TRUE(NoQueryOpen());

    // A failure inside leaves nothing half-written and the connection free for the next write.
    const auto failed = port.Activate("5", "20260305 07:08:09", "20260305 07:18:09",
                                      []() -> std::string { throw std::runtime_error("no name"); });
    // A throwing name callback gives Failed and leaves no row for "5".
    EXPECT_EQ(failed.outcome, Write::Failed);
    EXPECT_EQ(Column("SELECT * FROM JobDatas WHERE SREGNAME='5'", "SNAME"), std::vector<std::string>{});
    EXPECT_EQ(Activate("5", "Later", "20260305 07:08:09", "20260305 07:18:09").outcome, Write::Done);
    // No write lock is left behind for the service.
    Exec("INSERT INTO JobStats (SREGNAME, SDATE, ITOTALFILES) VALUES ('5', '20260305', 1)");
}

// Keys "31" and "it's" sit beside "3" to show the lookup matches the whole key and copes with a
// quote inside it.
TEST_F(AbsJobDatabaseTest, ThePollFindsTheJobsOwnRowOnly) {
    Activate("3", "three", "", "");
    Activate("31", "other", "", "");
    Activate("it's", "quoted", "", "");
    Exec(
        "UPDATE JobDatas SET SSTATUS='ENDED', STARTNEXTAT='20260305 07:18:09', SONSTIG='x', STARTEDAT='s' "
        "WHERE SREGNAME='3'");
    const auto state = port.JobState("3");
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->status, "ENDED");
    EXPECT_EQ(state->startNextAt, "20260305 07:18:09");
    EXPECT_EQ(state->errorText, "x");
    EXPECT_EQ(state->startedAt, "s");
    EXPECT_TRUE(state->active);
    EXPECT_TRUE(port.JobState("it's").has_value());
    EXPECT_FALSE(port.JobState("4").has_value());
    // A key containing quotes and an OR clause is compared as one literal value, so it finds no
    // row.
    EXPECT_FALSE(port.JobState("3' OR '1'='1").has_value());
    EXPECT_EQ(port.JobRowActive("3"), std::optional<bool>(true));
    EXPECT_EQ(port.JobRowActive("4"), std::nullopt);
    EXPECT_TRUE(NoQueryOpen());
}

TEST_F(AbsJobDatabaseTest, DeactivationAsksForAStopOnlyWhileARunGoesOn) {
    Activate("1", "a", "", "");
    Activate("2", "b", "", "");
    EXPECT_EQ(port.Deactivate("1").outcome, Write::Done);
    EXPECT_EQ(port.JobRowActive("1"), std::optional<bool>(false));
    EXPECT_FALSE(port.JobState("1")->active) << "the poll sees the switch";
    Exec("UPDATE JobDatas SET SSTATUS='STARTED' WHERE SREGNAME='2'");
    EXPECT_EQ(port.Deactivate("2").outcome, Write::Done);
    // Both rows end with ACTIVE NO; only the STARTED one, "2", gets STOPNOW YES, while the idle
    // one keeps NULL.
    EXPECT_EQ(Column("SELECT * FROM JobDatas ORDER BY SREGNAME", "ACTIVE"), (std::vector<std::string>{"NO", "NO"}));
    EXPECT_EQ(Column("SELECT * FROM JobDatas ORDER BY SREGNAME", "STOPNOW"),
              (std::vector<std::string>{"<null>", "YES"}));
}

TEST_F(AbsJobDatabaseTest, ALockHeldByAnotherProgramIsBusyAndOtherErrorsFail) {
    // A plain sqlite3 connection to the same file takes an exclusive lock, so the port's write
    // cannot start and reports Busy with an error text rather than Failed.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const JobDatabase::WriteResult busy = Activate("1", "a", "", "");
    EXPECT_EQ(busy.outcome, Write::Busy);
    EXPECT_FALSE(busy.error.empty());
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(Activate("1", "a", "", "").outcome, Write::Done);

    // With JobDatas dropped every port call on it fails: the write is Failed, JobRowActive gives
    // nullopt like a missing row, JobState throws and ClearJobRows returns false, and still no
    // query stays open.
    Exec("DROP TABLE JobDatas");
    const JobDatabase::WriteResult failed = port.Deactivate("1");
    EXPECT_EQ(failed.outcome, Write::Failed);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(port.JobRowActive("1"), std::nullopt);
    EXPECT_THROW(port.JobState("1"), std::exception);
    EXPECT_FALSE(port.ClearJobRows("1"));
    EXPECT_TRUE(NoQueryOpen());
}

TEST_F(AbsJobDatabaseTest, ClearingAJobDropsItsStateRowAndCountersOnly) {
    Activate("it's", "a", "", "");
    Activate("2", "b", "", "");
    // The key is written as the SQL literal 'it''s', the doubled apostrophe standing for one.
    Exec("INSERT INTO JobStats VALUES ('it''s', '20260301', 1, 1, 1, 1, 1, 1, 1)");
    Exec("INSERT INTO JobStats VALUES ('2', '20260301', 1, 1, 1, 1, 1, 1, 1)");
    EXPECT_TRUE(port.ClearJobRows("it's"));
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "SREGNAME"), std::vector<std::string>{"2"});
    EXPECT_EQ(Column("SELECT * FROM JobStats", "SREGNAME"), std::vector<std::string>{"2"});
}

TEST_F(AbsJobDatabaseTest, SumsCoverTheRangeAndResetsTouchOnlyTheirDay) {
    // Inserts one JobStats row whose seven counters are base to base+6, so each sum below can be
    // checked by adding bases.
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
    // A one-day range adds both jobs' rows for 20260301: 10+100=110 for the first counter up to
    // 16+106=122 for the last.
    EXPECT_EQ(port.SumJobStats({"20260301", "20260301"}, sums), jobstats::SumOutcome::Read);
    EXPECT_EQ(sums, (jobstats::Sums{110, 112, 114, 116, 118, 120, 122}));
    // Over March 2026 the first counter sums 10+100+1000+5=1115; the rows for 20260228 and
    // 20260401 fall outside.
    port.SumJobStats(jobstats::CurrentMonthRange(testsupport::At(2026, 3, 15)), sums);
    EXPECT_EQ(sums.totalFiles, 1115);
    // A day without rows gives all zeros, overwriting the March totals left in sums.
    port.SumJobStats({"20260303", "20260303"}, sums);
    EXPECT_EQ(sums, jobstats::Sums{});

    // ResetDayCounters keeps the 20260301 rows with zeroed counters and DeleteDayCounters removes
    // the 20260302 row; other days keep their last counter, e.g. 7000+6=7006 and 5+6=11.
    EXPECT_TRUE(port.ResetDayCounters("20260301"));
    EXPECT_TRUE(port.DeleteDayCounters("20260302"));
    EXPECT_EQ(Column("SELECT * FROM JobStats ORDER BY SDATE, SREGNAME", "SDATE"),
              (std::vector<std::string>{"20260228", "20260301", "20260301", "20260331", "20260401"}));
    EXPECT_EQ(Column("SELECT * FROM JobStats ORDER BY SDATE, SREGNAME", "IOTHERMOVED"),
              (std::vector<std::string>{"7006", "0", "0", "11", "90006"}));
    EXPECT_TRUE(NoQueryOpen());
}

TEST_F(AbsJobDatabaseTest, AFailingReadKeepsZerosAndABusyQueryIsLeftAlone) {
    Exec("INSERT INTO JobStats VALUES ('0', '20260301', 1, 1, 1, 1, 1, 1, 1)");
    jobstats::Sums sums{};
    // The statistics query is opened from outside; the sum then reports QueryBusy, keeps sums at
    // zero and leaves that query open rather than closing it.
    port.StatisticsQuery().SetSQL("SELECT * FROM JobStats");
    port.StatisticsQuery().Open();
    EXPECT_EQ(port.SumJobStats({"20260301", "20260301"}, sums), jobstats::SumOutcome::QueryBusy);
    EXPECT_EQ(sums, jobstats::Sums{});
    EXPECT_TRUE(port.StatisticsQuery().Active());
    port.StatisticsQuery().Close();

    Exec("DROP TABLE JobStats");
    // With JobStats dropped the sum reports Failed with zeros, and the reset and delete return
    // false.
    EXPECT_EQ(port.SumJobStats({"20260301", "20260301"}, sums), jobstats::SumOutcome::Failed);
    EXPECT_EQ(sums, jobstats::Sums{});
    EXPECT_FALSE(port.ResetDayCounters("20260301"));
    EXPECT_FALSE(port.DeleteDayCounters("20260301"));
    EXPECT_TRUE(NoQueryOpen());
}

}  // namespace
