#pragma once
// The test seam of the copy across file systems (workerfiles::MoveFileNoReplace):
// a test can make any of its steps fail as if the system had refused it, and
// check that no file is lost or left half-written. The service never sets a
// hook; without one every step runs as it is.

#include <functional>

namespace workerfiles {

// Steps of a copy across file systems at which tests can make it fail.
enum class CopyStep { WriteData, SyncCopy, RenameIntoPlace, RemoveSource };
// Returning true makes that step fail as if the system had refused it.
using CopyFaultHook = std::function<bool(CopyStep)>;
// Process-wide; an empty hook restores normal operation.
void SetCopyFaultHook(CopyFaultHook hook);

// Asked by the copy before each step: true when a hook wants it to fail.
bool InjectedCopyFault(CopyStep step);

}  // namespace workerfiles
