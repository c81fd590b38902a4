#pragma once
// The record of one file of a job run and the result codes of files and passes.

#include <cstdint>
#include <string>

#include "DateTime.h"

enum FileResult : int32_t {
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
};

// Codes 19 to 22 end the chain of passes of a run.
inline bool IsStopCode(int32_t code) { return code >= StopChain && code <= RunStopped; }
// Codes with which a move ends a run.
inline bool IsMoveFailure(int32_t code) { return code >= MoveFailed && code <= SubdirMissing; }

struct FileRecord {
    std::string FileName;
    std::string SpoolJobId;
    std::string DestDir;
    int32_t Result = Pending;
    bool Found = false;
    bool IsTiff = false;
    bool IsRxr = false;
    uint32_t FileSize = 0;
    TDateTime FileDate = 0;
    std::string FileDateText;
    int32_t PageCount = 1;
    int32_t PagesPrinted = 0;
    bool IsPrinted = false;
    bool IsMoved = false;
    bool IsAborted = false;
    bool HasError = false;
    std::string AbortText;
};
