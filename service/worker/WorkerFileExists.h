#pragma once
// Whether a path names something other than a folder, as the worker's
// passes ask before they print or move a file. The entry itself counts: a
// link, even to a folder or to nothing, is such an entry and is never
// followed, so the file it names is handled as an unreadable one. A socket
// or device is no such entry: it stays where it is, as if it were absent.

#include <sys/stat.h>

#include <string>

namespace workerfiles {

inline bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISSOCK(st.st_mode) &&
           !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode);
}

}  // namespace workerfiles
