#include "WorkerFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Paths.h"
#include "WorkerCopyFaults.h"
#include "WorkerFolders.h"
#include "WorkerMoveClaims.h"
#include "WorkerMoveRecords.h"

namespace workerfiles {

namespace {

std::string SystemError(const std::string& step, int error) { return step + ": " + std::strerror(error); }

// Removes an entry of a folder when it goes out of scope, unless told it is kept.
class RemoveUnlessKept {
public:
    RemoveUnlessKept(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
    ~RemoveUnlessKept() {
        if (!kept_ && !name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
    }
    RemoveUnlessKept(const RemoveUnlessKept&) = delete;
    RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
    void Keep() { kept_ = true; }

private:
    int folder_;
    std::string name_;
    bool kept_ = false;
};

std::string FolderOf(const std::string& path) {
    std::string folder = ExtractFilePath(path);
    return folder.empty() ? std::string(".") : folder;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Keeps the record of one move from before its target name appears until
// the source is gone, under the run's claim on the file (or a claim of its
// own when the caller holds none). Any way out of the move but a kill takes
// the record back: a record that outlives its claim's lock is the mark of
// a kill.
class MoveUnderWay {
public:
    MoveUnderWay(MoveClaim* claim, int sourceDir, const std::string& source)
        : claim_(claim), sourceDir_(sourceDir), source_(source) {}
    ~MoveUnderWay() {
        if (recorded_ && claim_ != nullptr) claim_->Clear();
    }
    MoveUnderWay(const MoveUnderWay&) = delete;
    MoveUnderWay& operator=(const MoveUnderWay&) = delete;

    // Writes the record to disk; 0 or an errno value, with the reason.
    int Begin(const MoveRecord& record, std::string& reason) {
        if (claim_ == nullptr) {
            switch (MoveClaim::Take(sourceDir_, "", source_, own_, reason)) {
                case MoveClaim::Outcome::Claimed: break;
                case MoveClaim::Outcome::HeldByOtherRun:
                    reason = "record move: another run is moving this file";
                    return EBUSY;
                case MoveClaim::Outcome::Gone: reason = SystemError("record move", ENOENT); return ENOENT;
                case MoveClaim::Outcome::Unrecorded: return EACCES;
            }
            claim_ = own_.get();
        }
        if (const int error = claim_->Record(record); error != 0) {
            reason = SystemError("record move", error);
            return error;
        }
        recorded_ = true;
        return 0;
    }
    // The source is gone: the move is done.
    void Done() {
        if (recorded_) claim_->Finish();
        recorded_ = false;
    }

private:
    MoveClaim* claim_;
    int sourceDir_;
    std::string source_;
    std::unique_ptr<MoveClaim> own_;
    bool recorded_ = false;
};

// Flushes a folder's entries to disk; tests see each flush of a move.
void FlushFolder(int folder, CopyStep which) {
    InjectedCopyFault(which);
    ::fsync(folder);
}

// What a record says of the source entry `from` of `fromDir` and the target
// `to` of `toDir`; the target's file is filled in by the caller.
bool DescribeMove(int fromDir, const std::string& from, int toDir, const std::string& to,
                  const std::string& toFolderPath, MoveRecord& record) {
    struct stat source {};
    if (::fstatat(fromDir, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) return false;
    record.SourceName = from;
    record.Source = FileIdentity::Of(source);
    record.TargetName = to;
    record.TargetFolder = toFolderPath;
    return FolderIdentity(fromDir, record.SourceFolderDevice, record.SourceFolderInode) &&
           FolderIdentity(toDir, record.TargetFolderDevice, record.TargetFolderInode);
}

// Puts the entry `from` under the name `to` unless `to` exists, for two
// folders on one file system. Returns 0 or an errno value; EEXIST when `to`
// is taken. Where the file system cannot rename without replacing, a second
// name is made first; with `toFolderPath` given, that move is recorded
// under `claim` before the second name appears (`reason` says why a record
// failed). With `toFolderPath` given the new name's folder is flushed
// before the old name goes, and the old name's folder after.
int RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to,
                    const std::string* toFolderPath = nullptr, std::string* reason = nullptr,
                    MoveClaim* claim = nullptr) {
    const bool move = toFolderPath != nullptr;
    const auto flushBoth = [&] {
        if (!move) return;
        FlushFolder(toDir, CopyStep::FlushTargetFolder);
        FlushFolder(fromDir, CopyStep::FlushSourceFolder);
    };
    const bool refused = InjectedCopyFault(CopyStep::RenameWithoutReplace);
    if (!refused && ::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) {
        flushBoth();
        return 0;
    }
    const int renameError = refused ? EINVAL : errno;
    if (renameError != EINVAL && renameError != ENOSYS && renameError != ENOTSUP) return renameError;
    // The file system cannot rename without replacing: a hard link refuses an
    // existing name just as well.
    MoveUnderWay underWay(claim, fromDir, from);
    struct stat fromState {};
    // Only a regular file can be a fax that a later run would find twice;
    // a link or FIFO under two names is harmless.
    const bool recorded =
        move && ::fstatat(fromDir, from.c_str(), &fromState, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(fromState.st_mode);
    if (recorded) {
        struct stat st {};
        if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
        MoveRecord record;
        record.MoveKind = MoveRecord::Kind::Link;
        if (!DescribeMove(fromDir, from, toDir, to, *toFolderPath, record)) return errno;
        record.TargetDevice = record.Source.Device;
        record.TargetInode = record.Source.Inode;
        std::string why;
        if (const int error = underWay.Begin(record, why); error != 0) {
            if (reason != nullptr) *reason = why;
            return error;
        }
        if (InjectedCopyFault(CopyStep::RenameIntoPlace)) return EIO;
    }
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0) {
        if (move) FlushFolder(toDir, CopyStep::FlushTargetFolder);
        int unlinkError = 0;
        if (recorded && InjectedCopyFault(CopyStep::RemoveSource)) {
            unlinkError = EACCES;
        } else if (::unlinkat(fromDir, from.c_str(), 0) != 0) {
            unlinkError = errno;
        }
        if (unlinkError == 0) {
            if (move) FlushFolder(fromDir, CopyStep::FlushSourceFolder);
            underWay.Done();
            return 0;
        }
        ::unlinkat(toDir, to.c_str(), 0);
        return unlinkError;
    }
    const int linkError = errno;
    if (linkError == EEXIST || linkError == EXDEV || linkError == ENOENT) return linkError;
    // No hard links either (or not allowed for this file): look, then rename.
    // Only another writer racing for the same new name could slip in between.
    struct stat st {};
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (::renameat(fromDir, from.c_str(), toDir, to.c_str()) != 0) return errno;
    flushBoth();
    return 0;
}

bool SameContentState(const struct stat& before, const struct stat& after) {
    return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == after.st_mtim.tv_nsec && before.st_ino == after.st_ino;
}

// Gives a copy made without a name (O_TMPFILE) its name; EEXIST when the
// name is taken. The direct way needs CAP_DAC_READ_SEARCH, the /proc way not.
int LinkUnnamed(int copy, int folder, const std::string& name) {
    if (::linkat(copy, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    const std::string viaProc = "/proc/self/fd/" + std::to_string(copy);
    return ::linkat(AT_FDCWD, viaProc.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The copy's owner and mode: the source's owner where the service may give
// it (root); otherwise the copy is the service's, and nobody else may write
// it. Set-id and sticky bits are never carried over.
void TakeOverOwnerAndMode(int copy, const struct stat& source) {
    mode_t mode = MovedFileMode(source.st_mode);
    if (::geteuid() != 0 || ::fchown(copy, source.st_uid, source.st_gid) != 0) mode &= ~(S_IWGRP | S_IWOTH);
    ::fchmod(copy, mode);
}

// Opens the file to copy, never through a link, and reads its state; false
// with `result` saying why. A write lease taken since the hold test is a
// writer's hold like any other.
bool OpenCopySource(int sourceDir, const std::string& source, FileDescriptor& in, struct stat& sourceState,
                    MoveResult& result) {
    in = FileDescriptor(::openat(sourceDir, source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in.Valid()) {
        const int error = errno;
        if (error == EAGAIN) result.Outcome = MoveOutcome::SourceHeld;
        result.Reason = error == ELOOP ? std::string("open source: a link is not copied between file systems")
                                       : SystemError("open source", error);
        return false;
    }
    if (::fstat(in.Get(), &sourceState) != 0) {
        result.Reason = SystemError("inspect source", errno);
        return false;
    }
    if (!S_ISREG(sourceState.st_mode)) {
        result.Reason = "open source: only regular files are copied between file systems";
        return false;
    }
    return true;
}

// Where the file system allows, the copy has no name until it is whole, so
// nobody can put anything in its place (`tempName` stays ""); elsewhere it
// has a name nobody can foresee, checked again once it is in place.
FileDescriptor CreateUnplacedCopy(int targetDir, std::string& tempName, MoveResult& result) {
    FileDescriptor out(::openat(targetDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!out.Valid() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        out = FileDescriptor(CreateUniqueFileAt(targetDir, kTemporaryPrefix, "", tempName));
    }
    if (!out.Valid()) result.Reason = SystemError("create copy", errno);
    return out;
}

// Copies every byte of `in` to `out`; false with the reason.
bool CopyData(int in, int out, std::string& reason) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            reason = SystemError("read source", errno);
            return false;
        }
        if (got == 0) return true;
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(got))) {
            reason = SystemError("write copy", errno);
            return false;
        }
        if (InjectedCopyFault(CopyStep::WriteData)) {
            reason = SystemError("write copy", ENOSPC);
            return false;
        }
    }
}

// Gives the whole copy the source's owner, mode and times, makes sure the
// source did not change meanwhile, flushes the copy to disk and reads its
// state into `copyState`; false with the reason.
bool SealCopy(int in, int out, const struct stat& sourceState, struct stat& copyState, std::string& reason) {
    TakeOverOwnerAndMode(out, sourceState);
    const struct timespec times[2] = {sourceState.st_atim, sourceState.st_mtim};
    ::futimens(out, times);

    // A writer the hold test could not see must not get a cut copy moved.
    struct stat afterCopy {};
    if (::fstat(in, &afterCopy) != 0 || !SameContentState(sourceState, afterCopy)) {
        reason = "read source: the file changed while it was copied";
        return false;
    }
    const int syncError = InjectedCopyFault(CopyStep::SyncCopy) ? EIO : ::fsync(out) == 0 ? 0 : errno;
    if (syncError != 0) {
        reason = SystemError("flush copy", syncError);
        return false;
    }
    if (::fstat(out, &copyState) != 0) {
        reason = SystemError("inspect copy", errno);
        return false;
    }
    return true;
}

// The record of a copy, written before the copy gets its name: from then on
// the file may have both names. False when the source's name no longer
// holds the file copied, as the record would say.
bool DescribeCopy(int sourceDir, const std::string& source, int targetDir, const std::string& target,
                  const std::string& targetFolderPath, const struct stat& sourceState, const std::string& tempName,
                  const struct stat& copyState, MoveRecord& record) {
    record.MoveKind = MoveRecord::Kind::Copy;
    if (!DescribeMove(sourceDir, source, targetDir, target, targetFolderPath, record) ||
        !record.Source.Unchanged(sourceState)) {
        return false;
    }
    record.TemporaryName = tempName;
    record.TargetDevice = copyState.st_dev;
    record.TargetInode = copyState.st_ino;
    return true;
}

// Gives the recorded copy the target's name, never replacing an entry, and
// makes sure the name holds the copy; false with `result` saying why
// (TargetExists when the name is taken). From a name given on, the copy is
// kept whatever follows: a failure after it takes the name back itself.
bool PlaceCopy(FileDescriptor& out, int targetDir, const std::string& tempName, const std::string& target,
               const struct stat& copyState, RemoveUnlessKept& removeCopy, MoveResult& result) {
    if (InjectedCopyFault(CopyStep::RenameIntoPlace)) {
        result.Reason = SystemError("rename copy", EIO);
        return false;
    }
    const int placeError = tempName.empty() ? LinkUnnamed(out.Get(), targetDir, target)
                                            : RenameNoReplace(targetDir, tempName, targetDir, target);
    if (!out.Close() && placeError == 0) {
        ::unlinkat(targetDir, target.c_str(), 0);
        result.Reason = SystemError("close copy", errno);
        return false;
    }
    if (placeError == EEXIST) {
        result.Outcome = MoveOutcome::TargetExists;
        return false;
    }
    if (placeError != 0) {
        result.Reason = SystemError("rename copy", placeError);
        return false;
    }
    removeCopy.Keep();
    struct stat placed {};
    if (::fstatat(targetDir, target.c_str(), &placed, AT_SYMLINK_NOFOLLOW) != 0 || placed.st_ino != copyState.st_ino ||
        placed.st_dev != copyState.st_dev) {
        // Someone swapped the temporary name for an entry of theirs: that is
        // not delivered, and the source stays.
        ::unlinkat(targetDir, target.c_str(), 0);
        result.Reason = "rename copy: the copy was replaced before it was placed";
        return false;
    }
    return true;
}

// The copy is in place and flushed: the source name goes, and its folder is
// flushed; false with the reason when the source stays, the copy then taken
// back so the file is in one place.
bool RemoveCopiedSource(int sourceDir, const std::string& source, int targetDir, const std::string& target,
                        std::string& reason) {
    const int removeError = InjectedCopyFault(CopyStep::RemoveSource)       ? EACCES
                            : ::unlinkat(sourceDir, source.c_str(), 0) == 0 ? 0
                                                                            : errno;
    if (removeError != 0) {
        ::unlinkat(targetDir, target.c_str(), 0);
        ::fsync(targetDir);
        reason = SystemError("remove source", removeError);
        return false;
    }
    FlushFolder(sourceDir, CopyStep::FlushSourceFolder);
    return true;
}

// The steps of a move between file systems, in their order: open the
// source, make an unplaced copy, copy and seal it, record the move, place
// the copy, flush the target folder, remove the source. Any failure before
// the end takes the copy and the record back (the scope guards below, the
// record's before the copy's).
MoveResult CopyAcrossFileSystems(int sourceDir, const std::string& source, int targetDir, const std::string& target,
                                 const std::string& targetFolderPath, MoveClaim* claim) {
    MoveResult result;
    FileDescriptor in;
    struct stat sourceState {};
    if (!OpenCopySource(sourceDir, source, in, sourceState, result)) return result;

    std::string tempName;
    FileDescriptor out = CreateUnplacedCopy(targetDir, tempName, result);
    if (!out.Valid()) return result;
    RemoveUnlessKept removeCopy(targetDir, tempName);

    struct stat copyState {};
    if (!CopyData(in.Get(), out.Get(), result.Reason) ||
        !SealCopy(in.Get(), out.Get(), sourceState, copyState, result.Reason)) {
        return result;
    }
    MoveRecord record;
    if (!DescribeCopy(sourceDir, source, targetDir, target, targetFolderPath, sourceState, tempName, copyState,
                      record)) {
        result.Reason = "read source: the file changed while it was copied";
        return result;
    }
    MoveUnderWay underWay(claim, sourceDir, source);
    if (underWay.Begin(record, result.Reason) != 0) return result;
    if (!PlaceCopy(out, targetDir, tempName, target, copyState, removeCopy, result)) return result;
    FlushFolder(targetDir, CopyStep::FlushTargetFolder);

    if (!RemoveCopiedSource(sourceDir, source, targetDir, target, result.Reason)) return result;
    underWay.Done();
    result.Outcome = MoveOutcome::Moved;
    return result;
}

// A file moved by a rename keeps its inode: its set-id and sticky bits go.
void DropSpecialBits(int folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    if ((st.st_mode & 07000) == 0) return;
    FileDescriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!fd.Valid() || ::fstat(fd.Get(), &opened) != 0) return;
    // Changed in between: another file now has the name, leave it alone.
    if (opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) return;
    ::fchmod(fd.Get(), MovedFileMode(opened.st_mode));
}

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EntryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool IsTemporaryName(const std::string& name) { return name.rfind(kTemporaryPrefix, 0) == 0; }

void FolderListing::DirCloser::operator()(DIR* dir) const { ::closedir(dir); }

FolderListing::FolderListing(const std::string& folder) {
    if (!folder.empty()) dir_.reset(::opendir(folder.c_str()));
}

FolderListing::FolderListing(int folderFd) {
    if (folderFd < 0) return;
    dir_.reset(::fdopendir(folderFd));
    if (!dir_) ::close(folderFd);
}

bool FolderListing::Next(FolderEntry& entry) {
    if (!dir_) return false;
    for (;;) {
        const struct dirent* item = ::readdir(dir_.get());
        if (item == nullptr) return false;  // end, or a read error: nothing more to list
        const std::string name = item->d_name;
        if (name.empty() || name == "." || name == ".." || IsTemporaryName(name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir_.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // gone since the directory was read
        }
        entry.Name = name;
        entry.IsFolder = S_ISDIR(st.st_mode);
        entry.IsRegular = S_ISREG(st.st_mode);
        entry.IsSocketOrDevice = S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
        entry.Size = static_cast<uint64_t>(st.st_size);
        entry.ModifiedAt = DateTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        return true;
    }
}

HoldState ProbeHold(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return HoldState::Missing;
    if (!S_ISREG(st.st_mode)) return HoldState::Free;
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno == ENOENT) return HoldState::Missing;
        // Refused for a write lease: its holder, the file's owner, may write it.
        return errno == EAGAIN ? HoldState::Held : HoldState::Free;
    }

    // A read lease is refused while anyone has the file open for writing. Should
    // a writer open it in the instant the lease exists, the kernel signals us:
    // SIGURG is ignored by default, unlike SIGIO, and the lease goes at once.
    ::fcntl(fd.Get(), F_SETSIG, SIGURG);
    if (::fcntl(fd.Get(), F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd.Get(), F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN || errno == EBUSY) {
        return HoldState::Held;
    }

    // Only a write lock holds the file, and only a writer can take one: a
    // POSIX or open-file-description write lock needs the file open for
    // writing. A shared probe conflicts with write locks alone. A flock of
    // either kind needs no write access (any reader can take one) and holds
    // nothing.
    struct flock query {};
    query.l_type = F_RDLCK;
    query.l_whence = SEEK_SET;
    if (::fcntl(fd.Get(), F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK) return HoldState::Held;
    return HoldState::Free;
}

namespace {

// A link or a FIFO holds no data of its own: between file systems it is made
// again as itself (never replacing an entry, never read through), then taken
// out of the source folder. Anything else of its kind stays where it is.
MoveResult RecreateAcrossFileSystems(int sourceDir, const std::string& source, int targetDir, const std::string& target,
                                     const struct stat& sourceState) {
    MoveResult result;
    int made = -1;
    if (S_ISLNK(sourceState.st_mode)) {
        std::string linkText(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(sourceDir, source.c_str(), linkText.data(), linkText.size());
        if (length < 0 || static_cast<size_t>(length) >= linkText.size()) {
            result.Reason = SystemError("read link", length < 0 ? errno : ENAMETOOLONG);
            return result;
        }
        linkText.resize(static_cast<size_t>(length));
        made = ::symlinkat(linkText.c_str(), targetDir, target.c_str());
    } else if (S_ISFIFO(sourceState.st_mode)) {
        made = ::mkfifoat(targetDir, target.c_str(), MovedFileMode(sourceState.st_mode));
    } else {
        result.Reason = "move: sockets and devices are not moved between file systems";
        return result;
    }
    if (made != 0) {
        if (errno == EEXIST) {
            result.Outcome = MoveOutcome::TargetExists;
        } else {
            result.Reason = SystemError("create entry", errno);
        }
        return result;
    }
    if (::geteuid() == 0) {
        ::fchownat(targetDir, target.c_str(), sourceState.st_uid, sourceState.st_gid, AT_SYMLINK_NOFOLLOW);
    }
    FlushFolder(targetDir, CopyStep::FlushTargetFolder);
    if (::unlinkat(sourceDir, source.c_str(), 0) != 0) {
        const int error = errno;
        ::unlinkat(targetDir, target.c_str(), 0);  // one entry, in one place
        result.Reason = SystemError("remove source", error);
        return result;
    }
    FlushFolder(sourceDir, CopyStep::FlushSourceFolder);
    result.Outcome = MoveOutcome::Moved;
    return result;
}

}  // namespace

MoveResult MoveFileNoReplace(int sourceDir, const std::string& source, int targetDir, const std::string& target,
                             const std::string& targetFolderPath, MoveClaim* claim) {
    MoveResult result;
    struct stat sourceState {};
    if (::fstatat(sourceDir, source.c_str(), &sourceState, AT_SYMLINK_NOFOLLOW) != 0) {
        result.Reason = SystemError("inspect source", errno);
        return result;
    }
    struct stat st {};
    if (::fstatat(targetDir, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        result.Outcome = MoveOutcome::TargetExists;
        return result;
    }
    const int error = RenameNoReplace(sourceDir, source, targetDir, target, &targetFolderPath, &result.Reason, claim);
    if (!result.Reason.empty()) return result;  // the move could not be recorded: nothing changed
    if (error == 0) {
        DropSpecialBits(targetDir, target);
        result.Outcome = MoveOutcome::Moved;
    } else if (error == EEXIST) {
        result.Outcome = MoveOutcome::TargetExists;
    } else if (error == EXDEV) {
        if (!S_ISREG(sourceState.st_mode)) {
            return RecreateAcrossFileSystems(sourceDir, source, targetDir, target, sourceState);
        }
        return CopyAcrossFileSystems(sourceDir, source, targetDir, target, targetFolderPath, claim);
    } else {
        result.Reason = SystemError("rename", error);
    }
    return result;
}

namespace {

// Removes `name` from the folder when it still names the file `inode`.
void RemoveIfStill(int folder, const std::string& name, uint64_t inode) {
    struct stat st {};
    if (name.empty() || ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (st.st_ino == inode) ::unlinkat(folder, name.c_str(), 0);
}

// Settles one record of a move out of the folder `sourceDir` (its identity
// checked by the caller, who holds its lock and disposes of it).
Settlement SettleRecord(int sourceDir, const MoveRecord& record) {
    struct stat source {};
    const bool sourceThere = ::fstatat(sourceDir, record.SourceName.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0;
    // A second name changes the file's change time: a move by hard link is
    // known by its device and inode, its size and modification time.
    const bool sourceRecorded =
        sourceThere && (record.MoveKind == MoveRecord::Kind::Link ? record.Source.SameContent(source)
                                                                  : record.Source.Unchanged(source));
    // Folders and files are known by path and inode, size and times; their
    // device numbers may have changed with a new mount.
    FileDescriptor target(::open(record.TargetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    uint64_t device = 0, inode = 0;
    const bool targetFolderOk =
        target.Valid() && FolderIdentity(target.Get(), device, inode) && inode == record.TargetFolderInode;
    struct stat placed {};
    // The target whole and the one recorded: the copy was complete before the
    // record was written, and it takes the source's modification time.
    const bool targetPlaced =
        targetFolderOk && ::fstatat(target.Get(), record.TargetName.c_str(), &placed, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(placed.st_mode) && placed.st_ino == record.TargetInode && placed.st_size == record.Source.Size &&
        placed.st_mtim.tv_sec == record.Source.ModifiedSeconds && placed.st_mtim.tv_nsec == record.Source.ModifiedNanos;
    const bool sameEntry = record.SourceFolderDevice == record.TargetFolderDevice &&
                           record.SourceFolderInode == record.TargetFolderInode &&
                           record.SourceName == record.TargetName;

    Settlement outcome = Settlement::Undone;
    if (sourceRecorded && targetPlaced && !sameEntry) {
        if (::unlinkat(sourceDir, record.SourceName.c_str(), 0) == 0) {
            ::fsync(sourceDir);
            outcome = Settlement::Finished;
        } else {
            // The source stays: the file goes back to one place, the source.
            ::unlinkat(target.Get(), record.TargetName.c_str(), 0);
        }
    }
    // The service's own copy under a temporary name never stays, placed or not.
    if (targetFolderOk) RemoveIfStill(target.Get(), record.TemporaryName, record.TargetInode);
    return outcome;
}

}  // namespace

Settlement SettleLeftover(int sourceDir, MoveClaim& claim) {
    const Settlement outcome = SettleRecord(sourceDir, claim.Leftover());
    if (outcome == Settlement::Finished) {
        claim.Finish();
    } else {
        claim.Clear();
    }
    return outcome;
}

std::vector<MoveRecord> SettleMovesOfVanishedFiles(int sourceDir, const std::string& sourceFolderPath) {
    std::vector<MoveRecord> unmatched;
    const OpenedFolder records = OpenMoveRecordFolder();
    if (!records.Valid()) return unmatched;
    std::vector<std::string> names;
    {
        FolderListing listing(::dup(records.Fd.Get()));
        FolderEntry entry;
        while (listing.Next(entry)) {
            if (entry.IsRegular && IsMoveRecordName(entry.Name)) names.push_back(entry.Name);
        }
    }
    uint64_t folderDevice = 0, folderInode = 0;
    if (!FolderIdentity(sourceDir, folderDevice, folderInode)) return unmatched;
    for (const std::string& name : names) {
        // A record whose lock another run holds is that live run's.
        FileDescriptor locked;
        if (LockRecord(records.Fd.Get(), name, 0, locked) != 0) continue;
        MoveRecord record;
        if (!ReadMoveRecordFrom(locked.Get(), name, record)) {
            // A bare claim, or a record cut short before it was flushed (so
            // before any target name appeared), of a run that is gone.
            RemoveMoveRecord(records.Fd.Get(), name);
            continue;
        }
        if (!RecordOfFolder(sourceDir, record)) {
            // Its folder is gone for good: no run will ever find its file.
            // Only the service's own unplaced copy goes with it.
            if (RecordFolderGone(record)) {
                SettleRecord(-1, record);
                RemoveMoveRecord(records.Fd.Get(), name);
                unmatched.push_back(record);
            }
            continue;
        }
        struct stat source {};
        const bool stillThere = ::fstatat(sourceDir, record.SourceName.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0 &&
                                record.Source.SameFile(source);
        std::unique_ptr<MoveClaim> claim;
        if (stillThere) {
            // Settled by the claim on that file, which finds the record under its name.
            if (folderDevice == record.SourceFolderDevice) continue;
            // The file system came back under another device number: the
            // claim on the file has another name now, so the move is settled
            // here, under that claim.
            std::string reason;
            if (MoveClaim::Take(sourceDir, sourceFolderPath, record.SourceName, claim, reason) !=
                MoveClaim::Outcome::Claimed) {
                continue;
            }
        }
        SettleRecord(sourceDir, record);
        RemoveMoveRecord(records.Fd.Get(), name);
    }
    return unmatched;
}

MoveResult MoveFileNoReplace(const std::string& source, const std::string& target) {
    MoveResult result;
    const OpenedFolder sourceDir = OpenConfiguredFolder(FolderOf(source));
    const OpenedFolder targetDir = OpenConfiguredFolder(FolderOf(target));
    if (!sourceDir.Valid() || !targetDir.Valid()) {
        result.Reason = sourceDir.Valid() ? targetDir.Reason : sourceDir.Reason;
        return result;
    }
    return MoveFileNoReplace(sourceDir.Fd.Get(), ExtractFileName(source), targetDir.Fd.Get(), ExtractFileName(target),
                             FolderOf(target), nullptr);
}

}  // namespace workerfiles
