#pragma once
// What this process holds of a file: its POSIX record locks and descriptors.
// SQLite's locks are record locks owned by the process, which any close() of
// another descriptor of the same file in the process drops.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

// Whether this process holds a POSIX record lock on the file (SQLite keeps
// one on the database file while a connection in WAL mode is open).
inline bool HoldsLockOn(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    std::istringstream locks(testsupport::ReadFile("/proc/locks"));
    const std::string pid = std::to_string(::getpid());
    const std::string inode = ":" + std::to_string(info.st_ino);
    for (std::string line; std::getline(locks, line);) {
        // "1: POSIX  ADVISORY  READ 4711 08:01:123456 1073741826 1073741826"
        std::istringstream fields(line);
        std::string number, kind, mode, access, owner, file;
        fields >> number >> kind >> mode >> access >> owner >> file;
        const bool sameFile =
            file.size() > inode.size() && file.compare(file.size() - inode.size(), inode.size(), inode) == 0;
        if (kind == "POSIX" && owner == pid && sameFile) return true;
    }
    return false;
}

// Descriptors of this process to `path` or its companions that were removed
// under it, by their former names.
inline std::vector<std::string> RemovedFilesHeldOpen(const std::string& path) {
    std::vector<std::string> names;
    const std::string mark = " (deleted)";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (ec || target.rfind(path, 0) != 0 || target.size() < mark.size()) continue;
        if (target.compare(target.size() - mark.size(), mark.size(), mark) == 0) names.push_back(target);
    }
    return names;
}

}  // namespace testsupport
