#pragma once
// Whether the worker may take a file out of its source folder. Asked before
// a file is printed: a file that prints but cannot leave the folder would
// print again at every run.

#include <string>

namespace workerfiles {

// True when this process may remove `name` from `folder`: the file system
// is writable, the folder grants write and search, neither the folder nor
// the file is immutable or append-only, and in a folder with the sticky bit
// the process owns the file or the folder (or is the superuser).
bool CanRemoveFromFolder(const std::string& folder, const std::string& name);

}  // namespace workerfiles
