#pragma once
// The hive file on disk: its folders and its creation with owner-only access.

#include <string>

// Creates the missing folders above `path` with mode 0700 (existing folders
// are left as they are) and the file itself with mode 0600 when missing.
// Raises HiveError when either cannot be made.
void CreateHiveFile(const std::string& path);

bool HiveFileExists(const std::string& path);
