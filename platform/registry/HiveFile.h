#pragma once
// The hive file on disk: its folders and its creation with owner-only access.

#include <string>

// Creates the missing folders above `path` with mode 0700 (existing folders
// are left as they are) and the file itself with mode 0600 when missing.
// Raises HiveError when either cannot be made.
void CreateHiveFile(const std::string& path);

// False only when there is no such file; raises HiveError (with the path
// and the system's reason, "Permission denied" for instance) when the file
// or its folder cannot be reached or the file not opened for writing.
bool HiveFileExists(const std::string& path);
