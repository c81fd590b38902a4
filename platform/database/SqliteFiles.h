#pragma once
// The bytes of an open connection's files, read through SQLite's own file
// handles. SQLite's locks are POSIX record locks that belong to the process:
// any close() of another descriptor of the database file in this process
// drops them for every connection, and another program may then checkpoint
// and remove the log they still use. So no code opens these files itself
// while a connection is open.

#include <sqlite3.h>

#include <cstddef>
#include <string>

namespace absdb {

// Up to `size` bytes of the database file from its start; fewer when the
// file is shorter. Raises EABSError when the file cannot be read.
std::string ReadDatabaseStart(sqlite3* db, size_t size);

// Copies the database file as it is on disk to `target` and, when the
// connection has a non-empty WAL open, that WAL to `target` + "-wal", both
// made with `mode`. The targets must not exist yet. Raises EABSError on any
// failure and then leaves no target behind.
void CopyDatabaseFiles(sqlite3* db, const std::string& target, unsigned mode);

}  // namespace absdb
