#pragma once
// File-system pieces of the job worker: a folder listing that survives files
// leaving the folder while it runs, the test whether another program still
// holds a file, and a move that never overwrites and never loses a file.

#include <dirent.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DateTime.h"
#include "WorkerMoveClaims.h"
#include "WorkerMoveRecords.h"

namespace workerfiles {

// folder + "/" + name, without doubling a separator the folder already ends with.
std::string JoinPath(const std::string& folder, const std::string& name);

bool DirectoryExists(const std::string& path);
// Any entry under that name: file, folder, link (even a dangling one).
bool EntryExists(const std::string& path);

// Copies across file systems are written under this prefix first, so a copy
// cut short is never taken for a delivered file. Listings skip such names.
inline constexpr const char* kTemporaryPrefix = ".quorvex-tmp-";
bool IsTemporaryName(const std::string& name);

struct FolderEntry {
    std::string Name;
    // The entry itself, never what a link points to: a link to a folder is
    // neither a folder nor a regular file.
    bool IsFolder = false;
    bool IsRegular = false;
    // Neither data nor a name of data: nothing a move can carry to another
    // file system.
    bool IsSocketOrDevice = false;
    uint64_t Size = 0;
    TDateTime ModifiedAt = 0;
};

// Lists a folder once, in the file system's order. Entries that disappear
// between the directory read and their inspection are left out; entries
// named "." and ".." and temporary copies are never delivered.
class FolderListing {
public:
    explicit FolderListing(const std::string& folder);
    // Lists a folder already open; the listing takes over the descriptor.
    explicit FolderListing(int folderFd);
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // False when the folder could not be opened (missing, unreadable): such
    // a listing simply has no entries.
    bool Started() const { return dir_ != nullptr; }
    // Fills `entry` with the next entry; false when the listing is exhausted.
    bool Next(FolderEntry& entry);

private:
    struct DirCloser {
        void operator()(DIR* dir) const;
    };
    std::unique_ptr<DIR, DirCloser> dir_;
};

enum class HoldState {
    Free,     // no other program writes or locks it
    Held,     // open for writing elsewhere, or write-locked
    Missing,  // no such file
};

// Whether another process has the file open for writing (seen through a read
// lease, which needs the file's owner or CAP_LEASE; without them a writer
// without a lock goes unseen), holds a POSIX or OFD write lock on it, which
// needs the file open for writing too, or holds a write lease on it (only
// its owner can), which refuses every other open. A reader, with whatever lock, does
// not hold it: a flock of either kind needs no write access.
// Folders and other non-regular entries are never held.
HoldState ProbeHold(const std::string& path);

enum class MoveOutcome {
    Moved,
    TargetExists,  // nothing was changed
    Failed,        // nothing was changed: the source is whole, no partial copy left
    SourceHeld,    // nothing was changed: a writer's lease refused the copy its open
};

struct MoveResult {
    MoveOutcome Outcome = MoveOutcome::Failed;
    std::string Reason;  // the failing step and the system's error text
};

// Moves the entry `source` of the folder `sourceDir` to the name `target` in
// the folder `targetDir` (the path `targetFolderPath`, as records and logs
// name it), never replacing an existing entry and never following a link.
// On one file system this is a rename. Across file systems the file is
// copied under an unpredictable temporary name beside the target, flushed
// to disk, recorded as a move under way (see WorkerMoveRecords.h), renamed
// into place, and only then removed from the source; a failure at any step
// removes the copy and the record. A process killed between the final
// rename and the source removal leaves the file complete in both places,
// never in neither, and the record that lets the next run finish the move.
// A file system that cannot rename without replacing gets a second name by
// a hard link, recorded the same way, before the first name goes. The
// record is written under `claim`, the run's claim on the source; without
// one the move claims the file itself when it needs a record. Every way of
// moving flushes the target folder before the source name goes and the
// source folder after.
// The moved file keeps its permission bits but no set-id or sticky bit; a
// copy gets the source's owner where the service may give it, else loses
// its group and other write bits.
MoveResult MoveFileNoReplace(int sourceDir, const std::string& source, int targetDir, const std::string& target,
                             const std::string& targetFolderPath, MoveClaim* claim);
// The same for two paths whose folders are taken as they are named.
MoveResult MoveFileNoReplace(const std::string& source, const std::string& target);

// How the next run settled a move that a kill cut short.
enum class Settlement {
    Finished,  // the target was whole and the recorded one, the source the recorded file: the source is gone
    Undone,    // anything else: only the service's own unplaced copy went; the file is handled as usual
};

// Finishes or undoes the move of a run that is gone, found under the
// run's claim on its source (MoveClaim::HasLeftover); the claim stays, bare,
// when the move was undone.
Settlement SettleLeftover(int sourceDir, MoveClaim& claim);
// Records of moves out of `sourceDir` (`sourceFolderPath` as the job names
// it) whose run is gone and whose source file has gone meanwhile (a kill
// after the source's removal, or another program): the service's own
// unplaced copies go, placed files stay, and the records go, as do bare
// claims of runs that are gone. A record whose file system has come back
// under another device number is settled too, source or copy as it says.
// Records whose source folder is gone for good are removed as well and
// returned, for the caller to report.
std::vector<MoveRecord> SettleMovesOfVanishedFiles(int sourceDir, const std::string& sourceFolderPath);

}  // namespace workerfiles
