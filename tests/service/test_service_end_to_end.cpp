// The real service program running move jobs under the service manager.

#include <gtest/gtest.h>

#include <signal.h>

#include <random>

#include "RunProgram.h"
#include "EndToEndFixture.h"
#include "test_worker_support.h"

using testsupport::ReadFile;
using testsupport::ReadLines;
using testsupport::RunProgram;
using testsupport::WaitUntil;

namespace {

using servicetest::EndToEnd;

// Builds distinct, checkable contents: "fax ", the number, then i % 97 '#' characters, so lengths
// differ from file to file. For example, Content(100) is "fax 100###". Later checks rebuild the
// expected content from a file's number and compare.
std::string Content(int i) { return "fax " + std::to_string(i) + std::string(static_cast<size_t>(i % 97), '#'); }

}  // namespace

// Five files exist before the start and three arrive only after a completion line, so at least two
// runs must each move files into the same day folder.
TEST_F(EndToEnd, AMoveJobMovesWhatIsThereAndWhatArrives) {
    const std::string in = dir / "in";
    const std::string out = dir / "out";
    AddMoveJob(in, out);
    for (int i = 0; i < 5; ++i) testsupport::WriteFile(in + "/early" + std::to_string(i) + ".tif", Content(i));
    Start();
    // The files land in a day subfolder of out (see the reads below), so this count includes them.
    ASSERT_TRUE(WaitUntil([&] { return FilesBelow(out).size() == 5; }));
    // The late files come after the first run has ended, so a later run takes them.
    ASSERT_TRUE(WaitUntil(
        [&] { return workertest::CountLinesContaining(ReadLines(JobLog()), "Move files Job complete :Mover") >= 1; }));
    // Written only after the completion line appears, so the first run cannot have listed them.
    for (int i = 0; i < 3; ++i) testsupport::WriteFile(in + "/late" + std::to_string(i) + ".pdf", Content(i));
    ASSERT_TRUE(WaitUntil([&] { return FilesBelow(out).size() == 8; }));
    Stop();

    EXPECT_TRUE(FilesBelow(in).empty());
    const std::string day = FormatDateTime("yyyymmdd", Now());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadFile(out + "/" + day + "/early" + std::to_string(i) + ".tif"), Content(i));

    const auto log = ReadLines(JobLog());
    EXPECT_GE(workertest::CountLinesContaining(log, "START MOVE JOB, NAME   : Mover"), 2);
    // Exactly 8 moved lines: every file was moved once into today's folder, and none was moved
    // twice.
    EXPECT_EQ(workertest::CountLinesContaining(log, "FILE MOVED TO           : '" + out + "/" + day + "/"), 8);
    EXPECT_GE(workertest::CountLinesContaining(log, " files for MOVING"), 2);
    EXPECT_GE(workertest::CountLinesContaining(log, "No more files in       : " + in), 2);
    EXPECT_GE(workertest::CountLinesContaining(log, "Move files Job complete :Mover"), 2);

    // Every run's counters reach the day's row once.
    const auto stats = StatsRows();
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].day, day);
    // One row for the day holds the totals of both runs: 5 early plus 3 late files give the two
    // 8s.
    EXPECT_EQ(stats[0].counters, (std::vector<long long>{0, 0, 0, 0, 0, 8, 8}));

    // The report written at the stop.
    const auto master = ReadLines(MasterLog());
    // The report is found by its title line, and the three lines after it are checked in order.
    const auto title = std::find(master.begin(), master.end(), "Daily Report for Move Job");
    ASSERT_NE(title, master.end());
    // Keeps title + 3 inside the vector before the three lines are dereferenced.
    ASSERT_GE(master.end() - title, 4);
    EXPECT_EQ(*(title + 1), "Job Name         : Mover");
    EXPECT_EQ(*(title + 2), "Total files found: 0");
    EXPECT_EQ(*(title + 3), "Other files moved: 8");
    EXPECT_EQ(JobRows()["0"].status, "ENDED");
}

// A fax still being written when a run reaches it waits with one line a run;
// the job stays on and moves it at the first run after the writer closed it.
TEST_F(EndToEnd, AFileStillBeingWrittenWaitsAndTheJobStaysOn) {
    const std::string in = dir / "in";
    const std::string out = dir / "out";
    AddMoveJob(in, out);
    testsupport::WriteFile(in + "/arriving.tif", "half a fax");
    // The exact line the job writes each time a run skips the held file.
    const std::string held = "FILE HELD BY A WRITER   : '" + in + "/arriving.tif', LEFT FOR THE NEXT RUN";
    {
        // Another process keeps the file open for writing only while this block lasts; leaving the
        // block releases it.
        workertest::OtherProcessHolding writer(in + "/arriving.tif", workertest::HoldKind::OpenForWriting);
        Start();
        // Two held lines prove that at least two runs met the file and that the job went on
        // between them.
        ASSERT_TRUE(WaitUntil([&] { return workertest::CountLinesContaining(ReadLines(JobLog()), held) >= 2; }))
            << ReadFile(JobLog());
        EXPECT_EQ(ReadFile(in + "/arriving.tif"), "half a fax");
        EXPECT_TRUE(FilesBelow(out).empty());
        // Holding the file must not mark the job as failed in its row or set it inactive in the
        // registry data.
        EXPECT_NE(JobRows()["0"].status, "FATALERROR");
        EXPECT_EQ(TRegistryDatas2(servicetest::kAppKey).ReadJobValue("0", "ACTIVE"), "YES");
    }
    // Once the writer has closed the file, the next run moves it.
    ASSERT_TRUE(WaitUntil([&] { return FilesBelow(out).size() == 1; })) << ReadFile(JobLog());
    Stop();
    EXPECT_FALSE(std::filesystem::exists(in + "/arriving.tif"));
    EXPECT_EQ(JobRows()["0"].active, "YES");
    EXPECT_EQ(workertest::CountLinesContaining(ReadLines(ErrorLog()), "FATAL ERROR"), 0);
}

TEST_F(EndToEnd, KillingTheServiceDuringAMoveJobLosesNoFile) {
    const std::string in = dir / "in";
    const std::string out = dir / "out";
    AddMoveJob(in, out);
    // Enough files that a run lasts long enough for a kill to land while it is moving.
    constexpr int kFiles = 12000;
    for (int i = 0; i < kFiles; ++i) testsupport::WriteFile(in + "/f" + std::to_string(i) + ".dat", Content(i));

    // A fixed seed makes the pause sequence the same each time the test runs.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> pauseMs(0, 150);
    const std::string pidFile = dir / "run/qortprnsrv.pid";
    std::vector<size_t> kills;  // files moved at each kill
    // Up to 8 kill rounds, stopping early once everything has arrived in out.
    for (int round = 0; round < 8 && FilesBelow(out).size() < kFiles; ++round) {
        const size_t before = FilesBelow(out).size();
        Start();
        // Kill once the run is moving, at a random moment.
        ASSERT_TRUE(WaitUntil([&] { return FilesBelow(out).size() > before; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
        // The pid comes from the service's pid file; the check below rejects 0 and 1, because kill
        // with 0 would signal the test's own process group.
        const pid_t pid = std::stoi(ReadFile(pidFile));
        ASSERT_GT(pid, 1);
        // SIGKILL cannot be caught, so the service gets no chance to finish the file in hand or to
        // clean up.
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        // The service manager must see the death and report STOPPED before the next Start can
        // succeed.
        ASSERT_TRUE(WaitUntil([&] { return Sc({"query", "QORTPrnSrv"}).out.find("STOPPED") != std::string::npos; }));
        kills.push_back(FilesBelow(out).size());
    }
    // Some kill came while the job was moving, not before or after.
    EXPECT_TRUE(std::any_of(kills.begin(), kills.end(),
                            [](size_t moved) { return moved > 0 && moved < static_cast<size_t>(kFiles); }));
    // A final normal start must finish whatever the kills left behind.
    Start();
    // Each move is flushed to disk: on a busy machine that takes a few milliseconds a file.
    const bool allMoved = WaitUntil([&] { return FilesBelow(out).size() == kFiles; }, std::chrono::seconds(300));
    // On a timeout, the message shows the job row's status and sonstig values and the whole error
    // log.
    ASSERT_TRUE(allMoved) << "row " << JobRows()["0"].status.value_or("-") << " "
                          << JobRows()["0"].sonstig.value_or("-") << "\n"
                          << ReadFile(ErrorLog());
    Stop();

    // Counts each name across in and out. A file found in both folders, or twice in out, counts 2,
    // and a lost file is a missing key.
    std::map<std::string, int> seen;
    for (const auto& folder : {in, out}) {
        for (const auto& path : FilesBelow(folder)) {
            const std::string name = std::filesystem::path(path).filename();
            // Every file must still have its "f" name, so no temporary or renamed leftovers
            // remain; the number after "f" gives the expected content.
            ASSERT_EQ(name.rfind("f", 0), 0u) << "unexpected file " << path;
            ++seen[name];
            EXPECT_EQ(ReadFile(path), Content(std::stoi(name.substr(1)))) << path;
        }
    }
    // All 12000 distinct names must be present; together with the loop below, each appears exactly
    // once.
    ASSERT_EQ(seen.size(), static_cast<size_t>(kFiles));
    for (const auto& [name, copies] : seen) EXPECT_EQ(copies, 1) << name;
}

TEST_F(EndToEnd, APausedServiceMovesNoFileUntilItContinues) {
    const std::string in = dir / "in";
    const std::string out = dir / "out";
    AddMoveJob(in, out);
    constexpr size_t kFiles = 12000;
    for (size_t i = 0; i < kFiles; ++i) testsupport::WriteFile(in + "/f" + std::to_string(i) + ".dat", Content(i));
    Start();
    // Pauses only after the first file has arrived, so the run is already moving.
    ASSERT_TRUE(WaitUntil([&] { return !FilesBelow(out).empty(); }));
    ASSERT_EQ(Sc({"pause", "QORTPrnSrv"}).exitCode, 0);
    // The file in hand may still arrive; after that nothing moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t paused = FilesBelow(out).size();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // Two seconds without change show that the pause holds.
    EXPECT_EQ(FilesBelow(out).size(), paused);
    // If the run had already finished, an unchanged count would prove nothing, so that case fails
    // here.
    EXPECT_LT(paused, kFiles) << "the run ended before the pause: nothing was shown";

    ASSERT_EQ(Sc({"continue", "QORTPrnSrv"}).exitCode, 0);
    // Each move is flushed to disk: on a busy machine that takes a few milliseconds a file.
    EXPECT_TRUE(WaitUntil([&] { return FilesBelow(out).size() == kFiles; }, std::chrono::seconds(300)));
    Stop();
    EXPECT_TRUE(FilesBelow(in).empty());
}

TEST_F(EndToEnd, AJobWithAnInvalidMaintenanceWindowIsSetAsideAndTheOthersRun) {
    // Hours 25 and 26 are outside a day's clock, which makes this window invalid.
    AddMoveJob(dir / "inBad", dir / "outBad", "0", "Bad window",
               {{"MAINTENANCE", "YES"}, {"MAINTENANCE_FROM", "25:00:00"}, {"MAINTENANCE_TO", "26:00:00"}});
    AddMoveJob(dir / "inGood", dir / "outGood", "1", "Good");
    // A file for the set-aside job; it must still be there at the end.
    testsupport::WriteFile(dir / "inBad/a.tif", "a");
    Start();
    // Each good file is written only after the previous one has arrived, so the good job keeps
    // taking new files while the bad one stays set aside.
    for (int i = 0; i < 3; ++i) {
        const std::string name = "f" + std::to_string(i) + ".tif";
        testsupport::WriteFile(dir / ("inGood/" + name), Content(i));
        ASSERT_TRUE(WaitUntil([&] { return FilesBelow(dir / "outGood").size() == static_cast<size_t>(i + 1); }))
            << ReadFile(ErrorLog());
    }
    Stop();

    EXPECT_EQ(FilesBelow(dir / "inBad").size(), 1u);
    // An empty next-start value shows that no run was scheduled for the bad job.
    EXPECT_EQ(JobRows()["0"].startNextAt, "");
    const std::string line = "ERROR, Job 'Bad window' has an invalid maintenance window '25:00:00' - '26:00:00'";
    // Exactly one line in each log: the fault is reported once, not on every scheduler pass.
    EXPECT_EQ(workertest::CountLinesContaining(ReadLines(MasterLog()), line), 1);
    EXPECT_EQ(workertest::CountLinesContaining(ReadLines(ErrorLog()), line), 1);
    // The bad job must raise no scheduler error.
    EXPECT_EQ(workertest::CountLinesContaining(ReadLines(ErrorLog()), "Scheduler"), 0);
}

TEST_F(EndToEnd, AJobDatabaseRemovedAndMadeAgainWhileRunningIsReportedThenUsed) {
    const std::string in = dir / "in";
    const std::string out = dir / "out";
    AddMoveJob(in, out);
    testsupport::WriteFile(in + "/before.tif", "before");
    Start();
    ASSERT_TRUE(WaitUntil([&] { return FilesBelow(out).size() == 1; }));

    // The "-wal" and "-shm" companions are removed with the file, so nothing of the old database
    // remains.
    for (const char* name : {"", "-wal", "-shm"}) std::filesystem::remove(Database() + name);
    // The service must notice the missing file and log that it cannot open the database.
    ASSERT_TRUE(WaitUntil([&] {
        return workertest::CountLinesContaining(ReadLines(MasterLog()), "ERROR, can't open Database") > 0;
    })) << "the missing file goes unnoticed";
    // Makes a fresh, empty database in the same folder with the database tool.
    servicetest::RunTool({QUORVEX_DB_TOOL, "create", dir.Path()});
    // The job as the control panel enters it when it activates the job: the
    // row the service may already have written back is updated, else made.
    Sql("BEGIN IMMEDIATE;"
        "UPDATE JobDatas SET ACTIVE='YES', SSTATUS='ENDED', STARTNEXTAT='20261212 00:00:00' WHERE SREGNAME='0';"
        "INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS, STOPNOW, SONSTIG, STARTEDAT, STARTNEXTAT) "
        "SELECT '0', 'YES', 'Mover', 'ENDED', '', '', '', '20261212 00:00:00' "
        "WHERE NOT EXISTS (SELECT 1 FROM JobDatas WHERE SREGNAME='0');"
        "COMMIT;");
    // A new file is written after the row exists again; moving it shows the service uses the new
    // database.
    testsupport::WriteFile(in + "/after.tif", "after");
    EXPECT_TRUE(WaitUntil([&] { return FilesBelow(out).size() == 2; })) << ReadFile(MasterLog());
    Stop();

    const auto row = JobRows()["0"];
    EXPECT_EQ(row.status, "ENDED");
    // The value written by hand must have been replaced, which shows the run's end wrote back into
    // the recreated database.
    EXPECT_NE(row.startNextAt.value_or(""), "20261212 00:00:00") << "the run's end reached the new file";
}

TEST_F(EndToEnd, AJobDatabaseLockedForSecondsAtStartUpOrAtARunsEndHoldsNoJobForGood) {
    const std::string in = dir / "in";
    const std::string out = dir / "out";
    AddMoveJob(in, out);
    constexpr auto kLockTime = std::chrono::seconds(5);
    {
        // Another connection holds the write lock while the service starts; leaving the block
        // after kLockTime releases it.
        servicetest::ForeignWriteLock lock(Database());
        Start();
        std::this_thread::sleep_for(kLockTime);
    }
    // A file written after the release must still move, so the lock at start-up left the job
    // usable.
    testsupport::WriteFile(in + "/after-start.tif", "1");
    ASSERT_TRUE(WaitUntil([&] { return FilesBelow(out).size() == 1; })) << ReadFile(MasterLog());

    // A run that ends while another program holds the lock (for as long as
    // the run takes, at least the lock time: each move is flushed to disk).
    constexpr size_t kFiles = 3000;
    for (size_t i = 0; i < kFiles; ++i) testsupport::WriteFile(in + "/f" + std::to_string(i) + ".dat", Content(i));
    ASSERT_TRUE(WaitUntil([&] { return FilesBelow(out).size() > 1; }));
    // Pauses in the middle of the run so the lock can be taken before the run ends.
    ASSERT_EQ(Sc({"pause", "QORTPrnSrv"}).exitCode, 0);
    // STARTED confirms that the run is still open at the pause.
    ASSERT_EQ(JobRows()["0"].status, "STARTED");
    {
        servicetest::ForeignWriteLock lock(Database());
        const auto locked = std::chrono::steady_clock::now();
        // Continuing under the lock makes the run's end writes meet the held lock.
        ASSERT_EQ(Sc({"continue", "QORTPrnSrv"}).exitCode, 0);
        ASSERT_TRUE(WaitUntil([&] { return FilesBelow(out).size() == kFiles + 1; }));
        // Tops the hold up to kLockTime in total. If the moves took longer, the duration is
        // negative and sleep_for returns at once.
        std::this_thread::sleep_for(kLockTime - (std::chrono::steady_clock::now() - locked));
    }
    // After the release, a later run must still pick up a new file, so the job was not held for
    // good.
    testsupport::WriteFile(in + "/after-run.tif", "2");
    EXPECT_TRUE(WaitUntil([&] { return FilesBelow(out).size() == kFiles + 2; })) << ReadFile(MasterLog());
    Stop();

    EXPECT_EQ(JobRows()["0"].status, "ENDED");
    const std::string master = ReadFile(MasterLog());
    // The master log must not contain this text after either lock.
    EXPECT_EQ(master.find("epair"), std::string::npos) << master;
}

TEST_F(EndToEnd, ActiveJobsWhoseRowsGoWhileTheServiceRunsRunAgainWithinAMinute) {
    const std::vector<std::string> names = {"First", "Second"};
    for (size_t key = 0; key < names.size(); ++key) {
        const std::string k = std::to_string(key);
        AddMoveJob(dir / ("in" + k), dir / ("out" + k), k, names[key], {{"CREATEDAYSUBDIRS", "NO"}});
    }
    int round = 0;
    // A new fax in each hot folder, moved by each job's next run.
    const auto everyJobRunsAgain = [&] {
        ++round;
        for (size_t key = 0; key < names.size(); ++key) {
            testsupport::WriteFile(dir / ("in" + std::to_string(key) + "/r" + std::to_string(round) + ".tif"),
                                   Content(round));
        }
        return WaitUntil(
            [&] {
                for (size_t key = 0; key < names.size(); ++key) {
                    if (FilesBelow(dir / ("out" + std::to_string(key))).size() != static_cast<size_t>(round)) {
                        return false;
                    }
                }
                return true;
            },
            std::chrono::seconds(70));
    };
    Start();
    ASSERT_TRUE(everyJobRunsAgain());

    const auto linesOf = [&](const std::string& name) {
        return workertest::CountLinesContaining(
            ReadLines(MasterLog()), "Job '" + name + "' had lost its row in the job database: written again");
    };
    // Deletes every job row while the service is running.
    Sql("DELETE FROM JobDatas");
    ASSERT_TRUE(everyJobRunsAgain()) << ReadFile(MasterLog());
    // Each job's lost row is reported and written again exactly once.
    for (const std::string& name : names) EXPECT_EQ(linesOf(name), 1) << name;

    // The rows written since are in the log (far below the size at which
    // SQLite copies it into the file): they go with it.
    for (const char* companion : {"-wal", "-shm"}) std::filesystem::remove(Database() + companion);
    ASSERT_TRUE(everyJobRunsAgain()) << ReadFile(MasterLog());
    // The count reaches 2 because the rows had to be written again a second time after the log
    // files were removed.
    for (const std::string& name : names) EXPECT_EQ(linesOf(name), 2) << name;
    Stop();
    // Losing rows must raise no scheduler error.
    EXPECT_EQ(workertest::CountLinesContaining(ReadLines(ErrorLog()), "Scheduler"), 0);
}

TEST_F(EndToEnd, LineSeparatorsAndFormatCharactersInFileNamesAreEscapedInTheLogs) {
    const std::string in = dir / "in";
    const std::string out = dir / "out";
    AddMoveJob(in, out, "0", "Mover", {{"CREATEDAYSUBDIRS", "NO"}});
    // Each entry pairs a raw file name with the escaped form expected in the log. The closing
    // quote is included, so the match covers the end of the name.
    const struct {
        std::string name;
        std::string shown;
    } files[] = {
        {"line\xe2\x80\xa8"
         "sep.tif",
         "line\\u2028sep.tif'"},
        {"para\xe2\x80\xa9"
         "sep.tif",
         "para\\u2029sep.tif'"},
        {"zero\xe2\x80\x8bwidth.tif", "zero\\u200bwidth.tif'"},
        {"\xef\xbb\xbf"
         "bom.tif",
         "\\ufeffbom.tif'"},
    };
    for (const auto& file : files) testsupport::WriteFile(in + "/" + file.name, "fax");
    Start();
    ASSERT_TRUE(WaitUntil([&] { return FilesBelow(out).size() == std::size(files); }));
    Stop();

    const std::string text = ReadFile(JobLog());
    // None of the raw byte sequences may appear anywhere in the job log.
    for (const char* raw : {"\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\x8b", "\xef\xbb\xbf"}) {
        EXPECT_EQ(text.find(raw), std::string::npos);
    }
    const auto log = ReadLines(JobLog());
    for (const auto& file : files) {
        // Exactly one moved line per file, showing the escaped name.
        EXPECT_EQ(workertest::CountLinesContaining(log, "FILE MOVED TO           : '" + out + "/" + file.shown), 1)
            << file.shown;
    }
}
