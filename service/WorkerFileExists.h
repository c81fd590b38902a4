#pragma once
// Whether a path names something other than a folder, as the worker's
// passes ask before they print or move a file.

#include <sys/stat.h>

#include <string>

namespace workerfiles {

inline bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace workerfiles
