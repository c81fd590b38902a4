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
// and file list. Its settings (FSettings, FJobKeyName, FStartedAt, the
// maintenance start), copied from the start record, are only read once the
// run has begun.
//
// Which thread runs what. The run thread runs Execute and everything below
// it. The main thread runs the scheduler: the watchdog reads FPageDeadline
// (atomic) and FErrorText (locked) and sets FKilled while the run goes on,
// then gives the run up: the service touches it no more, and it stops at its
// next chance without running the termination handler. The
// job-end handler reads FCounters and FErrorText after the run has ended.
// The master error log is reached through the reporter the worker was made with.
//
// Where the class lives (service/worker/):
//   CThPrintFile22.cpp              the thread: set-up steps, the run, job log lines
//   CThPrintFile22Destinations.cpp  destination folders and file moves
//   CThPrintFile22MoveJob.cpp       the move job run
//   CThPrintFile22PrintJob.cpp      the print job run: its passes and the folder listing
//   CThPrintFile22TiffPrint.cpp     printing one TIFF file, the spooler queue check
//   CThPrintFile22Reports.cpp       report mode: reception reports and their TIFF files
// Free helpers beside it, no part of the class: WorkerFiles (listing, holders,
// moves), WorkerFolders (folders opened by descriptor), WorkerRxrParser,
// WorkerSourceRemoval, WorkerFileExists; WorkerCopyFaults is the tests' seam.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Clog.h"
#include "Cprinterstatus.h"
#include "FileRecord.h"
#include "ImageEnIO.h"
#include "ImageEnProc.h"
#include "JobCounters.h"
#include "JobSettings.h"
#include "PageDeadline.h"
#include "Printer.h"
#include "SharedText.h"
#include "TThread.h"
#include "WorkerMoveClaims.h"
#include "WorkerRxrParser.h"
#include "WorkerStart.h"

namespace workerfiles {
class FolderListing;
struct OpenedFolder;
}

class TThPrintFile22 : public TThread {
public:
    using enum FileResult;

    TThPrintFile22(bool createSuspended, WorkerStart start, MasterErrorReporter masterErrorReporter);
    ~TThPrintFile22() override;

    std::unique_ptr<TCLog> FJobLog;
    std::string FServiceVersion;
    std::string FJobKeyName;
    // The job's settings as the scheduler read them at the start.
    JobSettings FSettings;
    std::string FStartedAt;
    std::unique_ptr<CPrinterStatus> FPrinterStatus;
    // Read by the watchdog on the main thread while the run writes it.
    PageDeadline FPageDeadline;
    std::atomic<bool> FKilled{false};
    int32_t FPageDeadlineSeconds = 300;
    // The start of the maintenance window the run must stop at, when the job has one.
    bool FHasMaintenance = false;
    TDateTime FMaintenanceStart = 0;
    // The run's counters; read by the job-end handler once the run has ended.
    JobCounters FCounters;
    std::unique_ptr<TImageEnIO> FImageIO;
    std::unique_ptr<TImageEnProc> FImageProc;
    std::unique_ptr<TPrinter> FPrinter;
    // Read by the watchdog and the job-end handler.
    SharedText FErrorText;
    std::string FStopText;
    std::unique_ptr<std::vector<std::unique_ptr<FileRecord>>> FFiles;
    // Sockets and devices of the source folder already named in the job log.
    std::set<std::string> FLeftInPlace;
    // Reports whose set holds a file still being written: they and their
    // set wait for the next run, passed over by this run's later passes.
    std::set<std::string> FReportsWaiting;
    // The run's claims on files of the source folder that passed the check
    // before printing and are not moved yet, by name: no other run prints
    // or moves them meanwhile.
    std::map<std::string, std::unique_ptr<workerfiles::MoveClaim>> FClaims;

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
    FileResult MoveFileToDest(const Destination& dest, FileRecord& record, MoveMode mode);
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

    // Before every file of every pass: once the maintenance window has begun
    // the run stops (line "STOP - MAINTENANCE TIME", terminate flag set).
    bool MaintenanceTimeReached();

    // The print job run: its passes, one file, and the folder listing they share.
    FileResult PrintAllTiffs();
    FileResult MoveOtherFiles();
    FileResult PrintOneFile(FileRecord& record);
    // Fills `record` with the next matching entry and returns true; false when
    // the listing has no further match. `first` starts a new listing.
    bool NextFile(const std::string& folder, std::unique_ptr<workerfiles::FolderListing>& listing,
                  FileRecord& record, bool wantTiff, bool rxrMode, bool& first);
    // One pass over the source folder: which files it offers.
    enum class PassFiles { Tiff, Other, Reports };
    // Offers each file of the pass to `handle` until it returns false. Before
    // each file a pause is served, the pass ends once the maintenance window
    // has begun, `blankLine` writes a blank job log line, and a run asked to
    // end stops.
    void ForEachSourceFile(PassFiles files, bool blankLine, const std::function<bool(FileRecord&)>& handle);
    bool IsTiffFile(const std::string& folder, const std::string& name);
    bool RxrFileExists(const std::string& name);
    // The printer snapshot against the condition masks: 0, or
    // AbortedAndDeactivated / RunStopped with FErrorText set.
    FileResult TestPrinterConditions();

    // Printing one TIFF file, a page per spooler document.
    FileResult PrintTiffFile(FileRecord& record);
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
    FileResult ProcessRxrFile(const std::string& reportName, bool lastPass);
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

    // Where the worker reports input it refused for safety (a linked or
    // foreign folder or log): the service's master error log.
    void ReportToMasterErrorLog(const std::string& text) const;

protected:
    void Execute() override;

    // The runs of the two job types; filled in by the job run units.
    virtual void RunPrintJob(bool setupOk);
    virtual void RunMoveJob(bool setupOk);

private:
    const MasterErrorReporter FMasterErrorReporter;
};
