#pragma once
// The record of one file of a job run and the result codes of files and passes.

#include <cstdint>
#include <string>

#include "DateTime.h"

// What became of a file, and how a pass ended. The numbers are the codes the
// job log and tests knew; their order groups the stop and move-failure codes.
enum class FileResult : int32_t {
    Pending = 0,
    TiffUnreadable = 3,
    Moved = 6,
    MoveFailed = 9,
    ExistsInDestination = 10,
    SourceLocked = 11,
    DestinationNotWritable = 12,
    SubdirMissing = 13,
    Printed = 17,
    PrintFailed = 18,
    StopChain = 19,
    RunError = 20,
    AbortedAndDeactivated = 21,
    RunStopped = 22,
    // Held open for writing by another program (a fax still arriving): left
    // in the source folder for a later run, and the run goes on.
    SourceHeld = 23,
    // Gone from the source folder during the run (its owner removed or
    // renamed it): nothing to move, and the run goes on.
    SourceGone = 24,
};

// StopChain to RunStopped end the chain of passes of a run.
inline bool IsStopCode(FileResult code) { return code >= FileResult::StopChain && code <= FileResult::RunStopped; }
// The results with which a move ends a run.
inline bool IsMoveFailure(FileResult code) {
    return code >= FileResult::MoveFailed && code <= FileResult::SubdirMissing;
}

struct FileRecord {
    std::string FileName;    // the name in the source folder
    std::string SpoolJobId;  // the spooler job of the last page printed, for the job log
    std::string DestDir;     // the job's destination folder when the record was made
    FileResult Result = FileResult::Pending;
    bool Found = false;  // present in the source folder (a report names files that may be missing)
    bool IsTiff = false;
    bool IsRxr = false;
    uint32_t FileSize = 0;
    TDateTime FileDate = 0;    // last modification
    std::string FileDateText;  // the same as a timestamp text
    int32_t PageCount = 1;
    bool IsMoved = false;   // left the source folder
    bool HasError = false;  // the last move failed
};
