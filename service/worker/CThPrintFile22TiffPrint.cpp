// Printing one TIFF file: every page normalised to square pixels and
// portrait, sent as a spooler document of its own under the file's title,
// and its queue entry checked against the job-status conditions.

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <utility>

#include "CThPrintFile22.h"
#include "PageJobState.h"
#include "PagePreparation.h"
#include "Spooler.h"
#include "Strings.h"
#include "WorkerFiles.h"

namespace {

constexpr int kLoadAttempts = 4;
constexpr int kSelectAttempts = 3;
constexpr int kQueueCheckAttempts = 5;
// After every page, so the spooler has taken the page in before its check.
constexpr int kPagePauseMs = 100;

bool PageReady(const TImageEnIO& io) { return !io.Aborting() && !io.IEBitmap().IsEmpty(); }

// The next page, reached from the page `current` holds instead of from the
// start of the file.
TImageEnIO ReadPage(TImageEnIO& current, const std::string& path, int index) {
    TImageEnIO io;
    io.SetMaxBitmapBytes(current.MaxBitmapBytes());
    io.TakeOpenFile(current);
    io.Params().ImageIndex = index;
    io.LoadFromFileTIFF(path);
    return io;
}

}  // namespace

// A file ends when a page fails for good, the queue check finds no page or
// a stop condition, or every page has passed its check. Its steps: load the
// first page, choose the printer, then per page send it, read the next page
// within the pause, check the page's queue entry and take up the next page.
FileResult TThPrintFile22::PrintTiffFile(FileRecord& record) {
    const std::string title = FormatDateTime("yyyymmddhhmmss", Now()) + " " + record.FileName;
    const std::string path = workerfiles::JoinPath(FStart.settings.sourceDir, record.FileName);
    FPageDeadline.Clear();
    FileResult result = Pending;

    // Whatever way this file ends, no page is in print and the processor
    // lets go of the reader's bitmap.
    struct EndOfFile {
        TThPrintFile22& worker;
        ~EndOfFile() {
            worker.FPageDeadline.Clear();
            if (worker.FImageProc) worker.FImageProc->DetachBitmap();
            if (worker.FImageIO) worker.FImageIO->CloseFile();
        }
    } endOfFile{*this};

    const bool ready = LoadFirstPage(path);
    LogLine("Found file              : " + path + " -> send to printer '" + FStart.settings.printer + "'");
    if (!ready) return UnreadableTiff(path);

    record.PageCount = FImageIO->Params().ImageCount;
    bool selected = SelectJobPrinter();
    if (!selected) {
        LogLine("ERROR                   : Can't print on printer: '" + FStart.settings.printer + "'");
        return StopChain;
    }

    LogLine("send  name              : '" + title + "'");
    for (int page = 0; page < record.PageCount; ++page) {
        if (const std::optional<FileResult> ended = SendPage(record, page, title, path, selected)) return *ended;
        std::optional<TImageEnIO> nextPage = ReadNextPageWithinPause(record, page, path);

        result = CheckPrintQueue(FStart.settings.printer, record, title);
        if (result != Printed) break;
        LogLineWithTab("Print JobID             : " + record.SpoolJobId, "found in the printer queue");

        if (page + 1 < record.PageCount) {
            FImageProc->DetachBitmap();
            *FImageIO = std::move(*nextPage);
            // A damaged later page would fail the same way at every run and
            // print the pages before it again each time: the file is taken
            // as unreadable instead.
            if (!PageReady(*FImageIO)) return UnreadableTiff(path);
        }
        FPageDeadline.Clear();
    }
    return result;
}

FileResult TThPrintFile22::UnreadableTiff(const std::string& path) {
    if (FStart.settings.stopOnUnreadable) {
        FErrorText = "CAN'T LOAD TIFF FILE";
        LogLine("ERROR: " + FErrorText.Get() + ", '" + path + "'");
        return StopChain;
    }
    LogLine("CAN'T LOAD TIFF FILE    : " + path + "'");
    return TiffUnreadable;
}

bool TThPrintFile22::LoadFirstPage(const std::string& path) {
    // The watchdog guards the first page's loads as it guards its print.
    SetPageDeadline();
    bool ready = false;
    for (int attempt = 0; attempt < kLoadAttempts && !ready; ++attempt) {
        FImageIO->Params().ImageIndex = 0;
        FImageIO->LoadFromFileTIFF(path);
        ready = PageReady(*FImageIO);
        if (!ready) Sleep(200);
        // A page refused for its claimed size before its data was read stays
        // refused: a file still being written differs in its data, not there.
        if (FImageIO->BeyondBounds()) break;
    }
    return ready;
}

bool TThPrintFile22::SelectJobPrinter() {
    bool selected = false;
    for (int attempt = 0; attempt < kSelectAttempts && !selected; ++attempt) {
        try {
            selected = SelectPrinter(FStart.settings.printer);
        } catch (const std::exception&) {
            continue;  // a raising attempt has no pause
        }
        if (!selected) Sleep(100);
    }
    return selected;
}

std::optional<FileResult> TThPrintFile22::SendPage(FileRecord& record, int page, const std::string& title,
                                                   const std::string& path, bool& selected) {
    CheckSuspended();
    if (FKilled) return StopChain;  // written off by the watchdog: print nothing more
    try {
        NormalisePage();
    } catch (const std::exception&) {
        // A page that cannot be made printable fails the same way at every
        // run: the file is taken as unreadable instead of holding the job.
        return UnreadableTiff(path);
    }
    SetPageDeadline();
    FPrinter->SetTitle(title);
    if (record.PageCount > 1 && page > 0) {
        LogLine("print page              : " + IntToStr(page + 1) + " from " + IntToStr(record.PageCount));
    }
    try {
        FPrinter->BeginDoc();
    } catch (const std::exception&) {
        if (selected) {
            try {
                selected = SelectPrinter(FStart.settings.printer);
            } catch (const std::exception&) {
                selected = false;
            }
        }
    }
    try {
        FImageIO->PrintImage(FPrinter->Canvas());
        ++FCounters.pagesPrinted;
    } catch (const std::invalid_argument&) {
        // No place for the page on the paper: as lasting as a page that
        // cannot be normalised.
        FPrinter->Abort();
        return UnreadableTiff(path);
    } catch (const std::exception&) {
        LogLine("ERROR                   : File not printed, will try in the next task, '" + record.FileName + "'");
        // Cancelled, not sent: a page that failed to draw must not come out blank.
        FPrinter->Abort();
        Sleep(100);
        return PrintFailed;
    }
    FPrinter->EndDoc();
    return std::nullopt;
}

std::optional<TImageEnIO> TThPrintFile22::ReadNextPageWithinPause(const FileRecord& record, int page,
                                                                  const std::string& path) {
    // The next page is read within the pause, not after the check: the
    // check still comes a full pause after the page was sent, and the
    // read's result is looked at only where the page was read before.
    CheckSuspended();
    const auto pauseStart = std::chrono::steady_clock::now();
    std::optional<TImageEnIO> nextPage;
    if (page + 1 < record.PageCount) nextPage = ReadPage(*FImageIO, path, page + 1);
    const auto reading =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pauseStart);
    Sleep(static_cast<int>(std::max<int64_t>(0, kPagePauseMs - reading.count())));
    return nextPage;
}

bool TThPrintFile22::SelectPrinter(const std::string& name) {
    if (!FPrinter) FPrinter = std::make_unique<TPrinter>();
    const std::vector<std::string> printers = FPrinter->Printers();
    int index = -1;
    for (size_t i = 0; i < printers.size(); ++i) {
        if (printers[i] == name) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index < 0) return false;
    FPrinter->SetPrinterIndex(index);
    try {
        // The handle of the worker's own printer object: it proves that the
        // printer just chosen can be reached.
        static_cast<void>(FPrinter->Handle());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void TThPrintFile22::NormalisePage() { imaging::PreparePageForPrinting(*FImageIO, *FImageProc); }

void TThPrintFile22::SetPageDeadline() { FPageDeadline.SetIn(std::chrono::seconds(FPageDeadlineSeconds)); }

FileResult TThPrintFile22::CheckPrintQueue(const std::string& printerName, FileRecord& record,
                                           const std::string& title) {
    FStopText.clear();
    for (int attempt = 0; attempt < kQueueCheckAttempts; ++attempt) {
        try {
            uint32_t jobId = 0;
            uint32_t jobStatus = 0;
            const QueueLookup lookup = FindSpoolJob(printerName, title, jobId, jobStatus);
            // The id the spooler gave the page when it took it in.
            const int pageJob = FPrinter ? FPrinter->LastJobId() : 0;
            if (lookup == QueueLookup::Listed && jobId == 0) {
                // The page's job has left the queue: finished, but not
                // necessarily printed. Its final state decides; one that
                // cannot be learnt leaves the page counted as printed.
                if (pageJob > 0) {
                    jobStatus = PrinterObject().WithSpoolerLink(
                        [&](SpoolerLink& link) { return GetJobStatusById(link, printerName, pageJob).value_or(0); });
                }
            }
            if (CPrinterStatus::MatchJobStatusMask(jobStatus, FStart.settings.masks.abortJobStatus)) {
                FErrorText = "Found Abort and deactivate Job-Flag: Printer status is " +
                             CPrinterStatus::GetJobStatusNames(jobStatus);
                Terminate();
                return AbortedAndDeactivated;
            }
            if (CPrinterStatus::MatchJobStatusMask(jobStatus, FStart.settings.masks.stopJobStatus)) {
                FStopText = "Found Stop Job-Flag: Printer status is  " + CPrinterStatus::GetJobStatusNames(jobStatus);
                Terminate();
                return RunStopped;
            }
            // A page that left the queue keeps its id; "0" only for one the spooler never took.
            if (jobId == 0 && pageJob > 0) jobId = static_cast<uint32_t>(pageJob);
            record.SpoolJobId = IntToStr(jobId);
            return Printed;
        } catch (const std::exception&) {
            Sleep(100);
        }
    }
    return Pending;
}

TThPrintFile22::QueueLookup TThPrintFile22::FindSpoolJob(const std::string& printerName, const std::string& title,
                                                         uint32_t& jobId, uint32_t& jobStatus) {
    // Over the connection the page was sent on: a page's check is several
    // requests, each of which would otherwise connect anew.
    return PrinterObject().WithSpoolerLink(
        [&](SpoolerLink& link) { return FindSpoolJobOn(link, printerName, title, jobId, jobStatus); });
}

TThPrintFile22::QueueLookup TThPrintFile22::FindSpoolJobOn(SpoolerLink& link, const std::string& printerName,
                                                           const std::string& title, uint32_t& jobId,
                                                           uint32_t& jobStatus) {
    const auto systemText = [] {
        return CPrinterStatus::GetSystemErrorText(static_cast<uint32_t>(GetSpoolerLastError()));
    };
    std::unique_ptr<PrinterHandle> printer = OpenPrinter(link, printerName);
    if (!printer) {
        FErrorText = "PRINTER_STATUS_NOT_AVAILABLE ," + systemText();
        LogLine("ERROR: " + FErrorText.Get());
        return QueueLookup::PrinterUnavailable;
    }
    std::optional<std::vector<JobInfo>> jobs;
    try {
        jobs = EnumJobs(link, *printer, 0, 0xFFFFFFFFu);
    } catch (const std::bad_alloc&) {
        FErrorText = "Failure to allocate memory. " +
                     CPrinterStatus::GetSystemErrorText(static_cast<uint32_t>(SpoolerError::NotEnoughMemory));
        LogLine("ERROR: " + FErrorText.Get());
        return QueueLookup::OutOfMemory;
    }
    if (!jobs) {
        FErrorText = "PRINTER: Failure to get Jobs info" + systemText();
        LogLine("ERROR: " + FErrorText.Get());
        return QueueLookup::JobsUnreadable;
    }
    // The newest entry under the title is the page just handed over.
    const std::string document = SpoolerDocumentName(title);
    for (auto it = jobs->rbegin(); it != jobs->rend(); ++it) {
        if (!it->document.empty() && it->document == document) {
            jobId = it->jobId;
            jobStatus = it->status;
            break;
        }
    }
    if ((jobStatus & job_status::Printing) != 0) {
        // CUPS gives a printing job none of its printer's conditions: paper
        // running out now must reach this page's test.
        jobStatus |= GetPrintingJobConditions(link, printerName).value_or(0);
    }
    return QueueLookup::Listed;
}

TPrinter& TThPrintFile22::PrinterObject() {
    if (!FPrinter) FPrinter = std::make_unique<TPrinter>();
    return *FPrinter;
}
