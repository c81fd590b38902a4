#pragma once
// Copies the readable rows of one table of a damaged database into the table
// of the same name in a fresh one, keeping every row's rowid.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

struct TableRecoveryResult {
    int64_t recovered = 0;
    // Rows that could be read but that the fresh table refused (a garbled
    // value breaking a column constraint).
    int64_t rejected = 0;
    // One text per stretch that could not be read, e.g. "rowids 201-387
    // (up to 187 rows)".
    std::vector<std::string> unreadable;

    bool Complete() const { return rejected == 0 && unreadable.empty(); }
};

// Reads the table in rowid order; where a damaged page stops the scan, finds
// the next readable rowid by probing ever larger steps ahead, then reads the
// skipped stretch rowid by rowid, so a row is lost only when its own page is
// unreadable. Raises EABSError when a lock or the fresh database stops the
// copy; damage alone never raises.
TableRecoveryResult RecoverTableRows(sqlite3* damaged, sqlite3* fresh, const std::string& table);

// Upper bound of single-rowid reads per table; a skipped stretch beyond it is
// reported without being read.
inline constexpr int64_t kMaxPointReads = 1'000'000;
