#include "WorkerFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Paths.h"

namespace workerfiles {

namespace {

std::mutex gHookMutex;
CopyFaultHook gCopyFaultHook;

bool InjectedFault(CopyStep step) {
    CopyFaultHook hook;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gCopyFaultHook;
    }
    return hook && hook(step);
}

std::string SystemError(const std::string& step, int error) { return step + ": " + std::strerror(error); }

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // The result of close(2): a failed close can mean lost written data.
    bool Close() {
        if (fd_ < 0) return true;
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_;
};

// Removes a path when it goes out of scope, unless told the path is kept.
class RemoveUnlessKept {
public:
    explicit RemoveUnlessKept(std::string path) : path_(std::move(path)) {}
    ~RemoveUnlessKept() {
        if (!kept_) ::unlink(path_.c_str());
    }
    RemoveUnlessKept(const RemoveUnlessKept&) = delete;
    RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
    void Keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

std::string FolderOf(const std::string& path) {
    std::string folder = ExtractFilePath(path);
    return folder.empty() ? std::string(".") : folder;
}

// Makes a rename or removal inside the folder survive a power loss.
void SyncFolder(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid()) ::fsync(fd.Get());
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

// Puts `from` under the name `to` unless `to` exists, for two paths on one
// file system. Returns 0 or an errno value; EEXIST when `to` is taken.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int renameError = errno;
    if (renameError != EINVAL && renameError != ENOSYS && renameError != ENOTSUP) return renameError;
    // The file system cannot rename without replacing: a hard link refuses an
    // existing name just as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0) return 0;
        const int unlinkError = errno;
        ::unlink(to.c_str());
        return unlinkError;
    }
    const int linkError = errno;
    if (linkError == EEXIST || linkError == EXDEV || linkError == ENOENT) return linkError;
    // No hard links either (or not allowed for this file): look, then rename.
    // Only another writer racing for the same new name could slip in between.
    if (EntryExists(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool SameContentState(const struct stat& before, const struct stat& after) {
    return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == after.st_mtim.tv_nsec && before.st_ino == after.st_ino;
}

MoveResult CopyAcrossFileSystems(const std::string& source, const std::string& target) {
    MoveResult result;
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in.Valid()) {
        const int error = errno;
        result.Reason = error == ELOOP ? std::string("open source: a link is not copied between file systems")
                                       : SystemError("open source", error);
        return result;
    }
    struct stat sourceState {};
    if (::fstat(in.Get(), &sourceState) != 0) {
        result.Reason = SystemError("inspect source", errno);
        return result;
    }
    if (!S_ISREG(sourceState.st_mode)) {
        result.Reason = "open source: only regular files are copied between file systems";
        return result;
    }

    std::string tempPath = JoinPath(FolderOf(target), std::string(kTemporaryPrefix) + "XXXXXX");
    std::vector<char> tempName(tempPath.begin(), tempPath.end());
    tempName.push_back('\0');
    FileDescriptor out(::mkostemp(tempName.data(), O_CLOEXEC));
    if (!out.Valid()) {
        result.Reason = SystemError("create copy", errno);
        return result;
    }
    tempPath = tempName.data();
    RemoveUnlessKept removeCopy(tempPath);

    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            result.Reason = SystemError("read source", errno);
            return result;
        }
        if (got == 0) break;
        if (!WriteAll(out.Get(), buffer.data(), static_cast<size_t>(got))) {
            result.Reason = SystemError("write copy", errno);
            return result;
        }
        if (InjectedFault(CopyStep::WriteData)) {
            result.Reason = SystemError("write copy", ENOSPC);
            return result;
        }
    }

    ::fchmod(out.Get(), sourceState.st_mode & 07777);
    if (::geteuid() == 0 && ::fchown(out.Get(), sourceState.st_uid, sourceState.st_gid) == 0) {
        ::fchmod(out.Get(), sourceState.st_mode & 07777);  // chown clears set-id bits
    }
    const struct timespec times[2] = {sourceState.st_atim, sourceState.st_mtim};
    ::futimens(out.Get(), times);

    // A writer the hold test could not see must not get a cut copy moved.
    struct stat afterCopy {};
    if (::fstat(in.Get(), &afterCopy) != 0 || !SameContentState(sourceState, afterCopy)) {
        result.Reason = "read source: the file changed while it was copied";
        return result;
    }
    const int syncError = InjectedFault(CopyStep::SyncCopy) ? EIO : ::fsync(out.Get()) == 0 ? 0 : errno;
    if (syncError != 0) {
        result.Reason = SystemError("flush copy", syncError);
        return result;
    }
    if (!out.Close()) {
        result.Reason = SystemError("close copy", errno);
        return result;
    }

    if (InjectedFault(CopyStep::RenameIntoPlace)) {
        result.Reason = SystemError("rename copy", EIO);
        return result;
    }
    const int renameError = RenameNoReplace(tempPath, target);
    if (renameError == EEXIST) {
        result.Outcome = MoveOutcome::TargetExists;
        return result;
    }
    if (renameError != 0) {
        result.Reason = SystemError("rename copy", renameError);
        return result;
    }
    removeCopy.Keep();
    SyncFolder(FolderOf(target));

    const int removeError = InjectedFault(CopyStep::RemoveSource) ? EACCES
                            : ::unlink(source.c_str()) == 0        ? 0
                                                                   : errno;
    if (removeError != 0) {
        // The source stays: take the copy back, so the file is in one place.
        ::unlink(target.c_str());
        SyncFolder(FolderOf(target));
        result.Reason = SystemError("remove source", removeError);
        return result;
    }
    SyncFolder(FolderOf(source));
    result.Outcome = MoveOutcome::Moved;
    return result;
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

bool CreateDirectory(const std::string& path) { return !path.empty() && ::mkdir(path.c_str(), 0777) == 0; }

bool RemoveDirectory(const std::string& path) { return !path.empty() && ::rmdir(path.c_str()) == 0; }

bool IsTemporaryName(const std::string& name) { return name.rfind(kTemporaryPrefix, 0) == 0; }

void FolderListing::DirCloser::operator()(DIR* dir) const { ::closedir(dir); }

FolderListing::FolderListing(const std::string& folder) {
    if (!folder.empty()) dir_.reset(::opendir(folder.c_str()));
}

bool FolderListing::Next(FolderEntry& entry) {
    if (!dir_) return false;
    for (;;) {
        const struct dirent* item = ::readdir(dir_.get());
        if (item == nullptr) return false;  // end, or a read error: nothing more to list
        const std::string name = item->d_name;
        if (name.empty() || name == "." || name == ".." || IsTemporaryName(name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir_.get()), name.c_str(), &st, 0) != 0 &&
            ::fstatat(::dirfd(dir_.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // gone since the directory was read
        }
        entry.Name = name;
        entry.IsFolder = S_ISDIR(st.st_mode);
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
    if (!fd.Valid()) return errno == ENOENT ? HoldState::Missing : HoldState::Free;

    // A read lease is refused while anyone has the file open for writing. Should
    // a writer open it in the instant the lease exists, the kernel signals us:
    // SIGURG is ignored by default, unlike SIGIO, and the lease goes at once.
    ::fcntl(fd.Get(), F_SETSIG, SIGURG);
    if (::fcntl(fd.Get(), F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd.Get(), F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN || errno == EBUSY) {
        return HoldState::Held;
    }

    // POSIX record locks and OFD locks of others, shared or exclusive.
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    if (::fcntl(fd.Get(), F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK) return HoldState::Held;

    // flock locks are a separate kind; a probe lock shows whether any is held.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return HoldState::Held;
    } else {
        ::flock(fd.Get(), LOCK_UN);
    }
    return HoldState::Free;
}

MoveResult MoveFileNoReplace(const std::string& source, const std::string& target) {
    MoveResult result;
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
        result.Reason = SystemError("inspect source", errno);
        return result;
    }
    if (EntryExists(target)) {
        result.Outcome = MoveOutcome::TargetExists;
        return result;
    }
    const int error = RenameNoReplace(source, target);
    if (error == 0) {
        result.Outcome = MoveOutcome::Moved;
    } else if (error == EEXIST) {
        result.Outcome = MoveOutcome::TargetExists;
    } else if (error == EXDEV) {
        return CopyAcrossFileSystems(source, target);
    } else {
        result.Reason = SystemError("rename", error);
    }
    return result;
}

void SetCopyFaultHook(CopyFaultHook hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    gCopyFaultHook = std::move(hook);
}

}  // namespace workerfiles
