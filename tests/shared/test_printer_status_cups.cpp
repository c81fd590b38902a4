// The printer status snapshot against a private cupsd whose test backend
// reports printer conditions.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Clog.h"
#include "Cprinterstatus.h"
#include "TestSupport.h"
#include "cupsd_fixture.h"

namespace {

using std::chrono::seconds;
using testsupport::WaitUntil;

// The masks the control panel writes by default.
void SetDefaultMasks(CPrinterStatus& status) {
    status.FAbortAttributeMask = 0;
    status.FAbortStatusMask = 1048594;
    status.FAbortJobStatusMask = 1090;
    status.FStopAttributeMask = 1024;
    status.FStopStatusMask = 5509202;
    status.FStopJobStatusMask = 1122;
}

// Writes a one-line page into the daemon's base folder and prints it with lp under the given
// title; the title later shows up as the job's document name. With hold set, "-H hold" keeps the
// job waiting in the queue.
void Submit(testcupsd::PrivateCupsd& cupsd, const std::string& queue, const std::string& title, bool hold = false) {
    testsupport::WriteFile(cupsd.Base() + "/page.txt", "page\n");
    std::vector<std::string> argv = {"lp", "-d", queue, "-t", title};
    if (hold) argv.insert(argv.end(), {"-H", "hold"});
    argv.push_back(cupsd.Base() + "/page.txt");
    cupsd.Client(argv);
}

bool StatusHas(CPrinterStatus& status, uint32_t bit, bool wanted) {
    // Refreshes without scanning jobs. An invalid snapshot never counts, even when the bit is
    // wanted clear.
    status.Refresh(false);
    return status.FValid && ((status.FStatus & bit) != 0) == wanted;
}

TEST(PrinterStatusSnapshot, PaperOutReportedByThePrinterMatchesTheMasks) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("paper", "raw", {"-o", "printer-is-shared=false"});
    // The control line has the test backend raise the condition, and the submitted job makes the
    // backend run and report it.
    cupsd->Control("paper", {"state +media-empty-error"});
    Submit(*cupsd, "paper", "sets paper out");

    CPrinterStatus status("paper");
    SetDefaultMasks(status);
    // Waits up to 30 seconds for bit 0x10 to be set and then for 0x4000 to be clear, printing the
    // status names if either never comes.
    ASSERT_TRUE(WaitUntil([&] { return StatusHas(status, 0x10, true); }, seconds(30))) << status.FStatusNames;
    ASSERT_TRUE(WaitUntil([&] { return StatusHas(status, 0x4000, false); }, seconds(30))) << status.FStatusNames;

    // Passing true also scans the queue's jobs; none remain, so the job fields stay at their empty
    // markers.
    status.Refresh(true);
    EXPECT_TRUE(status.FValid);
    EXPECT_EQ(status.FErrorText, "");
    // Status and attribute names are joined with ", " in a fixed order.
    EXPECT_EQ(status.FStatusNames, "Error, PaperOut, UserInterventionRequired");
    EXPECT_EQ(status.FAttributeNames, "IsDoCompleteFirst, IsLocal, IsQueued, IsRawOnly");
    EXPECT_TRUE(status.FAbortByStatus);
    EXPECT_TRUE(status.FStopByStatus);
    EXPECT_FALSE(status.FAbortByAttribute);
    EXPECT_FALSE(status.FStopByAttribute);
    EXPECT_TRUE(status.FAnyMatch);
    EXPECT_EQ(status.FQueuedJobCount, 0u);
    // "-" marks that no job was found.
    EXPECT_EQ(status.FLastJobId, "-");

    // Masks without the paper bits let the same printer pass.
    status.FAbortStatusMask = 0x8;
    status.FStopStatusMask = 0x400 | 0x4000;
    status.Refresh(true);
    EXPECT_FALSE(status.FAbortByStatus);
    EXPECT_FALSE(status.FStopByStatus);
    EXPECT_FALSE(status.FAnyMatch);

    // The condition stays until the printer clears it; then a new query
    // carries nothing over.
    SetDefaultMasks(status);
    cupsd->Control("paper", {"state -media-empty-error"});
    // Another job is needed so the backend runs and reports the cleared condition.
    Submit(*cupsd, "paper", "clears paper out");
    ASSERT_TRUE(
        WaitUntil([&] { return StatusHas(status, 0x10, false) && StatusHas(status, 0x4000, false); }, seconds(30)));
    status.Refresh(true);
    EXPECT_TRUE(status.FValid);
    EXPECT_EQ(status.FStatusNames, "");
    EXPECT_FALSE(status.FAbortByStatus || status.FStopByStatus || status.FAnyMatch);
}

TEST(PrinterStatusSnapshot, MissingPrinterIsNotAvailable) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    testsupport::TempDir dir("qvx-status-log");
    TCLog log;
    log.FFileName = dir / "job.log";
    log.FEnabled = true;

    struct Case {
        uint32_t abortMask, stopMask;
        bool abortExpected, stopExpected;
    } const cases[] = {
        {0x1000, 0, true, false},
        {0, 0x1000 | 0x1, false, true},
        {0xFFFFEFFF, 0xFFFFEFFF, false, false},
        {1048594, 5509202, false, true},
    };
    for (const Case& c : cases) {
        CPrinterStatus status("no_such_printer");
        // Every Refresh in the loop logs to the same file, and the check below counts its lines.
        status.FLog = &log;
        status.FAbortStatusMask = c.abortMask;
        status.FStopStatusMask = c.stopMask;
        // Every job bit is set, yet both job flags stay false for a printer that cannot be found.
        status.FAbortJobStatusMask = status.FStopJobStatusMask = 0xFFFFFFFF;
        status.Refresh(true);
        EXPECT_FALSE(status.FValid);
        // A missing printer always reads status 0x1000 whatever the masks, so FAbortByStatus and
        // FStopByStatus follow only whether their mask includes 0x1000. The all-but-0x1000 mask
        // matches nothing, and with the default masks only the stop flag is set.
        EXPECT_EQ(status.FStatus, 0x1000u);
        EXPECT_EQ(status.FStatusNames, "");
        EXPECT_EQ(status.FErrorText, "PRINTER_STATUS_NOT_AVAILABLE ,The printer name is invalid.");
        EXPECT_EQ(status.FAbortByStatus, c.abortExpected) << std::hex << c.abortMask;
        EXPECT_EQ(status.FStopByStatus, c.stopExpected) << std::hex << c.stopMask;
        // FAnyMatch stays false even when a by-status flag is set for the missing printer.
        EXPECT_FALSE(status.FAnyMatch);
        EXPECT_FALSE(status.FAbortByJobStatus || status.FStopByJobStatus);
    }
    // Refresh logs every failure through FLog; a query told not to log does not.
    const std::vector<std::string> lines = testsupport::ReadLines(dir / "job.log");
    // Four refreshes give four failure lines, each carrying the error text after " ERROR: ".
    ASSERT_EQ(lines.size(), std::size(cases));
    EXPECT_NE(lines[0].find(" ERROR: PRINTER_STATUS_NOT_AVAILABLE ,The printer name is invalid."), std::string::npos)
        << lines[0];
    CPrinterStatus quiet("no_such_printer");
    quiet.FLog = &log;
    // The second argument false asks for no logging, so the line count stays at four.
    quiet.QueryPrinter(true, false);
    EXPECT_EQ(testsupport::ReadLines(dir / "job.log").size(), std::size(cases));
}

TEST(PrinterStatusSnapshot, PausedAndRejectingQueues) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("paused_q", "raw");
    CPrinterStatus status("paused_q");
    // Stop on bit 0x1 and abort on 0x1000, the bit a missing printer also reports.
    status.FStopStatusMask = 0x1;
    status.FAbortStatusMask = 0x1000;

    cupsd->Client({"cupsdisable", "paused_q"});
    // A disabled queue reads "Paused" and matches only the stop mask.
    status.Refresh(true);
    EXPECT_TRUE(status.FValid);
    EXPECT_EQ(status.FStatusNames, "Paused");
    EXPECT_TRUE(status.FStopByStatus);
    EXPECT_FALSE(status.FAbortByStatus);
    EXPECT_TRUE(status.FAnyMatch);

    cupsd->Client({"cupsenable", "paused_q"});
    cupsd->Client({"cupsreject", "paused_q"});
    // A queue that rejects jobs reads "NotAvailable" and matches only the abort mask.
    status.Refresh(true);
    EXPECT_TRUE(status.FValid);
    EXPECT_EQ(status.FStatusNames, "NotAvailable");
    EXPECT_FALSE(status.FStopByStatus);
    EXPECT_TRUE(status.FAbortByStatus);

    cupsd->Client({"cupsaccept", "paused_q"});
    status.Refresh(true);
    // Once the queue is enabled and accepting again, no status bit remains.
    EXPECT_EQ(status.FStatus, 0u);
    EXPECT_FALSE(status.FAnyMatch);
}

TEST(PrinterStatusSnapshot, QueuedJobsAreScannedOnlyWhenAsked) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("held_q", "raw");
    Submit(*cupsd, "held_q", "20240105060708 first.tif", true);
    Submit(*cupsd, "held_q", "20240105060709 second.tif", true);

    CPrinterStatus status("held_q");
    status.FStopJobStatusMask = 0x1;  // paused (held) jobs
    // Without a job scan, the two held jobs are counted but not examined, so no job flag is set
    // and no last job is known.
    status.Refresh(false);
    EXPECT_TRUE(status.FValid);
    EXPECT_EQ(status.FQueuedJobCount, 2u);
    EXPECT_FALSE(status.FStopByJobStatus);
    EXPECT_EQ(status.FLastJobId, "-");
    EXPECT_FALSE(status.FAnyMatch);

    // With the scan, the held jobs match the stop mask. The later-submitted job is the one
    // reported, both as the stop job and as the last job, and no job matches the abort mask.
    status.Refresh(true);
    EXPECT_TRUE(status.FValid);
    EXPECT_TRUE(status.FStopByJobStatus);
    EXPECT_FALSE(status.FAbortByJobStatus);
    EXPECT_TRUE(status.FAnyMatch);
    EXPECT_EQ(status.FStopJobDocument, "20240105060709 second.tif");
    EXPECT_EQ(status.FStopJobStatusNames, "JobPaused");
    EXPECT_EQ(status.FLastJobId, status.FStopJobId);
    EXPECT_EQ(status.FLastJobDocument, "20240105060709 second.tif");
    EXPECT_EQ(status.FAbortJobId, "-");
}

TEST(PrinterStatusSnapshot, JobPrintingIntoAPaperOutGetsPaperOutBits) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("jam_q", "raw");
    // The condition comes up while the job is still on the printer.
    cupsd->Control("jam_q", {"state +media-empty-error", "sleep 3"});
    Submit(*cupsd, "jam_q", "20240105060710 paper.tif");

    CPrinterStatus status("jam_q");
    SetDefaultMasks(status);
    // Each try refreshes with a job scan until a job matches the abort mask, printing the last
    // job's status names on timeout.
    ASSERT_TRUE(WaitUntil(
        [&] {
            status.Refresh(true);
            return status.FAbortByJobStatus;
        },
        seconds(30)))
        << status.FLastJobStatusNames;
    EXPECT_EQ(status.FAbortJobDocument, "20240105060710 paper.tif");
    EXPECT_EQ(status.FAbortJobStatusNames, "UserInterventionNeeded, PaperOut, JobPrinting");
    // The same job state also matches the default stop job mask.
    EXPECT_TRUE(status.FStopByJobStatus);
    EXPECT_TRUE(status.FAnyMatch);
}

}  // namespace
