#pragma once
// The record of moves under way. A move that cannot be done by one rename
// (a copy to another file system, or a second name made by a hard link
// before the first goes) passes through a moment where the file has both
// names. Before the target name appears, the move writes down which file it
// moves where, durably, in a folder only the service can write; once the
// source is gone the record goes. The record is written under the run's
// claim on the file (WorkerMoveClaims.h), whose lock tells a record of a
// live run from one a kill left: only the latter, a move of the service's
// own that a kill cut short, is ever finished later, and a file that merely
// looks like a moved copy is never taken for one.
//
// The records live in a folder "moves-under-way" beside the settings hive
// ($QUORVEX_REGISTRY's folder), owned by the service's user, mode 0700. Each
// record is named after the source file's device and inode.

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "WorkerFolders.h"

namespace workerfiles {

// What tells one file from every other beyond doubt, as the record keeps it.
struct FileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedSeconds = 0;
    int64_t ModifiedNanos = 0;
    int64_t ChangedSeconds = 0;
    int64_t ChangedNanos = 0;

    static FileIdentity Of(const struct stat& st);
    // The device is only a hint: a file system mounted again (after a power
    // cut, another disk order, a loop device) may come back under another
    // device number, while inode, size and times survive.
    bool SameFile(const struct stat& st) const { return Inode == st.st_ino; }
    bool SameContent(const struct stat& st) const;  // same file, size and modification time
    bool Unchanged(const struct stat& st) const;    // and the same change time
};

struct MoveRecord {
    // Copy: a new file in the target folder, made whole before it got its
    // name. Link: the source file itself under a second name.
    enum class Kind { Copy, Link };
    Kind MoveKind = Kind::Copy;
    uint64_t SourceFolderDevice = 0;
    uint64_t SourceFolderInode = 0;
    // The source folder as its job names it; "" in records of older versions.
    std::string SourceFolder;
    std::string SourceName;
    FileIdentity Source;
    std::string TargetFolder;  // the path, as the job log names it
    uint64_t TargetFolderDevice = 0;
    uint64_t TargetFolderInode = 0;
    std::string TargetName;
    // A copy made under a temporary name (file systems without unnamed
    // files); "" otherwise.
    std::string TemporaryName;
    uint64_t TargetDevice = 0;
    uint64_t TargetInode = 0;

    // The record's own name in the records folder.
    std::string RecordName() const;
};

// Whether an entry of the records folder is named as a record (or claim) is.
bool IsMoveRecordName(const std::string& name);

// "moves-under-way" in the folder of the settings hive.
std::string MoveRecordFolderPath();
// Opens the records folder, making it (and the hive's folder) when missing.
// Refuses a link, a non-folder and a folder of another user; takes away any
// access of group and others.
OpenedFolder OpenMoveRecordFolder();

// False when there is no such record or it cannot be read whole.
bool ReadMoveRecord(int recordFolder, const std::string& name, MoveRecord& record);
// The same for a record already open; `name` is the record's own name.
bool ReadMoveRecordFrom(int fd, const std::string& name, MoveRecord& record);
// The record's text, as it is stored.
std::string SerialiseMoveRecord(const MoveRecord& record);
void RemoveMoveRecord(int recordFolder, const std::string& name);

// The record and folder identities of an open folder.
bool FolderIdentity(int folder, uint64_t& device, uint64_t& inode);

// Whether the record is of a move out of the open folder `folder`: the same
// folder by device and inode, or, once its file system has come back under
// another device number, the folder its path names now with the recorded inode.
bool RecordOfFolder(int folder, const MoveRecord& record);
// Whether the record's source folder is gone for good: its path names no
// folder, or one with another inode. Only records that name their folder
// by path can tell.
bool RecordFolderGone(const MoveRecord& record);

}  // namespace workerfiles
