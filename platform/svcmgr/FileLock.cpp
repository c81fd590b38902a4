/*
 * Holds an exclusive flock on an open descriptor, retrying every 20 ms until the deadline; the
 * lock lasts exactly as long as fd_ stays open.
 */
#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

TFileLock::~TFileLock() { Release(); }

bool TFileLock::Acquire(const std::string& path, std::chrono::milliseconds timeout) {
    Release();
    // Creates the file as 0600 if it is missing; O_NOFOLLOW makes the open fail when the last path
    // part is a symbolic link.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        // Any error other than contention or an interrupt fails at once; with a zero timeout the
        // deadline has passed after the first try.
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void TFileLock::Release() {
    if (fd_ >= 0) close(fd_);  // closing drops the lock
    fd_ = -1;
}
