#include "WorkerMoveClaims.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "WorkerCopyFaults.h"

namespace workerfiles {

namespace {

// A bare claim holds this many bytes, so that taking it proves the records
// folder has room for the move's record (a file system that is full or
// read-only refuses it) before a file is printed.
constexpr size_t kClaimReserve = 8192;

bool WriteAllAt(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t written = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// Replaces the record's content by `data`; 0 or an errno value.
int Rewrite(int fd, const std::string& data) {
    if (!WriteAllAt(fd, data)) return errno;
    return ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 ? 0 : errno;
}

// Lines without a blank: never taken for a record.
std::string Reserve() { return std::string(kClaimReserve, '\n'); }

std::string Failure(const std::string& what, const std::string& name, int error) {
    return "records of moves under way: " + what + " '" + name + "': " + std::strerror(error);
}

}  // namespace

int LockRecord(int recordFolder, const std::string& name, int openFlags, FileDescriptor& locked) {
    FileDescriptor fd(
        ::openat(recordFolder, name.c_str(), openFlags | O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd.Valid()) return errno;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd.Get(), F_OFD_SETLK, &lock) != 0) return errno == EACCES ? EAGAIN : errno;
    // The run that held it may have removed it just before letting go: a
    // lock on an entry no longer there claims nothing.
    struct stat opened {
    }, named{};
    if (::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        ::fstatat(recordFolder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != opened.st_ino ||
        named.st_dev != opened.st_dev) {
        return ESTALE;
    }
    locked = std::move(fd);
    return 0;
}

MoveClaim::Outcome MoveClaim::Take(int sourceDir, const std::string& sourceFolderPath, const std::string& name,
                                   std::unique_ptr<MoveClaim>& claim, std::string& reason) {
    // Each retry follows another run's release of the same entry, or a new
    // file under the name: a few are plenty.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat source {};
        if (::fstatat(sourceDir, name.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) return Outcome::Gone;
        std::unique_ptr<MoveClaim> made(new MoveClaim);
        made->folder_ = OpenMoveRecordFolder();
        if (!made->folder_.Valid()) {
            reason = made->folder_.Reason;
            return Outcome::Unrecorded;
        }
        MoveRecord key;
        key.Source = FileIdentity::Of(source);
        made->name_ = key.RecordName();
        made->sourceFolderPath_ = sourceFolderPath;
        made->device_ = source.st_dev;
        made->inode_ = source.st_ino;
        const int error = LockRecord(made->folder_.Fd.Get(), made->name_, O_CREAT, made->fd_);
        if (error == EAGAIN) return Outcome::HeldByOtherRun;
        if (error == ESTALE) continue;
        if (error != 0) {
            reason = Failure("cannot claim", made->name_, error);
            return Outcome::Unrecorded;
        }
        // From here on the claim is ours; `made` removes it unless kept.
        if (!made->Covers(sourceDir, name)) {
            // Moved on meanwhile (by the run that held it before): a record
            // left in it is for the sweep of vanished files to settle.
            MoveRecord left;
            if (ReadMoveRecordFrom(made->fd_.Get(), made->name_, left)) made->abandoned_ = true;
            continue;
        }
        if (ReadMoveRecordFrom(made->fd_.Get(), made->name_, made->leftover_)) {
            if (!RecordOfFolder(sourceDir, made->leftover_)) {
                // The file was linked into this folder from another one after
                // a kill: that record is not this folder's to settle.
                made->abandoned_ = true;
                reason = Failure("an earlier move of this file is unsettled", made->name_, EEXIST);
                return Outcome::Unrecorded;
            }
            made->hasLeftover_ = true;
            made->recorded_ = true;
        } else if (const int written = Rewrite(made->fd_.Get(), Reserve()); written != 0) {
            reason = Failure("cannot write", made->name_, written);
            return Outcome::Unrecorded;
        }
        claim = std::move(made);
        return Outcome::Claimed;
    }
    return Outcome::HeldByOtherRun;
}

MoveClaim::~MoveClaim() {
    if (!fd_.Valid() || name_.empty() || abandoned_) return;
    if (::unlinkat(folder_.Fd.Get(), name_.c_str(), 0) == 0 && recorded_) ::fsync(folder_.Fd.Get());
}

bool MoveClaim::Covers(int sourceDir, const std::string& name) const {
    struct stat st {};
    return ::fstatat(sourceDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device_ &&
           st.st_ino == inode_;
}

int MoveClaim::Record(const MoveRecord& record) {
    MoveRecord named = record;
    named.SourceFolder = sourceFolderPath_;
    int error = Rewrite(fd_.Get(), SerialiseMoveRecord(named));
    if (error == 0 && ::fsync(fd_.Get()) != 0) error = errno;
    if (error == 0 && ::fsync(folder_.Fd.Get()) != 0) error = errno;
    if (error != 0) {
        Clear();
        return error;
    }
    recorded_ = true;
    return 0;
}

void MoveClaim::Clear() {
    if (Rewrite(fd_.Get(), Reserve()) != 0) ::ftruncate(fd_.Get(), 0);
    // Flushed, so that a power cut cannot bring back a move that never was.
    if (recorded_) ::fsync(fd_.Get());
    recorded_ = false;
    hasLeftover_ = false;
}

void MoveClaim::Finish() {
    if (recorded_ && InjectedCopyFault(CopyStep::RemoveRecord)) {
        abandoned_ = true;
        return;
    }
    if (::unlinkat(folder_.Fd.Get(), name_.c_str(), 0) == 0 && recorded_) ::fsync(folder_.Fd.Get());
    name_.clear();
    recorded_ = false;
}

}  // namespace workerfiles
