/*
 * Exercises the service module's life cycle and its job database writes through ServiceFixture.
 * Each test registers jobs in the settings store with AddJob, calls the module's service handlers
 * (start, stop, pause, timer tick, job state and time writes), then compares the master and error
 * logs line by line and reads back the JobDatas and JobStats rows. The fixture's clock is set, so
 * every stamped log line begins with kStamp and due times can be spelled out exactly. Several
 * tests hold a ForeignWriteLock, drop tables or overwrite pages of the SQLite file to drive the
 * module's retry, deferred-write and repair paths, so the order of locking, calling and releasing
 * inside a test matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "CThPrintFile22.h"
#include "ServiceTestFixture.h"

using servicetest::ForeignWriteLock;
using servicetest::JobRow;
using servicetest::ServiceFixture;
using testsupport::ReadLines;

namespace {

// Prefix of every stamped master log line under the fixture's clock; report bodies and blank
// separators are written without it.
const std::string kStamp = "12/12/26 10:00:00 ";

// A print job (TYP "0") with no daily time and interval kind 0; the INTERVAL text "15 " with its
// trailing space still yields a next start 15 minutes after the start, 10:00:00 to 10:15:00, as
// the start test checks.
std::map<std::string, std::string> PrintJob(const std::string& name, const std::string& active) {
    return {{"NAME", name}, {"TYP", "0"}, {"ACTIVE", active}, {"RUNAT", ""}, {"INTERVALART", "0"}, {"INTERVAL", "15 "}};
}

// The counters of a finished run, as the job-end handler hands them on.
JobCounters RunCounters(std::vector<int> c) {
    // c needs at least seven entries in this order; the same order is used for the report lines
    // and the stored counters that StatsRows returns.
    JobCounters counters;
    counters.totalFiles = c[0];
    counters.tiffTotal = c[1];
    counters.tiffPrinted = c[2];
    counters.pagesPrinted = c[3];
    counters.tiffMoved = c[4];
    counters.otherTotal = c[5];
    counters.otherMoved = c[6];
    return counters;
}

// Lines of `lines` from `from` on.
std::vector<std::string> Tail(const std::vector<std::string>& lines, size_t from) {
    // from is clamped to the size, so asking for the lines of a 5-line log from 7 on gives an
    // empty vector rather than an iterator past the end.
    return {lines.begin() + static_cast<long>(std::min(from, lines.size())), lines.end()};
}

// Fills JobStats with rows over many pages; no connection may be open.
void FillJobStats(const std::function<void(const std::string&)>& sql) {
    // The recursive CTE yields i from 1 to 3000; each i becomes one row of job key '5' with its
    // own day text and all seven counters equal to i, which is the 3000 rows
    // ARebuildThatLostNoRowIsASuccessfulRepair counts.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO JobStats SELECT '5', printf('2026%04d', i), i, i, i, i, i, i, i FROM n");
}

// Page size in bytes that DamagePage and PagesOf assume the database file uses.
constexpr std::streamoff kPage = 4096;

// Garbles one page of the file; only while no connection of this process
// has it open.
void DamagePage(const std::string& database, std::streamoff page) {
    std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
    // Pages are numbered from 1, so page p starts at byte (p - 1) * 4096, and page 1 is the one
    // holding the file header.
    file.seekp((page - 1) * kPage);
    // Every byte of the page is overwritten with the same fill value.
    const std::string garbage(static_cast<size_t>(kPage), '\xab');
    file.write(garbage.data(), kPage);
    // An ASSERT in this void helper only returns from the helper; the calling test carries on
    // after a failed write.
    ASSERT_TRUE(file.good());
}

std::streamoff PagesOf(const std::string& database) {
    // Integer division drops a partial trailing page, so a 100 000-byte file counts as 24 pages.
    return static_cast<std::streamoff>(std::filesystem::file_size(database)) / kPage;
}

// A page in the middle of the file, one of JobStats' rows.
void DamageAPageOfJobStats(const std::string& database) {
    // Too few pages would put the middle page among the schema or JobDatas pages instead of the
    // JobStats rows.
    ASSERT_GT(PagesOf(database), 20) << "the rows fill too few pages";
    // For a 60-page file this overwrites page 30.
    DamagePage(database, PagesOf(database) / 2);
}

}  // namespace

TEST_F(ServiceFixture, StartWritesItsLinesAndGivesEveryJobItsRow) {
    AddJob("0", PrintJob("Fax in", "YES"));
    // ACTIVE "0" is not "YES", so this job gets an inactive row and no master log line.
    AddJob("1", {{"NAME", "Archive"}, {"TYP", "1"}, {"ACTIVE", "0"}});
    AddJob("2", {{"NAME", "Daily"}, {"TYP", "1"}, {"ACTIVE", "YES"}, {"RUNAT", "06:00:00"}});
    // Job 3's settings say YES while its row below records an earlier switch-off with its reason.
    AddJob("3", PrintJob("Failed", "YES"));
    AddJob("4", PrintJob("Was running", "no"));
    // The doubled apostrophe is SQL's escape, storing the text DON'T FOUND SOURCE DIRECTORY.
    Sql("INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS, SONSTIG) "
        "VALUES ('3', 'NO', 'Failed', 'FATALERROR', 'DON''T FOUND SOURCE DIRECTORY')");
    // Job 4's row is left STARTED, as after a run that never finished.
    Sql("INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS, SONSTIG, STARTNEXTAT) "
        "VALUES ('4', 'YES', 'Was running', 'STARTED', '', '')");

    bool started = true;
    // started is passed by reference; its value afterwards is not checked here.
    Module().ServiceStart(started);

    // Only jobs whose ACTIVE is "YES" get a line, in key order 0, 2, 3; job 3's line carries the
    // stored reason instead of starting it.
    const std::vector<std::string> expected = {
        "",
        kStamp + "ServiceStart     : QOR Zaze Dirirad Service",
        kStamp + "Active Jobs to run",
        kStamp + "Database file:",
        kStamp + "Quorvex Version: 1.0.3.4",
        kStamp + Database(),
        kStamp + "Print Job        : Fax in",
        kStamp + "Move Job         : Daily",
        kStamp +
            "Print Job        : Failed - switched off after an error: DON'T FOUND SOURCE DIRECTORY; "
            "activate it again in the control panel",
        kStamp + "Timer is enabled",
    };
    EXPECT_EQ(ReadLines(MasterLog()), expected);
    EXPECT_TRUE(timer->enabled);
    // The timer ticks every 1000 ms.
    EXPECT_EQ(timer->interval, 1000);

    auto rows = JobRows();
    // One row per configured job, inactive ones included.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows["0"].active, "YES");
    EXPECT_EQ(rows["0"].status, "ENDED");
    EXPECT_EQ(rows["0"].startedAt, "20261212 10:00:00");
    // Start time 10:00:00 plus the 15-minute interval.
    EXPECT_EQ(rows["0"].startNextAt, "20261212 10:15:00");
    EXPECT_EQ(rows["1"].active, "NO");
    EXPECT_EQ(rows["1"].status, "ENDED");
    // An inactive job stores no next start (NULL).
    EXPECT_EQ(rows["1"].startNextAt, std::nullopt);
    // 06:00:00 has already passed at 10:00:00, so the next run is 06:00:00 of the following day.
    EXPECT_EQ(rows["2"].startNextAt, "20261213 06:00:00");
    // A job switched off by an error stays off with its reason, in both
    // stores, even when its settings were set back on by hand.
    EXPECT_EQ(rows["3"].status, "FATALERROR");
    EXPECT_EQ(rows["3"].sonstig, "DON'T FOUND SOURCE DIRECTORY");
    EXPECT_EQ(rows["3"].active, "NO");
    EXPECT_EQ(rows["3"].startNextAt, std::nullopt);
    // The settings store is rewritten to NO as well.
    EXPECT_EQ(TRegistryDatas2(servicetest::kAppKey).ReadJobValue("3", "ACTIVE"), "NO");
    EXPECT_EQ(rows["4"].status, "ENDED");
    // The row's ACTIVE is stored as NO for the settings text "no".
    EXPECT_EQ(rows["4"].active, "NO");
    EXPECT_EQ(rows["4"].stopNow, "");
}

TEST_F(ServiceFixture, AJobWithAnUnusableDailyTimeKeepsTheOthersAndTheTimer) {
    // Hour 25 makes the daily time unusable.
    AddJob("0", {{"NAME", "Broken"}, {"TYP", "0"}, {"ACTIVE", "YES"}, {"RUNAT", "25:00:00"}});
    AddJob("1", PrintJob("Fine", "YES"));
    bool started = true;
    Module().ServiceStart(started);

    auto rows = JobRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows["0"].status, "ENDED");
    EXPECT_EQ(rows["0"].startNextAt, std::nullopt);  // never due until mended and activated
    EXPECT_EQ(rows["1"].startNextAt, "20261212 10:15:00");
    EXPECT_TRUE(timer->enabled);
    const auto errors = ReadLines(ErrorLog());
    // Exactly one error line, naming both the job and the rejected time.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Broken"), std::string::npos);
    EXPECT_NE(errors[0].find("25:00:00"), std::string::npos);
}

TEST_F(ServiceFixture, StopEndsStartedRowsAndWritesTheDailyReport) {
    AddJob("0", PrintJob("Fax in", "YES"));
    // A move job (TYP "1") with a 5-minute interval.
    AddJob("1", {{"NAME", "Archive"}, {"TYP", "1"}, {"ACTIVE", "YES"}, {"INTERVAL", "5"}});
    bool flag = true;
    Module().ServiceStart(flag);
    // Job 2 is configured after the start, so it has no row until stop writes one.
    AddJob("2", PrintJob("Added later", "0"));  // no row yet
    // Makes job 0 look like a run in progress that was switched off and asked to stop.
    Sql("UPDATE JobDatas SET SSTATUS='STARTED', ACTIVE='NO', STOPNOW='YES' WHERE SREGNAME='0'");
    Module().AddReportEntry("0", "Fax in", JobKind::Print);
    Module().AddReportEntry("1", "Archive", JobKind::Move);
    // Only job 0 gets counters; Archive's report therefore shows zeros.
    Module().AddRunStatistics("0", RunCounters({3, 2, 2, 5, 2, 1, 1}));
    // Counted here so that only the lines written by the stop are compared.
    const size_t linesBefore = ReadLines(MasterLog()).size();

    Module().ServiceStop(flag);

    auto rows = JobRows();
    EXPECT_EQ(rows["0"].status, "ENDED");
    EXPECT_EQ(rows["0"].active, "YES");  // the registry's text
    EXPECT_EQ(rows["0"].stopNow, "");
    EXPECT_EQ(rows["1"].status, "ENDED");
    // A job without a row gets END_IF_STARTED, carrying its settings text "0" as ACTIVE.
    EXPECT_EQ(rows["2"].status, "END_IF_STARTED");
    EXPECT_EQ(rows["2"].active, "0");
    EXPECT_FALSE(timer->enabled);

    const auto lines = ReadLines(MasterLog());
    const std::vector<std::string> tail(lines.begin() + static_cast<long>(linesBefore), lines.end());
    // A print report shows all seven counters in RunCounters' order (3, 2, 2, 5, 2, 1, 1); a move
    // report shows only the total and the other files moved.
    const std::vector<std::string> expected = {
        kStamp + "ServiceTryToStop : QOR Zaze Dirirad Service",
        "",
        "Daily Report for Print Job",
        "Job Name         : Fax in",
        "Total files found: 3",
        "Total .tiff files: 2",
        ".tiff printed    : 2",
        "pages printed    : 5",
        ".tiff moved      : 2",
        "Total other files: 1",
        "Other files moved: 1",
        "",
        "Daily Report for Move Job",
        "Job Name         : Archive",
        "Total files found: 0",
        "Other files moved: 0",
    };
    EXPECT_EQ(tail, expected);
}

TEST_F(ServiceFixture, PauseContinueShutdownAndDestroyWriteTheirLines) {
    bool flag = true;
    Module().ServiceStart(flag);
    const size_t before = ReadLines(MasterLog()).size();
    // Pausing disables the timer and continuing enables it again.
    Module().ServicePause(flag);
    EXPECT_FALSE(timer->enabled);
    Module().ServiceContinue(flag);
    EXPECT_TRUE(timer->enabled);
    Module().ServiceShutdown();
    Module().ServiceBeforeUninstall();
    // Nothing after ServiceBeforeUninstall's line adds more than the stop and version lines, so
    // this destroy leaves the log as it was.
    Module().ServiceDestroy();  // a second destroy writes nothing
    const auto lines = ReadLines(MasterLog());
    const std::vector<std::string> tail(lines.begin() + static_cast<long>(before), lines.end());
    const std::vector<std::string> expected = {
        kStamp + "ServicePaused    : QOR Zaze Dirirad Service", kStamp + "ServiceContinue  : QOR Zaze Dirirad Service",
        kStamp + "ServiceShutdown  : QOR Zaze Dirirad Service", kStamp + "ServiceBeforeUninstall",
        kStamp + "ServiceStop      : QOR Zaze Dirirad Service", kStamp + "Quorvex Version: 1.0.3.4",
    };
    EXPECT_EQ(tail, expected);
}

TEST_F(ServiceFixture, JobStateGivesUpAfterFiveAttemptsOnALockedDatabase) {
    AddJob("0", PrintJob("Fax in", "YES"));
    bool flag = true;
    Module().ServiceStart(flag);
    const size_t before = ReadLines(MasterLog()).size();
    {
        // The lock is released at the end of this block, after SetJobState has given up.
        ForeignWriteLock lock(Database());
        Module().SetJobState("0", "YES", "Fax in", "STARTED", "", "");
    }
    const auto lines = ReadLines(MasterLog());
    // A single error line for the whole call, not one per attempt.
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), kStamp + "ERROR, can't open Database, 1004");
    // The refused write changes nothing: the row still holds what the start wrote.
    EXPECT_EQ(JobRows()["0"].status, "ENDED");  // the row keeps its content
}

TEST_F(ServiceFixture, JobTimesUnderAnotherProgramsLockCountTowardNoRepair) {
    AddJob("0", PrintJob("Fax in", "YES"));
    bool flag = true;
    Module().ServiceStart(flag);
    const size_t before = ReadLines(MasterLog()).size();
    {
        ForeignWriteLock lock(Database());
        // Each of the six refused calls returns false and writes its own line.
        for (int i = 0; i < 6; ++i) EXPECT_FALSE(Module().SetJobTimes("0", "20261212 11:00:00", "20261212 11:15:00"));
    }
    // Refusals under another program's lock leave the error count at 0, so no repair is started.
    EXPECT_EQ(Module().DbErrorCount(), 0);
    // With the lock gone the write succeeds directly, without a repair line.
    EXPECT_TRUE(Module().SetJobTimes("0", "20261212 12:00:00", "20261212 12:15:00"));
    const std::vector<std::string> expected(6, kStamp + "ERROR, can't open Database, 1003 - locked by another program");
    EXPECT_EQ(Tail(ReadLines(MasterLog()), before), expected);
    EXPECT_EQ(JobRows()["0"].startedAt, "20261212 12:00:00");
}

TEST_F(ServiceFixture, FailingJobTimesCountUpAndTheNextCallRepairsFirstSayingWhatItFound) {
    AddJob("0", PrintJob("Fax in", "YES"));
    bool flag = true;
    Module().ServiceStart(flag);
    const size_t before = ReadLines(MasterLog()).size();
    // Dropping the table makes every job time write fail for a reason other than a lock.
    Sql("DROP TABLE JobDatas");  // a missing table is damage the repair mends
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(Module().SetJobTimes("0", "20261212 11:00:00", "20261212 11:15:00"));
    // Each failure raises the count by one and logs its number as "1003 - n".
    EXPECT_EQ(Module().DbErrorCount(), 4);
    // The fifth call repairs first, logs what the repair found, then writes and resets the count
    // to 0.
    EXPECT_TRUE(Module().SetJobTimes("0", "20261212 12:00:00", "20261212 12:15:00"));
    EXPECT_EQ(Module().DbErrorCount(), 0);

    const std::vector<std::string> expected = {
        kStamp + "ERROR, can't open Database, 1003 - 1",
        kStamp + "ERROR, can't open Database, 1003 - 2",
        kStamp + "ERROR, can't open Database, 1003 - 3",
        kStamp + "ERROR, can't open Database, 1003 - 4",
        kStamp + "Repair database succesfully, found: table JobDatas is missing; no row lost.",
    };
    EXPECT_EQ(Tail(ReadLines(MasterLog()), before), expected);
    Module().SetJobState("0", "YES", "Fax in", "ENDED", "", "");
    // After the repair the table exists again, so SetJobState can write the row.
    EXPECT_EQ(JobRows()["0"].status, "ENDED") << "the table is back";
}

TEST_F(ServiceFixture, StartUpUnderALockRepairsNothingAndWritesTheRowsOnceItIsFree) {
    AddJob("0", PrintJob("Fax in", "YES"));
    // A leftover row of a job that is no longer configured, which the start-up clean-up removes.
    Sql("INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS) VALUES ('7', 'YES', 'Gone', 'STARTED')");
    {
        ForeignWriteLock lock(Database());
        bool flag = true;
        Module().ServiceStart(flag);
        // A tick under the lock writes nothing and starts no job.
        Module().TimerLauf2Timer();  // still locked: nothing is written, no job starts
    }
    auto lines = ReadLines(MasterLog());
    int cleanUpFailures = 0;
    // The clean-up at start tries four times, each refusal logged with code 1001.
    for (const auto& line : lines) cleanUpFailures += line == kStamp + "ERROR, can't open Database, 1001";
    EXPECT_EQ(cleanUpFailures, 4);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         kStamp + "Database locked by another program: the job rows follow once it is free."),
              1);
    // "epair" matches both "Repair" and "repair", so no repair line of any kind was written under
    // the lock.
    for (const auto& line : lines) EXPECT_EQ(line.find("epair"), std::string::npos) << line;
    EXPECT_EQ(Module().DbErrorCount(), 0);
    // No row for job 0 while the lock held; its write waits in the module.
    EXPECT_EQ(JobRows().count("0"), 0u);

    // The first tick after the lock is gone runs the deferred clean-up and writes the waiting
    // rows.
    Module().TimerLauf2Timer();
    const auto rows = JobRows();
    EXPECT_EQ(rows.count("7"), 0u) << "the clean-up ran once the lock was gone";
    ASSERT_EQ(rows.count("0"), 1u);
    EXPECT_EQ(rows.at("0").status, "ENDED");
    // The due time is still computed from the start time, 10:00:00 plus 15 minutes.
    EXPECT_EQ(rows.at("0").startNextAt, "20261212 10:15:00");
    // No deferred write is left waiting.
    EXPECT_EQ(Module().PendingRowWrites(), 0u);
}

// The control panel's two writes a lost row's restore can meet, on a
// connection of their own: an activation (check and insert or update in one
// transaction) and a deactivation (the settings first, then the row).
void PanelWrite(const std::string& database, const std::string& key, bool activate) {
    // For a deactivation the settings are switched off before the row is written.
    if (!activate) TRegistryDatas2(servicetest::kAppKey).WriteJobValue(key, "ACTIVE", "NO");
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Waits up to 5000 ms for the module's transaction instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    // BEGIN IMMEDIATE takes the write lock before the existence check, so no other writer can
    // insert between the check and the insert; the UPDATE followed by the conditional INSERT
    // leaves exactly one row whether or not one was there.
    const std::string activation =
        "BEGIN IMMEDIATE;"
        "UPDATE JobDatas SET ACTIVE='YES', SSTATUS='ENDED', STARTEDAT='20261212 10:00:00', "
        "STARTNEXTAT='20261212 10:15:00' WHERE SREGNAME='" +
        key +
        "';"
        "INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS, SONSTIG, STARTEDAT, STARTNEXTAT) "
        "SELECT '" +
        key +
        "', 'YES', 'Raced', 'ENDED', '', '20261212 10:00:00', '20261212 10:15:00' "
        "WHERE NOT EXISTS (SELECT 1 FROM JobDatas WHERE SREGNAME='" +
        key +
        "');"
        "COMMIT;";
    const std::string deactivation = "UPDATE JobDatas SET ACTIVE='NO' WHERE SREGNAME='" + key + "'";
    // sqlite3_exec runs every statement of the script in turn and stops at the first error.
    EXPECT_EQ(sqlite3_exec(db, (activate ? activation : deactivation).c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST_F(ServiceFixture, ALostRowsRestoreRacingThePanelGivesOneRowAndNoActiveRowToAJobSwitchedOff) {
    AddJob("0", PrintJob("Raced", "YES"));
    bool flag = true;
    Module().ServiceStart(flag);
    TRegistryDatas2 store(servicetest::kAppKey);
    // 200 rounds, alternating an activation (even rounds) with a deactivation (odd rounds).
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const bool activate = round % 2 == 0;
        // Every round starts from no row and settings that say YES, so the restore always has a
        // row to write.
        Sql("DELETE FROM JobDatas");
        store.WriteJobValue("0", "ACTIVE", "YES");
        std::atomic<bool> go{false};
        std::thread panel([&] {
            while (!go) std::this_thread::yield();
            PanelWrite(Database(), "0", activate);
        });
        go = true;
        // The restore runs on this thread while the panel writes on its own connection.
        ServiceModuleTestAccess::RestoreLostJobRows(Module());
        panel.join();
        const auto rows = JobRows();  // fails on a second row of the job
        if (activate) {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows.at("0").active, "YES");
        } else if (!rows.empty()) {
            EXPECT_EQ(rows.at("0").active, "NO") << "a job switched off got an active row";
        }
    }
}

TEST_F(ServiceFixture, ApostrophesSurviveEveryStatement) {
    // Apostrophes, double quotes and a doubled apostrophe, each of which must reach the rows
    // verbatim.
    const std::string name = "O'Brien's \"faxes\" ''";
    AddJob("0", PrintJob(name, "YES"));
    bool flag = true;
    Module().ServiceStart(flag);
    Module().SetJobState("0", "NO", name, "FATALERROR", "CAN'T LOAD TIFF FILE", "");
    Module().AddReportEntry("0", name, JobKind::Print);
    Module().AddRunStatistics("0", RunCounters({1, 1, 0, 0, 1, 0, 0}));
    // The key "0'" becomes a row of its own rather than changing the statement.
    Module().SetJobState("0'", "YES", name, "ENDED", "", "");  // a key that is no number is only data
    auto rows = JobRows();
    EXPECT_EQ(rows["0"].name, name);
    EXPECT_EQ(rows["0"].sonstig, "CAN'T LOAD TIFF FILE");
    EXPECT_EQ(rows["0'"].status, "ENDED");
    EXPECT_EQ(StatsRows().size(), 1u);
    // No statement failed on the quoting.
    EXPECT_FALSE(testsupport::ReadFile(MasterLog()).find("ERROR, can't open Database") != std::string::npos);
}

TEST_F(ServiceFixture, RunStatisticsReachTheDayRowExactlyOnce) {
    Module().AddReportEntry("7", "Fax", JobKind::Print);
    Module().AddRunStatistics("7", RunCounters({1, 1, 1, 2, 1, 0, 0}));
    // Both runs of the same day add into one row: {1,1,1,2,1,0,0} plus {2,1,1,3,1,1,1} gives
    // {3,2,2,5,2,1,1}.
    Module().AddRunStatistics("7", RunCounters({2, 1, 1, 3, 1, 1, 1}));
    auto rows = StatsRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].day, "20261212");
    EXPECT_EQ(rows[0].counters, (std::vector<long long>{3, 2, 2, 5, 2, 1, 1}));

    // Two rows of one job and day (left by an earlier failed read) are
    // merged: neither stored count is lost, the run counts once.
    Sql("INSERT INTO JobStats VALUES ('7', '20261212', 10, 10, 10, 10, 10, 10, 10)");
    Module().AddRunStatistics("7", RunCounters({1, 0, 0, 0, 0, 1, 1}));
    rows = StatsRows();
    ASSERT_EQ(rows.size(), 1u);
    // Both stored rows plus the run, each added once: 3 + 10 + 1 = 14, 2 + 10 + 0 = 12, 5 + 10 + 0
    // = 15.
    EXPECT_EQ(rows[0].counters, (std::vector<long long>{14, 12, 12, 15, 12, 12, 12}));

    // A run that ends after midnight counts on the new day.
    clock->Set(testsupport::At(2026, 12, 13, 0, 0, 5));
    Module().AddRunStatistics("7", RunCounters({1, 1, 1, 1, 1, 0, 0}));
    rows = StatsRows();
    ASSERT_EQ(rows.size(), 2u);
    // The run opens a row for the new day; the earlier day's row is left as it was.
    EXPECT_EQ(rows[1].day, "20261213");
}

TEST_F(ServiceFixture, DailyReportWithResetStartsTheCountersAgain) {
    Module().AddReportEntry("0", "Fax", JobKind::Print);
    // A second entry for the same key keeps the name Fax and the print type.
    Module().AddReportEntry("0", "Renamed", JobKind::Move);  // the first start's name and type stay
    Module().AddRunStatistics("0", RunCounters({4, 4, 4, 4, 4, 0, 0}));
    // true writes the report and then resets the counters, so the second report shows zeros.
    Module().WriteDailyReport(true);
    Module().WriteDailyReport(false);
    const auto lines = ReadLines(MasterLog());
    // Each print report is ten lines (blank, heading, name, seven counters), so lines[13] is the
    // second report's total.
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[2], "Job Name         : Fax");
    EXPECT_EQ(lines[3], "Total files found: 4");
    EXPECT_EQ(lines[13], "Total files found: 0");
}

TEST_F(ServiceFixture, WithTheMasterLogOffTheCountersStillReachTheDatabase) {
    // With this setting value the master log file is never created.
    TRegistryDatas2(servicetest::kAppKey).WriteBaseValue("MASTERLOGENABLED", "yes");
    Module().AddReportEntry("0", "Fax", JobKind::Print);
    Module().AddRunStatistics("0", RunCounters({1, 1, 1, 1, 1, 0, 0}));
    Module().WriteDailyReport(true);
    Module().WriteDailyReport(false);
    EXPECT_FALSE(std::filesystem::exists(MasterLog()));
    // The statistics row is written regardless of the master log.
    EXPECT_EQ(StatsRows().size(), 1u);
}

TEST_F(ServiceFixture, StartUpRepairSaysOnlyWhetherItSucceededOrCouldNotRun) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        // Each case starts from a freshly created database and compares the lines after the six
        // start lines.
        std::vector<std::string> outcome;  // between the four clean-up failures and "Timer is enabled"
    };
    const std::string keepRows =
        "CREATE TRIGGER KeepRows BEFORE DELETE ON JobDatas BEGIN SELECT RAISE(ABORT, 'kept'); END";
    const std::string staleRow = "INSERT INTO JobDatas (SREGNAME, SSTATUS) VALUES ('7', 'ENDED')";
    const auto sql = [this](const std::string& statement) { Sql(statement); };
    const std::vector<Case> cases = {
        {"sound file, the clean-up refused",
         [&] {
             Sql(staleRow);
             Sql(keepRows);
         },
         {kStamp + "Database checked: no damage found, nothing repaired."}},
        {"rows lost by the repair",
         [&] {
             Sql(staleRow);
             Sql(keepRows);
             FillJobStats(sql);
             DamageAPageOfJobStats(Database());
         },
         {}},
        {"repair cannot run",
         [&] {
             // Removes the database and its WAL files, then puts a directory at its path so that
             // no repair can open it.
             for (const char* name : {"", "-wal", "-shm"}) std::filesystem::remove(Database() + name);
             std::filesystem::create_directory(Database());
         },
         {kStamp + "ERROR: CLOSE the Frontend if running and TRY to start from Windows service manager"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping the module makes Module() build a new one against the recreated files.
        module.reset();
        // remove_all also removes the directory the last case leaves at the database path.
        std::filesystem::remove_all(Database());
        for (const char* name : {"-wal", "-shm"}) std::filesystem::remove(Database() + name);
        std::filesystem::remove(MasterLog());
        servicetest::RunTool({QUORVEX_DB_TOOL, "create", dir.Path()});
        c.prepare();
        bool flag = true;
        Module().ServiceStart(flag);

        std::vector<std::string> expected(4, kStamp + "ERROR, can't open Database, 1001");
        expected.insert(expected.end(), c.outcome.begin(), c.outcome.end());
        expected.push_back(kStamp + "Timer is enabled");
        // Skips the six lines every start writes first (blank, header, two database lines,
        // version, path).
        EXPECT_EQ(Tail(ReadLines(MasterLog()), 6), expected);
        // The start-up repair leaves the error count at 0 in every case.
        EXPECT_EQ(Module().DbErrorCount(), 0);
    }
}

// A job database damaged before the start; four job time writes refused
// (no lock: a lock counts toward no repair), then the call that repairs first.
class JobTimesRepair : public ServiceFixture {
protected:
    // The master log lines of the repairing call.
    std::vector<std::string> RepairLines(const std::function<void()>& damage) {
        AddJob("0", PrintJob("Fax in", "YES"));
        // 3000 rows give the file enough pages for the damage helpers.
        FillJobStats([this](const std::string& statement) { Sql(statement); });
        damage();
        bool flag = true;
        Module().ServiceStart(flag);
        // The trigger refuses every update of STARTEDAT, so the writes fail for a reason other
        // than a lock and count toward a repair.
        Sql("CREATE TRIGGER RefuseTimes BEFORE UPDATE OF STARTEDAT ON JobDatas BEGIN SELECT RAISE(ABORT, 'no'); END");
        for (int i = 0; i < 4; ++i) Module().SetJobTimes("0", "20261212 11:00:00", "20261212 11:15:00");
        EXPECT_EQ(Module().DbErrorCount(), 4);
        // Dropped before the fifth call so that, after repairing, it can write.
        Sql("DROP TRIGGER RefuseTimes");
        const size_t before = ReadLines(MasterLog()).size();
        Module().SetJobTimes("0", "20261212 12:00:00", "20261212 12:15:00");
        EXPECT_EQ(JobRows()["0"].startedAt, "20261212 12:00:00");
        return Tail(ReadLines(MasterLog()), before);
    }
};

TEST_F(JobTimesRepair, ARepairThatLostRowsWritesItsLogLineByLine) {
    const auto tail = RepairLines([this] { DamageAPageOfJobStats(Database()); });
    ASSERT_GE(tail.size(), 2u) << "the log says what was lost";
    // The first line announces the repair; the repair's own log follows.
    EXPECT_EQ(tail[0], kStamp + "ERROR try to repair database.");
    EXPECT_EQ(tail[1].rfind(kStamp, 0), 0u) << "the log's first line is stamped";
    bool namesTheTable = false;
    for (size_t i = 1; i < tail.size(); ++i) {
        SCOPED_TRACE(tail[i]);
        if (i > 1) {
            EXPECT_NE(tail[i].rfind(kStamp, 0), 0u) << "the log's further lines follow unstamped";
        }
        EXPECT_FALSE(tail[i].empty());
        // A literal backslash-n would mean a line break was written as escape text instead of as a
        // new line.
        EXPECT_EQ(tail[i].find("\\n"), std::string::npos) << "a line break written as an escape";
        namesTheTable = namesTheTable || tail[i].find("JobStats") != std::string::npos;
    }
    EXPECT_TRUE(namesTheTable);

    // Each line is still escaped as log text; a last line break adds no line.
    const size_t linesBefore = ReadLines(MasterLog()).size();
    // Control characters in the text are written as escape text; each newline starts a new
    // unstamped line, and a final newline adds no empty line.
    ServiceModuleTestAccess::MasterLogTextLines(Module(), "Table X\x1b[2J: 1 row lost\nRow 'a\rb' unreadable\n");
    const std::vector<std::string> escaped = {kStamp + "Table X\\x1b[2J: 1 row lost", "Row 'a\\rb' unreadable"};
    EXPECT_EQ(Tail(ReadLines(MasterLog()), linesBefore), escaped);
}

TEST_F(ServiceFixture, RowsThePanelWritesBeforeAPutOffCleanUpSurviveIt) {
    AddJob("0", PrintJob("Stays on", "YES"));
    AddJob("1", PrintJob("Switched off", "YES"));
    AddJob("2", PrintJob("Switched on", "NO"));
    for (const char* key : {"0", "1", "2"}) {
        // Every job starts with a stale STARTED row under the name old.
        Sql(std::string("INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS, STARTEDAT, STARTNEXTAT) VALUES ('") +
            key + "', 'YES', 'old', 'STARTED', '20261211 08:00:00', '')");
    }
    {
        ForeignWriteLock lock(Database());
        bool flag = true;
        Module().ServiceStart(flag);
        Module().TimerLauf2Timer();
        // The clean-up and row writes wait as one pending write while the lock holds.
        ASSERT_EQ(Module().PendingRowWrites(), 1u) << "the clean-up waits for the lock";
    }
    // The control panel, a second later: job 2 activated, job 1 deactivated.
    clock->AdvanceSeconds(1);
    TRegistryDatas2 store(servicetest::kAppKey);
    store.WriteJobValue("2", "ACTIVE", "YES");
    // The panel's activation of job 2, with times one second after the start.
    Sql("UPDATE JobDatas SET ACTIVE='YES', SSTATUS='ENDED', STARTEDAT='20261212 10:00:01', "
        "STARTNEXTAT='20261212 10:15:01' WHERE SREGNAME='2'");
    store.WriteJobValue("1", "ACTIVE", "NO");
    Sql("UPDATE JobDatas SET ACTIVE='NO' WHERE SREGNAME='1'");

    clock->AdvanceSeconds(1);
    // Two seconds after the start the deferred clean-up runs; it must keep the panel's two writes.
    Module().TimerLauf2Timer();
    EXPECT_EQ(Module().PendingRowWrites(), 0u);
    auto rows = JobRows();
    EXPECT_EQ(rows["0"].active, "YES");
    EXPECT_EQ(rows["0"].status, "ENDED");
    EXPECT_EQ(rows["0"].name, "Stays on");
    // Job 0's row is written fresh from the tick time, 10:00:02 plus 15 minutes.
    EXPECT_EQ(rows["0"].startNextAt, "20261212 10:15:02");
    EXPECT_EQ(rows["1"].active, "NO");
    EXPECT_EQ(rows["1"].status, "ENDED");
    EXPECT_EQ(rows["2"].active, "YES");
    EXPECT_EQ(rows["2"].status, "ENDED");
    // Job 2 keeps the times the panel wrote.
    EXPECT_EQ(rows["2"].startedAt, "20261212 10:00:01");
    EXPECT_EQ(rows["2"].startNextAt, "20261212 10:15:01");
}

// Needs the repair to return an empty log when its rebuild kept every row.
TEST_F(JobTimesRepair, ARebuildThatLostNoRowIsASuccessfulRepair) {
    const auto lines = RepairLines([this] {
        // An index made last fills the last pages: damage there loses no row.
        Sql("CREATE INDEX StatsByDay ON JobStats (SDATE)");
        DamagePage(Database(), PagesOf(Database()));
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(kStamp + "Repair database succesfully, found: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("; no row lost."), std::string::npos) << lines[0];
    // All 3000 JobStats rows survive the rebuild.
    EXPECT_EQ(StatsRows().size(), 3000u);
}

// A worker the service gave up may report after the module is gone: its
// line is dropped instead of reaching a module that no longer exists.
TEST_F(ServiceFixture, AMasterErrorReporterOutlivingTheModuleDropsItsLines) {
    // The reporter is a copy that the test keeps after the module is gone.
    const MasterErrorReporter report = Module().MasterErrorLogReporter();
    report("ERROR, Job 'Mover': log file '/x' refused: a link");
    module.reset();
    // Sent after the module was reset, so it must not reach the error log.
    report("ERROR, Job 'Mover': destination folder '/y' refused: a link");
    EXPECT_EQ(ReadLines(ErrorLog()),
              std::vector<std::string>{kStamp + "ERROR, Job 'Mover': log file '/x' refused: a link"});
}
