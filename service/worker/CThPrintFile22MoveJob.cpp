// The run of a move job: every file of the source folder that passes the
// extension filter goes to the destination, and the folder is listed again
// for files that arrived meanwhile until a listing brings nothing new or the
// run is asked to stop.

#include "CThPrintFile22.h"
#include "Paths.h"
#include "Strings.h"
#include "WorkerFiles.h"

bool TThPrintFile22::MaintenanceTimeReached() {
    if (!FStart.hasMaintenance || Now() < FStart.maintenanceStart) return false;
    LogLine("STOP - MAINTENANCE TIME");
    Terminate();
    return true;
}

bool TThPrintFile22::MatchesFileFilter(const std::string& ext) const {
    if (Pos("*.*", FStart.settings.fileFilter) > 0) return true;
    return Pos("*" + LowerCase(ext), LowerCase(FStart.settings.fileFilter)) > 0;
}

bool TThPrintFile22::AreAllFilesMoved() const {
    if (!FFiles) return true;
    // A file held by a writer waits for a later run, and one that left the
    // folder meanwhile needs nothing more: this run is done with both.
    for (const auto& record : *FFiles) {
        if (record->Result != Moved && record->Result != SourceHeld && record->Result != SourceGone) return false;
    }
    return true;
}

int32_t TThPrintFile22::ListFiles(bool refresh) {
    if (!FFiles) FFiles = std::make_unique<std::vector<std::unique_ptr<FileRecord>>>();
    int32_t count = 0;
    workerfiles::FolderListing listing(FStart.settings.sourceDir);
    workerfiles::FolderEntry entry;
    while (listing.Next(entry)) {
        if (entry.IsFolder) continue;
        if (entry.IsSocketOrDevice) {
            LeaveInPlace(entry.Name);
            continue;
        }
        bool include = MatchesFileFilter(ExtractFileExt(entry.Name));
        if (refresh && include) {
            // A name handled once in this run is not taken again, even when a
            // new file of that name has arrived.
            for (auto it = FFiles->rbegin(); it != FFiles->rend(); ++it) {
                if ((*it)->FileName == entry.Name) {
                    include = false;
                    break;
                }
            }
        }
        if (!include) continue;
        auto record = std::make_unique<FileRecord>();
        record->FileName = entry.Name;
        record->DestDir = FStart.settings.destDir;
        record->Result = Pending;
        record->FileSize = static_cast<uint32_t>(entry.Size);
        record->PageCount = 1;
        FFiles->push_back(std::move(record));
        ++count;
    }
    return count;
}

void TThPrintFile22::RunMoveJob(bool setupOk) {
    LogBlankLine();
    LogLine("START MOVE JOB, NAME   : " + FStart.settings.name);
    LogLine("Search for new files in: " + FStart.settings.sourceDir);
    LogLine("Moving files to        : " + FStart.settings.destDir);
    LogLine("File filter is         : '" + FStart.settings.fileFilter + "'");
    if (!setupOk) {
        LogLine("ERROR Job aborted      : '" + FErrorText.Get() + "'");
        LogLabeledLine("Quorvex Version:", FStart.serviceVersion);
        return;
    }

    SettleInterruptedMoves();
    int32_t found = ListFiles(false);
    bool stopped = false;
    while (!Terminated() && !stopped && !AreAllFilesMoved()) {
        LogLine("Found total             : " + IntToStr(found) + " files for MOVING");
        // Records are only appended, and only by ListFiles below, so indexes stay valid.
        for (size_t i = 0; i < FFiles->size(); ++i) {
            CheckSuspended();
            // A stop request or the service's stop ends the run after the file
            // in hand, as a print run does: a long backlog must not hold a
            // stop for minutes. The files left wait for the next run.
            if (MaintenanceTimeReached() || Terminated()) break;
            FileRecord& record = *(*FFiles)[i];
            if (record.Result != Pending) continue;
            ++FCounters.otherTotal;
            if (MoveListedFile(record) == RunError) {
                stopped = true;
                break;
            }
        }
        if (!stopped) found = ListFiles(true);
    }
    if (!stopped && !Terminated()) stopped = RetryHeldFiles() == RunError;
    NameFilesStillHeld();
    if (stopped) return;
    // Stopped on request or by the maintenance window: the files still
    // listed wait for the next run, so they are not "no more files".
    int left = 0;
    if (Terminated()) {
        for (const auto& record : *FFiles) left += record->Result == Pending ? 1 : 0;
    }
    if (left > 0) {
        LogLine("Files left in           : " + FStart.settings.sourceDir + " (" + IntToStr(left) + ")");
    } else {
        LogLine("No more files in       : " + FStart.settings.sourceDir);
    }
}

FileResult TThPrintFile22::MoveListedFile(FileRecord& record) {
    const Destination dest = GetDestinationDir();
    record.Result = MoveFileToDest(dest, record, MoveMode::Move);
    if (record.IsMoved) ++FCounters.otherMoved;
    if (record.Result == SourceHeld) {
        // The record stays in the run's list (it owns it), so the retry may
        // refer to it.
        FileRecord* const held = &record;
        HoldBack(workerfiles::JoinPath(FStart.settings.sourceDir, record.FileName),
                 [this, held] { return MoveListedFile(*held); });
    }
    if (!IsMoveFailure(record.Result)) return Pending;
    RemoveDirIfEmpty(dest.path);
    return RunError;
}
