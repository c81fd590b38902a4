/*
 * Walks a path level by level from the root, holding each level as an O_PATH descriptor on a
 * stack. Each folder's owner and write bits are checked through UntrustedFolderReason before the
 * next entry is opened without following links. Link targets are read and spliced into the
 * remaining levels, ".." pops the stack, and each opened entry's inode is compared with what
 * fstatat saw. On success the last descriptor, its state and the walked path move into the
 * returned TrustedPath; on failure only the reason and the refusal flag are set.
 */
#include "TrustedPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace {

std::string Failure(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The levels of a path, "." and empty levels left out; ".." is kept.
std::deque<std::string> PathLevels(const std::string& path) {
    std::deque<std::string> levels;
    size_t start = 0;
    // Using '<=' lets the part after the last '/' be taken; "/a//./b/../c" gives a, b, .., c.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string level = path.substr(start, end - start);
        if (!level.empty() && level != ".") levels.push_back(std::move(level));
        start = end + 1;
    }
    return levels;
}

std::string Joined(const std::string& folder, const std::string& name) {
    // Avoids a double slash under the root: "/" and "etc" give "/etc".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Owner(const std::string& shown, uid_t owner) {
    return "'" + shown + "' belongs to user " + std::to_string(owner) + ", neither root nor the service's user";
}

// Why the folder `folder` (shown as `shown`) does not keep its entry `entry`
// as it is; "" when it does.
std::string UntrustedFolderReason(int folder, const std::string& shown, const struct stat& entry, uid_t trusted) {
    struct stat state {};
    if (::fstat(folder, &state) != 0) return Failure("inspect '" + shown + "'", errno);
    if (!TrustedOwner(state.st_uid, trusted)) return Owner(shown, state.st_uid);
    // A folder that no other user may write keeps every entry as it is.
    if ((state.st_mode & (S_IWGRP | S_IWOTH)) == 0) return "";
    // In a sticky folder only the entry's owner, the folder's owner or root can rename or remove
    // the entry, so an entry owned by a trusted user stays put.
    if ((state.st_mode & S_ISVTX) != 0 && TrustedOwner(entry.st_uid, trusted)) return "";
    return "'" + shown + "' may be written by other users";
}

// Closes its descriptor when destroyed. The move constructor lets the stack vector grow without
// closing anything, and Release hands the descriptor out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

}  // namespace

TrustedPath::~TrustedPath() {
    if (fd_ >= 0) ::close(fd_);
}

// The moved-from object is left holding -1, so its destructor closes nothing.
TrustedPath::TrustedPath(TrustedPath&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      state_(other.state_),
      walked_(std::move(other.walked_)),
      reason_(std::move(other.reason_)),
      refused_(other.refused_) {}

TrustedPath& TrustedPath::operator=(TrustedPath&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor held so far before taking over the other's.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        state_ = other.state_;
        walked_ = std::move(other.walked_);
        reason_ = std::move(other.reason_);
        refused_ = other.refused_;
    }
    return *this;
}

std::string TrustedEntryReason(const std::string& shown, const struct stat& entry, uid_t trustedUser) {
    if (!TrustedOwner(entry.st_uid, trustedUser)) return Owner(shown, entry.st_uid);
    if ((entry.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "'" + shown + "' may be written by other users";
    return "";
}

TrustedPath TrustedPath::Open(const std::string& path, uid_t trustedUser) {
    TrustedPath result;
    const auto fail = [&](std::string reason, bool refused) {
        result.reason_ = std::move(reason);
        result.refused_ = refused;
        // Returns the object with no descriptor, carrying only the reason and the refusal flag.
        return std::move(result);
    };
    if (path.empty()) return fail("no path is given", false);
    std::string absolute = path;
    if (absolute.front() != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return fail(Failure("open '" + path + "'", errno), false);
        // A relative path is resolved against the working folder at the time of the call.
        absolute = std::string(cwd) + "/" + path;
    }

    constexpr int kPathOpenFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    std::vector<Descriptor> opened;
    std::vector<std::string> shown;
    // Starts or restarts the stack at the root; an absolute link target calls it again so the walk
    // goes on from "/".
    const auto startAtRoot = [&] {
        opened.clear();
        shown.clear();
        opened.emplace_back(::open("/", kPathOpenFlags | O_DIRECTORY));
        shown.emplace_back("/");
        return opened.back().Get() >= 0;
    };
    if (!startAtRoot()) return fail(Failure("open '/'", errno), false);

    std::deque<std::string> levels = PathLevels(absolute);
    int linksFollowed = 0;
    while (!levels.empty()) {
        const std::string level = levels.front();
        levels.pop_front();
        struct stat parentState {};
        if (::fstat(opened.back().Get(), &parentState) != 0) {
            return fail(Failure("inspect '" + shown.back() + "'", errno), false);
        }
        // Every level before the next one must be a folder; a file in the middle gives ENOTDIR.
        if (!S_ISDIR(parentState.st_mode)) return fail(Failure("open '" + shown.back() + "/'", ENOTDIR), false);
        if (level == "..") {
            // ".." at the root stays at the root, as the kernel does.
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
        // The folder is judged before anything in it is used, whether link or not.
        const std::string untrusted = UntrustedFolderReason(parent, shown.back(), entry, trustedUser);
        if (!untrusted.empty()) return fail(untrusted, true);

        if (S_ISLNK(entry.st_mode)) {
            // Fails with ELOOP after 40 links, counted over the whole walk.
            if (++linksFollowed > 40) return fail(Failure("open '" + path + "'", ELOOP), false);
            std::string target(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(parent, level.c_str(), target.data(), target.size());
            // A length that fills the buffer may have been cut short, so it is refused as too
            // long.
            if (length < 0 || static_cast<size_t>(length) >= target.size()) {
                return fail(Failure("read link '" + here + "'", length < 0 ? errno : ENAMETOOLONG), false);
            }
            target.resize(static_cast<size_t>(length));
            if (target.empty()) return fail(Failure("open '" + here + "'", ENOENT), false);
            std::deque<std::string> linked = PathLevels(target);
            // The target's levels run before the remaining ones. A relative target is read from
            // the folder holding the link, which stays on top of the stack.
            levels.insert(levels.begin(), linked.begin(), linked.end());
            if (target.front() == '/' && !startAtRoot()) return fail(Failure("open '/'", errno), false);
            continue;
        }
        // With O_NOFOLLOW, an entry that became a link after fstatat is opened as the link itself,
        // so its inode no longer matches the one checked.
        Descriptor next(::openat(parent, level.c_str(), kPathOpenFlags));
        if (next.Get() < 0) return fail(Failure("open '" + here + "'", errno), false);
        struct stat nextState {};
        // Changed between the look and the open: only root or the trusted
        // user could have done it, but what was checked must be what is used.
        if (::fstat(next.Get(), &nextState) != 0 || nextState.st_ino != entry.st_ino ||
            nextState.st_dev != entry.st_dev) {
            return fail("'" + here + "' changed while it was opened", true);
        }
        opened.push_back(std::move(next));
        shown.push_back(here);
    }
    if (::fstat(opened.back().Get(), &result.state_) != 0) {
        return fail(Failure("inspect '" + shown.back() + "'", errno), false);
    }
    result.walked_ = shown.back();
    // Release keeps the last descriptor open, while the rest of the stack is closed when opened
    // goes out of scope.
    result.fd_ = opened.back().Release();
    return result;
}
