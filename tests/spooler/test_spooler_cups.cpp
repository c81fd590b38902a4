// The spooler layer and the printer object against a private cupsd.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <cstdio>
#include <string>

#include "JobSubmission.h"
#include "Printer.h"
#include "Spooler.h"
#include "TestSupport.h"
#include "cupsd_fixture.h"

namespace {

using std::chrono::seconds;
using testsupport::RunProgram;
using testsupport::WaitUntil;

// Returns the full queue (first job 0, up to 0xFFFFFFFF jobs), or an empty list when the printer
// cannot be opened or the listing fails.
std::vector<JobInfo> QueueOf(const std::string& printer) {
    std::unique_ptr<PrinterHandle> handle = OpenPrinter(printer);
    if (!handle) return {};
    return EnumJobs(*handle, 0, 0xFFFFFFFF).value_or(std::vector<JobInfo>());
}

// The position in Printers() is what SetPrinterIndex takes; -1 means the queue is not listed.
int IndexOf(TPrinter& printer, const std::string& name) {
    const std::vector<std::string> names = printer.Printers();
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// One job of a few bytes, held so it stays in the queue.
void SubmitHeld(testcupsd::PrivateCupsd& cupsd, const std::string& queue, const std::string& title) {
    testsupport::WriteFile(cupsd.Base() + "/job.txt", "held job\n");
    cupsd.Client({"lp", "-d", queue, "-H", "hold", "-t", title, cupsd.Base() + "/job.txt"});
}

// This is a 64 × 64 one-byte grey image whose stride equals its width, so 4096 zero bytes make it
// all black.
Bitmap BlackSquare() {
    Bitmap bitmap;
    bitmap.width = 64;
    bitmap.height = 64;
    bitmap.format = PixelFormat::Gray8;
    bitmap.stride = 64;
    bitmap.pixels.assign(64 * 64, 0);
    return bitmap;
}

// A successful open sets the last error to None, and an unknown queue gives null with
// InvalidPrinterName.
TEST(SpoolerCalls, OpenPrinterKnowsOnlyTheSpoolersQueues) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("open_me", "raw");
    EXPECT_NE(OpenPrinter("open_me"), nullptr);
    EXPECT_EQ(GetSpoolerLastError(), SpoolerError::None);
    EXPECT_EQ(OpenPrinter("not_there"), nullptr);
    EXPECT_EQ(GetSpoolerLastError(), SpoolerError::InvalidPrinterName);
}

// The two queues differ in driver and sharing. The non-shared PDF queue reports Queued,
// DoCompleteFirst and Local; the shared raw queue adds RawOnly and Shared and takes its queue name
// as the share name.
TEST(SpoolerCalls, PrinterInformationDescribesTheQueue) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("info_pdf", "pdf", {"-L", "Room 12", "-D", "Fax output", "-o", "printer-is-shared=false"});
    cupsd->AddQueue("info_raw", "raw", {"-o", "printer-is-shared=true"});

    std::unique_ptr<PrinterHandle> pdf = OpenPrinter("info_pdf");
    ASSERT_NE(pdf, nullptr);
    std::optional<PrinterInfo2> info = GetPrinterInfo2(*pdf);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->printerName, "info_pdf");
    EXPECT_EQ(info->location, "Room 12");
    EXPECT_EQ(info->comment, "Fax output");
    EXPECT_EQ(info->driverName, "Generic PDF Printer");
    EXPECT_EQ(info->portName, "qvxtest:" + cupsd->Base() + "/queues/info_pdf");
    EXPECT_EQ(info->shareName, "");
    using namespace printer_attribute;
    EXPECT_EQ(info->attributes, Queued | DoCompleteFirst | Local);
    EXPECT_EQ(info->status, 0u);
    EXPECT_EQ(info->jobCount, 0u);

    std::unique_ptr<PrinterHandle> raw = OpenPrinter("info_raw");
    ASSERT_NE(raw, nullptr);
    info = GetPrinterInfo2(*raw);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->attributes, Queued | DoCompleteFirst | Local | RawOnly | Shared);
    EXPECT_EQ(info->shareName, "info_raw");
    EXPECT_EQ(info->location, "");
    EXPECT_EQ(info->driverName, "Local Raw Printer");
}

// Three held jobs stay listed in submission order with rising ids and a Paused status. A slice
// starting at or past the end, or with a count of 0, is empty rather than an error, and a count
// beyond the end is cut to what is left.
TEST(SpoolerCalls, JobListShowsTheQueueInOrderAndSlicesIt) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("jobs_q", "raw");
    for (const char* title : {"first", "second", "third"}) SubmitHeld(*cupsd, "jobs_q", title);

    std::unique_ptr<PrinterHandle> handle = OpenPrinter("jobs_q");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GetPrinterInfo2(*handle)->jobCount, 3u);
    std::optional<std::vector<JobInfo>> all = EnumJobs(*handle, 0, 0xFFFFFFFF);
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0].document, "first");
    EXPECT_EQ((*all)[2].document, "third");
    EXPECT_LT((*all)[0].jobId, (*all)[1].jobId);
    for (const JobInfo& job : *all) {
        EXPECT_EQ(job.status, job_status::Paused) << job.document;
        EXPECT_EQ(job.printerName, "jobs_q");
    }

    struct Slice {
        uint32_t first, count;
        std::vector<std::string> titles;
    } const slices[] = {
        {0, 2, {"first", "second"}}, {2, 10, {"third"}}, {3, 1, {}}, {1, 0, {}}, {7, 0xFFFFFFFF, {}},
    };
    // Each failure message shows the slice as first+count.
    for (const Slice& slice : slices) {
        std::optional<std::vector<JobInfo>> jobs = EnumJobs(*handle, slice.first, slice.count);
        ASSERT_TRUE(jobs.has_value());
        std::vector<std::string> titles;
        for (const JobInfo& job : *jobs) titles.push_back(job.document);
        EXPECT_EQ(titles, slice.titles) << slice.first << "+" << slice.count;
    }

    // Cancelled jobs leave the queue (they stay only in the history).
    ASSERT_TRUE(CancelPrintJob("jobs_q", static_cast<int>((*all)[1].jobId)));
    std::vector<JobInfo> left = QueueOf("jobs_q");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1].document, "third");
}

// The default comes from the spooler each time and is flagged on exactly one listed printer.
// Deleting that queue leaves no default, which shows as an empty result with NoDefaultPrinter.
TEST(SpoolerCalls, DefaultPrinterFollowsTheSpooler) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("dflt_a", "raw");
    cupsd->AddQueue("dflt_b", "raw");
    cupsd->Client({"lpadmin", "-d", "dflt_b"});
    EXPECT_EQ(GetDefaultPrinter().value_or("(none)"), "dflt_b");
    std::optional<std::vector<PrinterInfo2>> printers = EnumPrinters();
    ASSERT_TRUE(printers.has_value());
    for (const PrinterInfo2& printer : *printers) {
        EXPECT_EQ((printer.attributes & printer_attribute::Default) != 0, printer.printerName == "dflt_b")
            << printer.printerName;
    }

    cupsd->Client({"lpadmin", "-x", "dflt_b"});
    EXPECT_FALSE(GetDefaultPrinter().has_value());
    EXPECT_EQ(GetSpoolerLastError(), SpoolerError::NoDefaultPrinter);
}

// The PDF queue gives A4 (595 × 842 pt) and the Letter queue 612 × 792 pt with margins. The raw
// queue falls back to the built-in page with zero margins, and an unknown queue yields nothing
// with InvalidPrinterName.
TEST(SpoolerCalls, QueueMediaGivesThePageAndRawQueuesTheFallback) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("media_pdf", "pdf");
    cupsd->AddQueue("media_letter", "ps", {"-o", "PageSize=Letter"});
    cupsd->AddQueue("media_raw", "raw");

    std::optional<PageGeometry> a4 = QueuePageGeometry("media_pdf");
    ASSERT_TRUE(a4.has_value());
    EXPECT_NEAR(a4->widthPt, 595, 1.5);
    EXPECT_NEAR(a4->heightPt, 842, 1.5);

    std::optional<PageGeometry> letter = QueuePageGeometry("media_letter");
    ASSERT_TRUE(letter.has_value());
    EXPECT_NEAR(letter->widthPt, 612, 1.5);
    EXPECT_NEAR(letter->heightPt, 792, 1.5);
    EXPECT_GT(letter->marginLeftPt, 0);

    std::optional<PageGeometry> raw = QueuePageGeometry("media_raw");
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->widthPt, FallbackPageGeometry().widthPt);
    EXPECT_EQ(raw->marginLeftPt, 0);

    EXPECT_FALSE(QueuePageGeometry("media_none").has_value());
    EXPECT_EQ(GetSpoolerLastError(), SpoolerError::InvalidPrinterName);
}

// One page is printed through TPrinter, its job is found in the queue by title, and the output PDF
// is checked with pdfinfo for one page of the canvas's size.
TEST(PrinterObject, PrintsOnePagePdfFoundInTheQueueUnderItsTitle) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("print_pdf", "pdf");
    // The backend takes its time, so the job is still in the queue when it
    // is looked for.
    cupsd->Control("print_pdf", {"sleep 2"});

    TPrinter printer;
    const int index = IndexOf(printer, "print_pdf");
    ASSERT_GE(index, 0);
    printer.SetPrinterIndex(index);
    EXPECT_NE(printer.Handle(), 0u);
    EXPECT_EQ(printer.PrinterName(), "print_pdf");
    const std::string title = "20240315101112 fax 0001.tif";
    printer.SetTitle(title);
    printer.BeginDoc();
    EXPECT_TRUE(printer.Printing());
    const PageGeometry page = printer.Canvas().Geometry();
    EXPECT_NEAR(page.widthPt, 595, 1.5);
    printer.Canvas().DrawBitmap(BlackSquare(), 100, 100, 200, 200);
    // The job id is taken before EndDoc, while the document is still open.
    const int jobId = printer.JobId();
    printer.EndDoc();
    EXPECT_FALSE(printer.Printing());

    // Newest entry with the title, as the worker looks for it.
    std::vector<JobInfo> queue = QueueOf("print_pdf");
    // Searching from the back picks the newest job with that title.
    const auto entry =
        std::find_if(queue.rbegin(), queue.rend(), [&](const JobInfo& job) { return job.document == title; });
    ASSERT_NE(entry, queue.rend());
    EXPECT_EQ(entry->jobId, static_cast<uint32_t>(jobId));
    // The job may show Printing but no other status bit.
    EXPECT_EQ(entry->status & ~job_status::Printing, 0u);

    // Output files are named after the job id, so the file can be tied to this job.
    ASSERT_TRUE(WaitUntil([&] { return !cupsd->OutputFiles("print_pdf").empty(); }, seconds(30)));
    const std::string output = cupsd->OutputFiles("print_pdf").front();
    EXPECT_EQ(output, cupsd->Base() + "/queues/print_pdf/out/" + std::to_string(jobId) + ".pdf");

    const testsupport::ProgramResult info = RunProgram({"pdfinfo", output}, {}, seconds(30));
    // A negative exit code without a timeout is taken to mean pdfinfo could not be run. That fails
    // the test when cupsd is required and skips it otherwise.
    if (info.exitCode < 0 && !info.timedOut) {
        if (testcupsd::MustHaveCupsd()) FAIL() << "pdfinfo is missing";
        GTEST_SKIP() << "pdfinfo is missing";
    }
    ASSERT_EQ(info.exitCode, 0) << info.out;
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
    const size_t sizeLine = info.out.find("Page size:");
    ASSERT_NE(sizeLine, std::string::npos) << info.out;
    double width = 0, height = 0;
    // The width and height are parsed from the "Page size:" line and must match the canvas
    // geometry to within 1.5 pt.
    ASSERT_EQ(std::sscanf(info.out.c_str() + sizeLine, "Page size: %lf x %lf", &width, &height), 2) << info.out;
    EXPECT_NEAR(width, page.widthPt, 1.5);
    EXPECT_NEAR(height, page.heightPt, 1.5);
}

// A raw queue passes the job through unfiltered, so the output file starts with the PDF header.
TEST(PrinterObject, RawQueueGetsOurPdfUnchanged) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("print_raw", "raw");
    TPrinter printer;
    printer.SetPrinterIndex(IndexOf(printer, "print_raw"));
    printer.SetTitle("raw page");
    printer.BeginDoc();
    printer.Canvas().DrawBitmap(BlackSquare(), 0, 0, 72, 72);
    const int jobId = printer.JobId();
    printer.EndDoc();
    const std::string expected = cupsd->Base() + "/queues/print_raw/out/" + std::to_string(jobId) + ".pdf";
    ASSERT_TRUE(WaitUntil([&] { return !cupsd->OutputFiles("print_raw").empty(); }, seconds(30)));
    EXPECT_EQ(cupsd->OutputFiles("print_raw").front(), expected);
    EXPECT_EQ(testsupport::ReadFile(expected).rfind("%PDF-", 0), 0u);
}

// The rejecting queue makes BeginDoc throw, and the message names both the queue and the spooler's
// text. Nothing stays open afterwards: no document, job id 0 and an empty queue.
TEST(PrinterObject, RefusedJobRaisesAndLeavesNothingOpen) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("refusing", "raw");
    cupsd->Client({"cupsreject", "refusing"});
    TPrinter printer;
    printer.SetPrinterIndex(IndexOf(printer, "refusing"));
    printer.SetTitle("refused");
    try {
        printer.BeginDoc();
        FAIL() << "BeginDoc on a rejecting queue succeeded";
    } catch (const EPrinter& e) {
        EXPECT_NE(std::string(e.what()).find("refusing"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(SpoolerErrorText(uint32_t(SpoolerError::NotAcceptingJobs))),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(printer.JobId(), 0);
    EXPECT_TRUE(QueueOf("refusing").empty());
}

TEST(PrinterObject, UnfinishedDocumentsAreCancelledNotPrinted) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("cancel_q", "raw");
    {
        TPrinter printer;
        printer.SetPrinterIndex(IndexOf(printer, "cancel_q"));
        printer.SetTitle("aborted");
        printer.BeginDoc();
        EXPECT_EQ(QueueOf("cancel_q").size(), 1u);
        // While a document is open, a second BeginDoc and any change of printer both throw.
        EXPECT_THROW(printer.BeginDoc(), EPrinter);
        EXPECT_THROW(printer.SetPrinterIndex(-1), EPrinter);
        printer.Abort();
        EXPECT_FALSE(printer.Printing());
        EXPECT_TRUE(QueueOf("cancel_q").empty());

        printer.SetTitle("dropped");
        printer.BeginDoc();
        EXPECT_EQ(QueueOf("cancel_q").size(), 1u);
    }  // destroyed with the document open
    // Abort, and destroying the object with a document open, both cancel the job, so the queue
    // ends empty and no output is written.
    EXPECT_TRUE(QueueOf("cancel_q").empty());
    EXPECT_TRUE(cupsd->OutputFiles("cancel_q").empty());
}

// The queue is removed while the document is open. EndDoc then throws but still closes the
// document, after which the canvas is refused.
TEST(PrinterObject, EndDocOnAVanishedQueueRaisesAndCloses) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("vanishing", "raw");
    TPrinter printer;
    printer.SetPrinterIndex(IndexOf(printer, "vanishing"));
    printer.BeginDoc();
    cupsd->Client({"lpadmin", "-x", "vanishing"});
    EXPECT_THROW(printer.EndDoc(), EPrinter);
    EXPECT_FALSE(printer.Printing());
    EXPECT_THROW(printer.Canvas(), EPrinter);
}

// The pages of a file share what was read of the queue; the next file,
// which selects its printer again, sees the queue as it is now.
TEST(PrinterObject, SelectingThePrinterAgainReadsTheQueuesPageAfresh) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("media_change", "pdf");
    TPrinter printer;
    const int index = IndexOf(printer, "media_change");
    ASSERT_GE(index, 0);
    printer.SetPrinterIndex(index);
    for (const char* title : {"page 1", "page 2"}) {
        printer.SetTitle(title);
        printer.BeginDoc();
        EXPECT_NEAR(printer.Canvas().Geometry().widthPt, 595, 1.5);
        printer.Canvas().DrawBitmap(BlackSquare(), 0, 0, 72, 72);
        printer.EndDoc();
    }
    ASSERT_TRUE(cupsd->Client({"lpadmin", "-p", "media_change", "-o", "PageSize=Letter"}));
    // Selecting the same index again re-reads the queue, so the next document gets Letter width.
    // The two earlier pages kept A4 and became two jobs.
    printer.SetPrinterIndex(index);
    printer.SetTitle("next file");
    printer.BeginDoc();
    EXPECT_NEAR(printer.Canvas().Geometry().widthPt, 612, 1.5);
    printer.Abort();
    // Each page was a job of its own.
    ASSERT_TRUE(WaitUntil([&] { return cupsd->OutputFiles("media_change").size() >= 2; }, seconds(30)));
    EXPECT_EQ(cupsd->OutputFiles("media_change").size(), 2u);
}

TEST(PrinterObject, SelectionChecksTheListAndFallsBackToTheDefault) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("sel_a", "raw");
    cupsd->AddQueue("sel_b", "raw");
    TPrinter printer;
    const int count = static_cast<int>(printer.Printers().size());
    ASSERT_GE(count, 2);
    // The index starts at -1, and both the count and -2 are out of range.
    EXPECT_EQ(printer.PrinterIndex(), -1);
    EXPECT_THROW(printer.SetPrinterIndex(count), EPrinter);
    EXPECT_THROW(printer.SetPrinterIndex(-2), EPrinter);

    cupsd->Client({"lpadmin", "-d", "sel_b"});
    // With no index selected, the name follows the spooler's current default, and the handle stays
    // the same between calls.
    EXPECT_EQ(printer.PrinterName(), "sel_b");
    const uintptr_t handle = printer.Handle();
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(printer.Handle(), handle);
    printer.SetPrinterIndex(IndexOf(printer, "sel_a"));
    EXPECT_EQ(printer.PrinterName(), "sel_a");
    EXPECT_NE(printer.Handle(), 0u);
    // Printer() returns a process-wide object that has its own selection.
    EXPECT_NE(Printer().Handle(), 0u);
}

// Four threads repeatedly select, title and query the single Printer() object; any exception or
// empty result counts as a failure.
TEST(PrinterObject, ProcessWidePrinterIsSafeToShareBetweenThreads) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("shared_a", "raw");
    cupsd->AddQueue("shared_b", "raw");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                try {
                    TPrinter& printer = Printer();
                    const int index = IndexOf(printer, (t + i) % 2 ? "shared_a" : "shared_b");
                    printer.SetPrinterIndex(index);
                    printer.SetTitle("thread " + std::to_string(t));
                    // A zero handle or an empty title after setting both counts as a failure, just
                    // as a thrown EPrinter does.
                    if (printer.Handle() == 0 || printer.Title().empty()) ++failures;
                } catch (const EPrinter&) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
