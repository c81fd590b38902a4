// The run of a print job: header lines, the printer's conditions, the chain
// of passes over the source folder, every file that is not a TIFF file, and
// the end lines.

#include <sys/stat.h>

#include <cerrno>

#include "CThPrintFile22.h"
#include "FileFormat.h"
#include "JobSchedule.h"
#include "Paths.h"
#include "Strings.h"
#include "WorkerFileExists.h"
#include "WorkerFiles.h"

namespace {

// The files a later run takes up: every entry but folders, sockets,
// devices and the service's own temporary names.
int CountFilesLeftIn(const std::string& folder) {
    workerfiles::FolderListing listing(folder);
    workerfiles::FolderEntry entry;
    int count = 0;
    while (listing.Next(entry)) {
        if (entry.IsFolder || entry.IsSocketOrDevice || entry.Name.empty() || entry.Name == "." || entry.Name == ".." ||
            workerfiles::IsTemporaryName(entry.Name)) {
            continue;
        }
        ++count;
    }
    return count;
}

}  // namespace

bool TThPrintFile22::NextFile(const std::string& folder, std::unique_ptr<workerfiles::FolderListing>& listing,
                              FileRecord& record, bool wantTiff, bool rxrMode, bool& first) {
    if (first) {
        first = false;
        listing = std::make_unique<workerfiles::FolderListing>(folder);
    }
    record = FileRecord{};
    record.DestDir = FStart.settings.destDir;
    record.PageCount = 0;
    if (!listing) return false;

    workerfiles::FolderEntry entry;
    while (listing->Next(entry)) {
        if (entry.IsFolder || entry.Name.empty() || entry.Name == "." || entry.Name == "..") continue;
        if (entry.IsSocketOrDevice) {
            LeaveInPlace(entry.Name);
            continue;
        }
        bool isTiff = false;
        if (rxrMode) {
            if (LowerCase(ExtractFileExt(entry.Name)) != ".rxr") continue;
            record.IsRxr = true;
        } else if (FLeftUnread.count(entry.Name) != 0) {
            continue;  // said to wait for a later run: not taken by a later pass of this one
        } else if (!entry.IsRegular) {
            // A link or FIFO is never read through: it is taken as a TIFF
            // file that cannot be loaded.
            isTiff = true;
            if (isTiff != wantTiff) continue;
        } else {
            const FileFormatProbe type = ProbeFileType(folder, entry.Name);
            // A file whose first bytes cannot be read now is neither printed
            // nor moved as a file that is no TIFF: it waits for a later run.
            if (!type.Known()) {
                if (type.readError != ENOENT) LeaveUnread(entry.Name, type.readError);
                continue;
            }
            isTiff = type.type == ioTIFF;
            if (isTiff != wantTiff) continue;
        }
        record.FileName = entry.Name;
        record.DestDir = FStart.settings.destDir;
        record.SpoolJobId.clear();
        record.Result = Pending;
        record.IsTiff = isTiff;
        record.Found = true;
        record.FileSize = static_cast<uint32_t>(entry.Size);
        record.FileDate = entry.ModifiedAt;
        record.FileDateText = FormatTimestampText(entry.ModifiedAt);
        record.PageCount = 1;
        return true;
    }
    return false;
}

FileResult TThPrintFile22::TakeLeasedFile(const std::string& name) {
    FLeftUnread.erase(name);
    const FileFormatProbe type = ProbeFileType(FStart.settings.sourceDir, name);
    if (!type.Known()) {
        if (type.readError != ENOENT) LeaveUnread(name, type.readError);
        return Pending;
    }
    struct stat st {};
    const std::string path = workerfiles::JoinPath(FStart.settings.sourceDir, name);
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Pending;
    FileRecord record;
    record.FileName = name;
    record.DestDir = FStart.settings.destDir;
    record.IsTiff = type.type == ioTIFF;
    record.Found = true;
    record.FileSize = static_cast<uint32_t>(st.st_size);
    record.FileDate = DateTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    record.FileDateText = FormatTimestampText(record.FileDate);
    if (!record.IsTiff) {
        ++FCounters.otherTotal;
        return MoveOtherFile(record);
    }
    if (FStart.settings.reportMode && !TakeWithoutReport(record)) return Pending;
    return PrintOneFile(record);
}

void TThPrintFile22::ForEachSourceFile(PassFiles files, bool blankLine,
                                       const std::function<bool(FileRecord&)>& handle) {
    FileRecord record;
    std::unique_ptr<workerfiles::FolderListing> listing;
    bool first = true;
    const bool wantTiff = files == PassFiles::Tiff;
    const bool reports = files == PassFiles::Reports;
    while (NextFile(FStart.settings.sourceDir, listing, record, wantTiff, reports, first)) {
        CheckSuspended();
        if (MaintenanceTimeReached()) break;
        if (blankLine) LogBlankLine();
        if (Terminated()) break;
        if (!handle(record)) break;
    }
}

FileFormatProbe TThPrintFile22::ProbeFileType(const std::string& folder, const std::string& name) {
    if (!FStart.settings.IsPrintJob()) return FileFormatProbe{};
    return FindFileFormat(workerfiles::JoinPath(folder, name));
}

bool TThPrintFile22::RxrFileExists(const std::string& name) {
    if (name.size() <= 5) return false;
    return workerfiles::FileExists(workerfiles::JoinPath(FStart.settings.sourceDir, name.substr(0, 5) + ".rxr"));
}

FileResult TThPrintFile22::TestPrinterConditions() {
    if (!FPrinterStatus) return Pending;
    const CPrinterStatus& status = *FPrinterStatus;
    if (status.FValid && !status.FAnyMatch) return Pending;
    const std::string abortPrefix = "Found Abort and deactivate Job-Flag: Printer status is ";
    if (status.FAbortByAttribute) {
        FErrorText = abortPrefix + CPrinterStatus::GetAttributeNames(status.FAttributes);
        return AbortedAndDeactivated;
    }
    if (status.FAbortByStatus) {
        FErrorText = abortPrefix + CPrinterStatus::GetStatusNames(status.FStatus);
        return AbortedAndDeactivated;
    }
    if (status.FAbortByJobStatus) {
        FErrorText = abortPrefix + status.FAbortJobStatusNames;
        return AbortedAndDeactivated;
    }
    if (status.FStopByAttribute) {
        FErrorText = "Found Stop Job-Flag: Printer status is " + CPrinterStatus::GetAttributeNames(status.FAttributes);
        Terminate();
        return RunStopped;
    }
    if (status.FStopByStatus) {
        FErrorText = "Found Stop Job-Flag: Printer status is  " + CPrinterStatus::GetStatusNames(status.FStatus);
        Terminate();
        return RunStopped;
    }
    if (status.FStopByJobStatus) {
        FErrorText = "Found Stop Job-Flag: Printer status is  " + status.FStopJobStatusNames;
        Terminate();
        return RunStopped;
    }
    return Pending;
}

void TThPrintFile22::RunPrintJob(bool setupOk) {
    LogBlankLine();
    LogLine("START PRINT JOB, NAME   : " + FStart.settings.name);
    LogLine("Search for new files in : " + FStart.settings.sourceDir);
    LogLine("Moving files to         : " + FStart.settings.destDir);
    LogLine("Selected Printer is     : " + FStart.settings.printer);
    if (!setupOk) {
        LogLine("ERROR Job aborted       : '" + FErrorText.Get() + "'");
        LogLabeledLine("Quorvex Version:", FStart.serviceVersion);
    } else {
        FPrinterStatus = std::make_unique<CPrinterStatus>(FStart.settings.printer);
        FPrinterStatus->FAbortStatusMask = FStart.settings.masks.abortStatus;
        FPrinterStatus->FStopStatusMask = FStart.settings.masks.stopStatus;
        FPrinterStatus->FAbortAttributeMask = FStart.settings.masks.abortAttributes;
        FPrinterStatus->FStopAttributeMask = FStart.settings.masks.stopAttributes;
        FPrinterStatus->FAbortJobStatusMask = FStart.settings.masks.abortJobStatus;
        FPrinterStatus->FStopJobStatusMask = FStart.settings.masks.stopJobStatus;
        FPrinterStatus->Refresh(true);
        if (!FPrinterStatus->FValid) {
            Sleep(300);
            FPrinterStatus->Refresh(true);
        }

        SettleInterruptedMoves();
        FileResult code = TestPrinterConditions();
        const auto goOn = [&] { return !IsStopCode(code) && !Terminated(); };
        if (goOn()) {
            if (FStart.settings.reportMode) {
                code = ProcessRxrFiles();
                if (goOn()) code = PrintTiffsWithoutRxr();
            } else {
                code = PrintAllTiffs();
            }
            if (goOn()) code = MoveOtherFiles();
            if (goOn()) code = RetryHeldFiles();
        }
        NameFilesStillHeld();

        // Which queue, and what the spooler said of it, when it takes no jobs.
        const auto logPrinterReason = [&] {
            if (FPrinterStatus && !FPrinterStatus->FUnavailableReason.empty()) {
                LogLine("Printer not available   : queue '" + FStart.settings.printer +
                        "': " + FPrinterStatus->FUnavailableReason);
            }
        };
        if (code == RunError || code == AbortedAndDeactivated) {
            if (!FStopText.empty()) FErrorText = FStopText;
            LogLine("ERROR Job aborted       : '" + FErrorText.Get() + "'");
            logPrinterReason();
            LogLabeledLine("Quorvex Version:", FStart.serviceVersion);
        } else if (code == RunStopped) {
            if (!FStopText.empty()) FErrorText = FStopText;
            LogLine("STOP Job                : '" + FErrorText.Get() + "'");
            logPrinterReason();
            FErrorText = "";
        } else if (const int left = Terminated() ? CountFilesLeftIn(FStart.settings.sourceDir) : 0; left > 0) {
            // Stopped on request: the files still waiting are not "no more files".
            LogLine("Files left in           : " + FStart.settings.sourceDir + " (" + IntToStr(left) + ")");
        } else {
            LogLine("No more files found in  : " + FStart.settings.sourceDir);
        }
    }
    if (Terminated()) LogLine("Job terminated");
    FPrinterStatus.reset();
}

FileResult TThPrintFile22::PrintAllTiffs() {
    FileResult code = Pending;
    ForEachSourceFile(PassFiles::Tiff, true, [&](FileRecord& record) {
        code = PrintOneFile(record);
        return !IsStopCode(code) && !Terminated();
    });
    LogBlankLine();
    return code;
}

FileResult TThPrintFile22::PrintOneFile(FileRecord& record, HoldTest holdTest, bool counted) {
    if (!FPrinterStatus) return Pending;  // only a print job run has a printer to ask
    FPrinterStatus->Refresh(true);
    if (!(FPrinterStatus->FValid && !FPrinterStatus->FAnyMatch)) {
        // An unreadable snapshot leaves the file where it is for the next run.
        return TestPrinterConditions();
    }
    if (!counted) ++FCounters.totalFiles;

    const Destination dest = GetDestinationDir();
    if (!dest.Usable()) {
        record.Result = SubdirMissing;
        return RunError;
    }
    const FileResult checked = MoveFileToDest(dest, record, MoveMode::CheckOnly, holdTest);
    // Printed by a run that was killed before the file left the folder:
    // the check has finished that move, and the file is not printed again.
    if (checked == Moved) {
        record.Result = Moved;
        return Pending;
    }
    // Still being written: not printed now, tried again with the run's
    // other held files or printed by a later run.
    if (checked == SourceHeld) {
        record.Result = Pending;
        HoldBack(workerfiles::JoinPath(FStart.settings.sourceDir, record.FileName),
                 [this, record, holdTest]() mutable { return PrintOneFile(record, holdTest, true); });
        return Pending;
    }
    if (checked == SourceGone) {
        record.Result = SourceGone;
        return Pending;
    }
    if (checked != Pending) return RunError;

    FErrorText = "";
    ++FCounters.tiffTotal;
    FileResult code = PrintTiffFile(record);
    record.Result = code;
    if (code == PrintFailed || code == StopChain) {
        Sleep(500);
        if (code == StopChain) return StopChain;
        record.Result = Pending;
        return Pending;
    }
    if (code == AbortedAndDeactivated || code == RunStopped) return code;

    ++FCounters.tiffMoved;
    // An unloadable file goes to the error folder: found and moved, not printed.
    if (code != TiffUnreadable) ++FCounters.tiffPrinted;
    if (FKilled) {
        // Given up by the watchdog: the service has written this run off, so
        // the file stays in the source rather than risk a half-done move.
        return StopChain;
    }
    return MovePrintedFile(code == TiffUnreadable ? Destination(FStart.settings.errorDir) : dest, dest, record,
                           holdTest);
}

FileResult TThPrintFile22::MovePrintedFile(const Destination& target, const Destination& dest, FileRecord& record,
                                           HoldTest holdTest) {
    record.Result = MoveFileToDest(target, record, MoveMode::Move, holdTest);
    if (record.Result == SourceHeld) {
        // Opened by a writer since it was printed: only its move is tried
        // again; left held, it prints again at a later run.
        HoldBack(workerfiles::JoinPath(FStart.settings.sourceDir, record.FileName),
                 [this, target, dest, record, holdTest]() mutable {
                     return MovePrintedFile(target, dest, record, holdTest);
                 });
    }
    if (IsMoveFailure(record.Result)) {
        RemoveDirIfEmpty(dest.path);
        return RunError;
    }
    return Pending;
}

FileResult TThPrintFile22::MoveOtherFiles() {
    FileResult code = Pending;
    ForEachSourceFile(PassFiles::Other, false, [&](FileRecord& record) {
        if (FReportsWaiting.count(record.FileName) != 0) return true;
        ++FCounters.otherTotal;
        code = MoveOtherFile(record);
        return code != RunError;
    });
    return code;
}

FileResult TThPrintFile22::MoveOtherFile(FileRecord& record) {
    const Destination dest = GetDestinationDir();
    if (!dest.Usable()) {
        record.Result = SubdirMissing;
        return RunError;
    }
    record.Result = MoveFileToDest(dest, record, MoveMode::Move);
    if (record.Result == Moved) {
        ++FCounters.otherMoved;
        return Pending;
    }
    if (record.Result == SourceHeld) {
        HoldBack(workerfiles::JoinPath(FStart.settings.sourceDir, record.FileName),
                 [this, record]() mutable { return MoveOtherFile(record); });
    }
    if (record.Result == SourceHeld || record.Result == SourceGone) return Pending;
    RemoveDirIfEmpty(dest.path);
    return RunError;
}
