// Print job runs on the worker's own thread against a private cupsd whose
// queues print into folders.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

#include "FileFormat.h"
#include "ImageLimits.h"
#include "Strings.h"
#include "WorkerFiles.h"
#include "cupsd_fixture.h"
#include "test_print_support.h"
#include "tiff_fixtures.h"

using printtest::MakePrintWorker;
using printtest::SetAgeHours;
using printtest::WriteFax;
using printtest::WriteReport;
using printtest::WriteUnloadableTiff;
using testsupport::WriteFile;
using workertest::CountLinesContaining;
using workertest::Entries;
using workertest::FindLine;
using workertest::LogLines;

using enum FileResult;

namespace {

// Upper bound for polling work that finishes after the worker's run has returned, such as cupsd
// output files appearing or a fax reaching the destination; the tests poll up to this bound
// instead of reading once.
constexpr std::chrono::seconds kOutputWait{60};

// Adds queue creation and a one-call run to the print worker fixture; any settings a test changes
// on worker_ must be set before Run, because Run starts the worker and blocks until it has
// finished.
class PrintRun : public printtest::PrintWorkerTest {
protected:
    // A queue of its own for every use, so no job of another test is in it.
    std::string NewQueue(testcupsd::PrivateCupsd& cupsd, const std::string& kind,
                         const std::vector<std::string>& options = {}) {
        // Shared by every test in the process, so each call yields a new name (prq1, prq2, ...),
        // and no queue is used by two tests even when earlier jobs are still held or queued in it.
        static std::atomic<int> counter{0};
        const std::string name = "prq" + std::to_string(++counter);
        // kind picks the queue's output, for example "pdf" with PageSize=A4 for page-counted
        // documents, or "raw".
        cupsd.AddQueue(name, kind, options);
        return name;
    }

    // Acts on whatever worker_ is at the time, so tests that replace worker_ with MakePrintWorker
    // between rounds run the new one; the printer is set here, overriding any printer given at
    // construction.
    void Run(const std::string& printer) {
        worker_->FStart.settings.printer = printer;
        worker_->Resume();
        worker_->WaitFor();
    }
};

// Returns the page count from pdfinfo as text, for example "Pages:          1" gives "1"; on a
// failed run or no Pages line it returns pdfinfo's output instead, so a comparison with "1" fails
// showing why.
std::string PdfPages(const std::string& path) {
    const auto result = testsupport::RunProgram({"pdfinfo", path}, {}, std::chrono::seconds(30));
    std::istringstream lines(result.out);
    std::string line;
    // The exit code is checked in the loop condition, so a failed pdfinfo never scans its output
    // and falls straight through to the failure text.
    while (result.exitCode == 0 && std::getline(lines, line)) {
        // rfind at position 0 is a prefix test; substr(6) drops "Pages:" and Trim removes the
        // padding.
        if (line.rfind("Pages:", 0) == 0) return Trim(line.substr(6));
    }
    return "pdfinfo failed: " + result.out + result.err;
}

}  // namespace

TEST_F(PrintRun, PrintsEveryPageAsItsOwnDocumentAndMovesTheFiles) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, "pdf", {"-o", "PageSize=A4"});
    WriteFax(In("fax3.tif"), 3);
    WriteFax(In("scan.dat"));                  // TIFF by content, whatever its name
    WriteFile(In("notes.tif"), "plain text");  // not TIFF: moved, never printed
    Run(queue);

    EXPECT_EQ(worker_->FErrorText.Get(), "");
    // totalFiles is 2 while otherTotal is 1, so the non-TIFF file is counted only among the other
    // files.
    EXPECT_EQ(worker_->FCounters.totalFiles, 2);
    EXPECT_EQ(worker_->FCounters.tiffTotal, 2);
    EXPECT_EQ(worker_->FCounters.tiffPrinted, 2);
    // Three pages of fax3.tif plus the one page of scan.dat.
    EXPECT_EQ(worker_->FCounters.pagesPrinted, 4);
    EXPECT_EQ(worker_->FCounters.tiffMoved, 2);
    EXPECT_EQ(worker_->FCounters.otherTotal, 1);
    EXPECT_EQ(worker_->FCounters.otherMoved, 1);
    EXPECT_TRUE(Entries(source_).empty());
    EXPECT_EQ(Entries(dest_), (std::set<std::string>{"fax3.tif", "scan.dat", "notes.tif"}));
    // The page deadline must be cleared once the last page is done, or the watchdog would go on
    // timing a page no longer in print.
    EXPECT_FALSE(worker_->FPageDeadline.IsSet());

    const auto lines = LogLines(*worker_);
    for (const std::string& header :
         std::vector<std::string>{"START PRINT JOB, NAME   : faxes", "Search for new files in : " + source_,
                                  "Moving files to         : " + dest_, "Selected Printer is     : " + queue}) {
        EXPECT_GE(FindLine(lines, header), 0) << header;
    }
    // The fax's own found line anchors the later searches, which look only from here on.
    const int found =
        FindLine(lines, "Found file              : " + In("fax3.tif") + " -> send to printer '" + queue + "'");
    ASSERT_GE(found, 0);
    // One title for every page of the file: its start stamp and its name.
    const std::string sendLine = lines[found + 1];
    const std::string sendLabel = "send  name              : '";
    const size_t title = sendLine.find(sendLabel);
    ASSERT_NE(title, std::string::npos) << sendLine;
    const std::string quoted = sendLine.substr(title + sendLabel.size());
    // Fourteen characters of stamp followed by " fax3.tif'"; checking the size first keeps the
    // digit loop and substr(14) inside the string.
    ASSERT_EQ(quoted.size(), 14u + std::string(" fax3.tif'").size()) << sendLine;
    for (size_t i = 0; i < 14; ++i) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(quoted[i]))) << sendLine;
    EXPECT_EQ(quoted.substr(14), " fax3.tif'");
    const int page2 = FindLine(lines, "print page              : 2 from 3", found);
    EXPECT_GT(page2, found);
    EXPECT_GT(FindLine(lines, "print page              : 3 from 3", found), page2);
    // Only pages 2 and 3 write a "print page" line; the first page of each file does not, so the
    // 1-page scan.dat adds none.
    EXPECT_EQ(CountLinesContaining(lines, "print page "), 2);
    // One job ID per page sent, 3 + 1 = 4, because every page is its own print job.
    EXPECT_EQ(CountLinesContaining(lines, "Print JobID             : "), 4);
    EXPECT_EQ(CountLinesContaining(lines, "\tfound in the printer queue"), 4);
    EXPECT_GE(FindLine(lines, "Found file              : " + In("scan.dat") + " -> send to printer '" + queue + "'"),
              0);
    EXPECT_EQ(CountLinesContaining(lines, "notes.tif -> send"), 0);
    // Two faxes and notes.tif, each moved once.
    EXPECT_EQ(CountLinesContaining(lines, "FILE MOVED TO           : '"), 3);
    const int end = FindLine(lines, "No more files found in  : " + source_);
    EXPECT_GT(end, found);
    EXPECT_GT(FindLine(lines, "Print files Job complete: faxes", end), end);
    EXPECT_EQ(CountLinesContaining(lines, "Job terminated"), 0);

    // Each page becomes one output file in cupsd's folder, written after the worker has submitted
    // it, so four are awaited.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return cupsd->OutputFiles(queue).size() >= 4; }, kOutputWait));
    const auto outputs = cupsd->OutputFiles(queue);
    // Read again after the wait so that an extra fifth document would fail here.
    EXPECT_EQ(outputs.size(), 4u);
    // Every output is a one-page PDF, confirming the per-page split.
    for (const auto& pdf : outputs) EXPECT_EQ(PdfPages(pdf), "1") << pdf;
}

// A fax whose first bytes cannot be read when the run reaches it (its
// owner's write lease, no descriptors left, an I/O error) is neither printed
// nor moved as a file that is no TIFF: it stays, named once with the reason,
// the job stays on, and the next run prints it. A file that was read and is
// no TIFF still moves unprinted.
TEST_F(PrintRun, AFaxWhoseTypeCannotBeReadNowWaitsForTheNextRun) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, "raw");
    // leased.tif fails through a real write lease held by another process; the other two fail
    // through the open fault hook below, so EAGAIN here marks the lease case.
    const struct {
        const char* name;
        int error;
    } faxes[] = {{"leased.tif", EAGAIN}, {"emfile.tif", EMFILE}, {"eio.tif", EIO}};
    for (const auto& fax : faxes) WriteFax(In(fax.name));
    WriteFile(In("notes.txt"), "plain text");
    // The hook returns the errno to fail with for a path, or 0 to let the open go ahead; notes.txt
    // and leased.tif get 0.
    SetFileFormatOpenFault([&](const std::string& path) {
        return path == In("emfile.tif") ? EMFILE : path == In("eio.tif") ? EIO : 0;
    });
    {
        // The lease lives only for this block, so it is released as soon as the first run has
        // returned.
        workertest::OtherProcessHolding lease(In("leased.tif"), workertest::HoldKind::WriteLease);
        Run(queue);
    }
    // Cleared before the second run, which must read all three faxes normally.
    SetFileFormatOpenFault(nullptr);

    EXPECT_EQ(worker_->FErrorText.Get(), "");
    EXPECT_EQ(worker_->FCounters.tiffPrinted, 0);
    EXPECT_EQ(Entries(source_), (std::set<std::string>{"leased.tif", "emfile.tif", "eio.tif"}));
    // Only the file read as no TIFF moves; the three faxes stay because their type could not be
    // read.
    EXPECT_EQ(Entries(dest_), std::set<std::string>{"notes.txt"});
    const auto lines = LogLines(*worker_);
    // The owner's lease is a writer's hold like any other.
    EXPECT_EQ(
        CountLinesContaining(lines, "FILE HELD BY A WRITER   : '" + In("leased.tif") + "', LEFT FOR THE NEXT RUN"), 1);
    for (const auto& fax : faxes) {
        // The leased fax is reported as held by a writer, checked above, not as a type that cannot
        // be read.
        if (fax.error == EAGAIN) continue;
        EXPECT_EQ(CountLinesContaining(lines, "FILE TYPE NOT READABLE  : '" + In(fax.name) + "' (" +
                                                  std::strerror(fax.error) + "), LEFT FOR THE NEXT RUN"),
                  1)
            << fax.name;
    }
    // notes.txt is the one file moved in this run.
    EXPECT_EQ(CountLinesContaining(lines, "FILE MOVED TO"), 1);

    // A fresh worker for the second run starts its counters at zero, so the 3 below counts only
    // this run's prints.
    worker_ = MakePrintWorker(source_, dest_, logs_);
    Run(queue);
    EXPECT_EQ(worker_->FErrorText.Get(), "");
    EXPECT_EQ(worker_->FCounters.tiffPrinted, 3);
    EXPECT_TRUE(Entries(source_).empty());
    EXPECT_EQ(Entries(dest_), (std::set<std::string>{"leased.tif", "emfile.tif", "eio.tif", "notes.txt"}));
}

// Faxes still being written are tried again together after the passes: one
// whose writer (or leaseholder) lets go meanwhile prints in the same run,
// one still held is named once and prints at a later run; the job stays on.
// In report mode a set waits whole in the same way.
TEST_F(PrintRun, HeldFaxesAreTriedAgainTogetherAtTheEndOfTheRun) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, "raw");
    for (const bool reportMode : {false, true}) {
        SCOPED_TRACE(reportMode ? "report mode" : "faxes");
        // Each round reads the job log from its start, so the log is removed first to keep counts
        // to this round's lines.
        std::filesystem::remove(logs_ + "/job.log");
        worker_ = MakePrintWorker(source_, dest_, logs_, queue);
        worker_->FStart.settings.reportMode = reportMode;
        // In report mode the late file is the second page of set LATE1, so the whole set waits on
        // it while LATE1001.tif is free.
        const std::string late = reportMode ? "LATE1002.tif" : "late.tif";
        if (reportMode) {
            for (const char* name : {"FREE1001.tif", "LATE1001.tif", "LATE1002.tif", "HELD1001.tif"})
                WriteFax(In(name));
            WriteReport(In("FREE1.rxr"), {"ResultCode: 0", "PagesReceived: 1", "#FILES: 1", "FREE1001.tif", "END"});
            WriteReport(In("LATE1.rxr"),
                        {"ResultCode: 0", "PagesReceived: 2", "#FILES: 2", "LATE1001.tif", "LATE1002.tif", "END"});
            WriteReport(In("HELD1.rxr"), {"ResultCode: 0", "PagesReceived: 1", "#FILES: 1", "HELD1001.tif", "END"});
        } else {
            for (const char* name : {"free.tif", "late.tif", "leased.tif", "held.tif"}) WriteFax(In(name));
        }
        const std::string held = reportMode ? "HELD1001.tif" : "held.tif";
        const std::string free = reportMode ? "FREE1001.tif" : "free.tif";
        // Held through a unique_ptr so it can be released in the middle of the run; heldWriter
        // below stays on the stack and holds its file until the round ends.
        auto lateWriter =
            std::make_unique<workertest::OtherProcessHolding>(In(late), workertest::HoldKind::OpenForWriting);
        std::unique_ptr<workertest::OtherProcessHolding> lease;
        // The lease exists only in plain mode; in report mode lease stays null and the reset below
        // does nothing.
        if (!reportMode) {
            lease =
                std::make_unique<workertest::OtherProcessHolding>(In("leased.tif"), workertest::HoldKind::WriteLease);
        }
        workertest::OtherProcessHolding heldWriter(In(held), workertest::HoldKind::OpenForWriting);
        worker_->Resume();
        // The free file in the destination shows the run is under way; the late writer and the
        // lease are let go only after that, while the worker is still running.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return Entries(dest_).count(free) == 1; }, kOutputWait));
        lateWriter.reset();
        lease.reset();
        worker_->WaitFor();

        EXPECT_EQ(worker_->FErrorText.Get(), "");
        const auto lines = LogLines(*worker_);
        // Files released before the retry are never named; only the one still held at the end is.
        EXPECT_EQ(CountLinesContaining(lines, "FILE HELD BY A WRITER"), 1);
        EXPECT_EQ(CountLinesContaining(lines, "FILE HELD BY A WRITER   : '" + In(held) + "', LEFT FOR THE NEXT RUN"),
                  1);
        EXPECT_EQ(CountLinesContaining(lines, "ERROR"), 0);
        // Each file taken counts once, however often it was tried.
        EXPECT_EQ(worker_->FCounters.totalFiles, reportMode ? 3 : 4);
        // In both modes three faxes print: free, late and leased in plain mode, FREE1001, LATE1001
        // and LATE1002 in report mode, and the held file or the held set stays behind.
        if (reportMode) {
            EXPECT_EQ(worker_->FCounters.tiffPrinted, 3);
            EXPECT_EQ(Entries(source_), (std::set<std::string>{"HELD1.rxr", "HELD1001.tif"}));
            EXPECT_EQ(Entries(dest_), (std::set<std::string>{"FREE1.rxr", "FREE1001.tif", "LATE1.rxr", "LATE1001.tif",
                                                             "LATE1002.tif"}));
        } else {
            EXPECT_EQ(worker_->FCounters.tiffPrinted, 3);
            EXPECT_EQ(Entries(source_), std::set<std::string>{"held.tif"});
            EXPECT_EQ(Entries(dest_), (std::set<std::string>{"free.tif", "late.tif", "leased.tif"}));
        }
        // Both folders are emptied so the next round starts with none of this round's files.
        for (const auto& folder : {source_, dest_}) {
            for (const auto& name : Entries(folder)) std::filesystem::remove(folder + "/" + name);
        }
    }
}

TEST_F(PrintRun, UnreadableTiffGoesToTheErrorFolderOrEndsTheRun) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, "raw");
    for (const bool stopOnCorrupted : {false, true}) {
        SCOPED_TRACE(stopOnCorrupted ? "STOP_CORRUPTED_IMG YES" : "STOP_CORRUPTED_IMG NO");
        // Clears what the previous round left, since in the stop case both files stay in the
        // source.
        for (const auto& name : Entries(source_)) ::unlink(In(name).c_str());
        worker_ = MakePrintWorker(source_, dest_, logs_);
        ::unlink(worker_->FStart.settings.logFile.c_str());
        // The one setting that differs between the rounds: end the run on an unloadable TIFF, or
        // move it to the error folder and go on.
        worker_->FStart.settings.stopOnUnreadable = stopOnCorrupted;
        WriteUnloadableTiff(In("broken.tif"));
        WriteFile(In("memo.txt"), "memo");
        Run(queue);

        const auto lines = LogLines(*worker_);
        const std::string path = In("broken.tif");
        // In both rounds the file is found and sent before its load fails.
        EXPECT_GE(FindLine(lines, "Found file              : " + path + " -> send to printer '" + queue + "'"), 0);
        EXPECT_EQ(worker_->FCounters.tiffTotal, 1);
        EXPECT_EQ(worker_->FCounters.pagesPrinted, 0);
        // When the run ends, the error text is set and memo.txt is never reached, so both files
        // remain.
        if (stopOnCorrupted) {
            EXPECT_EQ(worker_->FErrorText.Get(), "CAN'T LOAD TIFF FILE");
            EXPECT_GE(FindLine(lines, "ERROR: CAN'T LOAD TIFF FILE, '" + path + "'"), 0);
            EXPECT_EQ(worker_->FCounters.tiffPrinted, 0);
            EXPECT_EQ(Entries(source_), (std::set<std::string>{"broken.tif", "memo.txt"})) << "the chain ends";
        } else {
            // Going on keeps the job error-free; the TIFF is counted as moved though not printed,
            // and it lands in the error folder, not the destination.
            EXPECT_EQ(worker_->FErrorText.Get(), "");
            EXPECT_GE(FindLine(lines, "CAN'T LOAD TIFF FILE    : " + path + "'"), 0);
            EXPECT_EQ(worker_->FCounters.tiffPrinted, 0) << "found and moved, not printed";
            EXPECT_EQ(worker_->FCounters.tiffMoved, 1);
            EXPECT_EQ(Entries(worker_->FStart.settings.errorDir), (std::set<std::string>{"broken.tif"}));
            EXPECT_TRUE(Entries(source_).empty());
            ::unlink((dest_ + "/memo.txt").c_str());
        }
    }
    // Neither round printed anything to the queue.
    EXPECT_TRUE(cupsd->OutputFiles(queue).empty());
}

// A file of more pages than a file may have, or whose chain of pages loops,
// is unreadable as a whole: not one of its pages is printed.
TEST_F(PrintRun, FilesOfTooManyPagesOrALoopingChainGoToTheErrorFolderWithNothingPrinted) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, "raw");
    // One page over the per-file limit, so the file is rejected as a whole before any page is
    // sent.
    tifffixtures::BlankDeflatePages tooMany{.width = 16,
                                            .height = 16,
                                            .bitsPerSample = 1,
                                            .pages = imaging::kMaxPagesPerFile + 1,
                                            .shareOneStrip = true};
    // A four-page file whose chain of pages leads back to page 1.
    tifffixtures::BlankDeflatePages looped{.width = 16,
                                           .height = 16,
                                           .bitsPerSample = 1,
                                           .pages = 4,
                                           .shareOneStrip = true,
                                           .loopBackTo = 1};
    for (const auto& [name, layout] : {std::pair{"many.tif", tooMany}, std::pair{"looped.tif", looped}}) {
        SCOPED_TRACE(name);
        // A fresh worker each round, so the log and counters hold only this file.
        worker_ = MakePrintWorker(source_, dest_, logs_);
        ::unlink(worker_->FStart.settings.logFile.c_str());
        tifffixtures::WriteBlankDeflateTiff(In(name), layout);
        Run(queue);
        EXPECT_GE(FindLine(LogLines(*worker_), "CAN'T LOAD TIFF FILE    : " + In(name) + "'"), 0);
        EXPECT_EQ(worker_->FCounters.pagesPrinted, 0);
        // The error folder keeps the earlier round's file too, so only this name is checked.
        EXPECT_EQ(Entries(worker_->FStart.settings.errorDir).count(name), 1u);
    }
    EXPECT_TRUE(cupsd->OutputFiles(queue).empty());
}

// The watchdog guards a file's first page from its first load on: a page
// whose loads take too long is given up like a page in print. This file's
// page never loads, so no page of it is ever in print.
TEST_F(PrintRun, TheFirstPagesLoadAttemptsRunUnderThePageDeadline) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, "raw");
    WriteUnloadableTiff(In("broken.tif"));  // four loads and 800 ms of pauses
    // A zero-second deadline has passed as soon as it is set, so any tick that sees it set during
    // the loads records it as passed.
    worker_->FPageDeadlineSeconds = 0;
    worker_->FStart.settings.printer = queue;
    std::atomic<bool> runEnded{false};
    std::atomic<bool> deadlinePassed{false};
    // What the watchdog looks at on every tick.
    std::thread watchdog([&] {
        // Polls every 2 ms, often enough to catch the deadline during the loads and their pauses.
        while (!runEnded) {
            if (worker_->FPageDeadline.PassedAt(PageDeadline::Clock::now())) deadlinePassed = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    worker_->Resume();
    worker_->WaitFor();
    // Set only after WaitFor, so the watcher covers the run to its end.
    runEnded = true;
    watchdog.join();
    // No page was ever in print, so a passed deadline shows it was already set during the first
    // page's load attempts.
    EXPECT_TRUE(deadlinePassed);
    // The deadline is cleared once the file is given up.
    EXPECT_FALSE(worker_->FPageDeadline.IsSet());
    EXPECT_EQ(worker_->FCounters.pagesPrinted, 0);
    EXPECT_GE(FindLine(LogLines(*worker_), "CAN'T LOAD TIFF FILE    : " + In("broken.tif") + "'"), 0);
}

// The pages before a damaged one print; the damaged page ends the file as
// unreadable, without anything more sent.
TEST_F(PrintRun, DamagedLaterPagePrintsThePagesBeforeItAndTakesTheFileAsUnreadable) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, "raw");
    const std::string path = In("fax4.tif");
    WriteFax(path, 4);
    // The page index counts from zero: index 2 is the third page, so pages 1 and 2 print and page
    // 3 ends the file.
    tifffixtures::DamageImageData(path, 2);
    Run(queue);

    // An unreadable file goes to the error folder and the job stays active.
    EXPECT_EQ(worker_->FErrorText.Get(), "");
    EXPECT_EQ(worker_->FCounters.pagesPrinted, 2);
    EXPECT_EQ(Entries(worker_->FStart.settings.errorDir), (std::set<std::string>{"fax4.tif"}));
    const auto lines = LogLines(*worker_);
    EXPECT_EQ(CountLinesContaining(lines, "Print JobID             : "), 2);
    EXPECT_EQ(CountLinesContaining(lines, "print page              : 3 from 4"), 0);
    const int unreadable = FindLine(lines, "CAN'T LOAD TIFF FILE    : " + path + "'");
    // The unreadable line follows the line for page 2, so the damage is found after two pages were
    // sent.
    EXPECT_GT(unreadable, FindLine(lines, "print page              : 2 from 4"));
    // Wait for both outputs, then check again that no third came.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return cupsd->OutputFiles(queue).size() >= 2; }, kOutputWait));
    EXPECT_EQ(cupsd->OutputFiles(queue).size(), 2u);
}

TEST_F(PrintRun, PrinterConditionAtTheStartStopsOrAbortsTheRun) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, "raw");
    // Disabling the queue gives it the Paused state, which the masks of each case test for.
    ASSERT_TRUE(cupsd->Client({"cupsdisable", queue}));  // a paused printer
    const std::string stopPrefix = "Found Stop Job-Flag: Printer status is  ";
    const std::string abortPrefix = "Found Abort and deactivate Job-Flag: Printer status is ";
    // Three cases: only the stop mask matches, only the abort mask matches, or both, where the
    // abort takes effect.
    const struct {
        const char* what;
        uint32_t abortStatus, stopStatus;
        bool stopped;
    } cases[] = {
        {"stop set", 0, printer_status::Paused, true},
        {"abort set", printer_status::Paused, 0, false},
        {"both: abort first", printer_status::Paused, printer_status::Paused, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        worker_ = MakePrintWorker(source_, dest_, logs_);
        ::unlink(worker_->FStart.settings.logFile.c_str());
        WriteFax(In("fax.tif"));
        // The masks are set after MakePrintWorker so each case starts from a fresh worker's
        // settings.
        worker_->FStart.settings.masks.abortStatus = c.abortStatus;
        worker_->FStart.settings.masks.stopStatus = c.stopStatus;
        Run(queue);

        const auto lines = LogLines(*worker_);
        // The names for the Paused bit are what the stop and abort lines quote.
        const std::string names = CPrinterStatus::GetStatusNames(printer_status::Paused);
        if (c.stopped) {
            const int stop = FindLine(lines, "STOP Job                : '" + stopPrefix + names + "'");
            EXPECT_GE(stop, 0);
            EXPECT_GT(FindLine(lines, "Job terminated", stop), stop);
            // A stop ends the run with "Job terminated" and no error, whereas an abort sets the
            // error text and has no such line.
            EXPECT_EQ(worker_->FErrorText.Get(), "") << "a stop keeps the job active";
        } else {
            EXPECT_EQ(worker_->FErrorText.Get(), abortPrefix + names);
            EXPECT_GE(FindLine(lines, "ERROR Job aborted       : '" + abortPrefix + names + "'"), 0);
            EXPECT_EQ(CountLinesContaining(lines, "Job terminated"), 0);
        }
        // The printer is checked before any file is taken, so nothing is counted and the fax
        // stays.
        EXPECT_EQ(worker_->FCounters.totalFiles, 0);
        EXPECT_EQ(Entries(source_), (std::set<std::string>{"fax.tif"}));
    }
    // Re-enabled so the queue is no longer paused after the test.
    cupsd->Client({"cupsenable", queue});
}

TEST_F(PrintRun, APrinterThatTakesNoJobsStopsTheRunWithItsReason) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string rejecting = NewQueue(*cupsd, "raw");
    ASSERT_TRUE(cupsd->Client({"cupsreject", rejecting}));
    // A socket path under the test root that nothing listens on.
    const std::string missingServer = root_ / "no-such-scheduler.sock";
    const struct {
        const char* what;
        std::string queue;
        const char* server;  // for the worker's thread; null: the private cupsd
        std::string reason;
    } cases[] = {
        {"unknown queue", "no-such-queue", nullptr, "unknown queue"},
        {"queue rejecting jobs", rejecting, nullptr, "not accepting jobs"},
        {"scheduler not reachable", rejecting, missingServer.c_str(), "scheduler not reachable at " + missingServer},
    };
    // The private cupsd's address is kept so it can be put back after the case that points
    // elsewhere.
    const std::string server = getenv("CUPS_SERVER");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        worker_ = MakePrintWorker(source_, dest_, logs_);
        ::unlink(worker_->FStart.settings.logFile.c_str());
        WriteFax(In("fax.tif"));
        // Only the NotAvailable bit is in the stop mask, so each case must reach the stop through
        // an unavailable printer.
        worker_->FStart.settings.masks.stopStatus = printer_status::NotAvailable;
        // Only the third case changes the scheduler address, and it is restored right after the
        // run.
        if (c.server != nullptr) setenv("CUPS_SERVER", c.server, 1);
        Run(c.queue);
        setenv("CUPS_SERVER", server.c_str(), 1);

        const auto lines = LogLines(*worker_);
        const int stop =
            FindLine(lines, "STOP Job                : 'Found Stop Job-Flag: Printer status is  NotAvailable'");
        ASSERT_GE(stop, 0);
        // Ensures the line after the stop exists before it is read.
        ASSERT_LT(stop + 1, static_cast<int>(lines.size()));
        const std::string reasonLine = "Printer not available   : queue '" + c.queue + "': " + c.reason;
        // The line right after the stop gives the queue and the reason, which differs for each
        // case.
        EXPECT_NE(lines[stop + 1].find(reasonLine), std::string::npos) << lines[stop + 1];
        EXPECT_EQ(Entries(source_), (std::set<std::string>{"fax.tif"}));
    }
}

TEST_F(PrintRun, JobStatusOfAPrintedPageStopsOrAbortsTheRun) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const uint32_t held = 0x1;  // every job of these queues is held on arrival
    const struct {
        const char* what;
        uint32_t abortJob, stopJob;
        bool stopped;
    } cases[] = {
        {"stop set", 0, held, true},
        {"abort set", held, 0, false},
        {"both: abort first", held, held, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new queue for each case holds every job it receives, so the status of the first page
        // sent matches the masks.
        const std::string queue = NewQueue(*cupsd, "raw", {"-o", "job-hold-until-default=indefinite"});
        worker_ = MakePrintWorker(source_, dest_, logs_);
        ::unlink(worker_->FStart.settings.logFile.c_str());
        // The source is emptied because in each case the fax stays there.
        for (const auto& name : Entries(source_)) ::unlink(In(name).c_str());
        WriteFax(In("fax.tif"), 2);
        worker_->FStart.settings.masks.abortJobStatus = c.abortJob;
        worker_->FStart.settings.masks.stopJobStatus = c.stopJob;
        Run(queue);

        const auto lines = LogLines(*worker_);
        const std::string names = CPrinterStatus::GetJobStatusNames(held);
        // The first page is sent and its held status matches; the second page is never sent.
        EXPECT_EQ(worker_->FCounters.pagesPrinted, 1) << "the page after the matching one is not printed";
        // With the run ending after the first page, no "print page" line for page 2 and no job ID
        // line appear.
        EXPECT_EQ(CountLinesContaining(lines, "print page "), 0);
        EXPECT_EQ(CountLinesContaining(lines, "Print JobID"), 0);
        if (c.stopped) {
            const int stop =
                FindLine(lines, "STOP Job                : 'Found Stop Job-Flag: Printer status is  " + names + "'");
            EXPECT_GE(stop, 0);
            EXPECT_GT(FindLine(lines, "Job terminated", stop), stop);
            EXPECT_EQ(worker_->FErrorText.Get(), "");
        } else {
            EXPECT_EQ(worker_->FErrorText.Get(), "Found Abort and deactivate Job-Flag: Printer status is " + names);
            // On an abort no stop text is left set.
            EXPECT_EQ(worker_->FStopText, "");
            EXPECT_GE(FindLine(lines, "ERROR Job aborted       : '" + worker_->FErrorText.Get() + "'"), 0);
        }
        // A fax whose printing stopped part way counts as not printed and stays for the next run.
        EXPECT_EQ(worker_->FCounters.tiffPrinted, 0);
        EXPECT_EQ(Entries(source_), (std::set<std::string>{"fax.tif"})) << "the file is printed again next run";
    }
}

TEST_F(PrintRun, PrinterNameDifferingInCaseIsNotSelected) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    // Added directly under a mixed-case name; the worker is then pointed at its lowercase
    // spelling.
    cupsd->AddQueue("CaseQueue", "raw");
    WriteFax(In("fax.tif"));
    WriteFile(In("memo.txt"), "memo");
    Run("casequeue");

    const auto lines = LogLines(*worker_);
    EXPECT_GE(FindLine(lines, "ERROR                   : Can't print on printer: 'casequeue'"), 0);
    EXPECT_GE(FindLine(lines, "No more files found in  : " + source_), 0);
    // The mismatch is logged as an error but the job stays active.
    EXPECT_EQ(worker_->FErrorText.Get(), "");
    EXPECT_EQ(worker_->FCounters.tiffPrinted, 0);
    // The chain ends at the fax, so memo.txt is neither counted nor moved.
    EXPECT_EQ(worker_->FCounters.otherTotal, 0) << "the chain ends before the other files";
    EXPECT_EQ(Entries(source_), (std::set<std::string>{"fax.tif", "memo.txt"}));
    EXPECT_TRUE(cupsd->OutputFiles("CaseQueue").empty());
}

TEST_F(PrintRun, FileInTheDestinationEndsTheRunBeforePrinting) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, "raw");
    WriteFax(In("fax.tif"));
    // A file of the same name is already in the destination before the run starts.
    WriteFile(dest_ + "/fax.tif", "older");
    Run(queue);

    const auto lines = LogLines(*worker_);
    EXPECT_EQ(worker_->FErrorText.Get(), "FILE EXISTS ALLREADY IN DESTINATON DIRECTORY");
    EXPECT_GE(FindLine(lines, "ERROR Job aborted       : 'FILE EXISTS ALLREADY IN DESTINATON DIRECTORY'"), 0);
    // The clash ends the run before any file is found or sent.
    EXPECT_EQ(CountLinesContaining(lines, "Found file"), 0);
    EXPECT_EQ(worker_->FCounters.tiffTotal, 0);
    // The file already in the destination keeps its content and the fax stays in the source.
    EXPECT_EQ(testsupport::ReadFile(dest_ + "/fax.tif"), "older");
    EXPECT_TRUE(workerfiles::EntryExists(In("fax.tif")));
    EXPECT_TRUE(cupsd->OutputFiles(queue).empty());
}

TEST_F(PrintRun, WorkerGivenUpByTheWatchdogLeavesTheFileInTheSource) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, "raw");
    WriteFax(In("fax.tif"), 2);
    // The killed flag is set before the run starts, so no page is sent and nothing moves.
    worker_->FKilled = true;
    Run(queue);
    EXPECT_EQ(worker_->FCounters.pagesPrinted, 0);
    EXPECT_EQ(Entries(source_), (std::set<std::string>{"fax.tif"}));
    EXPECT_TRUE(Entries(dest_).empty());
}

TEST_F(PrintRun, AStopDuringTheRunEndsItAfterTheFileInHand) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, "raw");
    // Forty two-page faxes, enough that the stop comes while files are still waiting.
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i) WriteFax(In("fax" + std::to_string(i) + ".tif"), 2);
    worker_->FStart.settings.printer = queue;
    // Started directly instead of through Run, because the test must act while the worker is
    // running.
    worker_->Resume();
    // The stop request comes once the first file has been moved.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !Entries(dest_).empty(); }, kOutputWait));
    // Asks the worker to stop; the run finishes the file in hand and then ends.
    worker_->Terminate();
    worker_->WaitFor();

    const size_t moved = Entries(dest_).size();
    EXPECT_GE(moved, 1u);
    EXPECT_LT(moved, static_cast<size_t>(kFiles));
    // Every fax is either in the destination or still in the source, never in both or lost.
    EXPECT_EQ(moved + Entries(source_).size(), static_cast<size_t>(kFiles));
    // Every file taken was printed whole and moved; nothing was left half done.
    EXPECT_EQ(worker_->FCounters.tiffTotal, static_cast<int32_t>(moved));
    // Two pages for each file moved, so no file was left partly printed.
    EXPECT_EQ(worker_->FCounters.pagesPrinted, static_cast<int32_t>(2 * moved));
    EXPECT_EQ(worker_->FErrorText.Get(), "");
    const auto lines = LogLines(*worker_);
    EXPECT_EQ(CountLinesContaining(lines, "Found file              : "), static_cast<int>(moved));
    EXPECT_EQ(CountLinesContaining(lines, "Job terminated"), 1);
    // The end line says the files still wait, not that there are none.
    const int left = FindLine(lines, "Files left in           : " + source_ + " (" +
                                         std::to_string(static_cast<size_t>(kFiles) - moved) + ")");
    EXPECT_GE(left, 0);
    EXPECT_GT(FindLine(lines, "Job terminated", left), left);
    EXPECT_EQ(CountLinesContaining(lines, "No more files found"), 0);
}

TEST_F(PrintRun, ReportModePrintsSetsThenOldFilesWithoutReport) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd, "raw");
    worker_->FStart.settings.reportMode = true;
    WriteReport(In("A1B2C.rxr"),
                {"ResultCode: 0", "PagesReceived: 3", "#FILES: 2", "A1B2C001.tif", "A1B2C002.tif", "END"});
    for (const char* name : {"A1B2C001.tif", "A1B2C002.tif", "A1B2C003.tif"}) WriteFax(In(name));
    WriteFax(In("old01.tif"));
    // 25 hours is past the one-day limit and is printed without a report; new01 at 23 hours is
    // not, and it stays untouched.
    SetAgeHours(In("old01.tif"), 25);
    WriteFax(In("new01.tif"));
    SetAgeHours(In("new01.tif"), 23);
    Run(queue);

    EXPECT_EQ(worker_->FErrorText.Get(), "");
    // Three set files plus old01.tif.
    EXPECT_EQ(worker_->FCounters.tiffPrinted, 4);
    EXPECT_EQ(worker_->FCounters.pagesPrinted, 4);
    EXPECT_EQ(Entries(source_), (std::set<std::string>{"new01.tif"}));
    EXPECT_EQ(Entries(dest_),
              (std::set<std::string>{"A1B2C001.tif", "A1B2C002.tif", "A1B2C003.tif", "A1B2C.rxr", "old01.tif"}));

    const auto lines = LogLines(*worker_);
    const int report = FindLine(lines, "Found RXR File          : A1B2C.rxr - Total .tiff files: 3");
    ASSERT_GE(report, 0);
    int at = report;
    // The files of a set are sent highest number first.
    for (const char* name : {"A1B2C003.tif", "A1B2C002.tif", "A1B2C001.tif"}) {
        const int next =
            FindLine(lines, "Found file              : " + In(name) + " -> send to printer '" + queue + "'");
        EXPECT_GT(next, at) << name << " is printed last page first";
        at = next;
    }
    const int reportMoved = FindLine(lines, "FILE MOVED TO           : '" + dest_ + "/A1B2C.rxr'");
    // The report is moved only after every file of its set.
    EXPECT_GT(reportMoved, at) << "the report goes after its files";
    const int endOfSet = FindLine(lines, "END PROCESS RXR FILE    : A1B2C.rxr - Total .tiff files: 3");
    EXPECT_GT(endOfSet, reportMoved);
    const int old = FindLine(lines, "TIFF WITHOUT RXR FILE   : " + In("old01.tif"));
    EXPECT_GT(old, endOfSet);
    // The line after the no-report line gives the file's status.
    EXPECT_EQ(lines[old + 1].substr(lines[old + 1].find("FILE STATUS")),
              "FILE STATUS             : IS OLDER THAN 1 DAYS, TRY TO PRINT");
    EXPECT_EQ(CountLinesContaining(lines, "new01.tif"), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return cupsd->OutputFiles(queue).size() >= 4; }, kOutputWait));
}

// Neither printed nor moved: no move carries a socket to another file
// system, and the failed move would switch the job off.
TEST_F(PrintRun, ASocketInTheHotFolderStaysAndTheJobGoesOn) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    // The error folder goes on another file system, so a socket would have to be carried across it
    // rather than renamed.
    workertest::OtherFileSystemDir otherFs;
    REQUIRE_OTHER_FILE_SYSTEM(otherFs);
    const std::string queue = NewQueue(*cupsd, "raw");
    for (const bool reports : {false, true}) {
        SCOPED_TRACE(reports ? "report mode" : "plain");
        for (const auto& name : Entries(source_)) ::unlink(In(name).c_str());
        worker_ = MakePrintWorker(source_, dest_, logs_);
        ::unlink(worker_->FStart.settings.logFile.c_str());
        // Each round gets a fresh worker whose errorDir is the other file system.
        worker_->FStart.settings.errorDir = otherFs.Path();
        worker_->FStart.settings.reportMode = reports;
        // In report mode: a socket as a report, and one as a page a report names.
        const std::vector<std::string> sockets =
            reports ? std::vector<std::string>{"SOCKS.rxr", "A1B2C002.tif"} : std::vector<std::string>{"sock.tif"};
        // Binding creates a socket file in the hot folder under each of these names.
        for (const auto& name : sockets) ASSERT_TRUE(workertest::BindUnixSocket(In(name)));
        if (reports) {
            WriteReport(In("A1B2C.rxr"),
                        {"ResultCode: 0", "PagesReceived: 2", "#FILES: 2", "A1B2C001.tif", "A1B2C002.tif", "END"});
            WriteFax(In("A1B2C001.tif"));
        } else {
            WriteFax(In("fax.tif"));
        }
        Run(queue);

        EXPECT_EQ(worker_->FErrorText.Get(), "");
        const std::set<std::string> left(sockets.begin(), sockets.end());
        // Only the sockets remain; every real file was moved.
        EXPECT_EQ(Entries(source_), left);
        const auto lines = LogLines(*worker_);
        // Each socket is named once, and there is no error line and no abort.
        EXPECT_EQ(CountLinesContaining(lines, "SOCKET OR DEVICE LEFT   : '"), static_cast<int>(sockets.size()));
        for (const auto& name : sockets) {
            EXPECT_EQ(CountLinesContaining(lines, "SOCKET OR DEVICE LEFT   : '" + In(name) + "'"), 1) << name;
        }
        EXPECT_EQ(CountLinesContaining(lines, "ERROR: "), 0) << testsupport::ReadFile(worker_->FStart.settings.logFile);
        EXPECT_EQ(CountLinesContaining(lines, "ERROR Job aborted"), 0);
        if (reports) {
            // The named socket counts as missing: the set goes to the error folder without it.
            EXPECT_EQ(Entries(otherFs.Path()), (std::set<std::string>{"A1B2C.rxr", "A1B2C001.tif"}));
            EXPECT_GE(FindLine(lines, "MISSING FILE            : A1B2C002.tif"), 0);
        } else {
            EXPECT_EQ(Entries(dest_), (std::set<std::string>{"fax.tif"}));
        }
        // The destination is emptied so the next round's check sees only its own files.
        for (const auto& name : Entries(dest_)) ::unlink((dest_ + "/" + name).c_str());
    }
}
