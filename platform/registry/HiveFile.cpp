#include "HiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "HiveError.h"

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

void MakeFolders(const std::string& folder) {
    if (folder.empty()) return;
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) throw HiveError("registry folder '" + folder + "' is not a folder");
        return;
    }
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0) MakeFolders(folder.substr(0, slash));
    // The settings hold folder paths and printer names an outsider must not
    // change, hence owner-only folders.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw HiveError("cannot create registry folder '" + folder + "': " + ErrnoText(errno));
    }
}

}  // namespace

bool HiveFileExists(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        // Read and write rights, as every use of the hive needs: a user
        // without them is told so, not that a key is missing. Asked without
        // opening the file: closing a descriptor of it would drop the locks
        // SQLite holds on it for the other connections of this process.
        if (faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0 &&
            (errno == EACCES || errno == EPERM || errno == EROFS)) {
            throw HiveError("cannot open registry hive '" + path + "': " + ErrnoText(errno));
        }
        return true;
    }
    // Only a hive that is truly not there may be created or read as empty.
    if (errno == ENOENT) return false;
    throw HiveError("cannot open registry hive '" + path + "': " + ErrnoText(errno));
}

void CreateHiveFile(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        close(fd);
        return;
    }
    // Another process may just have made it; that file is as good as ours.
    if (errno != EEXIST) throw HiveError("cannot create registry hive '" + path + "': " + ErrnoText(errno));
}
