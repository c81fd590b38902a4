/*
 * Gives the worker folders it can write into without being led elsewhere: a configured folder is
 * opened through TrustedPath and reopened as a descriptor of its own, and each level below it is
 * opened from its parent's descriptor without following a link and checked for its owner.
 * FileDescriptor owns every descriptor handed out, so a failure at any step closes what was opened
 * so far. CreateUniqueFileAt makes new files under random names inside such a folder.
 */
#include "WorkerFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "TrustedPath.h"

namespace workerfiles {

namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::string Failure(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The levels of a relative path; empty when one of them may not be walked.
bool SplitLevels(const std::string& relative, std::string levels[], size_t capacity, size_t& count) {
    count = 0;
    // An absolute path is refused outright; empty and "." levels are skipped, so "a/./b/" gives
    // the two levels "a" and "b".
    if (relative.empty() || relative.front() == '/') return false;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string level = relative.substr(start, end - start);
        start = end + 1;
        if (level.empty() || level == ".") continue;
        // ".." would climb above the base, and more levels than `capacity` would overrun `levels`:
        // both refuse the whole path.
        if (level == ".." || count == capacity) return false;
        levels[count++] = level;
    }
    // A path made only of "." and separators leaves no level and is refused too.
    return count > 0;
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// fd_ is reset even when close fails, so the destructor never closes that number a second time.
bool FileDescriptor::Close() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
}

OpenedFolder OpenConfiguredFolder(const std::string& path) {
    OpenedFolder folder;
    if (path.empty()) {
        folder.Reason = "no folder is configured";
        return folder;
    }
    const TrustedPath walked = TrustedPath::Open(path, ::geteuid());
    if (!walked.Valid()) {
        folder.Reason = "'" + path + "': " + walked.Reason();
        folder.Refused = walked.Refused();
        return folder;
    }
    // A path ending at a non-folder is reported with ENOTDIR but is not marked Refused.
    if (!S_ISDIR(walked.State().st_mode)) {
        folder.Reason = "'" + path + "': " + Failure("open '" + walked.Walked() + "'", ENOTDIR);
        return folder;
    }
    // Reopening "." through the walked descriptor gives a separate descriptor with the folder
    // flags.
    folder.Fd = FileDescriptor(::openat(walked.Fd(), ".", kFolderOpenFlags));
    if (!folder.Valid()) folder.Reason = Failure("open '" + path + "'", errno);
    return folder;
}

OpenedFolder OpenSubfolder(const OpenedFolder& base, const std::string& relative, bool createLast) {
    OpenedFolder result;
    struct stat baseState {};
    if (!base.Valid() || ::fstat(base.Fd.Get(), &baseState) != 0) {
        // An unopened base passes its own reason on; only a failed fstat reports errno.
        result.Reason = base.Valid() ? Failure("inspect the configured folder", errno) : base.Reason;
        return result;
    }
    constexpr size_t kMaxLevels = 32;
    std::string levels[kMaxLevels];
    size_t count = 0;
    if (!SplitLevels(relative, levels, kMaxLevels, count)) {
        result.Refused = true;
        result.Reason = "'" + relative + "' does not name a folder below the configured folder";
        return result;
    }
    // The base's group-write bit decides the mode: a base of 0775 gives 0770, one of 0755 gives
    // 0750.
    const bool groupShared = (baseState.st_mode & S_IWGRP) != 0;
    const mode_t newMode = groupShared ? 0770 : 0750;

    int parent = base.Fd.Get();
    FileDescriptor current;
    for (size_t i = 0; i < count; ++i) {
        const std::string& level = levels[i];
        bool made = false;
        // Only the last level is ever made; EEXIST falls through, so an existing entry is opened
        // and checked like any other.
        if (createLast && i + 1 == count) {
            if (::mkdirat(parent, level.c_str(), newMode) == 0) {
                made = true;
            } else if (errno != EEXIST) {
                result.Reason = Failure("make '" + relative + "'", errno);
                return result;
            }
        }
        FileDescriptor next(::openat(parent, level.c_str(), kFolderOpenFlags | O_NOFOLLOW));
        if (!next.Valid()) {
            const int error = errno;
            // O_NOFOLLOW turns a link into ELOOP, and a non-folder gives ENOTDIR: both count as
            // refused, while other errors do not.
            result.Refused = error == ELOOP || error == ENOTDIR;
            result.Reason = error == ELOOP || error == ENOTDIR
                                ? "'" + level + "' in '" + relative + "' is a link or not a folder"
                                : Failure("open '" + relative + "'", error);
            return result;
        }
        struct stat state {};
        if (::fstat(next.Get(), &state) != 0) {
            result.Reason = Failure("inspect '" + relative + "'", errno);
            return result;
        }
        if (state.st_uid != ::geteuid() && state.st_uid != baseState.st_uid) {
            result.Refused = true;
            result.Reason = "'" + level + "' in '" + relative + "' belongs to user " + std::to_string(state.st_uid) +
                            ", neither the service's user nor the configured folder's owner";
            return result;
        }
        // The umask must not decide who may read the faxes; a group the
        // parent passes on (set-group-ID folder) is kept.
        if (made && state.st_uid == ::geteuid()) ::fchmod(next.Get(), newMode | (state.st_mode & S_ISGID));
        // Assigning closes the previous level's descriptor, which is no longer needed; the first
        // parent is base's and is never closed here.
        current = std::move(next);
        parent = current.Get();
    }
    result.Fd = std::move(current);
    return result;
}

int CreateUniqueFileAt(int folderFd, const std::string& prefix, const std::string& suffix, std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> sequence{0};
    std::random_device device;
    // The per-process counter keeps calls made at once apart even if the device repeats a value.
    std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device() ^ sequence.fetch_add(1));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix;
        // The modulus leaves out the array's closing NUL, so each of the 12 characters is one of
        // the 62 letters and digits.
        for (int i = 0; i < 12; ++i) candidate += kLetters[random() % (sizeof kLetters - 1)];
        candidate += suffix;
        const int fd =
            ::openat(folderFd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        // Any other error ends the search at once, leaving openat's errno.
        if (errno != EEXIST) return -1;
    }
    // All 100 names being taken is reported as EEXIST.
    errno = EEXIST;
    return -1;
}

}  // namespace workerfiles
