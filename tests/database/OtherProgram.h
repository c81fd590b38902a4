#pragma once
// Another program on the job database (database_other_program), and what
// this process holds of the file: its POSIX record locks and descriptors.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TestSupport.h"

namespace otherprogram {

// Runs the statements in another process; its printed rows, or a failure.
inline std::string Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{QUORVEX_DB_OTHER_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const testsupport::ProgramResult run = testsupport::RunProgram(argv, {}, std::chrono::seconds(30));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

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
        const bool sameFile = file.size() > inode.size() && file.compare(file.size() - inode.size(), inode.size(), inode) == 0;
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

}  // namespace otherprogram
