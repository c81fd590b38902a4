#include "WorkerSourceRemoval.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace workerfiles {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Immutable and append-only entries refuse removal even to the superuser.
// A file system without these flags has none set.
bool HasRemovalBlockingFlags(int fd) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
    return (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

}  // namespace

bool CanRemoveFromFolder(const std::string& folder, const std::string& name) {
    const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) return false;
    // The effective ids decide, as they do for the removal itself; a
    // read-only mount fails here too.
    if (::faccessat(dir.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
    if (HasRemovalBlockingFlags(dir.Get())) return false;

    struct stat dirStat {};
    struct stat fileStat {};
    if (::fstat(dir.Get(), &dirStat) != 0) return false;
    if (::fstatat(dir.Get(), name.c_str(), &fileStat, AT_SYMLINK_NOFOLLOW) != 0) return false;
    const uid_t self = ::geteuid();
    if ((dirStat.st_mode & S_ISVTX) != 0 && self != 0 && self != fileStat.st_uid && self != dirStat.st_uid) {
        return false;
    }
    if (S_ISREG(fileStat.st_mode)) {
        const Descriptor file(
            ::openat(dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.Get() >= 0 && HasRemovalBlockingFlags(file.Get())) return false;
    }
    return true;
}

}  // namespace workerfiles
