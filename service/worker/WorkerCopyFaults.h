#pragma once
// The test seam of the copy across file systems (workerfiles::MoveFileNoReplace):
// a test can make any of its steps fail as if the system had refused it, and
// check that no file is lost or left half-written. The service never sets a
// hook; without one every step runs as it is.

#include <functional>

namespace workerfiles {

// Steps of a move at which tests can make it fail (or kill the process).
// WriteData, SyncCopy: the copy across file systems before its record.
// RenameIntoPlace: the move is recorded, the target name not yet there.
// RemoveSource: the target name is there, the source not yet gone.
// RemoveRecord: the source is gone, the record not yet; a failure keeps it.
// RenameWithoutReplace: failing makes the file system seem unable to
// rename without replacing, so the move goes by a hard link.
// FlushTargetFolder, FlushSourceFolder: a folder of the move is flushed to
// disk (seen by the hook, never made to fail).
enum class CopyStep {
    WriteData,
    SyncCopy,
    RenameIntoPlace,
    RemoveSource,
    RemoveRecord,
    RenameWithoutReplace,
    FlushTargetFolder,
    FlushSourceFolder,
};
// Returning true makes that step fail as if the system had refused it.
using CopyFaultHook = std::function<bool(CopyStep)>;
// Process-wide; an empty hook restores normal operation.
void SetCopyFaultHook(CopyFaultHook hook);

// Asked by the copy before each step: true when a hook wants it to fail.
bool InjectedCopyFault(CopyStep step);

}  // namespace workerfiles
