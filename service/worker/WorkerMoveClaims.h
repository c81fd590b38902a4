#pragma once
// A run's claim on one file of its source folder. Before a run prints or
// moves a file it makes the file's entry in the records of moves under way
// (see WorkerMoveRecords.h) and holds an open-file-description write lock on
// it until the file has left the folder or the run has let it go. The lock
// is the claim's owner: a kill or a crash releases it, so a record whose
// lock can be taken belongs to a run that is gone, and only then is it
// settled by another run. A file whose claim another live run holds is left
// to that run, so two jobs on one folder (or one folder named twice) split
// its files and never print or move one twice.
//
// A bare claim holds no move; the move's record is written into it before
// the file gets a second name, and it goes with the claim.

#include <cstdint>
#include <memory>
#include <string>

#include "WorkerFolders.h"
#include "WorkerMoveRecords.h"

namespace workerfiles {

class MoveClaim {
public:
    enum class Outcome {
        Claimed,         // this run holds the file
        HeldByOtherRun,  // a live run holds it: it is left to that run
        Gone,            // the entry left the folder before it could be claimed
        Unrecorded,      // the records folder cannot take the claim: the reason says why
    };

    // Claims the entry `name` of the folder `sourceDir` (`sourceFolderPath`
    // as the job names it, kept in the move's record; "" when unknown); on
    // Claimed `claim` holds it.
    static Outcome Take(int sourceDir, const std::string& sourceFolderPath, const std::string& name,
                        std::unique_ptr<MoveClaim>& claim, std::string& reason);

    // Removes the claim's record, then releases its lock.
    ~MoveClaim();
    MoveClaim(const MoveClaim&) = delete;
    MoveClaim& operator=(const MoveClaim&) = delete;

    // Whether the entry now under `name` in `sourceDir` is still the file claimed.
    bool Covers(int sourceDir, const std::string& name) const;

    // A move of a run that is gone, recorded under this file: the claimant settles it.
    bool HasLeftover() const { return hasLeftover_; }
    const MoveRecord& Leftover() const { return leftover_; }
    // The records folder, for settling the leftover.
    int RecordFolder() const { return folder_.Fd.Get(); }

    // Writes the record of the move under the claim and flushes it and its
    // folder to disk. Returns 0 or an errno value.
    int Record(const MoveRecord& record);
    // Back to a bare claim: the recorded move was undone or never began.
    void Clear();
    // The source is gone: the claim's record goes now, flushed.
    void Finish();
    // Leaves the record on disk, as a kill would (only a test's fault does this).
    void Abandon() { abandoned_ = true; }

private:
    MoveClaim() = default;
    OpenedFolder folder_;
    FileDescriptor fd_;
    std::string name_;
    std::string sourceFolderPath_;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    bool recorded_ = false;  // holds a move's record, flushed: its removal is flushed too
    bool hasLeftover_ = false;
    bool abandoned_ = false;
    MoveRecord leftover_;
};

// Takes the lock of the record `name` in the open records folder (made with
// `openFlags` O_CREAT when missing) into `locked`. Returns 0, EAGAIN when a
// live run holds it, ESTALE when it was removed or replaced meanwhile, or
// another errno value.
int LockRecord(int recordFolder, const std::string& name, int openFlags, FileDescriptor& locked);

}  // namespace workerfiles
