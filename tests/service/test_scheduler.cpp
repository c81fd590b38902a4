/*
 * Tests of the scheduler module, driven by a fixture that holds the job store, the job database, a
 * settable clock, a timer and the list of running workers. Each test adds move jobs, starts the
 * service, sets due times or database rows, and calls Tick and Pump by hand, so every start and
 * every handled run end happens at a known point. Results are read back from the JobDatas rows,
 * the settings store, the master and error logs, and the worker list. The expected times show the
 * clock starting at 20261212 10:00:00 and a default interval of 15 minutes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "JobSchedule.h"
#include "SchedulerFixture.h"
#include "TestWorker.h"

using servicetest::SchedulerFixture;
using testsupport::At;
using testsupport::ReadLines;

namespace {

// Counts the lines of a file that contain `text` anywhere; the bool adds 1 or 0. The tests use it
// to show that a log line was written exactly once, not just that it appears somewhere.
int CountLines(const std::string& file, const std::string& text) {
    int n = 0;
    for (const auto& line : ReadLines(file)) n += line.find(text) != std::string::npos;
    return n;
}

}  // namespace

// Both jobs are due at the same second, but one tick starts only one of them, and either one may
// come first. So the first tick expects exactly one STARTED row and the second tick expects both.
TEST_F(SchedulerFixture, JobsDueInTheSameSecondStartInTwoTicks) {
    AddMoveJob("0", "First");
    AddMoveJob("1", "Second");
    StartService();
    SetDue("0", "20261212 09:59:59");
    SetDue("1", "20261212 09:59:59");

    Tick();
    auto rows = JobRows();
    EXPECT_EQ((rows["0"].status == "STARTED") + (rows["1"].status == "STARTED"), 1);
    Tick();
    rows = JobRows();
    EXPECT_EQ(rows["0"].status, "STARTED");
    EXPECT_EQ(rows["1"].status, "STARTED");
    // A started row has no next start until its run ends.
    EXPECT_EQ(rows["0"].startNextAt, "");
    EXPECT_TRUE(timer->enabled);

    ASSERT_TRUE(WaitForIdle());
    rows = JobRows();
    // The next start counts from the run's start.
    EXPECT_EQ(rows["0"].status, "ENDED");
    // The run began at the tick after the clock moved on to 10:00:00, and 10:15:00 is that start
    // plus the 15-minute interval. The next start is not counted from the run's end.
    EXPECT_EQ(rows["0"].startedAt, "20261212 10:00:00");
    EXPECT_EQ(rows["0"].startNextAt, "20261212 10:15:00");
}

// Due at exactly 10:00:00 while the clock reads 10:00:00, so the first tick leaves the job ENDED.
// A job starts only when the clock is strictly past its time, so one more second starts it.
TEST_F(SchedulerFixture, AJobStartsOnlyOnceTheClockIsPastItsTime) {
    AddMoveJob("0", "Exact");
    StartService();
    SetDue("0", "20261212 10:00:00");
    Tick();
    EXPECT_EQ(JobRows()["0"].status, "ENDED");
    clock->AdvanceSeconds(1);
    Tick();
    EXPECT_EQ(JobRows()["0"].status, "STARTED");
}

// With interval 0 the next start is the run's own start time. The run at 10:00:01 gives a next
// start of 10:00:01, so the job is due again at 10:00:02.
TEST_F(SchedulerFixture, AnIntervalOfZeroIsDueAgainAfterEveryRun) {
    AddMoveJob("0", "Always", {{"INTERVAL", "0"}});
    StartService();
    EXPECT_EQ(JobRows()["0"].startNextAt, "20261212 10:00:00");
    clock->AdvanceSeconds(1);
    Tick();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(JobRows()["0"].startNextAt, "20261212 10:00:01");
    clock->AdvanceSeconds(1);
    Tick();
    EXPECT_EQ(JobRows()["0"].status, "STARTED");
}

// Each case puts the clock at `now` and a window from `from` to `to` on a new job. A held job is
// written ENDED with startedAt set to now. A started job carries the window's next start to its
// worker.
TEST_F(SchedulerFixture, MaintenanceWindowHoldsTheJobAndBoundsTheRun) {
    struct Case {
        const char* name;
        TDateTime now;
        const char* from;
        const char* to;
        const char* runAt;
        bool starts;
        const char* nextOrWindow;  // the next start when held, else the worker's window start
    };
    // Worked examples: held at 01:30 in a 01:00 to 02:00 window, an interval job moves to 02:00
    // plus 15 minutes, which is 02:15, and a daily job moves to tomorrow's RUNAT 01:30. At 02:00
    // the job is still held, so both ends count as inside the window. Started at 10:00, the
    // worker's window is tomorrow's 01:00; started at 00:30, it is today's 01:00.
    const Case cases[] = {
        {"inside, interval job", At(2026, 12, 12, 1, 30, 0), "01:00:00", "02:00:00", "", false, "20261212 02:15:00"},
        {"inside, daily job", At(2026, 12, 12, 1, 30, 0), "01:00:00", "02:00:00", "01:30:00", false,
         "20261213 01:30:00"},
        {"bounds included", At(2026, 12, 12, 2, 0, 0), "01:00:00", "02:00:00", "", false, "20261212 02:15:00"},
        {"after, stops tomorrow", At(2026, 12, 12, 10, 0, 0), "01:00:00", "02:00:00", "", true, "20261213 01:00:00"},
        {"before, stops today", At(2026, 12, 12, 0, 30, 0), "01:00:00", "02:00:00", "", true, "20261212 01:00:00"},
        {"over midnight, evening", At(2026, 12, 12, 23, 30, 0), "23:00:00", "01:00:00", "", false, "20261213 01:15:00"},
        {"over midnight, small hours", At(2026, 12, 12, 0, 30, 0), "23:00:00", "01:00:00", "", true,
         "20261212 23:00:00"},
    };
    StartService();  // a run starts only while the service runs
    int key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock->Set(c.now);
        const std::string k = std::to_string(key++);
        AddMoveJob(
            k, c.name,
            {{"MAINTENANCE", "YES"}, {"MAINTENANCE_FROM", c.from}, {"MAINTENANCE_TO", c.to}, {"RUNAT", c.runAt}});
        // StartJob works on a JobDatas row, so each case first writes an ENDED row for its new
        // key.
        Sql("INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS) VALUES ('" + k + "', 'YES', 'x', 'ENDED')");
        Module().StartJob(k);
        const std::string now = FormatDateTime("yyyymmdd hh:nn:ss", c.now);
        if (c.starts) {
            // The worker list is shared with running workers, so it is read under its lock. back()
            // is the worker that StartJob has just added.
            std::lock_guard<std::mutex> lock(WorkerList().Lock);
            ASSERT_FALSE(WorkerList().Items.empty());
            TThPrintFile22* worker = WorkerList().Items.back();
            EXPECT_TRUE(worker->Start().hasMaintenance);
            EXPECT_EQ(FormatDateTime("yyyymmdd hh:nn:ss", worker->Start().maintenanceStart), c.nextOrWindow);
        } else {
            auto row = JobRows()[k];
            EXPECT_EQ(row.status, "ENDED");
            EXPECT_EQ(row.startedAt, now);
            EXPECT_EQ(row.startNextAt, c.nextOrWindow);
        }
        // Each case waits for its run to end, so the next case's worker is the last one in the
        // list.
        ASSERT_TRUE(WaitForIdle());
    }
}

// The test switches the job off for a page timeout, then restarts the service and checks that the
// job is still off. Only an activation in both the settings store and the database row brings it
// back.
TEST_F(SchedulerFixture, AWorkerPastItsPageDeadlineIsSwitchedOffInBothStoresAndStaysOffAcrossARestart) {
    // A missing source folder keeps the run in its set-up for a while.
    AddMoveJob("0", "Stuck", {{"IMGDIR", dir / "missing"}});
    StartService();
    Module().StartJob("0");
    // The run clears the deadline when it begins; set it until a tick sees it.
    for (int attempt = 0; attempt < 100 && RunningWorkers() > 0; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(WorkerList().Lock);
            ASSERT_EQ(WorkerList().Items.size(), 1u);
            TestWorker::PageDeadlineOf(*WorkerList().Items[0])
                .SetAt(PageDeadline::Clock::now() - std::chrono::seconds(1));
        }
        Tick();
        if (RunningWorkers() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(RunningWorkers(), 0u);
    const std::string reason = "Job timeout: a page did not finish within 300 s";
    auto row = JobRows()["0"];
    EXPECT_EQ(row.status, "FATALERROR");
    EXPECT_EQ(row.active, "NO");
    EXPECT_EQ(row.sonstig, reason);
    EXPECT_EQ(row.startNextAt, "");
    const std::string line = "FATAL ERROR, Job timeout, is deactivated : 'Stuck'";
    // The same line must appear once in each log, so the switch-off is logged once and not again
    // on later ticks.
    EXPECT_EQ(CountLines(MasterLog(), line), 1);
    EXPECT_EQ(CountLines(ErrorLog(), line), 1);
    TRegistryDatas2 store(servicetest::kAppKey);
    EXPECT_EQ(store.ReadJobValue("0", "ACTIVE"), "NO");
    // Further ticks leave the row alone; the job is not due any more.
    Tick();
    EXPECT_EQ(JobRows()["0"].status, "FATALERROR");
    EXPECT_TRUE(timer->enabled);

    // A restart, also after an administrator set the job back on in the
    // settings alone: still off in both stores, with its reason, and said so.
    store.WriteJobValue("0", "ACTIVE", "YES");
    // Destroying the module and calling StartService again is the restart. Just before it, the
    // store says ACTIVE YES, so this step shows that the store alone does not turn the job back
    // on.
    module.reset();
    StartService();
    row = JobRows()["0"];
    EXPECT_EQ(row.status, "FATALERROR");
    EXPECT_EQ(row.active, "NO");
    EXPECT_EQ(row.sonstig, reason);
    EXPECT_EQ(row.startNextAt, "");
    EXPECT_EQ(store.ReadJobValue("0", "ACTIVE"), "NO");
    EXPECT_EQ(CountLines(MasterLog(), "Move Job         : Stuck - switched off after an error: " + reason +
                                          "; activate it again in the control panel"),
              1);
    // An hour later the switched-off job is still not started.
    clock->AdvanceSeconds(3600);
    Tick();
    EXPECT_EQ(JobRows()["0"].status, "FATALERROR");

    // An activation in the control panel brings it back.
    std::filesystem::create_directories(dir / "missing");
    store.WriteJobValue("0", "ACTIVE", "YES");
    Sql("UPDATE JobDatas SET ACTIVE='YES', SSTATUS='ENDED', STARTEDAT='20261212 11:00:00', "
        "STARTNEXTAT='20261212 11:00:00' WHERE SREGNAME='0'");
    clock->AdvanceSeconds(1);
    Tick();
    EXPECT_EQ(JobRows()["0"].status, "STARTED");
}

// The log folder does not exist, so the run fails. The job is switched off in both stores, with
// the failure text kept in sonstig.
TEST_F(SchedulerFixture, AFailedRunSwitchesTheJobOff) {
    AddMoveJob("0", "No log", {{"LOGFILE", dir / "missing/job.log"}});
    StartService();
    Module().StartJob("0");
    ASSERT_TRUE(WaitForIdle());
    auto row = JobRows()["0"];
    EXPECT_EQ(row.status, "FATALERROR");
    EXPECT_EQ(row.sonstig, "LOG FILE DIR DON'T EXISTS");
    EXPECT_EQ(TRegistryDatas2(servicetest::kAppKey).ReadJobValue("0", "ACTIVE"), "NO");
    const std::string line = "FATAL ERROR, Job 'No log' is deactivated : LOG FILE DIR DON'T EXISTS";
    for (const auto& log : {MasterLog(), ErrorLog()}) {
        const auto lines = ReadLines(log);
        const auto hit = std::find_if(lines.begin(), lines.end(),
                                      [&](const std::string& l) { return l.find(line) != std::string::npos; });
        ASSERT_NE(hit, lines.end()) << log;
        // The fatal line must have a line after it before that next line is dereferenced. The next
        // line must carry the program's version.
        ASSERT_NE(hit + 1, lines.end());
        EXPECT_NE((hit + 1)->find("Quorvex Version: 1.0.3.4"), std::string::npos);
    }
}

// ACTIVE NO together with STOPNOW YES is what the panel writes. The tick must terminate the
// running worker. Once the run ends, STOPNOW is cleared and no next start is set.
TEST_F(SchedulerFixture, AStopRequestEndsTheRunAndLeavesTheJobOff) {
    AddMoveJob("0", "Busy", {{"IMGDIR", dir / "missing"}});
    StartService();
    Module().StartJob("0");
    // The panel deactivates the job while it runs.
    Sql("UPDATE JobDatas SET ACTIVE='NO', STOPNOW='YES' WHERE SREGNAME='0'");
    Tick();
    {
        std::lock_guard<std::mutex> lock(WorkerList().Lock);
        ASSERT_EQ(WorkerList().Items.size(), 1u);
        EXPECT_TRUE(WorkerList().Items[0]->Terminated());
    }
    ASSERT_TRUE(WaitForIdle());
    auto row = JobRows()["0"];
    EXPECT_EQ(row.active, "NO");
    EXPECT_EQ(row.stopNow, "");
    EXPECT_EQ(row.startNextAt, "");
}

TEST_F(SchedulerFixture, AMalformedNextStartSetsItsJobAsideAndTheOthersRun) {
    // The three malformed values are: a date and time whose fields are out of range, a value too
    // short to be a date, and a value with a letter among the digits.
    const char* const malformed[] = {"20261399 99:99:99", "1999", "2026121a 09:00:00"};
    AddMoveJob("9", "Good");
    for (int i = 0; i < 3; ++i) AddMoveJob(std::to_string(i), "Bad " + std::to_string(i));
    StartService();
    for (int i = 0; i < 3; ++i) SetDue(std::to_string(i), malformed[i]);  // each is dealt with once it comes first
    SetDue("9", "20261212 09:59:59");
    // Four ticks give each of the three malformed rows its turn first in line, plus one tick for
    // the good job. Every bad job is set aside with an empty next start and one error line in each
    // log, and the good job still starts.
    for (int tick = 0; tick < 4; ++tick) Tick();
    EXPECT_TRUE(timer->enabled);

    auto rows = JobRows();
    EXPECT_EQ(rows["9"].status, "STARTED");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(malformed[i]);
        EXPECT_EQ(rows[std::to_string(i)].status, "ENDED");
        EXPECT_EQ(rows[std::to_string(i)].startNextAt, "");
        const std::string line =
            "ERROR, Job 'Bad " + std::to_string(i) + "' has an invalid next start '" + malformed[i] + "'";
        EXPECT_EQ(CountLines(MasterLog(), line), 1);
        EXPECT_EQ(CountLines(ErrorLog(), line), 1);
    }
    // No line containing "Scheduler" may appear in the error log.
    EXPECT_EQ(CountLines(ErrorLog(), "Scheduler"), 0);
    ASSERT_TRUE(WaitForIdle());
    // A stop or pause during a tick is not undone by the tick.
    bool flag = true;
    Module().ServicePause(flag);
    Tick();
    EXPECT_FALSE(timer->enabled);
}

// The run's end arrives while another program holds a write lock on the database, so the row
// cannot be written and is kept as one pending write. The first tick after the lock is gone writes
// the row with the run's real start and next start.
TEST_F(SchedulerFixture, ARunThatEndsUnderAForeignLockReachesItsRowOnceTheLockIsGone) {
    AddMoveJob("0", "Locked out");
    StartService();
    SetDue("0", "20261212 09:59:59");
    Tick();
    ASSERT_EQ(JobRows()["0"].status, "STARTED");
    ASSERT_TRUE(WaitForQueuedHandler());
    {
        servicetest::ForeignWriteLock lock(Database());
        Pump();  // the run's end cannot be written
        clock->AdvanceSeconds(1);
        Tick();
        EXPECT_EQ(Module().PendingRowWrites(), 1u);
    }
    EXPECT_EQ(JobRows()["0"].status, "STARTED");
    EXPECT_EQ(RunningWorkers(), 0u);
    Tick();
    const auto row = JobRows()["0"];
    EXPECT_EQ(row.status, "ENDED");
    EXPECT_EQ(row.startedAt, "20261212 10:00:00");
    EXPECT_EQ(row.startNextAt, "20261212 10:15:00");
    EXPECT_EQ(Module().PendingRowWrites(), 0u);
    // Writing the kept-back row late adds no line containing "succesfully" to the master log.
    EXPECT_EQ(CountLines(MasterLog(), "succesfully"), 0);
}

// Both rows say STARTED with no worker running, as after a crash. The tick ends them and computes
// their next starts. With INTERVALART 1 and INTERVAL 2, the next start is two hours after 09:30,
// which is 11:30. The daily job's 06:00 has already passed today, so its next start is tomorrow's
// 06:00.
TEST_F(SchedulerFixture, AStartedRowWithoutARunningWorkerIsEndedWithItsNextStart) {
    AddMoveJob("0", "Interval", {{"INTERVALART", "1"}, {"INTERVAL", "2"}});
    AddMoveJob("1", "Daily", {{"RUNAT", "06:00:00"}});
    StartService();
    Sql("UPDATE JobDatas SET SSTATUS='STARTED', STARTEDAT='20261212 09:30:00', STARTNEXTAT=''");
    Tick();
    auto rows = JobRows();
    EXPECT_EQ(rows["0"].status, "ENDED");
    EXPECT_EQ(rows["0"].startNextAt, "20261212 11:30:00");
    EXPECT_EQ(rows["1"].status, "ENDED");
    EXPECT_EQ(rows["1"].startNextAt, "20261213 06:00:00");
    EXPECT_EQ(RunningWorkers(), 0u) << "neither is due yet";
}

// The daily report is written on the first tick of a new date and only then. The report entry is
// added before the first tick, so the report has something to list.
TEST_F(SchedulerFixture, TheFirstTickOfANewDayWritesTheReportWithReset) {
    AddMoveJob("0", "Mover");
    StartService();
    Module().AddReportEntry("0", "Mover", JobKind::Move);
    Tick();
    EXPECT_EQ(CountLines(MasterLog(), "Daily Report for Move Job"), 0);
    clock->Set(At(2026, 12, 13, 0, 0, 1));
    Tick();
    EXPECT_EQ(CountLines(MasterLog(), "Daily Report for Move Job"), 1);
    Tick();
    EXPECT_EQ(CountLines(MasterLog(), "Daily Report for Move Job"), 1);
    // A clock set back writes nothing until the date is past the last report.
    clock->Set(At(2026, 12, 12, 12, 0, 0));
    Tick();
    clock->Set(At(2026, 12, 13, 12, 0, 0));
    Tick();
    EXPECT_EQ(CountLines(MasterLog(), "Daily Report for Move Job"), 1);
}

// Four interval-0 jobs keep running while another thread pauses and continues the service five
// times and then stops it. Each file has its own size and a letter for its job, so a lost, doubled
// or cut file is found.
TEST_F(SchedulerFixture, SeveralRunsThroughPauseContinueAndStopLoseNoFile) {
    constexpr int kJobs = 4;
    constexpr int kFiles = 40;
    for (int j = 0; j < kJobs; ++j) {
        const std::string key = std::to_string(j);
        AddMoveJob(key, "Mover " + key, {{"INTERVAL", "0"}});
        for (int f = 0; f < kFiles; ++f) {
            testsupport::WriteFile(dir / ("in" + key + "/file" + std::to_string(f) + ".dat"),
                                   std::string(1000 + f, static_cast<char>('a' + j)));
        }
    }
    StartService();
    clock->AdvanceSeconds(1);

    // The service thread: pause, continue and finally stop while runs go on.
    std::atomic<bool> stopped{false};
    std::thread serviceThread([&] {
        bool flag = true;
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            Module().ServicePause(flag);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            Module().ServiceContinue(flag);
        }
        Module().ServiceStop(flag);
        stopped = true;
    });
    // The main thread: ticks and termination handlers.
    while (!stopped) {
        Tick();
        Pump();
        clock->AdvanceSeconds(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    serviceThread.join();
    ASSERT_TRUE(WaitForIdle());

    // Every file is whole, in its source folder or below its destination.
    for (int j = 0; j < kJobs; ++j) {
        const std::string key = std::to_string(j);
        for (int f = 0; f < kFiles; ++f) {
            const std::string name = "file" + std::to_string(f) + ".dat";
            const std::string expected(1000 + f, static_cast<char>('a' + j));
            int copies = 0;
            // A file counts wherever it lies under the job's source or destination folder. Exactly
            // one whole copy must be found.
            for (const auto& folder : {dir / ("in" + key), dir / ("out" + key)}) {
                for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
                    if (entry.is_regular_file() && entry.path().filename() == name) {
                        ++copies;
                        EXPECT_EQ(testsupport::ReadFile(entry.path()), expected) << entry.path();
                    }
                }
            }
            EXPECT_EQ(copies, 1) << key << "/" << name;
        }
    }
    // After the stop, no row may still say STARTED.
    for (const auto& [key, row] : JobRows()) EXPECT_NE(row.status, "STARTED") << key;
}

TEST_F(SchedulerFixture, AfterTheShutdownNoTickStartsARun) {
    AddMoveJob("0", "Running");
    AddMoveJob("1", "Due during the wait");
    StartService();
    SetDue("0", "20261212 09:59:58");
    Tick();
    ASSERT_EQ(RunningWorkers(), 1u);

    // Shutdown turns the timer off and terminates the running worker. The program then waits for
    // that worker to end.
    Module().ServiceShutdown();
    EXPECT_FALSE(timer->enabled);
    {
        std::lock_guard<std::mutex> lock(WorkerList().Lock);
        EXPECT_TRUE(WorkerList().Items[0]->Terminated());
    }
    // While the program waits for the runs to end, the timer would fire.
    SetDue("1", "20261212 09:59:59");
    clock->AdvanceSeconds(5);
    Tick();
    EXPECT_FALSE(timer->enabled);
    EXPECT_EQ(RunningWorkers(), 1u);
    EXPECT_EQ(JobRows()["1"].status, "ENDED");
}

TEST_F(SchedulerFixture, AJobWhoseWorkerRunsHoldsNoOtherDueJobBack) {
    AddMoveJob("0", "Running");
    AddMoveJob("1", "Waiting");
    StartService();
    SetDue("0", "20261212 09:59:58");
    Tick();
    ASSERT_EQ(RunningWorkers(), 1u);
    // The run's row due again, first in line: re-activated during the run,
    // or its 'STARTED' row kept back by a lock. Its end stays unpumped.
    Sql("UPDATE JobDatas SET SSTATUS='ENDED', STARTNEXTAT='20261212 09:59:58' WHERE SREGNAME='0'");
    SetDue("1", "20261212 09:59:59");

    Tick();
    EXPECT_EQ(JobRows()["1"].status, "STARTED");
    std::vector<std::string> keys;
    {
        std::lock_guard<std::mutex> lock(WorkerList().Lock);
        for (const TThPrintFile22* worker : WorkerList().Items) keys.push_back(worker->Start().jobKey);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "1"})) << "one run per job, one start per tick";
}

// Two row writes are kept back under the lock: job 0's run end, and the end of job 1's STARTED
// row, which has no worker. Each is logged once, not once per retrying tick. The ticks do not wait
// for the lock, which Release returning true shows.
TEST_F(SchedulerFixture, TicksUnderAForeignLockRetryQuietlyAndDoNotWaitForIt) {
    AddMoveJob("0", "Ends under the lock");
    AddMoveJob("1", "Left started", {{"INTERVAL", "60"}});
    StartService();
    SetDue("0", "20261212 09:59:59");
    Tick();
    ASSERT_TRUE(WaitForQueuedHandler());
    Sql("UPDATE JobDatas SET SSTATUS='STARTED', STARTEDAT='20261212 09:30:00', STARTNEXTAT='' WHERE SREGNAME='1'");
    const std::string lockLine = "ERROR, can't open Database, 1004";
    {
        servicetest::ForeignWriteLock lock(Database());
        Pump();  // the run's end is kept back: one line
        for (int tick = 0; tick < 6; ++tick) {
            clock->AdvanceSeconds(1);
            Tick();  // the first finds row 1 without a worker: its end is kept back too
        }
        EXPECT_EQ(Module().PendingRowWrites(), 2u);
        EXPECT_EQ(CountLines(MasterLog(), lockLine), 2) << "one line per kept-back write";
        // The ticks returned while the other program still held its lock.
        EXPECT_TRUE(lock.Release());
    }
    Tick();
    EXPECT_EQ(Module().PendingRowWrites(), 0u);
    const auto rows = JobRows();
    EXPECT_EQ(rows.at("0").status, "ENDED");
    // Once the lock is gone, both kept-back rows are written. Job 1's next start is 09:30 plus its
    // interval of 60, which is 10:30.
    EXPECT_EQ(rows.at("0").startNextAt, "20261212 10:15:00");
    EXPECT_EQ(rows.at("1").status, "ENDED");
    EXPECT_EQ(rows.at("1").startNextAt, "20261212 10:30:00");
    EXPECT_EQ(CountLines(MasterLog(), lockLine), 2);
    EXPECT_EQ(CountLines(MasterLog(), "1003"), 0) << "retries count no failed statements";
}

// Each of six starts, 7 seconds apart, fails its row writes under the lock. None of these counts
// as a database error, and no line containing "epair" is logged. At least four lines say the
// database was locked by another program.
TEST_F(SchedulerFixture, RunsUnderAForeignLockForManyStartsAreNeverTakenForDamage) {
    AddMoveJob("0", "Always", {{"INTERVAL", "0"}});
    StartService();
    {
        servicetest::ForeignWriteLock lock(Database());
        // Each start under the lock fails its row writes, as every tick
        // would for as long as the other program holds the file.
        for (int start = 0; start < 6; ++start) {
            clock->AdvanceSeconds(7);
            Tick();
            ASSERT_TRUE(WaitForIdle());
        }
        EXPECT_EQ(Module().DbErrorCount(), 0);
    }
    EXPECT_GE(CountLines(MasterLog(), "1003 - locked by another program"), 4);
    EXPECT_EQ(CountLines(MasterLog(), "epair"), 0);
    // The first start after the lock writes out the pending rows. The tick after that finds the
    // job due again and starts it.
    clock->AdvanceSeconds(7);
    Tick();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Module().PendingRowWrites(), 0u);
    clock->AdvanceSeconds(1);
    Tick();
    EXPECT_EQ(JobRows()["0"].status, "STARTED") << "the job runs again once the lock is gone";
}

TEST_F(SchedulerFixture, AJobDatabaseMadeAnewDuringARunGetsTheJobsRowBack) {
    AddMoveJob("0", "Mover");
    StartService();
    SetDue("0", "20261212 09:59:59");
    Tick();
    ASSERT_TRUE(WaitForQueuedHandler());
    // The database file and its -wal and -shm files are removed, and the tool creates an empty
    // database while the run is going. Pump then handles the run's end, which finds no row for the
    // job. The run writes the row again from the job's settings and its own start, and logs this
    // once.
    for (const char* name : {"", "-wal", "-shm"}) std::filesystem::remove(Database() + name);
    servicetest::RunTool({QUORVEX_DB_TOOL, "create", dir.Path()});
    Pump();  // the run's end finds no row

    auto row = JobRows()["0"];
    EXPECT_EQ(row.active, "YES");
    EXPECT_EQ(row.status, "ENDED");
    EXPECT_EQ(row.startedAt, "20261212 10:00:00");
    EXPECT_EQ(row.startNextAt, "20261212 10:15:00");
    EXPECT_EQ(CountLines(MasterLog(), "Job 'Mover' had lost its row in the job database: written again"), 1);

    clock->Set(At(2026, 12, 12, 10, 15, 1));
    Tick();
    EXPECT_EQ(JobRows()["0"].status, "STARTED");
}

// Another program deletes all rows. Within 60 seconds a tick writes the rows back, but only for
// active jobs, each with the last start and next start the scheduler knew.
TEST_F(SchedulerFixture, ActiveJobsWhoseRowsAnotherProgramDeletedGetThemBackWithinAMinute) {
    AddMoveJob("0", "Mover");
    AddMoveJob("1", "Daily", {{"RUNAT", "12:00:00"}});
    AddMoveJob("2", "Off", {{"ACTIVE", "NO"}});
    StartService();
    clock->Set(At(2026, 12, 12, 10, 15, 1));
    Tick();
    ASSERT_TRUE(WaitForIdle());
    const std::string lost = "had lost its row in the job database: written again";
    // Moves the clock on, ticks once, and reports whether job 0's row exists again.
    const auto restoredWithin = [&](int seconds) {
        clock->AdvanceSeconds(seconds);
        Tick();
        return JobRows().count("0") == 1;
    };

    // Between two runs: the rows come back as they were.
    clock->Set(At(2026, 12, 12, 10, 20, 0));
    Sql("DELETE FROM JobDatas");
    ASSERT_TRUE(restoredWithin(60));
    auto rows = JobRows();
    EXPECT_EQ(rows["0"].active, "YES");
    EXPECT_EQ(rows["0"].status, "ENDED");
    // The restored row keeps the run from 10:15:01, with its next start 15 minutes later, at
    // 10:30:01.
    EXPECT_EQ(rows["0"].startedAt, "20261212 10:15:01");
    EXPECT_EQ(rows["0"].startNextAt, "20261212 10:30:01");
    EXPECT_EQ(rows["1"].startNextAt, "20261212 12:00:00");
    EXPECT_EQ(rows.count("2"), 0u) << "a job that is off gets no row";
    EXPECT_EQ(CountLines(MasterLog(), "Job 'Mover' " + lost), 1);
    EXPECT_EQ(CountLines(MasterLog(), "Job 'Daily' " + lost), 1);
    EXPECT_EQ(CountLines(MasterLog(), "Job 'Off' " + lost), 0);
    clock->Set(At(2026, 12, 12, 10, 30, 2));
    Tick();
    EXPECT_EQ(JobRows()["0"].status, "STARTED");
    ASSERT_TRUE(WaitForIdle());

    // Past the next start while the row was gone: due at once.
    Sql("DELETE FROM JobDatas");
    // The row is gone while 10:45:02 and 12:00 both pass. The tick that restores job 0 at 12:31
    // also finds it due and starts it. The next tick starts the daily job, whose 12:00 run was
    // missed.
    clock->Set(At(2026, 12, 12, 12, 30, 0));
    ASSERT_TRUE(restoredWithin(60));
    EXPECT_EQ(CountLines(MasterLog(), "Job 'Mover' " + lost), 2);
    EXPECT_EQ(JobRows()["0"].status, "STARTED") << "due since 10:45:02, started by the same tick";
    Tick();
    EXPECT_EQ(JobRows()["1"].status, "STARTED") << "the daily run missed while its row was gone";
}
