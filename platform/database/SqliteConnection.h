#pragma once
// Thin owning wrappers over sqlite3 handles, shared by the query classes,
// the schema tool and the repair. Every failure raises EABSError.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ABSError.h"

namespace absdb {

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using ConnectionPtr = std::unique_ptr<sqlite3, ConnectionCloser>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Raises EABSError with the connection's message, prefixed with `what`.
[[noreturn]] void RaiseSqlite(sqlite3* db, int code, const std::string& what);

// Opens an existing database file read-write; never creates one. The file is
// opened shared: other connections and processes may use it at once.
ConnectionPtr OpenExisting(const std::string& path, int busyTimeoutMs);

// Closes without the checkpoint SQLite runs when the last connection of a
// file in this process closes. Used when the log this connection holds was
// removed or replaced under it: copied into the database file, that stale
// log would roll newer rows back. Such a close also removes no "-wal" or
// "-shm" under the file's name, which belong to the live file now.
void CloseWithoutCheckpoint(ConnectionPtr& db);

// Compiles exactly one statement; trailing text other than blanks and
// semicolons is refused, so one query text can never run two statements.
StatementPtr Prepare(sqlite3* db, const std::string& sql);

// Runs statements that return no rows (schema set-up, pragmas, BEGIN/COMMIT).
void ExecuteScript(sqlite3* db, const std::string& sql);

// Steps once; returns true for a row, false when done; raises on failure.
bool StepRow(sqlite3* db, sqlite3_stmt* stmt, const std::string& what);

std::string QuoteIdentifier(const std::string& name);

}  // namespace absdb
