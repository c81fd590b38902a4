#pragma once
// An exclusive lock on a file in the run folder (flock), taken with a
// deadline so that a stuck holder cannot hang the caller.

#include <chrono>
#include <string>

class TFileLock {
public:
    TFileLock() = default;
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // A zero timeout tries once.
    bool Acquire(const std::string& path, std::chrono::milliseconds timeout);
    void Release();

private:
    int fd_ = -1;
};
