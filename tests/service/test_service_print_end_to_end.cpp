// The real service program running print jobs under the service manager
// against queues of a private cupsd whose test backend can cancel, abort or
// stall pages.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <set>
#include <tuple>

#include "EndToEndFixture.h"
#include "cupsd_fixture.h"
#include "test_print_support.h"

using printtest::WriteFax;
using testsupport::ReadLines;
using testsupport::WaitUntil;
using workertest::CountLinesContaining;
using workertest::FindLine;

namespace {

// Upper bound for each WaitUntil in these tests.
constexpr std::chrono::seconds kRunWait{60};
// The abort reason starts with this text; the status names follow it, and the whole text becomes
// the row's SONSTIG and the log texts.
const std::string kAbortPrefix = "Found Abort and deactivate Job-Flag: Printer status is ";

class PrintEndToEnd : public servicetest::EndToEnd {
protected:
    // A queue of its own for every use, so no job of another test is in it.
    std::string NewQueue(testcupsd::PrivateCupsd& cupsd, const std::vector<std::string>& orders,
                         const std::vector<std::string>& options = {}) {
        // Shared by every test in this process; with the pid it gives names such as e2e4321q1, new
        // for each call.
        static std::atomic<int> counter{0};
        const std::string name = "e2e" + std::to_string(::getpid()) + "q" + std::to_string(++counter);
        // A raw queue; options reach AddQueue unchanged, for example an error policy.
        cupsd.AddQueue(name, "raw", options);
        // Hands the test backend the orders it carries out on the queue's jobs.
        cupsd.Control(name, orders);
        return name;
    }
    // Source and destination folders of a job key under the test directory, for example in0 and
    // out0.
    std::string In(const std::string& key) const { return dir / ("in" + key); }
    std::string Out(const std::string& key) const { return dir / ("out" + key); }
    std::vector<std::string> JobLines(const std::string& key) const { return ReadLines(JobLog(key)); }

    bool WaitForSwitchOff(const std::string& key) {
        // The job counts as switched off once its row reads FATALERROR; false if that takes longer
        // than 60 seconds.
        return WaitUntil([&] { return JobRows()[key].status == "FATALERROR"; }, kRunWait);
    }

    // A page's abort as the job log, both master logs and the job's row show it.
    void ExpectAbortedAt(const std::string& key, const std::string& jobName, const std::string& statusNames) {
        const std::string text = kAbortPrefix + statusNames;
        // Exactly one abort line in the job log, one deactivation line in each master log, and the
        // row inactive with the same reason text.
        EXPECT_EQ(CountLinesContaining(JobLines(key), "ERROR Job aborted       : '" + text + "'"), 1);
        const std::string master = "FATAL ERROR, Job '" + jobName + "' is deactivated : " + text;
        EXPECT_EQ(CountLinesContaining(ReadLines(MasterLog()), master), 1);
        EXPECT_EQ(CountLinesContaining(ReadLines(ErrorLog()), master), 1);
        const auto row = JobRows()[key];
        EXPECT_EQ(row.active, "NO");
        EXPECT_EQ(row.sonstig, text);
    }
};

}  // namespace

TEST_F(PrintEndToEnd, PagesThatCupsCancelsOrAbortsAreNotCountedAsPrinted) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const struct {
        const char* key;
        const char* name;
        std::vector<std::string> orders;
        std::vector<std::string> options;
        int files, pages;
        // Number of "Print JobID" lines the job log must show before the abort.
        int passedPages;  // pages whose check passed before the abort
        std::string statusNames;
    } jobs[] = {
        {"0", "Cancelled", {"exit 5"}, {}, 3, 2, 0, "JobIsDeleted, JobError"},
        {"1", "Aborted", {"job 2 exit 1"}, {"-o", "printer-error-policy=abort-job"}, 1, 3, 1, "JobError"},
    };
    for (const auto& job : jobs) {
        // A queue of its own per job with that job's backend orders and options.
        AddPrintJob(job.key, job.name, In(job.key), Out(job.key), NewQueue(*cupsd, job.orders, job.options));
        for (int f = 0; f < job.files; ++f) WriteFax(In(job.key) + "/fax" + std::to_string(f) + ".tif", job.pages);
    }
    Start();
    // Both jobs must be switched off before the service is stopped; on failure the job log is
    // printed.
    for (const auto& job : jobs) ASSERT_TRUE(WaitForSwitchOff(job.key)) << testsupport::ReadFile(JobLog(job.key));
    Stop();

    for (const auto& job : jobs) {
        SCOPED_TRACE(job.name);
        ExpectAbortedAt(job.key, job.name, job.statusNames);
        const auto lines = JobLines(job.key);
        EXPECT_EQ(CountLinesContaining(lines, "Print JobID             : "), job.passedPages);
        EXPECT_EQ(CountLinesContaining(lines, "FILE MOVED TO"), 0);
        EXPECT_TRUE(FilesBelow(Out(job.key)).empty());
        // Every fax stays in the source folder; none is moved.
        EXPECT_EQ(FilesBelow(In(job.key)).size(), static_cast<size_t>(job.files));
        for (const auto& stats : StatsRows()) {
            if (stats.key == job.key) {
                // counters[2] is the tiff-printed counter in RunCounters' order.
                EXPECT_EQ(stats.counters[2], 0) << "files counted as printed";
            }
        }
    }
}

TEST_F(PrintEndToEnd, PaperRunningOutWhileAPagePrintsAbortsAtThatPage) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    // Only the page's own check can see it: the printer-level masks are off.
    TRegistryDatas2 store(servicetest::kAppKey);
    // With these four masks at 0, no printer-level check can abort the job.
    for (const char* mask : {"ABORT_PR_ATTR", "ABORT_PR_STATUS", "STOP_PR_ATTR", "STOP_PR_STATUS"}) {
        store.WriteBaseValue(mask, "0");
    }
    // The backend reports an empty paper tray and then keeps the page printing for 3 seconds, long
    // enough for the page's check to see it.
    const std::string queue = NewQueue(*cupsd, {"state +media-empty-error", "sleep 3"});
    AddPrintJob("0", "Faxes", In("0"), Out("0"), queue);
    WriteFax(In("0") + "/fax.tif", 3);
    Start();
    ASSERT_TRUE(WaitForSwitchOff("0")) << testsupport::ReadFile(JobLog("0"));
    Stop();

    ExpectAbortedAt("0", "Faxes", "UserInterventionNeeded, PaperOut, JobPrinting");
    const auto lines = JobLines("0");
    // No second page is sent.
    EXPECT_EQ(CountLinesContaining(lines, "print page              : "), 0) << "no page after the first";
    EXPECT_EQ(CountLinesContaining(lines, "Print JobID             : "), 0);
    EXPECT_EQ(CountLinesContaining(lines, "FILE MOVED TO"), 0);
    // The fax stays in the source folder.
    EXPECT_EQ(FilesBelow(In("0")).size(), 1u);
    EXPECT_TRUE(FilesBelow(Out("0")).empty());
}

TEST_F(PrintEndToEnd, AFileThatCannotLeaveAReadOnlySourceFolderIsNeverPrinted) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, {});
    AddPrintJob("0", "Faxes", In("0"), Out("0"), queue);
    WriteFax(In("0") + "/fax.tif", 2);
    {
        // The source folder is made immutable for the whole run, so the file cannot be removed
        // from it; the flag is lifted when this block ends, after the service has stopped.
        workertest::RemovalBlocked readOnly(In("0"), workertest::RemovalBlocked::Flag::Immutable);
        Start();
        ASSERT_TRUE(WaitForSwitchOff("0")) << testsupport::ReadFile(JobLog("0"));
        Stop();
    }

    const auto lines = JobLines("0");
    EXPECT_EQ(
        CountLinesContaining(lines, "ERROR: FILE CAN NOT BE DELETED FROM SOURCE DIRECTORY, '" + Out("0") + "/fax.tif'"),
        1);
    // No page is sent and no file is reported as found.
    EXPECT_EQ(CountLinesContaining(lines, "send  name"), 0);
    EXPECT_EQ(CountLinesContaining(lines, "Found file"), 0);
    // The queue received nothing.
    EXPECT_TRUE(cupsd->OutputFiles(queue).empty());
    EXPECT_EQ(FilesBelow(In("0")).size(), 1u);
    EXPECT_TRUE(FilesBelow(Out("0")).empty());
    EXPECT_EQ(JobRows()["0"].sonstig, "FILE CAN NOT BE DELETED FROM SOURCE DIRECTORY");
    const std::string master =
        "FATAL ERROR, Job 'Faxes' is deactivated : FILE CAN NOT BE DELETED FROM SOURCE DIRECTORY";
    EXPECT_EQ(CountLinesContaining(ReadLines(MasterLog()), master), 1);
}

TEST_F(PrintEndToEnd, AFileWithAnExtremeResolutionGoesToTheErrorFolderAndTheOthersPrint) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, {});
    AddPrintJob("0", "Faxes", In("0"), Out("0"), queue);
    std::set<std::string> good;
    for (int i = 0; i < 10; ++i) {
        good.insert("fax" + std::to_string(i) + ".tif");
        WriteFax(In("0") + "/fax" + std::to_string(i) + ".tif");
    }
    for (const auto& [name, xDpi, yDpi] :
         {std::tuple{"squeezed.tif", 1.0f, 100000.0f}, std::tuple{"stretched.tif", 100000.0f, 1.0f}}) {
        tifffixtures::Page page = tifffixtures::FaxPage(1145, 98, 3);
        page.xResolution = xDpi;
        page.yResolution = yDpi;
        tifffixtures::WriteTiff(In("0") + "/" + name, {page});
    }
    Start();
    // Waits until every file has left the source folder, to either the destination or the error
    // folder.
    ASSERT_TRUE(WaitUntil([&] { return FilesBelow(In("0")).empty(); }, kRunWait)) << testsupport::ReadFile(JobLog("0"));
    Stop();

    // Exactly the ten sound faxes reach the destination folder.
    EXPECT_EQ(workertest::Entries(Out("0")), good);
    EXPECT_EQ(workertest::Entries(ErrorFolder("0")), (std::set<std::string>{"squeezed.tif", "stretched.tif"}));
    const auto lines = JobLines("0");
    for (const char* name : {"squeezed.tif", "stretched.tif"}) {
        EXPECT_EQ(CountLinesContaining(lines, "CAN'T LOAD TIFF FILE    : " + In("0") + "/" + name + "'"), 1) << name;
    }
    // One "Print JobID" line per printed page, ten single-page faxes.
    EXPECT_EQ(CountLinesContaining(lines, "Print JobID             : "), 10);
    // An unloadable file sends only that file to the error folder; the job stays active.
    EXPECT_EQ(JobRows()["0"].active, "YES");
    EXPECT_EQ(CountLinesContaining(ReadLines(ErrorLog()), "ERROR"), 0);
}

// Fax files that once overran a fax decoder's buffer in the service, among
// sound ones: each goes where libtiff's verdict sends it, the sound ones
// print, and the service that read them is still the one running.
TEST_F(PrintEndToEnd, FaxFilesGoWhereLibtiffsVerdictSendsThemAndTheServiceLives) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, {});
    AddPrintJob("0", "Faxes", In("0"), Out("0"), queue);
    WriteFax(In("0") + "/first.tif", 2);
    tifffixtures::WriteTiff(In("0") + "/every-pixel.tif", {tifffixtures::EveryPixelChangesPage()});
    tifffixtures::WriteTiff(In("0") + "/fuzzed.tif", {tifffixtures::FuzzedG4Page()});
    WriteFax(In("0") + "/last.tif");
    Start();
    // The service manager writes the service's process id to this file.
    const std::string pidFile = dir / "run/qortprnsrv.pid";
    ASSERT_TRUE(WaitUntil([&] { return !testsupport::ReadFile(pidFile).empty(); }, kRunWait));
    // The pid read once the service is up; at the end it must be unchanged.
    const pid_t pid = std::stoi(testsupport::ReadFile(pidFile));
    ASSERT_TRUE(WaitUntil([&] { return FilesBelow(In("0")).empty(); }, kRunWait)) << testsupport::ReadFile(JobLog("0"));
    EXPECT_NE(Sc({"query", "QORTPrnSrv"}).out.find("RUNNING"), std::string::npos);
    EXPECT_EQ(std::stoi(testsupport::ReadFile(pidFile)), pid);
    // Signal 0 only checks that the process still exists.
    EXPECT_EQ(kill(pid, 0), 0);
    Stop();

    EXPECT_EQ(workertest::Entries(Out("0")), (std::set<std::string>{"first.tif", "every-pixel.tif", "last.tif"}));
    EXPECT_EQ(workertest::Entries(ErrorFolder("0")), (std::set<std::string>{"fuzzed.tif"}));
    const auto lines = JobLines("0");
    EXPECT_EQ(CountLinesContaining(lines, "CAN'T LOAD TIFF FILE    : " + In("0") + "/fuzzed.tif'"), 1);
    // Each page's line carries the id the spooler gave it, also once it has left the queue.
    std::set<std::string> jobIds;
    for (const std::string& line : lines) {
        const size_t at = line.find("Print JobID             : ");
        if (at == std::string::npos) continue;
        // 26 is the length of the label "Print JobID             : "; the id runs up to the next
        // tab, or to the line's end if there is none.
        const std::string id = line.substr(at + 26, line.find('\t', at) - at - 26);
        EXPECT_NE(id, "0") << line;
        jobIds.insert(id);
    }
    // Four distinct ids: two pages of first.tif, one of every-pixel.tif and one of last.tif.
    EXPECT_EQ(jobIds.size(), 4u);
    // The unloadable file counts as found and moved, not printed, alike in
    // the job database (the control panel's statistics) and the daily report.
    const auto stats = StatsRows();
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].counters[1], 4);  // ITIFFTOTAL
    EXPECT_EQ(stats[0].counters[2], 3);  // ITIFFPRINTED
    // All four files are moved, three printed, fuzzed.tif among the moved ones.
    EXPECT_EQ(stats[0].counters[4], 4);  // ITIFFMOVED
    EXPECT_EQ(CountLinesContaining(ReadLines(MasterLog()), ".tiff printed    : 3"), 1)
        << testsupport::ReadFile(MasterLog());
    EXPECT_EQ(JobRows()["0"].active, "YES");
    EXPECT_EQ(CountLinesContaining(ReadLines(ErrorLog()), "ERROR"), 0);
    // The spooler's output can arrive after the folder is empty, so this waits for four files
    // before checking the count is exactly four.
    ASSERT_TRUE(WaitUntil([&] { return cupsd->OutputFiles(queue).size() >= 4; }, kRunWait));
    EXPECT_EQ(cupsd->OutputFiles(queue).size(), 4u);
}

TEST_F(PrintEndToEnd, AReportWithANameOutsideTheFolderSendsItsWholeSetToTheErrorFolder) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, {});
    // RXRFILES "YES" makes the job read .rxr reports that list the fax files of a set.
    AddPrintJob("0", "Faxes", In("0"), Out("0"), queue, {{"RXRFILES", "YES"}});
    // The report lists three names, one of them leading out of the source folder.
    printtest::WriteReport(In("0") + "/A1B2C.rxr", {"ResultCode: 0", "PagesReceived: 3", "#FILES: 3", "A1B2C001.tif",
                                                    "../outside.tif", "A1B2C002.tif", "END"});
    for (const char* name : {"A1B2C001.tif", "A1B2C002.tif", "A1B2C003.tif"}) WriteFax(In("0") + "/" + name);
    // A file at the path the bad name points to, which must remain untouched.
    WriteFax(dir / "outside.tif");
    Start();
    ASSERT_TRUE(WaitUntil([&] { return FilesBelow(In("0")).empty(); }, kRunWait)) << testsupport::ReadFile(JobLog("0"));
    Stop();

    // The report and every fax of its set go to the error folder, A1B2C003.tif included although
    // the report does not list it.
    EXPECT_EQ(workertest::Entries(ErrorFolder("0")),
              (std::set<std::string>{"A1B2C.rxr", "A1B2C001.tif", "A1B2C002.tif", "A1B2C003.tif"}));
    EXPECT_TRUE(FilesBelow(Out("0")).empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "outside.tif")) << "a name outside the folder is never touched";
    EXPECT_TRUE(cupsd->OutputFiles(queue).empty());
    const auto lines = JobLines("0");
    EXPECT_GE(FindLine(lines, "FOUND ERROR IN RXR FILE : A1B2C.rxr - Total .tiff files: 3"), 0);
    EXPECT_GE(FindLine(lines, "RESULT CODE             : 0 RXR file corrupt"), 0);
    EXPECT_GE(FindLine(lines, "RXR FILE CORRUPT        : RXR FILE CORRUPT"), 0);
    // One move line for each of the four files.
    EXPECT_EQ(CountLinesContaining(lines, "FILE MOVED TO           : '" + ErrorFolder("0") + "/"), 4);
    EXPECT_EQ(CountLinesContaining(lines, "Found file"), 0);
    EXPECT_EQ(JobRows()["0"].active, "YES");
}
