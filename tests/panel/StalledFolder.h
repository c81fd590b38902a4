#pragma once
// A folder on a file system whose server never answers: a FUSE mount that
// nobody serves. Every access to it blocks until the mount is released, as
// a network folder does whose server is gone. Needs root and /dev/fuse.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

class StalledFolder {
public:
    explicit StalledFolder(std::string path) : path_(std::move(path)) {
        mkdir(path_.c_str(), 0700);
        fd_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = std::string("/dev/fuse: ") + std::strerror(errno);
            return;
        }
        const std::string options = "fd=" + std::to_string(fd_) +
                                    ",rootmode=40000,user_id=" + std::to_string(geteuid()) +
                                    ",group_id=" + std::to_string(getegid());
        if (mount("quorvex-stall", path_.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            error_ = std::string("mount fuse: ") + std::strerror(errno);
            close(fd_);
            fd_ = -1;
        }
    }
    ~StalledFolder() { Release(); }
    StalledFolder(const StalledFolder&) = delete;
    StalledFolder& operator=(const StalledFolder&) = delete;

    bool Ready() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }

    // Ends the mount: every call blocked in it fails, the folder is plain again.
    void Release() {
        if (fd_ < 0) return;
        close(fd_);
        fd_ = -1;
        umount2(path_.c_str(), MNT_DETACH);
    }

private:
    std::string path_;
    std::string error_;
    int fd_ = -1;
};
