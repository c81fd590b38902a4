#pragma once
// The thread that performs one run of one job. The scheduler creates it
// suspended, hands it the job's settings, resumes it, and reads its counters
// and error text when it has ended.
//
// Design. The rooms of a run, in the order a run passes through them:
//   set-up        open the job log, make the image objects, wait for the
//                 folders, refuse folders another user could swap
//   passes        the print job's chain over the source folder (TIFF files,
//                 or reports and their TIFF files, then the other files), or
//                 the move job's listing; each pass goes through
//                 ForEachSourceFile, which serves pauses, the maintenance
//                 window and the end request before every file
//   one file      print it (a spooler document per page, each page's queue
//                 entry checked against the job-status masks), then move it
//   destination   GetDestinationDir chooses the folder (a Destination: a path
//                 or the problem), MoveFileToDest moves without ever
//                 overwriting; the folder helpers open every level by
//                 descriptor
// Each file's outcome is a FileResult, kept in its FileRecord and returned by
// the pass; a stop result (StopChain to RunStopped) ends the chain.
//
// Who owns what. The scheduler makes the worker with the run's start record
// (WorkerStart) and its master error reporter, and owns it until it resumes
// it; from then on the worker owns itself (FreeOnTerminate) and the
// service's list of running workers holds a pointer under its lock. The
// worker owns its job log, image objects, printer object, printer snapshot
// and file list. It keeps the start record whole (FStart), read where
// needed and never changed once the run has begun.
//
// Which thread runs what. The run thread runs Execute and everything below
// it. The main thread runs the scheduler, which sees the worker only through
// its public face: the start record at any time; the watchdog's reads (page
// deadline, atomic; error text, locked) and its kill while the run goes on,
// after which it gives the run up: the service touches it no more, and it
// stops at its next chance without running the termination handler; and the
// run's result (RunResult), which the job-end handler reads once the run
// has ended. Everything else is the run's own (protected: the tests reach
// it through workers of their own derived from this class).
// The master error log is reached through the reporter the worker was made with.
//
// Where the class lives (service/worker/):
//   CThPrintFile22.cpp              the thread: set-up steps, the run, job log lines
//   CThPrintFile22Destinations.cpp  destination folders and file moves
//   CThPrintFile22HeldFiles.cpp     files held by a writer, probed together at a run's end
//   CThPrintFile22MoveJob.cpp       the move job run
//   CThPrintFile22PrintJob.cpp      the print job run: its passes and the folder listing
//   CThPrintFile22TiffPrint.cpp     printing one TIFF file, the spooler queue check
//   CThPrintFile22Reports.cpp       report mode: reception reports and their TIFF files
// Free helpers beside it, no part of the class: WorkerFiles (listing, holders,
// moves), WorkerFolders (folders opened by descriptor), WorkerRxrParser,
// WorkerSourceRemoval, WorkerFileExists, WorkerTargetNames; WorkerCopyFaults is the tests' seam.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Clog.h"
#include "Cprinterstatus.h"
#include "FileFormat.h"
#include "FileRecord.h"
#include "ImageEnIO.h"
#include "ImageEnProc.h"
#include "JobCounters.h"
#include "JobSettings.h"
#include "PageDeadline.h"
#include "Printer.h"
#include "RunResult.h"
#include "SharedText.h"
#include "TThread.h"
#include "WorkerMoveClaims.h"
#include "WorkerRxrParser.h"
#include "WorkerStart.h"

namespace workerfiles {
class FolderListing;
struct MoveResult;
struct OpenedFolder;
}  // namespace workerfiles

class TThPrintFile22 : public TThread {
public:
    using enum FileResult;

    TThPrintFile22(bool createSuspended, WorkerStart start, MasterErrorReporter masterErrorReporter);
    ~TThPrintFile22() override;

    // What the run was started with.
    const WorkerStart& Start() const { return FStart; }
    // What the run leaves for the job-end handler and the statistics; read
    // once the run has ended.
    RunResult Result() const { return RunResult{FCounters, FErrorText.Get()}; }

    // The watchdog's side, on the main thread while the run goes on.
    // Whether the page in print should have been done before `now`.
    bool PageOverdueAt(PageDeadline::Clock::time_point now) const { return FPageDeadline.PassedAt(now); }
    // Writes the run off: its page deadline goes and it prints nothing more.
    // False when it was written off already.
    bool Kill() {
        FPageDeadline.Clear();
        return !FKilled.exchange(true);
    }
    // Why the run failed so far; "" while nothing failed.
    std::string ErrorText() const { return FErrorText.Get(); }
    // How long a page may take before the watchdog writes the run off.
    int32_t PageDeadlineSeconds() const { return FPageDeadlineSeconds; }

protected:
    // The run's start record, whole: its job, settings and start time.
    WorkerStart FStart;
    std::unique_ptr<TCLog> FJobLog;
    std::unique_ptr<CPrinterStatus> FPrinterStatus;
    // Read by the watchdog on the main thread while the run writes it.
    PageDeadline FPageDeadline;
    std::atomic<bool> FKilled{false};
    int32_t FPageDeadlineSeconds = 300;
    // The run's counters; handed on by Result() once the run has ended.
    JobCounters FCounters;
    std::unique_ptr<TImageEnIO> FImageIO;
    std::unique_ptr<TImageEnProc> FImageProc;
    std::unique_ptr<TPrinter> FPrinter;
    // Read by the watchdog (ErrorText) while the run writes it, and handed
    // on by Result() once the run has ended.
    SharedText FErrorText;
    std::string FStopText;
    std::unique_ptr<std::vector<std::unique_ptr<FileRecord>>> FFiles;
    // Sockets and devices of the source folder already named in the job log.
    std::set<std::string> FLeftInPlace;
    // Files whose type could not be read, already named in the job log.
    std::set<std::string> FLeftUnread;
    // Reports whose set holds a file still being written: they and their
    // set wait for the next run, passed over by this run's later passes.
    std::set<std::string> FReportsWaiting;
    // The run's claims on files of the source folder that passed the check
    // before printing and are not moved yet, by name: no other run prints
    // or moves them meanwhile.
    std::map<std::string, std::unique_ptr<workerfiles::MoveClaim>> FClaims;

    // Files (or report sets) a writer held at their turn in this run. The
    // run probes them together at its end and hands each one let go to its
    // retry; those still held are named once and wait for a later run.
    struct HeldFile {
        std::string path;                   // the held file, as the job log names it
        std::function<FileResult()> retry;  // handles it again from where it stopped
    };
    std::vector<HeldFile> FHeldFiles;
    // Adds a file met held, once; its retry holds it back anew if it meets a
    // hold again.
    void HoldBack(const std::string& path, std::function<FileResult()> retry);
    // The four further attempts, 500 ms apart, for all held files together;
    // a stop code that a retry returns ends them.
    FileResult RetryHeldFiles();
    // One line for each file still held; the list is empty afterwards.
    void NameFilesStillHeld();
    void LogHeldLine(const std::string& path) const;

    // Set-up steps of a run; false means the step failed and FErrorText says why.
    bool OpenJobLog();
    bool CreateImagingObjects();
    bool WaitForFolders();
    // Refuses a configured folder (source, destination, a print job's error
    // folder) that another user could swap for a link; see
    // workerfiles::OpenConfiguredFolder.
    bool RefuseUnsafeFolders();
    void FreeFileList();

    // Destination folders and file moves.
    enum class MoveMode { CheckOnly, Move };
    // Where a file goes: a folder, or the reason there is none (FErrorText
    // then says more). Any folder converts to a destination.
    struct Destination {
        enum class Problem { None, CantCreateSubdir, MaxFilesReached };
        Destination(std::string folder = "") : path(std::move(folder)) {}
        static Destination Failed(Problem why) {
            Destination d;
            d.problem = why;
            return d;
        }
        std::string path;  // "" with a problem
        Problem problem = Problem::None;
        bool Usable() const { return problem == Problem::None; }
        // The folder as the job log names it: the problem's own name instead of a folder.
        std::string LogName() const;
    };
    Destination GetDestinationDir();
    std::string BuildIncNrSubDir(const std::string& name, uint32_t limit);
    uint64_t FindHighestIncNr(const std::string& folder, const std::string& name, size_t incNrPos);
    // Whether a move tests the file for a writer's hold: a report set that
    // passed its test before printing has Decided, and leaves whole.
    enum class HoldTest { Probe, Decided };
    FileResult MoveFileToDest(const Destination& dest, FileRecord& record, MoveMode mode,
                              HoldTest holdTest = HoldTest::Probe);
    // How a move ends, each with its job log line: failed (flags, error
    // text), the source gone meanwhile (its owner removed or renamed it, or
    // another program took it: no reason to stop the job), the target's
    // name taken, or the end of the move itself, with the system's own
    // reason when it failed, which tells the administrator what to mend.
    FileResult FailMove(FileRecord& record, FileResult code, const std::string& message, const std::string& targetPath);
    FileResult SourceLeft(FileRecord& record, const std::string& sourcePath);
    FileResult ExistsAlready(FileRecord& record, const std::string& targetPath);
    FileResult MoveEnded(FileRecord& record, const workerfiles::MoveResult& moved, const std::string& targetPath,
                         int sourceFolder);
    // The steps of MoveFileToDest, each a result when the move ends there.
    struct PlannedMove;
    // Refuses a destination with a problem, opens both folders and refuses
    // the source folder itself as the destination.
    std::optional<FileResult> OpenMoveFolders(const Destination& destination, FileRecord& record, PlannedMove& move);
    // Takes over the run's claim on the file or claims it now.
    std::optional<FileResult> ClaimForMove(FileRecord& record, PlannedMove& move);
    // Keeps the file's own name where it is free, else takes the prefixed
    // name where the job adds one and it is free; false when neither is.
    bool ChooseTargetName(const FileRecord& record, PlannedMove& move) const;
    // The source is there, held by no writer and removable from its folder.
    std::optional<FileResult> CheckSourceReady(FileRecord& record, PlannedMove& move, HoldTest holdTest);
    // Whether a file can be made in the destination folder.
    bool DestinationTakesFiles(const PlannedMove& move);
    // At the start of a run: moves out of the source folder that a kill cut
    // short after their source had gone, or whose file system has come back
    // under another device number, are settled and leave no copy of the
    // service's own and no record behind. (Those whose source is still there
    // are settled by MoveFileToDest when the pass reaches the file.) A
    // record whose folder is gone for good is removed and reported once in
    // the master error log.
    void SettleInterruptedMoves();
    // Opens a destination as GetDestinationDir named it: a configured folder
    // as configured, a subfolder of the destination folder only as a real
    // folder of the service's user or the destination folder's owner. A
    // refusal goes to the master error log when `report` is set.
    workerfiles::OpenedFolder OpenDestination(const std::string& dest, bool create, bool report = true);
    // The path of `folder` below the destination folder when it is a
    // subfolder the worker chooses; "" for a configured folder (the
    // destination or the error folder, wherever that lies) and for any
    // folder outside the destination folder.
    std::string GeneratedSubfolder(const std::string& folder) const;
    void RemoveDirIfEmpty(const std::string& folder);
    int32_t CountFiles(const std::string& folder);

    // The move job run.
    int32_t ListFiles(bool refresh);
    bool MatchesFileFilter(const std::string& ext) const;
    bool AreAllFilesMoved() const;
    // One file of the run's list: moved, held back, or RunError.
    FileResult MoveListedFile(FileRecord& record);

    // Before every file of every pass: once the maintenance window has begun
    // the run stops (line "STOP - MAINTENANCE TIME", terminate flag set).
    bool MaintenanceTimeReached();

    // The print job run: its passes, one file, and the folder listing they share.
    FileResult PrintAllTiffs();
    FileResult MoveOtherFiles();
    // `counted`: the file was counted in FTotalFiles at its first turn in
    // this run (it is tried again after a writer held it).
    FileResult PrintOneFile(FileRecord& record, HoldTest holdTest = HoldTest::Probe, bool counted = false);
    // The move of a file whose printing has ended to `target` (`dest`, or
    // the error folder); `dest`, chosen for the file, goes when the move
    // fails and it is an empty subfolder.
    FileResult MovePrintedFile(const Destination& target, const Destination& dest, FileRecord& record,
                               HoldTest holdTest);
    // One file of the pass over files that are no TIFF.
    FileResult MoveOtherFile(FileRecord& record);
    // Fills `record` with the next matching entry and returns true; false when
    // the listing has no further match. `first` starts a new listing.
    bool NextFile(const std::string& folder, std::unique_ptr<workerfiles::FolderListing>& listing, FileRecord& record,
                  bool wantTiff, bool rxrMode, bool& first);
    // One pass over the source folder: which files it offers.
    enum class PassFiles { Tiff, Other, Reports };
    // Offers each file of the pass to `handle` until it returns false. Before
    // each file a pause is served, the pass ends once the maintenance window
    // has begun, `blankLine` writes a blank job log line, and a run asked to
    // end stops.
    void ForEachSourceFile(PassFiles files, bool blankLine, const std::function<bool(FileRecord&)>& handle);
    // The file's type by its content (never a TIFF for a move job), or the
    // reason it cannot be read now.
    FileFormatProbe ProbeFileType(const std::string& folder, const std::string& name);
    bool RxrFileExists(const std::string& name);
    // The printer snapshot against the condition masks: 0, or
    // AbortedAndDeactivated / RunStopped with FErrorText set.
    FileResult TestPrinterConditions();

    // Printing one TIFF file, a page per spooler document.
    FileResult PrintTiffFile(FileRecord& record);
    // The steps of PrintTiffFile. A file that cannot be printed for what it
    // holds: StopChain when the job stops at such a file, else TiffUnreadable.
    FileResult UnreadableTiff(const std::string& path);
    // The first page, loaded within the watchdog's deadline and tried again
    // while a writer may still be adding its data; false when not loaded.
    bool LoadFirstPage(const std::string& path);
    // The job's printer, tried a few times; false when it cannot be had.
    bool SelectJobPrinter();
    // Sends the loaded page as a spooler document of its own; a result when
    // the file ends at this page. `selected` says whether the printer is
    // still chosen, a failed document start choosing it anew.
    std::optional<FileResult> SendPage(FileRecord& record, int page, const std::string& title, const std::string& path,
                                       bool& selected);
    // The pause after a page, within which the file's next page (if any) is read.
    std::optional<TImageEnIO> ReadNextPageWithinPause(const FileRecord& record, int page, const std::string& path);
    bool SelectPrinter(const std::string& name);
    void NormalisePage();
    void SetPageDeadline();
    FileResult CheckPrintQueue(const std::string& printerName, FileRecord& record, const std::string& title);
    // How the look-up of the page's queue entry went; with Listed, jobId and
    // jobStatus hold the entry (0 when it has left the queue).
    enum class QueueLookup { Listed, PrinterUnavailable, JobsUnreadable, OutOfMemory };
    QueueLookup FindSpoolJob(const std::string& printerName, const std::string& title, uint32_t& jobId,
                             uint32_t& jobStatus);
    QueueLookup FindSpoolJobOn(SpoolerLink& link, const std::string& printerName, const std::string& title,
                               uint32_t& jobId, uint32_t& jobStatus);
    // The worker's printer object, made at first use.
    TPrinter& PrinterObject();

    // Report mode: reception reports and the TIFF files they name.
    FileResult ProcessRxrFiles();
    FileResult PrintTiffsWithoutRxr();
    // Whether a TIFF file is printed without a report (it has none and is
    // more than a day old); says so in the job log.
    bool TakeWithoutReport(const FileRecord& record);
    FileResult ProcessRxrFile(const std::string& reportName, bool lastPass);
    // Prints a sound set that passed its test for writers, then moves it
    // whole with its report.
    FileResult PrintRxrSet(APR_FILE_RXR& report);
    void ReadRxrFile(APR_FILE_RXR& report);
    FileResult MoveRxrSet(const std::string& dest, APR_FILE_RXR& report);

    // Job log lines; dropped when the job writes no log.
    void LogLine(const std::string& text) const;
    void LogBlankLine() const;
    void LogLabeledLine(const std::string& label, const std::string& text) const;
    // The page's queue line, whose fixed text holds a tab.
    void LogLineWithTab(const std::string& before, const std::string& after) const;
    // A socket or device in the source folder is neither printed nor moved:
    // no move could carry it to another file system, and a failed move would
    // switch the job off. It is named once a run.
    void LeaveInPlace(const std::string& name);
    // A file whose type cannot be read now stays for a later run, named once
    // a run with the reason (no descriptors left, an I/O error); one whose
    // owner's write lease refused the read is a writer's hold.
    void LeaveUnread(const std::string& name, int readError);
    // A file whose type its owner's lease kept from being read, tried again
    // with the run's held files: handled as the passes would have.
    FileResult TakeLeasedFile(const std::string& name);

    // Where the worker reports input it refused for safety (a linked or
    // foreign folder or log): the service's master error log.
    void ReportToMasterErrorLog(const std::string& text) const;

    void Execute() override;

    // The runs of the two job types; filled in by the job run units.
    virtual void RunPrintJob(bool setupOk);
    virtual void RunMoveJob(bool setupOk);

private:
    // The tests' worker: it shows the run's internals to the tests, and lets
    // them reach those of a worker the scheduler made.
    friend class TestWorker;

    const MasterErrorReporter FMasterErrorReporter;
};
