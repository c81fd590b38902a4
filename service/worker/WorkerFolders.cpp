#include "WorkerFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

namespace workerfiles {

namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::string Failure(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The levels of a relative path; empty when one of them may not be walked.
bool SplitLevels(const std::string& relative, std::string levels[], size_t capacity, size_t& count) {
    count = 0;
    if (relative.empty() || relative.front() == '/') return false;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string level = relative.substr(start, end - start);
        start = end + 1;
        if (level.empty() || level == ".") continue;
        if (level == ".." || count == capacity) return false;
        levels[count++] = level;
    }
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

bool FileDescriptor::Close() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
}

namespace {

// The levels of a path, "." and empty levels left out; ".." is kept.
std::deque<std::string> PathLevels(const std::string& path) {
    std::deque<std::string> levels;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string level = path.substr(start, end - start);
        if (!level.empty() && level != ".") levels.push_back(std::move(level));
        start = end + 1;
    }
    return levels;
}

bool TrustedOwner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// Why the entry `entry` of the folder `folder` (shown as `shown`) cannot be
// trusted to stay what it is; "" when it can. Only root or the service's
// user may own the folder, and nobody else may write it, unless it is
// sticky and the entry is root's or the service's own.
std::string UntrustedEntryReason(int folder, const std::string& shown, const struct stat& entry) {
    struct stat state {};
    if (::fstat(folder, &state) != 0) return Failure("inspect '" + shown + "'", errno);
    if (!TrustedOwner(state.st_uid)) {
        return "'" + shown + "' belongs to user " + std::to_string(state.st_uid) +
               ", neither root nor the service's user";
    }
    if ((state.st_mode & (S_IWGRP | S_IWOTH)) == 0) return "";
    if ((state.st_mode & S_ISVTX) != 0 && TrustedOwner(entry.st_uid)) return "";
    return "'" + shown + "' may be written by other users";
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

OpenedFolder OpenConfiguredFolder(const std::string& path) {
    OpenedFolder folder;
    if (path.empty()) {
        folder.Reason = "no folder is configured";
        return folder;
    }
    std::string absolute = path;
    if (absolute.front() != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) {
            folder.Reason = Failure("open '" + path + "'", errno);
            return folder;
        }
        absolute = std::string(cwd) + "/" + path;
    }

    // Walked level by level from the root, each level opened without
    // following a link and held, so what was checked is what is used. A link
    // is followed only once the folder holding it has passed the check, as
    // the kernel would follow it.
    constexpr int kPathOpenFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    std::vector<FileDescriptor> opened;
    std::vector<std::string> shown;
    const auto startAtRoot = [&] {
        opened.clear();
        shown.clear();
        opened.emplace_back(::open("/", kPathOpenFlags));
        shown.emplace_back("/");
        return opened.back().Valid();
    };
    const auto fail = [&](const std::string& reason, bool refused) {
        folder.Reason = "'" + path + "': " + reason;
        folder.Refused = refused;
        return std::move(folder);
    };
    if (!startAtRoot()) return fail(Failure("open '/'", errno), false);

    std::deque<std::string> levels = PathLevels(absolute);
    int linksFollowed = 0;
    while (!levels.empty()) {
        const std::string level = levels.front();
        levels.pop_front();
        if (level == "..") {
            if (opened.size() > 1) {
                opened.pop_back();
                shown.pop_back();
            }
            continue;
        }
        const int parent = opened.back().Get();
        const std::string here = Joined(shown.back(), level);
        struct stat entry {};
        if (::fstatat(parent, level.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            return fail(Failure("inspect '" + here + "'", errno), false);
        }
        const std::string untrusted = UntrustedEntryReason(parent, shown.back(), entry);
        if (!untrusted.empty()) return fail(untrusted, true);

        if (S_ISLNK(entry.st_mode)) {
            if (++linksFollowed > 40) return fail(Failure("open", ELOOP), false);
            std::string target(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(parent, level.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<size_t>(length) >= target.size()) {
                return fail(Failure("read link '" + here + "'", length < 0 ? errno : ENAMETOOLONG), false);
            }
            target.resize(static_cast<size_t>(length));
            if (target.empty()) return fail(Failure("open '" + here + "'", ENOENT), false);
            std::deque<std::string> linked = PathLevels(target);
            levels.insert(levels.begin(), linked.begin(), linked.end());
            if (target.front() == '/' && !startAtRoot()) return fail(Failure("open '/'", errno), false);
            continue;
        }
        if (!S_ISDIR(entry.st_mode)) return fail(Failure("open '" + here + "'", ENOTDIR), false);
        FileDescriptor next(::openat(parent, level.c_str(), kPathOpenFlags));
        if (!next.Valid()) return fail(Failure("open '" + here + "'", errno), false);
        struct stat nextState {};
        // Changed between the look and the open: only root or the service
        // could have done it, but what was checked must be what is used.
        if (::fstat(next.Get(), &nextState) != 0 || nextState.st_ino != entry.st_ino ||
            nextState.st_dev != entry.st_dev) {
            return fail("'" + here + "' changed while it was opened", true);
        }
        opened.push_back(std::move(next));
        shown.push_back(here);
    }
    folder.Fd = FileDescriptor(::openat(opened.back().Get(), ".", kFolderOpenFlags));
    if (!folder.Valid()) folder.Reason = Failure("open '" + path + "'", errno);
    return folder;
}

OpenedFolder OpenSubfolder(const OpenedFolder& base, const std::string& relative, bool createLast) {
    OpenedFolder result;
    struct stat baseState {};
    if (!base.Valid() || ::fstat(base.Fd.Get(), &baseState) != 0) {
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
    const bool groupShared = (baseState.st_mode & S_IWGRP) != 0;
    const mode_t newMode = groupShared ? 0770 : 0750;

    int parent = base.Fd.Get();
    FileDescriptor current;
    for (size_t i = 0; i < count; ++i) {
        const std::string& level = levels[i];
        bool made = false;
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
    std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device() ^ sequence.fetch_add(1));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix;
        for (int i = 0; i < 12; ++i) candidate += kLetters[random() % (sizeof kLetters - 1)];
        candidate += suffix;
        const int fd =
            ::openat(folderFd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace workerfiles
